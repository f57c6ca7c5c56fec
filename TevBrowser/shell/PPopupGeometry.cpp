/*
 * Works out the size and position of self-sizing pop-ups from the primary screen alone. A caller
 * takes the scale and area from the two screen queries and passes them to the two calculations,
 * which keep no state. Without a screen the queries give scale 1.0 and an empty rectangle.
 */
#include "PPopupGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

double PPopupGeometry::screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

QRect PPopupGeometry::availableArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize PPopupGeometry::scaledSize(int w, int h, double scale, const QSize &available, int extra)
{
    const int aw = available.width();
    const int ah = available.height();
    // For w 1200 on a width of 1000 at scale 1.25, 980 x 1.25 gives 1225, which the limit below
    // cuts to 1000.
    int width = static_cast<int>((w < aw ? w : aw - 20) * scale) + extra;
    int height = static_cast<int>((h < ah ? h : ah - 50) * scale) + extra;
    if (aw > 0)
        width = std::min(width, aw);
    if (ah > 0)
        height = std::min(height, ah);
    return QSize(width, height);
}

QPoint PPopupGeometry::centredOn(const QSize &size, const QRect &area)
{
    const int x = area.x() + (area.width() - size.width()) / 2;
    const int y = area.y() + (area.height() - size.height()) / 2;
    return QPoint(std::max(x, area.x()), std::max(y, area.y()));
}
