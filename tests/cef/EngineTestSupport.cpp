#include "EngineTestSupport.h"

#include "include/cef_task.h"

#include <QGuiApplication>

namespace enginetest {

// The request is recorded before the decision, so a cancelled popup is listed as well. With no
// cancelPopup set the result is false and the popup goes ahead.
bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString &target_url, const CefString &target_frame_name,
                                    WindowOpenDisposition target_disposition, bool user_gesture,
                                    const CefPopupFeatures &popupFeatures,
                                    CefWindowInfo &windowInfo, CefRefPtr<CefClient> &client,
                                    CefBrowserSettings &settings, bool *no_javascript_access)
{
    popups.push_back(
        { target_url.toQString(), target_frame_name.toQString(), int(target_disposition) });
    events << QStringLiteral("beforePopup");
    return cancelPopup && cancelPopup(target_url.toQString());
}

void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> browser)
{
    // Nothing here removes an entry on close, so the list keeps holding closed browsers too;
    // isClosed tells them apart.
    browsers.push_back(browser);
    events << QStringLiteral("created:%1").arg(browser->GetIdentifier());
}

bool RecordingClient::DoClose(CefRefPtr<CefBrowser> browser)
{
    events << QStringLiteral("doClose:%1").arg(browser->GetIdentifier());
    // In CEF, false lets the close go on, while true means the client takes over closing the
    // window.
    return doCloseResult;
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> browser)
{
    // Only the id is kept; isClosed compares ids, not object pointers.
    closed.push_back(browser->GetIdentifier());
    events << QStringLiteral("beforeClose:%1").arg(browser->GetIdentifier());
}

bool RecordingClient::isClosed(CefRefPtr<CefBrowser> b) const
{
    // A null browser gives false, the same answer as for one that is still open.
    return b && std::find(closed.begin(), closed.end(), b->GetIdentifier()) != closed.end();
}

void RecordingClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading,
                                           bool canGoBack, bool canGoForward)
{
    events << QStringLiteral("loading:%1").arg(isLoading);
    loadingStates << QStringLiteral("%1 %2 %3").arg(isLoading).arg(canGoBack).arg(canGoForward);
}

void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  TransitionType transition_type)
{
    events << QStringLiteral("loadStart");
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                int httpStatusCode)
{
    // The frame is not checked, so the list can hold the status of a subframe next to that of the
    // main frame.
    loadEnds.push_back(httpStatusCode);
    events << QStringLiteral("loadEnd:%1").arg(httpStatusCode);
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  ErrorCode errorCode, const CefString &errorText,
                                  const CefString &failedUrl)
{
    loadErrors.push_back({ int(errorCode), errorText.toQString(), failedUrl.toQString() });
    events << QStringLiteral("loadError:%1").arg(int(errorCode));
}

bool RecordingClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request, bool user_gesture,
                                     bool is_redirect)
{
    const QString url = request->GetURL().toQString();
    beforeBrowse << url;
    // A subframe's URL goes into both lists; beforeBrowse alone does not tell which frame
    // navigated.
    if (!frame->IsMain())
        subFrameBrowse << url;
    events << QStringLiteral("beforeBrowse");
    // True cancels the navigation; an unset function lets it run.
    return cancelNavigation && cancelNavigation(url);
}

bool RecordingClient::OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const CefString &target_url,
                                       cef_window_open_disposition_t target_disposition,
                                       bool user_gesture)
{
    // The URL is filled in last, so a percent escape such as %20 in it is not taken for a place
    // marker by a later arg().
    openFromTab << QStringLiteral("%1 %2").arg(int(target_disposition)).arg(target_url.toQString());
    // True tells the engine not to go on with the request itself, so a test sees the entry but no
    // navigation from it.
    return true;
}

bool RecordingClient::GetAuthCredentials(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         bool isProxy, const CefString &host, int port,
                                         const CefString &realm, const CefString &scheme,
                                         CefRefPtr<CefAuthCallback> callback)
{
    // The thread has to be asked inside the callback, because the test reads the result later from
    // its own code.
    authOnUiThread = CefCurrentlyOn(TID_UI);
    authHost = host.toQString();
    authRealm = realm.toQString();
    authPort = port;
    events << QStringLiteral("auth");
    // True promises that the callback will be continued, now or later; false, also the result when
    // answerAuth is unset, gives up on credentials.
    return answerAuth && answerAuth(callback);
}

CefRequestHandler::ReturnValue
RecordingClient::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request,
                                      CefRefPtr<CefRequestCallback> callback)
{
    const QString url = request->GetURL().toQString();
    resourceLoads << QStringLiteral("%1 %2").arg(browser->GetIdentifier()).arg(url);
    // && binds tighter than ?:, so an unset blockResource yields RV_CONTINUE. The load is already
    // in resourceLoads even when it is cancelled.
    return blockResource && blockResource(url) ? RV_CANCEL : RV_CONTINUE;
}

void RecordingClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                                TerminationStatus status)
{
    terminations.push_back(int(status));
    events << QStringLiteral("terminated:%1").arg(int(status));
}

bool RecordingClient::OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                                       const CefString &message, const CefString &source, int line)
{
    consoleMessages << QStringLiteral("%1|%2|%3|%4")
                           .arg(int(level))
                           .arg(message.toQString(), source.toQString())
                           .arg(line);
    // True keeps the engine from also writing the message to its own console output.
    return true;
}

void RecordingClient::OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                                         const std::vector<CefString> &icon_urls)
{
    // Each callback becomes one entry with its full URL list, so a test can tell two updates from
    // one update with two icons.
    std::vector<QString> urls;
    for (const CefString &u : icon_urls)
        urls.push_back(u.toQString());
    favicons.push_back(urls);
}

void RecordingClient::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool on)
{
    fullscreen.push_back(on);
}

void RecordingClient::OnGotFocus(CefRefPtr<CefBrowser> browser)
{
    ++gotFocus;
}

void RecordingClient::OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next)
{
    ++tookFocus;
}

void RecordingClient::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString &url)
{
    addresses << url.toQString();
    if (addressChanged)
        addressChanged(browser, url.toQString());
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title)
{
    titles << title.toQString();
}

bool RecordingClient::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                                    CefEventHandle os_event, bool *is_keyboard_shortcut)
{
    // The first field marks the stage: true here, false in OnKeyEvent, so one list shows the order
    // of both.
    keys.push_back({ true, event });
    // When true, the key counts as handled here and goes no further to the page.
    return consumePreKeys;
}

bool RecordingClient::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                                 CefEventHandle os_event)
{
    keys.push_back({ false, event });
    return false;
}

void RecordingClient::OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefDownloadItem> download_item,
                                       const CefString &suggested_name,
                                       CefRefPtr<CefBeforeDownloadCallback> callback)
{
    suggestedName = suggested_name.toQString();
    lastDownload = download_item;
    events << QStringLiteral("beforeDownload");
    // Without answerDownload the callback is never continued, and CEF then does not carry out the
    // download.
    if (answerDownload)
        answerDownload(callback);
}

void RecordingClient::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                        CefRefPtr<CefDownloadItem> download_item,
                                        CefRefPtr<CefDownloadItemCallback> callback)
{
    lastDownload = download_item;
    // Progress updates that are neither complete nor cancelled refresh lastDownload but add no
    // event.
    if (download_item->IsComplete())
        events << QStringLiteral("downloadComplete");
    else if (download_item->IsCanceled())
        events << QStringLiteral("downloadCanceled");
}

void RecordingClient::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefContextMenuParams> params,
                                          CefRefPtr<CefMenuModel> model)
{
    events << QStringLiteral("menu:%1").arg(params->GetTypeFlags());
    // The edit runs before the ids are read, so menuIds shows the menu as changed by the test.
    if (editMenu)
        editMenu(model);
    // Holds the latest menu only; without the clear, ids of an earlier menu would mix in.
    menuIds.clear();
    for (int i = 0; i < model->GetCount(); ++i)
        menuIds.push_back(model->GetCommandIdAt(i));
}

bool RecordingClient::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefContextMenuParams> params, int command_id,
                                           EventFlags event_flags)
{
    menuCommand = command_id;
    events << QStringLiteral("menuCommand:%1").arg(command_id);
    return handleMenuCommand;
}

void RecordingClient::OnContextMenuDismissed(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame)
{
    menuDismissed = true;
    events << QStringLiteral("menuDismissed");
}

// The caller owns the window and must keep it while a browser is parented to it.
std::unique_ptr<QWindow> makeHostWindow(int width, int height)
{
    auto window = std::make_unique<QWindow>();
    window->resize(width, height);
    // Makes the native window at once, which gives winId a real handle for createBrowser.
    window->create();
    window->show();
    return window;
}

CefRefPtr<CefBrowser> createBrowser(CefRefPtr<RecordingClient> client, const QString &url,
                                    QWindow *parent)
{
    CefWindowInfo info;
    // The child takes the parent's size at this moment; a later resize is not followed here.
    // Without a parent the default window info is used.
    if (parent)
        info.SetAsChild(parent->winId(), 0, 0, parent->width(), parent->height());
    CefBrowserSettings settings;
    // Taken before the request, in case OnAfterCreated already runs inside CreateBrowser. With one
    // browser present, the wait below ends when the list reaches two.
    const size_t before = client->browsers.size();
    if (!CefBrowserHost::CreateBrowser(info, client.get(), url, settings, nullptr))
        return nullptr;
    // CreateBrowser only reports that the request was accepted; the browser object arrives through
    // OnAfterCreated.
    if (!waitFor([&] { return client->browsers.size() > before; }))
        return nullptr;
    return client->browsers.back();
}

void closeAll(CefRefPtr<RecordingClient> client)
{
    // A test may have left this true, which would hold back the closing that the wait below needs.
    client->doCloseResult = false;
    for (const CefRefPtr<CefBrowser> &b : client->browsers) {
        // True forces the close, so a page's unload prompt cannot stop it.
        if (!client->isClosed(b))
            b->GetHost()->CloseBrowser(true);
    }
    // A client without browsers passes at once; otherwise every browser must have reached
    // OnBeforeClose, or the timeout ends the wait.
    waitFor([&] {
        for (const CefRefPtr<CefBrowser> &b : client->browsers) {
            if (!client->isClosed(b))
                return false;
        }
        return true;
    });
}

void EngineFixture::SetUp()
{
    ASSERT_TRUE(server.start());
    server.setReply("/ok",
                    tevtest::TestHttpReply::html("<html><head><title>Fine</title></head>"
                                                 "<body>fine</body></html>"));
    client = new RecordingClient;
}

CefRefPtr<CefBrowser> EngineFixture::loaded(const QString &path, QWindow *parent)
{
    // Earlier browsers of this client may have logged "loading:0" already. If the count is 1 here,
    // the wait needs a 2.
    const int before = client->count("loading:0");
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url(path), parent);
    // A failed creation returns null without waiting. A load that outlasts the timeout still
    // returns the browser.
    if (b)
        waitFor([&] { return client->count("loading:0") > before; });
    return b;
}

QString EngineFixture::evaluate(CefRefPtr<CefBrowser> b, const QString &expression)
{
    // A new number per call keeps an older title from matching, and the colon keeps "v1:" from
    // matching "v10:".
    const QString marker = QStringLiteral("v%1:").arg(++m_evaluations);
    // The parentheses evaluate the expression before it is joined to the marker: 1 + 1 gives
    // "v1:2", where without them it would give "v1:11".
    run(b, "document.title = '" + marker + "' + (" + expression + ")");
    QString result;
    waitFor([&] {
        for (const QString &t : client->titles) {
            if (t.startsWith(marker)) {
                result = t.mid(marker.size());
                return true;
            }
        }
        return false;
    });
    // Empty when no matching title arrived in time, for example because the script threw, and
    // equally when the value itself is an empty string.
    return result;
}

// The caller may still add to the result before CefInitialize; main sets the debugging port that
// way.
CefSettings testSettings(const QString &cachePath)
{
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.cache_path = cachePath;
    settings.log_severity = LOGSEVERITY_DISABLE;
    // A fixed locale and user agent keep what pages see independent of the machine's own settings.
    settings.locale = "zh-CN";
    settings.user_agent = "EngineTest/1.0";
    return settings;
}

} // namespace enginetest
