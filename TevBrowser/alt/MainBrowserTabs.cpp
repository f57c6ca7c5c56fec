// The older main window's tabs, header buttons and pop-ups.
#include "MainBrowser.h"

#include "HalviDialog.h"
#include "MainBrowserContent.h"
#include "MessageWindow.h"
#include "PFavoritesWindow.h"
#include "PMoreToolsWindow.h"
#include "PShowVarloWindow.h"
#include "PStackTabItemLayout.h"
#include "PTabRetire.h"
#include "PTabStrip.h"
#include "PWindowActions.h"
#include "ui_MainBrowser.h"

#include <QDebug>

// Call this once per window: a second call would add every connection again, and each click would
// then run its slot twice. The SIGNAL and SLOT names are matched at run time, so a renamed slot
// still compiles and shows up just as a warning when the program runs.
void MainBrowser::initHeader()
{
    connect(ui->pushButton_Close, SIGNAL(clicked(bool)), this, SLOT(winHide()));
    connect(ui->pushButton_minimize, SIGNAL(clicked(bool)), this, SLOT(winMinimize()));
    connect(ui->pushButton_maximize, SIGNAL(clicked(bool)), this, SLOT(onMaxBtnClicked()));
    connect(ui->pushButton_fullscreen, SIGNAL(clicked(bool)), this, SLOT(winFullScreen()));
    connect(ui->pushButton_setting, SIGNAL(clicked(bool)), this, SLOT(onSettingBtnClicked()));
    connect(ui->pushButton_moreinfo, SIGNAL(clicked(bool)), this, SLOT(onMoreInfoBtnClicked()));
    connect(ui->pemmoPushButton, SIGNAL(clicked(bool)), this, SLOT(onPemmoPushButtonClicked()));
    connect(ui->msgBell, SIGNAL(clicked(bool)), this, SLOT(onMsgBellButtonClicked()));
    connect(ui->pushButton_back, SIGNAL(clicked(bool)), this, SLOT(onPagebackBtnClicked()));
    connect(ui->pushButton_forward, SIGNAL(clicked(bool)), this, SLOT(onPageforwardBtnClicked()));
    connect(ui->pushButton_refresh, SIGNAL(clicked(bool)), this, SLOT(onPagerefreshBtnClicked()));

    ui->pushButton_Close->setToolTip(tr("Close"));
    ui->pushButton_minimize->setToolTip(tr("Minimize"));
    // This and the full-screen tip are chosen from the window state at the moment of the call;
    // nothing in this method updates them after a later change.
    ui->pushButton_maximize->setToolTip(isMaximized() ? tr("Restore") : tr("Maximize"));
    ui->pushButton_fullscreen->setToolTip(isFullScreen() ? tr("Restore") : tr("Full Screen"));
    ui->pushButton_favorites->setToolTip(tr("Favorites"));
    ui->pushButton_moreinfo->setToolTip(tr("Other tools"));
    ui->pushButton_back->setToolTip(tr("Back"));
    ui->pushButton_forward->setToolTip(tr("Forward"));
    ui->pushButton_refresh->setToolTip(tr("Refresh"));
    // A count of 0 shows the letter Q, and a count of 3 shows "3".
    ui->msgCircle->setText(m_unreadCount != 0 ? QString::number(m_unreadCount)
                                              : QStringLiteral("Q"));
}

// Has to run before the first addBrowserTab(), which makes each new tab a child of m_tabHolder,
// and before the first layout, which works on m_tabLayout.
void MainBrowser::initDocker()
{
    // The tab holder sits at (0, 0) of the list widget, outside its layout; the window sizes it.
    m_tabHolder = new QWidget(ui->browserTabListWidget);
    m_tabLayout = new PStackTabItemLayout(m_tabHolder);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(2);
    // The two sizes carried by the signal are dropped, because resizeBrowserTabList() reads the
    // size from browserTabWidget itself.
    connect(ui->browserTabWidget, SIGNAL(resized(int,int)), this, SLOT(resizeBrowserTabList()));
}

// May be called again: each window and its connections are made just once, while
// m_breathLight.init() runs on every call.
void MainBrowser::initFloatWindow()
{
    if (!m_favoritesWindow) {
        m_favoritesWindow = new PFavoritesWindow(nullptr);
        m_favoritesWindow->hide();
    }
    if (!m_moreToolsWindow) {
        // Without a parent this is a top-level window, so onMoreInfoBtnClicked() has to place it
        // in screen coordinates.
        m_moreToolsWindow = new PMoreToolsWindow(nullptr);
        m_moreToolsWindow->hide();
        connect(m_moreToolsWindow, SIGNAL(menuItemClicked(QString)), this,
                SLOT(onMoreToolsWinItemClicked(QString)));
        connect(m_moreToolsWindow, SIGNAL(menuItemZoom(double)), this,
                SLOT(onMoreToolsWinZoomItem(double)));
    }
    m_breathLight.init();
}

// ---- Pop-ups -----------------------------------------------------------------------------------

void MainBrowser::hideAllFloatWindow()
{
    // Each pointer is tested because the pop-ups come into being at different times; the message
    // window, for one, is first set by a click on the bell.
    if (m_favoritesWindow)
        m_favoritesWindow->hide();
    if (m_moreToolsWindow)
        m_moreToolsWindow->hide();
    if (m_messageWindow)
        m_messageWindow->hide();
    m_breathLight.hideFloatWindow();
}

void MainBrowser::hideBreathLightWindow()
{
    m_breathLight.hideFloatWindow();
}

// Switches the assistant button, the bell and its counter as one group. Hiding the group also
// hides the two pop-ups opened from it, since their buttons are gone; showing it again does not
// reopen them.
void MainBrowser::setSmartSecretaryVisible(bool visible)
{
    ui->pemmoPushButton->setVisible(visible);
    ui->msgBell->setVisible(visible);
    ui->msgCircle->setVisible(visible);
    if (!visible) {
        if (m_halviDialog && m_halviDialog->isVisible())
            m_halviDialog->hide();
        if (m_messageWindow && m_messageWindow->isVisible())
            m_messageWindow->hide();
    }
}

void MainBrowser::onPemmoPushButtonClicked()
{
    // The helper takes the dialog held so far and returns the one to keep, so the result has to be
    // stored back for the next click and for setSmartSecretaryVisible().
    m_halviDialog = HalviDialog::openAssistant(m_halviDialog);
    PWindowActions::uploadClickRecord("onSmartSecretaryClick");
}

void MainBrowser::onMsgBellButtonClicked()
{
    m_messageWindow = MessageWindow::toggleFrom(m_messageWindow, this);
    // Its top-right corner at the bell's bottom-left corner.
    const QPushButton *bell = ui->msgBell;
    // Widget positions are relative to the parent, hence the sum. With the window at x 100, the
    // container at 800, the bell at 20 and a message window 300 wide, the left edge is 100 + 800 +
    // 20 - 300 = 620, which puts the right edge at 920, the bell's left side.
    m_messageWindow->move(x() + ui->rightOperateToolContainer->x() + bell->x()
                              - m_messageWindow->width(),
                          y() + bell->y() + bell->height());
    m_messageWindow->show();
    PWindowActions::uploadClickRecord("onMessageBoxClick");
}

// Also reached from the "DevTool" entry of the tools menu, so that entry and the header button
// behave alike.
void MainBrowser::onSettingBtnClicked()
{
    qDebug() << "onSettingBtnClicked";
    hideAllFloatWindow();
    showVarloWindow();
}

void MainBrowser::onMoreInfoBtnClicked()
{
    hideAllFloatWindow();
    if (!m_moreToolsWindow)
        return;
    const QPushButton *button = ui->pushButton_moreinfo;
    // Adds up the offsets of the nested containers to reach screen coordinates, then goes 180
    // pixels left of the button's centre. With offsets 100, 0, 900 and 10 and a button 40 wide,
    // left is 1010 + 20 - 180 = 850.
    const int left = x() + ui->tabHeaderDocker->x() + ui->moreinfo->x() + button->x()
        + button->width() / 2 - 180;
    const int top = y() + ui->tabHeaderDocker->y() + ui->moreinfo->y() + button->y()
        + button->height();
    m_moreToolsWindow->move(left, top);
    m_moreToolsWindow->show();
}

// Handles two names itself and looks up the others with pageOfItem(), which fills in url and title
// for a page to open in a new active tab. A name that matches nothing just hides the menu; an
// empty one returns early and leaves it open.
void MainBrowser::onMoreToolsWinItemClicked(QString eventName)
{
    if (eventName.isEmpty())
        return;
    QString url;
    QString title;
    if (eventName == QLatin1String("DevTool")) {
        onSettingBtnClicked();
    } else if (eventName == QLatin1String("ClearCookies")) {
        // The home tab is told apart by its type, but the two help pages by their title, so a
        // change to either title would let this entry clear their cookies too.
        if (m_currentTab && m_currentTab->type != PBrowserTabItemX::HomeTab
            && m_currentTab->text() != QLatin1String("FAQ-Help")
            && m_currentTab->text() != QLatin1String("Manual") && m_contents)
            m_contents->clearCookies(m_currentTab);
    } else if (PMoreToolsWindow::pageOfItem(eventName, &url, &title)) {
        addBrowser(url, PBrowserTabItemX::PageTab, title, true);
    }
    if (m_moreToolsWindow)
        m_moreToolsWindow->hide();
}

void MainBrowser::onMoreToolsWinZoomItem(double percent)
{
    if (m_contents)
        m_contents->zoomPage(m_currentTab, percent);
}

void MainBrowser::singleSendShowMessage()
{
    qDebug() << "singleSendShowMessage";
    PWindowActions::singleSendShowMessage(this);
}

// ---- Tabs --------------------------------------------------------------------------------------

void MainBrowser::selectBrowserTab(PBrowserTabItemX *tab)
{
    // The old tab is deselected before m_currentTab is overwritten. The new tab is used without a
    // test, so callers must pass a non-null one.
    if (m_currentTab)
        m_currentTab->setSelected(false);
    m_currentTab = tab;
    tab->setSelected(true);
    // Puts the tab above its siblings in m_tabHolder, so it is drawn on top wherever tabs overlap.
    tab->raise();
    if (m_contents)
        m_contents->active(tab);
}

void MainBrowser::onPagebackBtnClicked()
{
    // There may be no current tab, for instance after it was closed and no other took its place.
    if (m_contents && m_currentTab)
        m_contents->back(m_currentTab);
}

void MainBrowser::onPageforwardBtnClicked()
{
    if (m_contents && m_currentTab)
        m_contents->forward(m_currentTab);
}

void MainBrowser::onPagerefreshBtnClicked()
{
    if (m_contents && m_currentTab)
        m_contents->refresh(m_currentTab);
}

void MainBrowser::onBrowserTabCloseClicked()
{
    // sender() is null unless the slot was run by a signal; closeBrowserTab() ignores the null
    // that results.
    closeBrowserTab(qobject_cast<PBrowserTabItemX *>(sender()));
}

void MainBrowser::onBrowserTabClicked()
{
    auto *tab = qobject_cast<PBrowserTabItemX *>(sender());
    // The comparison relies on the order of the TabType values: types after FunctionTab do not
    // react to a click. Neither does the current tab, which saves activating its page again.
    if (!tab || tab->type > PBrowserTabItemX::FunctionTab || tab == m_currentTab)
        return;
    resizeBrowserTabList(false);
    selectBrowserTab(tab);
}

// Takes a tab out of the strip, closes its page and, if it was the current one, selects a
// successor. A home tab keeps its place in the list and its page, so closing it while current just
// gives up the selection and lets tabAfterClose() choose.
void MainBrowser::closeBrowserTab(PBrowserTabItemX *pTabWidget)
{
    // Only a tab of the strip: a closed one may still be named by a late request.
    if (!pTabWidget || !m_tabList.contains(pTabWidget))
        return;
    const bool wasCurrent = pTabWidget == m_currentTab;
    // Cleared first, so that selectBrowserTab() below does not call setSelected() on a tab that
    // has been retired.
    if (wasCurrent)
        m_currentTab = nullptr;

    if (pTabWidget->type != PBrowserTabItemX::HomeTab) {
        m_tabList.removeOne(pTabWidget);
        m_tabLayout->removeWidget(pTabWidget);
        // The page is found through the tab pointer, so it is closed while the tab is still whole.
        if (m_contents)
            m_contents->closePage(pTabWidget);
        // Often inside the tab's own signal: cut off now, deleted later.
        PTabRetire::retireTabItem(pTabWidget);
    }

    if (wasCurrent) {
        if (PBrowserTabItemX *next = PTabStrip::tabAfterClose(m_tabList)) {
            resizeBrowserTabList(true);
            selectBrowserTab(next);
        }
    }
    // Needed for a tab that was not current too, to close the gap; after a change of selection it
    // lays out again with the new current tab.
    resizeBrowserTabList(true);
}

// Creates and registers the tab but does not add it to the layout itself; relayout() gets both the
// layout and the list.
PBrowserTabItemX *MainBrowser::addBrowserTab(PBrowserTabItemX::TabType type, QString text)
{
    auto *tab = new PBrowserTabItemX(m_tabHolder, type, text);
    m_tabList.append(tab);
    connect(tab, SIGNAL(clicked()), this, SLOT(onBrowserTabClicked()));
    connect(tab, SIGNAL(closeClicked()), this, SLOT(onBrowserTabCloseClicked()));
    return tab;
}

void MainBrowser::addBrowser(QString strUrl, PBrowserTabItemX::TabType type, QString title,
                             bool active)
{
    PBrowserTabItemX *tab = addBrowserTab(type, title);
    // home() and add() receive nothing but the tab, so its address has to be set before them.
    tab->setUrl(strUrl);
    if (m_contents) {
        if (type == PBrowserTabItemX::HomeTab)
            m_contents->home(tab);
        else
            m_contents->add(tab);
    }
    // A tab opened in the background leaves selection and layout alone until the next
    // resizeBrowserTabList().
    if (active) {
        resizeBrowserTabList(true);
        selectBrowserTab(tab);
    }
}

void MainBrowser::onBrowserTabActived(PBrowserTabItemX *pTabWidget, bool onlyActived)
{
    if (!pTabWidget || !m_tabList.contains(pTabWidget))
        return;
    // The flag is inverted: onlyActived true means a layout pass with resize false.
    resizeBrowserTabList(!onlyActived);
    selectBrowserTab(pTabWidget);
}

void MainBrowser::closeAllBrowserTab()
{
    // Loops over a copy because closeBrowserTab() removes entries from m_tabList. A strip of home,
    // A and B ends up with home alone.
    const QList<PBrowserTabItemX *> tabs = m_tabList;
    for (PBrowserTabItemX *tab : tabs)
        closeBrowserTab(tab);
}

void MainBrowser::resizeBrowserTabList(bool resize)
{
    // Without the form there are no widgets to measure, so such a call does nothing.
    if (!ui)
        return;
    PTabStrip::relayout(ui->browserTabListWidget, m_tabLayout, m_tabList,
                                      ui->browserTabWidget->size(), resize, m_currentTab);
}
