#pragma once

#include "PPipeFrameReader.h"

#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

// Client of the companion program's local server "Varlo", living in the channel's worker thread
// (PBaseThread). Messages travel both ways as frames: 0x02, the text as UTF-8, 0x03. While the
// server is absent it reconnects every ReconnectTimeInterval ms. A server whose socket belongs to
// another user is refused before anything is written to it, and retried like an absent one.
class PIpcPipeModule : public QObject
{
    Q_OBJECT
public:
    explicit PIpcPipeModule(QObject *parent = nullptr);
    ~PIpcPipeModule() override;

    static int ReconnectTimeInterval; // ms, 10000
    // The server's name as QLocalSocket resolves it ("Varlo"); a full path is taken as it is.
    static QString ServerName;
    // Bytes an unfinished incoming frame may hold before it is dropped, and bytes that may wait
    // in the socket for a peer that does not read before a new message is dropped.
    static int ReceiveBufferLimit;
    static qint64 SendBufferLimit;

    // The sender used when the registry's build switch is off: the alternative main window's
    // constructor registers itself here (its static instance pointer). Set before the channel
    // thread starts.
    static void setMainWindowSender(QObject *sender);
    static QObject *mainWindowSender();

    // Whether the peer of a connected local socket runs as this process's effective user
    // (SO_PEERCRED). *peerUid gets the peer's uid when it is known.
    static bool peerIsThisUser(qintptr descriptor, qint64 *peerUid = nullptr);

    bool isConnected() const { return connected; }

signals:
    void tevReaded(QString content);
    void tevConnectedStatus(bool isSucceed);

public slots:
    void startModule();
    void onRequestQuit();
    void connectTev();
    void onSocketConncted();
    void onSocketError();
    void onSocketDisconnected();
    void onReconnectTimeout();
    void handleReadyRead();
    void onWriteRequest(QString content);

private:
    void dropConnection();

    bool connected = false;
    QLocalSocket socket;
    QTimer reconnectTimer;
    PPipeFrameReader receiveBuffer;

    static std::atomic<QObject *> s_mainWindowSender;
};
