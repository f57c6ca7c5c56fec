/*
 * Reads a machine UUID from the first of two files that holds a valid one and brings it to one
 * spelling; a missing, unreadable or malformed file ends as an empty string, which moves
 * hardwareUuidFrom() on to the second.
 */
#include "PlatformHardware.h"

#include <QFile>

namespace PlatformHardware {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // 256 bytes are plenty for 36 characters and a newline, and they bound the read.
    return QString::fromLatin1(file.read(256));
}

} // namespace

QString normalizedUuid(const QString &text)
{
    const QString trimmed = text.trimmed();
    QString digits;
    if (trimmed.size() == 36) {
        for (int i = 0; i < trimmed.size(); ++i) {
            const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
            // Hyphens must stand at exactly these four places: one missing there or present
            // elsewhere rejects the text.
            if (hyphenPlace != (trimmed.at(i) == QLatin1Char('-')))
                return QString();
            if (!hyphenPlace)
                digits.append(trimmed.at(i));
        }
    } else if (trimmed.size() == 32) {
        digits = trimmed;
    } else {
        return QString();
    }
    for (const QChar c : qAsConst(digits)) {
        if (!isHexDigit(c))
            return QString();
    }
    digits = digits.toUpper();
    // There are exactly 32 digits here, so the slices of 8, 4, 4, 4 and 12 use them all.
    return digits.mid(0, 8) + QLatin1Char('-') + digits.mid(8, 4) + QLatin1Char('-')
        + digits.mid(12, 4) + QLatin1Char('-') + digits.mid(16, 4) + QLatin1Char('-')
        + digits.mid(20, 12);
}

QString hardwareUuidFrom(const QString &productUuidPath, const QString &machineIdPath)
{
    const QString product = normalizedUuid(readSmallFile(productUuidPath));
    if (!product.isEmpty())
        return product;
    return normalizedUuid(readSmallFile(machineIdPath));
}

QString hardwareUuid()
{
    return hardwareUuidFrom(QStringLiteral("/sys/class/dmi/id/product_uuid"),
                            QStringLiteral("/etc/machine-id"));
}

} // namespace PlatformHardware
