// The older main window: construction, sizing, the frame (dragging, keys, resizing) and the
// window states with their usage records.
#include "MainBrowser.h"

#include "MainBrowserContent.h"
#include "PFavoritesWindow.h"
#include "PInstallSites.h"
#include "PKruLogger.h"
#include "PLogItems.h"
#include "PMoreToolsWindow.h"
#include "PPopupGeometry.h"
#include "PResizeNotifyWidget.h"
#include "PStackTabItemLayout.h"
#include "PWindowActions.h"
#include "QsLog.h"
#include "ui_MainBrowser.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTimer>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

double screenDpiScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // 96 dpi counts as scale 1.0, so 120 gives 1.25 and 144 gives 1.5. Without a primary screen
    // the scale stays 1.0.
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

} // namespace

MainBrowser::MainBrowser(QWidget *parent)
    : QMainWindow(parent), m_breathLight(this), m_homeUrl(PInstallSites::homePageUrl())
{
    m_maximizedSince = nowMs();
    m_normalSince = m_maximizedSince;
    ui = new Ui::MainBrowser;
    ui->setupUi(this);
    ui->favorites->hide();
    qDebug() << "homePage:" << m_homeUrl;

    // Has to be set before initMainWindow(), because initSize() passes twice this margin on when
    // it works out the window size. At scale 1.25 the product 11.25 is cut to 11.
    m_shadowMargin = static_cast<int>(screenDpiScale() * 9);
    initMainWindow();

    // Fires only once the event loop runs, at least a second from here, and reports whatever
    // start-up time is stored by then. SLOT() finds the method by name, so a renamed slot would
    // fail only at run time.
    QTimer::singleShot(1000, this, SLOT(uploadStartupTime()));
    PLogItems(PLogType::Init).add(QStringLiteral("action"), QStringLiteral("browserInit")).upload();
    connect(qApp, SIGNAL(aboutToQuit()), this, SLOT(onAboutToQuit()));
}

MainBrowser::~MainBrowser()
{
    // The tabs are closed first, while ui and m_contents still exist.
    closeAllBrowserTab();
    delete ui;
    // m_breathLight is destroyed only after this body has run, and resizeEvent(), browserFollow()
    // and breathLightToolbar() test ui for null; a stale pointer would pass those tests.
    ui = nullptr;
    if (m_contents)
        m_contents->deleteLater();
    if (m_sizeGrip)
        m_sizeGrip->deleteLater();
}

Ui::MainBrowser *MainBrowser::getUI()
{
    return ui;
}

MainBrowserContent *MainBrowser::getBrowser()
{
    return m_contents;
}

PBreathLightOwner::Toolbar MainBrowser::breathLightToolbar() const
{
    Toolbar toolbar;
    // m_breathLight receives this object in the initialiser list, before ui is created. Until
    // then, and after the destructor has cleared ui, the answer is a default Toolbar.
    if (!ui)
        return toolbar;
    toolbar.opContainer = ui->BrowserOpContainer;
    toolbar.toolList = ui->toolList;
    toolbar.weighing = ui->pushButton_weighing;
    toolbar.scanner = ui->pushButton_scanner;
    toolbar.speech = ui->pushButton_speech;
    toolbar.setting = ui->pushButton_setting;
    toolbar.netDiag = ui->pushButton_netDiag;
    toolbar.printer = ui->pushButton_printer;
    toolbar.video = ui->pushButton_video;
    return toolbar;
}

void MainBrowser::initMainWindow()
{
    // Minimise takes the hidden maximise button's place.
    ui->pushButton_maximize->hide();
    ui->pushButton_minimize->move(130, 18);
    // One and a half button widths in whole pixels: a width of 30 gives 45, a width of 25 gives
    // 37. The three widgets below move right by this amount and keep their height.
    const int shift = ui->pushButton_minimize->width() * 3 / 2;
    for (QWidget *w : { static_cast<QWidget *>(ui->msgBell), static_cast<QWidget *>(ui->msgCircle),
                        static_cast<QWidget *>(ui->pemmoPushButton) })
        w->move(w->x() + shift, w->y());

    initGripSize();
    initEffects();
    initSize(1270, 777);
    initHeader();
    initDocker();
    initTime();
    initFloatWindow();

    // The assistant button, the bell and its badge wait for a sign-in.
    setSmartSecretaryVisible(false);

    initBrowserContent();
}

void MainBrowser::initGripSize()
{
    m_sizeGrip = new QSizeGrip(ui->centralwidget);
    m_sizeGrip->show();
}

void MainBrowser::initEffects()
{
    // Lets the desktop show through the margin around widgetBg, where the shadow falls.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(2.0, 2.0);
    shadow->setColor(QColor(0, 0, 0, 100));
    shadow->setBlurRadius(20);
    ui->widgetBg->setGraphicsEffect(shadow);
}

void MainBrowser::initSize(int _width, int _height)
{
    // Centred on the primary screen's working area and kept inside it: the whole desktop could
    // place the window across two screens, and the dpi factor could make it larger than the
    // screen.
    const QRect area = PPopupGeometry::availableArea();
    const QSize size = PPopupGeometry::scaledSize(_width, _height, screenDpiScale(), area.size(),
                                                  2 * m_shadowMargin);
    resize(size);
    // Uses the size the window really has after resize(), which a minimum or maximum size may have
    // changed, and not the size that was asked for.
    move(PPopupGeometry::centredOn(this->size(), area));
}

void MainBrowser::initTime()
{
    // m_normalSince marks the start of the current normal-size period, m_maximizedSince that of
    // the current enlarged one. maxWindowSize() and recoveryWindowSize() each upload the period
    // that ends and restart the other clock.
    m_normalSince = nowMs();
    m_maximizedSince = nowMs();
}

void MainBrowser::initBrowserContent()
{
    m_contents = new MainBrowserContent(this);
    m_contents->show();
    addBrowser(m_homeUrl, PBrowserTabItemX::HomeTab,
               PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab), true);
}

bool MainBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        m_breathLight.hideFloatWindow();
    // The deactivation is only observed, not consumed: the base class lets the event go on to the
    // watched object.
    return QMainWindow::eventFilter(watched, event);
}

// show() and hide() both come through this virtual call, so the contents widget follows the
// window. Once a child has been hidden explicitly, Qt no longer shows it along with its parent, so
// showing has to be passed on as well as hiding. m_contents is null until initBrowserContent() has
// created it.
void MainBrowser::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    if (m_contents)
        m_contents->setVisible(visible);
}

void MainBrowser::mousePressEvent(QMouseEvent *event)
{
    // Keeps the pointer over the same spot of the window while dragging. A press at (500, 300)
    // with the window at (400, 200) stores (100, 100); moving the pointer to (520, 310) then puts
    // the window at (420, 210).
    if (!isMaximized() && !isFullScreen())
        m_dragOffset = event->globalPos() - pos();
    hideAllFloatWindow();
    QMainWindow::mousePressEvent(event);
}

void MainBrowser::mouseMoveEvent(QMouseEvent *event)
{
    if (!isMaximized() && !isFullScreen())
        move(event->globalPos() - m_dragOffset);
    browserFollow();
    QMainWindow::mouseMoveEvent(event);
}

void MainBrowser::keyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        QLOG_TRACE() << "KEY_ESC";
        // Escape leaves full screen only; a maximised window stays maximised.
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

void MainBrowser::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // ui is null before the constructor has created it and after the destructor has cleared it.
    if (!ui)
        return;
    int w = frameGeometry().width();
    int h = frameGeometry().height();
    // Only a normal-size window has the shadow margin on its sides: a frame 1288 wide with a
    // margin of 9 leaves a panel of 1270. Maximised or full screen, the panel fills the frame.
    if (!isMaximized() && !isFullScreen()) {
        w -= 2 * m_shadowMargin;
        h -= 2 * m_shadowMargin;
    }
    hideAllFloatWindow();

    ui->widgetBg->resize(w, h);
    ui->topHeaderWidget->resize(w, ui->topHeaderWidget->height());
    ui->tabHeaderDocker->resize(w, ui->tabHeaderDocker->height());

    int strip = w - ui->moreinfo->width();
    // isHidden() is true only after an explicit hide, unlike !isVisible(), so the button is
    // counted correctly even while the window itself is not on screen. A panel of 1270 with
    // moreinfo 100 and favorites 80 wide leaves a strip of 1090.
    if (!ui->favorites->isHidden())
        strip -= ui->favorites->width();
    const int stripHeight = ui->browserTabWidget->height();
    ui->tabHeaderContainer->resize(strip, ui->tabHeaderContainer->height());
    ui->browserTabWidget->resize(strip, stripHeight);
    if (m_tabHolder)
        m_tabHolder->resize(strip, stripHeight);
    ui->browserTabListWidget->resize(strip, stripHeight);

    resizeBrowserTabList(true);
    // Reads the sizes of widgetBg and the two strips, so it has to come after they are set above.
    browserFollow();
    // Switching to or from maximised or full screen normally changes the window's size, so both
    // buttons are brought up to date here.
    updateMaximizedButtonStyle();
    updateFullScreenButtonStyle();
}

void MainBrowser::browserFollow()
{
    if (!m_contents || !ui)
        return;
    // Worked in window coordinates. A panel of 1270 x 777 at (9, 9) with strips of 60 and 40 puts
    // the contents at (10, 108) with size 1268 x 676: it covers the last pixel row of the strips
    // and leaves one pixel of the panel free at the left and right and two at the bottom.
    const QRect bg(ui->widgetBg->mapTo(this, QPoint(0, 0)), ui->widgetBg->size());
    const int strips = ui->topHeaderWidget->height() + ui->tabHeaderDocker->height();
    m_contents->move(bg.x() + 1, bg.y() + strips - 1);
    m_contents->resize(bg.width() - 2, bg.height() - strips - 1);
}

void MainBrowser::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}

bool MainBrowser::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}

// A style sheet evaluates its property selectors when a widget is polished, so setting the
// property alone would leave the old look; unpolish and polish make the rules apply again.
void MainBrowser::restyle(QWidget *button, const char *property, const char *value)
{
    button->setProperty(property, QString::fromLatin1(value));
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
    button->setStyle(QApplication::style());
}

void MainBrowser::updateMaximizedButtonStyle()
{
    const bool maximized = isMaximized();
    ui->pushButton_maximize->setToolTip(maximized ? tr("Restore") : tr("Maximize"));
    restyle(ui->pushButton_maximize, "maximizeProperty", maximized ? "restore" : "maximize");
}

void MainBrowser::updateFullScreenButtonStyle()
{
    const bool full = isFullScreen();
    ui->pushButton_fullscreen->setToolTip(full ? tr("Restore") : tr("Full Screen"));
    restyle(ui->pushButton_fullscreen, "fullScreenProperty", full ? "restore" : "fullScreen");
}

void MainBrowser::showWindowNormal()
{
    qDebug() << "showWindowNormal";
    hideAllFloatWindow();
    showNormal();
    if (m_contents && m_contents->isHidden())
        m_contents->show();
}

void MainBrowser::showWindowMaximized()
{
    showMaximized();
}

void MainBrowser::winHide()
{
    hide();
    if (m_contents)
        m_contents->hide();
}

void MainBrowser::winMinimize()
{
    qDebug() << "winMinimize";
    showMinimized();
}

void MainBrowser::winFullScreen()
{
    // Maximised counts as enlarged too: from there this restores the normal size instead of going
    // on to full screen. onMaxBtnClicked() differs only in the state it enters from normal size.
    if (isFullScreen() || isMaximized())
        recoveryWindowSize();
    else
        maxWindowSize(true);
}

void MainBrowser::onMaxBtnClicked()
{
    if (isFullScreen() || isMaximized())
        recoveryWindowSize();
    else
        maxWindowSize(false);
}

void MainBrowser::maxWindowSize(bool isFull)
{
    if (isFull)
        showFullScreen();
    else
        showMaximized();
    // The record names the state that has just ended. Normal size entered at 10000 ms and left at
    // 25000 ms is uploaded as "windowNormal" with a duration of 15000.
    PWindowActions::uploadWindowStateRecord("windowNormal", m_normalSince);
    m_maximizedSince = nowMs();
}

void MainBrowser::recoveryWindowSize()
{
    showWindowNormal();
    // "windowMaximized" stands for time in full screen as well, because maxWindowSize() starts the
    // same clock for both.
    PWindowActions::uploadWindowStateRecord("windowMaximized", m_maximizedSince);
    m_normalSince = nowMs();
}

void MainBrowser::uploadStartupTime()
{
    PWindowActions::uploadStartupTime();
}

void MainBrowser::onAboutToQuit()
{
    QLOG_ERROR() << "OnAboutToQuit...";
    PKruLogger::deinit();
    // Queued on the register's pool; nothing waits for it.
    if (m_contents)
        m_contents->onAboutToQuit();
}
