#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the terminal or session going away) as a Qt signal on the thread
// that created the object. The handlers only write the signal number to a pipe; the read end's
// QSocketNotifier turns it into quitRequested() in the event loop, so no Qt code runs inside a
// signal handler. One object per process.
class PQuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit PQuitSignals(QObject *parent = nullptr);
    ~PQuitSignals() override;

    // False when the pipe or the handlers could not be set up.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
