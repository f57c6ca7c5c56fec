#pragma once

// The browser process's side of the renderer processes: one renderer per main browser (its
// pop-ups share it), the extension scripts in every browser's pages, the synchronous calls of
// those pages (a custom URL scheme), process messages both ways and the end of a renderer.
//
// Whose call it is. Every browser has a token that only its pages' bridge script knows; a call
// is run for the browser whose token it carries, and only when it comes from that browser:
// - the prompt route: the engine names the asking browser, and another browser's token is
//   refused (the page gets the engine's own dialog);
// - the request route (frames that may not open dialogs): the scheme handler learns no browser,
//   only what the engine's request interceptor tags the request with, the top-level page of the
//   tab it comes from. That page must be of the origin the token's browser shows, so a token
//   used in a tab of another origin is refused before anything else happens (the pieces of a
//   long call stay as they were).
// What it cannot do: tell two tabs apart that show pages of one origin (such pages can reach
// each other anyway), nor frames within one tab, which all get the native functions whatever
// their origin.
//
// Bounds: a call's arguments over wire::Limits::argumentLimit are refused here on both routes,
// before anything reaches the renderer; a result over the frame limit is refused by the
// renderer. The page gets wire::overLimitResult, and renderer and channel stay as they are.

#include "browser/BridgeScript.h"
#include "browser/RendererHost.h"

#include "include/tev_engine.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <map>
#include <memory>
#include <set>

class QUrlQuery;
class QWebEngineUrlRequestInfo;
class QWebEngineUrlRequestJob;
class QWebEngineUrlSchemeHandler;

namespace tevcef::bridge {

// Registers the call scheme and joins the engine; called by CefPrepareEngine.
void prepare();

// Tells the bridge when a browser's main frame starts a new page (its documents are gone).
class NavigationWatcher : public QObject
{
    Q_OBJECT
public:
    NavigationWatcher(int browserId, QObject *parent) : QObject(parent), m_browserId(browserId) { }

public slots:
    // Connected to the view's loadingChanged; request is the view's load request object.
    void loadingChanged(QObject *request);

private:
    const int m_browserId;
};

class BrowserBridge : public QObject, public EngineObserver
{
    Q_OBJECT
public:
    static BrowserBridge *instance();

    void engineStarting() override;
    void engineStarted(QQuickWebEngineProfile *profile) override;
    void engineStopped() override;
    void browserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefBrowser> opener,
                        QObject *webEngineView) override;
    void browserClosed(CefRefPtr<CefBrowser> browser) override;

    // Names the page a request of the call scheme comes from (the engine's request interceptor).
    void tagRequest(QWebEngineUrlRequestInfo &info) const;
    // A request of the call scheme (UI thread).
    void handleCall(QWebEngineUrlRequestJob *job);
    // A prompt() of a browser's page; true when it is a call of the bridge, answered later.
    bool handlePrompt(CefRefPtr<CefBrowser> browser, QObject *request, const QString &message);
    // CefBrowser::SendProcessMessage (any thread).
    bool sendToRenderer(CefRefPtr<CefBrowser> browser, CefProcessId target,
                        CefRefPtr<CefProcessMessage> message);

    // The renderer process serving a browser (0 when none runs); for tests and diagnostics.
    qint64 rendererProcessId(int browserId) const;
    // Whether one renderer is kept started ahead for the next main browser (default true; tests
    // that need a renderer's own start turn it off).
    void keepSpareRenderer(bool keep);
    // The browser's token (tests: what a page must never see).
    QString tokenOf(int browserId) const;
    // Whether that renderer has registered its extensions.
    bool rendererReady(int browserId) const;
    // The browser's main frame started loading a new page.
    void pageStarted(int browserId);

private:
    // A main browser, its pop-ups and the renderer they share.
    struct Group
    {
        RendererHost *host = nullptr;
        std::set<int> browsers;
        QVector<wire::Extension> extensions; // what the pages' scripts were built from
        QVector<QSet<QString>> declared; // the native functions each of them declares
    };
    // The pieces of a call's long arguments, before the call (see BridgeScript.h).
    struct Pieces
    {
        QString tag; // context and call sequence
        int count = 0;
        QByteArray text;
    };
    struct Entry
    {
        std::shared_ptr<Group> group;
        QString token;
        CefRefPtr<CefBrowser> browser;
        std::shared_ptr<void> hold; // the first navigation waits while set
        bool scriptsAdded = false;
        Pieces pieces;
    };

    BrowserBridge() = default;
    QString rendererProgram() const;
    // The group's renderer, started when it has none or its last one ended (the spare one when
    // there is one).
    RendererHost *hostFor(const std::shared_ptr<Group> &group);
    // Keeps one renderer started ahead, so that a new main browser does not wait for a cold
    // start; started on a later round of the event loop, or at once when a browser took the
    // last one.
    void startSpare();
    void startSpareNow();
    RendererHost *takeSpare();
    void addScripts(Entry &entry);
    // Checks a call and forwards it to the renderer; reply gets the encoded result (see
    // RendererHost::call for waitUs).
    void forwardCall(Entry &entry, wire::Call call, std::function<void(const QByteArray &)> reply,
                     int waitUs = 0);
    // A piece of long arguments; gives the piece's answer, empty when it does not continue the
    // pieces so far.
    QByteArray addPiece(Entry &entry, const QUrlQuery &query);
    // Whether a request's tagged page is of the origin the entry's browser shows.
    bool fromBrowsersPage(const Entry &entry, const QMap<QByteArray, QByteArray> &headers) const;
    // The answer to a call whose arguments are over the bound.
    QByteArray overArguments() const;
    void rendererEnded(const std::shared_ptr<Group> &group, RendererHost::Ending ending, int code);
    void deliver(const std::shared_ptr<Group> &group, int browserId,
                 CefRefPtr<CefProcessMessage> message);
    void watchNavigations(int browserId, QObject *webEngineView);

    std::map<int, Entry> m_entries;
    std::map<QString, int> m_tokens;
    // Proves that a request's page tag is the interceptor's.
    const QByteArray m_pageKey = newToken().toLatin1();
    QPointer<QWebEngineUrlSchemeHandler> m_schemeHandler;
    RendererHost *m_spare = nullptr;
    bool m_spareWanted = false;
    bool m_keepSpare = true;
};

} // namespace tevcef::bridge
