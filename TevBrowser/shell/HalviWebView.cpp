/*
 * Shows one page view that fills a frameless dialog. The constructor takes the page address from
 * PHalviPage and keeps it, and navigateToOvari loads that same address again. An address change
 * runs the sign-in check first and then asks the view for its cookies. The title, full-screen,
 * message, cookie and focus slots do nothing.
 */
#include "HalviWebView.h"

#include "PHalviPage.h"
#include "PPageHost.h"
#include "PTevCefView.h"
#include "ui_HalviWebView.h"

HalviWebView::HalviWebView(QWidget *parent)
    : QDialog(parent), ui(new Ui::HalviWebView),
      m_icon(QStringLiteral(":/newImage/resources/ovari.png"))
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("OvariView"));
    setWindowIcon(m_icon);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);

    m_url = PHalviPage::url();
    m_view = PPageHost::createView(m_url, this, this);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui->verticalLayout->addWidget(m_view);
}

HalviWebView::~HalviWebView()
{
    delete ui;
}

void HalviWebView::onCefAddressChanged(QString url)
{
    PHalviPage::checkSignIn(this, url, true);
    // Passes the signed-in user's id on to the page's renderer; the answer is not needed.
    m_view->GetAllCookies();
}

void HalviWebView::onCefTitleChanged(QString) { }

void HalviWebView::onFullscreenModeChange(bool) { }

void HalviWebView::onCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString) { }

void HalviWebView::onGetAllCookie(QString) { }

void HalviWebView::onGotFocus() { }

void HalviWebView::navigateToOvari()
{
    m_view->navigateToUrl(m_url);
}

void HalviWebView::resizeEvent(QResizeEvent *event)
{
    // The layout's holder widget is set to the dialog's whole client area by hand, so the page
    // view stretches along with the dialog.
    ui->verticalLayoutWidget->setGeometry(0, 0, width(), height());
    QDialog::resizeEvent(event);
}
