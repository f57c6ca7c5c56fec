// Navigation, pop-ups, URL scheme routing, renderer crashes, and the video playback links the
// routing hands on.
#include "QCefViewBrowserHandler.h"

#include "BrowserHandlerRules.h"
#include "PVideoPlayLink.h"
#include "QCefView.h"

#include "include/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"

#include <plog/Log.h>

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

#include <chrono>

using namespace browserrules;

namespace {

// The words are joined to QString log lines with +, which needs text rather than a bare bool.
const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// Milliseconds on the steady clock, which changes to the wall clock do not move. Its zero point is
// arbitrary, so a value has meaning only beside another one taken in the same run.
// OnRenderProcessTerminated() passes it to the reload limiter.
int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Carries out the route that routeOf() picks and reports whether the URL is used up.
// OnBeforePopup() and OnBeforeBrowse() pass a true answer on to the engine, which cancels the
// pop-up or navigation, so a link handed to another program does not also load as a page.
bool QCefViewBrowserHandler::routeSchemeUrl(const QString &url)
{
    // There is no default label, so a compiler with switch warnings on can point out a Route value
    // that has no case here.
    switch (routeOf(url)) {
    case Route::DesktopOpener:
        // TolerantMode lets QUrl repair slips such as a raw space or a stray percent sign. The
        // result of openUrl() is not examined: the link counts as handled even if the desktop
        // could not open it.
        QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
        return true;
    case Route::NativePlay:
        openNvrNativePlay(url);
        return true;
    case Route::CloudPlay:
        openNvrCloudPlay(url);
        return true;
    case Route::None:
        break;
    }
    return false;
}

// For CEF, true suppresses the pop-up and false lets the engine create it. The order of the tests
// matters: a download goes to the engine before scheme routing sees it, and what neither claims is
// offered to the host widget, with the engine's own window suppressed.
bool QCefViewBrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           const CefString &target_url,
                                           const CefString &target_frame_name,
                                           WindowOpenDisposition target_disposition,
                                           bool user_gesture, const CefPopupFeatures &popupFeatures,
                                           CefWindowInfo &windowInfo, CefRefPtr<CefClient> &client,
                                           CefBrowserSettings &settings, bool *no_javascript_access)
{
    CEF_REQUIRE_UI_THREAD();
    const QString targetUrl = target_url.toQString();
    const QString frameName = target_frame_name.toQString();
    const QString frameUrl = frame ? frame->GetURL().toQString() : QString();
    qDebug().noquote() << QStringLiteral("user_gesture:") + boolText(user_gesture)
            + QStringLiteral(",target_disposition:") + QString::number(target_disposition)
            + QStringLiteral(",target_url:") + targetUrl + QStringLiteral(",frame_url:") + frameUrl;

    const bool download = isDownloadPopup(targetUrl);
    // Must come before m_hostWidget is used below. Without a live view the engine keeps its
    // default handling, and no link is routed either.
    if (!isViewAlive())
        return false;
    if (download) {
        // The engine opens the pop-up and its response becomes a download.
        PLOG_RECORD(plog::verbose) << "popup download,target_url:" << targetUrl;
        return false;
    }

    qDebug().noquote() << QStringLiteral("strUrl:") + targetUrl;
    if (routeSchemeUrl(targetUrl))
        return true;

    PLOG_RECORD(plog::verbose) << "manual popup page,target_url:" << targetUrl;
    m_hostWidget->onBeforePopup(targetUrl, frameName);
    return true;
}

// Gives every navigation reported here the same scheme routing as a pop-up. Frame, gesture and
// redirect flag do not influence the answer, so a redirect to a routed link is taken over just
// like a click; true cancels the navigation.
bool QCefViewBrowserHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request, bool user_gesture,
                                            bool is_redirect)
{
    CEF_REQUIRE_UI_THREAD();
    const QString url = request ? request->GetURL().toQString() : QString();
    qDebug().noquote() << QStringLiteral("QCefViewBrowserHandler::OnBeforeBrowse, request_url:")
            + url + QStringLiteral(",user_gesture:") + boolText(user_gesture)
            + QStringLiteral(",is_redirect:") + boolText(is_redirect);
    return routeSchemeUrl(url);
}

// CEF asks here about navigations meant for another tab, such as a Ctrl+click on a link. True
// cancels them, so such a request ends with the log line.
bool QCefViewBrowserHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefFrame> frame,
                                              const CefString &target_url,
                                              WindowOpenDisposition target_disposition,
                                              bool user_gesture)
{
    CEF_REQUIRE_UI_THREAD();
    qDebug().noquote() << QStringLiteral("QCefViewBrowserHandler::OnOpenURLFromTab, target_url:")
            + target_url.toQString() + QStringLiteral(",target_disposition:")
            + QString::number(target_disposition) + QStringLiteral(",user_gesture:")
            + boolText(user_gesture);
    return true;
}

CefRequestHandler::ReturnValue QCefViewBrowserHandler::OnBeforeResourceLoad(
    CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
    CefRefPtr<CefRequestCallback> callback)
{
    // Lets the request proceed at once; the callback would be needed only for a deferred answer.
    return RV_CONTINUE;
}

bool QCefViewBrowserHandler::OnResourceResponse(CefRefPtr<CefBrowser> browser,
                                                CefRefPtr<CefFrame> frame,
                                                CefRefPtr<CefRequest> request,
                                                CefRefPtr<CefResponse> response)
{
    // False lets the response through as it is; true would tell CEF that the request was changed
    // and must be restarted.
    return false;
}

// Reloads the main frame after its renderer has died, as long as m_crashReloads permits it. The
// limiter stops a page that kills its renderer on every load from reloading without end. The
// posted task holds its own reference to the frame, which keeps the object alive until the task
// runs, and it reads the URL again at that moment.
void QCefViewBrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                                       TerminationStatus status)
{
    CEF_REQUIRE_UI_THREAD();
    if (!browser)
        return;
    CefRefPtr<CefFrame> mainFrame = browser->GetMainFrame();
    if (!mainFrame)
        return;
    const QString url = mainFrame->GetURL().toQString();
    // Asked after the null checks, so a report without a browser or main frame does not reach the
    // limiter.
    if (!m_crashReloads.allowReload(monotonicMs())) {
        PLOG_RECORD(plog::error) << "render process terminated again (status "
                                 << static_cast<int>(status)
                                 << "), reloads exhausted, not reloading:" << url;
        return;
    }
    PLOG_RECORD(plog::verbose) << "render process terminated (status " << static_cast<int>(status)
                               << "), reloading:" << url;
    // Posted: the engine starts no navigation from inside its termination report.
    CefPostTask(TID_UI, [mainFrame]() { mainFrame->LoadURL(mainFrame->GetURL()); });
}

void QCefViewBrowserHandler::openNvrNativePlay(QString url)
{
    PVideoPlayLink::playNative(url);
}

void QCefViewBrowserHandler::openNvrCloudPlay(QString url)
{
    PVideoPlayLink::playCloud(url);
}

// The results come back through the reference parameters, so the caller supplies the variables and
// reads them after the call.
bool QCefViewBrowserHandler::getNvrInfo(QString reply, QString &ip, QString &user,
                                        QString &password, int &channel, QString &error)
{
    return PVideoPlayLink::readCameraInfo(reply, ip, user, password, channel, error);
}
