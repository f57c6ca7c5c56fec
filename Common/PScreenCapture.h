#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

// Screen grabs as PNG data URLs ("data:image/png;base64, " and the Base64 of the PNG; note the
// blank after the comma) or onto the clipboard. GUI thread only. A grab that yields no picture
// gives an empty text.
class PScreenCapture : public QObject
{
    Q_OBJECT
public:
    static QString toBase64(QPixmap &pixmap);
    // The whole primary screen.
    static QString captureScreen();
    // The native window `id`; empty for 0.
    static QString captureScreen(unsigned long long id);
    // Windows are not looked up by title: always empty.
    static QString captureScreen(const QString &title);
    static void screenToClipboard();

    static const char *const DataUrlPrefix;
};
