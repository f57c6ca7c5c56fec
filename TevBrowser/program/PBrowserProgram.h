#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>

class PDesktopTray;
class PQuitShortcut;
class PQuitSignals;
class PSingleInstance;
#include <QWidget>

// The running program around its main window: what the macOS build's application object and
// delegate do, on Linux.
//
//   - the delegate's debug lines: "applicationDidFinishLaunching" once the event loop runs,
//     "applicationShouldHandleReopen" with the visible-windows flag when the tray icon is
//     activated or a second start asks for the window (which is then shown if hidden), and the
//     terminate path's "tryToTerminateApplication", "applicationShouldTerminate",
//     "applicationWillTerminate";
//   - every quit request (Ctrl+Q, the tray menu's Quit, SIGTERM/SIGINT/SIGHUP, the session's end)
//     takes the one terminate path, which makes the engine loop return; a second request does
//     nothing. The application object's send-event protocol of the engine on macOS has no
//     counterpart here.
class PBrowserProgram : public QObject
{
    Q_OBJECT
public:
    explicit PBrowserProgram(QObject *parent = nullptr);
    ~PBrowserProgram() override;

    // Takes the main window (not owned) and starts serving the quit and reopen requests.
    void attach(QWidget *mainWindow, PSingleInstance *instance);
    QWidget *mainWindow() const { return m_window; }
    bool isTerminating() const { return m_terminating; }
    // After the loop: the tray icon and the shortcut go; the quit signals stay caught (and
    // ignored) until this object goes, so a second request during the teardown does nothing.
    void loopEnded();

    // Milliseconds since the first quit request; 0 before it.
    qint64 msSinceQuitRequest() const;

    // Tears down after the loop: the windows that hold page views, the engine, the usage-record
    // producer (at most 3 s), the registration pool (what is left of 5 s from the quit request,
    // sinceQuitRequestMs before this call, less 0.1 s for the process's exit). Returns the
    // milliseconds it took.
    static qint64 tearDown(QWidget *mainWindow, qint64 sinceQuitRequestMs = 0);

public slots:
    void terminate(const QString &reason);
    void reopen();
    void applicationDidFinishLaunching();

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<PQuitSignals> m_signals;
    std::unique_ptr<PQuitShortcut> m_shortcut;
    std::unique_ptr<PDesktopTray> m_tray;
    bool m_terminating = false;
    QElapsedTimer m_sinceQuitRequest;
};

// The whole start-up sequence, the engine loop and the teardown; main() returns its result.
int runTevBrowser(int argc, char **argv);
