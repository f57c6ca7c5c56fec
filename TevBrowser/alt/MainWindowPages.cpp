// The alternative main window and its pages: addresses, titles, full screen, keys, pop-ups,
// sign-in from the cookies with the device registration, the mini login, console messages, the
// message bell and the assistant, and the page messages with their answers.
#include "MainWindow.h"

#include "HalviDialog.h"
#include "MessageWindow.h"
#include "PInstallSites.h"
#include "PMsgUtility.h"
#include "PPageConfigAnswer.h"
#include "PPrivateFiles.h"
#include "PSignInUtil.h"
#include "PTevCefView.h"
#include "QsLog.h"
#include "ui_MainWindow.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocale>
#include <QMutex>
#include <QTextCodec>
#include <QTextStream>

namespace {

// Shortest gap, in seconds, between two posts of the same kind. deviceRegister() and
// deviceUnregister() both measure against it, each with its own time stamp.
constexpr quint32 kRegisterIntervalSeconds = 600;

// Seconds as an unsigned 32-bit value. The subtractions below rely on this: a stamp of 0 gives a
// difference far above the interval, so 0 means "due at once".
quint32 nowSeconds()
{
    return static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
}

QString homeTitle()
{
    return PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab);
}

} // namespace

// Works only while a slot runs in answer to a signal. The result is null when there is no sender
// or when the sender is not a page view.
PTevCefView *MainWindow::senderView() const
{
    return qobject_cast<PTevCefView *>(sender());
}

// ---- Page events ------------------------------------------------------------------------------

void MainWindow::onCefAddressChanged(QString url)
{
    QLOG_ERROR() << "onCefAddressChanged:" << url;
    // A developer tools page is no tab content, so it must change no tab's address and start no
    // cookie check.
    if (url.startsWith(QLatin1String("chrome-devtools")))
        return;
    const PTevCefView *view = senderView();
    // The tab is found by its view, since the signal does not name it. Function tabs are left out
    // and keep the address they have.
    for (auto it = m_tabViews.cbegin(); it != m_tabViews.cend(); ++it) {
        if (it.value() == view
            && (it.key()->type == PBrowserTabItemX::PageTab
                || it.key()->type == PBrowserTabItemX::HomeTab))
            it.key()->setUrl(url);
    }
    // Cookies are asked of the selected tab's view, not of the sender, so a page loading in a
    // background tab also starts a check of the page in front.
    if (PTevCefView *current = currentView())
        current->GetAllCookies();
}

void MainWindow::onCefTitleChanged(QString title)
{
    QLOG_ERROR() << "onCefTitleChanged:" << title;
    // The blank page's title is dropped so that it does not replace the text the tab already
    // shows.
    if (title == QLatin1String("about:blank"))
        return;
    const PTevCefView *view = senderView();
    for (auto it = m_tabViews.cbegin(); it != m_tabViews.cend(); ++it) {
        if (it.value() == view)
            it.key()->setText(title);
    }
}

void MainWindow::showHeaders()
{
    ui->widget_TabHeaderDocker->setVisible(true);
    ui->widget_header->setVisible(true);
}

// Acts only when the requested mode differs from the window's present one. A repeated request ends
// in the last branch and leaves the headers as they are.
void MainWindow::onFullscreenModeChange(bool fullscreen)
{
    if (fullscreen && !isFullScreen()) {
        showFullScreen();
    } else if (!fullscreen && isFullScreen()) {
        hideAllFloatWindow();
        showNormal();
    } else {
        return;
    }
    showHeaders();
}

// Leaves the headers alone: both key handlers call showHeaders() right after it. Floating windows
// are placed by screen position, so they are hidden before the window shrinks back.
void MainWindow::toggleFullScreen()
{
    if (isFullScreen()) {
        hideAllFloatWindow();
        showNormal();
    } else {
        showFullScreen();
    }
}

// Esc only leaves full screen, F11 switches both ways. A handled key still reaches the base class
// at the end.
void MainWindow::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        QLOG_TRACE() << "KEY_ESC";
        if (!isFullScreen()) {
            QMainWindow::keyReleaseEvent(event);
            // Returning here keeps the base class from getting the same event twice.
            return;
        }
        hideAllFloatWindow();
        showNormal();
        showHeaders();
    } else if (event->key() == Qt::Key_F11) {
        QLOG_TRACE() << "KEY_F11";
        toggleFullScreen();
        showHeaders();
    }
    QMainWindow::keyReleaseEvent(event);
}

// The same two keys as in keyReleaseEvent(), reported by the browser as plain codes: 27 is Esc and
// 122 is F11. A change to one handler usually belongs in the other too.
void MainWindow::onCefKeyEvent(int keyCode)
{
    if (keyCode == 27) {
        QLOG_TRACE() << "CEF_ESC";
        if (isFullScreen()) {
            hideAllFloatWindow();
            showNormal();
            showHeaders();
        }
    } else if (keyCode == 122) {
        QLOG_TRACE() << "CEF_F11";
        toggleFullScreen();
        showHeaders();
    }
}

// A pop-up becomes a new selected page tab instead of a window of its own, with the frame name as
// its first title. Without an address nothing opens.
void MainWindow::onBeforePopup(QString url, QString frameName)
{
    if (url.isEmpty())
        return;
    QLOG_ERROR() << "add new tab page:" << frameName << ",url:" << url;
    addBrowser(url, PBrowserTabItemX::PageTab, frameName, true);
}

void MainWindow::onGotFocus()
{
    hideBreathLightWindow();
}

void MainWindow::onCefLoadEnd(int) { }

// ---- Sign-in and device registration ----------------------------------------------------------

QString MainWindow::decodeUserIdFromCookie(const QString &cookieStr)
{
    return PSignInUtil::decodeUserId(cookieStr);
}

// Two cookie texts are in play. The argument serves the log and the message sent on at the end;
// the signed-in state comes from the sending view's visited cookies, cut down to the warehouse
// ones.
void MainWindow::onGetAllCookie(QString cookieStr)
{
    QLOG_ERROR() << "onGetAllCookie:" << PSignInUtil::cookieLogText(cookieStr);

    // Only the warehouse system's own cookies sign a user in: any site could set these names.
    const PTevCefView *view = senderView();
    const QString warehouseCookies
        = view ? PSignInUtil::warehouseCookieText(view->visitedCookies()) : QString();
    if (!PSignInUtil::isLogin(warehouseCookies)) {
        if (m_halviDialog && m_halviDialog->isVisible())
            m_halviDialog->hide();
        ui->pemmoPushButton->hide();
        ui->msgBell->hide();
        ui->msgCircle->hide();
        // Reached at each cookie check without a login. Repeats cost little, because the first
        // successful call empties m_userId and the later ones then return early.
        deviceUnregister();
    } else {
        QLOG_ERROR() << "wms login";
        ui->pemmoPushButton->show();
        ui->msgBell->show();
        ui->msgCircle->show();
        const QString userId = decodeUserIdFromCookie(warehouseCookies);
        // When no id can be read, the buttons stay visible but the earlier m_userId is kept and
        // nothing is registered.
        if (!userId.isEmpty()) {
            QLOG_ERROR() << "userId:" << userId;
            m_userId = userId;
            deviceRegister();
        }
    }

    // Sent whether or not the warehouse login was found; only an empty text is held back.
    if (!cookieStr.isEmpty())
        emit requestSendMsgToTev(PSignInUtil::loginPipeMessage(cookieStr));
}

// The decision is made here, on the GUI thread, and stamped at once; the job gets its own copy
// of the address and the user id.
void MainWindow::deviceRegister()
{
    const quint32 now = nowSeconds();
    // With a last stamp of 1000, a call at 1599 gives 599 and is dropped, while one at 1600 gives
    // 600 and posts. The id must be known as well.
    if (now - m_lastRegisterTime < kRegisterIntervalSeconds || m_userId.isEmpty())
        return;
    m_lastRegisterTime = now;
    // Clearing the opposite stamp lets a sign-out soon after this registration be posted without
    // waiting for the interval.
    m_lastUnregisterTime = 0;
    m_registerPool.post(m_registerUrl, m_userId);
}

// Mirror of deviceRegister(): the same interval, the other address, and the registration stamp
// cleared so that the next sign-in posts at once.
void MainWindow::deviceUnregister()
{
    const quint32 now = nowSeconds();
    if (now - m_lastUnregisterTime < kRegisterIntervalSeconds || m_userId.isEmpty())
        return;
    m_lastUnregisterTime = now;
    m_lastRegisterTime = 0;
    m_registerPool.post(m_unregisterUrl, m_userId);
    // Must follow the post, which needs the id. From here both functions do nothing until
    // onGetAllCookie() stores an id again.
    m_userId.clear();
}

// ---- Mini login -------------------------------------------------------------------------------

void MainWindow::onMiniLoginWinCefAddressChanged(QString url)
{
    // Done for each address change, before it is known whether the address ends the login.
    if (isMaximized()) {
        hideAllFloatWindow();
        showNormal();
    }
    QLOG_ERROR() << "onMiniLoginWinCefAddressChanged:" << url;
    const QString landing = PInstallSites::portalHost();
    QString home;
    bool devicePage = false;
    // A finished login is recognised by its address alone. The emptiness test is needed because
    // every string contains the empty string, so an unset host would match any page.
    if (!landing.isEmpty() && url.contains(landing)) {
        home = mainSetting(QStringLiteral("/Main/WMSPage"));
        if (home.isEmpty())
            home = PInstallSites::warehouseHomeUrl();
    } else if (url.contains(QLatin1String("pc_device_register.htm"))) {
        // The registration page itself becomes the home page, unless a region chosen below
        // replaces it.
        home = url;
        devicePage = true;
    } else {
        return;
    }

    m_miniLoginDone = true;
    ui->stackedWidget_centralRegion->setCurrentWidget(ui->page_main);
    uploadLoginRecord(url);
    // A chosen Singapore or Russia region overrides whichever home address was picked above;
    // otherwise that address stands.
    if (ui->radioButton_singapore->isChecked())
        home = PInstallSites::singaporePortalUrl();
    else if (ui->radioButton_russia->isChecked())
        home = PInstallSites::russiaPortalUrl();
    // The home tab is opened as the selected one and the manual without selecting it, so the user
    // lands on the home page.
    addBrowser(home, PBrowserTabItemX::HomeTab, homeTitle(), true);
    openManual(false);
    if (devicePage)
        loadMiniLoginPage();
}

void MainWindow::onMiniLoginWinCefResponsed(QString url, QString, QString response)
{
    // The second test covers an unset user-info address: two empty strings are equal and would
    // pass the first one.
    if (url != PInstallSites::userInfoUrl() || url.isEmpty())
        return;
    QDomDocument document;
    document.setContent(response);
    // The answer is read as a page whose body holds the JSON text. A missing html or body element
    // yields a null node without children, which the next check catches.
    const QDomNodeList nodes = document.firstChildElement(QStringLiteral("html"))
                                   .firstChildElement(QStringLiteral("body"))
                                   .childNodes();
    if (nodes.isEmpty()) {
        QLOG_ERROR() << "no P node";
        return;
    }
    for (int i = 0; i < nodes.size(); ++i) {
        const QString text = nodes.at(i).nodeValue();
        bool ok = false;
        const QJsonObject object = getJsonObj(text, &ok);
        // Each child of the body must parse and report success. The first that does not ends the
        // whole loop, and with several good ones the last name stays in the label.
        if (!ok || !object.value(QStringLiteral("success")).toBool()) {
            QLOG_ERROR() << "user info parse failed:" << text;
            return;
        }
        const QJsonObject data = object.value(QStringLiteral("data")).toObject();
        if (data.isEmpty()) {
            QLOG_ERROR() << "no \"data\" json object exists.";
            return;
        }
        ui->labelUserName->setText(data.value(QStringLiteral("userName")).toString());
    }
}

QString MainWindow::toJsonString(QJsonObject json)
{
    QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // Cuts the text at its first zero byte, if it has one, before it is decoded as UTF-8.
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    return QString::fromUtf8(text);
}

// ---- Console messages -------------------------------------------------------------------------

void MainWindow::onConsoleMessage(QString Msg, QString Source, int line)
{
    static QMutex fileLock;
    QMutexLocker locker(&fileLock);
    QFile file(QStringLiteral("log.txt"));
    if (!PPrivateFiles::openForAppend(file))
        return;
    QTextStream stream(&file);
    stream.setCodec("GB18030");
    stream << "(" << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"))
           << ") " << line << " " << Source << " " << Msg << "\r\n";
    stream.flush();
    file.close();
}

// ---- Message bell and assistant ---------------------------------------------------------------

void MainWindow::onMsgBellButtonClicked()
{
    m_messageWindow = MessageWindow::toggleFrom(m_messageWindow, this);
    // Each pos() is relative to its parent, so the nested offsets are added up. With 100 + 0 + 900
    // + 40 and a window 300 wide, left is 740: its right edge meets the bell's left edge at 1040,
    // and its top meets the bell's bottom.
    const int left = pos().x() + ui->widget_header->pos().x() + ui->widget_ToolContainer->pos().x()
        + ui->msgBell->pos().x() - m_messageWindow->width();
    const int top = pos().y() + ui->widget_header->pos().y() + ui->widget_ToolContainer->pos().y()
        + ui->msgBell->pos().y() + ui->msgBell->height();
    m_messageWindow->setGeometry(left, top, m_messageWindow->width(), m_messageWindow->height());
    m_messageWindow->show();
}

void MainWindow::onPemmoPushButtonClicked()
{
    // The returned dialog replaces the stored one, which onGetAllCookie() hides when the login is
    // gone.
    m_halviDialog = HalviDialog::openAssistant(m_halviDialog);
}

// ---- Page messages ----------------------------------------------------------------------------

void MainWindow::OnCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module,
                                     QString todo, QString param)
{
    // Remembered before any check, because a forwarded message is answered later, in
    // onTevReaded(). closeBrowserTab() clears it when that page closes.
    m_messageView = pTevCefView;
    if (module.isEmpty()) {
        QLOG_ERROR() << "OnCefWebMsgReceived:" << "module is Empty";
        return;
    }
    // Only "config" is answered on the spot. Any other module is wrapped with its command and
    // parameters and handed on through the signal.
    if (module != QLatin1String("config")) {
        QJsonObject data;
        data.insert(QStringLiteral("module"), module);
        data.insert(QStringLiteral("toDo"), todo);
        data.insert(QStringLiteral("params"), param);
        const QString message = PMsgUtility::generateJsonMsg(2, data);
        QLOG_ERROR() << "OnCefWebMsgReceived:" << " strUrl=" << strUrl << " module=" << module
                     << " todo=" << todo;
        emit requestSendMsgToTev(message);
        return;
    }
    const QString reply = getPrintConfig(module, todo, param);
    QLOG_ERROR() << "OnCefWebMsgReceived:config callBackMsg" << reply;
    if (m_messageView)
        m_messageView->sendToWeb(reply);
}

QString MainWindow::getPrintConfig(QString module, QString todo, QString param)
{
    return PPageConfigAnswer::answer(module, todo, param);
}

// The answer carries no target, so it goes to the page that asked last and to the pages of all
// function tabs.
void MainWindow::onTevReaded(QString callBackMsg)
{
    if (m_messageView)
        m_messageView->sendToWeb(callBackMsg);
    for (PBrowserTabItemX *item : qAsConst(m_tabItems)) {
        if (item->type != PBrowserTabItemX::FunctionTab)
            continue;
        // value() gives null for a tab that has no view, and such a tab is skipped.
        if (PTevCefView *view = m_tabViews.value(item))
            view->sendToWeb(callBackMsg);
    }
}
