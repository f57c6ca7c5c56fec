#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One TevBrowser per user: the stand-in for the dock, which on macOS brings the running program
// forward instead of starting a second one (both would share one engine cache folder).
//
// The running program listens on a local socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, else Qt's private runtime folder), reachable by this user only. A second
// start connects, asks it to show its window and ends with exit code 0 before it loads the
// engine. A lock file beside the socket orders two starts that race each other.
class PSingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit PSingleInstance(QObject *parent = nullptr);
    ~PSingleInstance() override;

    // The socket's full path.
    static QString socketPath();

    // Before the engine and the QApplication: true when a running instance answered and has
    // been asked to show its window (this process should end). Otherwise this process holds
    // the start lock until listen().
    bool askRunningInstance(int timeoutMs = 2000);
    // After the QApplication exists: serves later starts; false when the socket cannot be made.
    bool listen();

signals:
    // A later start asked for the window.
    void showRequested();

private:
    void onNewConnection();

    std::unique_ptr<QLockFile> m_startLock;
    QLocalServer *m_server = nullptr;
};
