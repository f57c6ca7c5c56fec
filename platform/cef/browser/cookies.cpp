/*
 * Serves CEF cookie calls from a mirror of the web engine's cookie store, kept in EngineContext.
 * startCookieMirror connects the store's added and removed signals, which update the mirror and
 * note removals that may turn out to be replacements. Visits are posted to the UI thread and pass
 * through whenSettled, which runs them at once or queues them until settle lets them go. Deletions
 * change the store and the mirror together, so a later visit no longer sees the cookie.
 * stopCookieMirror ends the waiting and runs what is still queued.
 */
#include "engine_internal.h"
#include "include/cef_cookie.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QTimer>
#include <QWebEngineCookieStore>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>

namespace tevcef {
namespace internal {

namespace {

cef_time_t toCefTime(const QDateTime &when)
{
    cef_time_t t;
    const QDateTime utc = when.toUTC();
    t.year = utc.date().year();
    t.month = utc.date().month();
    // Qt counts Monday as 1 to Sunday as 7, while CEF counts from Sunday as 0; the remainder turns
    // 7 into 0 and leaves the other days alone.
    t.day_of_week = utc.date().dayOfWeek() % 7;
    t.day_of_month = utc.date().day();
    t.hour = utc.time().hour();
    t.minute = utc.time().minute();
    t.second = utc.time().second();
    t.millisecond = utc.time().msec();
    return t;
}

CefCookie toCefCookie(const QNetworkCookie &c)
{
    CefCookie out;
    out.name = QString::fromUtf8(c.name());
    out.value = QString::fromUtf8(c.value());
    out.domain = c.domain();
    out.path = c.path();
    out.secure = c.isSecure();
    out.httponly = c.isHttpOnly();
    out.has_expires = !c.isSessionCookie();
    // A session cookie has no expiry date to convert, so expires is left untouched.
    if (out.has_expires)
        out.expires = toCefTime(c.expirationDate());
    return out;
}

// Whether a request to url would send cookie c (domain and path rules).
bool matchesUrl(const QNetworkCookie &c, const QUrl &url)
{
    const QString host = url.host().toLower();
    QString domain = c.domain().toLower();
    bool domainOk;
    if (domain.startsWith(QLatin1Char('.'))) {
        domain = domain.mid(1);
        // The dot is put back for the suffix test: .example.com matches example.com and
        // a.example.com, but not badexample.com. A domain without a leading dot matches that host
        // alone.
        domainOk = host == domain || host.endsWith(QLatin1Char('.') + domain);
    } else {
        domainOk = host == domain;
    }
    if (!domainOk)
        return false;
    // An empty path counts as the root; otherwise a URL without a trailing slash would miss
    // cookies whose path is /.
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QString cookiePath = c.path().isEmpty() ? QStringLiteral("/") : c.path();
    return path.startsWith(cookiePath);
}

// The store reports a cookie set again as two changes, its old copy removed and then the new one
// added, and other work can run between the two. A visit waits until every removal of a cookie
// the mirror held has been followed by its new copy, so that it never shows a store without a
// cookie that was only being replaced. A removal not followed within kSettleMs was a deletion,
// and no visit waits longer than kSettleMs.
constexpr int kSettleMs = 200;

// Removals not yet explained and the visits waiting on them, each stamped with its arrival time.
// Entries are appended, which keeps both lists sorted by time.
struct Settling
{
    struct Removal
    {
        QNetworkCookie cookie;
        qint64 at;
    };
    struct Visit
    {
        std::function<void()> run;
        qint64 at;
    };
    std::vector<Removal> removals;
    std::vector<Visit> visits;
    // The application object owns the timer; QPointer turns null when it is destroyed, while this
    // static state can live on.
    QPointer<QTimer> timer;
};

qint64 monotonicMs()
{
    // A steady clock keeps changes of the system time from stretching or cutting short a wait.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Settling &settling()
{
    static Settling s;
    return s;
}

void runWaitingVisits()
{
    Settling &s = settling();
    // Visits run client code, so the list is detached first; a visit queued meanwhile goes into
    // the emptied list and does not disturb this loop.
    const auto visits = std::move(s.visits);
    s.visits.clear();
    for (const auto &visit : visits)
        visit.run();
}

// Drops the removals that turned out to be deletions and runs the waiting visits once none is
// left or the first of them has waited long enough; otherwise looks again when one of them is due.
void settle()
{
    Settling &s = settling();
    const qint64 now = monotonicMs();
    s.removals.erase(
        std::remove_if(s.removals.begin(), s.removals.end(),
                       [now](const Settling::Removal &r) { return now - r.at >= kSettleMs; }),
        s.removals.end());
    // Once the oldest visit is due, the younger ones run with it.
    if (s.removals.empty() || (!s.visits.empty() && now - s.visits.front().at >= kSettleMs))
        runWaitingVisits();
    if (!s.timer)
        return;
    if (s.removals.empty() && s.visits.empty()) {
        s.timer->stop();
        return;
    }
    // Both lists are in arrival order: their first entries are the next ones due.
    qint64 first = std::numeric_limits<qint64>::max();
    if (!s.removals.empty())
        first = s.removals.front().at;
    if (!s.visits.empty())
        first = qMin(first, s.visits.front().at);
    // Example: removals at 1000 and 1150 ms, a visit at 1050. At 1200 the first removal is dropped
    // and the timer is set to 1050 + 200 - 1200 = 50 ms; at 1250 the visit runs although the
    // second removal is still open.
    s.timer->start(int(qMax<qint64>(1, first + kSettleMs - now)));
}

void whenSettled(std::function<void()> visit)
{
    Settling &s = settling();
    if (s.removals.empty()) {
        visit();
        return;
    }
    // No timer is started here: the pending removal already has one running, and it fires no later
    // than this visit is due.
    s.visits.push_back({ std::move(visit), monotonicMs() });
}

class CookieManagerImpl : public CefCookieManager
{
public:
    bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override
    {
        if (!visitor || !EngineContext::instance().running)
            return false;
        // The visit runs later on the UI thread, over the store as it is then.
        postToUi([visitor]() { whenSettled([visitor]() { visit(visitor); }); });
        return true;
    }

    static void visit(const CefRefPtr<CefCookieVisitor> &visitor)
    {
        EngineContext &ctx = EngineContext::instance();
        // A copy, because deleteOne erases from the mirror during the loop. Index and total
        // therefore keep counting the cookies present at the start.
        const std::vector<QNetworkCookie> snapshot = ctx.cookies;
        const int total = static_cast<int>(snapshot.size());
        for (int i = 0; i < total; ++i) {
            bool deleteCookie = false;
            const bool more = visitor->Visit(toCefCookie(snapshot[i]), i, total, deleteCookie);
            // Done before the test of more, so a visitor can delete a cookie and stop in the same
            // call.
            if (deleteCookie)
                deleteOne(snapshot[i]);
            if (!more)
                break;
        }
    }

    bool DeleteCookies(const CefString &url, const CefString &cookie_name,
                       CefRefPtr<CefDeleteCookiesCallback> callback) override
    {
        EngineContext &ctx = EngineContext::instance();
        if (!ctx.running || !ctx.profile)
            return false;
        const QUrl target(url.toQString());
        if (!url.empty() && !target.isValid())
            return false;
        const QString name = cookie_name.toQString();
        // An empty URL or name places no restriction: a name alone deletes that cookie on every
        // host, and both empty clears everything.
        postToUi([target, name, callback, all = url.empty() && name.isEmpty()]() {
            EngineContext &c = EngineContext::instance();
            int deleted = 0;
            if (all) {
                deleted = static_cast<int>(c.cookies.size());
                // The profile is tested again because it may have gone between the call and this
                // posted work.
                if (c.profile)
                    c.profile->cookieStore()->deleteAllCookies();
                c.cookies.clear();
            } else {
                const std::vector<QNetworkCookie> snapshot = c.cookies;
                for (const QNetworkCookie &cookie : snapshot) {
                    if (!name.isEmpty() && QString::fromUtf8(cookie.name()) != name)
                        continue;
                    if (!target.isEmpty() && !matchesUrl(cookie, target))
                        continue;
                    deleteOne(cookie);
                    ++deleted;
                }
            }
            if (callback)
                callback->OnComplete(deleted);
        });
        return true;
    }

    bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override
    {
        if (!EngineContext::instance().running)
            return false;
        if (callback)
            postToUi([callback]() { callback->OnComplete(); });
        return true;
    }

    // Forgetting the cookie at once means the store's later removal signal finds nothing in the
    // mirror, so the deletion does not hold up visits.
    static void deleteOne(const QNetworkCookie &cookie)
    {
        EngineContext &ctx = EngineContext::instance();
        if (ctx.profile)
            ctx.profile->cookieStore()->deleteCookie(cookie);
        forget(cookie);
    }

    static void forget(const QNetworkCookie &cookie)
    {
        auto &list = EngineContext::instance().cookies;
        // Name, domain and path identify a cookie; a different value or expiry still counts as the
        // same one.
        list.erase(
            std::remove_if(list.begin(), list.end(),
                           [&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); }),
            list.end());
    }

private:
    IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

} // namespace

void startCookieMirror(QQuickWebEngineProfile *profile)
{
    QWebEngineCookieStore *store = profile->cookieStore();
    Settling &s = settling();
    s.removals.clear();
    if (!s.timer) {
        s.timer = new QTimer(QCoreApplication::instance());
        s.timer->setSingleShot(true);
        QObject::connect(s.timer, &QTimer::timeout, &settle);
    }
    QObject::connect(
        store, &QWebEngineCookieStore::cookieAdded, store, [](const QNetworkCookie &cookie) {
            auto &list = EngineContext::instance().cookies;
            auto known = std::find_if(list.begin(), list.end(), [&](const QNetworkCookie &c) {
                return c.hasSameIdentifier(cookie);
            });
            // Overwriting a known cookie keeps one mirror entry per identifier. The mirror must be
            // updated before settle() below, which may run visits that read it.
            if (known != list.end())
                *known = cookie;
            else
                list.push_back(cookie);
            auto &removals = settling().removals;
            const auto replaced
                = std::remove_if(removals.begin(), removals.end(), [&](const Settling::Removal &r) {
                      return r.cookie.hasSameIdentifier(cookie);
                  });
            if (replaced != removals.end()) {
                removals.erase(replaced, removals.end());
                settle();
            }
        });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                     [](const QNetworkCookie &cookie) {
                         // The layer's own deletions are gone from the mirror already.
                         const auto &list = EngineContext::instance().cookies;
                         const size_t held = list.size();
                         CookieManagerImpl::forget(cookie);
                         if (list.size() == held)
                             return;
                         Settling &s = settling();
                         s.removals.push_back({ cookie, monotonicMs() });
                         // A running timer is already set for an earlier entry; restarting it
                         // would push that one back.
                         if (s.timer && !s.timer->isActive())
                             s.timer->start(kSettleMs);
                     });
    // Comes after the connections because the stored cookies are reported through cookieAdded.
    store->loadAllCookies();
}

void stopCookieMirror()
{
    // Waiting visits see the store as the mirror last knew it.
    Settling &s = settling();
    // With the removals gone nothing is left to wait for, so the queued visits run now and their
    // visitors are not dropped.
    s.removals.clear();
    if (s.timer)
        s.timer->stop();
    runWaitingVisits();
}

} // namespace internal
} // namespace tevcef

CefRefPtr<CefCookieManager>
CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback)
{
    using tevcef::internal::EngineContext;
    if (!EngineContext::instance().running)
        return nullptr;
    // Created on the first call made while the engine runs, then shared by later callers.
    static CefRefPtr<CefCookieManager> manager = new tevcef::internal::CookieManagerImpl;
    if (callback)
        tevcef::internal::postToUi([callback]() { callback->OnComplete(); });
    return manager;
}
