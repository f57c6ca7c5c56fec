#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

// Blocking HTTP over Qt: each call runs a nested event loop (user input held back) on the
// calling thread until the reply, a network error or the time-out. Use it on the thread that
// first called instance(), with a running event dispatcher.
class PHttpUtil : public QObject
{
    Q_OBJECT
public:
    static PHttpUtil *instance();

    // True only for HTTP 200 without network error; `out` gets the body (UTF-8, up to a NUL),
    // else "error:<code>,errorString:<text>" or "errorString:http post timeout". Redirects are
    // not followed. An empty `contentType` sends no Content-Type header. A reply body longer
    // than PReplyLimit::Bytes aborts the request as it arrives: false, with one Error line
    // naming the bound and "errorString:reply body longer than <bound> bytes".
    bool post(QString url, const QByteArray &body, QString &out, QString contentType,
              int timeoutMs);
    // The reply body, whatever the outcome (usually empty on failure); empty, with the Error
    // line of post, for a body longer than the bound.
    QString get(QString url, int timeoutMs);

    // What the log may show of a request or reply body: the text itself, or a placeholder when
    // it carries a password.
    static QString loggableText(const QString &text);

private:
    PHttpUtil();

    QNetworkAccessManager m_manager;
    // Applied to each request when no network configuration carries the connect limit.
    int m_requestConnectLimitMs = 0;
};
