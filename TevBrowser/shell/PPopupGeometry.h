#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Sizes and places of the pop-up windows that size themselves (message centre, assistant
// windows), all on the primary screen.
class PPopupGeometry
{
public:
    // The primary screen's logical dots per inch divided by 96.
    static double screenScale();
    // The primary screen's available area (the screen less panels and docks).
    static QRect availableArea();

    // A requested w x h: the width kept when it is below the available width, else that width
    // less 20; the height kept when below the available height, else that height less 50; then
    // both times scale, truncated, plus `extra` pixels. A result larger than the available
    // area (a scale above 1) is cut to it.
    static QSize scaledSize(int w, int h, double scale, const QSize &available, int extra = 0);

    // Top-left corner that centres a window of the given size on the area; a window larger than
    // the area keeps its top-left corner inside it, so its header stays reachable.
    static QPoint centredOn(const QSize &size, const QRect &area);
};
