/*
 * Derives an identifier from the hardware UUID once and serves both text forms from memory
 * afterwards. The getters and calYoma() go through ensureComputed(), which needs the mutex only
 * until the atomic flag is set; the texts do not change after that and are read without a lock.
 * The signal is emitted after the mutex is released, so a slot may call back into the helper. The
 * marker file class is independent of this.
 */
#include "PYomaHelper.h"

#include "PlatformHardware.h"
#include "QsLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>

PYomaHelper *PYomaHelper::instance()
{
    static PYomaHelper helper;
    return &helper;
}

PYomaHelper::PYomaHelper(UuidReader reader, QObject *parent)
    : QObject(parent),
      m_reader(reader ? std::move(reader) : UuidReader(&PlatformHardware::hardwareUuid))
{
}

QString PYomaHelper::yomaOf(const QString &uuidText, QString *urlForm)
{
    QByteArray bytes = QCryptographicHash::hash(uuidText.toUtf8(), QCryptographicHash::Md5);
    const quint16 crc = qChecksum(bytes.constData(), uint(bytes.size()));
    // Both bytes go in at index 8, so the high one, inserted second, ends up in front. A CRC of
    // 0xABCD adds 0x2B, then 0x4D.
    bytes.insert(8, char(crc & 0x7F));
    bytes.insert(8, char((crc >> 8) & 0x7F));
    if (urlForm) {
        *urlForm = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding
                                                      | QByteArray::OmitTrailingEquals))
                       .toUpper();
    }
    // 18 bytes divide evenly by 3, so Base64 gives 24 characters without padding.
    return QString::fromLatin1(bytes.toBase64()).toUpper();
}

bool PYomaHelper::ensureComputed()
{
    if (m_ready.load(std::memory_order_acquire))
        return false;
    QString uuid;
    {
        QMutexLocker lock(&m_mutex);
        // Another thread may have finished while this one waited for the mutex, which also makes
        // the relaxed load sufficient.
        if (m_ready.load(std::memory_order_relaxed))
            return false;
        uuid = m_reader();
        m_yoma = yomaOf(uuid, &m_yomaUrl);
        // Set last: a thread that reads true with acquire also sees both finished texts.
        m_ready.store(true, std::memory_order_release);
    }
    if (uuid.isEmpty()) {
        QLOG_WARN() << "no hardware UUID could be read; the identifier is that of an empty text";
    }
    QLOG_TRACE() << "PYomaHelper：" << m_yoma;
    return true;
}

QString PYomaHelper::getYoma()
{
    // Only the computing call emits here, while calYoma() emits each time.
    if (ensureComputed())
        emit yomaReady(m_yoma);
    return m_yoma;
}

QString PYomaHelper::getYomaUrlEncoding()
{
    if (ensureComputed())
        emit yomaReady(m_yoma);
    return m_yomaUrl;
}

QString PYomaHelper::calYoma()
{
    ensureComputed();
    emit yomaReady(m_yoma);
    return m_yoma;
}

QString PYomaHelper::sendYoma()
{
    if (!m_ready.load(std::memory_order_acquire))
        return QString();
    if (!m_yoma.isEmpty())
        emit yomaReady(m_yoma);
    return m_yoma;
}

int PYomaHelper::init()
{
    return 0;
}

PYomaTag::PYomaTag(QObject *parent) : QObject(parent) { }

QString PYomaTag::tagPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/yomatag1");
}

bool PYomaTag::haveTag()
{
    return QFileInfo::exists(tagPath());
}

bool PYomaTag::setTag()
{
    const QString path = tagPath();
    // open() does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QTextStream stream(&file);
    stream << "1";
    stream.flush();
    file.close();
    return true;
}
