#pragma once

// A client that records every engine callback it receives, and helpers that drive browsers of
// the real engine from a test.

#include "EventWait.h"
#include "TestHttpServer.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_cookie.h"
#include "include/tev_engine.h"

#include <QString>
#include <QStringList>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <ostream>

// gtest finds PrintTo through the namespace of its argument, so this stands beside QString in the
// global namespace. It makes failed comparisons show readable quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace enginetest {

// Runs the event loop until done() or timeoutMs; returns done().
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 15000)
{
    // The 15 second default bounds each wait of the browser helpers, so a callback that never
    // comes costs a test that long before it goes on.
    return tevtest::waitUntil(done, timeoutMs);
}

// One OnLoadError call, copied into Qt types so that it outlives the callback's arguments.
struct LoadError
{
    int code = 0;
    QString text;
    QString url;
};

// One popup request, whether or not it was then allowed.
struct Popup
{
    QString url;
    QString frameName;
    // The engine's window open disposition as a plain number.
    int disposition = 0;
};

struct KeyRecord
{
    // True for a record from OnPreKeyEvent, false for one from OnKeyEvent.
    bool preview = false;
    CefKeyEvent event;
};

class RecordingClient : public CefClient,
                        public CefContextMenuHandler,
                        public CefDisplayHandler,
                        public CefDownloadHandler,
                        public CefFocusHandler,
                        public CefKeyboardHandler,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRequestHandler
{
public:
    // Every callback in order: "created", "doClose", "beforeClose", "loadEnd:200", ...
    QStringList events;
    std::vector<CefRefPtr<CefBrowser>> browsers; // as reported by OnAfterCreated
    std::vector<int> closed; // browser ids in OnBeforeClose order
    std::vector<int> loadEnds;
    std::vector<LoadError> loadErrors;
    QStringList titles;
    QStringList addresses;
    QStringList beforeBrowse;
    QStringList subFrameBrowse;
    QStringList openFromTab;
    std::vector<Popup> popups;
    std::vector<KeyRecord> keys;
    bool authOnUiThread = false;
    QString authHost;
    QString authRealm;
    int authPort = 0;
    CefRefPtr<CefDownloadItem> lastDownload;
    QString suggestedName;
    std::vector<int> menuIds;
    int menuCommand = 0;
    bool menuDismissed = false;
    QStringList resourceLoads; // "<browser id> <url>"
    std::vector<int> terminations;
    QStringList consoleMessages; // "level|message|source|line"
    std::vector<std::vector<QString>> favicons;
    std::vector<bool> fullscreen;
    int gotFocus = 0;
    int tookFocus = 0;
    QStringList loadingStates; // "loading back forward" of each loading-state change, as 0 / 1

    // Decisions (defaults: CEF's).
    std::function<bool(const QString &url)> cancelPopup;
    std::function<bool(const QString &url)> cancelNavigation;
    bool doCloseResult = false;
    std::function<bool(CefRefPtr<CefAuthCallback>)> answerAuth;
    std::function<void(CefRefPtr<CefBeforeDownloadCallback>)> answerDownload;
    std::function<void(CefRefPtr<CefMenuModel>)> editMenu;
    bool handleMenuCommand = true;
    bool consumePreKeys = false;
    std::function<bool(const QString &url)> blockResource;
    std::function<void(CefRefPtr<CefBrowser>, const QString &url)> addressChanged;

    // CefClient's own getters return null, which would leave the callbacks of that area
    // undelivered; each override below switches one area on.
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString &target_url, const CefString &target_frame_name,
                       WindowOpenDisposition target_disposition, bool user_gesture,
                       const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                       CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                       bool *no_javascript_access) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     TransitionType transition_type) override;
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString &errorText, const CefString &failedUrl) override;

    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool user_gesture,
                        bool is_redirect) override;
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          const CefString &target_url,
                          cef_window_open_disposition_t target_disposition,
                          bool user_gesture) override;
    bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool isProxy,
                            const CefString &host, int port, const CefString &realm,
                            const CefString &scheme, CefRefPtr<CefAuthCallback> callback) override;

    ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request,
                                     CefRefPtr<CefRequestCallback> callback) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                   TerminationStatus status) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                          const CefString &message, const CefString &source, int line) override;
    void OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                            const std::vector<CefString> &icon_urls) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
    void OnGotFocus(CefRefPtr<CefBrowser> browser) override;
    void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) override;

    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         const CefString &url) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title) override;

    bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                       CefEventHandle os_event, bool *is_keyboard_shortcut) override;
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                    CefEventHandle os_event) override;

    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                          const CefString &suggested_name,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override;
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int command_id,
                              EventFlags event_flags) override;
    void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;

    // Compares whole strings: "loadEnd:200" finds matches, "loadEnd" alone finds none.
    int count(const QString &event) const { return events.count(event); }
    // The first browser ever created, even if it has closed since; null before the first
    // OnAfterCreated.
    CefRefPtr<CefBrowser> main() const { return browsers.empty() ? nullptr : browsers.front(); }
    bool isClosed(CefRefPtr<CefBrowser> b) const;

private:
    // Supplies the one reference count shared by all the bases. The object deletes itself at the
    // last release, so it must be made with new and held in a CefRefPtr.
    IMPLEMENT_REFCOUNTING(RecordingClient);
};

// A shown top-level Qt window that can host a browser.
std::unique_ptr<QWindow> makeHostWindow(int width = 640, int height = 480);

// Creates a browser for client and waits until OnAfterCreated; null on failure.
CefRefPtr<CefBrowser> createBrowser(CefRefPtr<RecordingClient> client, const QString &url,
                                    QWindow *parent = nullptr);
// Force-closes every browser the client knows and waits for their OnBeforeClose.
void closeAll(CefRefPtr<RecordingClient> client);

// A test server with a plain page at "/ok", a fresh recording client, and every browser of that
// client closed at the end.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    // gtest also runs this after a failed test body, and before the members are destroyed, so the
    // server still exists while the browsers close.
    void TearDown() override { closeAll(client); }

    // A browser showing path, once its first load has ended.
    CefRefPtr<CefBrowser> loaded(const QString &path, QWindow *parent = nullptr);
    // Sets the page title from a script expression and returns the value it shows.
    QString evaluate(CefRefPtr<CefBrowser> b, const QString &expression);
    // Returns before the script has run in the page, so a test has to wait for some visible
    // effect, as evaluate does with the title. The browser must not be null.
    void run(CefRefPtr<CefBrowser> b, const QString &script)
    {
        b->GetMainFrame()->ExecuteJavaScript(script, CefString(), 0);
    }

    tevtest::TestHttpServer server;
    // Shared by all browsers of one test, so their events and titles end up in the same lists.
    CefRefPtr<RecordingClient> client;

private:
    // Starts again at 0 for each test, together with the fresh client, so the first marker is
    // "v1:".
    int m_evaluations = 0;
};

// Settings the test program starts the engine with.
CefSettings testSettings(const QString &cachePath);
// The engine's cache path in the test programs (EngineTestMain.cpp).
extern QString g_cachePath;

} // namespace enginetest
