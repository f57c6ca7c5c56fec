/*
 * Starts and stops the browser engine from two counts, one of windows and one of browsers. The
 * first window initialises the engine; the last one leaving only marks a shutdown as pending, and
 * shutdownIfIdle carries it out once no browser is open. A window added in the meantime cancels
 * the pending shutdown. The counts have no lock, so calls must not overlap between threads, and
 * SetMainArgs has to precede the first window because initializeCef passes its values on.
 */
#include "CCefManager.h"

#include "CCefSetting.h"
#include "PInstallSettings.h"
#include "PPrivateFiles.h"

#include "include/cef_closure_task.h"

#include <plog/Log.h>

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {

QString sharedDataFolder()
{
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

} // namespace

CCefManager *CCefManager::getInstance()
{
    static CCefManager s_instance;
    return &s_instance;
}

CCefManager::CCefManager() : QObject(nullptr) { }

CCefManager::~CCefManager()
{
    m_settings.Reset();
    m_app = nullptr;
}

void CCefManager::SetMainArgs(int argc, char **argv)
{
    m_mainArgs.argc = argc;
    m_mainArgs.argv = argv;
}

void CCefManager::AddBrowserRefCount()
{
    // Tests the old value: only the step from 0 to 1 goes on.
    if (m_browserRefCount++ != 0)
        return;
    if (m_shutdownPending) {
        // The last window went away, but its browsers have not all closed yet: the engine
        // still runs and serves the new window.
        m_shutdownPending = false;
        return;
    }
    initializeCef();
}

void CCefManager::ReleaseBrowserRefCount()
{
    // Only the step from 1 to 0 goes on; from 2 to 1 returns here.
    if (m_browserRefCount-- != 1)
        return;
    m_shutdownPending = true;
    shutdownIfIdle();
}

void CCefManager::releaseCef()
{
    CefShutdown();
}

void CCefManager::DeleteCookies()
{
    if (m_app)
        m_app->DeleteCookies();
}

void CCefManager::OnBrowserCreated()
{
    ++m_openBrowserCount;
}

void CCefManager::OnBrowserClosed()
{
    --m_openBrowserCount;
    // A new window may clear the flag before the posted task runs, so shutdownIfIdle checks every
    // condition again.
    if (m_shutdownPending && m_openBrowserCount == 0) {
        // Not from inside the engine's close callback.
        CefPostTask(TID_UI, [this]() { shutdownIfIdle(); });
    }
}

void CCefManager::shutdownIfIdle()
{
    if (!m_shutdownPending || m_browserRefCount != 0 || m_openBrowserCount > 0)
        return;
    m_shutdownPending = false;
    CefShutdown();
    m_app = nullptr;
}

void CCefManager::initializeCef()
{
    // Has to come first: it fills the locale and cache folder that are copied below.
    CCefSetting::initializeInstance();

    m_settings.locale = CCefSetting::locale;
    if (!CCefSetting::user_agent.empty())
        m_settings.user_agent = CCefSetting::user_agent;
    if (!CCefSetting::cache_directory_path.empty())
        m_settings.cache_path = CCefSetting::cache_directory_path;
    m_settings.no_sandbox = 1;

    const QString dataFolder = sharedDataFolder();
    const QString logFile = QStringLiteral("%1%2%3").arg(dataFolder, QDir::separator(),
                                                         QStringLiteral("TevChrome.log"));
    qDebug() << "strLogFilePath" << logFile;
    m_settings.log_file = logFile;

    // Any local process could drive the pages through the port: only when the installation
    // asks for it.
    const int debuggingPort
        = PInstallSettings::value(QString::fromLatin1(PInstallKeys::RemoteDebuggingPort)).toInt();
    // Only 1 to 65535 is taken over; 70000, a negative number or text that is not a number gives
    // 0.
    m_settings.remote_debugging_port = debuggingPort > 0 && debuggingPort < 65536 ? debuggingPort : 0;

    qDebug() << "browserLogDir:" << dataFolder;
    // The engine's cookies and storage are the user's alone.
    PPrivateFiles::makeFolder(dataFolder);
    // Lies inside the data folder, hence the order; both calls come before CefInitialize.
    PPrivateFiles::makeFolder(CCefSetting::cache_directory_path.toQString());

    m_settings.log_severity = LOGSEVERITY_DISABLE;

    m_app = new QCefViewBrowserApp();
    if (!CefInitialize(m_mainArgs, m_settings, m_app, nullptr)) {
        PLOG_RECORD(plog::verbose) << "CefManager : Failed at CefInitialize";
    }
}
