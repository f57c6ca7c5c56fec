/*
 * Fills the static locale and cache path from the system language and the per-user data folder.
 * The constructor does the work, run once by the local static in initializeInstance, so both are
 * empty before that call.
 */
#include "CCefSetting.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

CefString CCefSetting::browser_sub_process_path;
CefString CCefSetting::user_agent;
CefString CCefSetting::cache_directory_path;
CefString CCefSetting::locale;

CCefSetting::CCefSetting()
{
    if (QLocale::system().language() == QLocale::Chinese)
        locale = QStringLiteral("zh-CN");

    const QString dataDir = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    cache_directory_path
        = QStringLiteral("%1%2%3").arg(dataDir, QDir::separator(), QStringLiteral("CEF"));
}

void CCefSetting::initializeInstance()
{
    static CCefSetting s_instance;
    (void)s_instance;
}
