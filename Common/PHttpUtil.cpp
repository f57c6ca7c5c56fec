#include "PHttpUtil.h"

#include "PReplyLimit.h"
#include "QReplyTimeout.h"
#include "QsLog.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

// The suppression stays open until after the constructor, because that uses the deprecated
// configuration classes too.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>

namespace {

const int kConnectTimeoutMs = 30000;

// UTF-8 up to the first zero byte; a null body gives a null text.
QString bodyText(const QByteArray &body)
{
    if (body.isNull())
        return QString();
    // For the bytes "ab", zero, "cd" the index is 2 and the text is "ab"; -1 means no zero byte,
    // and the whole body is decoded.
    const int end = body.indexOf('\0');
    return QString::fromUtf8(end < 0 ? body : body.left(end));
}

// Collects a reply's body as it arrives, held to the reply bound: once more has arrived the
// reply is aborted (its finished() ends the caller's wait), what came is dropped and
// overflowed() is true. Lives on the caller's stack.
class BoundedBody
{
public:
    explicit BoundedBody(QNetworkReply *reply) : m_reply(reply), m_limit(PReplyLimit::Bytes.load())
    {
        // Qt's network thread hands a reply's data on without waiting for it to be read unless
        // the reply has a read buffer size; then no more than that is in flight. A POST starts
        // its request from this thread's event loop, after which the size is given again.
        reply->setReadBufferSize(kInFlightBytes);
        QMetaObject::invokeMethod(
            reply, [reply] { reply->setReadBufferSize(kInFlightBytes); }, Qt::QueuedConnection);
        m_watch = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); });
    }
    ~BoundedBody() { QObject::disconnect(m_watch); }
    BoundedBody(const BoundedBody &) = delete;
    BoundedBody &operator=(const BoundedBody &) = delete;

    bool overflowed() const { return m_overflowed; }
    // The whole body once the reply has ended (null when nothing came); empty after an overflow,
    // which this last read may find too.
    QByteArray body()
    {
        take();
        return m_body;
    }
    // The one Error line of an overflow.
    void log(const QString &url) const
    {
        QLOG_ERROR() << "reply body of" << url << "longer than the bound of" << m_limit
                     << "bytes: request aborted";
    }
    qint64 limit() const { return m_limit; }

private:
    static constexpr qint64 kInFlightBytes = 1024 * 1024;

    void take()
    {
        if (m_overflowed)
            return;
        if (m_body.size() + m_reply->bytesAvailable() > m_limit) {
            m_overflowed = true;
            m_body = QByteArray();
            m_reply->abort();
            return;
        }
        if (m_reply->bytesAvailable() > 0)
            m_body += m_reply->readAll();
    }

    QNetworkReply *const m_reply;
    const qint64 m_limit;
    bool m_overflowed = false;
    QByteArray m_body;
    QMetaObject::Connection m_watch;
};

QNetworkRequest makeRequest(const QString &url, int connectLimitMs)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Qt aborts a request on which no bytes move for this long, so the limit also ends stalls
    // after connecting, possibly before the caller's timeoutMs.
    if (connectLimitMs > 0)
        request.setTransferTimeout(connectLimitMs);
    return request;
}

} // namespace

PHttpUtil::PHttpUtil()
{
    // Without a valid default configuration (no bearer plugin, as usual on Linux) installing one
    // would disable every request; the limit then goes on each request instead.
    QNetworkConfigurationManager configurations;
    QNetworkConfiguration configuration = configurations.defaultConfiguration();
    if (configuration.isValid()) {
        configuration.setConnectTimeout(kConnectTimeoutMs);
        m_manager.setConfiguration(configuration);
    } else {
        m_requestConnectLimitMs = kConnectTimeoutMs;
    }
}
QT_WARNING_POP

PHttpUtil *PHttpUtil::instance()
{
    static PHttpUtil util;
    return &util;
}

QString PHttpUtil::loggableText(const QString &text)
{
    if (text.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("passwd"), Qt::CaseInsensitive))
        return QStringLiteral("<%1 characters withheld: they carry a password>").arg(text.size());
    return text;
}

bool PHttpUtil::post(QString url, const QByteArray &body, QString &out, QString contentType,
                     int timeoutMs)
{
    QNetworkRequest request = makeRequest(url, m_requestConnectLimitMs);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = m_manager.post(request, body);
    QLOG_TRACE() << "qurl:" << url << ", bodydata:" << loggableText(QString::fromUtf8(body));

    BoundedBody bound(reply);
    QReplyTimeout replyTimeout(reply, timeoutMs);
    QEventLoop loop;
    bool timedOut = false;
    connect(&replyTimeout, &QReplyTimeout::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection logTimeout = connect(
        &replyTimeout, &QReplyTimeout::timeout, this,
        [&]() {
            QLOG_ERROR() << "request " << url << " timeout" << timeoutMs;
            timedOut = true;
        },
        Qt::DirectConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(logTimeout);

    const QByteArray replyBody = bound.body();
    if (bound.overflowed()) {
        bound.log(url);
        reply->deleteLater();
        out = QStringLiteral("errorString:reply body longer than %1 bytes").arg(bound.limit());
        return false;
    }
    if (!reply->isFinished() && timedOut) {
        QLOG_ERROR() << "http post timeout";
        reply->deleteLater();
        out = QStringLiteral("errorString:http post timeout");
        return false;
    }

    const int status = reply->isFinished()
        ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
        : -1;
    const QNetworkReply::NetworkError error = reply->error();
    if (status == 200 && error == QNetworkReply::NoError) {
        out = bodyText(replyBody);
        QLOG_TRACE() << "post,response:" << loggableText(out);
        reply->deleteLater();
        return true;
    }

    QLOG_ERROR() << "http request failed, status:" << status << ", error:"
                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)
                 << " ,errorString:" << reply->errorString();
    out = QStringLiteral("error:%1,errorString:%2").arg(int(error)).arg(reply->errorString());
    reply->deleteLater();
    return false;
}

QString PHttpUtil::get(QString url, int timeoutMs)
{
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_requestConnectLimitMs));

    BoundedBody bound(reply);
    QReplyTimeout replyTimeout(reply, timeoutMs);
    QEventLoop loop;
    connect(&replyTimeout, &QReplyTimeout::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const QMetaObject::Connection logTimeout = connect(
        &replyTimeout, &QReplyTimeout::timeout, this,
        [&]() { QLOG_ERROR() << "request " << url << " timeout:" << timeoutMs; },
        Qt::DirectConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(logTimeout);

    const QByteArray body = bound.body();
    if (bound.overflowed()) {
        bound.log(url);
        reply->deleteLater();
        return QString();
    }
    const QString text = bodyText(body);
    QLOG_TRACE() << "reply data:" << loggableText(text);
    reply->deleteLater();
    return text;
}
