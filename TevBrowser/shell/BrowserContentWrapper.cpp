#include "BrowserContentWrapper.h"

#include "PBrowserUtil.h"
#include "PInstallSites.h"
#include "PPrivateFiles.h"
#include "PSignInUtil.h"
#include "PTabRetire.h"
#include "PTevCefView.h"
#include "PVarloCloudRegister.h"
#include "QsLog.h"
#include "Toast.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QPointer>
#include <QSaveFile>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>

namespace {

const char kOfflinePage[] = "native.html";

// The offline page with the links of its three tiles to the configured hosts, each opening a
// new window; a tile whose host is not configured has no link.
QByteArray offlinePage(const QByteArray &page)
{
    const struct
    {
        const char *placeholder;
        QString url;
    } links[] = {
        { "{{LINK_CN}}", PInstallSites::offlineChinaUrl() },
        { "{{LINK_SG}}", PInstallSites::offlineSingaporeUrl() },
        { "{{LINK_RU}}", PInstallSites::offlineRussiaUrl() },
    };
    QByteArray out = page;
    for (const auto &link : links) {
        QString attributes;
        // With no URL the placeholder is replaced by nothing, so its raw text never reaches the
        // page. Escaping keeps a quote in the URL from ending the href attribute early.
        if (!link.url.isEmpty())
            attributes = QStringLiteral("href=\"%1\" target=\"_blank\"").arg(link.url.toHtmlEscaped());
        out.replace(link.placeholder, attributes.toUtf8());
    }
    return out;
}

// A home address the view can load: an absolute URL with a host. Without the installation's
// home host it is empty, and an empty view never fails, so nothing else would show.
bool isUsableHomeUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.scheme().isEmpty() && !parsed.host().isEmpty();
}

// Writes the offline page whole or not at all, unless a page exists already; an empty file (as a
// full disk leaves) counts as missing. Returns the reason when the page could not be written.
QString writeOfflinePage(const QString &resource, const QString &target)
{
    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() > 0)
        return QString();
    QFile source(resource);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    const QByteArray page = offlinePage(source.readAll());
    // The explicit flush: commit() does not see a failure of its own final flush, so a page that
    // fits the write buffer would be committed empty on a full disk.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(page) != page.size() || !out.flush() || !out.commit()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return reason;
    }
    return QString();
}

// Copies an image of the offline page unless the file exists already; a new copy is 0600.
void copyImage(const QString &resource, const QString &target)
{
    if (QFile::copy(resource, target))
        PPrivateFiles::restrictFile(target);
}

// The home tab's page when the offline page could not be written: a short plain text.
QString unwrittenOfflinePageUrl()
{
    const QString title = BrowserContentWrapper::tr("The offline page could not be written.");
    const QString hint = BrowserContentWrapper::tr("The reason is in the program's log.");
    const QString html
        = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1"
                         "</title></head><body style=\"font-family:sans-serif;"
                         "margin:48px\"><h3>%1</h3><p>%2</p></body></html>")
              .arg(title.toHtmlEscaped(), hint.toHtmlEscaped());
    return QStringLiteral("data:text/html;charset=utf-8,")
        + QString::fromLatin1(QUrl::toPercentEncoding(html));
}

} // namespace

BrowserContentWrapper::BrowserContentWrapper(QStackedWidget *container, QObject *parent)
    : QObject(parent), m_container(container)
{
    // Queued signal connections can carry this list type only once it is registered under that
    // name.
    qRegisterMetaType<QList<QString>>("QList<QString>");
    PBrowserUtil::instance()->setCurrentBrowserContext(this);
    // Must precede home, which may need m_offlinePagePath and the file at once.
    prepareStaticResources();
}

BrowserContentWrapper::~BrowserContentWrapper() = default;

// Defined here because QPointer can only cast to PTevCefView where the full class is known.
PTevCefView *BrowserContentWrapper::homeView() const
{
    return m_homeView.data();
}

void BrowserContentWrapper::prepareStaticResources()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/web");
    m_offlinePagePath = folder + QLatin1Char('/') + QLatin1String(kOfflinePage);
    PPrivateFiles::makeFolder(folder);
    copyImage(QStringLiteral(":/newImage/resources/WMS.png"), folder + QStringLiteral("/WMS.png"));
    const QString reason
        = writeOfflinePage(QStringLiteral(":/newImage/resources/native.html"), m_offlinePagePath);
    if (!reason.isEmpty()) {
        QLOG_ERROR() << "offline page not written:" << m_offlinePagePath << reason;
    }
    copyImage(QStringLiteral(":/newImage/resources/more-varlo.png"),
              folder + QStringLiteral("/more.png"));
}

// Makes a connected view without recording it under a tab or adding it as a stack page; add does
// both. The connections use signature strings, so a renamed signal or slot still compiles and
// fails only at run time.
PTevCefView *BrowserContentWrapper::createWebView(QString url)
{
    auto *view = new PTevCefView(url, m_container);
    view->setObjectName(QStringLiteral("PTevCefView"));
    connect(view, SIGNAL(addressChanged(QString)), this, SLOT(onCefAddressChanged(QString)));
    connect(view, SIGNAL(titleChanged(QString)), this, SLOT(onCefTitleChanged(QString)));
    connect(view, SIGNAL(fullscreenModeChanged(bool)), this, SIGNAL(fullscreenModeChanged(bool)));
    connect(view, SIGNAL(beforePopup(QString,QString)), this,
            SLOT(onBeforePopup(QString,QString)));
    connect(view, SIGNAL(getAllCookie(QString)), this, SLOT(onGetAllCookie(QString)));
    connect(view, SIGNAL(gotFocus()), this, SLOT(onGotFocus()));
    connect(view, SIGNAL(loadEnd(int)), this, SLOT(onCefLoadEnd(int)));
    connect(view, SIGNAL(pageZoomChanged(QString)), this, SLOT(onCefPageZoomChanged(QString)));
    connect(view, SIGNAL(onTabClose()), this, SLOT(onTabClose()));
    return view;
}

PTevCefView *BrowserContentWrapper::add(PBrowserTabItemX *pTabWidget)
{
    if (!pTabWidget || !m_container)
        return nullptr;
    PTevCefView *view = createWebView(pTabWidget->url);
    m_tabViews.insert(pTabWidget, view);
    // The stack shows a new page by itself only if it was empty; otherwise the view stays behind
    // until active is called.
    m_container->addWidget(view);
    return view;
}

void BrowserContentWrapper::home(PBrowserTabItemX *pTabWidget)
{
    if (!pTabWidget)
        return;
    // Set before the address check, because showOfflinePage does nothing without a home view.
    m_homeView = add(pTabWidget);
    m_homeUrl = pTabWidget->url;
    if (!isUsableHomeUrl(m_homeUrl)) {
        QLOG_ERROR() << "home url unusable:" << m_homeUrl;
        showOfflinePage();
    }
}

void BrowserContentWrapper::active(PBrowserTabItemX *pTabWidget)
{
    PTevCefView *view = viewOf(pTabWidget);
    if (!view)
        return;
    if (m_container)
        m_container->setCurrentWidget(view);
    // Back and forward availability belongs to each view, so it is reported anew on every switch.
    emit onNavigationState(view->browserCanGoBack(), view->browserCanGoForward());
}

void BrowserContentWrapper::forward(PBrowserTabItemX *pTabWidget)
{
    m_tabViews.forward(pTabWidget);
}

void BrowserContentWrapper::back(PBrowserTabItemX *pTabWidget)
{
    m_tabViews.back(pTabWidget);
}

void BrowserContentWrapper::refresh(PBrowserTabItemX *pTabWidget)
{
    PTevCefView *view = viewOf(pTabWidget);
    if (!view)
        return;
    // The home view may be on the offline page, where a plain reload would only load that page
    // again. Going to m_homeUrl retries the real address.
    if (view == m_homeView) {
        if (isUsableHomeUrl(m_homeUrl))
            view->navigateToUrl(m_homeUrl);
        else
            showOfflinePage();
    } else
        view->browserReload();
}

void BrowserContentWrapper::closePage(PBrowserTabItemX *pTabWidget)
{
    // Looked up before the removal, since the tab no longer leads to its view afterwards.
    PTevCefView *view = viewOf(pTabWidget);
    m_tabViews.remove(pTabWidget);
    if (!view)
        return;
    // QPointer clears itself only when the view is destroyed, so it is reset here to keep a view
    // being retired from still counting as home.
    if (view == m_homeView)
        m_homeView = nullptr;
    PTabRetire::retirePageView(view, m_container);
}

void BrowserContentWrapper::zoomPage(PBrowserTabItemX *pTabWidget, double percent)
{
    m_tabViews.zoomPage(pTabWidget, percent);
}

void BrowserContentWrapper::clearCookies(PBrowserTabItemX *pTabWidget)
{
    m_tabViews.clearCookies(pTabWidget);
}

void BrowserContentWrapper::sendToWeb(PBrowserTabItemX *pTabWidget, QString callBackMsg)
{
    m_tabViews.sendToWeb(pTabWidget, callBackMsg);
}

// Meaningful only inside a slot that a view's signal is running; on a direct call there is no
// sender and the result is null.
PTevCefView *BrowserContentWrapper::senderView() const
{
    return qobject_cast<PTevCefView *>(sender());
}

void BrowserContentWrapper::showOfflinePage()
{
    if (!m_homeView)
        return;
    QString url;
    const QFileInfo page(m_offlinePagePath);
    if (page.isFile() && page.size() > 0) {
        QLOG_ERROR() << "offline page:" << QStringLiteral("file:///") + m_offlinePagePath;
        url = QUrl::fromLocalFile(m_offlinePagePath).toString(QUrl::FullyEncoded);
    } else {
        url = unwrittenOfflinePageUrl();
    }
    // Started once the engine's current callback is over: a failed load reports its error title
    // before it commits its error page, which would replace a navigation started now.
    QPointer<PTevCefView> view = m_homeView;
    QMetaObject::invokeMethod(
        this,
        [view, url]() {
            if (view)
                view->navigateToUrl(url);
        },
        Qt::QueuedConnection);
}

void BrowserContentWrapper::onCefAddressChanged(QString url)
{
    QLOG_ERROR() << "onCefAddressChanged:" << url;
    // Developer tools addresses must not replace the address of the tab.
    if (url.startsWith(QLatin1String("chrome-devtools")))
        return;
    for (PBrowserTabItemX *tab : m_tabViews.tabsOf(senderView())) {
        if (tab->type == PBrowserTabItemX::PageTab || tab->type == PBrowserTabItemX::HomeTab)
            tab->setUrl(url);
    }
    // The stack also holds plain pages of the form: only a page view has cookies to read.
    if (!m_container)
        return;
    // Reads from the page on top of the stack, which need not be the one that changed its address.
    // The answer arrives in onGetAllCookie.
    if (auto *current = qobject_cast<PTevCefView *>(m_container->currentWidget()))
        current->GetAllCookies();
}

void BrowserContentWrapper::onCefTitleChanged(QString title)
{
    QLOG_ERROR() << "onCefTitleChanged:" << title;
    PTevCefView *view = senderView();
    if (view && view == m_homeView && title.startsWith(QLatin1String("chrome-error://")))
        showOfflinePage();
    if (title == QLatin1String("about:blank"))
        return;
    for (PBrowserTabItemX *tab : m_tabViews.tabsOf(view))
        tab->setText(title);
}

void BrowserContentWrapper::onCefIconChanged(QList<QString> icons)
{
    QLOG_ERROR() << "onCefIconChanged:";
    for (const QString &icon : icons)
        QLOG_ERROR() << icon;
}

void BrowserContentWrapper::onCefLoadEnd(int httpStatusCode)
{
    qDebug() << "onCefLoadEnd" << httpStatusCode;
    PTevCefView *view = senderView();
    if (!view)
        return;
    // Catches servers that answer with an error: 404 or 503 leads to the offline page, 200 or 302
    // does not.
    if (view == m_homeView && httpStatusCode >= 400)
        showOfflinePage();
    const bool canGoBack = view->browserCanGoBack();
    const bool canGoForward = view->browserCanGoForward();
    qDebug() << "onCefLoadEnd1" << view;
    qDebug() << "onCefLoadEnd2" << canGoBack << canGoForward;
    emit onNavigationState(canGoBack, canGoForward);
}

void BrowserContentWrapper::onCefPageZoomChanged(QString pageZoomPercent)
{
    Toast::showTip(pageZoomPercent, nullptr);
}

void BrowserContentWrapper::onTabClose()
{
    for (PBrowserTabItemX *tab : m_tabViews.tabsOf(senderView())) {
        // A page can ask to close its own tab, but the home tab ignores the request. The view is
        // retired only when closePage is called for the tab.
        if (tab->type == PBrowserTabItemX::PageTab)
            emit requestCLoseTabPage(tab);
    }
}

void BrowserContentWrapper::onGotFocus()
{
    emit onFocus();
}

void BrowserContentWrapper::onBeforePopup(QString url, QString frameName)
{
    emit onNewTab(url, frameName);
}

void BrowserContentWrapper::onGetAllCookie(QString cookieStr)
{
    // The cookie text passes through cookieLogText before it is logged, not in raw form.
    QLOG_ERROR() << "onGetAllCookie:" << PSignInUtil::cookieLogText(cookieStr);
    const PTevCefView *view = senderView();
    // m_userId goes along as the stored user id, which onClose reads later. A sign-in change comes
    // back through the callback, while the returned text is for the pipe and is empty when there
    // is nothing to send.
    const QString message = PSignInUtil::followCookieRead(
        cookieStr, view ? view->visitedCookies() : QList<QCefCookie>(), m_userId,
        [this](bool isLogin) { emit onWmsLoginChanged(isLogin); });
    if (!message.isEmpty())
        emit requestSendMsgToTev(message);
}

QString BrowserContentWrapper::decodeUserIdFromCookie(QString cookieStr)
{
    return PSignInUtil::decodeUserId(cookieStr);
}

void BrowserContentWrapper::onClose()
{
    // Without a user id there is no registration to withdraw. The destructor does not do this, so
    // it depends on onClose being called.
    if (!m_userId.isEmpty())
        PVarloCloudRegister::instance()->deviceUnregister(m_userId);
}
