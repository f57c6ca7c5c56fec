// The main window's tabs: creating, selecting, laying out and closing them, and the header's
// navigation buttons.
#include "MainWindowBrowser.h"

#include "BrowserContentWrapper.h"
#include "PInstallSites.h"
#include "PStackTabItemLayout.h"
#include "PTabRetire.h"
#include "PTabStrip.h"
#include "QsLog.h"
#include "ui_MainWindowBrowser.h"

#include <QDebug>

namespace {

// Builds the whole style sheet around one image name. The same name gives the same text, which
// onNavigationState relies on when it compares styles.
QString navigationStyle(const char *image)
{
    return QStringLiteral(
               "QPushButton {border: none;background-position:center;background-repeat:no-repeat;"
               "background-image: url(:/browser/resources/sketch/header/%1);}"
               "QPushButton:hover {border-style: solid;border-radius:8px;border-width: 2px; "
               "border-color: rgb(238, 238, 238);background-position:center;"
               "background-repeat:no-repeat;background-color:white;}"
               "QToolTip {background-color: rgb(255, 255, 255);}")
        .arg(QLatin1String(image));
}

} // namespace

QString MainWindowBrowser::homePageUrl()
{
    return PInstallSites::homePageUrl();
}

void MainWindowBrowser::initContents()
{
    m_contents = new BrowserContentWrapper(ui->container, this);
    // These connections are matched as text at run time. A signal or slot renamed on one side
    // only, odd spellings included, still compiles but is no longer connected.
    connect(m_contents, SIGNAL(onFocus()), this, SLOT(onFocus()));
    connect(m_contents, SIGNAL(onNewTab(QString,QString)), this, SLOT(onNewTab(QString,QString)));
    connect(m_contents, SIGNAL(onWmsLoginChanged(bool)), this, SLOT(onWmsLoginChanged(bool)));
    connect(m_contents, SIGNAL(onNavigationState(bool,bool)), this,
            SLOT(onNavigationState(bool,bool)));
    connect(m_contents, SIGNAL(fullscreenModeChanged(bool)), this,
            SLOT(onFullscreenModeChange(bool)));
    connect(m_contents, SIGNAL(requestCLoseTabPage(PBrowserTabItemX*)), this,
            SLOT(requestCLoseTabPage(PBrowserTabItemX*)));
}

void MainWindowBrowser::openHomeTab()
{
    addBrowser(m_homeUrl, PBrowserTabItemX::HomeTab,
               PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab), true);
}

void MainWindowBrowser::releaseContents()
{
    if (m_contents)
        m_contents->deleteLater();
    // Cleared at once, although the object is deleted later from the event loop, so the methods
    // that test m_contents skip it from here on.
    m_contents = nullptr;
}

// The tab must not be null. The old tab is deselected before m_currentTab changes, so at most one
// tab handled here stays selected; the page is switched last, through m_contents.
void MainWindowBrowser::selectBrowserTab(PBrowserTabItemX *tab)
{
    if (m_currentTab)
        m_currentTab->setSelected(false);
    m_currentTab = tab;
    tab->setSelected(true);
    tab->raise();
    if (m_contents)
        m_contents->active(tab);
}

void MainWindowBrowser::onNavigationState(bool canGoBack, bool canGoForward)
{
    // Every load end reports: a style sheet is set again only when it changes, since each one
    // repolishes the button and repaints the header.
    const auto follow = [](QPushButton *button, bool can, const char *image, const char *gray) {
        button->setEnabled(can);
        const QString style = navigationStyle(can ? image : gray);
        if (button->styleSheet() != style)
            button->setStyleSheet(style);
    };
    follow(ui->pushButton_back, canGoBack, "back.png", "back_gray.png");
    follow(ui->pushButton_forward, canGoForward, "forward.png", "forward_gray.png");
}

void MainWindowBrowser::onPagebackBtnClicked()
{
    if (m_contents)
        m_contents->back(m_currentTab);
}

void MainWindowBrowser::onPageforwardBtnClicked()
{
    if (m_contents)
        m_contents->forward(m_currentTab);
}

void MainWindowBrowser::onPagerefreshBtnClicked()
{
    if (m_contents)
        m_contents->refresh(m_currentTab);
}

void MainWindowBrowser::onBrowserTabCloseClicked()
{
    // sender() is null when the slot is called directly and not by a signal; closeBrowserTab
    // ignores null.
    closeBrowserTab(qobject_cast<PBrowserTabItemX *>(sender()));
}

void MainWindowBrowser::onBrowserTabClicked()
{
    auto *tab = qobject_cast<PBrowserTabItemX *>(sender());
    // The test depends on the order of the TabType values: a type placed after FunctionTab does
    // not react to clicks. A click on the current tab changes nothing.
    if (!tab || tab->type > PBrowserTabItemX::FunctionTab || tab == m_currentTab)
        return;
    resizeBrowserTabList(false);
    selectBrowserTab(tab);
}

void MainWindowBrowser::closeBrowserTab(PBrowserTabItemX *pTabWidget)
{
    // Only a tab of the strip: a closed one may still be named by a late request.
    if (!pTabWidget || !m_tabList.contains(pTabWidget))
        return;
    const bool wasCurrent = pTabWidget == m_currentTab;
    // Cleared before the tab is retired, so that neither the layout nor selectBrowserTab touches a
    // tab on its way out.
    if (wasCurrent)
        m_currentTab = nullptr;

    // The home tab stays in the list and keeps its page. Closing it while it is current only drops
    // the selection, and tabAfterClose then picks from the unchanged list.
    if (pTabWidget->type != PBrowserTabItemX::HomeTab) {
        m_tabList.removeOne(pTabWidget);
        m_tabLayout->removeWidget(pTabWidget);
        // The page is closed while the tab is still alive, since m_contents finds it by the tab's
        // pointer.
        if (m_contents)
            m_contents->closePage(pTabWidget);
        // Often inside the tab's own signal: cut off now, deleted later.
        PTabRetire::retireTabItem(pTabWidget);
    }

    if (wasCurrent) {
        // The closed tab has already left the list and cannot be picked. With Home, A and B open
        // and B closed, the choice is between Home and A.
        if (PBrowserTabItemX *next = PTabStrip::tabAfterClose(m_tabList)) {
            resizeBrowserTabList(true);
            selectBrowserTab(next);
        }
    }
    // Needed even after the layout above: that one ran while m_currentTab was null, and this one
    // passes the newly selected tab.
    resizeBrowserTabList(true);
}

PBrowserTabItemX *MainWindowBrowser::addBrowserTab(PBrowserTabItemX::TabType type, QString text)
{
    // Only makes the tab and connects it; the address, the page and the selection are added by
    // addBrowser.
    auto *tab = new PBrowserTabItemX(m_tabHolder, type, text);
    m_tabList.append(tab);
    connect(tab, SIGNAL(clicked()), this, SLOT(onBrowserTabClicked()));
    connect(tab, SIGNAL(closeClicked()), this, SLOT(onBrowserTabCloseClicked()));
    return tab;
}

void MainWindowBrowser::addBrowser(QString strUrl, PBrowserTabItemX::TabType type, QString title,
                                   bool active)
{
    PBrowserTabItemX *tab = addBrowserTab(type, title);
    // Must come before home and add, which are given only the tab and not the address.
    tab->setUrl(strUrl);
    if (m_contents) {
        if (type == PBrowserTabItemX::HomeTab)
            m_contents->home(tab);
        else
            m_contents->add(tab);
    }
    // An inactive tab is in the list with its page, but the strip is not laid out for it here;
    // that waits for the next resizeBrowserTabList.
    if (active) {
        resizeBrowserTabList(true);
        selectBrowserTab(tab);
    }
}

void MainWindowBrowser::onBrowserTabActived(PBrowserTabItemX *pTabWidget, bool onlyActived)
{
    if (!pTabWidget || !m_tabList.contains(pTabWidget))
        return;
    // The flag is inverted: the default onlyActived = true passes resize = false to the layout.
    resizeBrowserTabList(!onlyActived);
    selectBrowserTab(pTabWidget);
}

void MainWindowBrowser::closeAllBrowserTab()
{
    // Works on a copy, because closeBrowserTab removes entries from m_tabList during the loop.
    // Starting from Home, A and B, the list ends as Home alone.
    const QList<PBrowserTabItemX *> tabs = m_tabList;
    for (PBrowserTabItemX *tab : tabs)
        closeBrowserTab(tab);
}

void MainWindowBrowser::resizeBrowserTabList(bool resize)
{
    PTabStrip::relayout(ui->browserTabListWidget, m_tabLayout, m_tabList,
                        ui->browserTabWidget->size(), resize, m_currentTab);
}

void MainWindowBrowser::onWmsLoginChanged(bool isLogin)
{
    setSmartSecretaryVisible(isLogin);
}

void MainWindowBrowser::onNewTab(QString url, QString frameName)
{
    // A request without an address opens no tab.
    if (url.isEmpty())
        return;
    QLOG_ERROR() << "add new tab page:" << frameName << ",url:" << url;
    addBrowser(url, PBrowserTabItemX::PageTab, frameName, true);
}

void MainWindowBrowser::requestCLoseTabPage(PBrowserTabItemX *pItem)
{
    closeBrowserTab(pItem);
}
