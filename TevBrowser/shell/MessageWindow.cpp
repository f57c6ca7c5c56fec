#include "MessageWindow.h"

#include "PEnvUtil.h"
#include "PPageHost.h"
#include "PPopupGeometry.h"
#include "PTevCefView.h"
#include "QsLog.h"
#include "ui_MessageWindow.h"

#include <QEvent>

MessageWindow::MessageWindow(QWidget *parent, Page page)
    : QMainWindow(parent), ui(new Ui::MessageWindow),
      m_icon(QStringLiteral(":/newImage/resources/bell_0.png"))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowTitle(QStringLiteral("Message"));
    setWindowIcon(m_icon);
    installEventFilter(this);

    if (page == Page::AtConstruction)
        loadPage();
    connect(ui->pushButton_Close, SIGNAL(clicked()), this, SLOT(hide()));

    setSize(495, 800);
}

void MessageWindow::loadPage()
{
    if (m_view)
        return;
    // An unconfigured server leaves the page empty rather than loading a local path.
    const QString base = PEnvUtil::getVarloUrl();
    const QString url = base.isEmpty() ? QString() : base + QStringLiteral("/message");
    if (url.isEmpty()) {
        QLOG_ERROR() << "message centre address not configured";
    }
    m_view = PPageHost::createView(url, ui->frame, this);
    ui->verticalLayout->addWidget(m_view);
}

MessageWindow::~MessageWindow()
{
    delete ui;
    if (m_view)
        m_view->deleteLater();
}

bool MessageWindow::eventFilter(QObject *obj, QEvent *event)
{
    if (obj == this && event->type() == QEvent::WindowDeactivate) {
        hide();
        return true;
    }
    return false;
}

void MessageWindow::onCefAddressChanged(QString url)
{
    Q_UNUSED(url);
    // Passes the signed-in user's id on to the page's renderer; the answer is not needed.
    m_view->GetAllCookies();
}

void MessageWindow::onCefTitleChanged(QString) { }

void MessageWindow::onFullscreenModeChange(bool) { }

void MessageWindow::onCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString) { }

void MessageWindow::onGetAllCookie(QString) { }

void MessageWindow::onGotFocus() { }

MessageWindow *MessageWindow::toggleFrom(MessageWindow *window, QWidget *parent)
{
    if (window) {
        window->fresh();
        if (window->isVisible())
            window->hide();
    } else {
        window = new MessageWindow(parent);
        window->show();
        window->hide();
    }
    return window;
}

void MessageWindow::fresh()
{
    if (!m_view)
        loadPage();
    else if (!m_view->browserIsLoading())
        m_view->browserReload();
}

void MessageWindow::setSize(int _width, int _height)
{
    const double s = PPopupGeometry::screenScale();
    QLOG_ERROR() << "nn=" << qPrintable(QString::number(s, 'g', 6));
    const QSize size
        = PPopupGeometry::scaledSize(_width, _height, s, PPopupGeometry::availableArea().size());
    const int w = size.width();
    const int h = size.height();
    resize(w, h);
    ui->frame->resize(w, h);
    ui->centralwidget->resize(w, h);
    ui->verticalLayoutWidget->resize(w - 2, static_cast<int>(h - 39 * s - 4));
    ui->label->resize(w - 4, static_cast<int>(39 * s));
    ui->pushButton_Close->move(static_cast<int>(w - 40 * s), static_cast<int>(9 * s));
}

void MessageWindow::focusInEvent(QFocusEvent *event)
{
    QMainWindow::focusInEvent(event);
}

void MessageWindow::focusOutEvent(QFocusEvent *event)
{
    QMainWindow::focusOutEvent(event);
}
