// The main window's tool buttons and their pop-ups: status panel, settings, assistant, message
// centre and network diagnosis.
#include "MainWindowBrowser.h"

#include "QsLog.h"
#include "ui_MainWindowBrowser.h"

void MainWindowBrowser::initStatusPanel() {}

void MainWindowBrowser::initMessageWindow() {}

void MainWindowBrowser::changeBreathlightState(bool) {}

void MainWindowBrowser::hideAllFloatWindow() {}

void MainWindowBrowser::onBreathButtonBtnClicked() {}

void MainWindowBrowser::onFocus() {}

void MainWindowBrowser::onMsgBellButtonClicked() {}

void MainWindowBrowser::onPemmoPushButtonClicked() {}

void MainWindowBrowser::onSettingBtnClicked() {}

void MainWindowBrowser::hideBreathLightWindow() {}

void MainWindowBrowser::setSmartSecretaryVisible(bool) {}

void MainWindowBrowser::onBreathlightStatusChanged(bool) {}

void MainWindowBrowser::singleSendShowMessage() {}

void MainWindowBrowser::meetQuestion(QString) {}

void MainWindowBrowser::onNetDiagBtnClicked() {}

void MainWindowBrowser::onShellProcessResult(QString, QString, QStringList) {}
