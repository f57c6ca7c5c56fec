/*
 * Wraps environment, network, disk and file calls behind a singleton without state. Many functions
 * answer a failure with a plain fallback, such as an empty text, 0 or false. The two folder walks
 * call themselves for each real subfolder and treat a symbolic link as an entry, not as a path to
 * follow, which keeps them inside the tree. Web and time requests go on to their own singletons.
 */
#include "PUtil.h"

#include "PHttpUtil.h"
#include "PNetTime.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTextStream>

#include <cstdlib>

namespace {
const char chrs[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const int kMiB = 1048576;
} // namespace

PUtil *PUtil::instance()
{
    static PUtil _instance;
    return &_instance;
}

void PUtil::putEnv(const QString &name, const QString &value)
{
    ::setenv(name.toUtf8().constData(), value.toUtf8().constData(), 1);
}

QString PUtil::getEnv(const QString &name)
{
    // An unset variable and one set to an empty value both come back as empty text.
    const char *value = ::getenv(name.toUtf8().constData());
    return value ? QString::fromUtf8(value) : QString();
}

QString PUtil::firstUsableIPv4(const QList<QHostAddress> &addresses)
{
    // With several usable addresses the order of the list decides.
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        const QString text = address.toString();
        if (text.startsWith(QLatin1String("169.254.")))
            continue;
        return text;
    }
    return QStringLiteral("127.0.0.1");
}

QString PUtil::getLocalHostIP()
{
    return firstUsableIPv4(QNetworkInterface::allAddresses());
}

QString PUtil::getNetIP()
{
    return QStringLiteral("0.0.0.0");
}

QString PUtil::getHtml(QString url)
{
    return PHttpUtil::instance()->get(url, 1000);
}

bool PUtil::syncTime()
{
    PNetTime::instance()->sync();
    return true;
}

std::string PUtil::qVariant2String(QVariant &value, std::string defaultValue)
{
    if (value.isNull() || !value.canConvert<QString>())
        return defaultValue;
    const QByteArray bytes = value.toString().toLatin1();
    return std::string(bytes.constData());
}

qint64 PUtil::getDirFileSize(QString path)
{
    const QDir dir(path);
    qint64 size = 0;
    // A missing or unreadable folder lists no entries and so counts 0.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // A link to a parent folder would otherwise make the recursion go round in circles.
            if (!entry.isSymLink())
                size += getDirFileSize(path + QDir::separator() + entry.fileName());
        } else {
            size += entry.size();
        }
    }
    return size;
}

qint64 PUtil::getDiskFreeSpace(QString rootPath)
{
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes) {
        // The whole mount root has to match, apart from case; a folder inside the volume finds
        // nothing.
        if (volume.rootPath().compare(rootPath, Qt::CaseInsensitive) != 0 || !volume.isValid()
            || !volume.isReady() || volume.isReadOnly())
            continue;
        qDebug() << "";
        qDebug() << "rootpath:" << volume.rootPath();
        qDebug() << "name:" << volume.name();
        qDebug() << "displayname:" << volume.displayName();
        qDebug() << "fileSystemType:" << volume.fileSystemType();
        qDebug() << "size:" << volume.bytesTotal() / kMiB << "MB";
        qDebug() << "availableSize:" << volume.bytesAvailable() / kMiB << "MB";
        // Free bytes can exceed the available bytes logged above, since they include space
        // reserved by the system. The division rounds down: 5000000 bytes give 4.
        return volume.bytesFree() / kMiB;
    }
    return 0;
}

bool PUtil::copyFileToPath(QString source, QString target, bool overwrite)
{
    // Done before the comparison, so that a target differing only in its slashes counts as the
    // same path.
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (source == target)
        return true;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return false;
    const QFileInfo targetInfo(target);
    // Catches one file under two spellings. Without this test the overwrite branch could remove
    // the source before it is copied.
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return true;
    // QFile::copy() refuses an existing target, so the old one goes first. exists() follows links
    // and is false for a dangling one, hence the second test.
    if (overwrite && (targetInfo.exists() || targetInfo.isSymLink()))
        QFile::remove(target);
    return QFile::copy(source, target);
}

bool PUtil::deleteFileOrFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A dangling link does not count as existing but can still be removed.
    if (!info.exists() && !info.isSymLink())
        return false;
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return true;
    }
    QDir dir(path);
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            deleteFileOrFolder(entry.absoluteFilePath());
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
    // rmdir() takes only an empty folder, so the entries go first, subfolders by recursion.
    QDir().rmdir(info.absoluteFilePath());
    return true;
}

bool PUtil::saveContentAsFile(const QString &filePath, const QString &content, bool overwrite)
{
    if (!overwrite && QFileInfo::exists(filePath))
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream << content;
    // Pushes the stream's buffer into the file, so that a failed write shows in the status read
    // next.
    stream.flush();
    const bool written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    // The state is taken before close(), which resets the error when it succeeds; an error from
    // closing itself is tested afterwards.
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

QString PUtil::getRandomString(int length)
{
    QString text;
    if (length <= 0)
        return text;
    QRandomGenerator generator(quint32(QDateTime::currentMSecsSinceEpoch()));
    text.reserve(length);
    // chrs holds 52 letters before its closing NUL, so the index runs from 0 to 51.
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(chrs[generator.generate() % 52]));
    return text;
}

QString PUtil::calFileMd5(QString filePath)
{
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    // Taken once, so bytes appended during the hashing are left out. A file of 25000 bytes is read
    // in blocks of 10240, 10240 and 4520.
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 total = 0;
    while (total < size) {
        const QByteArray block = file.read(qMin<qint64>(10240, size - total));
        // Without this exit the loop would not end on a read error or a file that has shrunk,
        // because `total` stops growing.
        if (block.isEmpty())
            break;
        hash.addData(block);
        total += block.size();
    }
    file.close();
    return QString::fromLatin1(hash.result().toHex());
}

PWindowUtil::PWindowUtil(QObject *parent) : QObject(parent) { }
