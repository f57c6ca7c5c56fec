// The alternative main window: form, construction, tool windows, the companion channel's start,
// dragging, and the end of its life (quit question, usage records, unregistration, teardown).
#include "MainWindow.h"

#include "HalviDialog.h"
#include "MessageWindow.h"
#include "PAGVBreathLight.h"
#include "PBaseThread.h"
#include "PBrowserUtil.h"
#include "PConfigUtility.h"
#include "PEnvUtil.h"
#include "PFavoritesWindow.h"
#include "PInstallSites.h"
#include "PIpcPipeModule.h"
#include "PKruLogger.h"
#include "PLogItems.h"
#include "PMoreToolsWindow.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PPrintTaskListWindow.h"
#include "PScannerBreathLight.h"
#include "PSpeechBreathLight.h"
#include "PStackTabItemLayout.h"
#include "PStartupTimeConsume.h"
#include "PTevCefView.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"
#include "PWindowActions.h"
#include "QsLog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

MainWindow *MainWindow::instance = nullptr;
int MainWindow::QuitBoundMs = 5000;
int MainWindow::BreathLightHideMs = 3000;

namespace {

// Time left for an aborted transfer to notice its abort (libcurl looks about once a second).
constexpr int kAbortAllowanceMs = 1200;

// This is wall-clock time, so a difference between two values also contains any change made to the
// system clock in between.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Creates the tool window when the field holds none: parentless and hidden. True when made.
template<class Window> bool make(QPointer<Window> &field)
{
    // A QPointer turns null when its window is destroyed, so a later call makes a new one. The
    // caller then has to connect the new window's signals, which is what the returned true is for.
    if (field)
        return false;
    field = new Window(nullptr);
    field->hide();
    return true;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    instance = this;

    // The browser context; the companion channel takes this window's requestSendMsgToTev as its
    // sender, through the registry or, with the registry's switch off, through its own seam.
    PBrowserUtil::instance()->setCurrentBrowserContext(this);
    // Set before initMainWindow(), which starts the companion channel's thread, so the sender is
    // already in place when that thread begins.
    PIpcPipeModule::setMainWindowSender(this);

    ui->pemmoPushButton->hide();
    ui->msgBell->hide();
    ui->msgCircle->hide();
    ui->msgCircle->setText(QString::number(m_unreadCount));
    // Markup characters in a user name are shown as they are instead of being read as rich text.
    ui->labelUserName->setTextFormat(Qt::PlainText);

    // Builds the tab strip, starts the channel and opens the home tab, so the constructor returns
    // with a window that is ready to show.
    initMainWindow();

    m_registerUrl = PEnvUtil::getVarloUrl() + QStringLiteral("/device/register");
    m_unregisterUrl = PEnvUtil::getVarloUrl() + QStringLiteral("/device/unRegister");

    // Fires about a second after construction at the earliest, and not before the event loop runs.
    QTimer::singleShot(1000, this, SLOT(uploadStartupTime()));
    PLogItems(PLogType::Init).add(QStringLiteral("action"), QStringLiteral("browserInit")).upload();

    connect(qApp, SIGNAL(aboutToQuit()), this, SLOT(onAboutToQuit()));
    // Both times start at the same moment, whichever state the window is first shown in.
    m_normalSince = nowMs();
    m_maximizedSince = nowMs();
    connect(qApp, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
            SLOT(applicationStateChanged(Qt::ApplicationState)));
}

MainWindow::~MainWindow()
{
    // Registrations still queued or running first (bounded: the quit has usually drained them
    // already), then the companion channel, then the tabs and their pages.
    if (!m_registerPool.shutdown(QuitBoundMs)) {
        QLOG_ERROR() << "device registrations dropped at the window's end";
    }
    if (m_pipeThread) {
        // The thread is stopped before its object is deleted. m_pipeModule was taken from that
        // object, so it is cleared together with it.
        m_pipeThread->stop();
        delete m_pipeThread;
        m_pipeThread = nullptr;
        m_pipeModule = nullptr;
    }
    // A window constructed later may have registered itself as the sender; its entry must stay.
    if (PIpcPipeModule::mainWindowSender() == this)
        PIpcPipeModule::setMainWindowSender(nullptr);

    // Done while ui still exists, because the page views sit in a stack of that form.
    closeAllBrowserTab();
    // The closed tabs are deleted later; nothing of them may outlive the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    delete ui;
    ui = nullptr;
    delete m_miniLoginView;
    if (m_hideTimer)
        m_hideTimer->deleteLater();
    if (m_halviDialog)
        m_halviDialog->deleteLater();
    if (m_messageWindow)
        m_messageWindow->deleteLater();
    // The same caution as with the sender: a newer window keeps its place in instance.
    if (instance == this)
        instance = nullptr;
}

// Connects the form, then builds its parts in an order that matters: the tab strip has to exist
// before addBrowser() puts the home tab into it, and the channel's module before its signal can be
// connected. Runs once, from the constructor; another call would double the connections and start
// a second thread.
void MainWindow::initMainWindow()
{
    ui->checkBox_WMSAccount->hide();

    // This button closes the window and so raises the quit question in closeEvent(), whereas the
    // header's close button in the next line goes to winHide().
    connect(ui->miniLogin_closeButton, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->pushButton_Close, SIGNAL(clicked()), this, SLOT(winHide()));
    connect(ui->pushButton_setting, SIGNAL(clicked()), this, SLOT(onSettingBtnClicked()));
    connect(ui->login_pushButton_setting, SIGNAL(clicked()), this, SLOT(onSettingBtnClicked()));
    connect(ui->minilogin_minimizeButton, SIGNAL(clicked(bool)), this, SLOT(showMinimized()));
    connect(ui->pushButton_minimize, SIGNAL(clicked(bool)), this, SLOT(winMinimize()));
    connect(ui->pushButton_maximize, SIGNAL(clicked(bool)), this, SLOT(onMaxBtnClicked()));
    connect(ui->pushButton_WMS, SIGNAL(clicked(bool)), this, SLOT(onWMSBtnClicked()));
    connect(ui->pushButton_WMS_sg, SIGNAL(clicked(bool)), this, SLOT(onWMS_sgBtnClicked()));
    connect(ui->pushButton_WMS_ru, SIGNAL(clicked(bool)), this, SLOT(onWMS_ruBtnClicked()));
    connect(ui->pushButton_Lumb, SIGNAL(clicked(bool)), this, SLOT(onDMSBtnClicked()));
    connect(ui->pushButton_more, SIGNAL(clicked(bool)), this, SLOT(onOtherBtnClicked()));
    connect(ui->pushButton_back, SIGNAL(clicked(bool)), this, SLOT(onPagebackBtnClicked()));
    connect(ui->pushButton_forward, SIGNAL(clicked(bool)), this, SLOT(onPageforwardBtnClicked()));
    connect(ui->pushButton_refresh, SIGNAL(clicked(bool)), this, SLOT(onPagerefreshBtnClicked()));
    // The video and printer buttons report single and double clicks through signals of their own,
    // so each kind of click has its own slot; the other buttons use the plain clicked().
    connect(ui->pushButton_video, SIGNAL(singleClicked()), this, SLOT(onVideoBtnClicked()));
    connect(ui->pushButton_video, SIGNAL(doubleClicked()), this, SLOT(onVideoBtnDoubleClicked()));
    connect(ui->pushButton_printer, SIGNAL(singleClicked()), this, SLOT(onPrintBtnClicked()));
    connect(ui->pushButton_printer, SIGNAL(doubleClicked()), this, SLOT(onPrintBtnDoubleClicked()));
    connect(ui->checkBox_WMSAccount, SIGNAL(stateChanged(int)), this,
            SLOT(onWMSAccountCheckChanged()));
    connect(ui->pushButton_moreinfo, SIGNAL(clicked(bool)), this, SLOT(onMoreInfoBtnClicked()));
    connect(ui->pemmoPushButton, SIGNAL(clicked(bool)), this, SLOT(onPemmoPushButtonClicked()));
    connect(ui->msgBell, SIGNAL(clicked(bool)), this, SLOT(onMsgBellButtonClicked()));
    connect(ui->pushButton_weighing, SIGNAL(clicked(bool)), this, SLOT(onWeighingBtnClicked()));
    connect(ui->pushButton_scanner, SIGNAL(clicked(bool)), this, SLOT(onScannerBtnClicked()));
    connect(ui->pushButton_speech, SIGNAL(clicked(bool)), this, SLOT(onSpeechBtnClicked()));
    connect(ui->pushButton_netDiag, SIGNAL(clicked(bool)), this, SLOT(onNetDiagBtnClicked()));
    connect(ui->addressEdit, SIGNAL(returnPressed()), this, SLOT(onAddressInputed()));

    ui->pushButton_back->setToolTip(tr("Back"));
    ui->pushButton_forward->setToolTip(tr("Forward"));
    ui->pushButton_refresh->setToolTip(tr("Refresh"));
    ui->pushButton_weighing->setToolTip(tr("Scale status"));
    ui->pushButton_scanner->setToolTip(tr("Sanner status"));
    ui->pushButton_printer->setToolTip(tr("Printer"));
    ui->pushButton_speech->setToolTip(tr("Speech status"));
    ui->pushButton_video->setToolTip(tr("Video"));
    ui->pushButton_setting->setToolTip(tr("Setting"));
    ui->login_pushButton_setting->setToolTip(tr("Setting"));
    ui->pushButton_minimize->setToolTip(tr("Minimize window"));
    ui->pushButton_maximize->setToolTip(tr("Maximize window"));
    ui->pushButton_Close->setToolTip(tr("Close window"));
    ui->pushButton_favorites->setToolTip(tr("Favorites"));
    ui->pushButton_moreinfo->setToolTip(tr("Other tools"));
    ui->pushButton_netDiag->setToolTip(tr("Network diagnosis"));

    m_hideTimer = new QTimer(this);
    connect(m_hideTimer, SIGNAL(timeout()), this, SLOT(onHideBreathLightWin()));

    m_tabStrip = new QWidget(ui->browserTabListWidget);
    const QSize empty(0, ui->browserTabListWidget->height());
    // Size, minimum and maximum are all set to zero width and the list's height, which pins the
    // strip until new limits are set. The bare resize would not hold against a later one.
    m_tabStrip->resize(empty);
    m_tabStrip->setMinimumSize(empty);
    m_tabStrip->setMaximumSize(empty);
    m_tabStripLayout = new PStackTabItemLayout(m_tabStrip);
    m_tabStripLayout->setContentsMargins(0, 0, 0, 0);
    m_tabStripLayout->setSpacing(2);

    // The sizes are dropped, so the slot runs with its default argument, resize = true.
    connect(ui->browserTabWidget, SIGNAL(resized(int, int)), this, SLOT(resizeBrowserTabList()));

    m_pipeModule = startModuleInThread();
    // A signal emitted in the channel's thread is queued for this window's thread, so
    // onTevReaded() runs where widgets may be used.
    connect(m_pipeModule, SIGNAL(tevReaded(QString)), this, SLOT(onTevReaded(QString)));

    // The empty title is replaced in addBrowser() by the default one of the home tab.
    addBrowser(PInstallSites::portalHost(), PBrowserTabItemX::HomeTab, QString(), true);

    ui->stackedWidget_centralRegion->setCurrentWidget(ui->page_main);

    ui->addressEdit->setVisible(true);
    ui->addressEdit->setPlaceholderText(QStringLiteral("Type a mendra URL"));
    ui->widget_favorites->hide();
    ui->widget_appIcon->hide();
    ui->widget_appIcon_container->hide();

    initFloatWindow();

    // A tag that is missing or cannot be read as text selects China. A known tag selects its
    // button, so "sg" gives Singapore. Any other text, including "SG", since the comparison is
    // case-sensitive, leaves the choice made in the form.
    const QVariant tag = PConfigUtility::getBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG);
    if (tag.isNull() || !tag.canConvert<QString>()) {
        ui->radioButton_china->setChecked(true);
    } else {
        const QString region = tag.toString();
        if (region == QLatin1String("cn"))
            ui->radioButton_china->setChecked(true);
        else if (region == QLatin1String("sg"))
            ui->radioButton_singapore->setChecked(true);
        else if (region == QLatin1String("ru"))
            ui->radioButton_russia->setChecked(true);
    }
}

// Creates a tab and its page as a pair: the tab goes into the strip through addBrowserTab(), the
// view into the central stack, and m_tabViews links the two for all types but the home tab.
void MainWindow::addBrowser(QString url, PBrowserTabItemX::TabType type, QString title,
                            bool activate)
{
    if (type == PBrowserTabItemX::HomeTab)
        title = PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab);
    PBrowserTabItemX *item = addBrowserTab(type, title);
    item->setUrl(url);

    auto *view = new PTevCefView(url, ui->stackedWidget_centerRegion);
    view->setObjectName(QStringLiteral("PTevCefView"));
    // The home page's view gets none of these connections. A function tab gets full screen,
    // pop-ups, page messages and focus, but no address, title or cookie events, so its title stays
    // as given here.
    if (type != PBrowserTabItemX::HomeTab) {
        if (type != PBrowserTabItemX::FunctionTab) {
            connect(view, SIGNAL(addressChanged(QString)), this, SLOT(onCefAddressChanged(QString)));
            connect(view, SIGNAL(titleChanged(QString)), this, SLOT(onCefTitleChanged(QString)));
        }
        connect(view, SIGNAL(fullscreenModeChanged(bool)), this,
                SLOT(onFullscreenModeChange(bool)));
        connect(view, SIGNAL(beforePopup(QString, QString)), this,
                SLOT(onBeforePopup(QString, QString)));
        connect(view, SIGNAL(webMsgReceived(PTevCefView *, QString, QString, QString, QString)),
                this,
                SLOT(OnCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString)));
        if (type != PBrowserTabItemX::FunctionTab)
            connect(view, SIGNAL(getAllCookie(QString)), this, SLOT(onGetAllCookie(QString)));
        connect(view, SIGNAL(gotFocus()), this, SLOT(onGotFocus()));
    }
    ui->stackedWidget_centerRegion->addWidget(view);
    // A lookup for the home tab therefore yields null, and code that reads m_tabViews has to allow
    // for that.
    if (type != PBrowserTabItemX::HomeTab)
        m_tabViews.insert(item, view);
    // Comes last, once the page is in the stack and in the map. The false asks for more than a
    // bare activation.
    if (activate)
        onBrowserTabActived(item, false);
}

// Can be called again without harm: make() fills the empty fields and leaves the others alone, and
// the tools window is connected just when it is new.
void MainWindow::initFloatWindow()
{
    make(m_favoritesWindow);
    if (make(m_moreToolsWindow)) {
        connect(m_moreToolsWindow, SIGNAL(menuItemClicked(QString)), this,
                SLOT(onMoreToolsWinItemClicked(QString)));
        connect(m_moreToolsWindow, SIGNAL(menuItemZoom(double)), this,
                SLOT(onMoreToolsWinZoomItem(double)));
    }
    make(m_scaleTip);
    make(m_scannerTip);
    make(m_printerTip);
    make(m_agvTip);
    make(m_videoTip);
    make(m_speechTip);
    make(m_netDiagWindow);
    make(m_printTaskListWindow);
}

// Starts the channel's thread and blocks until it reports that its module is ready, so the caller
// gets a usable pointer. The wait has no time limit: the window's thread stands still until the
// condition is woken.
QObject *MainWindow::startModuleInThread()
{
    auto *thread = new PBaseThread(&m_startCondition, &m_startMutex, nullptr);
    thread->moveToThread(this->thread());
    // Locked before the start and given up by wait() in one step. A thread that takes this mutex
    // before it wakes the condition therefore cannot signal too early and be missed.
    m_startMutex.lock();
    thread->start(QThread::InheritPriority);
    m_startCondition.wait(&m_startMutex);
    m_pipeThread = thread;
    // wait() returns with the mutex held again, so the module pointer is read under the lock.
    m_pipeModule = thread->module;
    m_startMutex.unlock();
    return m_pipeModule;
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    m_dragWindowPos = pos();
    m_dragMousePos = event->globalPos();
    // The distance from the window's corner to the pointer, which stays fixed during a drag. With
    // the window at (100, 50) and a press at (130, 60) it is (30, 10); a move to (200, 100) then
    // puts the window at (170, 90).
    m_dragOffset = m_dragMousePos - m_dragWindowPos;
    // The pop-ups are separate top-level windows and would stay behind when this one is dragged.
    hideAllFloatWindow();
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Relies on the offset from the last press. Qt sends move events just while a button is held,
    // unless mouse tracking is on.
    move(event->globalPos() - m_dragOffset);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Hides the status tips alone; the larger tool windows stay open when a watched window loses
    // activation. The event is not consumed and still reaches its receiver.
    if (event->type() == QEvent::WindowDeactivate)
        hideBreathLightWindow();
    return QObject::eventFilter(watched, event);
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QWidget::nativeEvent(eventType, message, result);
}

void MainWindow::hideBreathLightWindow()
{
    // The tips have different classes, so each is cast to QWidget to fit into one list. A tip that
    // does not exist yet, or no longer, comes out as null and is skipped.
    for (QWidget *tip : { static_cast<QWidget *>(m_scaleTip), static_cast<QWidget *>(m_scannerTip),
                          static_cast<QWidget *>(m_printerTip), static_cast<QWidget *>(m_agvTip),
                          static_cast<QWidget *>(m_videoTip), static_cast<QWidget *>(m_speechTip) })
        if (tip)
            tip->hide();
}

void MainWindow::hideAllFloatWindow()
{
    // The assistant dialog is not in this list, so it stays open when the other windows are
    // hidden.
    for (QWidget *window :
         { static_cast<QWidget *>(m_favoritesWindow), static_cast<QWidget *>(m_moreToolsWindow),
           static_cast<QWidget *>(m_netDiagWindow), static_cast<QWidget *>(m_printTaskListWindow),
           static_cast<QWidget *>(m_messageWindow) })
        if (window)
            window->hide();
    hideBreathLightWindow();
}

// ---- Lifecycle and quit ---------------------------------------------------------------------

void MainWindow::uploadStartupTime()
{
    PWindowActions::uploadStartupTime();
}

void MainWindow::applicationStateChanged(Qt::ApplicationState state)
{
    qDebug() << "ApplicationState" << state;
}

void MainWindow::onAboutToQuit()
{
    // Measures the whole method, so the time the log takes is subtracted from what the
    // registrations get.
    QElapsedTimer clock;
    clock.start();
    QLOG_ERROR() << "OnAboutToQuit...";
    // The cloud log first (so the quit's own lines stay local), then the unregistration; both
    // share the quit's time bound with the registrations still queued.
    PKruLogger::deinit(QuitBoundMs * 2 / 5);
    // Posted before shutdown(), so that the unregistration belongs to the work being waited for. A
    // refused post is logged and not tried again.
    if (!m_registerPool.post(m_unregisterUrl, m_userId)) {
        QLOG_ERROR() << m_unregisterUrl << " device register dropped: the window is closing";
    }
    // With the bound at 5000, the log may take 2000; if it uses all of it, 5000 - 1200 - 2000 =
    // 1800 ms remain, and if it ends at once, about 3800. qMax keeps the value from going negative
    // when the log overruns.
    const int left = qMax(0, QuitBoundMs - kAbortAllowanceMs - static_cast<int>(clock.elapsed()));
    if (!m_registerPool.shutdown(left)) {
        QLOG_ERROR() << "device registration not finished within the quit's " << QuitBoundMs
                     << " ms";
    }
}

void MainWindow::deviceRegister(const QString &url)
{
    // Goes past m_registerPool: the handle is local and lives for this one request.
    PCurl curl;
    PDeviceRegisterPool::send(curl, url, m_userId);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("确认"), QStringLiteral("关闭本程序后工作站将无法正常工作，确认退出？"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Any answer but Yes keeps the window open, including a question that was dismissed without a
    // choice.
    if (answer != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // The same value is recorded twice below, as a number in timecost and as text in
    // errorDescription.
    const int elapsed = static_cast<int>(PStartupTimeConsume::instance()->getTimeConsume());
    PLogItems(PLogType::Event)
        .add(QStringLiteral("businessType"), 0)
        .add(QStringLiteral("timecost"), elapsed)
        .add(QStringLiteral("action"), QStringLiteral("quit"))
        .add(QStringLiteral("status"), 0)
        .add(QStringLiteral("errorDescription"), QString::number(elapsed))
        .upload();
    // The usage record and this line come before terminateRequested, because that signal may begin
    // the end of the program.
    QLOG_ERROR() << "application close";
    event->accept();
    // Closing the window ends nothing by itself: the program's terminate path ends the loop.
    emit terminateRequested(QStringLiteral("quit question"));
}

void MainWindow::closeAllBrowserTab()
{
    // A copy, so that closing a tab cannot disturb the loop through m_tabItems.
    const QList<PBrowserTabItemX *> items = m_tabItems;
    for (PBrowserTabItemX *item : items) {
        // value() gives null for a tab without an entry, which is the case for the home tab.
        PTevCefView *view = m_tabViews.value(item);
        if (view && item->type != PBrowserTabItemX::HomeTab)
            view->clearCookies();
        // Comes after clearCookies(), since the view is needed for that and belongs to the tab
        // being closed.
        closeBrowserTab(item);
    }
}
