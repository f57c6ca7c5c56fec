/*
 * Builds page addresses from configured hosts and fixed paths. base() reads one setting, completes
 * it with a scheme and rejects what is not a plain server address; page() appends a path to that
 * result, and the address getters are thin calls to one of the two. An empty text passes through
 * unchanged, so a missing setting never becomes half an address. The companion program's values
 * and the portal host are read directly, without these checks.
 */
#include "PInstallSites.h"

#include "PInstallSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>

using namespace PInstallKeys;

QString PInstallSites::base(const char *key, const char *scheme)
{
    QString value = PInstallSettings::value(QLatin1String(key)).trimmed();
    if (value.isEmpty())
        return QString();
    if (!value.contains(QLatin1String("://")))
        value = QLatin1String(scheme) + QLatin1String("://") + value;
    if (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    const QUrl url(value, QUrl::StrictMode);
    // A path, query, fragment or user name in the setting would end up in front of the page's own
    // path, so such a value counts as not configured.
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return QString();
    return value;
}

QString PInstallSites::page(const char *key, const char *scheme, const QString &path)
{
    const QString root = base(key, scheme);
    // The path is appended as plain text, without encoding, so it must begin with '/' and be ready
    // for use in a URL.
    return root.isEmpty() ? QString() : root + path;
}

QString PInstallSites::companionAppId()
{
    return PInstallSettings::value(QLatin1String(CompanionAppId)).trimmed();
}

QString PInstallSites::companionProgram()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString configured = PInstallSettings::value(QLatin1String(CompanionProgram)).trimmed();
    if (configured.isEmpty())
        return programDir + QStringLiteral("/../Frameworks/Tev.app/Contents/MacOS/Tev");
    // An absolute path comes back unchanged; "tools/x" with the program in /opt/app/bin gives
    // "/opt/app/bin/tools/x". A bare name is resolved the same way, not searched in PATH, and
    // nothing checks that the file exists.
    return QDir(programDir).absoluteFilePath(configured);
}

QString PInstallSites::homePageUrl()
{
    return page(HomePageHost, "https", QStringLiteral("/Varlo/VarloWebSimple/Varlo.html"));
}

QString PInstallSites::offlineChinaUrl()
{
    return page(OfflineChinaHost, "https", QStringLiteral("/portal"));
}

QString PInstallSites::offlineSingaporeUrl()
{
    return page(OfflineSingaporeHost, "https", QStringLiteral("/console/portal.htm"));
}

QString PInstallSites::offlineRussiaUrl()
{
    return page(OfflineRussiaHost, "https", QStringLiteral("/console/portal.htm"));
}

QString PInstallSites::assistantProductionBase()
{
    return base(AssistantProductionBase, "https");
}

QString PInstallSites::assistantPreBase()
{
    return base(AssistantPreBase, "https");
}

QString PInstallSites::printResultListUrl()
{
    // The fragment is allowed because base() checks only the setting, not the path added to it.
    return page(StaticContentHost, "https",
                QStringLiteral("/vewms/fe-server/page/printResultList/index.html"
                               "#/page/printResultList"));
}

QString PInstallSites::portalHost()
{
    return PInstallSettings::value(QLatin1String(PortalHost)).trimmed();
}

QString PInstallSites::warehouseHomeUrl()
{
    // Puts back the root slash that base() strips.
    return page(WarehouseHost, "http", QStringLiteral("/"));
}

QString PInstallSites::warehouseSignInUrl()
{
    return page(WarehouseSignInHost, "https", QStringLiteral("/portal"));
}

QString PInstallSites::singaporeSignInUrl()
{
    return page(SingaporeWarehouseHost, "http", QStringLiteral("/console/auth/velogin.htm"));
}

QString PInstallSites::russiaSignInUrl()
{
    return page(RussiaWarehouseHost, "http", QStringLiteral("/console/auth/velogin.htm"));
}

QString PInstallSites::singaporePortalUrl()
{
    return page(SingaporeWarehouseHost, "https", QStringLiteral("/console/portal.htm"));
}

QString PInstallSites::russiaPortalUrl()
{
    return page(RussiaWarehouseHost, "https", QStringLiteral("/console/portal.htm"));
}

QString PInstallSites::deliveryUrl()
{
    return page(DeliveryHost, "http", QStringLiteral("/"));
}

QString PInstallSites::userInfoUrl()
{
    return page(UserInfoHost, "https", QStringLiteral("/scada/resource/user/info"));
}

QString PInstallSites::faqUrl()
{
    return page(HelpPagesHost, "http", QStringLiteral("/FAQ-Help.html"));
}

QString PInstallSites::manualUrl()
{
    return page(HelpPagesHost, "http", QStringLiteral("/Manual.html"));
}

QString PInstallSites::deviceTestUrl()
{
    return page(WebClientHost, "https", QStringLiteral("/qelclient/Ulm/js/deviceTest2.html"));
}

QString PInstallSites::videoRepairUrl()
{
    return page(WebClientHost, "https", QStringLiteral("/qelclient/Ulm/js/videoRepair.html"));
}
