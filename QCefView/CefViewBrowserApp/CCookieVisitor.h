#pragma once

#include "include/cef_cookie.h"

#include "QCefView.h"

#include <QList>
#include <QPointer>
#include <QString>

// Visits the engine's cookies for one GetAllCookies request: builds the cookie string
// ("name=value; " per cookie, in visiting order) and hands it with each pair's domain to the
// view (QCefView::cookiesVisited) after the last cookie; a visit that finds no cookie (the engine
// then never calls Visit) delivers the empty string when the visitor goes. The account cookie of
// the warehouse system's cookie domain is sent to the view's renderer as "UserId". The engine may
// visit on any thread: what reaches the view runs on the UI thread, while the view is alive.
class CCookieVisitor : public CefCookieVisitor
{
public:
    explicit CCookieVisitor(const QPointer<QCefView> &view);

    ~CCookieVisitor() override;

    bool Visit(const CefCookie &cookie, int count, int total, bool &deleteCookie) override;
    // The visit was refused: nothing is delivered.
    void cancel();

private:
    void deliver();

    bool m_done = false;
    QString m_cookies;
    QList<QCefCookie> m_pairs;
    QPointer<QCefView> m_view;
    QString m_cookieDomain;

    IMPLEMENT_REFCOUNTING(CCookieVisitor);
};
