/*
 * Implements CEF's browser, host and frame interfaces on a QtWebEngine view written in QML, shown
 * in a QQuickView window of its own. What the view reports goes through ViewBridge to BrowserImpl,
 * which turns it into client handler callbacks; client calls travel the other way as properties
 * and methods of the QML root. CreateBrowser posts the building of the view, its registration,
 * OnAfterCreated and the first navigation, in that order. destroy ends a browser and clears the
 * pointers to its view, so methods test m_destroyed or m_root before they touch it.
 */
#include "browser/BridgeScript.h"
#include "engine_internal.h"
#include "include/cef_client.h"
#include "include/cef_closure_task.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPlatformSurfaceEvent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QQuickWebEngineScript>
#include <QRegularExpression>

#include <atomic>
#include <cmath>

Q_LOGGING_CATEGORY(lcConsole, "js", QtInfoMsg)

namespace tevcef {
namespace internal {

namespace {

// The root object of this QML file is driven by property and method names given as strings, so a
// name changed there fails at run time and not when this code is compiled.
const char *const kViewSource = "qrc:/tevcef/BrowserView.qml";

// QML WebEngineView enumerations.
enum WebAction {
    // These numbers are handed to the view's doAction as plain integers, so they have to stay
    // equal to the values QML uses.
    ActionBack = 0,
    ActionForward = 1,
    ActionStop = 2,
    ActionReload = 3,
    ActionCut = 4,
    ActionCopy = 5,
    ActionPaste = 6,
    ActionUndo = 7,
    ActionRedo = 8,
    ActionSelectAll = 9,
    ActionReloadAndBypassCache = 10,
    ActionRequestClose = 28,
    ActionViewSource = 31,
};
enum LoadStatus { LoadStarted = 0, LoadStopped = 1, LoadSucceeded = 2, LoadFailed = 3 };
enum NavigationType {
    NavLinkClicked = 0,
    NavTyped = 1,
    NavFormSubmitted = 2,
    NavBackForward = 3,
    NavReload = 4,
    NavOther = 5,
    NavRedirect = 6,
};
enum NewViewDestination { InWindow = 0, InTab = 1, InDialog = 2, InBackgroundTab = 3 };

const int kDefaultWidth = 1000;
const int kDefaultHeight = 700;

// Every frame's main world, at document creation: before a window.open or a link click opens a
// named window, the name and the target travel to the layer with a synchronous request, so that
// OnBeforePopup has them when the engine asks for the new view.
const char kPopupNameScript[] = R"JS((function () {
  'use strict';
  var XHR = XMLHttpRequest, xopen = XHR.prototype.open, xsend = XHR.prototype.send;
  var open = window.open, Href = URL, uri = encodeURIComponent;
  function note(target, name) {
    name = name === undefined || name === null ? '' : '' + name;
    if (name === '' || /^_(blank|self|parent|top)$/i.test(name)) return;
    var url;
    try { url = new Href(target === undefined || target === null ? '' : '' + target,
                         document.baseURI).href; } catch (e) { return; }
    try {
      var request = new XHR();
      xopen.call(request, 'GET', '%SCHEME%:name?b=%TOKEN%&n=' + uri(name) + '&u=' + uri(url), false);
      xsend.call(request);
    } catch (e) {}
  }
  window.open = function (target, name) {
    note(target, name);
    return open.apply(this, arguments);
  };
  document.addEventListener('click', function (event) {
    for (var node = event.target; node; node = node.parentNode) {
      if (node.localName === 'a' || node.localName === 'area') {
        if (node.target && node.href) note(node.href, node.target);
        return;
      }
    }
  }, true);
})();
)JS";

// How long a noted name waits for its new window.
const qint64 kPopupNameLifeMs = 5000;

// The core type and its flags occupy different bits of the value, so they can be joined: going
// back or forward counts as an explicit navigation with the forward-back flag. An unknown type is
// told as a link.
cef_transition_type_t transitionFor(int navigationType)
{
    switch (navigationType) {
    case NavLinkClicked:
        return TT_LINK;
    case NavTyped:
        return TT_EXPLICIT;
    case NavFormSubmitted:
        return TT_FORM_SUBMIT;
    case NavBackForward:
        return cef_transition_type_t(TT_EXPLICIT | TT_FORWARD_BACK_FLAG);
    case NavReload:
        return TT_RELOAD;
    case NavRedirect:
        return cef_transition_type_t(TT_LINK | TT_CLIENT_REDIRECT_FLAG);
    default:
        return TT_LINK;
    }
}

// Windows virtual-key code of a Qt key (the engine's windows_key_code).
int windowsKeyCode(int key)
{
    // Letters, digits and function keys run without gaps in both tables, so an offset is enough:
    // Key_C gives 0x43 and Key_F5 gives 0x74.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. It is the same physical key, and the Shift travels
    // in the event's modifiers.
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Meta:
        return 0x5B;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    // For punctuation, the plain and the shifted character of a US-layout key share one code,
    // because a virtual key names the key and not the character: Key_Semicolon and Key_Colon both
    // give 0xBA.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    default:
        // No code for this key. The event still goes to the client, with its scan code and its
        // text.
        return 0;
    }
}

uint32_t eventFlags(Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = EVENTFLAG_NONE;
    if (modifiers & Qt::ShiftModifier)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (modifiers & Qt::ControlModifier)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (modifiers & Qt::AltModifier)
        flags |= EVENTFLAG_ALT_DOWN;
    if (modifiers & Qt::MetaModifier)
        flags |= EVENTFLAG_COMMAND_DOWN;
    if (modifiers & Qt::KeypadModifier)
        flags |= EVENTFLAG_IS_KEY_PAD;
    return flags;
}

// Turns one Qt key event into the events CEF clients expect. A release gives one KEYUP; a press
// gives RAWKEYDOWN and, when it types text, a CHAR after it. Pressing "a" gives RAWKEYDOWN with
// the key code 0x41, then CHAR with the character 0x61.
std::vector<CefKeyEvent> keyEventsFor(const QKeyEvent *event)
{
    CefKeyEvent base;
    base.modifiers = eventFlags(event->modifiers());
    base.windows_key_code = windowsKeyCode(event->key());
    base.native_key_code = static_cast<int>(event->nativeScanCode());
    const QString text = event->text();
    // Without text, as for an arrow key, the character is 0, and that also keeps the CHAR event
    // below from being made.
    base.character = text.isEmpty() ? 0 : text.at(0).unicode();
    base.unmodified_character = base.character;
    std::vector<CefKeyEvent> out;
    if (event->type() == QEvent::KeyRelease) {
        base.type = KEYEVENT_KEYUP;
        out.push_back(base);
        return out;
    }
    base.type = KEYEVENT_RAWKEYDOWN;
    out.push_back(base);
    // With Control or Meta held the press is a shortcut and types nothing, even where Qt attaches
    // a control character as its text.
    if (base.character != 0 && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        base.type = KEYEVENT_CHAR;
        out.push_back(base);
    }
    return out;
}

// STATE_DEFAULT leaves the view's own value untouched, so a client's unset fields do not switch
// features off.
void setWebSetting(QObject *settings, const char *name, cef_state_t state)
{
    if (settings && state != STATE_DEFAULT)
        settings->setProperty(name, state == STATE_ENABLED);
}

// Answers one authentication challenge of a page, once. Unanswered at release: rejected.
class AuthCallbackImpl : public CefAuthCallback
{
public:
    explicit AuthCallbackImpl(QObject *request) : m_request(request) { }
    ~AuthCallbackImpl() override { answer(false, QString(), QString()); }

    void Continue(const CefString &username, const CefString &password) override
    {
        answer(true, username.toQString(), password.toQString());
    }
    void Cancel() override { answer(false, QString(), QString()); }

private:
    // Continue, Cancel and the destructor all end here, and they may come from different threads.
    // The atomic exchange lets the first one through; later ones return without effect, so the
    // destructor's refusal does not undo an answer already given.
    void answer(bool accept, const QString &user, const QString &password)
    {
        if (m_answered.exchange(true))
            return;
        // The lambda takes a copy of the pointer and not this, because the destructor may be the
        // caller and the object may be gone when the lambda runs.
        QPointer<QObject> request = m_request;
        runOnUi([request, accept, user, password]() {
            if (!request)
                return;
            if (accept)
                QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QString, user),
                                          Q_ARG(QString, password));
            else
                QMetaObject::invokeMethod(request, "dialogReject");
            // onAuthenticationRequested took the request out of QML's ownership, so it has to be
            // deleted here once it is answered.
            request->deleteLater();
        });
    }

    QPointer<QObject> m_request;
    std::atomic<bool> m_answered{ false };
    IMPLEMENT_REFCOUNTING(AuthCallbackImpl);
};

} // namespace

// --- ViewBridge -------------------------------------------------------------------------------

ViewBridge::ViewBridge(BrowserImpl *browser) : m_browser(browser) { }

// Forwards one event of the view to the browser. The extra reference keeps the browser alive
// through the call, since a client handler may end it and drop the other references. Without a
// browser the event is ignored.
#define TEV_BRIDGE_CALL(expr)                                                                      \
    do {                                                                                           \
        if (m_browser) {                                                                           \
            CefRefPtr<BrowserImpl> keep(m_browser);                                                \
            keep->expr;                                                                            \
        }                                                                                          \
    } while (0)

void ViewBridge::loadingChanged(const QUrl &url, int status, int errorCode,
                                const QString &errorString)
{
    TEV_BRIDGE_CALL(onLoadingChanged(url, status, errorCode, errorString));
}

// True refuses the navigation, which is also the answer once the bridge has no browser to ask.
bool ViewBridge::navigationRequested(const QUrl &url, bool isMainFrame, int navigationType)
{
    if (!m_browser)
        return true;
    CefRefPtr<BrowserImpl> keep(m_browser);
    return keep->onNavigationRequested(url, isMainFrame, navigationType);
}

// Returns the QML root of the new browser's view, or null when no new view is to be used.
QObject *ViewBridge::newViewRequested(const QUrl &url, int destination, bool userInitiated)
{
    if (!m_browser)
        return nullptr;
    CefRefPtr<BrowserImpl> keep(m_browser);
    return keep->onNewViewRequested(url, destination, userInitiated);
}

void ViewBridge::urlChanged(const QUrl &url)
{
    TEV_BRIDGE_CALL(onUrlChanged(url));
}

void ViewBridge::titleChanged(const QString &title)
{
    TEV_BRIDGE_CALL(onTitleChanged(title));
}

void ViewBridge::iconChanged(const QUrl &icon)
{
    TEV_BRIDGE_CALL(onIconChanged(icon));
}

void ViewBridge::fullScreenRequested(bool on)
{
    TEV_BRIDGE_CALL(onFullScreenRequested(on));
}

void ViewBridge::consoleMessage(int level, const QString &message, int line, const QString &source)
{
    TEV_BRIDGE_CALL(onConsoleMessage(level, message, line, source));
}

void ViewBridge::renderProcessTerminated(int status, int exitCode)
{
    TEV_BRIDGE_CALL(onRenderProcessTerminated(status, exitCode));
}

void ViewBridge::windowCloseRequested()
{
    TEV_BRIDGE_CALL(onWindowCloseRequested());
}

void ViewBridge::activeFocusChanged(bool focused)
{
    TEV_BRIDGE_CALL(onActiveFocusChanged(focused));
}

void ViewBridge::authenticationRequested(QObject *request)
{
    if (!m_browser) {
        // Nobody is left to ask, so the challenge is refused on the spot; otherwise
        // AuthCallbackImpl would see to its answer.
        QMetaObject::invokeMethod(request, "dialogReject");
        return;
    }
    TEV_BRIDGE_CALL(onAuthenticationRequested(request));
}

void ViewBridge::contextMenuRequested(QObject *request)
{
    TEV_BRIDGE_CALL(onContextMenuRequested(request));
}

// False means that the prompt was not taken over, either because no promptHandler is set or
// because the browser has ended.
bool ViewBridge::promptRequested(QObject *request, const QString &message)
{
    EngineContext &ctx = EngineContext::instance();
    if (!m_browser || m_browser->isDestroyed() || !ctx.promptHandler)
        return false;
    CefRefPtr<BrowserImpl> keep(m_browser);
    return ctx.promptHandler(keep.get(), request, message);
}

void ViewBridge::parentDestroyed()
{
    TEV_BRIDGE_CALL(onParentGone());
}

void ViewBridge::linkHovered(const QUrl &url)
{
    TEV_BRIDGE_CALL(onStatusMessage(url.toString()));
}

// createView installs this filter on the window's content item and on the parent window. It
// watches and returns false throughout, so the events go on to their receivers.
bool ViewBridge::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_browser)
        return false;
    CefRefPtr<BrowserImpl> keep(m_browser);
    switch (event->type()) {
    case QEvent::Resize:
        if (watched != keep->window())
            keep->onParentResized();
        break;
    case QEvent::Show:
        if (watched != keep->window())
            keep->onParentShown();
        break;
    case QEvent::Hide:
        if (watched != keep->window())
            keep->onParentHidden();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Key events the page did not handle come back to the view's parent item.
        if (watched != keep->window() && watched != keep->viewObject())
            keep->onKeyEvent(static_cast<QKeyEvent *>(event), false);
        break;
    default:
        break;
    }
    return false;
}

#undef TEV_BRIDGE_CALL

// --- BrowserWindow ----------------------------------------------------------------------------

BrowserWindow::BrowserWindow(QQmlEngine *engine, BrowserImpl *browser)
    : QQuickView(engine, nullptr), m_browser(browser)
{
}

// Deleted by someone else (a window container takes its window along): the browser ends too.
// The native surface's end is not seen here then, since it comes from QWindow's own destructor.
BrowserWindow::~BrowserWindow()
{
    if (m_browser)
        m_browser->onNativeWindowLost();
}

bool BrowserWindow::event(QEvent *event)
{
    if (m_browser) {
        CefRefPtr<BrowserImpl> keep(m_browser);
        switch (event->type()) {
        case QEvent::Close:
            // The window does not close by itself. The request goes through the page's unload
            // handlers and the client's DoClose, and destroy hides and deletes the window if both
            // agree.
            event->ignore();
            keep->onWindowClosing();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // This is the look at the key before the page gets it. A client that takes the key in
            // OnPreKeyEvent keeps it from the page.
            if (keep->onKeyEvent(static_cast<QKeyEvent *>(event), true))
                return true;
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                keep->onNativeWindowLost();
            break;
        default:
            break;
        }
    }
    // The page is hidden with its window (QtWebEngine follows the item alone): it draws no
    // frames and runs as a page in the background.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && rootObject())
        rootObject()->setVisible(event->type() == QEvent::Show);
    return QQuickView::event(event);
}

// --- BrowserImpl ------------------------------------------------------------------------------

BrowserImpl::BrowserImpl(int id, Kind kind, CefRefPtr<CefClient> client,
                         const CefBrowserSettings &settings, CefRefPtr<BrowserImpl> opener)
    : m_id(id), m_kind(kind), m_token(bridge::newToken()), m_client(client), m_settings(settings),
      m_opener(opener)
{
    // The frame is given its browser without taking the m_subFrameOwner reference that sub-frames
    // take, so browser and main frame do not keep each other alive. A client may hold the frame
    // for longer than the browser lives, which is why destroy detaches it.
    m_mainFrame = new FrameImpl(this, true, QString());
}

BrowserImpl::~BrowserImpl() = default;

CefRefPtr<CefFrame> BrowserImpl::mainFrame()
{
    return m_mainFrame.get();
}

// handle() is tested before winId(), because winId() would create a native window for a QWindow
// that has none yet. Windows of other processes are not found here.
QWindow *findParentWindow(cef_window_handle_t id)
{
    for (QWindow *w : QGuiApplication::allWindows()) {
        if (w->handle() && w->winId() == id)
            return w;
    }
    return nullptr;
}

// A zero parent_view asks for a top-level window. An id that matches no window of this application
// is a failure, and nothing is built then.
bool BrowserImpl::createView(const CefWindowInfo &windowInfo)
{
    QWindow *parent = windowInfo.parent_view ? findParentWindow(windowInfo.parent_view) : nullptr;
    if (windowInfo.parent_view && !parent) {
        qWarning() << "engine: no window with the id" << windowInfo.parent_view;
        return false;
    }
    return createView(windowInfo, parent);
}

// Builds the window, its QML view and the bridge between view and browser. False leaves the
// browser without a view, and the caller then drops it unregistered.
bool BrowserImpl::createView(const CefWindowInfo &windowInfo, QWindow *parent)
{
    EngineContext &ctx = EngineContext::instance();
    BrowserWindow *window = new BrowserWindow(ctx.qmlEngine, this);
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    // A hidden view (a tab in the background) gives back its scene graph, its graphics context
    // and its render thread; showing it again builds them anew.
    window->setPersistentSceneGraph(false);
    window->setPersistentOpenGLContext(false);
    window->setSource(QUrl(QString::fromLatin1(kViewSource)));
    if (window->status() != QQuickView::Ready || !window->rootObject()) {
        qWarning() << "engine: the browser view cannot be built:" << window->errors();
        // Detached before the deletion, because the window's destructor would otherwise report a
        // lost window to its browser.
        window->detach();
        delete window;
        return false;
    }
    m_window = window;
    m_root = window->rootObject();
    // onNewViewRequested returns this object to QML, where the script engine could take it for its
    // own and collect it. The ownership therefore stays on the C++ side.
    QQmlEngine::setObjectOwnership(m_root, QQmlEngine::CppOwnership);
    // The profile and the settings are in place before the page is made further down, so a main
    // browser's first page already runs with them.
    m_root->setProperty("profile", QVariant::fromValue(ctx.profile));
    applySettings();
    m_bridge = new ViewBridge(this);
    // The window owns the bridge, so the two are deleted together; destroy just forgets the
    // pointer.
    m_bridge->setParent(window);
    m_root->setProperty("bridge", QVariant::fromValue<QObject *>(m_bridge));
    window->contentItem()->installEventFilter(m_bridge);
    // World 0 is the page's own script world. The script must run there, since it replaces the
    // window.open that the page itself calls. The last argument adds sub-frames, which can open
    // windows too, and the token in its requests tells the browsers apart.
    if (ctx.popupNameScheme && m_kind != Kind::DevTools) {
        QString script = QString::fromLatin1(kPopupNameScript);
        script.replace(QLatin1String("%SCHEME%"), QLatin1String(kPopupNameScheme));
        script.replace(QLatin1String("%TOKEN%"), m_token);
        addUserScript(QStringLiteral("tev-popup-names"), script, ScriptInjection::DocumentCreation,
                      0, true);
    }
    if (!windowInfo.window_name.empty())
        window->setTitle(windowInfo.window_name.toQString());

    if (parent) {
        // A child window fills its parent from the corner on. It follows the parent's size,
        // showing and hiding through the filter, and hears of its end through the destroyed
        // signal.
        m_parent = parent;
        window->setParent(parent);
        window->setGeometry(0, 0, parent->width(), parent->height());
        parent->installEventFilter(m_bridge);
        QObject::connect(parent, &QObject::destroyed, m_bridge, &ViewBridge::parentDestroyed);
    } else {
        // Each side falls back on its own: a width of 640 with a height of 0 gives a window of 640
        // by 700.
        window->resize(windowInfo.width > 0 ? windowInfo.width : kDefaultWidth,
                       windowInfo.height > 0 ? windowInfo.height : kDefaultHeight);
        // A position of 0, 0 counts as not given and leaves the placing to the window system.
        if (windowInfo.x != 0 || windowInfo.y != 0)
            window->setPosition(windowInfo.x, windowInfo.y);
    }
    // The view makes its page one event-loop round after it is complete, and showing the window
    // renders a first frame before that round: a main browser makes its page now, so its first
    // navigation starts at once. A pop-up's view takes the page its opener made instead.
    if (m_kind == Kind::Main)
        QMetaObject::invokeMethod(m_root, "lazyInitialize", Qt::DirectConnection);
    // A view shown inside a hidden parent counts as exposed all the same (the window system
    // reports it mapped) and draws its frames for nobody: it is shown with its parent.
    if (!windowInfo.hidden) {
        // The wish to be shown is kept in m_showWithParent, which onParentShown acts on when the
        // parent appears.
        if (parent && !parent->isVisible())
            m_showWithParent = true;
        else
            window->show();
    }
    return true;
}

void BrowserImpl::applySettings()
{
    QObject *settings = m_root->property("settings").value<QObject *>();
    setWebSetting(settings, "pluginsEnabled", m_settings.plugins);
    setWebSetting(settings, "javascriptEnabled", m_settings.javascript);
    setWebSetting(settings, "javascriptCanAccessClipboard", m_settings.javascript_access_clipboard);
    setWebSetting(settings, "javascriptCanPaste", m_settings.javascript_dom_paste);
    setWebSetting(settings, "localStorageEnabled", m_settings.local_storage);
    setWebSetting(settings, "autoLoadImages", m_settings.image_loading);
    setWebSetting(settings, "webGLEnabled", m_settings.webgl);
    setWebSetting(settings, "localContentCanAccessFileUrls", m_settings.file_access_from_file_urls);
    setWebSetting(settings, "localContentCanAccessRemoteUrls",
                  m_settings.universal_access_from_file_urls);
    if (settings && !m_settings.default_encoding.empty())
        settings->setProperty("defaultTextEncoding", m_settings.default_encoding.toQString());
    // The value is read as ARGB, so 0xFFFF0000 is an opaque red. 0 means that no colour was asked
    // for and keeps the view's own.
    if (m_settings.background_color != 0)
        m_root->setProperty("backgroundColor",
                            QColor::fromRgba(static_cast<QRgb>(m_settings.background_color)));
}

// Tells the client once that the browser exists. destroy calls it as well, so that a browser which
// ends before its posted announcement still gets OnAfterCreated ahead of OnBeforeClose.
void BrowserImpl::announce()
{
    if (m_announced || m_destroyed)
        return;
    // Set before the handler runs: a client that ends the browser inside OnAfterCreated comes back
    // here through destroy and must not be told twice.
    m_announced = true;
    CefRefPtr<BrowserImpl> keep(this);
    CefRefPtr<CefClient> client = m_client;
    CefRefPtr<CefLifeSpanHandler> handler = client ? client->GetLifeSpanHandler() : nullptr;
    if (handler)
        handler->OnAfterCreated(this);
}

// Delays the first navigation for as long as a copy of the returned token lives. Callers that
// overlap share one token, found through the weak pointer, so the last of them to let go releases
// the navigation. Null means that it is too late: the navigation has started or the browser has
// ended.
std::shared_ptr<void> BrowserImpl::holdFirstNavigation()
{
    if (m_navigationStarted || m_destroyed)
        return nullptr;
    std::shared_ptr<void> token = m_navigationHold.lock();
    if (token)
        return token;
    CefRefPtr<BrowserImpl> keep(this);
    // The last copy may be dropped on another thread or in the middle of a handler, so the deleter
    // just posts the check. The captured reference keeps the browser alive until that has run.
    token = std::shared_ptr<void>(new char(0), [keep](void *p) {
        delete static_cast<char *>(p);
        CefRefPtr<BrowserImpl> browser = keep;
        postToUi([browser]() { browser->navigationHoldReleased(); });
    });
    m_navigationHold = token;
    return token;
}

// Both the end of a hold and startFirstNavigation come here, and the one that finds the conditions
// met starts the load. A hold that ends before OnAfterCreated does nothing yet, as
// startFirstNavigation follows. The expired test is needed because a new hold may have been taken
// since the call was posted.
void BrowserImpl::navigationHoldReleased()
{
    if (m_navigationStarted || m_destroyed || !m_navigationHold.expired() || !m_announced)
        return;
    m_navigationStarted = true;
    // With neither a string nor an address waiting, nothing is loaded, but the first navigation
    // counts as started all the same and later holds get null.
    if (m_pendingIsString)
        loadString(m_pendingHtml, m_pendingUrl);
    else if (!m_pendingUrl.isEmpty())
        loadUrl(m_pendingUrl);
    m_pendingHtml.clear();
}

void BrowserImpl::startFirstNavigation(const QString &url)
{
    // A load asked for in OnAfterCreated replaces the creation URL.
    if (!m_pendingAsked)
        m_pendingUrl = url;
    navigationHoldReleased();
}

// Adds a script to the view or changes the one of that name. World 0 stands for the page's own
// world, and other numbers are passed on as they are. False means that the view is gone or its
// script list cannot be extended.
bool BrowserImpl::addUserScript(const QString &name, const QString &source,
                                ScriptInjection injection, unsigned worldId, bool runsOnSubFrames)
{
    if (m_destroyed || !m_root)
        return false;
    QQmlListReference scripts(m_root, "userScripts");
    if (!scripts.canAppend())
        return false;
    // A script of the same name is replaced.
    QQuickWebEngineScript *script = nullptr;
    for (int i = 0; i < scripts.count() && !script; ++i) {
        auto *existing = qobject_cast<QQuickWebEngineScript *>(scripts.at(i));
        if (existing && existing->name() == name)
            script = existing;
    }
    // A script found by its name is changed in place and not appended again, so repeated calls do
    // not make it run twice. A new one is a child of the root and goes with the view.
    const bool added = !script;
    if (added)
        script = new QQuickWebEngineScript(m_root);
    script->setName(name);
    script->setSourceCode(source);
    script->setInjectionPoint(
        injection == ScriptInjection::DocumentCreation    ? QQuickWebEngineScript::DocumentCreation
            : injection == ScriptInjection::DocumentReady ? QQuickWebEngineScript::DocumentReady
                                                          : QQuickWebEngineScript::Deferred);
    script->setWorldId(worldId == 0 ? QQuickWebEngineScript::MainWorld
                                    : static_cast<QQuickWebEngineScript::ScriptWorldId>(worldId));
    script->setRunOnSubframes(runsOnSubFrames);
    if (added)
        scripts.append(script);
    return true;
}

// Ends the browser, whichever way the end came about: a close the client allowed, a lost window or
// parent, or the end of the browser it inspects. The order matters: the view is cut off first,
// then the client hears OnBeforeClose, then the observers, and after that the pointers are
// cleared.
void BrowserImpl::destroy()
{
    if (m_destroyed)
        return;
    // ctx.remove and the clearing of links below may drop other references to this object, so one
    // is held until the method returns.
    CefRefPtr<BrowserImpl> keep(this);
    // Has to come before m_destroyed is set, since announce does nothing for a destroyed browser.
    announce();
    // Set ahead of the callbacks below: a handler that closes the browser again then returns at
    // once, and events still under way find the browser ended.
    m_destroyed = true;
    // The link is cleared before the tools are ended, so that neither browser reaches back into
    // the other while one of them is being taken apart. The next block does the same from the
    // tools' side.
    if (m_devTools) {
        CefRefPtr<BrowserImpl> devTools = m_devTools;
        m_devTools = nullptr;
        devTools->destroy();
    }
    if (m_inspected) {
        m_inspected->m_devTools = nullptr;
        m_inspected = nullptr;
    }
    // From here on the view's signals find no browser. Stopping the page below may still raise
    // some.
    if (m_bridge)
        m_bridge->detach();
    if (m_parent && m_bridge)
        m_parent->removeEventFilter(m_bridge);
    if (m_window) {
        m_window->detach();
        m_window->hide();
        // Out of the parent before the client hears of the end: a parent deleted in
        // OnBeforeClose must not take the view with it (maybe inside one of the view's own
        // signal handlers). The window goes later, below.
        m_window->setParent(nullptr);
    }
    if (m_root) {
        m_root->setProperty("bridge", QVariant::fromValue<QObject *>(nullptr));
        QMetaObject::invokeMethod(m_root, "stop");
    }

    CefRefPtr<CefClient> client = m_client;
    CefRefPtr<CefLifeSpanHandler> handler = client ? client->GetLifeSpanHandler() : nullptr;
    // m_client, m_window and m_root are still set at this point, so a client may question the
    // browser from OnBeforeClose. They are cleared further down.
    if (handler)
        handler->OnBeforeClose(this);
    EngineContext &ctx = EngineContext::instance();
    ctx.notify([this](EngineObserver *o) { o->browserClosed(this); });
    ctx.remove(this);

    m_mainFrame->detach();
    if (m_window) {
        // Deleted later, because destroy may run inside an event of this very window. Until it is
        // gone the window is listed in retiredWindows, and entries that have become null are swept
        // out before the new one is added.
        m_window->deleteLater();
        auto &retired = ctx.retiredWindows;
        retired.erase(std::remove(retired.begin(), retired.end(), nullptr), retired.end());
        retired.push_back(m_window.data());
    }
    m_window = nullptr;
    m_bridge = nullptr;
    m_root = nullptr;
    m_parent = nullptr;
    m_client = nullptr;
    m_opener = nullptr;
    scheduleHeapTrim();
}

void BrowserImpl::onWindowClosing()
{
    CloseBrowser(false);
}

// The caller is a window's destructor or a surface event that is still going on, so the browser is
// ended from the event loop and not from here.
void BrowserImpl::onNativeWindowLost()
{
    if (m_destroyed)
        return;
    CefRefPtr<BrowserImpl> keep(this);
    postToUi([keep]() { keep->destroy(); });
}

void BrowserImpl::onParentGone()
{
    // Keep the window from being deleted with its parent; it goes with the browser.
    if (m_window)
        m_window->setParent(nullptr);
    // QObject emits destroyed before it deletes its children, which leaves time to take the window
    // out above. Clearing m_parent then keeps the posted destroy from touching the dead parent.
    m_parent = nullptr;
    if (!m_destroyed) {
        CefRefPtr<BrowserImpl> keep(this);
        postToUi([keep]() { keep->destroy(); });
    }
}

// WasResized leads here too. A top-level window has no m_parent and keeps its own size.
void BrowserImpl::onParentResized()
{
    if (m_window && m_parent)
        m_window->setGeometry(0, 0, m_parent->width(), m_parent->height());
}

// --- navigation and loading -------------------------------------------------------------------

QString BrowserImpl::mapStringUrl(const QUrl &url) const
{
    if (!m_stringUrl.isEmpty() && url.scheme() == QLatin1String("data"))
        return m_stringUrl;
    return url.toString();
}

QString BrowserImpl::currentUrl() const
{
    if (!m_root)
        return QString();
    return mapStringUrl(m_root->property("url").toUrl());
}

bool BrowserImpl::ownsRequest(const QUrl &firstParty, const QUrl &requestUrl, bool mainFrame) const
{
    if (mainFrame)
        return requestUrl == m_navigationUrl;
    const QUrl page(currentUrl());
    return page.isValid()
        && page.adjusted(QUrl::RemoveFragment) == firstParty.adjusted(QUrl::RemoveFragment);
}

QUrl fixedUpUrl(const QString &text)
{
    // The engine's own fix-up of typed text: an absolute file path becomes a file URL, text
    // without a scheme (or "host:port...") gets "http://"; anything with a scheme stays.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QUrl();
    if (trimmed.startsWith(QLatin1Char('/')) && !trimmed.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(trimmed);
    static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    static const QRegularExpression hostPortRe(QStringLiteral("^[^:/?#]+:[0-9]+(?:[/?#].*)?$"));
    if (schemeRe.match(trimmed).hasMatch() && !hostPortRe.match(trimmed).hasMatch())
        return QUrl(trimmed);
    if (trimmed.startsWith(QLatin1String("//")))
        return QUrl(QStringLiteral("http:") + trimmed);
    return QUrl(QStringLiteral("http://") + trimmed);
}

// While the first navigation is held, the newest request replaces the one waiting. m_pendingAsked
// keeps startFirstNavigation from putting the creation address back over it.
void BrowserImpl::loadUrl(const QString &url)
{
    if (m_destroyed || !m_root)
        return;
    if (navigationHeld()) {
        m_pendingUrl = url;
        m_pendingIsString = false;
        m_pendingAsked = true;
        return;
    }
    // A load that goes ahead also settles the first navigation, so a hold that ends later does not
    // start another.
    m_navigationStarted = true;
    m_root->setProperty("url", fixedUpUrl(url));
}

void BrowserImpl::loadString(const QString &html, const QString &url)
{
    if (m_destroyed || !m_root)
        return;
    if (navigationHeld()) {
        m_pendingUrl = url;
        m_pendingHtml = html;
        m_pendingIsString = true;
        m_pendingAsked = true;
        return;
    }
    m_navigationStarted = true;
    // Stored in the form QUrl gives, because onLoadingChanged compares it with addresses written
    // by QUrl::toString. It is set before loadHtml, so that the events which follow can already be
    // matched to the string.
    m_stringUrl = QUrl(url).toString();
    QMetaObject::invokeMethod(m_root, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, QUrl(url)));
}

void BrowserImpl::executeJavaScript(const QString &code)
{
    if (!m_destroyed && m_root)
        QMetaObject::invokeMethod(m_root, "runJavaScript", Q_ARG(QString, code));
}

void BrowserImpl::triggerWebAction(int action)
{
    if (!m_destroyed && m_root)
        QMetaObject::invokeMethod(m_root, "doAction", Q_ARG(QVariant, QVariant(action)));
}

// A load event as the view reported it, with what the browser knew when it came.
struct BrowserImpl::LoadChange
{
    QUrl url;
    int status;
    int errorCode;
    QString errorString;
    QString address;
    bool fromString;
    bool canGoBack;
    bool canGoForward;
    cef_transition_type_t transition;
};

void BrowserImpl::onLoadingChanged(const QUrl &url, int status, int errorCode,
                                   const QString &errorString)
{
    if (m_destroyed)
        return;
    // What the view and the browser show now goes with the event.
    const QString address = mapStringUrl(url);
    // Marks a load that came from loadString, for which reportLoadChange has to supply a status of
    // its own.
    const bool fromString = !m_stringUrl.isEmpty() && address == m_stringUrl;
    const LoadChange change{ url,         status,         errorCode,
                             errorString, address,        fromString,
                             CanGoBack(), CanGoForward(), transitionFor(m_lastNavigationType) };
    later([change](BrowserImpl *browser) { browser->reportLoadChange(change); });
}

// Turns one event of the view into the callbacks of a load. A start gives OnLoadingStateChange
// alone; an end gives either OnLoadStart with OnLoadEnd or a single OnLoadError, and closes with
// OnLoadingStateChange in both cases.
void BrowserImpl::reportLoadChange(const LoadChange &change)
{
    const int status = change.status;
    // A new window's initial empty document is no load.
    if (status != LoadStarted && !m_loading && change.url.isEmpty())
        return;
    const QString &address = change.address;
    if (status == LoadStarted) {
        m_loading = true;
        dispatch(&CefClient::GetLoadHandler, [&](CefRefPtr<CefLoadHandler> h) {
            h->OnLoadingStateChange(this, true, change.canGoBack, change.canGoForward);
        });
        return;
    }
    m_loading = false;
    const int errorCode = change.errorCode;
    // A positive code is an HTTP status and a negative one a network error. A 404 page sent by the
    // server is therefore a loaded document, and OnLoadEnd gets 404; a refused connection goes to
    // OnLoadError.
    if (status == LoadSucceeded || (status == LoadFailed && errorCode > 0)) {
        // A committed document: the page, the server's own error page, or a loaded string.
        m_hasDocument = true;
        reportAddress(address);
        int httpStatus = errorCode;
        // No server answered for a loaded string, so it is given the status of a normal success.
        // Another load without a code is told as 0.
        if (httpStatus == 0 && change.fromString)
            httpStatus = 200;
        // OnLoadStart is told here, directly before OnLoadEnd, because this is where the document
        // is known to have been committed.
        dispatch(&CefClient::GetLoadHandler, [&](CefRefPtr<CefLoadHandler> h) {
            h->OnLoadStart(this, mainFrame(), change.transition);
        });
        dispatch(&CefClient::GetLoadHandler,
                 [&](CefRefPtr<CefLoadHandler> h) { h->OnLoadEnd(this, mainFrame(), httpStatus); });
    } else {
        // A stopped load gets the code and text of an aborted one, whatever the view put in its
        // error fields.
        int code = status == LoadStopped ? ERR_ABORTED : errorCode;
        QString text
            = status == LoadStopped ? QStringLiteral("net::ERR_ABORTED") : change.errorString;
        if (code == ERR_INVALID_URL && isLayerScheme(change.url.scheme())) {
            code = ERR_UNKNOWN_URL_SCHEME;
            text = QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME");
        }
        // The client would read a code of 0 as no error, so a failure that brings none is told as
        // a general one.
        if (code == 0) {
            code = ERR_FAILED;
            text = QStringLiteral("net::ERR_FAILED");
        }
        if (code != ERR_ABORTED) {
            // Chromium commits its error page for a failed navigation.
            m_hasDocument = true;
            reportTitle(QString::fromLatin1(kErrorPageUrl));
        }
        dispatch(&CefClient::GetLoadHandler, [&](CefRefPtr<CefLoadHandler> h) {
            h->OnLoadError(this, mainFrame(), static_cast<cef_errorcode_t>(code), text, address);
        });
    }
    dispatch(&CefClient::GetLoadHandler, [&](CefRefPtr<CefLoadHandler> h) {
        h->OnLoadingStateChange(this, false, change.canGoBack, change.canGoForward);
    });
}

// Asks the client about a navigation before it happens; true cancels it. The answer is needed at
// once, so the handler is called directly here and not through later.
bool BrowserImpl::onNavigationRequested(const QUrl &url, bool isMainFrame, int navigationType)
{
    if (m_destroyed)
        return true;
    if (isMainFrame) {
        // Both values are kept for what follows: the type becomes the transition of the load
        // events, and the address is what ownsRequest compares with.
        m_lastNavigationType = navigationType;
        m_navigationUrl = url;
        // Leaving for an ordinary address ends the page made by loadString. A data: navigation
        // must keep the stored address, since loadHtml itself causes one.
        if (url.scheme() != QLatin1String("data"))
            m_stringUrl.clear();
    }
    bool cancel = false;
    dispatch(&CefClient::GetRequestHandler, [&](CefRefPtr<CefRequestHandler> h) {
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->Fill(url.toString(),
                      CefString(navigationType == NavFormSubmitted ? "POST" : "GET"), currentUrl(),
                      isMainFrame ? RT_MAIN_FRAME : RT_SUB_FRAME, transitionFor(navigationType));
        // Changes the client made to the request would not reach the engine, so the request is
        // locked before it is handed over.
        request->SetReadOnly(true);
        // A sub-frame is stood for by a fresh object without an address. It holds a reference to
        // the browser, so the client may keep it after the callback.
        CefRefPtr<CefFrame> frame = isMainFrame
            ? mainFrame()
            : CefRefPtr<CefFrame>(new FrameImpl(this, false, QString()));
        const bool userGesture
            = navigationType == NavLinkClicked || navigationType == NavFormSubmitted;
        cancel
            = h->OnBeforeBrowse(this, frame, request, userGesture, navigationType == NavRedirect);
    });
    return cancel;
}

// Remembers a name for the window that is about to be asked for. Names older than five seconds are
// dropped, and with 16 still waiting the oldest one makes room, so a page that notes names without
// opening windows cannot make the list grow.
void BrowserImpl::notePopupName(const QString &url, const QString &name)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_popupNames.erase(
        std::remove_if(m_popupNames.begin(), m_popupNames.end(),
                       [now](const PopupName &p) { return now - p.at > kPopupNameLifeMs; }),
        m_popupNames.end());
    if (m_popupNames.size() >= 16)
        m_popupNames.erase(m_popupNames.begin());
    m_popupNames.push_back({ url, name, now });
}

// Finds the name noted for an address and uses it up. The search runs from the newest entry back,
// so when one address was noted twice the later name wins. Without a match the name is empty.
QString BrowserImpl::takePopupName(const QUrl &url)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString target = url.isEmpty() ? QStringLiteral("about:blank") : url.toString();
    for (auto it = m_popupNames.rbegin(); it != m_popupNames.rend(); ++it) {
        if (it->url == target && now - it->at <= kPopupNameLifeMs) {
            const QString name = it->name;
            // A reverse iterator's base() points one place past the element it stands for;
            // stepping on by one first makes it point at the match.
            m_popupNames.erase(std::next(it).base());
            return name;
        }
    }
    return QString();
}

// Answers the view's request for a new window. A background tab goes through OnOpenURLFromTab and
// makes no window; the other destinations go through OnBeforePopup and, unless refused, get a
// browser whose QML root is returned to take over the page.
QObject *BrowserImpl::onNewViewRequested(const QUrl &url, int destination, bool userInitiated)
{
    if (m_destroyed)
        return nullptr;
    EngineContext &ctx = EngineContext::instance();
    const QString target = url.toString();
    // Taken before anything is decided, so that a refused window does not leave its name behind
    // for a later one with the same address.
    const QString frameName = takePopupName(url);
    if (destination == InBackgroundTab) {
        bool cancel = false;
        dispatch(&CefClient::GetRequestHandler, [&](CefRefPtr<CefRequestHandler> h) {
            cancel = h->OnOpenURLFromTab(this, mainFrame(), target, WOD_NEW_BACKGROUND_TAB,
                                         userInitiated);
        });
        // A client that does not take the address over gets it loaded in this browser, in place of
        // the current page.
        if (!cancel)
            loadUrl(target);
        return nullptr;
    }
    const cef_window_open_disposition_t disposition = destination == InTab ? WOD_NEW_FOREGROUND_TAB
        : destination == InDialog                                          ? WOD_NEW_POPUP
                                                                           : WOD_NEW_WINDOW;
    CefWindowInfo windowInfo;
    // The new browser starts with its opener's client and settings. These are copies that
    // OnBeforePopup may change, so the opener keeps its own.
    CefRefPtr<CefClient> client = m_client;
    CefBrowserSettings settings = m_settings;
    CefPopupFeatures features;
    bool noJavascriptAccess = false;
    bool cancel = false;
    dispatch(&CefClient::GetLifeSpanHandler, [&](CefRefPtr<CefLifeSpanHandler> h) {
        cancel = h->OnBeforePopup(this, mainFrame(), target, frameName, disposition, userInitiated,
                                  features, windowInfo, client, settings, &noJavascriptAccess);
    });
    // The handler may have ended this browser or the engine, so both are looked at again before a
    // window is built.
    if (cancel || m_destroyed || !ctx.running)
        return nullptr;
    CefRefPtr<BrowserImpl> popup
        = new BrowserImpl(ctx.nextBrowserId++, Kind::Popup, client, settings, this);
    if (!popup->createView(windowInfo))
        return nullptr;
    // The page the opener made brings its own navigation, so no first one is started here and
    // holdFirstNavigation returns null.
    popup->m_navigationStarted = true;
    ctx.add(popup);
    ctx.notify([&](EngineObserver *o) { o->browserCreated(popup.get(), this, popup->m_root); });
    // Posted, so that OnAfterCreated comes after the view has been given the new root.
    postToUi([popup]() { popup->announce(); });
    return popup->m_root;
}

// Both the view's address changes and the end of a load report here. The comparison with the
// address told last keeps one change from reaching the client twice; an empty address is not
// reported.
void BrowserImpl::reportAddress(const QString &url)
{
    if (url.isEmpty() || url == m_reportedUrl)
        return;
    m_reportedUrl = url;
    dispatch(&CefClient::GetDisplayHandler,
             [&](CefRefPtr<CefDisplayHandler> h) { h->OnAddressChange(this, mainFrame(), url); });
}

void BrowserImpl::reportTitle(const QString &title)
{
    if (title.isEmpty() || title == m_reportedTitle)
        return;
    m_reportedTitle = title;
    dispatch(&CefClient::GetDisplayHandler,
             [&](CefRefPtr<CefDisplayHandler> h) { h->OnTitleChange(this, title); });
}

void BrowserImpl::onUrlChanged(const QUrl &url)
{
    later([address = mapStringUrl(url)](BrowserImpl *browser) { browser->reportAddress(address); });
}

void BrowserImpl::onTitleChanged(const QString &title)
{
    // A page without a title is titled by its address, which for a loaded string is the data: one.
    // The address given to loadString is shown in its place.
    const QString shown
        = !m_stringUrl.isEmpty() && title.startsWith(QLatin1String("data:")) ? m_stringUrl : title;
    later([shown](BrowserImpl *browser) { browser->reportTitle(shown); });
}

void BrowserImpl::onIconChanged(const QUrl &icon)
{
    // The view names its icon "image://favicon/<icon URL>".
    static const QString prefix = QStringLiteral("image://favicon/");
    std::vector<CefString> urls;
    QString text = icon.toString();
    if (text.startsWith(prefix))
        text = text.mid(prefix.size());
    // Without an icon the list stays empty, and the client is told that too.
    if (!text.isEmpty())
        urls.push_back(text);
    later([urls](BrowserImpl *browser) {
        browser->dispatch(&CefClient::GetDisplayHandler, [&](CefRefPtr<CefDisplayHandler> h) {
            h->OnFaviconURLChange(browser, urls);
        });
    });
}

void BrowserImpl::onFullScreenRequested(bool on)
{
    later([on](BrowserImpl *browser) {
        browser->dispatch(&CefClient::GetDisplayHandler, [&](CefRefPtr<CefDisplayHandler> h) {
            h->OnFullscreenModeChange(browser, on);
        });
    });
}

void BrowserImpl::onConsoleMessage(int level, const QString &message, int line,
                                   const QString &source)
{
    const cef_log_severity_t severity = level == 2 ? LOGSEVERITY_ERROR
        : level == 1                               ? LOGSEVERITY_WARNING
                                                   : LOGSEVERITY_INFO;
    // True from the client means that it dealt with the message, and nothing is logged then. For
    // the log line, message and source go into one arg call, so that a %3 inside the message is
    // not taken for a place to fill.
    later([severity, message, line, source](BrowserImpl *browser) {
        bool handled = false;
        browser->dispatch(&CefClient::GetDisplayHandler, [&](CefRefPtr<CefDisplayHandler> h) {
            handled = h->OnConsoleMessage(browser, severity, message, source, line);
        });
        if (!handled && EngineContext::instance().settings.log_severity != LOGSEVERITY_DISABLE)
            qCInfo(lcConsole).noquote()
                << QStringLiteral("CONSOLE(%1) \"%2\", source: %3").arg(line).arg(message, source);
    });
}

void BrowserImpl::onRenderProcessTerminated(int status, int exitCode)
{
    // QML: 0 normal, 1 abnormal, 2 crashed, 3 killed.
    if (status == 0)
        return;
    const cef_termination_status_t cefStatus = status == 2 ? TS_PROCESS_CRASHED
        : status == 3                                      ? TS_PROCESS_WAS_KILLED
                                                           : TS_ABNORMAL_TERMINATION;
    later([cefStatus](BrowserImpl *browser) {
        browser->dispatch(&CefClient::GetRequestHandler, [&](CefRefPtr<CefRequestHandler> h) {
            h->OnRenderProcessTerminated(browser, cefStatus);
        });
    });
}

// The view tells that the focus was lost but not where it went, so the client is told true, the
// forward direction.
void BrowserImpl::onActiveFocusChanged(bool focused)
{
    later([focused](BrowserImpl *browser) {
        browser->dispatch(&CefClient::GetFocusHandler, [&](CefRefPtr<CefFocusHandler> h) {
            if (focused)
                h->OnGotFocus(browser);
            else
                h->OnTakeFocus(browser, true);
        });
    });
}

void BrowserImpl::onStatusMessage(const QString &text)
{
    later([text](BrowserImpl *browser) {
        browser->dispatch(&CefClient::GetDisplayHandler, [&](CefRefPtr<CefDisplayHandler> h) {
            h->OnStatusMessage(browser, text);
        });
    });
}

// Passes a key to the client, either before the page gets it (preview) or after the page left it
// unhandled. It runs directly, since the caller waits for the answer and the Qt event does not
// outlive the call.
bool BrowserImpl::onKeyEvent(QKeyEvent *event, bool preview)
{
    bool consumed = false;
    for (const CefKeyEvent &e : keyEventsFor(event)) {
        dispatch(&CefClient::GetKeyboardHandler, [&](CefRefPtr<CefKeyboardHandler> h) {
            if (preview) {
                bool shortcut = false;
                // The handler stands on the left of the ||, so it is asked about the CHAR event
                // even when it already took the RAWKEYDOWN. One true is enough to consume the Qt
                // event.
                consumed = h->OnPreKeyEvent(this, e, event, &shortcut) || consumed;
            } else {
                h->OnKeyEvent(this, e, event);
            }
        });
    }
    return consumed;
}

void BrowserImpl::onAuthenticationRequested(QObject *request)
{
    // The client may answer long after the view's signal has returned, and by then QML could have
    // collected the request. The callback object deletes it after the answer.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    const QUrl url = request->property("url").toUrl();
    const QString realm = request->property("realm").toString();
    const bool isProxy = request->property("type").toInt() == 1;
    const QString host = isProxy ? request->property("proxyHost").toString() : url.host();
    const int port = isProxy ? 0 : url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    CefRefPtr<CefAuthCallback> callback = new AuthCallbackImpl(request);
    CefRefPtr<BrowserImpl> keep(this);
    // Posted, so that the client's handler, which may open a dialog, does not run inside the
    // view's signal.
    postToUi([keep, callback, isProxy, host, port, realm]() {
        bool answering = false;
        keep->dispatch(&CefClient::GetRequestHandler, [&](CefRefPtr<CefRequestHandler> h) {
            answering = h->GetAuthCredentials(keep.get(), keep->mainFrame(), isProxy, host, port,
                                              realm, CefString(), callback);
        });
        // False means that the client will not use the callback, and the challenge is refused now.
        // After true the client holds the callback and answers when it is ready.
        if (!answering)
            callback->Cancel();
    });
}

// Comes when the page's unload handlers have agreed to a requested close, and also when the page
// calls window.close() itself.
void BrowserImpl::onWindowCloseRequested()
{
    later([](BrowserImpl *browser) { browser->closeAllowed(); });
}

// --- close protocol ---------------------------------------------------------------------------

void BrowserImpl::CloseBrowser(bool force_close)
{
    CefRefPtr<BrowserImpl> keep(this);
    // Posted, so the close can be asked for from another thread or from inside a handler without
    // ending the browser under its caller.
    postToUi([keep, force_close]() { keep->closeOnUiThread(force_close); });
}

// True means that the browser has already ended. Otherwise this begins a close and returns false,
// and the caller has to wait for OnBeforeClose or ask again.
bool BrowserImpl::TryCloseBrowser()
{
    if (m_destroyed)
        return true;
    CloseBrowser(false);
    return false;
}

void BrowserImpl::closeOnUiThread(bool force)
{
    if (m_destroyed)
        return;
    // Without a document there are no unload handlers to run, and a forced close skips them. Both
    // go straight to the client's DoClose.
    if (force || !m_hasDocument || !m_root) {
        closeAllowed();
        return;
    }
    // The page's unload handlers run first; the view then asks to close.
    m_closeRequested = true;
    triggerWebAction(ActionRequestClose);
}

// Comes after the page agreed or was passed over. True from DoClose leaves the browser alive, as
// the client means to close the surrounding window itself; the loss of the window or the parent
// then leads to destroy.
void BrowserImpl::closeAllowed()
{
    if (m_destroyed)
        return;
    m_closeRequested = false;
    bool hostCloses = false;
    dispatch(&CefClient::GetLifeSpanHandler,
             [&](CefRefPtr<CefLifeSpanHandler> h) { hostCloses = h->DoClose(this); });
    if (!hostCloses)
        destroy();
}

// --- CefBrowser -------------------------------------------------------------------------------

bool BrowserImpl::CanGoBack()
{
    return m_root && !m_destroyed && m_root->property("canGoBack").toBool();
}

void BrowserImpl::GoBack()
{
    if (m_root && !m_destroyed)
        QMetaObject::invokeMethod(m_root, "goBack");
}

bool BrowserImpl::CanGoForward()
{
    return m_root && !m_destroyed && m_root->property("canGoForward").toBool();
}

void BrowserImpl::GoForward()
{
    if (m_root && !m_destroyed)
        QMetaObject::invokeMethod(m_root, "goForward");
}

bool BrowserImpl::IsLoading()
{
    return m_root && !m_destroyed && m_root->property("loading").toBool();
}

void BrowserImpl::Reload()
{
    if (m_root && !m_destroyed)
        QMetaObject::invokeMethod(m_root, "reload");
}

void BrowserImpl::ReloadIgnoreCache()
{
    if (m_root && !m_destroyed)
        QMetaObject::invokeMethod(m_root, "reloadAndBypassCache");
}

void BrowserImpl::StopLoad()
{
    if (m_root && !m_destroyed)
        QMetaObject::invokeMethod(m_root, "stop");
}

// Identifiers come from a counter that goes up with each new browser, so comparing them is enough,
// even between different reference objects.
bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that)
{
    return that && that->GetIdentifier() == m_id;
}

// The main frame is the one that can be looked up, under the empty name. GetFrameNames gives back
// that same single name.
CefRefPtr<CefFrame> BrowserImpl::GetFrame(const CefString &name)
{
    return name.empty() ? mainFrame() : nullptr;
}

void BrowserImpl::GetFrameNames(std::vector<CefString> &names)
{
    names.assign(1, CefString());
}

bool BrowserImpl::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message)
{
    EngineContext &ctx = EngineContext::instance();
    ProcessMessageSender sender;
    {
        // The sender is copied under the lock and called outside it, so that a sender which sets
        // another one or sends again does not wait for itself.
        std::lock_guard<std::mutex> lock(ctx.senderMutex);
        sender = ctx.sender;
    }
    return sender && !m_destroyed && sender(this, target_process, message);
}

// --- CefBrowserHost ---------------------------------------------------------------------------

void BrowserImpl::SetFocus(bool focus)
{
    CefRefPtr<BrowserImpl> keep(this);
    runOnUi([keep, focus]() {
        if (keep->m_destroyed || !keep->m_root)
            return;
        // An item receives keys while its window is active, so the window is activated before the
        // view is given the focus.
        if (focus) {
            if (keep->m_window)
                keep->m_window->requestActivate();
            QMetaObject::invokeMethod(keep->m_root, "forceActiveFocus");
        } else {
            keep->m_root->setProperty("focus", false);
        }
    });
}

CefWindowHandle BrowserImpl::GetWindowHandle()
{
    return m_window ? static_cast<CefWindowHandle>(m_window->winId()) : 0;
}

CefWindowHandle BrowserImpl::GetOpenerWindowHandle()
{
    return m_opener ? m_opener->GetWindowHandle() : 0;
}

CefRefPtr<CefRequestContext> BrowserImpl::GetRequestContext()
{
    return CefRequestContext::GetGlobalContext();
}

// CEF counts zoom in steps and the view in factors: the factor is 1.2 to the power of the level. A
// factor of 1.44 gives level 2, and 1.0 gives level 0. Without a view the level set last is
// returned.
double BrowserImpl::GetZoomLevel()
{
    if (!m_root || m_destroyed)
        return m_zoomLevel;
    const double factor = m_root->property("zoomFactor").toDouble();
    return factor > 0 ? std::log(factor) / std::log(1.2) : m_zoomLevel;
}

void BrowserImpl::SetZoomLevel(double zoomLevel)
{
    // Kept even when a view takes the value, because GetZoomLevel falls back on it once the view
    // is gone.
    m_zoomLevel = zoomLevel;
    if (m_root && !m_destroyed)
        m_root->setProperty("zoomFactor", std::pow(1.2, zoomLevel));
}

void BrowserImpl::ShowDevTools(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                               const CefBrowserSettings &settings,
                               const CefPoint &inspect_element_at)
{
    if (m_destroyed || !m_root)
        return;
    // One browser has one set of tools. If they are open their window is brought to the front, and
    // the arguments of this call are not used.
    if (m_devTools && !m_devTools->isDestroyed()) {
        if (m_devTools->m_window) {
            m_devTools->m_window->raise();
            m_devTools->m_window->requestActivate();
        }
        return;
    }
    EngineContext &ctx = EngineContext::instance();
    CefRefPtr<BrowserImpl> devTools = new BrowserImpl(
        ctx.nextBrowserId++, Kind::DevTools, client ? client : m_client, settings, nullptr);
    CefWindowInfo info = windowInfo;
    if (info.window_name.empty())
        info.window_name = CefString("DevTools");
    if (!devTools->createView(info))
        return;
    // The tools get their page through inspectedView below and not by a navigation of their own.
    devTools->m_navigationStarted = true;
    // The two browsers point at each other. destroy clears both links from whichever side ends
    // first, and the inspected browser ends its tools along with itself.
    devTools->m_inspected = this;
    m_devTools = devTools;
    ctx.add(devTools);
    ctx.notify(
        [&](EngineObserver *o) { o->browserCreated(devTools.get(), nullptr, devTools->m_root); });
    devTools->m_root->setProperty("inspectedView", QVariant::fromValue<QObject *>(m_root));
    postToUi([devTools]() { devTools->announce(); });
}

void BrowserImpl::CloseDevTools()
{
    // Forced, so the tools' page is not asked through its unload handlers.
    if (m_devTools)
        m_devTools->CloseBrowser(true);
}

bool BrowserImpl::HasDevTools()
{
    return m_devTools && !m_devTools->isDestroyed();
}

void BrowserImpl::WasResized()
{
    onParentResized();
}

void BrowserImpl::onParentShown()
{
    // Nothing happens unless a showing was put off. The window must also still sit in the parent
    // it was made for, as a client may have moved it elsewhere.
    if (!m_showWithParent || m_destroyed || !m_window || m_window->parent() != m_parent)
        return;
    m_showWithParent = false;
    m_window->show();
}

void BrowserImpl::onParentHidden()
{
    // A window that is already hidden is left out, so one that the client hid with WasHidden does
    // not come back when the parent is shown again.
    if (m_destroyed || !m_window || !m_window->isVisible() || m_window->parent() != m_parent)
        return;
    m_showWithParent = true;
    m_window->hide();
}

void BrowserImpl::WasHidden(bool hidden)
{
    // The client's own choice takes the place of a showing that was put off, so onParentShown does
    // not overrule it later.
    m_showWithParent = false;
    if (m_window && !m_destroyed)
        m_window->setVisible(!hidden);
}

// --- FrameImpl --------------------------------------------------------------------------------

FrameImpl::FrameImpl(BrowserImpl *browser, bool main, const QString &url)
    : m_browser(browser), m_main(main), m_url(url)
{
    // A sub-frame object may outlive the callback; it keeps its browser alive.
    if (!main)
        m_subFrameOwner = browser;
}

// A frame that a client still holds after its browser has ended becomes invalid, and its commands
// then do nothing.
bool FrameImpl::IsValid()
{
    return m_browser && !m_browser->isDestroyed();
}

// Editing commands act on the page as a whole, so they are taken from the main frame alone; on a
// sub-frame object they return false and do nothing.
bool FrameImpl::action(int webAction)
{
    if (!m_main || !IsValid())
        return false;
    m_browser->triggerWebAction(webAction);
    return true;
}

void FrameImpl::Undo()
{
    action(ActionUndo);
}

void FrameImpl::Redo()
{
    action(ActionRedo);
}

void FrameImpl::Cut()
{
    action(ActionCut);
}

void FrameImpl::Copy()
{
    action(ActionCopy);
}

void FrameImpl::Paste()
{
    action(ActionPaste);
}

void FrameImpl::Delete()
{
    // There is no delete among the view's actions listed above, so the page's own editing command
    // does it.
    if (m_main && IsValid())
        m_browser->executeJavaScript(QStringLiteral("document.execCommand('delete')"));
}

void FrameImpl::SelectAll()
{
    action(ActionSelectAll);
}

void FrameImpl::ViewSource()
{
    action(ActionViewSource);
}

void FrameImpl::LoadURL(const CefString &url)
{
    if (m_main && IsValid())
        m_browser->loadUrl(url.toQString());
}

void FrameImpl::LoadString(const CefString &string_val, const CefString &url)
{
    if (m_main && IsValid())
        m_browser->loadString(string_val.toQString(), url.toQString());
}

void FrameImpl::ExecuteJavaScript(const CefString &code, const CefString &script_url,
                                  int start_line)
{
    if (m_main && IsValid())
        m_browser->executeJavaScript(code.toQString());
}

int64_t FrameImpl::GetIdentifier()
{
    // The main frame borrows its browser's identifier. Sub-frame objects are not told apart, and
    // they all give -1.
    return m_main && m_browser ? m_browser->GetIdentifier() : -1;
}

CefRefPtr<CefFrame> FrameImpl::GetParent()
{
    return m_main || !IsValid() ? nullptr : m_browser->mainFrame();
}

CefString FrameImpl::GetURL()
{
    // A sub-frame answers with the address it was made with, while the main frame asks the view
    // for the present one and gives an empty string once the browser has ended.
    if (!m_main)
        return m_url;
    return IsValid() ? m_browser->currentUrl() : QString();
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser()
{
    return m_browser;
}

} // namespace internal
} // namespace tevcef

using namespace tevcef::internal;

// Checks the request and posts the actual creation. True means that it was accepted; the browser
// is ready for use when OnAfterCreated comes. It is refused when the engine is not running, off
// the UI thread, for windowless rendering and for an unknown parent.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                                   const CefString &url, const CefBrowserSettings &settings,
                                   CefRefPtr<CefRequestContext> request_context)
{
    EngineContext &ctx = EngineContext::instance();
    if (!ctx.running || !CefCurrentlyOn(TID_UI))
        return false;
    if (windowInfo.windowless_rendering_enabled)
        return false;
    // The parent is the window of that id now; it stays that window even if its id changes.
    QPointer<QWindow> parent;
    if (windowInfo.parent_view) {
        parent = findParentWindow(windowInfo.parent_view);
        if (!parent)
            return false;
    }
    // The identifier is taken now and not in the posted task, so browsers are numbered in the
    // order they were asked for.
    CefRefPtr<BrowserImpl> browser
        = new BrowserImpl(ctx.nextBrowserId++, BrowserImpl::Kind::Main, client, settings, nullptr);
    const CefWindowInfo info = windowInfo;
    const QString firstUrl = url.toQString();
    postToUi([browser, info, firstUrl, parent]() {
        EngineContext &c = EngineContext::instance();
        // The engine may have stopped or the parent been deleted since the request. The QPointer
        // is null in the second case, while info.parent_view still tells that a parent was wanted.
        // The browser is then dropped unregistered and without a callback.
        if (!c.running || (info.parent_view && !parent) || !browser->createView(info, parent))
            return;
        // The order gives others their say before anything loads: observers and OnAfterCreated may
        // take a hold on the first navigation, and a load asked for in OnAfterCreated replaces
        // firstUrl.
        c.add(browser);
        c.notify([&](tevcef::EngineObserver *o) {
            o->browserCreated(browser.get(), nullptr, browser->viewObject());
        });
        browser->announce();
        browser->startFirstNavigation(firstUrl);
    });
    return true;
}
