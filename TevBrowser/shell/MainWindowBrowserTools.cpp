// The main window's tool buttons and their pop-ups: status panel, settings, assistant, message
// centre and network diagnosis.
#include "MainWindowBrowser.h"

#include "BreathlightBox.h"
#include "BrowserContentWrapper.h"
#include "HalviDialog.h"
#include "MessageWindow.h"
#include "PNetDiagnosisWindow.h"
#include "PShowVarloWindow.h"
#include "PWindowActions.h"
#include "ui_MainWindowBrowser.h"

#include <QDebug>
#include <QIcon>

void MainWindowBrowser::initStatusPanel()
{
    if (m_breathlightBox)
        return;
    m_breathlightBox = new BreathlightBox(this);
    connect(m_breathlightBox, SIGNAL(onNetDiagnosisClick()), this, SLOT(onNetDiagBtnClicked()));
    connect(m_breathlightBox, SIGNAL(onExceptionStatusChanged(bool)), this,
            SLOT(onBreathlightStatusChanged(bool)));
    connect(m_breathlightBox, SIGNAL(meetQuestion(QString)), this, SLOT(meetQuestion(QString)));
}

void MainWindowBrowser::initMessageWindow()
{
    // Its page waits for the end of the first load of a tab (the home tab's at start-up) or
    // the bell's first press: a second page made at once would share the engine's start with
    // the home page and delay it.
    m_messageWindow = new MessageWindow(this, MessageWindow::Page::Later);
    connect(m_contents, &BrowserContentWrapper::onNavigationState, m_messageWindow,
            &MessageWindow::loadPage);
}

void MainWindowBrowser::changeBreathlightState(bool normal)
{
    ui->pushButton_light->setIcon(
        QIcon(normal ? QStringLiteral(":/browser/resources/sketch/header/breathlight.png")
                     : QStringLiteral(":/browser/resources/sketch/header/breathlight_red.png")));
}

// Hides the message, status and diagnosis windows where they exist. The assistant dialog is left
// open; setSmartSecretaryVisible hides that one.
void MainWindowBrowser::hideAllFloatWindow()
{
    if (m_messageWindow)
        m_messageWindow->hide();
    if (m_breathlightBox)
        m_breathlightBox->hideAll();
    if (m_netDiagnosisWindow)
        m_netDiagnosisWindow->hide();
}

void MainWindowBrowser::hideBreathLightWindow()
{
    if (m_breathlightBox)
        m_breathlightBox->hideAll();
    if (m_netDiagnosisWindow)
        m_netDiagnosisWindow->hide();
}

void MainWindowBrowser::onBreathButtonBtnClicked()
{
    initStatusPanel();
    const QPushButton *light = ui->pushButton_light;
    const int left = x() + light->x() + ui->rightContainer->x() + light->width() / 2
        - m_breathlightBox->width() / 2;
    const int top = y() + light->y() + light->height();
    m_breathlightBox->move(left, top);
    m_breathlightBox->show();
}

void MainWindowBrowser::onFocus()
{
    hideAllFloatWindow();
}

void MainWindowBrowser::onMsgBellButtonClicked()
{
    // The returned window replaces the member, so the lines below must use the new value.
    m_messageWindow = MessageWindow::toggleFrom(m_messageWindow, this);
    const QPushButton *bell = ui->pushButton_message;
    // Places the window's right edge at the bell's left edge: with the bell at screen x = 1085 and
    // a window 360 wide, it starts at 725.
    m_messageWindow->move(x() + ui->rightContainer->x() + bell->x() - m_messageWindow->width(),
                          y() + bell->y() + bell->height());
    m_messageWindow->show();
    PWindowActions::uploadClickRecord("onMessageBoxClick");
}

void MainWindowBrowser::onPemmoPushButtonClicked()
{
    // Keeps the returned dialog, so the next click passes the same one in again.
    m_halviDialog = HalviDialog::openAssistant(m_halviDialog);
    PWindowActions::uploadClickRecord("onSmartSecretaryClick");
}

void MainWindowBrowser::onSettingBtnClicked()
{
    qDebug() << "onSettingBtnClicked";
    hideAllFloatWindow();
    showVarloWindow();
}

void MainWindowBrowser::setSmartSecretaryVisible(bool visible)
{
    ui->pushButton_ovari->setVisible(visible);
    ui->pushButton_message->setVisible(visible);
    // Signing out also closes the two windows these buttons open, as they could otherwise stay on
    // screen without their buttons.
    if (!visible) {
        if (m_halviDialog && m_halviDialog->isVisible())
            m_halviDialog->hide();
        if (m_messageWindow && m_messageWindow->isVisible())
            m_messageWindow->hide();
    }
    // The light and the setting button close up to the right when the other two are hidden.
    ui->pushButton_light->move(visible ? QPoint(0, 11) : QPoint(85, 11));
    ui->pushButton_setting->move(visible ? QPoint(40, 10) : QPoint(125, 10));
}

void MainWindowBrowser::onBreathlightStatusChanged(bool value)
{
    // The panel reports true for an exception while changeBreathlightState takes true for normal,
    // so the value is negated and an exception shows the red icon.
    changeBreathlightState(!value);
}

void MainWindowBrowser::singleSendShowMessage()
{
    qDebug() << "singleSendShowMessage";
    PWindowActions::singleSendShowMessage(this);
}

void MainWindowBrowser::meetQuestion(QString question)
{
    qDebug() << "meetQuestion" << question;
    // Takes the same path as the assistant button, so it sends that button's click record too.
    onPemmoPushButtonClicked();
}

void MainWindowBrowser::onNetDiagBtnClicked()
{
    if (!m_netDiagnosisWindow) {
        // Created on first use and without a parent, so it is a separate top-level window that
        // this window does not delete as a child.
        m_netDiagnosisWindow = new PNetDiagnosisWindow(nullptr);
        m_netDiagnosisWindow->hide();
    }
    // The old text is cleared only when no diagnosis is running, so reopening the window in the
    // middle of a run keeps its output.
    if (!PNetDiagnosisWindow::instance->isProcessing())
        PNetDiagnosisWindow::instance->clearContent();
    // This hides the diagnosis window as well, so it has to come before the show() below.
    hideAllFloatWindow();
    // Shifts the window right and down by a tenth of its width: 80 pixels for a width of 800.
    const int offset = m_netDiagnosisWindow->width() / 10;
    m_netDiagnosisWindow->move(x() + ui->container->x() + offset,
                               y() + ui->container->y() + offset);
    m_netDiagnosisWindow->show();
}

void MainWindowBrowser::onShellProcessResult(QString tag, QString command, QStringList result)
{
    // A result that arrives before the diagnosis window was first opened is dropped.
    if (m_netDiagnosisWindow)
        PNetDiagnosisWindow::instance->updateContent(tag, command, result);
}
