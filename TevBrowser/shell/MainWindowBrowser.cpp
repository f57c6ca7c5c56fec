#include "MainWindowBrowser.h"

#include "BrowserContentWrapper.h"
#include "PBrowserTabItemX.h"
#include "PDropShadow.h"
#include "PResizeNotifyWidget.h"
#include "PStackTabItemLayout.h"
#include "PWindowActions.h"
#include "QsLog.h"
#include "ui_MainWindowBrowser.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

MainWindowBrowser::MainWindowBrowser(QWidget *parent) : QMainWindow(parent)
{
    m_homeUrl = homePageUrl();
    m_maximizedSince = nowMs();
    m_normalSince = m_maximizedSince;

    ui = new Ui_MainWindowBrowser;
    ui->setupUi(this);

    initWindowSize();

    // The tab holder sits at (0, 0) of the list widget, outside its layout; the window sizes it.
    m_tabHolder = new QWidget(ui->browserTabListWidget);
    m_tabLayout = new PStackTabItemLayout(m_tabHolder);
    m_tabLayout->setContentsMargins(0, 0, 0, 0);
    m_tabLayout->setSpacing(2);
    connect(ui->browserTabWidget, SIGNAL(resized(int, int)), this, SLOT(resizeBrowserTabList()));

    // The panel's drop shadow, painted beneath it: a graphics effect on the panel would render
    // the whole header and page stack offscreen on every update.
    new PDropShadow(ui->widgetBg, QPointF(2.0, 2.0), QColor(0, 0, 0, 100), 20);

    connect(ui->pushButton_close, SIGNAL(clicked()), this, SLOT(winHide()));
    connect(ui->pushButton_minimize, SIGNAL(clicked(bool)), this, SLOT(showMinimized()));
    connect(ui->pushButton_maximize, SIGNAL(clicked(bool)), this, SLOT(winFullScreen()));
    connect(ui->pushButton_setting, SIGNAL(clicked(bool)), this, SLOT(onSettingBtnClicked()));
    connect(ui->pushButton_light, SIGNAL(clicked(bool)), this, SLOT(onBreathButtonBtnClicked()));
    connect(ui->pushButton_back, SIGNAL(clicked(bool)), this, SLOT(onPagebackBtnClicked()));
    connect(ui->pushButton_forward, SIGNAL(clicked(bool)), this, SLOT(onPageforwardBtnClicked()));
    connect(ui->pushButton_refresh, SIGNAL(clicked(bool)), this, SLOT(onPagerefreshBtnClicked()));
    connect(ui->pushButton_ovari, SIGNAL(clicked(bool)), this, SLOT(onPemmoPushButtonClicked()));
    connect(ui->pushButton_message, SIGNAL(clicked(bool)), this, SLOT(onMsgBellButtonClicked()));

    ui->pushButton_close->setToolTip(tr("Close"));
    ui->pushButton_minimize->setToolTip(tr("Minimize"));
    ui->pushButton_maximize->setToolTip(isMaximized() ? tr("Restore") : tr("Full Screen"));
    ui->pushButton_back->setToolTip(tr("Back"));
    ui->pushButton_forward->setToolTip(tr("Forward"));
    ui->pushButton_refresh->setToolTip(tr("Refresh"));
    ui->pushButton_light->setToolTip(QStringLiteral("呼吸灯"));
    ui->pushButton_setting->setToolTip(QStringLiteral("配置"));
    ui->pushButton_ovari->setToolTip(QStringLiteral("有问题就上Halvi"));
    ui->pushButton_message->setToolTip(QStringLiteral("消息"));

    setSmartSecretaryVisible(false);

    initContents();
    ui->container->installEventFilter(this);
    openHomeTab();
    initMessageWindow();
    // The status panel and its pop-ups show only from the light button: they are built at the
    // end of the first load of a tab (the home tab's at start-up) or at that button's first
    // press, whichever comes first, so that they do not hold up the home page.
    connect(m_contents, &BrowserContentWrapper::onNavigationState, this,
            &MainWindowBrowser::initStatusPanel);
}

MainWindowBrowser::~MainWindowBrowser()
{
    // Tabs are closed first, because closing one lays the strip out through ui and tells
    // m_contents to drop the page. Deleting ui frees only the structure of pointers; the widgets
    // themselves go with the window as its children.
    closeAllBrowserTab();
    delete ui;
    ui = nullptr;
    releaseContents();
}

void MainWindowBrowser::initWindowSize()
{
    // Centred on the primary screen's working area: the whole desktop's size could place the
    // window across two screens.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    qDebug() << "deskrect.width" << desk.width();
    qDebug() << "deskrect.height" << desk.height();

    resize(1270, 777);
    ui->widgetBg->setGeometry(0, 0, width(), height());
    if (ui->widgetBg->layout())
        ui->widgetBg->layout()->setContentsMargins(0, 0, 0, 0);
    ui->container->layout()->setContentsMargins(0, 0, 0, 0);
    const int headerHeight = ui->topHeaderWidget->height();
    ui->container->setGeometry(0, headerHeight, 1270, 777 - headerHeight);
    // The strip is the window's width less the two containers (resizeEvent); the header's
    // layout places the three side by side, so it gets no spacing or side margins that would
    // take that width back at its next pass.
    ui->horizontalLayout->setSpacing(0);
    const QMargins margins = ui->horizontalLayout->contentsMargins();
    ui->horizontalLayout->setContentsMargins(0, margins.top(), 0, margins.bottom());

    // On a 1920 x 1040 working area at (0, 0) the window's corner lands at (325, 131).
    move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
}

bool MainWindowBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::WindowDeactivate) {
            hideAllFloatWindow();
            return true;
        }
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowBrowser::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
}

void MainWindowBrowser::mousePressEvent(QMouseEvent *event)
{
    // A maximised or full-screen window is not dragged, so no offset is taken; mouseMoveEvent
    // makes the same test.
    if (!isMaximized() && !isFullScreen())
        m_dragOffset = event->globalPos() - pos();
    hideAllFloatWindow();
    QMainWindow::mousePressEvent(event);
}

void MainWindowBrowser::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (isFullScreen() || isMaximized())
            recoveryWindowSize();
        else
            maxWindowSize(false);
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void MainWindowBrowser::mouseMoveEvent(QMouseEvent *event)
{
    if (!isMaximized() && !isFullScreen())
        move(event->globalPos() - m_dragOffset);
    QMainWindow::mouseMoveEvent(event);
}

void MainWindowBrowser::keyReleaseEvent(QKeyEvent *event)
{
    // Both keys change the window state directly, not through maxWindowSize or recoveryWindowSize,
    // so they send no record and leave the start times as they are.
    switch (event->key()) {
    case Qt::Key_Escape:
        QLOG_TRACE() << "KEY_ESC";
        if (isFullScreen())
            showWindowNormal();
        break;
    case Qt::Key_F11:
        QLOG_TRACE() << "KEY_F11";
        if (isFullScreen())
            showWindowNormal();
        else
            showFullScreen();
        break;
    default:
        break;
    }
    QMainWindow::keyReleaseEvent(event);
}

void MainWindowBrowser::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const QSize frame = frameGeometry().size();
    const int w = frame.width();
    const int h = frame.height();

    ui->widgetBg->resize(w, h);

    // The strip gets what the two side containers leave: a window 1270 wide with containers of 120
    // and 250 gives 900.
    const int strip = w - ui->leftContainer->width() - ui->rightContainer->width();
    ui->browserTabWidget->resize(strip, ui->browserTabWidget->height());
    // Null while the constructor does its first sizing, which comes before the holder is created.
    if (m_tabHolder)
        m_tabHolder->resize(strip, ui->browserTabWidget->height());
    ui->browserTabListWidget->resize(strip, ui->browserTabWidget->height());

    ui->topHeaderWidget->resize(w, ui->topHeaderWidget->height());

    ui->container->layout()->setContentsMargins(0, 0, 0, 0);
    const int headerHeight = ui->topHeaderWidget->height();
    // A QRect made from two points includes both corners, hence the -1: with w = 1270, h = 777 and
    // a header of 60, the container is 1270 wide and 717 high.
    ui->container->setGeometry(QRect(QPoint(0, headerHeight), QPoint(w - 1, h - 1)));
}

void MainWindowBrowser::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

bool MainWindowBrowser::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}

void MainWindowBrowser::showWindowNormal()
{
    qDebug() << "showWindowNormal";
    hideAllFloatWindow();
    showNormal();
}

void MainWindowBrowser::showWindowMaximized()
{
    showMaximized();
}

void MainWindowBrowser::recoveryWindowSize()
{
    showWindowNormal();
    // Each record carries the start of the state being left. If the window was maximised at 5000
    // and is restored at 9000, this sends windowMaximized with 5000 and m_normalSince becomes
    // 9000.
    PWindowActions::uploadWindowStateRecord("windowMaximized", m_maximizedSince);
    m_normalSince = nowMs();
}

void MainWindowBrowser::maxWindowSize(bool isFull)
{
    if (isFull)
        showFullScreen();
    else
        showMaximized();
    // Full screen and maximised count as one state here: both close the normal period and share
    // m_maximizedSince as their start.
    PWindowActions::uploadWindowStateRecord("windowNormal", m_normalSince);
    m_maximizedSince = nowMs();
}

void MainWindowBrowser::winHide()
{
    // The window, its tabs and their pages stay alive and come back as they were at the next show.
    hide();
}

void MainWindowBrowser::winMinimize()
{
    qDebug() << "winMinimize";
    showMinimized();
}

void MainWindowBrowser::winFullScreen()
{
    if (isFullScreen() || isMaximized())
        recoveryWindowSize();
    else
        maxWindowSize(true);
}

void MainWindowBrowser::onMaxBtnClicked()
{
    if (isFullScreen() || isMaximized())
        recoveryWindowSize();
    else
        maxWindowSize(false);
}

void MainWindowBrowser::onFullscreenModeChange(bool fullscreen)
{
    // Acts only when the window is not yet in the requested state, so a repeated report from a
    // page sends no second record. Leaving full screen ends in the normal size, even if the window
    // was maximised before.
    if (fullscreen && !isFullScreen())
        maxWindowSize(true);
    else if (!fullscreen && isFullScreen())
        recoveryWindowSize();
}
