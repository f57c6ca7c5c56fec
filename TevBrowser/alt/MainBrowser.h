#pragma once

#include "PBreathLightOwner.h"
#include "PBreathLightWrapper.h"
#include "PBrowserTabItemX.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>

class HalviDialog;
class MainBrowserContent;
class MessageWindow;
class PFavoritesWindow;
class PMoreToolsWindow;
class PStackTabItemLayout;
class QSizeGrip;

namespace Ui {
class MainBrowser;
}

// The older design of the main window: a dark-blue header with the logo, the page navigation,
// the peripheral status buttons with the setting and network-diagnosis buttons and the window
// buttons (the assistant button, the bell and its badge only while a user is signed in), a grey
// strip of overlapping tabs with the "other tools" button, and the contents widget
// (MainBrowserContent), a frameless child laid over the area below the two strips. A drop shadow
// falls into a margin around the panel. Closing only hides it.
class MainBrowser : public QMainWindow, public PBreathLightOwner
{
    Q_OBJECT
public:
    explicit MainBrowser(QWidget *parent = nullptr);
    ~MainBrowser() override;

    // PBreathLightOwner
    Toolbar breathLightToolbar() const override;
    QPoint breathLightOwnerPos() const override { return pos(); }

    int shadowMargin() const { return m_shadowMargin; }
    PBrowserTabItemX *currentTab() const { return m_currentTab; }
    QList<PBrowserTabItemX *> tabs() const { return m_tabList; }
    PBreathLightWrapper &breathLight() { return m_breathLight; }
    PFavoritesWindow *favoritesWindow() const { return m_favoritesWindow; }
    PMoreToolsWindow *moreToolsWindow() const { return m_moreToolsWindow; }
    MessageWindow *messageWindow() const { return m_messageWindow; }
    HalviDialog *assistantDialog() const { return m_halviDialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setVisible(bool visible) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

public slots:
    void setSmartSecretaryVisible(bool visible);
    void winHide();
    void winMinimize();
    void winFullScreen();
    void showWindowNormal();
    void showWindowMaximized();
    void hideAllFloatWindow() override;
    void onMaxBtnClicked();
    void onSettingBtnClicked();
    void onMoreToolsWinItemClicked(QString eventName);
    void onMoreToolsWinZoomItem(double percent);
    void resizeBrowserTabList(bool resize = true);
    void onPagebackBtnClicked();
    void onPageforwardBtnClicked();
    void onPagerefreshBtnClicked();
    void onBrowserTabCloseClicked();
    void onBrowserTabClicked();
    void closeBrowserTab(PBrowserTabItemX *pTabWidget);
    PBrowserTabItemX *addBrowserTab(PBrowserTabItemX::TabType type, QString text);
    void addBrowser(QString strUrl, PBrowserTabItemX::TabType type, QString title,
                    bool active = false) override;
    void onBrowserTabActived(PBrowserTabItemX *pTabWidget, bool onlyActived = true);
    void closeAllBrowserTab();
    void hideBreathLightWindow() override;
    void recoveryWindowSize();
    void maxWindowSize(bool isFull);
    Ui::MainBrowser *getUI();
    void uploadStartupTime();
    void onAboutToQuit();
    void singleSendShowMessage();
    MainBrowserContent *getBrowser();

private slots:
    void onPemmoPushButtonClicked();
    void onMsgBellButtonClicked();
    void onMoreInfoBtnClicked();
    void initSize(int _width, int _height);
    void browserFollow();
    void initHeader();
    void initDocker();
    void initTime();
    void initMainWindow();
    void initEffects();
    void updateMaximizedButtonStyle();
    void updateFullScreenButtonStyle();
    void initFloatWindow();
    void initGripSize();
    void initBrowserContent();

private:
    // Deselects the current tab, selects and raises this one and shows its page.
    void selectBrowserTab(PBrowserTabItemX *tab);
    // Sets the dynamic property and re-applies the button's style sheet.
    static void restyle(QWidget *button, const char *property, const char *value);

    Ui::MainBrowser *ui = nullptr;
    QPoint m_dragOffset;
    MainBrowserContent *m_contents = nullptr;
    int m_shadowMargin = 9;
    QSizeGrip *m_sizeGrip = nullptr;
    qint64 m_maximizedSince = 0;
    qint64 m_normalSince = 0;
    HalviDialog *m_halviDialog = nullptr;
    MessageWindow *m_messageWindow = nullptr;
    int m_unreadCount = 0;
    PFavoritesWindow *m_favoritesWindow = nullptr;
    PMoreToolsWindow *m_moreToolsWindow = nullptr;
    QWidget *m_tabHolder = nullptr;
    PStackTabItemLayout *m_tabLayout = nullptr;
    QList<PBrowserTabItemX *> m_tabList;
    PBrowserTabItemX *m_currentTab = nullptr;
    PBreathLightWrapper m_breathLight;
    QString m_homeUrl;
};
