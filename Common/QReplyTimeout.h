#pragma once

#include <QObject>

class QNetworkReply;

// Aborts a running reply after a time-out and announces it. A child of the reply.
class QReplyTimeout : public QObject
{
    Q_OBJECT
public:
    QReplyTimeout(QNetworkReply *reply, int timeoutMs);

signals:
    void timeout();

private slots:
    void onTimeout();
};
