#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <string>

// Environment variables, the local address, file and folder helpers, and forwards to the HTTP
// client and the network clock. Holds no state.
class PUtil : public QObject
{
    Q_OBJECT
public:
    static PUtil *instance();

    // setenv with overwrite; child processes started afterwards inherit it. Main thread,
    // during start-up.
    void putEnv(const QString &name, const QString &value);
    // Empty when unset.
    QString getEnv(const QString &name);

    // The first IPv4 address that is neither loopback nor link-local, else "127.0.0.1".
    QString getLocalHostIP();
    static QString firstUsableIPv4(const QList<QHostAddress> &addresses);
    QString getNetIP();

    // PHttpUtil::get with a time-out of 1000 ms.
    QString getHtml(QString url);
    // Starts one network time exchange; does not wait for it.
    bool syncTime();

    // The value as Latin-1 text up to a NUL; `defaultValue` when null or not convertible.
    std::string qVariant2String(QVariant &value, std::string defaultValue);

    // Bytes of the visible files below `path` (links to files count their target, links to
    // folders are not followed).
    qint64 getDirFileSize(QString path);
    // Free MiB of the writable mounted volume whose root is `rootPath`; 0 when none.
    qint64 getDiskFreeSpace(QString rootPath);
    // Copies `source` to `target` (backslashes in the target read as slashes). The same file
    // under either name gives true without copying.
    bool copyFileToPath(QString source, QString target, bool overwrite);
    // Removes a file, a link (never followed) or a folder with its visible entries. True once
    // the path existed; a folder holding hidden (dot) entries keeps them and stays.
    bool deleteFileOrFolder(const QString &path);
    // Writes `content` in the locale's encoding; false when the file exists and `overwrite` is
    // false, or when it could not be written.
    bool saveContentAsFile(const QString &filePath, const QString &content, bool overwrite);
    // Letters a-z, A-Z, seeded with the current millisecond.
    static QString getRandomString(int length);
    // 32 lower-case hex digits, empty when the file cannot be read.
    QString calFileMd5(QString filePath);

private:
    PUtil() = default;
};

// Placeholder for window helpers.
class PWindowUtil : public QObject
{
    Q_OBJECT
public:
    explicit PWindowUtil(QObject *parent = nullptr);
};
