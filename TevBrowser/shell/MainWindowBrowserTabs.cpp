// The main window's tabs: creating, selecting, laying out and closing them, and the header's
// navigation buttons.
#include "MainWindowBrowser.h"

#include "PStackTabItemLayout.h"
#include "QsLog.h"
#include "ui_MainWindowBrowser.h"

QString MainWindowBrowser::homePageUrl()
{
    return QString();
}

void MainWindowBrowser::initContents() {}

void MainWindowBrowser::openHomeTab() {}

void MainWindowBrowser::releaseContents() {}

void MainWindowBrowser::onNavigationState(bool, bool) {}

void MainWindowBrowser::onPagebackBtnClicked() {}

void MainWindowBrowser::onPageforwardBtnClicked() {}

void MainWindowBrowser::onPagerefreshBtnClicked() {}

void MainWindowBrowser::onBrowserTabCloseClicked() {}

void MainWindowBrowser::onBrowserTabClicked() {}

void MainWindowBrowser::closeBrowserTab(PBrowserTabItemX *) {}

PBrowserTabItemX *MainWindowBrowser::addBrowserTab(PBrowserTabItemX::TabType, QString)
{
    return nullptr;
}

void MainWindowBrowser::addBrowser(QString, PBrowserTabItemX::TabType, QString, bool) {}

void MainWindowBrowser::onBrowserTabActived(PBrowserTabItemX *, bool) {}

void MainWindowBrowser::closeAllBrowserTab() {}

void MainWindowBrowser::resizeBrowserTabList(bool) {}

void MainWindowBrowser::onWmsLoginChanged(bool) {}

void MainWindowBrowser::onNewTab(QString, QString) {}

void MainWindowBrowser::requestCLoseTabPage(PBrowserTabItemX *) {}
