#include "engine_internal.h"
#include "include/cef_cookie.h"

#include <QDateTime>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>

namespace tevcef {
namespace internal {

namespace {

cef_time_t toCefTime(const QDateTime &when)
{
    cef_time_t t;
    const QDateTime utc = when.toUTC();
    t.year = utc.date().year();
    t.month = utc.date().month();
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
        domainOk = host == domain || host.endsWith(QLatin1Char('.') + domain);
    } else {
        domainOk = host == domain;
    }
    if (!domainOk)
        return false;
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QString cookiePath = c.path().isEmpty() ? QStringLiteral("/") : c.path();
    return path.startsWith(cookiePath);
}

class CookieManagerImpl : public CefCookieManager
{
public:
    bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override
    {
        if (!visitor || !EngineContext::instance().running)
            return false;
        // The visit runs later on the UI thread, over the store as it is then.
        postToUi([visitor]() {
            EngineContext &ctx = EngineContext::instance();
            const std::vector<QNetworkCookie> snapshot = ctx.cookies;
            const int total = static_cast<int>(snapshot.size());
            for (int i = 0; i < total; ++i) {
                bool deleteCookie = false;
                const bool more = visitor->Visit(toCefCookie(snapshot[i]), i, total, deleteCookie);
                if (deleteCookie)
                    deleteOne(snapshot[i]);
                if (!more)
                    break;
            }
        });
        return true;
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
        postToUi([target, name, callback, all = url.empty() && name.isEmpty()]() {
            EngineContext &c = EngineContext::instance();
            int deleted = 0;
            if (all) {
                deleted = static_cast<int>(c.cookies.size());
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
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                     [](const QNetworkCookie &cookie) {
                         auto &list = EngineContext::instance().cookies;
                         for (QNetworkCookie &c : list) {
                             if (c.hasSameIdentifier(cookie)) {
                                 c = cookie;
                                 return;
                             }
                         }
                         list.push_back(cookie);
                     });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                     [](const QNetworkCookie &cookie) { CookieManagerImpl::forget(cookie); });
    store->loadAllCookies();
}

} // namespace internal
} // namespace tevcef

CefRefPtr<CefCookieManager>
CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback)
{
    using tevcef::internal::EngineContext;
    if (!EngineContext::instance().running)
        return nullptr;
    static CefRefPtr<CefCookieManager> manager = new tevcef::internal::CookieManagerImpl;
    if (callback)
        tevcef::internal::postToUi([callback]() { callback->OnComplete(); });
    return manager;
}
