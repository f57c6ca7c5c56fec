#pragma once

#include <QString>

// Addresses of the web pages and programs whose hosts are installation settings
// (PInstallSettings, keys in PInstallKeys).
//
// A host setting holds "host[:port]", which gets the scheme the page is served with, or a whole
// base "scheme://host[:port]", which is kept as it is (tests point pages at a local server that
// way). A setting that is missing, empty or not a usable address gives an empty text, so a
// caller can tell that the page is not configured; nothing here invents a host.
class PInstallSites
{
public:
    // "scheme://host[:port]" without a trailing slash, or empty.
    static QString base(const char *key, const char *scheme);
    // base() followed by the path (which may carry a query and a fragment), or empty.
    static QString page(const char *key, const char *scheme, const QString &path);

    // Companion program.
    static QString companionAppId();
    // The configured program (a relative path is taken from the program folder), by default
    // "<program folder>/../Frameworks/Tev.app/Contents/MacOS/Tev".
    static QString companionProgram();

    // Main window's home page: https, "/Varlo/VarloWebSimple/Varlo.html".
    static QString homePageUrl();
    // Links of the offline home page, one per region: https, "/portal" (China) and
    // "/console/portal.htm" (Singapore, Russia).
    static QString offlineChinaUrl();
    static QString offlineSingaporeUrl();
    static QString offlineRussiaUrl();
    // Assistant page bases (https), without the page path.
    static QString assistantProductionBase();
    static QString assistantPreBase();
    // Print-result list on the static-content host: https,
    // "/vewms/fe-server/page/printResultList/index.html#/page/printResultList".
    static QString printResultListUrl();

    // Public portal host of the alternative main window: a bare host name, no scheme.
    static QString portalHost();
    // Warehouse system's root page: http, "/".
    static QString warehouseHomeUrl();
    // Warehouse sign-in page: https, "/portal".
    static QString warehouseSignInUrl();
    // Regional sign-in pages: http, "/console/auth/velogin.htm".
    static QString singaporeSignInUrl();
    static QString russiaSignInUrl();
    // Regional portals: https, "/console/portal.htm".
    static QString singaporePortalUrl();
    static QString russiaPortalUrl();
    // Delivery management system's root page: http, "/".
    static QString deliveryUrl();
    // User-info resource: https, "/scada/resource/user/info".
    static QString userInfoUrl();
    // Help pages: http, "/FAQ-Help.html" and "/Manual.html".
    static QString faqUrl();
    static QString manualUrl();
    // Web-client pages: https, "/qelclient/Ulm/js/deviceTest2.html" and
    // "/qelclient/Ulm/js/videoRepair.html".
    static QString deviceTestUrl();
    static QString videoRepairUrl();
};
