/*
 * Helpers that let the pop-up window tests drive an embedded page, swap program-wide settings for
 * the length of a scope, and collect what the program reports. Scripts and URLs reach a page
 * through one lookup over the application's native windows, which may find no browser yet. The
 * scoped setters remember the old value before they set the new one, so nested ones must end in
 * reverse order. Records and log lines come in through plain functions and land in file-level
 * lists behind mutexes, so two captures alive at once share one list.
 */
#include "HalviTestSupport.h"

#include "CCefWindow.h"
#include "PBrowserUtil.h"
#include "PEnvUtil.h"
#include "PKruLogger.h"
#include "QCefView.h"
#include "QsLog.h"

#include "include/cef_browser.h"

#include "ChildTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace halvitest {

namespace {

// Matches the view's window id against the application's CCefWindow objects. The result is null
// while no window has that id, while the window has no view handler, or when the handler has no
// browser, so callers must test it.
CefRefPtr<CefBrowser> browserOf(QCefView *view)
{
    const unsigned long long id = view->getCefWinId();
    for (QWindow *window : QGuiApplication::allWindows()) {
        auto *cefWindow = qobject_cast<CCefWindow *>(window);
        if (cefWindow && static_cast<unsigned long long>(*cefWindow) == id
            && cefWindow->cefViewHandler())
            return cefWindow->cefViewHandler()->GetBrowser();
    }
    return nullptr;
}

} // namespace

bool waitForBrowser(QCefView *view, int timeoutMs)
{
    return waitUntil([view] { return browserOf(view) != nullptr; }, timeoutMs);
}

// Without a browser the script is dropped silently, so wait for waitForBrowser or a loadEnd first.
// The script runs asynchronously in the page; its effects have to be waited for as well.
void runScript(QCefView *view, const QString &script)
{
    if (CefRefPtr<CefBrowser> browser = browserOf(view))
        browser->GetMainFrame()->ExecuteJavaScript(CefString(script), CefString(), 0);
}

QString mainUrl(QCefView *view)
{
    CefRefPtr<CefBrowser> browser = browserOf(view);
    return browser ? browser->GetMainFrame()->GetURL().toQString() : QString();
}

QCefView *pageViewOf(QWidget *window)
{
    return window->findChild<QCefView *>(QStringLiteral("PTevCefView"));
}

ScopedServerEnv::ScopedServerEnv(const char *env) : m_saved(PEnvUtil::getEnv())
{
    PEnvUtil::setEnv(QString::fromLatin1(env));
}

ScopedServerEnv::~ScopedServerEnv()
{
    PEnvUtil::setEnv(m_saved);
}

ScopedContext::ScopedContext(QObject *context)
    : m_previous(PBrowserUtil::instance()->getCurrentBrowserContext())
{
    PBrowserUtil::instance()->setCurrentBrowserContext(context);
}

ScopedContext::~ScopedContext()
{
    PBrowserUtil::instance()->setCurrentBrowserContext(m_previous);
}

// The watch gets three callbacks: which window counts as a sign-in box, which of its parts must be
// drawn, and how to close it. They capture this, and m_watch is declared last in the class, so it
// is destroyed before the members they use.
SignInBoxCloser::SignInBoxCloser(std::function<bool()> whileOpen, const QString &name)
    : m_whileOpen(std::move(whileOpen))
{
    m_watch = std::make_unique<tevtest::ModalWatch>(
        [](QWidget *window) {
            return qobject_cast<QMessageBox *>(window)
                && window->windowTitle() == QLatin1String("Halvi");
        },
        &tevtest::messageBoxParts,
        [this](QWidget *window) {
            // Recorded before whileOpen is asked, so the parent is known even while the box is
            // kept open. Returning false leaves the box open for the next poll.
            m_lastParent = window->parentWidget();
            if (m_whileOpen && !m_whileOpen())
                return false;
            static_cast<QMessageBox *>(window)->button(QMessageBox::Ok)->click();
            return true;
        },
        name);
}

SignInBoxCloser::~SignInBoxCloser() = default;

int SignInBoxCloser::boxes() const
{
    return m_watch->seen();
}

int SignInBoxCloser::drawnBoxes() const
{
    return m_watch->drawn();
}

// A screen of "1280x700" becomes the server argument "-screen 0 1280x700x24", that is 24 bits of
// colour depth. With -a, xvfb-run picks a free display number, so a display already in use does
// not get in the way.
QStringList runChild(const QString &test, const QString &screen, const QStringList &env,
                     const QString &tag, bool privateBus)
{
    tevtest::ChildTest child;
    child.filter = test;
    child.tag = tag;
    child.wrapper = QStringList{ QStringLiteral("xvfb-run"), QStringLiteral("-a"),
                                 QStringLiteral("-s"),
                                 QStringLiteral("-screen 0 %1x24").arg(screen) };
    child.privateBus = privateBus;
    // The inherited address would lead the child to the session bus of this process. It is removed
    // before the extra pairs are added, so a pair in env can still set one.
    if (privateBus)
        child.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Split at the first equals sign only: "A=b=c" sets A to "b=c", which keeps URLs with a query
    // whole.
    for (const QString &pair : env)
        child.environment.insert(pair.section(QLatin1Char('='), 0, 0),
                                 pair.section(QLatin1Char('='), 1));
    return tevtest::runChildTest(child);
}

void expectChildGeometry(const QString &test, const std::vector<ScreenCase> &cases,
                         const QStringList &env)
{
    for (const ScreenCase &c : cases) {
        // The dpi pair comes first, so a QT_FONT_DPI in env would replace it. The whole list is
        // compared: a second GEOMETRY line fails too, and a failed child shows its "child failed"
        // line in the mismatch.
        const QStringList lines
            = runChild(test, QString::fromLatin1(c.screen),
                       QStringList{ QStringLiteral("QT_FONT_DPI=") + QLatin1String(c.dpi) } + env,
                       QStringLiteral("GEOMETRY"));
        EXPECT_EQ(lines, QStringList{ QStringLiteral("GEOMETRY ") + QLatin1String(c.geometry) })
            << c.screen << " at " << c.dpi << " dpi";
    }
}

namespace {

QMutex recordsLock;
QList<RecordPairs> capturedRecords;

// Once the "action" key is seen, own stays true, so keys x, action, y give the pairs action and y.
// Texts are read by their given lengths and need no terminating zero.
int32_t capturePost(int32_t pairCount, const char *const *keys, const size_t *keyLengths,
                    const char *const *values, const size_t *valueLengths, int)
{
    RecordPairs pairs;
    bool own = false;
    for (int i = 0; i < pairCount; ++i) {
        const QString key = QString::fromUtf8(keys[i], int(keyLengths[i]));
        own = own || key == QLatin1String("action");
        if (own)
            pairs.append({ key, QString::fromUtf8(values[i], int(valueLengths[i])) });
    }
    if (!pairs.isEmpty()) {
        QMutexLocker locker(&recordsLock);
        capturedRecords.append(pairs);
    }
    return 0;
}

} // namespace

RecordCapture::RecordCapture()
{
    // Records left from an earlier capture are thrown away by the take() that follows, so a test
    // sees only its own.
    PKruLogger::setPostFunction(&capturePost);
    take();
}

RecordCapture::~RecordCapture()
{
    PKruLogger::setPostFunction(nullptr);
}

QList<RecordPairs> RecordCapture::take()
{
    QMutexLocker locker(&recordsLock);
    QList<RecordPairs> taken = capturedRecords;
    capturedRecords.clear();
    return taken;
}

namespace {

QMutex logLock;
QStringList loggedLines;

void collectLogLine(const QString &message, QsLogging::Level)
{
    QMutexLocker locker(&logLock);
    loggedLines << message;
}

} // namespace

LogCapture::LogCapture()
{
    {
        // The list is emptied before the destination is added, so it starts with lines logged
        // during this capture. The inner scope releases the lock before the logger is touched.
        QMutexLocker locker(&logLock);
        loggedLines.clear();
    }
    m_destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collectLogLine);
    QsLogging::Logger::instance().addDestination(m_destination);
}

LogCapture::~LogCapture()
{
    QsLogging::Logger::instance().removeDestination(m_destination);
}

QStringList LogCapture::messages() const
{
    QMutexLocker locker(&logLock);
    QStringList result;
    for (const QString &line : loggedLines) {
        // The search starts at the @ so that a "] " earlier in the line is not taken for the end
        // of the location: "[a.cpp:12@run] nn= 1" gives "nn= 1". A line without @ searches from
        // its last character, finds nothing and is kept whole.
        const int at = line.indexOf(QLatin1String("] "), line.indexOf(QLatin1Char('@')));
        result << (at < 0 ? line : line.mid(at + 2)).trimmed();
    }
    return result;
}

void screenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TEV_TEST_SCREENSHOTS");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    // Gives the window time to paint, because the picture is cut from the screen at the window's
    // place and not rendered from the widget. Anything lying over the window is in the picture
    // too.
    spinFor(300);
    QScreen *screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0, window->x(), window->y(), window->width(), window->height())
        .save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace halvitest
