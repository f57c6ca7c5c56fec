#pragma once

#include "PBrowserTabItemX.h"
#include "PDeviceRegisterPool.h"
#include "PDeviceStatusTable.h"

#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

class HalviDialog;
class MessageWindow;
class PAGVBreathLight;
class PBaseThread;
class PBreathLightTip;
class PFavoritesWindow;
class PMoreToolsWindow;
class PNetDiagnosisWindow;
class PPrintBreathLight;
class PPrintTaskListWindow;
class PScannerBreathLight;
class PSpeechBreathLight;
class PStackTabItemLayout;
class PTevCefView;
class PVideoBreathLight;
class PWeighingBreathLight;
class QCefView;
class QPushButton;
class QTimer;
class Ui_MainWindow;

// The alternative main window: a frameless window with a header (navigation, peripheral status
// buttons, window buttons, user name, assistant and message buttons), a tab strip and a centre
// region that shows the launch page or the page of the active tab. It is the browser context of
// the program, starts the companion channel in a thread of its own and answers the pages'
// messages from the settings file or through the companion.
//
// Sources: MainWindow.cpp (form, construction, quit), MainWindowStatus.cpp (status lights),
// MainWindowTools.cpp (toolbar, launch tiles, tabs), MainWindowPages.cpp (page events, sign-in,
// mini login, page messages).
class MainWindow : public QMainWindow
{
    Q_OBJECT
    friend struct MainWindowTestAccess;

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window constructed last; null before the first and after its destruction.
    static MainWindow *instance;
    // The whole quit (cloud log stop, registrations still queued, the unregistration) ends
    // within this many milliseconds; what has not been sent by then is dropped and logged.
    static int QuitBoundMs;
    // Delay of the status tips' auto-hide after a status message.
    static int BreathLightHideMs;

    void initMainWindow();
    void addBrowser(QString url, PBrowserTabItemX::TabType type, QString title, bool activate);
    QObject *startModuleInThread();
    void hideBreathLightWindow();
    void hideAllFloatWindow();

    // Lifecycle (sends the registration body to url on the calling thread and waits).
    void deviceRegister(const QString &url);
    void closeAllBrowserTab();

    // Status lights.
    void ParseStatusMessageDetail(QString message);
    bool isRepeatedBreathlightMsg(int moduleType, int status, QString errorDescription);
    QJsonObject getJsonObj(const QString &text, bool *ok);
    void setPrintBreathLight(int status, QString errorDescription);
    void setScaleBreathLight(int status, QString errorDescription);
    void setSpeechBreathLight(int status, QString errorDescription);
    void setVideoBreathLight(int status, QString errorDescription);
    void setScannerBreathLight(int status, QString errorDescription);
    void showBreathLightWindow(int businessType);

    // Toolbar and tabs.
    void showWindowNormal();
    void showWindowMaximized();
    PBrowserTabItemX *addBrowserTab(PBrowserTabItemX::TabType type, QString title);
    void onBrowserTabActived(PBrowserTabItemX *item, bool onlyActived);
    void closeBrowserTab(PBrowserTabItemX *item);

    // Page events and registration.
    QString decodeUserIdFromCookie(const QString &cookieStr);
    void deviceRegister();
    void deviceUnregister();
    QString toJsonString(QJsonObject json);

    // Page messages.
    QString getPrintConfig(QString module, QString todo, QString param);

signals:
    void requestSendMsgToTev(QString msg);
    // The quit question was answered Yes: the program's terminate path takes over.
    void terminateRequested(QString reason);

public slots:
    void onAboutToQuit();
    void onSettingBtnClicked();
    void onMaxBtnClicked();
    void resizeBrowserTabList(bool resize = true);
    void onBrowserTabClicked();
    void onBrowserTabCloseClicked();
    void onWMSBtnClicked();
    void onWMS_sgBtnClicked();
    void onWMS_ruBtnClicked();
    void onDMSBtnClicked();
    void onOtherBtnClicked();
    void onPagebackBtnClicked();
    void onPageforwardBtnClicked();
    void onPagerefreshBtnClicked();
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onCefKeyEvent(int keyCode);
    void onFullscreenModeChange(bool fullscreen);
    void onBeforePopup(QString url, QString frameName);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    void onConsoleMessage(QString Msg, QString Source, int line);
    void onCefLoadEnd(int httpStatusCode);
    void OnCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module,
                             QString todo, QString param);
    void updateBrowserPagebtn();
    bool onVideoBtnClicked();
    void onVideoBtnDoubleClicked();
    bool onPrintBtnClicked();
    void onPrintBtnDoubleClicked();
    void onMiniLoginWinCefAddressChanged(QString url);
    void onMiniLoginWinCefResponsed(QString url, QString statusText, QString response);
    void onWMSAccountCheckChanged();
    void onWMSDomainCheckChanged();
    void onFavoritesBtnClicked();
    void onMoreInfoBtnClicked();
    void contextMenuRequest(QPoint pos);
    void onLogoMenuQuitClick();
    void onMoreToolsWinItemClicked(QString eventName);
    void onMoreToolsWinZoomItem(double percent);
    bool onWeighingBtnClicked();
    bool onScannerBtnClicked();
    void onAGVBtnClicked();
    bool onSpeechBtnClicked();
    void onNetDiagBtnClicked();
    void onShellProcessResult(QString tag, QString command, QStringList result);
    void initFloatWindow();
    void winHide();
    void winMinimize();
    void onAddressInputed();
    void onTevReaded(QString callBackMsg);
    void uploadStartupTime();
    void onHideBreathLightWin();
    void applicationStateChanged(Qt::ApplicationState state);

private slots:
    void onPemmoPushButtonClicked();
    void onMsgBellButtonClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    // A status device of the window: its table entry, button, tip and flag.
    struct StatusLight
    {
        PDeviceStatusTable::Device device;
        QPushButton *button;
        PBreathLightTip *tip;
        bool *abnormal;
    };
    // A value of "TevConfig.ini", the file opened for this read only; fallback when it is
    // missing or empty or the file cannot be read (PSettingsFile).
    static QString mainSetting(const QString &key, const QString &fallback = QString());
    StatusLight statusLight(PDeviceStatusTable::Device device);
    void setBreathLight(PDeviceStatusTable::Device device, int status,
                        const QString &errorDescription);
    // Places a tool window under a header button (inside containers c1 and c2) and shows it.
    void showUnder(QWidget *window, QWidget *c1, QWidget *c2, QWidget *button, int offset);
    bool showStatusTip(QWidget *tip, bool abnormal, QWidget *button);
    // The usage record of a sign-in page opened (a launch tile, or a finished mini login).
    static void uploadLoginRecord(const QString &url);
    void openLaunchPage(const QString &url, const QString &title);
    void openManual(bool activate);
    void loadMiniLoginPage();
    void toggleFullScreen();
    void showHeaders();
    PTevCefView *currentView() const;
    PTevCefView *senderView() const;

    Ui_MainWindow *ui;
    bool m_miniLoginDone = false;
    QCefView *m_miniLoginView = nullptr; // not created: the mini-login pages are not part of the program
    QString m_miniLoginUrl;
    QString m_logoutUrl;
    QPoint m_dragWindowPos;
    QPoint m_dragMousePos;
    QPoint m_dragOffset;
    QWidget *m_tabStrip = nullptr;
    PStackTabItemLayout *m_tabStripLayout = nullptr;
    int m_currentTabIndex = -1;
    QList<PBrowserTabItemX *> m_tabItems;
    QMap<PBrowserTabItemX *, PTevCefView *> m_tabViews;
    PBrowserTabItemX *m_currentTab = nullptr;
    QPointer<QCefView> m_messageView;
    bool m_printListOpened = false;
    QObject *m_pipeModule = nullptr;
    PBaseThread *m_pipeThread = nullptr;
    QMutex m_startMutex;
    QWaitCondition m_startCondition;

    QPointer<PFavoritesWindow> m_favoritesWindow;
    QPointer<PMoreToolsWindow> m_moreToolsWindow;
    QPointer<PWeighingBreathLight> m_scaleTip;
    QPointer<PScannerBreathLight> m_scannerTip;
    QPointer<PPrintBreathLight> m_printerTip;
    QPointer<PAGVBreathLight> m_agvTip;
    QPointer<PVideoBreathLight> m_videoTip;
    QPointer<PSpeechBreathLight> m_speechTip;
    QPointer<PNetDiagnosisWindow> m_netDiagWindow;
    QPointer<PPrintTaskListWindow> m_printTaskListWindow;

    bool m_scaleAbnormal = false;
    bool m_scannerAbnormal = false;
    bool m_agvAbnormal = false;
    bool m_printerAbnormal = false;
    bool m_videoAbnormal = false;
    bool m_speechAbnormal = false;
    QTimer *m_hideTimer = nullptr;
    PDeviceStatusTable::RepeatFilter m_lastStatus;

    QString m_userId;
    PDeviceRegisterPool m_registerPool;
    QPointer<HalviDialog> m_halviDialog;
    QPointer<MessageWindow> m_messageWindow;
    int m_unreadCount = 0;
    QString m_registerUrl;
    QString m_unregisterUrl;
    quint32 m_lastRegisterTime = 0;
    quint32 m_lastUnregisterTime = 0;
    qint64 m_maximizedSince = 0;
    qint64 m_normalSince = 0;
};
