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

bool CCookieVisitor::Visit(const CefCookie &cookie, int count, int total, bool &deleteCookie)
{
    if (count == 0)
        m_cookies.clear();

    const QString name = cookie.name.toQString();
    const QString value = cookie.value.toQString();
    const QString domain = cookie.domain.toQString();

    // A cookie without name, value or domain adds nothing, but a last one still ends the visit.
    if (!name.isEmpty() && !value.isEmpty() && !domain.isEmpty()) {
        if (name == QLatin1String(kAccountCookie) && domain == m_cookieDomain) {
            runOnUiThread([view = m_view, value]() {
                PLOG_RECORD(plog::error)
                    << static_cast<const void *>(view.data()) << " UserId accountId " << value;
                if (!view.isNull())
                    view->sendToWeb(QStringLiteral("UserId"), value);
            });
        }
        m_cookies += name + QLatin1Char('=') + value + QLatin1String("; ");
    }

    if (count + 1 == total) {
        if (!m_cookies.isEmpty()) {
            const QString cookies = m_cookies;
            runOnUiThread([view = m_view, cookies]() {
                if (!view.isNull())
                    view->onGetAllCookie(cookies);
            });
        }
        m_cookies.clear();
    }
    return true;
}
