/*
 * Gathers cookies while the engine calls Visit, then hands copies of the whole collection to the
 * view on the UI thread. deliver() is reached from the last Visit or from the destructor, and
 * m_done keeps the destructor from delivering twice or after cancel(). The account cookie is sent
 * separately as soon as it is met, ahead of the collection.
 */
#include "CCookieVisitor.h"

#include "PInstallSettings.h"
#include "QCefView.h"

#include "include/cef_closure_task.h"

#include <plog/Log.h>

#include <functional>

namespace {

const char kAccountCookie[] = "accountId";

// The view lives on the UI thread: it is only looked at there.
void runOnUiThread(std::function<void()> fn)
{
    if (CefCurrentlyOn(TID_UI))
        fn();
    else
        CefPostTask(TID_UI, std::move(fn));
}

} // namespace

CCookieVisitor::CCookieVisitor(const QPointer<QCefView> &view)
    : m_view(view), m_cookieDomain(PInstallSettings::value(PInstallKeys::CookieDomain))
{
}

CCookieVisitor::~CCookieVisitor()
{
    // Also covers a visit that ended before its last cookie: what was gathered so far is
    // delivered.
    if (!m_done)
        deliver();
}

void CCookieVisitor::cancel()
{
    m_done = true;
}

void CCookieVisitor::deliver()
{
    m_done = true;
    // Captures copies, because the members are cleared right below and this visitor may be gone
    // when the task runs.
    runOnUiThread([view = m_view, cookies = m_cookies, pairs = m_pairs]() {
        if (!view.isNull())
            view->cookiesVisited(cookies, pairs);
    });
    m_cookies.clear();
    m_pairs.clear();
}

bool CCookieVisitor::Visit(const CefCookie &cookie, int count, int total, bool &deleteCookie)
{
    if (count == 0) {
        m_cookies.clear();
        m_pairs.clear();
    }

    const QString name = cookie.name.toQString();
    const QString value = cookie.value.toQString();
    const QString domain = cookie.domain.toQString();

    // A cookie without name, value or domain adds nothing, but a last one still ends the visit.
    if (!name.isEmpty() && !value.isEmpty() && !domain.isEmpty()) {
        if (name == QLatin1String(kAccountCookie)
            && QCefView::isWarehouseCookieDomain(domain, m_cookieDomain)) {
            runOnUiThread([view = m_view, value]() {
                PLOG_RECORD(plog::error)
                    << static_cast<const void *>(view.data()) << " UserId accountId " << value;
                if (!view.isNull())
                    view->sendToWeb(QStringLiteral("UserId"), value);
            });
        }
        m_cookies += name + QLatin1Char('=') + value + QLatin1String("; ");
        m_pairs.append(QCefCookie{ name, value, domain });
    }

    // The count starts at 0, so of three cookies the call with count 2 delivers.
    if (count + 1 == total)
        deliver();
    // True asks for the next cookie; deleteCookie is left as it came in.
    return true;
}
