/*
 * Hosts the browser window inside a Qt widget and forwards page commands to the engine. Most
 * commands go through browserOf(), which follows the chain from window to handler to browser and
 * gives null when a link is missing, so callers test its result before use. Cookie and message
 * calls stop at the window or its handler and need no browser reference here. Cookie results come
 * back later through cookiesVisited(), which fills the list that visitedCookies() returns.
 */
#include "QCefView.h"

#include "CCefWindow.h"
#include "PInstallSettings.h"

#include "include/cef_browser.h"

#include <plog/Log.h>

#include <QGridLayout>

#include <cmath>

namespace {

// The view's main browser, or null while the window, its handler or the browser is missing.
CefRefPtr<CefBrowser> browserOf(const QPointer<CCefWindow> &window)
{
    if (!window || !window->cefViewHandler())
        return nullptr;
    return window->cefViewHandler()->GetBrowser();
}

} // namespace

// createWindowContainer() wraps the native window in a widget that the layout can size, and the
// container takes ownership of the window. Zero margins let the page fill the whole view.
QCefView::QCefView(QString url, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QGridLayout();
    layout->setContentsMargins(0, 0, 0, 0);

    m_window = new CCefWindow(url, this, window()->windowHandle());
    if (QWidget *container = QWidget::createWindowContainer(m_window, this))
        layout->addWidget(container);
    setLayout(layout);
}

// Deletes the window while this object's members still exist, rather than leaving it to the
// container, which the QWidget base destroys later. As the container may already have deleted the
// window, the guarded pointer is tested first.
QCefView::~QCefView()
{
    if (m_window)
        delete m_window.data();
    m_window.clear();
}

void QCefView::navigateToString(const QString &content, const QString &url)
{
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window)) {
        if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
            frame->LoadString(CefString(content), CefString(url));
    }
}

void QCefView::navigateToUrl(const QString &url)
{
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window)) {
        if (CefRefPtr<CefFrame> frame = browser->GetMainFrame())
            frame->LoadURL(CefString(url));
    }
}

bool QCefView::browserCanGoBack()
{
    CefRefPtr<CefBrowser> browser = browserOf(m_window);
    return browser && browser->CanGoBack();
}

bool QCefView::browserCanGoForward()
{
    CefRefPtr<CefBrowser> browser = browserOf(m_window);
    return browser && browser->CanGoForward();
}

void QCefView::browserGoBack()
{
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window))
        browser->GoBack();
}

void QCefView::browserGoForward()
{
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window))
        browser->GoForward();
}

bool QCefView::browserIsLoading()
{
    CefRefPtr<CefBrowser> browser = browserOf(m_window);
    return browser && browser->IsLoading();
}

void QCefView::browserReload()
{
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window))
        browser->Reload();
}

void QCefView::browserStopLoad()
{
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window))
        browser->StopLoad();
}

void QCefView::GetAllCookies()
{
    if (m_window && m_window->cefViewHandler())
        m_window->cefViewHandler()->GetAllCookies();
}

QList<QCefCookie> QCefView::visitedCookies() const
{
    return m_visitedCookies;
}

// The list is stored before the hook runs, so an override of onGetAllCookie() can call
// visitedCookies() and get the cookies that belong to the string it was given.
void QCefView::cookiesVisited(const QString &cookie, const QList<QCefCookie> &cookies)
{
    m_visitedCookies = cookies;
    onGetAllCookie(cookie);
}

bool QCefView::isWarehouseCookieDomain(const QString &domain)
{
    return isWarehouseCookieDomain(domain, PInstallSettings::value(PInstallKeys::CookieDomain));
}

bool QCefView::isWarehouseCookieDomain(const QString &domain, const QString &cookieDomain)
{
    // The comparison is exact, so a leading dot or a different letter case makes two domains
    // differ. The empty test keeps a cookie without a domain from matching an empty setting.
    return !cookieDomain.isEmpty() && domain == cookieDomain;
}

void QCefView::clearCookies()
{
    if (m_window)
        m_window->ClearCookies();
}

unsigned long long QCefView::getCefWinId()
{
    return m_window ? static_cast<unsigned long long>(*m_window) : 0;
}

void QCefView::SetZoomLevel(double factor)
{
    // The lower bound also keeps zero and negative factors away from the logarithm below. Factor
    // 1.0 gives level 0, 1.2 gives level 1, and the limits 0.25 and 5.0 give about -7.6 and 8.83.
    if (factor < 0.25 || factor > 5.0)
        return;
    if (!m_window)
        return;

    // Each engine zoom level is a factor of 1.2.
    const double level = std::log(factor) / 0.1823215567939546;
    if (CefRefPtr<CefBrowser> browser = browserOf(m_window)) {
        if (CefRefPtr<CefBrowserHost> host = browser->GetHost())
            host->SetZoomLevel(level);
    }
}

// A browser from browserOf() implies that the window and its handler exist, which is why m_window
// is used below without another test.
void QCefView::browserShowDevTool()
{
    CefRefPtr<CefBrowser> browser = browserOf(m_window);
    if (!browser)
        return;
    CefRefPtr<CefBrowserHost> host = browser->GetHost();
    if (!host)
        return;

    CefWindowInfo windowInfo;
    CefBrowserSettings settings;
    // The point asks the tools to inspect the page element at (100, 100).
    host->ShowDevTools(windowInfo, m_window->cefViewHandler(), settings, CefPoint(100, 100));
}

void QCefView::sendToWeb(const QString &msg)
{
    if (m_window && m_window->cefViewHandler())
        m_window->cefViewHandler()->SendToWeb(CefString(msg));
}

// The log line carries the message name but not its data, and is written even when there is no
// window or handler to send through.
void QCefView::sendToWeb(const QString &name, const QString &data)
{
    PLOG_RECORD(plog::error) << static_cast<const void *>(m_window.data()) << " sendToWeb " << name;
    if (m_window && m_window->cefViewHandler())
        m_window->cefViewHandler()->SendToWeb(CefString(name), CefString(data));
}
