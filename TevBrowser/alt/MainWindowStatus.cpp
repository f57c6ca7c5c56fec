// The alternative main window's status lights: a status message sets one peripheral's button
// colour, its flag and its tip text (the shared code tables), and may pop the tip up for a while.
#include "MainWindow.h"

#include "PBreathLightTip.h"
#include "PJsonUtil.h"
#include "PPrintBreathLight.h"
#include "PScannerBreathLight.h"
#include "PSpeechBreathLight.h"
#include "PStatusMessage.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"
#include "QsLog.h"
#include "ui_MainWindow.h"

#include <QTimer>

using PDeviceStatusTable::CodeState;
using PDeviceStatusTable::Device;

QJsonObject MainWindow::getJsonObj(const QString &text, bool *ok)
{
    return PJsonUtil::getJsonObj(text, ok);
}

bool MainWindow::isRepeatedBreathlightMsg(int moduleType, int status, QString errorDescription)
{
    return m_lastStatus.isRepeated(moduleType, status, errorDescription);
}

// Turns one message into a light and perhaps a tip: parse, drop repeats, find the device, set the
// light, then show the tip. Repeats are dropped first, so they neither change a light nor reopen a
// tip the user has closed.
void MainWindow::ParseStatusMessageDetail(QString message)
{
    bool ok = false;
    const PStatusMessage status = PStatusMessage::fromJson(getJsonObj(message, &ok));
    if (isRepeatedBreathlightMsg(status.businessType, status.status, status.errorDescription))
        return;
    const PDeviceStatusTable::DeviceInfo *device
        = PDeviceStatusTable::deviceForBusinessType(status.businessType);
    // Null means that the business type belongs to no known device, and the message is ignored.
    if (!device)
        return;
    if (device->logsDescription)
        QLOG_ERROR() << device->logText << status.status << ",errorDescription:"
                     << status.errorDescription;
    else
        QLOG_ERROR() << device->logText << status.status;
    // Must come before the tip is shown: it writes the flag and the text, and the click handlers
    // show a tip only while that flag is set.
    setBreathLight(device->device, status.status, status.errorDescription);
    // The scale's tip waits for a click; the others pop up for a while.
    if (device->device != Device::Scale)
        showBreathLightWindow(status.businessType);
}

// Goes through the same handlers as a click. These first hide the open floating windows, so a
// message of recovery closes the tip as well. For the printer, the first call also opens the print
// result list.
void MainWindow::showBreathLightWindow(int businessType)
{
    bool shown = false;
    switch (businessType) {
    case PStatusMessage::PrintModule:
        shown = onPrintBtnClicked();
        break;
    case PStatusMessage::ScaleModule:
        shown = onWeighingBtnClicked();
        break;
    case PStatusMessage::SpeechModule:
        shown = onSpeechBtnClicked();
        break;
    case PStatusMessage::VideoModule:
        shown = onVideoBtnClicked();
        break;
    case PStatusMessage::ScannerModule:
        shown = onScannerBtnClicked();
        break;
    default:
        return;
    }
    // Starting a running timer begins its time anew, so a fresh tip gets the full period. When no
    // tip is shown the timer is not touched.
    if (shown)
        m_hideTimer->start(BreathLightHideMs);
}

// Gathers what belongs to one device. The flag is passed by address so that setBreathLight() can
// write the member itself, and the tip may be null.
MainWindow::StatusLight MainWindow::statusLight(Device device)
{
    switch (device) {
    case Device::Printer:
        return { device, ui->pushButton_printer, m_printerTip.data(), &m_printerAbnormal };
    case Device::Scale:
        return { device, ui->pushButton_weighing, m_scaleTip.data(), &m_scaleAbnormal };
    case Device::Speech:
        return { device, ui->pushButton_speech, m_speechTip.data(), &m_speechAbnormal };
    case Device::Video:
        return { device, ui->pushButton_video, m_videoTip.data(), &m_videoAbnormal };
    case Device::Scanner:
        // The scanner leaves the switch and takes the return below, which gives the function a
        // value on every path.
        break;
    }
    return { Device::Scanner, ui->pushButton_scanner, m_scannerTip.data(), &m_scannerAbnormal };
}

void MainWindow::setBreathLight(Device device, int status, const QString &errorDescription)
{
    const CodeState state = PDeviceStatusTable::codeState(device, status);
    // An unknown code leaves colour, text and flag as they were.
    if (state == CodeState::Unknown)
        return;
    const StatusLight light = statusLight(device);
    // Text is set only for a fault. In the normal state the old text may remain, since a lowered
    // flag keeps the tip from showing.
    if (state == CodeState::Abnormal && light.tip)
        light.tip->setExpContentEdit(
            PDeviceStatusTable::detailText(device, status, errorDescription, "MainWindow"));
    const QString sheet = PDeviceStatusTable::iconStyleSheet(device, status);
    // An empty sheet means no picture for this code, and the button keeps its present look.
    if (!sheet.isEmpty())
        light.button->setStyleSheet(sheet);
    *light.abnormal = state == CodeState::Abnormal;
}

// This setter and the four after it only fix the device. They change the light but open no tip;
// that step belongs to ParseStatusMessageDetail().
void MainWindow::setPrintBreathLight(int status, QString errorDescription)
{
    setBreathLight(Device::Printer, status, errorDescription);
}

void MainWindow::setScaleBreathLight(int status, QString errorDescription)
{
    setBreathLight(Device::Scale, status, errorDescription);
}

void MainWindow::setSpeechBreathLight(int status, QString errorDescription)
{
    setBreathLight(Device::Speech, status, errorDescription);
}

void MainWindow::setVideoBreathLight(int status, QString errorDescription)
{
    setBreathLight(Device::Video, status, errorDescription);
}

void MainWindow::setScannerBreathLight(int status, QString errorDescription)
{
    setBreathLight(Device::Scanner, status, errorDescription);
}
