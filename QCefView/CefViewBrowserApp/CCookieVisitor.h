#pragma once

#include "include/cef_cookie.h"

#include <QPointer>
#include <QString>

class QCefView;

// Visits the engine's cookies for one GetAllCookies request: builds the cookie string
// ("name=value; " per cookie, in visiting order) and hands it to the view's onGetAllCookie after
// the last cookie; the account cookie of the warehouse system's cookie domain is sent to the
// view's renderer as "UserId". The engine may visit on any thread: what reaches the view runs on
// the UI thread, while the view is alive.
class CCookieVisitor : public CefCookieVisitor
{
public:
    explicit CCookieVisitor(const QPointer<QCefView> &view);

    bool Visit(const CefCookie &cookie, int count, int total, bool &deleteCookie) override;

private:
    QString m_cookies;
    QPointer<QCefView> m_view;
    QString m_cookieDomain;

    IMPLEMENT_REFCOUNTING(CCookieVisitor);
};
