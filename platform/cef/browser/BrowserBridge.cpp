/*
 * Carries native calls and process messages between web pages and separate renderer processes.
 * prepare() installs the hooks, and from then on the engine drives the code: browserCreated gives
 * a browser an entry, a token and a group, and calls from its pages enter through handleCall or
 * handlePrompt, are checked there and meet in forwardCall. Calls and messages reach a renderer
 * through hostFor, so one that has ended is replaced when the next call or message needs it.
 * Results come back through the reply functions, messages through deliver. m_tokens leads from a
 * token to a browser id and m_entries from the id to its state, so the two maps have to change
 * together.
 */
#include "browser/BrowserBridge.h"

#include "renderer/BridgeCodec.h"
#include "browser/BridgeScript.h"

#include "include/cef_client.h"
#include "include/cef_request_handler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace tevcef::bridge {

namespace {

class CallSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        BrowserBridge::instance()->handleCall(job);
    }
};

void replyTo(QWebEngineUrlRequestJob *job, const QByteArray &body)
{
    // The job is the buffer's parent: the engine reads the body after this function has returned,
    // so the buffer must live as long as the job does.
    auto buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply("application/json", buffer);
}

// A call as a page's query names it ("c=…&n=…&m=…&x=…&f=…[&u=…]"), without its arguments.
wire::Call callOf(int browserId, const QUrlQuery &query)
{
    wire::Call call;
    call.browserId = browserId;
    // A missing or non-numeric "x" becomes 0, a valid index, so this value proves nothing by
    // itself; forwardCall checks it together with the function's name.
    call.extension = query.queryItemValue(QStringLiteral("x")).toInt();
    call.contextId = query.queryItemValue(QStringLiteral("c"));
    call.mainFrame = query.queryItemValue(QStringLiteral("m")) == QLatin1String("1");
    // Full decoding is asked for because the default leaves some percent sequences as they are,
    // and a name or address holding them would not compare equal later.
    call.frameUrl = query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded);
    call.name = query.queryItemValue(QStringLiteral("f"), QUrl::FullyDecoded);
    return call;
}

cef_termination_status_t terminationStatus(RendererHost::Ending ending)
{
    switch (ending) {
    case RendererHost::Ending::Killed:
        return TS_PROCESS_WAS_KILLED;
    case RendererHost::Ending::Crashed:
        return TS_PROCESS_CRASHED;
    // Covers a renderer that exited by itself. FailedToStart would land here too, but
    // rendererEnded returns before it asks for a status.
    default:
        return TS_ABNORMAL_TERMINATION;
    }
}

CefRefPtr<CefClient> clientOf(CefRefPtr<CefBrowser> browser)
{
    CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
    return host ? host->GetClient() : nullptr;
}

// Whether two top-level pages are of one origin; pages of no host (data:, file:) only when
// they have one address.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // An invalid address matches nothing, not even another invalid one, so a view that shows no
    // page yet is never taken for the origin of a request.
    if (!a.isValid() || !b.isValid() || a.scheme() != b.scheme())
        return false;
    if (a.host().isEmpty() || b.host().isEmpty())
        return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
    return a.host() == b.host() && a.port() == b.port();
}

// How long a prompt()'s call waits in its handler for the renderer's answer.
constexpr int PromptWaitUs = 400;

bool onUiThread()
{
    // Without an application object there is no UI thread to compare with, and the answer is
    // false.
    return QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void prepare()
{
    static bool prepared = false;
    // A second call does nothing: the scheme, the observer and the hooks are set once per process.
    if (prepared)
        return;
    prepared = true;
    QWebEngineUrlScheme scheme(CallScheme);
    // With the path syntax an address has no host part, so "scheme:call?c=…" has the path "call"
    // without a slash. handleCall compares against exactly that form.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Reachable from pages of every origin, whatever their content security policy says.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    registerScheme(scheme);
    addEngineObserver(BrowserBridge::instance());
    setPromptHandler([](CefRefPtr<CefBrowser> browser, QObject *request, const QString &message) {
        return BrowserBridge::instance()->handlePrompt(browser, request, message);
    });
    setRequestTagger(
        [](QWebEngineUrlRequestInfo &info) { BrowserBridge::instance()->tagRequest(info); });
    setProcessMessageSender([](CefRefPtr<CefBrowser> browser, CefProcessId target,
                               const CefRefPtr<CefProcessMessage> &message) {
        return BrowserBridge::instance()->sendToRenderer(browser, target, message);
    });
}

void NavigationWatcher::loadingChanged(QObject *request)
{
    // Status 0: a new page starts loading in the main frame.
    if (request && request->property("status").toInt() == 0)
        BrowserBridge::instance()->pageStarted(m_browserId);
}

BrowserBridge *BrowserBridge::instance()
{
    // Lives until the process ends: renderer processes end with their channels then.
    static BrowserBridge *bridge = new BrowserBridge;
    return bridge;
}

void BrowserBridge::engineStarting()
{
    // The renderer starts alongside the engine's own start, so the first browser finds it ready.
    m_spareWanted = true;
    startSpareNow();
}

void BrowserBridge::engineStarted(QQuickWebEngineProfile *profile)
{
    // The handler is made once and kept by the bridge, so a later start of the engine finds it
    // again. A profile that already has a handler for the scheme is left alone.
    if (!m_schemeHandler)
        m_schemeHandler = new CallSchemeHandler(this);
    if (profile && !profile->urlSchemeHandler(CallScheme))
        profile->installUrlSchemeHandler(CallScheme, m_schemeHandler);
    m_spareWanted = true;
    // Does nothing when the spare begun in engineStarting is still there; it matters when that one
    // has ended or been taken.
    startSpareNow();
}

void BrowserBridge::engineStopped()
{
    // Cleared first, so that a startSpareNow still queued in the event loop finds nothing wanted
    // and starts no process after the shutdown.
    m_spareWanted = false;
    if (m_spare)
        m_spare->stopAndRelease();
    m_spare = nullptr;
    // No event loop may run after the shutdown to end renderers that linger.
    RendererHost::endAll();
}

void BrowserBridge::keepSpareRenderer(bool keep)
{
    // Turning this off also ends a spare that is already running. A spare that a browser has taken
    // is no longer m_spare and goes on.
    m_keepSpare = keep;
    if (!keep && m_spare) {
        m_spare->stopAndRelease();
        m_spare = nullptr;
    }
    if (keep)
        startSpare();
}

void BrowserBridge::startSpare()
{
    // The bridge is the timer's context object. The conditions are tested when the timer fires,
    // not now, so a change in between counts.
    QTimer::singleShot(0, this, [this] { startSpareNow(); });
}

void BrowserBridge::startSpareNow()
{
    // These tests make the method harmless to call at any time: at most one spare exists, and none
    // while the engine is stopped or spares are turned off.
    if (!m_spareWanted || !m_keepSpare || m_spare)
        return;
    auto spare = new RendererHost(rendererProgram(), this);
    // Must be set before start(), which can fail at once and call onEnded from inside. The
    // callback compares against m_spare; set later, the member would keep a host that has already
    // ended.
    m_spare = spare;
    spare->onEnded = [this, spare](RendererHost::Ending, int) {
        // A spare that ended unused is dropped; the next browser starts its own.
        if (m_spare == spare) {
            m_spare = nullptr;
            spare->stopAndRelease();
        }
    };
    spare->start();
}

RendererHost *BrowserBridge::takeSpare()
{
    RendererHost *spare = m_spare;
    // Cleared before startSpareNow below, which would otherwise see a spare and start no new one.
    m_spare = nullptr;
    // The configured program may have changed since the spare was started, so a spare of another
    // program is thrown away like an ended one. The caller then gets null and makes its own host.
    if (spare && (spare->state() == RendererHost::State::Ended || spare->program() != rendererProgram())) {
        spare->stopAndRelease();
        spare = nullptr;
    }
    // The next spare starts now: it has until the next browser to get ready.
    startSpareNow();
    return spare;
}

QString BrowserBridge::rendererProgram() const
{
    // Read anew on each call, which is what lets takeSpare notice a changed setting.
    const QString configured = currentSettings().browser_subprocess_path.toQString();
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/TevChromeProcess");
}

// Gives a host that is running or starting as it is. Otherwise it replaces the host, sets the
// callbacks, starts it and announces the group's browsers. The result is never null but may have
// ended already when the start failed; such a host answers calls with the undefined result.
RendererHost *BrowserBridge::hostFor(const std::shared_ptr<Group> &group)
{
    if (group->host && group->host->state() != RendererHost::State::Ended)
        return group->host;
    // An ended host is still an object with this bridge as parent; releasing it is what gets it
    // deleted.
    if (group->host)
        group->host->stopAndRelease();

    RendererHost *host = takeSpare();
    if (!host)
        host = new RendererHost(rendererProgram(), this);
    group->host = host;
    // The callbacks hold the group weakly, so a host that outlives its last browser neither keeps
    // the group alive nor acts for it. They also replace the onEnded a spare was given in
    // startSpareNow.
    std::weak_ptr<Group> weak = group;
    host->onMessage = [this, weak](int browserId, CefRefPtr<CefProcessMessage> message) {
        if (auto g = weak.lock())
            deliver(g, browserId, message);
    };
    host->onEnded = [this, weak](RendererHost::Ending ending, int code) {
        if (auto g = weak.lock())
            rendererEnded(g, ending, code);
    };
    host->onReady = [this, weak] {
        auto g = weak.lock();
        if (!g)
            return;
        // A renderer started anew may bring other code (values are read at its start).
        const bool changed = g->host && g->host->extensions() != g->extensions;
        for (int id : g->browsers) {
            auto it = m_entries.find(id);
            if (it != m_entries.end() && changed)
                it->second.scriptsAdded = false;
        }
        for (int id : g->browsers) {
            auto it = m_entries.find(id);
            if (it != m_entries.end())
                addScripts(it->second);
        }
    };
    // A spare was started before, and start() then merely reports its state. The callbacks are set
    // by now, so a start that fails at once still reaches rendererEnded.
    host->start();
    // A new renderer knows no browser, so it is told of every one in the group. What is sent
    // before it connects waits in the host's queue.
    for (int id : group->browsers) {
        auto it = m_entries.find(id);
        if (it != m_entries.end())
            host->browserCreated(id, it->second.browser->IsPopup());
    }
    return host;
}

void BrowserBridge::browserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefBrowser> opener,
                                   QObject *webEngineView)
{
    // Developer tools (a pop-up of no opener) show the engine's own pages: no renderer.
    if (!opener && browser->IsPopup())
        return;
    // The entry, the token and the group membership are all made before a renderer is asked for,
    // because the callbacks and hostFor look the browser up by this id.
    const int id = browser->GetIdentifier();
    std::shared_ptr<Group> group;
    if (opener) {
        auto it = m_entries.find(opener->GetIdentifier());
        // An opener without an entry, such as developer tools, has no group to share; the pop-up
        // then starts a group of its own.
        if (it != m_entries.end())
            group = it->second.group;
    }
    const bool sharesRenderer = bool(group);
    if (!group)
        group = std::make_shared<Group>();

    Entry &entry = m_entries[id];
    entry.group = group;
    entry.browser = browser;
    entry.token = newToken();
    m_tokens[entry.token] = id;
    // Has to come before hostFor, which announces the browsers found in this set.
    group->browsers.insert(id);

    RendererHost *host = group->host;
    // The new browser is announced exactly once: here when it joins a running renderer, otherwise
    // by the loop in hostFor.
    if (sharesRenderer && host && host->state() != RendererHost::State::Ended)
        host->browserCreated(id, browser->IsPopup());
    else
        host = hostFor(group);

    // The renderer's hello may already lie in the socket. Reading it now can turn the state to
    // Ready without a round of the event loop, and then the first page need not wait at all.
    host->takeArrived();
    // A spare that was ready before it was taken does not call onReady again, so its scripts are
    // added here. If onReady has just run, scriptsAdded makes this call do nothing.
    if (host->state() == RendererHost::State::Ready) {
        addScripts(entry);
    } else if (!sharesRenderer) {
        // The first page waits for the renderer's extensions (or its timeout, or its end).
        entry.hold = holdFirstNavigation(browser);
        // The id is captured, not the entry, since the browser may close while waiting. The
        // scripts go in before the hold is dropped, so the first page has them. After a timeout or
        // an end addScripts does nothing and the page loads without them.
        host->whenReady([this, id] {
            auto it = m_entries.find(id);
            if (it == m_entries.end())
                return;
            addScripts(it->second);
            it->second.hold.reset();
        });
    }
    watchNavigations(id, webEngineView);
}

void BrowserBridge::addScripts(Entry &entry)
{
    RendererHost *host = entry.group->host;
    // Callers need not check the state: a renderer that is not ready has no extension list yet,
    // and scripts already added are not added twice.
    if (entry.scriptsAdded || !host || host->state() != RendererHost::State::Ready)
        return;
    const QVector<wire::Extension> &extensions = host->extensions();
    QVector<QString> codes;
    QVector<QSet<QString>> declared;
    for (const wire::Extension &e : extensions) {
        codes.push_back(e.code);
        const QStringList names = wire::declaredNativeFunctions(e.code);
        // Pushed in the order of the extensions, so declared[i] belongs to extensions[i]. A call
        // with x=1 is checked against declared[1].
        declared.push_back(QSet<QString>(names.begin(), names.end()));
    }
    // One script for all extensions: they share the document's bridge. A renderer started anew
    // replaces it.
    addUserScript(entry.browser, QStringLiteral("tev-extensions"),
                  extensionScript(entry.token, codes), ScriptInjection::DocumentCreation, 0, true);
    // Kept as a copy so that onReady can compare a later renderer's list with the one these
    // scripts came from.
    entry.group->extensions = extensions;
    entry.group->declared = declared;
    entry.scriptsAdded = true;
}

void BrowserBridge::watchNavigations(int browserId, QObject *webEngineView)
{
    if (!webEngineView)
        return;
    // The load request type is private to QtWebEngine: connect by index, receive a QObject.
    const int signal
        = webEngineView->metaObject()->indexOfSignal("loadingChanged(QQuickWebEngineLoadRequest*)");
    // The view is the watcher's parent, so the watcher and its connection go away with the view.
    auto watcher = new NavigationWatcher(browserId, webEngineView);
    const int slot = watcher->metaObject()->indexOfSlot("loadingChanged(QObject*)");
    // The connection has to be direct: the request pointer is used while the signal is still being
    // emitted, and its type is not known here for a queued copy.
    if (signal < 0 || slot < 0
        || !QMetaObject::connect(webEngineView, signal, watcher, slot, Qt::DirectConnection)) {
        qWarning("Engine: page starts of a browser cannot be watched");
        delete watcher;
    }
}

void BrowserBridge::pageStarted(int browserId)
{
    auto it = m_entries.find(browserId);
    if (it == m_entries.end())
        return;
    // Pieces sent by the old document must not be completed by the new one.
    it->second.pieces = Pieces();
    RendererHost *host = it->second.group->host;
    if (host && host->state() != RendererHost::State::Ended)
        host->contextsReleased(browserId);
}

void BrowserBridge::browserClosed(CefRefPtr<CefBrowser> browser)
{
    auto it = m_entries.find(browser->GetIdentifier());
    if (it == m_entries.end())
        return;
    const int id = it->first;
    // Erasing the entry can drop the last reference to the group held by an entry, and it
    // invalidates the iterator. The id and the group are therefore taken out first.
    std::shared_ptr<Group> group = it->second.group;
    m_tokens.erase(it->second.token);
    m_entries.erase(it);
    group->browsers.erase(id);
    if (!group->host)
        return;
    // The renderer goes with the last browser of its group, which need not be the main one: a
    // pop-up left open keeps it running.
    if (group->browsers.empty()) {
        group->host->stopAndRelease();
        group->host = nullptr;
    } else if (group->host->state() != RendererHost::State::Ended) {
        group->host->browserDestroyed(id);
    }
}

QByteArray BrowserBridge::addPiece(Entry &entry, const QUrlQuery &query)
{
    const QString tag = query.queryItemValue(QStringLiteral("c")) + QLatin1Char('/')
        + query.queryItemValue(QStringLiteral("n"));
    const int index = query.queryItemValue(QStringLiteral("i")).toInt();
    Pieces &pieces = entry.pieces;
    // Index 0 or another tag starts afresh. Example: after i=0 "abc" and i=1 "de" the text is
    // "abcde" and the count 2, and the call that follows must say p=2.
    if (index == 0 || pieces.tag != tag)
        pieces = Pieces{ tag, 0, {} };
    // Each piece is decoded on its own, so it must hold whole characters; one split across two
    // pieces would not come out right.
    const QByteArray piece = query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded).toUtf8();
    // The index must be the number of pieces so far. A gap, a repeat or a first piece with an
    // index above 0 empties the collection, and the page has to begin again at 0.
    if (index != pieces.count) {
        pieces = Pieces();
        return QByteArray();
    }
    // Bounds what one page can make this process hold.
    if (quint64(pieces.text.size()) + quint64(piece.size()) > wire::Limits::argumentLimit) {
        pieces = Pieces();
        return overArguments();
    }
    pieces.text += piece;
    ++pieces.count;
    // Serves as the receipt for a piece. It has to be non-empty, since handleCall fails the
    // request on an empty answer.
    return wire::UndefinedResult;
}

void BrowserBridge::tagRequest(QWebEngineUrlRequestInfo &info) const
{
    if (info.requestUrl().scheme() == QLatin1String(CallScheme))
        info.setHttpHeader(PageHeader, m_pageKey + ' ' + info.firstPartyUrl().toEncoded());
}

bool BrowserBridge::fromBrowsersPage(const Entry &entry,
                                     const QMap<QByteArray, QByteArray> &headers) const
{
    const QByteArray tag = headers.value(PageHeader);
    const int space = tag.indexOf(' ');
    if (space < 0 || tag.left(space) != m_pageKey)
        return false;
    // The address is read from the view at the time of the request, so a call that arrives after
    // the tab has moved to another origin is refused.
    QObject *view = webEngineViewOf(entry.browser);
    return view && sameOrigin(QUrl::fromEncoded(tag.mid(space + 1)), view->property("url").toUrl());
}

QByteArray BrowserBridge::overArguments() const
{
    qCritical("Engine: a native call's arguments are over the limit of %u bytes",
              wire::Limits::argumentLimit);
    return wire::overLimitResult("arguments", wire::Limits::argumentLimit);
}

void BrowserBridge::handleCall(QWebEngineUrlRequestJob *job)
{
    const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
    // The token travels in a header and not in the address. It decides which browser the call is
    // for; nothing in the query can change that.
    auto token = m_tokens.find(QString::fromLatin1(headers.value(TokenHeader)));
    if (token == m_tokens.end() || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto entry = m_entries.find(token->second);
    if (entry == m_entries.end() || !fromBrowsersPage(entry->second, headers)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    const QString path = url.path();
    if (path == QLatin1String("part")) {
        // Arguments over the limit give a non-empty answer, so the page receives that result; a
        // break in the sequence fails the request.
        const QByteArray answer = addPiece(entry->second, query);
        if (!answer.isEmpty())
            replyTo(job, answer);
        else
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (path != QLatin1String("call")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }

    wire::Call call = callOf(token->second, query);
    if (query.hasQueryItem(QStringLiteral("p"))) {
        Pieces pieces;
        // Swapped out before they are checked, so the pieces are used up by this call even when it
        // is refused.
        std::swap(pieces, entry->second.pieces);
        const QString tag = call.contextId + QLatin1Char('/') + query.queryItemValue(QStringLiteral("n"));
        if (pieces.tag != tag || pieces.count != query.queryItemValue(QStringLiteral("p")).toInt()) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        call.args = std::move(pieces.text);
    } else {
        call.args = query.queryItemValue(QStringLiteral("a"), QUrl::FullyDecoded).toUtf8();
    }

    // The job can go away while the renderer works, for example when its page is left. The result
    // is then dropped.
    QPointer<QWebEngineUrlRequestJob> guard(job);
    forwardCall(entry->second, std::move(call), [guard](const QByteArray &result) {
        if (guard)
            replyTo(guard, result);
    });
}

bool BrowserBridge::handlePrompt(CefRefPtr<CefBrowser> browser, QObject *request,
                                 const QString &message)
{
    if (!browser || !request)
        return false;
    // Two forms: the marker as the message and "token head\nencoded arguments" as the default
    // text; or "marker\ntoken head" as the message and the call's one string argument as the
    // default text.
    const QLatin1String marker(PromptMarker);
    // With marker M, the message "M\nT c=7" is the one-string form and plain "M" the other.
    // Anything else, including M followed by other text, is an ordinary prompt.
    const bool oneString = message.size() > marker.size() && message.startsWith(marker)
        && message.at(marker.size()) == QLatin1Char('\n');
    if (!oneString && message != marker)
        return false;
    const QString defaultText = request->property("defaultText").toString();
    const QString text = oneString ? message.mid(marker.size() + 1) : defaultText;
    const int tokenEnd = text.indexOf(QLatin1Char(' '));
    // Example: in "T c=7&n=3\n[1]" the space is at 1 and the line break at 9, so the head is the 7
    // characters from 2 and the arguments begin at 10. In the one-string form the head runs to the
    // end of the text.
    const int headEnd = oneString ? text.size() : text.indexOf(QLatin1Char('\n'), tokenEnd + 1);
    if (tokenEnd < 0 || headEnd < 0)
        return false;
    // The token must be the one of the browser whose page asks: another browser's page that
    // learnt it gets the engine's own dialog.
    auto token = m_tokens.find(text.left(tokenEnd));
    if (token == m_tokens.end() || token->second != browser->GetIdentifier())
        return false;
    auto entry = m_entries.find(token->second);
    if (entry == m_entries.end())
        return false;

    const QUrlQuery query(text.mid(tokenEnd + 1, headEnd - tokenEnd - 1));
    wire::Call call = callOf(token->second, query);
    // A view into the text and not a copy, so arguments of great length are measured below before
    // they are converted.
    const QStringRef args = oneString ? QStringRef(&defaultText) : text.midRef(headEnd + 1);

    // Kept until answered (the engine would collect it otherwise).
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    // Tells the engine that the prompt is handled; it would open its own dialog otherwise. From
    // here on each path has to answer through reply, or the page stays blocked in prompt().
    request->setProperty("accepted", true);
    QPointer<QObject> guard(request);
    auto reply = [guard](const QByteArray &result) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(guard, "dialogAccept", Q_ARG(QString, QString::fromUtf8(result)));
        guard->deleteLater();
    };
    // A character is a byte of UTF-8 at least (a string argument also has its brackets and
    // quotes): a text this long is over the bound as it is.
    if (quint64(args.size()) + (oneString ? 4 : 0) > wire::Limits::argumentLimit) {
        reply(overArguments());
        return true;
    }
    call.args = oneString ? wire::encodeStringArgument(defaultText) : args.toUtf8();
    // A renderer free to answer at once mostly does within this: the page gets its result
    // without another round of the event loop.
    forwardCall(entry->second, std::move(call), reply, PromptWaitUs);
    return true;
}

// The common end of both routes. Each path either calls reply here or hands it on to the host, so
// callers need not answer on their own.
void BrowserBridge::forwardCall(Entry &entry, wire::Call call,
                                std::function<void(const QByteArray &)> reply, int waitUs)
{
    // Only what an extension declares is callable.
    const QVector<QSet<QString>> &declared = entry.group->declared;
    // The range is tested first because the index comes from the page. Until addScripts has run
    // the list is empty, and every call is refused.
    if (call.extension < 0 || call.extension >= declared.size()
        || !declared[call.extension].contains(call.name)) {
        qWarning().noquote() << "Engine: a page called an undeclared native function";
        reply(wire::UndefinedResult);
        return;
    }
    if (quint64(call.args.size()) > wire::Limits::argumentLimit) {
        reply(overArguments());
        return;
    }
    // If the renderer has ended, this starts another, and the call waits in the new host's queue
    // until it connects.
    hostFor(entry.group)->call(std::move(call), std::move(reply), waitUs);
}

bool BrowserBridge::sendToRenderer(CefRefPtr<CefBrowser> browser, CefProcessId target,
                                   CefRefPtr<CefProcessMessage> message)
{
    if (target != PID_RENDERER || !browser || !message)
        return false;
    if (!onUiThread()) {
        // A snapshot now; the sender may change its message after the call.
        CefRefPtr<CefProcessMessage> copy = message->Copy();
        // The entries belong to the UI thread, so the work is repeated there. The true returned
        // below means queued, not sent: if the browser closes first, the message is dropped.
        QMetaObject::invokeMethod(
            this, [this, browser, copy] { sendToRenderer(browser, PID_RENDERER, copy); },
            Qt::QueuedConnection);
        return true;
    }
    auto it = m_entries.find(browser->GetIdentifier());
    if (it == m_entries.end())
        return false;
    hostFor(it->second.group)->sendMessage(it->first, message);
    return true;
}

void BrowserBridge::deliver(const std::shared_ptr<Group> &group, int browserId,
                            CefRefPtr<CefProcessMessage> message)
{
    // A renderer speaks only for the browsers it serves.
    if (!group->browsers.count(browserId))
        return;
    auto it = m_entries.find(browserId);
    if (it == m_entries.end())
        return;
    // The client is looked up for each message, and one without a client loses it.
    if (CefRefPtr<CefClient> client = clientOf(it->second.browser))
        client->OnProcessMessageReceived(it->second.browser, PID_RENDERER, message);
}

void BrowserBridge::rendererEnded(const std::shared_ptr<Group> &group, RendererHost::Ending ending,
                                  int code)
{
    if (ending == RendererHost::Ending::FailedToStart)
        return;
    qWarning().noquote() << "Engine: a renderer process ended, code" << code;
    // A copy, because a handler called below may close browsers, and browserClosed changes the
    // group's set. For the same reason each id is looked up again.
    const std::set<int> ids = group->browsers;
    for (int id : ids) {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        CefRefPtr<CefClient> client = clientOf(it->second.browser);
        CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
        // The handler is merely told. No renderer is started here; that happens in hostFor once a
        // call or message needs one.
        if (handler)
            handler->OnRenderProcessTerminated(it->second.browser, terminationStatus(ending));
    }
}

qint64 BrowserBridge::rendererProcessId(int browserId) const
{
    auto it = m_entries.find(browserId);
    // An ended host stays in the group until hostFor replaces it, so its state is checked as well
    // as its presence.
    if (it == m_entries.end() || !it->second.group->host
        || it->second.group->host->state() == RendererHost::State::Ended)
        return 0;
    return it->second.group->host->processId();
}

QString BrowserBridge::tokenOf(int browserId) const
{
    auto it = m_entries.find(browserId);
    return it == m_entries.end() ? QString() : it->second.token;
}

bool BrowserBridge::rendererReady(int browserId) const
{
    auto it = m_entries.find(browserId);
    return it != m_entries.end() && it->second.group->host
        && it->second.group->host->state() == RendererHost::State::Ready;
}

} // namespace tevcef::bridge
