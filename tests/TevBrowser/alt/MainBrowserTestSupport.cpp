/*
 * Gathers the usage records given to the logger's post function in one mutex-guarded list and
 * hands them out decoded. Constructing a RecordCapture installs the post function and empties the
 * list, take() empties it again into UsageRecord values, and destruction uninstalls the function.
 * Two separate helpers read user ids from a test server's requests and find widgets by object
 * name.
 */
#include "MainBrowserTestSupport.h"

#include "PKruLogger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QWidget>

namespace olderwindowtest {

namespace {

QMutex postsLock;
QList<Pairs> posts;

int32_t capturePost(int32_t pairCount, const char *const *keys, const size_t *keyLengths,
                    const char *const *values, const size_t *valueLengths, int)
{
    Pairs pairs;
    for (int i = 0; i < pairCount; ++i)
        pairs << qMakePair(QString::fromUtf8(keys[i], int(keyLengths[i])),
                           QString::fromUtf8(values[i], int(valueLengths[i])));
    QMutexLocker locker(&postsLock);
    posts << pairs;
    return 0;
}

} // namespace

QString UsageRecord::value(const QString &key) const
{
    for (const auto &pair : own) {
        if (pair.first == key)
            return pair.second;
    }
    return QString();
}

RecordCapture::RecordCapture()
{
    PKruLogger::setPostFunction(&capturePost);
    // Records left over from an earlier capture are dropped, since the list outlives the capture
    // objects.
    take();
}

RecordCapture::~RecordCapture()
{
    PKruLogger::setPostFunction(nullptr);
}

QList<UsageRecord> RecordCapture::take()
{
    QList<Pairs> taken;
    {
        QMutexLocker locker(&postsLock);
        // The swap empties the shared list under the lock, so decoding runs unlocked and a record
        // is returned by one take() only.
        taken.swap(posts);
    }
    QList<UsageRecord> records;
    for (const Pairs &pairs : taken) {
        // The thirteen common fields come first.
        UsageRecord record;
        record.own = pairs.mid(13);
        record.action = record.value(QStringLiteral("action"));
        records << record;
    }
    return records;
}

QList<QByteArray> userIdsPosted(const tevtest::TestHttpServer &server, const QByteArray &path)
{
    QList<QByteArray> ids;
    for (const tevtest::TestHttpRequest &request : server.requests(path))
        ids << QJsonDocument::fromJson(request.body).object().value("userId").toString().toUtf8();
    return ids;
}

QWidget *child(QWidget *root, const char *name)
{
    return root->findChild<QWidget *>(QLatin1String(name));
}

} // namespace olderwindowtest
