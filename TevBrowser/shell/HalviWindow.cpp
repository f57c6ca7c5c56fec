/*
 * Shows a page view below a header picture in a frameless window that can be dragged. The
 * constructor builds the view and then calls setSize, which scales the request and centres the
 * window. Each resize lays the inner widgets out by hand from the screen scale. The close button
 * only hides the window, so the page stays loaded for the next show.
 */
#include "HalviWindow.h"

#include "PHalviPage.h"
#include "PPageHost.h"
#include "PPopupGeometry.h"
#include "PTevCefView.h"
#include "QsLog.h"
#include "ui_HalviWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace {

void printScreenInfo()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the logged width and height are those of an empty rectangle, 0 and
    // 0.
    const QRect screenRect = screen ? screen->geometry() : QRect();
    const QRect deskRect = PPopupGeometry::availableArea();
    QLOG_ERROR() << "screenrect.w=" << screenRect.width();
    QLOG_ERROR() << "screenrect.h=" << screenRect.height();
    QLOG_ERROR() << "deskrect.w=" << deskRect.width();
    QLOG_ERROR() << "deskrect.h=" << deskRect.height();
    QLOG_ERROR() << "scrcount=" << QGuiApplication::screens().size();
}

} // namespace

HalviWindow::HalviWindow(QWidget *parent)
    : QWidget(parent), ui(new Ui::HalviWindow),
      m_icon(QStringLiteral(":/newImage/resources/ovari.png"))
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Ovari"));
    setWindowIcon(m_icon);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_url = PHalviPage::url();
    m_view = PPageHost::createView(m_url, ui->frame, this);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->verticalLayout->addWidget(m_view);
    connect(ui->pushButton_Close, SIGNAL(clicked()), this, SLOT(hide()));
    setSize(800, 750);
}

HalviWindow::~HalviWindow()
{
    delete ui;
}

void HalviWindow::onCefAddressChanged(QString url)
{
    PHalviPage::checkSignIn(this, url, false);
    // Passes the signed-in user's id on to the page's renderer; the answer is not needed.
    m_view->GetAllCookies();
}

void HalviWindow::onCefTitleChanged(QString) { }

void HalviWindow::onFullscreenModeChange(bool) { }

void HalviWindow::onCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString) { }

void HalviWindow::onGetAllCookie(QString) { }

void HalviWindow::onGotFocus() { }

void HalviWindow::setSize(int w, int h)
{
    printScreenInfo();
    const double s = PPopupGeometry::screenScale();
    QLOG_ERROR() << "nn=" << qPrintable(QString::number(s, 'g', 6));
    const QRect area = PPopupGeometry::availableArea();
    // The 2 is the border's share of the width and height; resizeEvent takes the same 2 pixels off
    // again for the frame, so the two must change together.
    const QSize size = PPopupGeometry::scaledSize(w, h, s, area.size(), 2);
    resize(size);
    move(PPopupGeometry::centredOn(size, area));
}

void HalviWindow::navigateToOvari()
{
    m_view->navigateToUrl(m_url);
}

void HalviWindow::mousePressEvent(QMouseEvent *event)
{
    m_dragStartPos = pos();
    m_dragStartMousePos = event->globalPos();
    // The pointer's distance from the window's corner stays fixed during a drag. A window at (100,
    // 50) pressed at (130, 60) gives (30, 10), so a pointer at (200, 100) moves it to (170, 90).
    m_dragOffset = m_dragStartMousePos - m_dragStartPos;
}

void HalviWindow::mouseMoveEvent(QMouseEvent *event)
{
    move(event->globalPos() - m_dragOffset);
}

void HalviWindow::paintEvent(QPaintEvent *) { }

void HalviWindow::resizeEvent(QResizeEvent *)
{
    const double s = PPopupGeometry::screenScale();
    const int fw = frameGeometry().width();
    const int fh = frameGeometry().height();
    ui->frame->resize(fw - 2, fh - 2);
    ui->widget->resize(fw, fh);
    // The header takes 80 scaled pixels and the page the rest: with a scale of 1.5 and a height of
    // 900, the label is 120 high and the page 778.
    ui->verticalLayoutWidget->resize(fw - 2, static_cast<int>(fh - 2 - 80 * s));
    ui->label->resize(fw - 2, static_cast<int>(80 * s));
    ui->pushButton_Close->move(static_cast<int>(fw - 2 - 30 * s), static_cast<int>(20 * s));
}
