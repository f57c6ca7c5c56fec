#pragma once

#include "PBrowserTabItemX.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>

class BreathlightBox;
class BrowserContentWrapper;
class HalviDialog;
class MessageWindow;
class PNetDiagnosisWindow;
class PStackTabItemLayout;
class Ui_MainWindowBrowser;

// The program's main window: a white panel whose header (navigation buttons, the tab strip, tool
// and window buttons) takes the place of the title bar, over the page stack that holds one page
// view per tab. Closing only hides it. Window-state changes through the maximise button, a double
// click on the header and pages' full-screen requests are reported as usage records.
class MainWindowBrowser : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindowBrowser(QWidget *parent = nullptr);
    ~MainWindowBrowser() override;

    // The status light's icon: the normal one for true, the red one for false.
    void changeBreathlightState(bool normal);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setVisible(bool visible) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

public slots:
    void showWindowNormal();
    void showWindowMaximized();
    void hideAllFloatWindow();
    void onNavigationState(bool canGoBack, bool canGoForward);
    void onPagebackBtnClicked();
    void onPageforwardBtnClicked();
    void onPagerefreshBtnClicked();
    void onBrowserTabCloseClicked();
    void onBreathButtonBtnClicked();
    void onBrowserTabClicked();
    void closeBrowserTab(PBrowserTabItemX *pTabWidget);
    PBrowserTabItemX *addBrowserTab(PBrowserTabItemX::TabType type, QString text);
    void addBrowser(QString strUrl, PBrowserTabItemX::TabType type, QString title,
                    bool active = false);
    void onBrowserTabActived(PBrowserTabItemX *pTabWidget, bool onlyActived = true);
    void closeAllBrowserTab();
    void resizeBrowserTabList(bool resize = true);
    void onWmsLoginChanged(bool isLogin);
    void onNewTab(QString url, QString frameName);
    void onFocus();
    void recoveryWindowSize();
    void winHide();
    void winMinimize();
    void winFullScreen();
    void onMaxBtnClicked();
    void onMsgBellButtonClicked();
    void onPemmoPushButtonClicked();
    void maxWindowSize(bool isFull);
    void onSettingBtnClicked();
    void hideBreathLightWindow();
    void setSmartSecretaryVisible(bool visible);
    void onBreathlightStatusChanged(bool value);
    void singleSendShowMessage();
    void meetQuestion(QString question);
    void onNetDiagBtnClicked();
    void onShellProcessResult(QString tag, QString command, QStringList result);
    void onFullscreenModeChange(bool fullscreen);
    void requestCLoseTabPage(PBrowserTabItemX *pItem);

private:
    // Construction steps kept beside the slots they belong to (tabs, tool buttons).
    static QString homePageUrl();
    void initStatusPanel();
    void initContents();
    void openHomeTab();
    void initMessageWindow();
    void releaseContents();
    // Deselects the current tab, selects and raises this one and shows its page.
    void selectBrowserTab(PBrowserTabItemX *tab);

    // Sizing and centring at construction.
    void initWindowSize();

    friend struct MainWindowBrowserTestAccess;

    Ui_MainWindowBrowser *ui = nullptr;
    BrowserContentWrapper *m_contents = nullptr;
    QPoint m_dragOffset;
    QWidget *m_tabHolder = nullptr;
    PStackTabItemLayout *m_tabLayout = nullptr;
    QList<PBrowserTabItemX *> m_tabList;
    PBrowserTabItemX *m_currentTab = nullptr;
    QString m_homeUrl;
    qint64 m_maximizedSince = 0;
    qint64 m_normalSince = 0;
    HalviDialog *m_halviDialog = nullptr;
    MessageWindow *m_messageWindow = nullptr;
    BreathlightBox *m_breathlightBox = nullptr;
    PNetDiagnosisWindow *m_netDiagnosisWindow = nullptr;
};
