#pragma once

// One end of the channel between the browser process and a renderer process, over a local
// socket: frames out from any thread (written in order on the socket's thread), frames in as
// they complete.

#include "wire/BridgeWire.h"

#include <QLocalSocket>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace tevcef {

class ChannelSocket : public QObject
{
    Q_OBJECT
public:
    using FrameHandler = std::function<void(wire::Frame frame)>;

    // Takes the connected socket; frames go to onFrame, in order.
    ChannelSocket(QLocalSocket *socket, FrameHandler onFrame, QObject *parent = nullptr);
    ~ChannelSocket() override;

    // Any thread. Frames sent after close() are dropped.
    void send(const QByteArray &frame);
    void close();
    bool isOpen() const;
    // Reads what has arrived and hands on its complete frames now, without waiting (the
    // socket's thread).
    void readArrived();
    // Waits up to timeoutUs for the next frame and takes it when accept says so, without the
    // event loop (the socket's thread). Only when nothing that arrived before waits to be handed
    // on; a frame it does not accept, and all after it, stay in the channel for onFrame, in
    // order. Ends at once when the channel ends. Frames sent before keep being written meanwhile.
    std::optional<wire::Frame> takeNext(int timeoutUs,
                                        const std::function<bool(const wire::Frame &)> &accept);
    // Called from onFrame: once the frames that have arrived are handed on, looks for more for
    // up to timeoutUs before the event loop runs again (the socket's thread).
    void lingerAfter(int timeoutUs);

    // The user id and process id of the peer, or -1 when the system does not tell.
    static qint64 peerUid(QLocalSocket *socket);
    static qint64 peerPid(QLocalSocket *socket);

signals:
    // The channel ended: the peer closed it, it broke, or a damaged frame arrived.
    void closed();

private:
    void readAvailable();
    void deliverArrived();
    bool readableWithin(int timeoutUs) const;
    void flushPending();
    void finish();

    QPointer<QLocalSocket> m_socket;
    FrameHandler m_onFrame;
    wire::FrameReader m_reader;
    mutable QMutex m_mutex;
    QByteArray m_pending; // frames from other threads, not yet written
    bool m_flushQueued = false;
    bool m_open = true;
    int m_depth = 0; // readAvailable calls running (a handler may spin an event loop)
    int m_lingerUs = 0;
};

} // namespace tevcef
