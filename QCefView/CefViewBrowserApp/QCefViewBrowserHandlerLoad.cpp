// Load callbacks: state, start, end, and the error page of a failed load.
#include "QCefViewBrowserHandler.h"

#include "BrowserHandlerRules.h"
#include "QCefView.h"

#include "include/wrapper/cef_helpers.h"

#include <plog/Log.h>

void QCefViewBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       int httpStatusCode)
{
    CEF_REQUIRE_UI_THREAD();
    // The engine reports the end of each frame and the frame is not examined, so a page with two
    // subframes can call the hook up to three times.
    if (isViewAlive())
        m_hostWidget->onLoadEnd(httpStatusCode);
}

void QCefViewBrowserHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading,
                                                  bool canGoBack, bool canGoForward)
{
    CEF_REQUIRE_UI_THREAD();
    // This state covers the browser as a whole, not a single frame. The back and forward flags are
    // not passed on.
    if (isViewAlive())
        m_hostWidget->onLoadStateChange(isLoading);
}

void QCefViewBrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         TransitionType transition_type)
{
    CEF_REQUIRE_UI_THREAD();
    if (isViewAlive())
        m_hostWidget->onLoadStart();
}

void QCefViewBrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         ErrorCode errorCode, const CefString &errorText,
                                         const CefString &failedUrl)
{
    CEF_REQUIRE_UI_THREAD();
    const QString url = failedUrl.toQString();
    PLOG_RECORD(plog::verbose) << "QCefViewBrowserHandler::OnLoadError, ErrorCode:"
                               << static_cast<int>(errorCode) << ",failedUrl:" << url;
    // For a code that showsErrorPage rejects, neither the page nor the view's hook is touched;
    // only the log line above records the failure.
    if (!browserrules::showsErrorPage(errorCode))
        return;

    const QString text = errorText.toQString();
    // The text is loaded into the frame that failed, under the failed URL, so a failing subframe
    // does not replace the whole page.
    if (frame)
        frame->LoadString(CefString(browserrules::errorPage(url, text, errorCode)), failedUrl);
    if (isViewAlive())
        m_hostWidget->onLoadError(errorCode, text, url);
}
