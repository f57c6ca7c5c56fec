#pragma once

// Shared pieces of the pop-up window tests (message centre, assistant windows, tool buttons):
// the engine's views inside a window, a recording browser context, sign-in boxes closed as they
// open, child runs of this program on a screen of their own, and screenshots.

#include "EventWait.h"
#include "QsLogDest.h"
#include "ScreenPixels.h"

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCefView;
class QWidget;

namespace halvitest {

using tevtest::spinFor;
using tevtest::waitUntil;

inline std::string str(const QString &text)
{
    return text.toStdString();
}

// The view's browser exists (its page can run scripts).
bool waitForBrowser(QCefView *view, int timeoutMs = 20000);
// Runs a script in the view's main frame.
void runScript(QCefView *view, const QString &script);
// The view's main-frame URL, empty without a browser.
QString mainUrl(QCefView *view);
// The page view (object name "PTevCefView") inside a window.
QCefView *pageViewOf(QWidget *window);

// Sets the server environment ("daily", "pre", "online") for the object's lifetime and puts the
// previous one back afterwards.
class ScopedServerEnv
{
public:
    explicit ScopedServerEnv(const char *env);
    ~ScopedServerEnv();
    ScopedServerEnv(const ScopedServerEnv &) = delete;
    ScopedServerEnv &operator=(const ScopedServerEnv &) = delete;

private:
    QString m_saved;
};

// A browser context that records the pop-up requests it receives.
class RecordingContext : public QObject
{
    Q_OBJECT
public:
    QList<QPair<QString, QString>> popups;
public slots:
    void onBeforePopup(QString url, QString frameName) { popups.append({ url, frameName }); }
};

// Registers a context for the object's lifetime and puts the previous one back afterwards.
class ScopedContext
{
public:
    explicit ScopedContext(QObject *context);
    ~ScopedContext();

private:
    QObject *m_previous;
};

// Presses OK on every sign-in box ("Halvi") that opens, counting them, once its text, icon and
// button show on the screen (or 10 s after it opened). `whileOpen` is polled while a box is
// open; the box is closed once it returns true. Its screen picture is saved as `name`.
class SignInBoxCloser
{
public:
    explicit SignInBoxCloser(std::function<bool()> whileOpen = {},
                             const QString &name = QStringLiteral("SignInBox"));
    ~SignInBoxCloser();
    int boxes() const;
    // Boxes whose parts showed on the screen before they were closed.
    int drawnBoxes() const;
    QWidget *lastParent() const { return m_lastParent; }

private:
    std::function<bool()> m_whileOpen;
    QWidget *m_lastParent = nullptr;
    std::unique_ptr<tevtest::ModalWatch> m_watch;
};

// Runs one disabled test of this program in a child process on a screen of its own
// ("WxH", under xvfb-run) with extra environment ("NAME=value"), on a private session bus of its
// own (dbus-run-session) when privateBus; returns the lines the child wrote that start with
// `tag`, or a single line "child failed: ..." when it did not pass.
QStringList runChild(const QString &test, const QString &screen, const QStringList &env,
                     const QString &tag, bool privateBus = false);

// Usage records as they reach the log producer's post: each record's own pairs, from its
// "action" key on (the common fields before it left out). Records without an action are dropped.
using RecordPairs = QList<QPair<QString, QString>>;
class RecordCapture
{
public:
    RecordCapture();
    ~RecordCapture();
    QList<RecordPairs> take();
};

// Leveled log lines (QLOG_*) written while the object lives, the text after the location.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    // The lines' messages, each the text behind "[file:line@function] ".
    QStringList messages() const;

private:
    QsLogging::DestinationPtr m_destination;
};

// One screen of a geometry table: its size ("WxH"), the logical dpi, and the line a child test
// prints for it after "GEOMETRY ".
struct ScreenCase
{
    const char *screen;
    const char *dpi;
    const char *geometry;
};
// Runs the child test once per screen (runChild) with the extra environment and expects it to
// print its geometry line.
void expectChildGeometry(const QString &test, const std::vector<ScreenCase> &cases,
                         const QStringList &env);

// Saves a picture of the window to $TEV_TEST_SCREENSHOTS/<name>.png when that folder is set.
void screenshot(QWidget *window, const QString &name);

} // namespace halvitest
