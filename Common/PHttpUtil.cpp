/*
 * Sends HTTP requests through one shared QNetworkAccessManager and makes its asynchronous replies
 * look synchronous. The constructor decides once where the connect limit lives, and makeRequest()
 * puts it on the request when the manager cannot carry it. post() and get() start a request, wait
 * in a local event loop that the finished signal or the time-out ends, then read the reply and
 * release it. Timers and sockets keep running during the wait, so another slot may call in again;
 * the state of each call is local, so nested calls do not overwrite each other's.
 */
#include "PHttpUtil.h"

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

    QReplyTimeout replyTimeout(reply, timeoutMs);
    QEventLoop loop;
    bool timedOut = false;
    connect(&replyTimeout, &QReplyTimeout::timeout, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The direct connection runs the lambda inside the time-out signal, so timedOut is set before
    // exec() returns.
    const QMetaObject::Connection logTimeout = connect(
        &replyTimeout, &QReplyTimeout::timeout, this,
        [&]() {
            QLOG_ERROR() << "request " << url << " timeout" << timeoutMs;
            timedOut = true;
        },
        Qt::DirectConnection);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The lambda holds references to locals of this call, so it must not stay connected once they
    // go out of scope.
    disconnect(logTimeout);

    // A reply that finished just as the time-out fired is not treated as timed out; its real
    // result is judged below.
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
        out = bodyText(reply->readAll());
        QLOG_TRACE() << "post,response:" << loggableText(out);
        reply->deleteLater();
        return true;
    }

    QLOG_ERROR() << "http request failed, status:" << status << ", error:"
                 << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)
                 << " ,errorString:" << reply->errorString();
    out = QStringLiteral("error:%1,errorString:%2").arg(int(error)).arg(reply->errorString());
    // Without this the manager would keep the reply until the process ends. The error texts are
    // read first.
    reply->deleteLater();
    return false;
}

QString PHttpUtil::get(QString url, int timeoutMs)
{
    QNetworkReply *reply = m_manager.get(makeRequest(url, m_requestConnectLimitMs));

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

    // No status is checked here, so the body of an error page is returned like that of a success.
    const QString text = bodyText(reply->readAll());
    QLOG_TRACE() << "reply data:" << loggableText(text);
    reply->deleteLater();
    return text;
}
