#pragma once

#include <Qt>

class QWidget;

// The tool windows of the toolbars (tip windows, print-task list, URL dialog, favourites, more
// tools): frameless top-level tool windows, placed by their owners under a toolbar button.
namespace PToolWindow {

// Qt::Tool | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
// Qt::WindowMaximizeButtonHint (0xC80B).
constexpr Qt::WindowFlags Flags = Qt::Tool | Qt::FramelessWindowHint
    | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// Gives window the tool-window flags and opacity 1.0, and a translucent background if asked.
void setUp(QWidget *window, bool translucentBackground);

} // namespace PToolWindow
