#include "PHalviPage.h"

#include "PEnvUtil.h"
#include "PInstallSites.h"
#include "QsLog.h"

#include <QMessageBox>
#include <QWidget>

QString PHalviPage::url()
{
    const QString env = PEnvUtil::getEnv();
    const bool pre = env == QLatin1String("pre") || env == QLatin1String("daily");
    const QString base
        = pre ? PInstallSites::assistantPreBase() : PInstallSites::assistantProductionBase();
    if (base.isEmpty()) {
        QLOG_ERROR() << "assistant page address not configured for environment" << env;
        return QString();
    }
    return base
        + QLatin1String(pre ? "/smartSecretary?env=pre&channel=1000000239&ce=warehouse"
                            : "/smartSecretary?channel=1000000239&ce=warehouse");
}

bool PHalviPage::isSignInAddress(const QString &url)
{
    return url.contains(QLatin1String("login"), Qt::CaseSensitive);
}

void PHalviPage::checkSignIn(QWidget *window, const QString &url, bool hideParent)
{
    if (!isSignInAddress(url))
        return;
    window->hide();
    if (hideParent && window->parentWidget())
        window->parentWidget()->hide();
    askToSignIn(window);
}

bool PHalviPage::askToSignIn(QWidget *parent)
{
    static bool open = false;
    if (open) {
        QLOG_TRACE() << "sign-in request dropped: its box is already open";
        return false;
    }
    open = true;
    QMessageBox::critical(parent, QStringLiteral("Halvi"), QStringLiteral("请先登录Tarsu！"),
                          QMessageBox::Ok, QMessageBox::Ok);
    open = false;
    return true;
}
