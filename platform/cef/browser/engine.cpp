#include "browser/BrowserBridge.h"
#include "downloads.h"
#include "engine_internal.h"
#include "include/cef_closure_task.h"
#include "include/wrapper/cef_library_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngine/QtWebEngine>

#include <algorithm>

#include <malloc.h>
#include <unistd.h>

namespace tevcef {
namespace internal {

namespace {

// How long after a browser closes its memory is given back (the closing frees it over a while).
const int kHeapTrimDelayMs = 1000;

// Blocks at least this large get a mapping of their own, given back when freed.
const int kOwnMappingBytes = 1024 * 1024;

// Schemes whose navigations must reach OnBeforeBrowse; loading them fails like an unknown scheme.
const char *const kLayerSchemes[] = { "varlo", "chirratalk" };

// QtWebEngine takes scheme registrations only until it starts, so the registered ones are recorded
// here along with a flag that ends registration; CefInitialize sets it at the first start.
struct PendingSchemes
{
    std::vector<QWebEngineUrlScheme> schemes;
    bool closed = false;
};

// A local static is built on first use, so schemes can be registered even while other static
// objects are still being constructed.
PendingSchemes &pendingSchemes()
{
    static PendingSchemes pending;
    return pending;
}

// The gate in front of QWebEngineUrlScheme::registerScheme. False means too late or name taken:
// the first registration of a name stays, and the flags of a later one are dropped.
bool registerNow(const QWebEngineUrlScheme &scheme)
{
    PendingSchemes &pending = pendingSchemes();
    if (pending.closed) {
        qWarning() << "engine: too late to register the URL scheme" << scheme.name();
        return false;
    }
    for (const QWebEngineUrlScheme &s : pending.schemes) {
        if (s.name() == scheme.name())
            return false;
    }
    pending.schemes.push_back(scheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}

// Lives on the caller's stack for the length of OnRegisterCustomSchemes, so the application must
// not keep the pointer.
class Registrar : public CefSchemeRegistrar
{
public:
    bool AddCustomScheme(const CefString &scheme_name, bool is_standard, bool is_local,
                         bool is_display_isolated, bool is_secure, bool is_cors_enabled,
                         bool is_csp_bypassing) override
    {
        QWebEngineUrlScheme scheme(scheme_name.toQString().toLatin1());
        // A standard scheme has a host and port in its URLs; for the others, what follows the
        // colon is one plain path.
        scheme.setSyntax(is_standard ? QWebEngineUrlScheme::Syntax::HostAndPort
                                     : QWebEngineUrlScheme::Syntax::Path);
        QWebEngineUrlScheme::Flags flags;
        if (is_local)
            flags |= QWebEngineUrlScheme::LocalScheme;
        if (is_display_isolated)
            flags |= QWebEngineUrlScheme::ViewSourceAllowed;
        if (is_secure)
            flags |= QWebEngineUrlScheme::SecureScheme;
        if (is_cors_enabled)
            flags |= QWebEngineUrlScheme::CorsEnabled;
        if (is_csp_bypassing)
            flags |= QWebEngineUrlScheme::ContentSecurityPolicyIgnored;
        scheme.setFlags(flags);
        // Also false for the names CefPrepareEngine registered before it asked the application.
        return registerNow(scheme);
    }
};

// Takes the names pages give the windows they open (see the browser's popup-name script).
class PopupNameHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrlQuery query(job->requestUrl());
        CefRefPtr<BrowserImpl> browser
            = EngineContext::instance().findByToken(query.queryItemValue(QStringLiteral("b")));
        if (!browser || browser->isDestroyed()) {
            // A token that fits no live browser is refused, so the name is not recorded against
            // the wrong one.
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // FullyDecoded matters for values with escaped separators: a%26b arrives as a&b.
        browser->notePopupName(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded),
                               query.queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded));
        // The empty body ends the request as a success. The job is the buffer's parent because the
        // buffer has to live until the reply has been read.
        auto *body = new QBuffer(job);
        body->open(QIODevice::ReadOnly);
        job->reply("text/plain", body);
    }
};

// Answers navigations to the layer's own schemes that OnBeforeBrowse let through.
class UnhandledSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    }
};

CefRequest::ResourceType resourceType(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        return RT_MAIN_FRAME;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        return RT_SUB_FRAME;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        return RT_STYLESHEET;
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
        return RT_SCRIPT;
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
        return RT_IMAGE;
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
        return RT_FONT_RESOURCE;
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
        return RT_OBJECT;
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
        return RT_MEDIA;
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
        return RT_WORKER;
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
        return RT_SHARED_WORKER;
    case QWebEngineUrlRequestInfo::ResourceTypePrefetch:
        return RT_PREFETCH;
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return RT_FAVICON;
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
        return RT_XHR;
    case QWebEngineUrlRequestInfo::ResourceTypePing:
        return RT_PING;
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
        return RT_SERVICE_WORKER;
    case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
        return RT_CSP_REPORT;
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
        return RT_PLUGIN_RESOURCE;
    default:
        // Types without a case of their own, including ones a newer Qt may add, count as plain
        // sub-resources.
        return RT_SUB_RESOURCE;
    }
}

// OnBeforeResourceLoad. QtWebEngine does not say which view a request belongs to; it is the
// browser whose page has the request's first-party URL (the first such browser).
class RequestInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        EngineContext &ctx = EngineContext::instance();
        if (ctx.requestTagger)
            ctx.requestTagger(info);
        if (!ctx.running || !CefCurrentlyOn(TID_UI))
            return;
        const bool mainFrame
            = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
        CefRefPtr<BrowserImpl> owner;
        for (const CefRefPtr<BrowserImpl> &b : ctx.browsers) {
            if (!b->isDestroyed() && b->isAnnounced()
                && b->ownsRequest(info.firstPartyUrl(), info.requestUrl(), mainFrame)) {
                owner = b;
                break;
            }
        }
        if (!owner)
            return;
        CefRefPtr<CefClient> client = owner->GetClient();
        CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
        if (!handler)
            return;
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->Fill(info.requestUrl().toString(), QString::fromLatin1(info.requestMethod()),
                      info.firstPartyUrl().toString(), resourceType(info.resourceType()), TT_LINK);
        request->SetReadOnly(true);
        if (handler->OnBeforeResourceLoad(owner.get(), owner->mainFrame(), request, nullptr)
            == RV_CANCEL)
            info.block(true);
    }
};

// The name lang with the value de gives --lang=de; with an empty value it gives --lang.
QByteArray chromiumSwitch(const CefString &name, const CefString &value)
{
    QByteArray out = "--" + name.toQString().toUtf8();
    if (!value.empty())
        out += '=' + value.toQString().toUtf8();
    return out;
}

// Adds to what the environment already holds, separated by spaces, so flags set by the user stay
// and come first. With X set and the flags A and B, the variable becomes X A B.
void appendChromiumFlags(const QList<QByteArray> &flags)
{
    if (flags.isEmpty())
        return;
    QByteArray current = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const QByteArray &f : flags) {
        if (!current.isEmpty())
            current += ' ';
        current += f;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", current);
}

// Process-wide start: Chromium flags, sandbox, remote debugging, the profile. Runs once.
bool startEngineProcess(EngineContext &ctx, const CefMainArgs &args, const CefSettings &settings,
                        CefRefPtr<CefApp> app)
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    if (args.argc > 0 && args.argv)
        commandLine->InitFromArgv(args.argc, args.argv);
    const auto before = commandLine->OrderedSwitches();
    if (app)
        app->OnBeforeCommandLineProcessing(CefString(), commandLine);
    QList<QByteArray> flags;
    for (const auto &sw : commandLine->OrderedSwitches()) {
        const bool fromArgs = !settings.command_line_args_disabled
            && std::find(before.begin(), before.end(), sw) != before.end();
        // Program switches already reach Chromium through the Qt application's arguments.
        if (!fromArgs)
            flags << chromiumSwitch(sw.first, sw.second);
    }
    if (settings.log_severity == LOGSEVERITY_DISABLE) {
        flags << "--disable-logging";
    } else if (settings.log_severity != LOGSEVERITY_DEFAULT) {
        flags << "--enable-logging"
              << "--log-level=" + QByteArray::number(settings.log_severity);
        if (!settings.log_file.empty())
            flags << "--log-file=" + settings.log_file.toQString().toUtf8();
    }
    if (!settings.javascript_flags.empty())
        flags << "--js-flags=" + settings.javascript_flags.toQString().toUtf8();
    if (settings.single_process)
        flags << "--single-process";
    appendChromiumFlags(flags);

    // Chromium sandboxes its renderers whenever the user is not root; as root it cannot, and
    // no_sandbox lets it run without.
    if (settings.no_sandbox && geteuid() == 0
        && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Remote debugging only when the settings ask for it, and on the loopback address only.
    if (settings.remote_debugging_port > 0 && settings.remote_debugging_port < 65536)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING",
                "127.0.0.1:" + QByteArray::number(settings.remote_debugging_port));
    else
        qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");

    // A view's frame-sized buffers (its window's colour and depth buffers, its page's texture:
    // 3.5 MB each at 1270x728) come and go on the view's render thread each time it is shown
    // or hidden. glibc would raise its mapping threshold past the first one freed and carve the
    // rest from that thread's arena, whose free top it keeps (malloc_trim leaves thread arenas'
    // tops alone): 5-15 MB per arena, several arenas, after the tabs had closed. A fixed
    // threshold keeps such buffers in mappings of their own and the trim threshold at 128 kB.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);

    auto *profile = new QQuickWebEngineProfile(QCoreApplication::instance());
    const QString cachePath = settings.cache_path.toQString();
    if (cachePath.isEmpty()) {
        profile->setOffTheRecord(true);
    } else {
        QDir().mkpath(cachePath);
        // A profile made without a storage name starts off the record, and naming it later
        // does not change that: without this, nothing would be kept on disk.
        profile->setOffTheRecord(false);
        profile->setStorageName(QStringLiteral("Engine"));
        profile->setPersistentStoragePath(cachePath);
        profile->setCachePath(cachePath);
    }
    profile->setPersistentCookiesPolicy(settings.persist_session_cookies
                                            ? QQuickWebEngineProfile::ForcePersistentCookies
                                            : QQuickWebEngineProfile::AllowPersistentCookies);
    if (!settings.accept_language_list.empty())
        profile->setHttpAcceptLanguage(settings.accept_language_list.toQString());
    else if (!settings.locale.empty())
        profile->setHttpAcceptLanguage(settings.locale.toQString());
    if (!settings.user_agent.empty())
        profile->setHttpUserAgent(settings.user_agent.toQString());
    profile->setSpellCheckEnabled(false);

    ctx.unhandledSchemes = new UnhandledSchemeHandler(profile);
    for (const QByteArray &scheme : ctx.layerSchemes)
        profile->installUrlSchemeHandler(scheme, ctx.unhandledSchemes);
    if (ctx.popupNameScheme) {
        ctx.popupNames = new PopupNameHandler(profile);
        profile->installUrlSchemeHandler(kPopupNameScheme, ctx.popupNames);
    }
    ctx.interceptor = new RequestInterceptor(profile);
    profile->setUrlRequestInterceptor(ctx.interceptor);
    ctx.profile = profile;
    ctx.qmlEngine = new QQmlEngine(QCoreApplication::instance());
    ctx.downloads = new DownloadManager(profile);
    startCookieMirror(profile);
    return true;
}

} // namespace

EngineContext &EngineContext::instance()
{
    static EngineContext ctx;
    return ctx;
}

// Also finds a browser that is destroyed but not yet removed, so callers that need a live one test
// isDestroyed() themselves.
CefRefPtr<BrowserImpl> EngineContext::find(int id) const
{
    for (const CefRefPtr<BrowserImpl> &b : browsers) {
        if (b->GetIdentifier() == id)
            return b;
    }
    return nullptr;
}

CefRefPtr<BrowserImpl> EngineContext::findByToken(const QString &token) const
{
    // A popup-name request without a token must not match a browser, even one whose own token is
    // empty.
    if (token.isEmpty())
        return nullptr;
    for (const CefRefPtr<BrowserImpl> &b : browsers) {
        if (b->token() == token)
            return b;
    }
    return nullptr;
}

CefRefPtr<BrowserImpl> EngineContext::findByView(QObject *webEngineView) const
{
    // Without this test, a download that names no view would match a browser whose view object is
    // null.
    if (!webEngineView)
        return nullptr;
    for (const CefRefPtr<BrowserImpl> &b : browsers) {
        if (b->viewObject() == webEngineView)
            return b;
    }
    return nullptr;
}

void EngineContext::add(CefRefPtr<BrowserImpl> browser)
{
    browsers.push_back(browser);
}

// Matches by address and does nothing for a browser that is not listed. Erasing may drop the last
// reference, so a caller that goes on using the browser has to hold its own.
void EngineContext::remove(BrowserImpl *browser)
{
    browsers.erase(
        std::remove_if(browsers.begin(), browsers.end(),
                       [browser](const CefRefPtr<BrowserImpl> &b) { return b.get() == browser; }),
        browsers.end());
}

bool isLayerScheme(const QString &scheme)
{
    // Lowered because URL schemes ignore case and the stored names are lower-case: VARLO matches
    // varlo.
    const QByteArray s = scheme.toLatin1().toLower();
    const auto &list = EngineContext::instance().layerSchemes;
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool mayRegisterSchemes()
{
    return !pendingSchemes().closed;
}

void scheduleHeapTrim()
{
    // A closed page's memory is freed on many threads (the display compositor's, the view's
    // render thread); glibc keeps what they free in their arenas, fragmented, and gives little
    // of it back by itself. One trim after the last of a burst of closes returns it. Before it,
    // the views' QML engine collects its garbage: a closed view's script objects, and the
    // contexts and signal handlers they keep, go only then, and nothing else made it collect
    // (about 1.2 MB of the heap a round of 20 tabs, pinning freed memory around it).
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kHeapTrimDelayMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (QQmlEngine *engine = EngineContext::instance().qmlEngine)
                engine->collectGarbage();
            malloc_trim(0);
        });
    }
    timer->start();
}

} // namespace internal

using namespace internal;

bool registerScheme(const QWebEngineUrlScheme &scheme)
{
    // Stricter than registerNow, which still takes schemes between CefPrepareEngine and the first
    // CefInitialize.
    if (EngineContext::instance().prepared) {
        qWarning() << "engine: URL schemes must be registered before CefPrepareEngine";
        return false;
    }
    return registerNow(scheme);
}

// A null or already listed observer is ignored, so it is notified once per event however often it
// is added. No ownership is taken: it has to be removed before it is deleted.
void addEngineObserver(EngineObserver *observer)
{
    auto &list = EngineContext::instance().observers;
    if (observer && std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void removeEngineObserver(EngineObserver *observer)
{
    auto &list = EngineContext::instance().observers;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

// Null when browser is null or no longer listed. The search by identifier is what leads from the
// public CefBrowser to its BrowserImpl; the functions below do the same.
std::shared_ptr<void> holdFirstNavigation(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<BrowserImpl> impl
        = browser ? EngineContext::instance().find(browser->GetIdentifier()) : nullptr;
    return impl ? impl->holdFirstNavigation() : nullptr;
}

bool addUserScript(CefRefPtr<CefBrowser> browser, const QString &name, const QString &source,
                   ScriptInjection injection, unsigned worldId, bool runsOnSubFrames)
{
    CefRefPtr<BrowserImpl> impl
        = browser ? EngineContext::instance().find(browser->GetIdentifier()) : nullptr;
    return impl && impl->addUserScript(name, source, injection, worldId, runsOnSubFrames);
}

void setProcessMessageSender(ProcessMessageSender sender)
{
    EngineContext &ctx = EngineContext::instance();
    // Code that reads or calls the sender has to take the same mutex, or it could meet a
    // half-replaced function.
    std::lock_guard<std::mutex> lock(ctx.senderMutex);
    ctx.sender = std::move(sender);
}

void setPromptHandler(PromptHandler handler)
{
    EngineContext::instance().promptHandler = std::move(handler);
}

void setRequestTagger(RequestTagger tagger)
{
    EngineContext::instance().requestTagger = std::move(tagger);
}

CefRefPtr<CefBrowser> browserById(int id)
{
    CefRefPtr<BrowserImpl> impl = EngineContext::instance().find(id);
    return impl && !impl->isDestroyed() ? impl.get() : nullptr;
}

// Unlike browserById, this still answers for a destroyed browser as long as it is listed.
CefRefPtr<CefBrowser> openerOf(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<BrowserImpl> impl
        = browser ? EngineContext::instance().find(browser->GetIdentifier()) : nullptr;
    return impl ? impl->opener().get() : nullptr;
}

QObject *webEngineViewOf(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<BrowserImpl> impl
        = browser ? EngineContext::instance().find(browser->GetIdentifier()) : nullptr;
    return impl && !impl->isDestroyed() ? impl->viewObject() : nullptr;
}

QWindow *windowOf(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<BrowserImpl> impl
        = browser ? EngineContext::instance().find(browser->GetIdentifier()) : nullptr;
    return impl && !impl->isDestroyed() ? impl->window() : nullptr;
}

// Null before the first start, but still set after CefShutdown.
QQuickWebEngineProfile *profile()
{
    return EngineContext::instance().profile;
}

CefRefPtr<CefApp> currentApp()
{
    return EngineContext::instance().app;
}

// Refers to the stored settings, which each successful CefInitialize overwrites; copy what has to
// stay the same.
const CefSettings &currentSettings()
{
    return EngineContext::instance().settings;
}

bool isRunning()
{
    return EngineContext::instance().running;
}

// An empty function brings back Qt's own file dialog. The dialog is given the proposed path, and
// returning an empty string cancels the download.
void setSaveFileDialog(SaveFileDialog dialog)
{
    EngineContext::instance().saveFileDialog = std::move(dialog);
}

} // namespace tevcef

using namespace tevcef::internal;

// Stands outside the namespaces because Q_INIT_RESOURCE cannot be used inside one. Without the
// call, the linker may leave out a static library's resources.
static void initEngineResources()
{
    // The view's QML lives in this static library's resources.
    Q_INIT_RESOURCE(cef);
}

bool CefPrepareEngine(CefRefPtr<CefApp> app)
{
    EngineContext &ctx = EngineContext::instance();
    // A repeated call succeeds without registering again, and the application passed to it is not
    // asked.
    if (ctx.prepared)
        return true;
    if (QCoreApplication::instance()) {
        qWarning() << "engine: CefPrepareEngine must run before the QApplication exists";
        return false;
    }
    // Qt honours this attribute only if it is set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    for (const char *name : kLayerSchemes) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        // These names go before the application's own, so an application that wants one of them is
        // turned down.
        if (registerNow(scheme))
            ctx.layerSchemes.push_back(QByteArray(name));
    }
    {
        QWebEngineUrlScheme scheme(kPopupNameScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                        | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
        // Remembered because startEngineProcess installs the popup-name handler only if this
        // registration worked.
        ctx.popupNameScheme = registerNow(scheme);
    }
    if (app) {
        Registrar registrar;
        app->OnRegisterCustomSchemes(&registrar);
    }
    // The renderer processes' page bridge: its URL scheme and its engine observer.
    tevcef::bridge::prepare();
    QtWebEngine::initialize();
    // Set after the registrations above, since registerScheme refuses as soon as it is true.
    ctx.prepared = true;
    return true;
}

bool CefInitialize(const CefMainArgs &args, const CefSettings &settings,
                   CefRefPtr<CefApp> application, void *windows_sandbox_info)
{
    EngineContext &ctx = EngineContext::instance();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        qWarning() << "engine: CefInitialize needs a QApplication";
        return false;
    }
    if (!CefCurrentlyOn(TID_UI)) {
        qWarning() << "engine: CefInitialize must run on the application's thread";
        return false;
    }
    if (ctx.running) {
        qWarning() << "engine: CefInitialize called while the engine runs";
        return false;
    }
    if (settings.multi_threaded_message_loop || settings.windowless_rendering_enabled) {
        qWarning() << "engine: multi-threaded message loop and windowless rendering are not "
                      "supported";
        return false;
    }
    if (!ctx.prepared) {
        qWarning() << "engine: CefPrepareEngine was not called before the QApplication; custom "
                      "URL schemes are not available";
        ctx.prepared = true;
    }
    if (!ctx.everStarted) {
        // The first start fixes what QtWebEngine reads once per process.
        if (application && mayRegisterSchemes() && ctx.layerSchemes.empty()) {
            Registrar registrar;
            application->OnRegisterCustomSchemes(&registrar);
        }
        pendingSchemes().closed = true;
        initEngineResources();
        ctx.settings = settings;
        // Renderers started meanwhile ask the application for their start information.
        ctx.app = application;
        ctx.notify([](tevcef::EngineObserver *o) { o->engineStarting(); });
        if (!startEngineProcess(ctx, args, settings, application)) {
            ctx.app = nullptr;
            ctx.notify([](tevcef::EngineObserver *o) { o->engineStopped(); });
            return false;
        }
        ctx.everStarted = true;
    } else if (settings.cache_path.toQString() != ctx.settings.cache_path.toQString()) {
        qWarning() << "engine: the cache path of the first start stays in use";
    }
    ctx.settings = settings;
    ctx.app = application;
    ctx.running = true;
    ctx.notify([&](tevcef::EngineObserver *o) { o->engineStarted(ctx.profile); });
    if (application) {
        CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler();
        if (handler)
            postToUi([handler]() { handler->OnContextInitialized(); });
    }
    return true;
}

void CefShutdown()
{
    EngineContext &ctx = EngineContext::instance();
    if (!ctx.running)
        return;
    // Closing a browser may close others (pop-ups, developer tools): repeat until none is left.
    while (!ctx.browsers.empty()) {
        // Taken from the front each time because destroy() can change the list. The local
        // reference keeps the browser alive until remove() is done, and removing one that is
        // already gone does no harm.
        CefRefPtr<BrowserImpl> b = ctx.browsers.front();
        b->destroy();
        ctx.remove(b.get());
    }
    // While the engine still counts as running, the handlers get a last update for each download;
    // the items hold their own browser references.
    if (ctx.downloads)
        ctx.downloads->cancelAll();
    stopCookieMirror();
    // The views go before the profile: QtWebEngine must not outlive its pages' owner.
    if (ctx.callbackDepth == 0) {
        // A window deleted elsewhere has turned its QPointer null, and deleting null does nothing.
        for (const QPointer<QQuickView> &w : ctx.retiredWindows)
            delete w.data();
    }
    ctx.retiredWindows.clear();
    // Cleared before engineStopped, so observers find isRunning() false, while currentApp() still
    // works for them until the line below.
    ctx.running = false;
    ctx.notify([](tevcef::EngineObserver *o) { o->engineStopped(); });
    ctx.app = nullptr;
}

namespace {
// Points to a loop on the stack of CefRunMessageLoop and is valid only while that loop runs. At
// most one of these two variables is set at a time.
QEventLoop *g_loop = nullptr;
bool g_applicationLoop = false;
}

void CefRunMessageLoop()
{
    // One loop at a time: a second call, for instance from a handler run by the first loop,
    // returns at once.
    if (!QCoreApplication::instance() || g_loop || g_applicationLoop)
        return;
    // Outside any other loop this is the application's own loop, so QCoreApplication::aboutToQuit
    // reaches its receivers when it ends; inside another loop it is a nested one.
    if (QThread::currentThread()->loopLevel() == 0) {
        g_applicationLoop = true;
        QCoreApplication::exec();
        g_applicationLoop = false;
        return;
    }
    QEventLoop loop;
    g_loop = &loop;
    // A nested loop has to end with the application, or CefRunMessageLoop would not return. The
    // connection goes away with the loop object.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    loop.exec();
    g_loop = nullptr;
}

void CefQuitMessageLoop()
{
    if (!QCoreApplication::instance())
        return;
    postToUi([]() {
        // Which loop to end is decided when the posted task runs, not when the quit is asked for.
        // A quit posted shortly before CefRunMessageLoop therefore still ends the loop once it
        // starts.
        if (g_loop)
            g_loop->quit();
        else if (g_applicationLoop)
            QCoreApplication::exit(0);
    });
}

void CefDoMessageLoopWork()
{
    // Handles what is pending and returns without waiting, for programs that drive their own loop
    // and call this regularly.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
