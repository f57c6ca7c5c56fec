// The alternative main window's header toolbar, window buttons, launch tiles, address line,
// tool windows, mini-login choices and tab strip.
#include "MainWindow.h"

#include "PBrowserTabItemX.h"
#include "PConfigUtility.h"
#include "PFavoritesWindow.h"
#include "PInstallSites.h"
#include "PLogItems.h"
#include "PMoreToolsWindow.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PScannerBreathLight.h"
#include "PSettingsFile.h"
#include "PSpeechBreathLight.h"
#include "PStackTabItemLayout.h"
#include "PTabRetire.h"
#include "PTevCefView.h"
#include "PURLConfigDlg.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"
#include "QsLog.h"
#include "ui_MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Each offset is the distance in pixels from a window's left edge to the centre of the button it
// opens under. With a button at x 600 and 40 wide, the tip offset of 190 puts the left edge at 600
// + 20 - 190 = 430.
constexpr int kTipOffset = 190;
constexpr int kNetDiagOffset = 445;
constexpr int kFavoritesOffset = 170;
constexpr int kMoreToolsOffset = 180;

// Appended to each navigation button's sheet, because setStyleSheet() replaces the whole sheet and
// the tool tip rule would otherwise be lost.
const QString kTip = QStringLiteral("QToolTip {background-color: rgb(255, 255, 255);}");

// The page name must begin with a slash, since applicationDirPath() ends without one. The result
// is a plain file path.
QString localLoginPage(const char *page)
{
    return QCoreApplication::applicationDirPath() + QLatin1String(page);
}

} // namespace

// ---- Tool windows under header buttons --------------------------------------------------------

QString MainWindow::mainSetting(const QString &key, const QString &fallback)
{
    // The file is asked on every call, so nothing is cached here. A key that is present but empty
    // counts as missing and gives the fallback.
    const QString value
        = PSettingsFile::value(QStandardPaths::writableLocation(QStandardPaths::DataLocation)
                                   + QStringLiteral("/TevConfig.ini"),
                               key)
              .toString();
    return value.isEmpty() ? fallback : value;
}

// Adds up the positions of the main window, two nested containers and the button, each relative to
// its own parent, to get a screen position. c2 must therefore lie in c1 and the button in c2. The
// window pointer is used unchecked, so callers test it first.
void MainWindow::showUnder(QWidget *window, QWidget *c1, QWidget *c2, QWidget *button, int offset)
{
    const int x = pos().x() + c1->pos().x() + c2->pos().x() + button->pos().x()
        + button->width() / 2 - offset;
    const int y = pos().y() + c1->pos().y() + c2->pos().y() + button->pos().y() + button->height();
    // The window keeps its size and is moved before it is shown, so it does not appear at its old
    // place first.
    window->setGeometry(x, y, window->width(), window->height());
    window->show();
}

// Shared by the device buttons. Pop-ups are hidden before the checks, so clicking the button of a
// device in order still closes whatever was open. The result tells whether the tip was shown.
bool MainWindow::showStatusTip(QWidget *tip, bool abnormal, QWidget *button)
{
    hideAllFloatWindow();
    if (!tip || !abnormal)
        return false;
    showUnder(tip, ui->widget_BrowserOpContainer, ui->widget_ToolList, button, kTipOffset);
    return true;
}

bool MainWindow::onWeighingBtnClicked()
{
    return showStatusTip(m_scaleTip, m_scaleAbnormal, ui->pushButton_weighing);
}

bool MainWindow::onScannerBtnClicked()
{
    return showStatusTip(m_scannerTip, m_scannerAbnormal, ui->pushButton_scanner);
}

bool MainWindow::onSpeechBtnClicked()
{
    return showStatusTip(m_speechTip, m_speechAbnormal, ui->pushButton_speech);
}

bool MainWindow::onVideoBtnClicked()
{
    return showStatusTip(m_videoTip, m_videoAbnormal, ui->pushButton_video);
}

bool MainWindow::onPrintBtnClicked()
{
    const bool shown = showStatusTip(m_printerTip, m_printerAbnormal, ui->pushButton_printer);
    // The result list opens on the first click whatever the printer's state. The flag makes later
    // clicks skip it, and the return value reports only the tip.
    if (!m_printListOpened) {
        addBrowser(PInstallSites::printResultListUrl(), PBrowserTabItemX::FunctionTab,
                   QStringLiteral("打印结果列表"), true);
        m_printListOpened = true;
    }
    return shown;
}

void MainWindow::onVideoBtnDoubleClicked()
{
    hideAllFloatWindow();
}

void MainWindow::onPrintBtnDoubleClicked()
{
    hideAllFloatWindow();
}

void MainWindow::onAGVBtnClicked() { }

void MainWindow::onNetDiagBtnClicked()
{
    // Old output is cleared only when no diagnosis is running, so reopening the window in the
    // middle of a run keeps the lines received so far.
    if (m_netDiagWindow && !m_netDiagWindow->isProcessing())
        m_netDiagWindow->clearContent();
    hideAllFloatWindow();
    if (m_netDiagWindow)
        showUnder(m_netDiagWindow, ui->widget_BrowserOpContainer, ui->widget_ToolList,
                  ui->pushButton_netDiag, kNetDiagOffset);
}

// Results are passed on even while the diagnosis window is hidden, so they are there when it is
// opened again.
void MainWindow::onShellProcessResult(QString tag, QString command, QStringList result)
{
    if (m_netDiagWindow)
        m_netDiagWindow->updateContent(tag, command, result);
}

void MainWindow::onHideBreathLightWin()
{
    hideBreathLightWindow();
    // Stopped here so that a repeating timer would not go on hiding tips opened later.
    m_hideTimer->stop();
}

// The favorites and more-tools buttons sit in the tab header, not in the toolbar, hence other
// containers than those used for the device tips.
void MainWindow::onFavoritesBtnClicked()
{
    hideAllFloatWindow();
    if (m_favoritesWindow)
        showUnder(m_favoritesWindow, ui->widget_TabHeaderDocker, ui->widget_favorites,
                  ui->pushButton_favorites, kFavoritesOffset);
}

void MainWindow::onMoreInfoBtnClicked()
{
    hideAllFloatWindow();
    if (m_moreToolsWindow)
        showUnder(m_moreToolsWindow, ui->widget_TabHeaderDocker, ui->widget_moreinfo,
                  ui->pushButton_moreinfo, kMoreToolsOffset);
}

void MainWindow::onSettingBtnClicked()
{
    hideAllFloatWindow();
}

// ---- Window buttons ---------------------------------------------------------------------------

void MainWindow::onMaxBtnClicked()
{
    // Read before anything changes the window, because both the action and the choice of start
    // time below depend on the state being left.
    const bool wasMaximized = isMaximized();
    hideAllFloatWindow();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QString action;
    qint64 duration = 0;
    if (wasMaximized) {
        showNormal();
        // The action names the state that ends with this click, and the duration is the time spent
        // in it. Maximized at 10000 ms and clicked at 25000 ms gives windowMaximized with 15000.
        action = QStringLiteral("windowMaximized");
        duration = now - m_maximizedSince;
    } else {
        showMaximized();
        action = QStringLiteral("windowNormal");
        duration = now - m_normalSince;
    }
    // The duration is in milliseconds, while the timestamp is in whole seconds.
    PLogItems(PLogType::Event)
        .add(QStringLiteral("action"), action)
        .add(QStringLiteral("function"), QStringLiteral("windowUI"))
        .add(QStringLiteral("status"), 0)
        .add(QStringLiteral("duration"), static_cast<long long>(duration))
        .add(QStringLiteral("timestamp"),
             static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch()))
        .upload();
    // Starts the clock of the state just entered; the next click measures its duration from here.
    if (wasMaximized)
        m_normalSince = QDateTime::currentMSecsSinceEpoch();
    else
        m_maximizedSince = QDateTime::currentMSecsSinceEpoch();
}

void MainWindow::showWindowNormal()
{
    hideAllFloatWindow();
    showNormal();
}

void MainWindow::showWindowMaximized()
{
    hideAllFloatWindow();
    showMaximized();
}

void MainWindow::winHide()
{
    hideAllFloatWindow();
    hide();
}

void MainWindow::winMinimize()
{
    hideAllFloatWindow();
    showMinimized();
}

// ---- Page navigation --------------------------------------------------------------------------

PTevCefView *MainWindow::currentView() const
{
    // Null when no tab is current and also when the current tab has no page. A non-null result
    // thus implies a current tab, which lets the callers read m_currentTab without a check of
    // their own.
    return m_currentTab ? m_tabViews.value(m_currentTab) : nullptr;
}

void MainWindow::onPagebackBtnClicked()
{
    PTevCefView *view = currentView();
    // Only page tabs navigate. The history is asked at the click, because the grey icon does not
    // disable the button.
    if (view && m_currentTab->type == PBrowserTabItemX::PageTab && view->browserCanGoBack())
        view->browserGoBack();
}

void MainWindow::onPageforwardBtnClicked()
{
    PTevCefView *view = currentView();
    if (view && m_currentTab->type == PBrowserTabItemX::PageTab && view->browserCanGoForward())
        view->browserGoForward();
}

void MainWindow::onPagerefreshBtnClicked()
{
    PTevCefView *view = currentView();
    if (view && m_currentTab->type == PBrowserTabItemX::PageTab)
        view->browserReload();
}

// Brings the back and forward icons in line with the current tab's history. Only the style sheets
// change, so the click handlers keep their own checks.
void MainWindow::updateBrowserPagebtn()
{
    if (!m_currentTab)
        return;
    const QString greyForward = QStringLiteral(
        "QPushButton{border: none;background-image: url(:/newImage/resources/forward1gray.png);}") + kTip;
    const QString greyBack = QStringLiteral(
        "QPushButton{border: none;background-image: url(:/newImage/resources/backgray.png);}") + kTip;
    // Home and function tabs have no navigation, so both icons turn grey.
    if (m_currentTab->type != PBrowserTabItemX::PageTab) {
        ui->pushButton_forward->setStyleSheet(greyForward);
        ui->pushButton_back->setStyleSheet(greyBack);
        return;
    }
    PTevCefView *view = currentView();
    // A page tab without a view leaves the icons as they were.
    if (!view)
        return;
    ui->pushButton_forward->setStyleSheet(
        view->browserCanGoForward()
            ? QStringLiteral("QPushButton{border: none;background-image: url(:/newImage/resources/forward1.png);}"
                             "QPushButton:hover{background-image: url(:/newImage/resources/forward1gray.png);}") + kTip
            : greyForward);
    ui->pushButton_back->setStyleSheet(
        view->browserCanGoBack()
            ? QStringLiteral("QPushButton{border: none;background-image: url(:/newImage/resources/back.png);}"
                             "QPushButton:hover{background-image: url(:/newImage/resources/backgray.png);}") + kTip
            : greyBack);
}

void MainWindow::onAddressInputed()
{
    QString text = ui->addressEdit->text();
    // A bare host name gets the http scheme in front; text that already carries one of the two
    // schemes is used unchanged. The page opens in a new tab and the current one stays.
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("http://"));
    addBrowser(text, PBrowserTabItemX::PageTab, QStringLiteral("about:blank"), true);
}

// ---- Launch tiles and the more-tools menu -----------------------------------------------------

void MainWindow::uploadLoginRecord(const QString &url)
{
    // The record is sent when the page is opened, so it does not tell whether the sign-in
    // succeeded. The address travels in the errorDescription field although the status is 0.
    PLogItems(PLogType::Event)
        .add(QStringLiteral("businessType"), 0)
        .add(QStringLiteral("action"), QStringLiteral("login"))
        .add(QStringLiteral("status"), 0)
        .add(QStringLiteral("errorLevel"), QStringLiteral("TRACE"))
        .add(QStringLiteral("errorDescription"), url)
        .upload();
}

void MainWindow::openLaunchPage(const QString &url, const QString &title)
{
    // An empty address is logged but does not stop the call: the tab is still opened and the
    // record still sent.
    if (url.isEmpty()) {
        QLOG_ERROR() << "launch page of " << title << " has no configured host";
    }
    addBrowser(url, PBrowserTabItemX::PageTab, title, true);
    uploadLoginRecord(url);
}

void MainWindow::onWMSBtnClicked()
{
    // This tile takes its address straight from PInstallSites, while the SG, RU and DMS tiles let
    // an entry in TevConfig.ini override the built-in one.
    openLaunchPage(PInstallSites::warehouseSignInUrl(), QStringLiteral("WMS"));
}

void MainWindow::onWMS_sgBtnClicked()
{
    openLaunchPage(mainSetting(QStringLiteral("/Main/WMSPageSG"), PInstallSites::singaporeSignInUrl()),
                   QStringLiteral("WMS"));
}

void MainWindow::onWMS_ruBtnClicked()
{
    openLaunchPage(mainSetting(QStringLiteral("/Main/WMSPageRU"), PInstallSites::russiaSignInUrl()),
                   QStringLiteral("WMS"));
}

void MainWindow::onDMSBtnClicked()
{
    openLaunchPage(mainSetting(QStringLiteral("/Main/DMSPage"), PInstallSites::deliveryUrl()),
                   QStringLiteral("DMS"));
}

void MainWindow::onOtherBtnClicked()
{
    auto *dialog = new PURLConfigDlg(QString(), this);
    // exec() returns only once the dialog is closed. Deleting it right after keeps closed dialogs
    // from piling up as children of the window.
    dialog->exec();
    delete dialog;
}

// With activate false the tab is requested without being brought to the front. Unlike the launch
// tiles, no login record is sent.
void MainWindow::openManual(bool activate)
{
    addBrowser(PInstallSites::manualUrl(), PBrowserTabItemX::PageTab, QStringLiteral("Manual"),
               activate);
}

void MainWindow::onMoreToolsWinItemClicked(QString eventName)
{
    if (eventName.isEmpty())
        return;
    QString url;
    QString title;
    // The two fixed names are tested before the page lookup, so pageOfItem() never sees them. A
    // name that it does not know either just closes the tools window.
    if (eventName == QLatin1String("DevTool")) {
        hideAllFloatWindow();
    } else if (eventName == QLatin1String("ClearCookies")) {
        PTevCefView *view = currentView();
        // The home, help and manual tabs are left alone. The last two are page tabs like others,
        // so they are told apart by their title, and renaming them elsewhere would end the
        // exception.
        if (view && m_currentTab->type != PBrowserTabItemX::HomeTab
            && m_currentTab->text() != QLatin1String("FAQ-Help")
            && m_currentTab->text() != QLatin1String("Manual")) {
            // Cookies go first, so that the reload requests the page without them.
            view->clearCookies();
            view->browserReload();
        }
    } else if (PMoreToolsWindow::pageOfItem(eventName, &url, &title)) {
        addBrowser(url, PBrowserTabItemX::PageTab, title, true);
    }
    if (m_moreToolsWindow)
        m_moreToolsWindow->hide();
}

void MainWindow::onMoreToolsWinZoomItem(double percent)
{
    PTevCefView *view = currentView();
    // The value is passed on as received. Function tabs can be zoomed too; only the home tab is
    // excluded.
    if (view && m_currentTab->type != PBrowserTabItemX::HomeTab)
        view->SetZoomLevel(percent);
}

// ---- Mini login -------------------------------------------------------------------------------
// The mini-login pages are not part of the program, so no mini-login view is made. The choices
// below still take effect (page address, buttons, stored region); loading the page and showing
// the mini-login page wait for a view, so the window never switches to an empty sign-in page.

void MainWindow::loadMiniLoginPage()
{
    // Loads whatever address m_miniLoginUrl holds, so callers that change the choice must store it
    // before calling.
    if (!m_miniLoginView) {
        QLOG_ERROR() << "no mini-login view: " << m_miniLoginUrl << " is not loaded";
        return;
    }
    m_miniLoginView->navigateToUrl(m_miniLoginUrl);
}

void MainWindow::onWMSAccountCheckChanged()
{
    // A partially checked box counts as checked. Exactly one of the two buttons is enabled
    // afterwards.
    if (ui->checkBox_WMSAccount->checkState() != Qt::Unchecked) {
        m_miniLoginUrl = localLoginPage("/login/wmslogin.html");
        ui->pushButton_Lumb->setEnabled(false);
        ui->pushButton_WMS->setEnabled(true);
    } else {
        m_miniLoginUrl = localLoginPage("/login/login.html");
        ui->pushButton_WMS->setEnabled(false);
        ui->pushButton_Lumb->setEnabled(true);
    }
    loadMiniLoginPage();
    if (!m_miniLoginView)
        return;
    // The view must be in the stack before it can be made current. The outer stack is switched
    // last, when its content is ready.
    ui->stackedWidget_loginRegion->addWidget(m_miniLoginView);
    ui->stackedWidget_loginRegion->setCurrentWidget(m_miniLoginView);
    ui->stackedWidget_centralRegion->setCurrentWidget(ui->page_miniLogin);
}

void MainWindow::onWMSDomainCheckChanged()
{
    // Outside a signal delivery sender() is null, and then no region matches.
    const QObject *source = sender();
    const struct
    {
        QRadioButton *button;
        const char *page;
        const char *tag;
    } regions[] = {
        { ui->radioButton_china, "/login/wmslogin.html", "cn" },
        { ui->radioButton_singapore, "/login/wmslogin-sg.html", "sg" },
        { ui->radioButton_russia, "/login/wmslogin-ru.html", "ru" },
    };
    for (const auto &region : regions) {
        // Switching radio buttons can signal from the one that loses the check as well as from the
        // one that gains it. Only the checked sender is handled, so the old region is not stored
        // again.
        if (source != region.button || !region.button->isChecked())
            continue;
        m_miniLoginUrl = localLoginPage(region.page);
        loadMiniLoginPage();
        // The region is stored even when no page could be loaded.
        PConfigUtility::setBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG,
                                               QString::fromLatin1(region.tag));
    }
}

void MainWindow::contextMenuRequest(QPoint)
{
    auto *action = new QAction(tr("Logout"), this);
    connect(action, SIGNAL(triggered()), this, SLOT(onLogoMenuQuitClick()));
    auto *menu = new QMenu(this);
    menu->addAction(action);
    // popup() returns at once, so the menu and its action live on the heap as children of the
    // window and outlast this call. The menu opens at the cursor; the position passed in is not
    // used.
    menu->popup(QCursor::pos());
}

// Logs out by leaving the maximized state, closing the tabs and clearing the login flag before the
// sign-in page is loaded again from the last chosen address.
void MainWindow::onLogoMenuQuitClick()
{
    if (isMaximized()) {
        hideAllFloatWindow();
        showNormal();
    }
    closeAllBrowserTab();
    m_miniLoginDone = false;
    loadMiniLoginPage();
    if (m_miniLoginView)
        ui->stackedWidget_centralRegion->setCurrentWidget(ui->page_miniLogin);
}

// ---- Tabs -------------------------------------------------------------------------------------

PBrowserTabItemX *MainWindow::addBrowserTab(PBrowserTabItemX::TabType type, QString title)
{
    // Only creates and connects the tab. Its place in the layout comes from
    // resizeBrowserTabList(), which follows the order of m_tabItems, so a new tab ends up
    // rightmost.
    auto *item = new PBrowserTabItemX(m_tabStrip, type, title);
    m_tabItems.append(item);
    connect(item, SIGNAL(clicked()), this, SLOT(onBrowserTabClicked()));
    connect(item, SIGNAL(closeClicked()), this, SLOT(onBrowserTabCloseClicked()));
    return item;
}

// Makes item, which must not be null, the current tab and shows its page. With onlyActived true
// the tabs are restacked but keep their widths.
void MainWindow::onBrowserTabActived(PBrowserTabItemX *item, bool onlyActived)
{
    // Done before the switch, because it raises the tab that is still current; the new tab is
    // raised afterwards and ends on top.
    resizeBrowserTabList(!onlyActived);
    if (m_currentTab)
        m_currentTab->setSelected(false);
    m_currentTab = item;
    item->setSelected(true);
    item->raise();
    if (item->type == PBrowserTabItemX::HomeTab) {
        // The home tab shows a fixed page of the form. A tab without a view leaves the shown page
        // unchanged.
        ui->stackedWidget_centerRegion->setCurrentWidget(ui->stackedWidget_centerRegionPage1);
    } else if (PTevCefView *view = m_tabViews.value(item)) {
        ui->stackedWidget_centerRegion->setCurrentWidget(view);
    }
}

void MainWindow::onBrowserTabClicked()
{
    auto *tab = qobject_cast<PBrowserTabItemX *>(sender());
    // The comparison relies on the order of the enum: types after FunctionTab cannot be activated
    // by a click. Clicking the current tab does nothing.
    if (!tab || tab->type > PBrowserTabItemX::FunctionTab || tab == m_currentTab)
        return;
    onBrowserTabActived(tab, true);
}

void MainWindow::onBrowserTabCloseClicked()
{
    if (auto *tab = qobject_cast<PBrowserTabItemX *>(sender()))
        closeBrowserTab(tab);
}

void MainWindow::closeBrowserTab(PBrowserTabItemX *item)
{
    // Also stops a second close request for a tab that has already been removed.
    if (!item || !m_tabItems.contains(item))
        return;
    // Remembered before the pointer is cleared. Clearing it keeps the calls below from deselecting
    // or raising a tab that is going away.
    const bool wasCurrent = item == m_currentTab;
    if (wasCurrent)
        m_currentTab = nullptr;
    m_tabItems.removeOne(item);
    m_tabStripLayout->removeWidget(item);

    // Often reached from the tab's own close signal: the tab and its page are cut off now and
    // deleted later.
    PTevCefView *view = m_tabViews.take(item);
    PTabRetire::retireTabItem(item);
    if (view) {
        // Dropped so that the pointer does not outlive the view.
        if (m_messageView == view)
            m_messageView = nullptr;
        PTabRetire::retirePageView(view, ui->stackedWidget_centerRegion);
    }

    if (wasCurrent) {
        const QList<PBrowserTabItemX *> tabs
            = ui->browserTabListWidget->findChildren<PBrowserTabItemX *>();
        // Takes the first page or home tab in child order, which raise() and stackUnder() change,
        // so it need not be the closed tab's neighbour. Function tabs are never chosen; if nothing
        // fits, no tab is current.
        for (PBrowserTabItemX *tab : tabs) {
            if (tab->type == PBrowserTabItemX::PageTab || tab->type == PBrowserTabItemX::HomeTab) {
                onBrowserTabActived(tab, false);
                break;
            }
        }
    }
    resizeBrowserTabList(true);
}

// Rebuilds the strip in the order of m_tabItems, with the tabs overlapping, then fits the strip
// and the surrounding list to the result. With resize false the tabs keep their widths.
void MainWindow::resizeBrowserTabList(bool resize)
{
    const QList<PBrowserTabItemX *> found
        = ui->browserTabListWidget->findChildren<PBrowserTabItemX *>();
    if (found.isEmpty())
        return;
    // Taken out and added again below, so that the layout order matches m_tabItems.
    for (PBrowserTabItemX *tab : found)
        m_tabStripLayout->removeWidget(tab);

    const int height = ui->browserTabWidget->height();
    if (!m_tabItems.isEmpty()) {
        const int n = m_tabItems.size();
        // The first tab's width stands for all of them. It is read before the loop, so resizing
        // that tab does not shift the sums for the rest.
        const int w0 = m_tabItems.first()->width();
        // For a single tab the available and total widths are equal, so neither branch below
        // applies and its width stays.
        const int available = n == 1 ? w0 : ui->browserTabWidget->width();
        // Each tab after the first adds 70 percent of its width, as the rest is overlapped. Five
        // tabs of 200 need 200 + 200 * 4 * 0.7 = 760.
        const int total = static_cast<int>(w0 + w0 * (n - 1) * 0.7);
        for (int j = 0; j < n; ++j) {
            PBrowserTabItemX *tab = m_tabItems.at(j);
            if (resize) {
                // Solves the same formula for the width: 600 pixels for five tabs give 600 / 3.8,
                // cut to 157. Tabs grow to MaxWidth only when more than a full tab of space is
                // spare; in between they keep their width, so small changes do not make them jump.
                if (available < total)
                    tab->changeSize(static_cast<int>(available / ((n - 1) * 0.7 + 1)), height);
                else if (available - total >= PBrowserTabItemX::MaxWidth + 1)
                    tab->changeSize(PBrowserTabItemX::MaxWidth, height);
            }
            m_tabStripLayout->addWidget(tab);
            if (j > 0)
                tab->stackUnder(m_tabItems.at(j - 1));
        }
        // Each tab lies under its left neighbour; the selected one stays above them all.
        if (m_currentTab)
            m_currentTab->raise();
    }

    QWidget *list = ui->browserTabListWidget;
    QHBoxLayout *listLayout = ui->browserTabListWidgetLayout;
    const bool hasTabs
        = !m_tabStrip->findChildren<PBrowserTabItemX *>(QString(), Qt::FindDirectChildrenOnly)
               .isEmpty();
    // Equal minimum and maximum sizes keep the layout from stretching the strip; without tabs it
    // shrinks to width 0.
    const QSize stripSize(hasTabs ? ui->browserTabWidget->width() : 0, list->height());
    m_tabStrip->setMinimumSize(stripSize);
    m_tabStrip->setMaximumSize(stripSize);
    m_tabStrip->resize(stripSize);
    if (hasTabs) {
        // The index check keeps repeated calls from adding the strip twice.
        if (listLayout->indexOf(m_tabStrip) < 0)
            listLayout->addWidget(m_tabStrip, 0);
    } else {
        listLayout->removeWidget(m_tabStrip);
    }

    // Sums the tabs placed directly in the list and the strip, skipping those of zero width.
    // Spacing counts only between items: three items with a spacing of 6 add 12, a single one adds
    // none.
    int width = 0;
    int counted = 0;
    const QList<PBrowserTabItemX *> direct
        = list->findChildren<PBrowserTabItemX *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : direct) {
        if (w->width() > 0) {
            width += w->width();
            ++counted;
        }
    }
    if (m_tabStrip->width() > 0) {
        width += m_tabStrip->width();
        ++counted;
    }
    if (counted > 0)
        width += listLayout->spacing() * (counted - 1);
    list->resize(width, list->height());
}
