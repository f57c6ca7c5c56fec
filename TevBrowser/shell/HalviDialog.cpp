/*
 * A frameless, draggable window that hosts one web page below a header label. The constructor
 * builds the window and its view once, and closing merely hides it, so openAssistant can bring the
 * same dialog back. Because there is no system frame, the mouse handlers move the window and
 * resizeEvent places the header, close button and page by hand.
 */
#include "HalviDialog.h"

#include "PDropShadow.h"
#include "PHalviPage.h"
#include "PPageHost.h"
#include "PPopupGeometry.h"
#include "PScreenSnapshot.h"
#include "PTevCefView.h"
#include "PlatformWindow.h"
#include "QsLog.h"
#include "ui_HalviDialog.h"

#include <QDebug>
#include <QLayout>
#include <QMouseEvent>

HalviDialog::HalviDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::HalviDialog),
      m_icon(QStringLiteral(":/newImage/resources/ovari.png"))
{
    ui->setupUi(this);
    // The shadow margin scales with the screen, from a base of 0.
    m_margin = static_cast<int>(PPopupGeometry::screenScale() * 0);
    // Move events then arrive only while a button is held, so mouseMoveEvent can rely on the
    // offset stored by the press.
    setMouseTracking(false);
    setWindowTitle(QStringLiteral("Ovari"));
    setWindowIcon(m_icon);
    // Translucency first: a native window made (winId) before it gets no alpha channel.
    setAttribute(Qt::WA_TranslucentBackground);
    PlatformWindow::setFrameless(winId());

    // Painted beneath the panel, so the page view is never rendered through a graphics effect.
    new PDropShadow(ui->widgetBg, QPointF(2.0, 2.0), QColor(0, 0, 0, 100), 20);

    initSize(808, 780);
    connect(ui->pushButton_Close, SIGNAL(clicked()), this, SLOT(hide()));

    m_url = PHalviPage::url();
    m_view = PPageHost::createView(m_url, ui->container, this);
    ui->container->addWidget(m_view);
    ui->container->setCurrentWidget(m_view);
}

HalviDialog::~HalviDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete ui;
}

void HalviDialog::setVisible(bool visible)
{
    QDialog::setVisible(visible);
}

void HalviDialog::initSize(int w, int h)
{
    const QRect desk = PPopupGeometry::availableArea();
    qDebug() << "deskrect.width" << desk.width() << "deskrect.height" << desk.height();

    resize(w + 2 * m_margin, h + 2 * m_margin);
    // A hidden widget gets its resize event only when shown, so the first layout is done here as
    // well.
    ui->widgetBg->setGeometry(0, 0, width(), height());
    ui->widgetBg->layout()->setContentsMargins(0, 0, 0, 0);
    ui->container->layout()->setContentsMargins(0, 0, 0, 0);
    ui->container->resize(w + 2 * m_margin, h - ui->label->height());
    qDebug() << "initSize w:h" << width() << height();
    qDebug() << "initSize container w:h" << ui->container->width() << ui->container->height();

    // Comes last because centring uses the final size.
    move(PPopupGeometry::centredOn(size(), desk));
}

void HalviDialog::navigateToOvari()
{
    m_view->navigateToUrl(m_url);
}

// Returns the dialog to use, which the caller must keep and pass in next time; passing null
// creates another one. A hidden or new dialog loads its start address again, while a visible one
// keeps its page and is hidden during the snapshot. A failed snapshot is logged and the dialog
// still opens.
HalviDialog *HalviDialog::openAssistant(HalviDialog *dialog)
{
    if (!dialog)
        dialog = new HalviDialog(nullptr);
    if (dialog->isHidden())
        dialog->navigateToOvari();
    else
        dialog->hide();
    if (!PScreenSnapshot::save()) {
        QLOG_ERROR() << "snapshot.png not saved";
    }
    dialog->show();
    return dialog;
}

void HalviDialog::onCefAddressChanged(QString url)
{
    PHalviPage::checkSignIn(this, url, true);
    // Passes the signed-in user's id on to the page's renderer; the answer is not needed.
    m_view->GetAllCookies();
}

// The window title stays "Ovari" whatever the page reports.
void HalviDialog::onCefTitleChanged(QString) { }

void HalviDialog::onFullscreenModeChange(bool) { }

void HalviDialog::onCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString) { }

void HalviDialog::onGetAllCookie(QString) { }

void HalviDialog::onGotFocus() { }

void HalviDialog::webViewAdjust()
{
    const int header = ui->label->height();
    ui->container->setGeometry(0, header, width(), height() - header);
}

void HalviDialog::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    m_dragStartPos = pos();
    m_dragStartMousePos = event->globalPos();
    // Distance from the window's corner to the pointer. With the window at (100, 50) and a press
    // at (130, 60) it is (30, 10), so dragging to (200, 100) puts the window at (170, 90).
    m_dragOffset = m_dragStartMousePos - m_dragStartPos;
}

void HalviDialog::mouseMoveEvent(QMouseEvent *event)
{
    QDialog::mouseMoveEvent(event);
    move(event->globalPos() - m_dragOffset);
    webViewAdjust();
}

void HalviDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = frameGeometry().width() - 2 * m_margin;
    const int h = frameGeometry().height() - 2 * m_margin;
    ui->widgetBg->resize(w, h);
    ui->label->resize(w, ui->label->height());
    // Leaves a gap of one button width on the right and one button height on top: at w = 808 and a
    // 20 wide button, x is 768.
    ui->pushButton_Close->move(w - 2 * ui->pushButton_Close->width(),
                               ui->pushButton_Close->height());
    const int header = ui->label->height();
    ui->container->setGeometry(0, header, width(), height() - header);
}
