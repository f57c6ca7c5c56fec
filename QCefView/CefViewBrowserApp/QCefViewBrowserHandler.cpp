/*
 * Tracks the browsers of one view from creation to close and passes close requests on to them. The
 * first browser created becomes the main one; later pop-ups go into a list that they leave again
 * in OnBeforeClose. When the main browser closes, the remaining pop-ups are closed by force.
 * CCefManager hears of each creation and each close, so those two calls must stay paired. The main
 * browser and its identifier are read under the mutex, while the pop-up list has no lock and
 * relies on the closing methods moving themselves to the UI thread.
 */
#include "QCefViewBrowserHandler.h"

#include "CCefManager.h"
#include "CCookieVisitor.h"
#include "QCefView.h"

#include "include/cef_closure_task.h"
#include "include/cef_cookie.h"
#include "include/wrapper/cef_helpers.h"

#include <plog/Log.h>

#include <QDebug>

QCefViewBrowserHandler::QCefViewBrowserHandler(QCefView *view) : m_hostWidget(view) { }

QCefViewBrowserHandler::~QCefViewBrowserHandler()
{
    m_popupBrowsers.clear();
    m_hostWidget.clear();
    m_mainBrowser = nullptr;
}

CefRefPtr<CefBrowser> QCefViewBrowserHandler::GetBrowser() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mainBrowser;
}

int QCefViewBrowserHandler::GetBrowserId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_browserId;
}

bool QCefViewBrowserHandler::IsClosing() const
{
    return m_isClosing;
}

void QCefViewBrowserHandler::setHostWidget(QCefView *view)
{
    m_hostWidget = view;
}

void QCefViewBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    CEF_REQUIRE_UI_THREAD();
    CCefManager::getInstance()->OnBrowserCreated();

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A browser becomes the main one only while this slot is empty, so a pop-up created later
        // cannot replace it.
        if (!m_mainBrowser) {
            m_mainBrowser = browser;
            // The identifier is kept after m_mainBrowser is cleared, so pop-ups that close later
            // are still told apart from the main browser.
            m_browserId = browser->GetIdentifier();
            return;
        }
    }

    if (browser->IsPopup()) {
        m_popupBrowsers.push_back(browser);
        // Posted as a task, so the focus moves only after this creation callback has returned.
        CefPostTask(TID_UI, [browser]() { browser->GetHost()->SetFocus(true); });
    }
}

bool QCefViewBrowserHandler::DoClose(CefRefPtr<CefBrowser> browser)
{
    CEF_REQUIRE_UI_THREAD();
    qDebug() << "do tab close";

    // Returning false for a pop-up lets the engine carry on with its normal window close.
    if (GetBrowserId() != browser->GetIdentifier())
        return false;

    m_isClosing = true;
    if (isViewAlive()) {
        // The host closes the view, and with its window the browser.
        m_hostWidget->doClose();
        // True tells the engine that the close is handled here, so it sends the window no close
        // request of its own.
        return true;
    }
    return false;
}

void QCefViewBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    CEF_REQUIRE_UI_THREAD();

    if (GetBrowserId() == browser->GetIdentifier()) {
        // Must run before the lock is taken: a pop-up that closes at once re-enters OnBeforeClose,
        // whose GetBrowserId locks the same non-recursive mutex and would deadlock.
        CloseAllPopupBrowsers(true);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mainBrowser = nullptr;
    } else if (browser->IsPopup()) {
        for (auto it = m_popupBrowsers.begin(); it != m_popupBrowsers.end(); ++it) {
            if ((*it)->IsSame(browser)) {
                // Erasing invalidates the iterator, so the loop has to end here.
                m_popupBrowsers.erase(it);
                break;
            }
        }
    }

    CCefManager::getInstance()->OnBrowserClosed();
}

void QCefViewBrowserHandler::CloseAllPopupBrowsers(bool forceClose)
{
    if (!CefCurrentlyOn(TID_UI)) {
        // The reference held by the task keeps the handler alive until the task has run.
        CefRefPtr<QCefViewBrowserHandler> self(this);
        CefPostTask(TID_UI, [self, forceClose]() { self->CloseAllPopupBrowsers(forceClose); });
        return;
    }

    // A copy: a pop-up that closes at once leaves the list in its OnBeforeClose.
    const std::list<CefRefPtr<CefBrowser>> popups = m_popupBrowsers;
    for (const auto &popup : popups)
        popup->GetHost()->CloseBrowser(forceClose);
}

void QCefViewBrowserHandler::CloseAllBrowsers(bool forceClose)
{
    if (!CefCurrentlyOn(TID_UI)) {
        CefRefPtr<QCefViewBrowserHandler> self(this);
        CefPostTask(TID_UI, [self, forceClose]() { self->CloseAllBrowsers(forceClose); });
        return;
    }

    CloseAllPopupBrowsers(forceClose);
    // GetBrowser has released the mutex by the time it returns, so a close that comes straight
    // back through DoClose can lock it again.
    if (CefRefPtr<CefBrowser> main = GetBrowser())
        main->GetHost()->CloseBrowser(forceClose);
}

void QCefViewBrowserHandler::GetAllCookies()
{
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (!manager)
        return;

    PLOG_RECORD(plog::verbose) << "----------------------GetAllCookies-";
    CefRefPtr<CCookieVisitor> visitor = new CCookieVisitor(m_hostWidget);
    // False means the cookies cannot be accessed and no visit will follow, so the visitor is
    // cancelled here.
    if (!manager->VisitAllCookies(visitor))
        visitor->cancel();
}
