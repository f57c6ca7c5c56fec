#include "QCefViewBrowserApp.h"

#include "PDeviceProperties.h"

#include "include/cef_cookie.h"
#include "include/cef_values.h"
#include "include/tev_engine.h"

QCefViewBrowserApp::QCefViewBrowserApp()
{
    std::shared_ptr<void> hold = tevcef::holdRendererStart();
    PDeviceProperties::whenLookupEnded([hold]() mutable { hold.reset(); });
}

QCefViewBrowserApp::~QCefViewBrowserApp() = default;

void QCefViewBrowserApp::DeleteCookies()
{
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    // The null callback means nobody is told when the deletion has finished.
    if (manager)
        manager->DeleteCookies("", "", nullptr);
}

void QCefViewBrowserApp::OnBeforeCommandLineProcessing(const CefString &process_type,
                                                       CefRefPtr<CefCommandLine> command_line)
{
    command_line->AppendSwitch("disable-spell-checking");
    command_line->AppendSwitch("disable-extensions");
    command_line->AppendSwitch("disable-pdf-extension");
    command_line->AppendSwitch("enable-direct-write");
    command_line->AppendSwitch("allow-file-access-from-files");
    // Connections are made directly, whatever proxy the system has configured.
    command_line->AppendSwitch("no-proxy-server");
}

void QCefViewBrowserApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info)
{
    // Without a finished lookup (none was started) the renderer looks the device up itself.
    const PDeviceProperties *found = PDeviceProperties::lookedUp();
    if (!found)
        return;
    CefRefPtr<CefDictionaryValue> properties = CefDictionaryValue::Create();
    const QVariantMap values = found->values();
    for (auto it = values.begin(); it != values.end(); ++it)
        properties->SetString(it.key(), it.value().toString());
    extra_info->SetDictionary(0, properties);
}
