/*
 * Grabs a window or the primary screen through one helper and passes the pixmap to the PNG encoder
 * or the clipboard. A null pixmap stands for a failed grab, and the encoder answers it with an
 * empty text.
 */
#include "PScreenCapture.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

const char *const PScreenCapture::DataUrlPrefix = "data:image/png;base64, ";

namespace {

QPixmap grab(WId window)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QPixmap();
    // A width and height of -1 extend the grab to the right and bottom edges; window 0 is the
    // whole screen.
    return screen->grabWindow(window, 0, 0, -1, -1);
}

} // namespace

QString PScreenCapture::toBase64(QPixmap &pixmap)
{
    if (pixmap.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.toImage().save(&buffer, "png") || png.isEmpty())
        return QString();
    return QLatin1String(DataUrlPrefix) + QString::fromLatin1(png.toBase64());
}

QString PScreenCapture::captureScreen()
{
    QPixmap pixmap = grab(0);
    return toBase64(pixmap);
}

QString PScreenCapture::captureScreen(unsigned long long id)
{
    // Passed on to grab(), 0 would capture the whole screen.
    if (id == 0)
        return QString();
    QPixmap pixmap = grab(WId(id));
    return toBase64(pixmap);
}

QString PScreenCapture::captureScreen(const QString &title)
{
    Q_UNUSED(title)
    return QString();
}

void PScreenCapture::screenToClipboard()
{
    const QPixmap pixmap = grab(0);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setPixmap(pixmap, QClipboard::Clipboard);
}
