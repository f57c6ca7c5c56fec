#include "PBrowserProgram.h"

#include "CCefManager.h"
#include "MainWindowBrowser.h"
#include "PBrowserUtil.h"
#include "PDesktopTray.h"
#include "PDeviceProperties.h"
#include "PKruLogger.h"
#include "PQuitShortcut.h"
#include "PQuitSignals.h"
#include "PSingleInstance.h"
#include "PStartup.h"
#include "PStartupTimeConsume.h"
#include "PVarloCloudRegister.h"
#include "PlatformWindow.h"
#include "QsLog.h"

#include "include/cef_app.h"
#include "include/wrapper/cef_library_loader.h"

#if __has_include("MainWindow.h")
#include "MainWindow.h"
// Set when the alternative window's header can be found at build time; the branch that creates
// that window is compiled only then.
#define TEV_HAS_ALTERNATIVE_WINDOW 1
#endif

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QIcon>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

// The two start-up lines carry the location of the macOS build's entry point.
#define TEV_MAIN_LOG(level)                                                                        \
    if (::QsLogging::Logger::instance().loggingLevel() > (level)) {                               \
    } else                                                                                         \
        ::QsLogging::Logger::Helper(level).debugStream()                                           \
            << "[" << QThread::currentThreadId() << "]"                                            \
            << ::QsLogging::locationText("main.mm", __LINE__, "main").constData()

constexpr int kProducerBoundMs = 3000;
// The quit's bound, from the quit request: what the device registration may take of it ends
// that much before, so that the process is gone when it runs out.
constexpr int kQuitBoundMs = 5000;
constexpr int kExitReserveMs = 100;

} // namespace

PBrowserProgram::PBrowserProgram(QObject *parent) : QObject(parent) { }

PBrowserProgram::~PBrowserProgram() = default;

void PBrowserProgram::attach(QWidget *mainWindow, PSingleInstance *instance)
{
    m_window = mainWindow;
    m_signals = std::make_unique<PQuitSignals>();
    connect(m_signals.get(), &PQuitSignals::quitRequested, this,
            [this](int number) { terminate(QStringLiteral("signal %1").arg(number)); });
    m_shortcut = std::make_unique<PQuitShortcut>();
    connect(m_shortcut.get(), &PQuitShortcut::activated, this,
            [this] { terminate(QStringLiteral("Ctrl+Q")); });
    // The window's own icon is that picture, decoded already: the tray shares it.
    m_tray = std::make_unique<PDesktopTray>(
        mainWindow ? mainWindow->windowIcon()
                   : QIcon(QStringLiteral(":/newicon/resources/tevIcon1.ico")));
    connect(m_tray.get(), &PDesktopTray::quitRequested, this,
            [this] { terminate(QStringLiteral("tray menu")); });
    connect(m_tray.get(), &PDesktopTray::reopenRequested, this, &PBrowserProgram::reopen);
    if (instance)
        connect(instance, &PSingleInstance::showRequested, this, &PBrowserProgram::reopen);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this] { terminate(QStringLiteral("session end")); }, Qt::DirectConnection);
    }
    QTimer::singleShot(0, this, &PBrowserProgram::applicationDidFinishLaunching);
}

void PBrowserProgram::loopEnded()
{
    // Set here too, because a quit request that arrives during teardown must not try to end a loop
    // that has already returned.
    m_terminating = true;
    // Tray and shortcut go while the application object still exists and before the windows they
    // act on are deleted.
    m_tray.reset();
    m_shortcut.reset();
}

void PBrowserProgram::applicationDidFinishLaunching()
{
    qDebug() << "applicationDidFinishLaunching" << "event loop running";
}

// Brings the window back from hidden, minimized or covered. Visibility is read first, for the log
// and for the decision to call show().
void PBrowserProgram::reopen()
{
    const bool visible = m_window && m_window->isVisible();
    qDebug() << "applicationShouldHandleReopen" << int(visible);
    if (!m_window)
        return;
    if (!visible)
        m_window->show();
    // Clears just the minimized bit, so a maximized or full-screen window returns in that state.
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void PBrowserProgram::terminate(const QString &reason)
{
    if (m_terminating)
        return;
    m_terminating = true;
    m_sinceQuitRequest.start();
    qDebug() << "tryToTerminateApplication";
    qDebug() << "applicationShouldTerminate";
    qDebug() << "applicationWillTerminate" << reason;
    CefQuitMessageLoop();
}

qint64 PBrowserProgram::msSinceQuitRequest() const
{
    return m_sinceQuitRequest.isValid() ? m_sinceQuitRequest.elapsed() : 0;
}

qint64 PBrowserProgram::tearDown(QWidget *mainWindow, qint64 sinceQuitRequestMs)
{
    QElapsedTimer clock;
    clock.start();
    const auto leftOfQuitBound = [&] {
        return static_cast<int>(
            qMax<qint64>(0, kQuitBoundMs - kExitReserveMs - sinceQuitRequestMs - clock.elapsed()));
    };
    // Windows that hold page views go before the engine: the main window, then every other
    // top-level window still there (the assistant and diagnosis windows have no parent).
    delete mainWindow;
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    CefShutdown();
    QLOG_TRACE() << "engine shut down after " << clock.elapsed() << " ms";
    if (const int unsent = PKruLogger::deinit(kProducerBoundMs)) {
        QLOG_ERROR() << "usage records not all sent within " << kProducerBoundMs
                     << " ms, batches of records given up: " << unsent;
    }
    if (!PVarloCloudRegister::instance()->shutdown(leftOfQuitBound())) {
        QLOG_ERROR() << "device registration still running at quit";
    }
    PDeviceProperties::waitForLookup(leftOfQuitBound());
    return clock.elapsed();
}

int runTevBrowser(int argc, char **argv)
{
    // Where the start-up time goes, for the trace below.
    QElapsedTimer sinceStart;
    sinceStart.start();

    // A second start only brings the running program's window forward.
    PSingleInstance instance;
    if (instance.askRunningInstance())
        return 0;

    // 1. The engine, before the application object.
    auto loader = std::make_unique<CefScopedLibraryLoader>();
    if (!loader->LoadInMain())
        return 1;

    const qint64 enginePrepared = sinceStart.elapsed();

    // 2.-3. The application object's counterpart and the stopwatch.
    PStartupTimeConsume::instance()->start();

    // 4. The application.
    auto app = std::make_unique<QApplication>(argc, argv);
    const qint64 applicationReady = sinceStart.elapsed();
    PStartup::connectSessionBusAhead();
    PStartup::loadImageFormatsAhead();
    PStartup::setApplicationNames();
    PStartup::substituteFonts();
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it
    instance.listen();
    auto program = std::make_unique<PBrowserProgram>();

    // 5. The engine's arguments.
    CCefManager::getInstance()->SetMainArgs(argc, argv);

    // 6.-9. Old renderer logs, logging, the usage-record producer, in folders only the user reads.
    PStartup::makePrivateFolders();
    PStartup::removeOldRendererLogs(PStartup::dataFolder());
    PStartup::setUpLogging();
    PKruLogger::init();
    TEV_MAIN_LOG(QsLogging::Error) << "TevBroser start";
    TEV_MAIN_LOG(QsLogging::Trace) << "LogLevel is TRACE";
    const qint64 loggingReady = sinceStart.elapsed();

    // 10. Translation.
    auto translator = std::make_unique<QTranslator>();
    const QString localeName = QLocale::system().name();
    QLOG_ERROR() << "main:QLocale::system().name():" << localeName;
    if (PStartup::loadTranslation(*translator, localeName))
        QCoreApplication::installTranslator(translator.get());

    // 11.-12. The child processes' environment and the server environment; the device lookup
    // then runs in the background, before anything on this thread needs its values.
    PStartup::setChildEnvironment();
    PStartup::chooseServerEnvironment();
    PDeviceProperties::startLookup();

    // 13.-15.
    PStartup::keepLocaleCodec();
    QCoreApplication::processEvents();
    PStartup::startCompanion();

    // 16.-18. The main window.
    const qint64 windowStart = sinceStart.elapsed();
    QWidget *window = nullptr;
    if (!PBrowserUtil::isNewBrowser()) {
        auto *browser = new MainWindowBrowser(nullptr);
        window = browser;
        PlatformWindow::setFrameless(browser);
        program->attach(browser, &instance);
        browser->show();
        PlatformWindow::addFullScreenObservers(browser);
    } else {
#ifdef TEV_HAS_ALTERNATIVE_WINDOW
        auto *alternative = new MainWindow(nullptr);
        window = alternative;
        program->attach(alternative, &instance);
        // The quit question's Yes takes the one terminate path.
        QObject::connect(alternative, &MainWindow::terminateRequested, program.get(),
                         &PBrowserProgram::terminate);
        PlatformWindow::setFrameless(alternative);
        alternative->show();
#endif
    }

    // 19. The start-up time, then the engine loop.
    PStartupTimeConsume::instance()->setStartupTime();
    QLOG_TRACE() << "start-up " << PStartupTimeConsume::instance()->getStartupTime()
                 << " ms; since the process started (ms): engine prepared " << enginePrepared
                 << ", application " << applicationReady << ", logging ready " << loggingReady << ", window started " << windowStart
                 << ", loop " << sinceStart.elapsed();
    CefRunMessageLoop();

    // 21. Teardown, bounded.
    program->loopEnded();
    const qint64 tornDown = PBrowserProgram::tearDown(window, program->msSinceQuitRequest());
    QLOG_TRACE() << "teardown " << tornDown << " ms";
    program.reset();
    translator.reset();
    app.reset();
    loader.reset();
    return 0;
}
