#pragma once

// What the engine layer offers beyond the engine's own interface: the start-up call, and the
// seams through which the renderer side of the layer (process messages, JavaScript extensions)
// plugs into the browser side. Everything here runs on the UI thread unless it says otherwise.
//
// Start-up, in this order:
//   1. CefPrepareEngine() (or CefScopedLibraryLoader::Load) before the QApplication exists:
//      OpenGL context sharing, QtWebEngine initialisation, the custom URL schemes.
//   2. QApplication.
//   3. CefInitialize(...), then browsers.
//
// Seams for the renderer side:
//   - tevcef::registerScheme(...) before CefPrepareEngine, and an EngineObserver whose
//     engineStarted() installs the scheme's QWebEngineUrlSchemeHandler on the profile.
//   - EngineObserver::browserCreated(): the browser's QML WebEngineView exists and nothing has
//     loaded yet. Add user scripts there (tevcef::addUserScript) and, for a main browser, delay
//     the first navigation with tevcef::holdFirstNavigation until the scripts are known.
//     Pop-ups are created synchronously inside the opener's window.open: their scripts must be
//     added in browserCreated itself (they cannot be held).
//   - EngineObserver::browserClosed(): after the client's OnBeforeClose.
//   - tevcef::setProcessMessageSender(): what CefBrowser::SendProcessMessage calls.
//   - tevcef::setRequestTagger(): marks requests for a scheme handler, which sees no page.
//   - Messages from the renderer side are delivered by calling the client's
//     OnProcessMessageReceived on the UI thread (CefBrowserHost::GetClient()), posted with
//     CefPostTask(TID_UI, ...) when they arrive on another thread.
//   - tevcef::browserById() finds a live browser; tevcef::openerOf() the main browser a pop-up
//     belongs to (pop-ups share their opener's renderer).

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_process_id.h"

#include <QString>
#include <QtWebEngineCore/QWebEngineUrlScheme>

#include <functional>
#include <memory>

class QObject;
class QQuickWebEngineProfile;
class QWebEngineUrlRequestInfo;
class QWindow;

// Prepares the engine in this process; call it before the QApplication exists. Repeated calls
// do nothing more. app (optional) is asked for its custom schemes (OnRegisterCustomSchemes).
// Returns false when it comes too late (a QCoreApplication already exists).
bool CefPrepareEngine(CefRefPtr<CefApp> app = nullptr);

namespace tevcef {

// Registers a custom URL scheme; only before CefPrepareEngine. The schemes "varlo" and
// "chirratalk" are always registered: their navigations reach OnBeforeBrowse, and a navigation
// let through to an unhandled custom scheme fails with ERR_UNKNOWN_URL_SCHEME.
bool registerScheme(const QWebEngineUrlScheme &scheme);

class EngineObserver
{
public:
    virtual ~EngineObserver() = default;
    // CefInitialize starts the engine for the first time: its settings are current, QtWebEngine
    // does not run yet. Followed by engineStarted, or by engineStopped when the start fails.
    virtual void engineStarting() { }
    // CefInitialize has set the engine up; profile is the one every browser uses.
    virtual void engineStarted(QQuickWebEngineProfile *profile) { }
    // CefShutdown has closed every browser.
    virtual void engineStopped() { }
    // A browser's view exists (webEngineView: the QML WebEngineView); nothing has loaded yet
    // and OnAfterCreated has not been called. opener: the browser whose page opened this pop-up,
    // or null for a main browser or developer tools.
    virtual void browserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefBrowser> opener,
                                QObject *webEngineView)
    {
    }
    // The browser is gone (after OnBeforeClose).
    virtual void browserClosed(CefRefPtr<CefBrowser> browser) { }
};
// The observer is not owned; remove it before it is destroyed.
void addEngineObserver(EngineObserver *observer);
void removeEngineObserver(EngineObserver *observer);

// While a returned token lives, the browser's first navigation waits (main browsers, from
// browserCreated). Releasing the last token starts it; a token released later does nothing.
std::shared_ptr<void> holdFirstNavigation(CefRefPtr<CefBrowser> browser);

// While a returned token lives, renderers wait for their start information (and with it their
// extensions); once the last token is released, every renderer started meanwhile gets it
// (CefBrowserProcessHandler::OnRenderProcessThreadCreated is asked then). For values the
// application is still gathering; take the token on the UI thread before CefInitialize, release
// it on any thread.
std::shared_ptr<void> holdRendererStart();

enum class ScriptInjection { DocumentCreation, DocumentReady, Deferred };
// Adds a user script to the browser's view (worldId 0 is the page's main world).
bool addUserScript(CefRefPtr<CefBrowser> browser, const QString &name, const QString &source,
                   ScriptInjection injection, unsigned worldId, bool runsOnSubFrames);

using ProcessMessageSender = std::function<bool(CefRefPtr<CefBrowser> browser, CefProcessId target,
                                                const CefRefPtr<CefProcessMessage> &message)>;
// Installs what CefBrowser::SendProcessMessage calls (on the caller's thread, any thread).
// Empty: sends fail.
void setProcessMessageSender(ProcessMessageSender sender);

// Offered every JavaScript prompt() of a browser's pages before the engine's own dialog; returns
// true when it answers the prompt itself (later, with QMetaObject::invokeMethod(request,
// "dialogAccept", Q_ARG(QString, text)) on the UI thread). request is the QML dialog request.
using PromptHandler = std::function<bool(CefRefPtr<CefBrowser> browser, QObject *request,
                                         const QString &message)>;
void setPromptHandler(PromptHandler handler);

// Offered every request of the profile first, in the engine's request interceptor (before
// OnBeforeResourceLoad): it may set the request's headers, which the URL scheme handlers see.
using RequestTagger = std::function<void(QWebEngineUrlRequestInfo &info)>;
void setRequestTagger(RequestTagger tagger);

CefRefPtr<CefBrowser> browserById(int id);
CefRefPtr<CefBrowser> openerOf(CefRefPtr<CefBrowser> browser);
// The QML WebEngineView of a live browser, else null.
QObject *webEngineViewOf(CefRefPtr<CefBrowser> browser);
// The QQuickView window of a live browser, else null.
QWindow *windowOf(CefRefPtr<CefBrowser> browser);
// The profile every browser uses; null before the first CefInitialize.
QQuickWebEngineProfile *profile();
// The application object and settings of the running engine (null / zero when stopped).
CefRefPtr<CefApp> currentApp();
const CefSettings &currentSettings();
bool isRunning();

// The save dialog of downloads that asked for one: gets the proposed full path, returns the
// chosen one or an empty text (cancelled). Replaceable (tests); empty restores the QFileDialog.
using SaveFileDialog = std::function<QString(const QString &proposedPath)>;
void setSaveFileDialog(SaveFileDialog dialog);

} // namespace tevcef
