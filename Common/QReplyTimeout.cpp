/*
 * Aborts a network reply that is still running when a single-shot timer fires; as the reply's
 * child, the object dies with it.
 */
#include "QReplyTimeout.h"

#include <QNetworkReply>
#include <QTimer>

QReplyTimeout::QReplyTimeout(QNetworkReply *reply, int timeoutMs) : QObject(reply)
{
    if (reply && reply->isRunning())
        QTimer::singleShot(timeoutMs, this, SLOT(onTimeout()));
}

void QReplyTimeout::onTimeout()
{
    auto *reply = static_cast<QNetworkReply *>(parent());
    if (!reply || !reply->isRunning())
        return;
    reply->abort();
    emit timeout();
}
