/*
 * Replaces the window's flags rather than adding to them, and sets frameless before translucency,
 * which Qt needs on Windows.
 */
#include "PToolWindow.h"

#include "PlatformWindow.h"

#include <QWidget>

namespace PToolWindow {

void setUp(QWidget *window, bool translucentBackground)
{
    window->setWindowFlags(Flags);
    window->setWindowOpacity(1.0);
    if (translucentBackground) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        PlatformWindow::clipTranslucent(window);
    }
}

} // namespace PToolWindow
