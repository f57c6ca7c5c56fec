// HTTP authentication: challenges of the configured video server are answered with the video
// service account of "TevConfig.ini".
#include "QCefViewBrowserHandler.h"

#include "BrowserHandlerRules.h"
#include "PInstallSettings.h"

#include "include/cef_closure_task.h"
#include "include/cef_task.h"

#include <plog/Log.h>

#include <memory>

// Copies the strings and holds references to the browser and the callback, because the challenge
// can outlive the GetAuthCredentials call that delivered it.
auth_credentials_param_t::auth_credentials_param_t(CefRefPtr<CefBrowser> browser, bool isProxy,
                                                   const CefString &host, int port,
                                                   const CefString &realm, const CefString &scheme,
                                                   CefRefPtr<CefAuthCallback> callback)
    : browser(browser), isProxy(isProxy), host(host), port(port), realm(realm), scheme(scheme),
      callback(callback)
{
}

auth_credentials_param_t::~auth_credentials_param_t() = default;

bool QCefViewBrowserHandler::GetAuthCredentials(CefRefPtr<CefBrowser> browser,
                                                CefRefPtr<CefFrame> frame, bool isProxy,
                                                const CefString &host, int port,
                                                const CefString &realm, const CefString &scheme,
                                                CefRefPtr<CefAuthCallback> callback)
{
    // False cancels the request at once, so a proxy challenge never reaches the video account
    // lookup.
    if (isProxy)
        return false;
    HandleAuthCredentials(
        new auth_credentials_param_t(browser, false, host, port, realm, scheme, callback));
    // True promises the engine an answer through the callback, which HandleAuthCredentials may
    // give later from another thread.
    return true;
}

void QCefViewBrowserHandler::CBHandleAuthCredentials(auth_credentials_param_t *param)
{
    HandleAuthCredentials(param);
}

// Off the UI thread this takes two passes: the first only wraps the record and posts it, the
// second arrives through CBHandleAuthCredentials and does the lookup. A challenge with a callback
// is then answered once, by Continue or by Cancel.
void QCefViewBrowserHandler::HandleAuthCredentials(auth_credentials_param_t *param)
{
    if (!param)
        return;
    // Ownership is taken before any other step, so each return below frees the record.
    std::unique_ptr<auth_credentials_param_t> owned(param);

    if (!CefCurrentlyOn(TID_UI)) {
        // The task owns the record; a task that never runs frees it, and the callback released
        // unanswered cancels the challenge.
        auto holder = std::make_shared<std::unique_ptr<auth_credentials_param_t>>(std::move(owned));
        CefRefPtr<QCefViewBrowserHandler> self(this);
        // release() gives up the raw pointer, and the second pass takes ownership of it again. The
        // shared_ptr around the unique_ptr keeps the lambda copyable.
        CefPostTask(TID_UI, [self, holder]() { self->CBHandleAuthCredentials(holder->release()); });
        return;
    }

    if (!param->callback)
        return;
    const QString path = browserrules::settingsFilePath();
    PLOG_RECORD(plog::verbose) << "TevConfig.ini filepath:" << path;
    const browserrules::VideoAccount account = browserrules::readVideoAccount(path);

    // Only a host that isVideoServer accepts for this account gets credentials; any other is
    // cancelled before the stored password is decrypted.
    if (!browserrules::isVideoServer(account, param->host.toQString())) {
        param->callback->Cancel();
        return;
    }

    QString password;
    // The encrypted password comes from the settings file and its key from the installation
    // settings, so both must match. On failure the challenge is cancelled instead of being
    // answered with an empty password.
    if (!browserrules::decryptStoredPassword(
            account.storedPassword, PInstallSettings::value(PInstallKeys::VideoPasswordKey),
            password)) {
        PLOG_RECORD(plog::error) << "stored video password cannot be decrypted, challenge of "
                                 << param->host.toQString() << " cancelled";
        param->callback->Cancel();
        return;
    }
    param->callback->Continue(CefString(account.account), CefString(password));
}
