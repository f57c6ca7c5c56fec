#include "PToolWindow.h"

#include <QWidget>

namespace PToolWindow {

void setUp(QWidget *window, bool translucentBackground)
{
    window->setWindowFlags(Flags);
    window->setWindowOpacity(1.0);
    if (translucentBackground)
        window->setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace PToolWindow
