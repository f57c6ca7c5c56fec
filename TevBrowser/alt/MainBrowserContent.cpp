/*
 * Keeps one page view per tab in a stack and links the views to the window around them. Calls from
 * the window name a tab, which m_tabViews maps to its view; signals from a view go the other way,
 * with sender() leading back to its tabs. An address change starts a cookie read, whose answer
 * arrives in onGetAllCookie and drives the sign-in state. New tabs, full screen and focus are
 * passed to the window through owner().
 */
#include "MainBrowserContent.h"

#include "MainBrowser.h"
#include "PBrowserUtil.h"
#include "PPageConfigAnswer.h"
#include "PSignInUtil.h"
#include "PTabRetire.h"
#include "PTevCefView.h"
#include "PVarloCloudRegister.h"
#include "QsLog.h"
#include "ui_MainBrowserContent.h"

#include <QMetaType>
#include <QResizeEvent>

MainBrowserContent::MainBrowserContent(QWidget *parent)
    : QDialog(parent), ui(new Ui::MainBrowserContent)
{
    ui->setupUi(this);
    // A queued connection copies its arguments by registered type name; this registers the list
    // type that onCefIconChanged takes.
    qRegisterMetaType<QList<QString>>("QList<QString>");
    PBrowserUtil::instance()->setCurrentBrowserContext(this);
    // QDialog would otherwise be a top-level window. Qt::SubWindow makes it an embedded child, so
    // the position that MainBrowser::browserFollow() sets counts from the window's corner and not
    // from the screen's.
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
}

// The page stack and its views go with the widget.
MainBrowserContent::~MainBrowserContent()
{
    delete ui;
}

MainBrowser *MainBrowserContent::owner() const
{
    // Null when the parent is not a MainBrowser, and also while the window's base classes delete
    // their children, since by then the parent no longer is one. Callers therefore test the result
    // each time.
    return qobject_cast<MainBrowser *>(parent());
}

void MainBrowserContent::resizeEvent(QResizeEvent *event)
{
    // The stack covers the whole widget, so resizing the widget resizes the page on show with it.
    ui->container->setGeometry(0, 0, width(), height());
    QDialog::resizeEvent(event);
}

PTevCefView *MainBrowserContent::createWebView(QString url)
{
    auto *view = new PTevCefView(url, ui->container);
    view->setObjectName(QStringLiteral("PTevCefView"));
    // The slots for address, title and cookies find their view through sender(), so they depend on
    // being run by these connections; called directly, they have no view to work on.
    connect(view, SIGNAL(addressChanged(QString)), this, SLOT(onCefAddressChanged(QString)));
    connect(view, SIGNAL(titleChanged(QString)), this, SLOT(onCefTitleChanged(QString)));
    connect(view, SIGNAL(fullscreenModeChanged(bool)), this, SLOT(onFullscreenModeChange(bool)));
    connect(view, SIGNAL(beforePopup(QString,QString)), this,
            SLOT(onBeforePopup(QString,QString)));
    connect(view, SIGNAL(webMsgReceived(PTevCefView*,QString,QString,QString,QString)), this,
            SLOT(onCefWebMsgReceived(PTevCefView*,QString,QString,QString,QString)));
    connect(view, SIGNAL(getAllCookie(QString)), this, SLOT(onGetAllCookie(QString)));
    connect(view, SIGNAL(gotFocus()), this, SLOT(onGotFocus()));
    connect(view, SIGNAL(loadEnd(int)), this, SLOT(onCefLoadEnd(int)));
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return view;
}

PTevCefView *MainBrowserContent::add(PBrowserTabItemX *pTabWidget)
{
    if (!pTabWidget)
        return nullptr;
    PTevCefView *view = createWebView(pTabWidget->url);
    // Both entries are needed: the map finds the view for a tab, the stack displays it. Adding to
    // a stack that already holds a page does not bring the new one to the front; active() does
    // that.
    m_tabViews.insert(pTabWidget, view);
    ui->container->addWidget(view);
    return view;
}

void MainBrowserContent::home(PBrowserTabItemX *pTabWidget)
{
    add(pTabWidget);
}

void MainBrowserContent::active(PBrowserTabItemX *pTabWidget)
{
    // A tab without a view leaves the page on show as it is.
    if (PTevCefView *view = viewOf(pTabWidget))
        ui->container->setCurrentWidget(view);
}

void MainBrowserContent::forward(PBrowserTabItemX *pTabWidget)
{
    m_tabViews.forward(pTabWidget);
}

void MainBrowserContent::back(PBrowserTabItemX *pTabWidget)
{
    m_tabViews.back(pTabWidget);
}

void MainBrowserContent::refresh(PBrowserTabItemX *pTabWidget)
{
    if (PTevCefView *view = viewOf(pTabWidget))
        view->browserReload();
}

void MainBrowserContent::closePage(PBrowserTabItemX *pTabWidget)
{
    // Looked up first, because remove() at the end drops the link from tab to view. The tab's type
    // is read below, so the tab must still exist during this call. Closing the home tab leaves the
    // cookies alone.
    PTevCefView *view = viewOf(pTabWidget);
    if (!view)
        return;
    // The engine has one cookie store: this signs every page out.
    if (pTabWidget->type != PBrowserTabItemX::HomeTab)
        view->clearCookies();
    PTabRetire::retirePageView(view, ui->container);
    m_tabViews.remove(pTabWidget);
}

void MainBrowserContent::zoomPage(PBrowserTabItemX *pTabWidget, double percent)
{
    m_tabViews.zoomPage(pTabWidget, percent);
}

void MainBrowserContent::clearCookies(PBrowserTabItemX *pTabWidget)
{
    m_tabViews.clearCookies(pTabWidget);
}

void MainBrowserContent::sendToWeb(PBrowserTabItemX *pTabWidget, QString callBackMsg)
{
    m_tabViews.sendToWeb(pTabWidget, callBackMsg);
}

void MainBrowserContent::onCefAddressChanged(QString url)
{
    QLOG_ERROR() << "onCefAddressChanged:" << url;
    // The developer tools report an address of their own; returning here keeps it out of the tabs
    // and skips the cookie read.
    if (url.startsWith(QLatin1String("chrome-devtools")))
        return;
    // Page and home tabs take the new address; a tab of another type keeps the one it has.
    for (PBrowserTabItemX *tab : m_tabViews.tabsOf(qobject_cast<PTevCefView *>(sender()))) {
        if (tab->type == PBrowserTabItemX::PageTab || tab->type == PBrowserTabItemX::HomeTab)
            tab->setUrl(url);
    }
    // The stack also holds the form's plain pages: only a page view has cookies to read.
    if (auto *current = qobject_cast<PTevCefView *>(ui->container->currentWidget()))
        current->GetAllCookies();
}

void MainBrowserContent::onCefTitleChanged(QString title)
{
    QLOG_ERROR() << "onCefTitleChanged:" << title;
    // A blank page's placeholder title is ignored, so the tab keeps the text it had.
    if (title == QLatin1String("about:blank"))
        return;
    for (PBrowserTabItemX *tab : m_tabViews.tabsOf(qobject_cast<PTevCefView *>(sender())))
        tab->setText(title);
}

void MainBrowserContent::onCefIconChanged(QList<QString> icons)
{
    QLOG_ERROR() << "onCefIconChanged:";
    for (const QString &icon : icons)
        QLOG_ERROR() << icon;
}

void MainBrowserContent::onFullscreenModeChange(bool fullscreen)
{
    // Both branches below compare the request with the window's present state, so a repeated
    // notice changes nothing and uploads no second usage record.
    MainBrowser *window = owner();
    if (!window)
        return;
    // A page's full screen is the window's: the window goes full screen (as with its own
    // button, with its usage record) and the page keeps the content area; leaving brings the
    // window back to normal size.
    if (fullscreen && !window->isFullScreen())
        window->maxWindowSize(true);
    else if (!fullscreen && window->isFullScreen())
        window->recoveryWindowSize();
}

void MainBrowserContent::onCefWebMsgReceived(PTevCefView *, QString, QString, QString, QString) {}

void MainBrowserContent::onGetAllCookie(QString cookieStr)
{
    QLOG_ERROR() << "onGetAllCookie:" << PSignInUtil::cookieLogText(cookieStr);
    // The cookie list comes from the view whose signal runs this slot. Without such a view an
    // empty list is passed, and only cookieStr carries data.
    const auto *view = qobject_cast<PTevCefView *>(sender());
    const QString message = PSignInUtil::followCookieRead(
        cookieStr, view ? view->visitedCookies() : QList<QCefCookie>(), m_userId,
        [this](bool isLogin) {
            if (MainBrowser *window = owner())
                window->setSmartSecretaryVisible(isLogin);
        });
    // An empty message means there is nothing to send for this read.
    if (!message.isEmpty())
        emit requestSendMsgToTev(message);
}

QString MainBrowserContent::decodeUserIdFromCookie(QString cookieStr)
{
    return PSignInUtil::decodeUserId(cookieStr);
}

void MainBrowserContent::onGotFocus()
{
    // The page takes its input through its own native window, so its focus signal is the cue to
    // hide the breath-light window.
    if (MainBrowser *window = owner())
        window->hideBreathLightWindow();
}

void MainBrowserContent::onCefLoadEnd(int) {}

void MainBrowserContent::onBeforePopup(QString url, QString frameName)
{
    if (url.isEmpty())
        return;
    QLOG_ERROR() << "add new tab page:" << frameName << ",url:" << url;
    // The frame name is passed as the title; onCefTitleChanged replaces the tab's text once the
    // page reports a title.
    if (MainBrowser *window = owner())
        window->addBrowser(url, PBrowserTabItemX::PageTab, frameName, true);
}

void MainBrowserContent::onSettingBtnClicked()
{
    if (MainBrowser *window = owner())
        window->onSettingBtnClicked();
}

void MainBrowserContent::onAboutToQuit()
{
    // Called from the window's own onAboutToQuit(). An empty id means there is no user to
    // unregister the device for.
    if (!m_userId.isEmpty())
        PVarloCloudRegister::instance()->deviceUnregister(m_userId);
}

QString MainBrowserContent::getPrintConfig(QString module, QString todo, QString param)
{
    return PPageConfigAnswer::answer(module, todo, param);
}
