/*
 * Turns device status messages and toolbar clicks into button icons, tip windows and a timed hide.
 * A message passes the repeat filter, is matched to a device, and goes through applyCode(), which
 * sets the icon, the tip text and the device's abnormal flag. The click slot then runs as if the
 * user had pressed the button, and showTip() reads that flag to decide whether the tip appears. A
 * tip shown this way starts the hide timer, while one opened by a real click does not. init() has
 * to run first, since it makes the windows, the connections and the timer.
 */
#include "PBreathLightWrapper.h"

#include "PAGVBreathLight.h"
#include "PBreathLightOwner.h"
#include "PDoubleClickedButton.h"
#include "PInstallSites.h"
#include "PJsonUtil.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PPrintTaskListWindow.h"
#include "PScannerBreathLight.h"
#include "PSpeechBreathLight.h"
#include "PStatusMessage.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"

#include <QPushButton>
#include <QTimer>

using PDeviceStatusTable::CodeState;
using PDeviceStatusTable::Device;

namespace {

const char kContext[] = "PBreathLightWrapper";

// Makes the window without a parent and keeps it hidden. An existing window is left alone, so a
// repeated init() keeps its content; one deleted elsewhere has set its QPointer to null and is
// made anew.
template<class Window> void createHidden(QPointer<Window> &window)
{
    if (window)
        return;
    window = new Window(nullptr);
    window->hide();
}

template<class Window> void hideWindow(const QPointer<Window> &window)
{
    if (window)
        window->hide();
}

} // namespace

PBreathLightWrapper::PBreathLightWrapper(QObject *parent) : QObject(parent) {}

// The windows belong to nobody and stay as they are.
PBreathLightWrapper::~PBreathLightWrapper() = default;

PWeighingBreathLight *PBreathLightWrapper::scaleTip() const
{
    return m_scaleTip;
}

PScannerBreathLight *PBreathLightWrapper::scannerTip() const
{
    return m_scannerTip;
}

PPrintBreathLight *PBreathLightWrapper::printerTip() const
{
    return m_printerTip;
}

PAGVBreathLight *PBreathLightWrapper::agvTip() const
{
    return m_agvTip;
}

PVideoBreathLight *PBreathLightWrapper::videoTip() const
{
    return m_videoTip;
}

PSpeechBreathLight *PBreathLightWrapper::speechTip() const
{
    return m_speechTip;
}

PNetDiagnosisWindow *PBreathLightWrapper::diagnosisWindow() const
{
    return m_diagnosisWindow;
}

PPrintTaskListWindow *PBreathLightWrapper::printTaskList() const
{
    return m_printTaskList;
}

// Looked up afresh on each call, because the form can go while the controller lives. A non-null
// result had a complete toolbar at that moment, which is why callers use its buttons without null
// checks.
PBreathLightOwner *PBreathLightWrapper::owner() const
{
    auto *found = dynamic_cast<PBreathLightOwner *>(parent());
    if (!found || !found->breathLightToolbar().isComplete())
        return nullptr;
    return found;
}

// The const_cast only lets this share the switch in abnormalFlag(); the flag is read and not
// changed.
bool PBreathLightWrapper::isAbnormal(Device device) const
{
    return const_cast<PBreathLightWrapper *>(this)->abnormalFlag(device);
}

// Returns a reference, so applyCode() writes the flag through the same lookup that showTip()
// reads. The scanner case leaves the switch for the final return, which gives every path a value.
bool &PBreathLightWrapper::abnormalFlag(Device device)
{
    switch (device) {
    case Device::Printer:
        return m_printerAbnormal;
    case Device::Scale:
        return m_scaleAbnormal;
    case Device::Speech:
        return m_speechAbnormal;
    case Device::Video:
        return m_videoAbnormal;
    case Device::Scanner:
        break;
    }
    return m_scannerAbnormal;
}

// The result is null before init() or once the window has been deleted, so callers check it.
PBreathLightTip *PBreathLightWrapper::tipOf(Device device) const
{
    switch (device) {
    case Device::Printer:
        return m_printerTip;
    case Device::Scale:
        return m_scaleTip;
    case Device::Speech:
        return m_speechTip;
    case Device::Video:
        return m_videoTip;
    case Device::Scanner:
        break;
    }
    return m_scannerTip;
}

// The owner must not be null, and should come from owner(), which also guarantees that the
// returned button exists.
QPushButton *PBreathLightWrapper::buttonOf(const PBreathLightOwner *owner, Device device)
{
    const PBreathLightOwner::Toolbar toolbar = owner->breathLightToolbar();
    switch (device) {
    case Device::Printer:
        return toolbar.printer;
    case Device::Scale:
        return toolbar.weighing;
    case Device::Speech:
        return toolbar.speech;
    case Device::Video:
        return toolbar.video;
    case Device::Scanner:
        break;
    }
    return toolbar.scanner;
}

// Can be called again without harm: existing windows and the timer are kept, and the connections
// are unique. A later call also connects the toolbar if no owner was available the first time.
void PBreathLightWrapper::init()
{
    initFloatWindow();
    initUI();
    if (!m_hideTimer) {
        m_hideTimer = new QTimer(this);
        connect(m_hideTimer, SIGNAL(timeout()), this, SLOT(onHideBreathLightWin()));
    }
}

void PBreathLightWrapper::initFloatWindow()
{
    createHidden(m_scaleTip);
    createHidden(m_scannerTip);
    createHidden(m_printerTip);
    createHidden(m_agvTip);
    createHidden(m_videoTip);
    createHidden(m_speechTip);
    createHidden(m_diagnosisWindow);
    createHidden(m_printTaskList);
}

void PBreathLightWrapper::initUI()
{
    const PBreathLightOwner *o = owner();
    if (!o)
        return;
    const PBreathLightOwner::Toolbar toolbar = o->breathLightToolbar();
    toolbar.weighing->setToolTip(tr("Scale status"));
    toolbar.scanner->setToolTip(tr("Sanner status"));
    toolbar.printer->setToolTip(tr("Printer"));
    toolbar.speech->setToolTip(tr("Speech status"));
    toolbar.video->setToolTip(tr("Video"));
    toolbar.setting->setToolTip(tr("Setting"));
    toolbar.netDiag->setToolTip(tr("Network diagnosis"));

    // Without the unique type, a second init() would make one click run its slot twice.
    const Qt::ConnectionType once = Qt::UniqueConnection;
    connect(toolbar.weighing, SIGNAL(clicked(bool)), this, SLOT(onWeighingBtnClicked()), once);
    connect(toolbar.scanner, SIGNAL(clicked(bool)), this, SLOT(onScannerBtnClicked()), once);
    connect(toolbar.speech, SIGNAL(clicked(bool)), this, SLOT(onSpeechBtnClicked()), once);
    connect(toolbar.netDiag, SIGNAL(clicked(bool)), this, SLOT(onNetDiagBtnClicked()), once);
    // The video and printer buttons report single and double clicks as separate signals: a single
    // click asks for the tip, a double click only hides the pop-ups.
    connect(toolbar.video, SIGNAL(singleClicked()), this, SLOT(onVideoBtnClicked()), once);
    connect(toolbar.video, SIGNAL(doubleClicked()), this, SLOT(onVideoBtnDoubleClicked()), once);
    connect(toolbar.printer, SIGNAL(singleClicked()), this, SLOT(onPrintBtnClicked()), once);
    connect(toolbar.printer, SIGNAL(doubleClicked()), this, SLOT(onPrintBtnDoubleClicked()), once);
}

void PBreathLightWrapper::hideFloatWindow()
{
    hideWindow(m_scaleTip);
    hideWindow(m_scannerTip);
    hideWindow(m_printerTip);
    hideWindow(m_agvTip);
    hideWindow(m_videoTip);
    hideWindow(m_speechTip);
    hideWindow(m_diagnosisWindow);
    hideWindow(m_printTaskList);
}

// Needs a non-null owner(), which both callers have checked. For example, if the four positions
// add up to (730, 134), the button is 40 by 32 and the offset is 190, the window goes to x = 730 +
// 20 - 190 = 560 and y = 134 + 32 = 166. Its size is unchanged.
void PBreathLightWrapper::placeUnder(QWidget *window, QPushButton *button, int offset) const
{
    const PBreathLightOwner *o = owner();
    const PBreathLightOwner::Toolbar toolbar = o->breathLightToolbar();
    // Only these four positions: the widgets between the window and the container are not added.
    const QPoint at = o->breathLightOwnerPos() + toolbar.opContainer->pos() + toolbar.toolList->pos()
        + button->pos();
    window->setGeometry(at.x() + button->width() / 2 - offset, at.y() + button->height(),
                        window->width(), window->height());
}

// Returns true only if the tip was really shown, which is what decides whether a status message
// starts the hide timer.
bool PBreathLightWrapper::showTip(Device device)
{
    PBreathLightOwner *o = owner();
    if (!o)
        return false;
    // Comes before the flag check, so a click on a normal device's button still closes open
    // pop-ups. It must also precede show(), since it hides the controller's own windows and would
    // take the new tip away.
    o->hideAllFloatWindow();
    PBreathLightTip *tip = tipOf(device);
    if (!tip || !abnormalFlag(device))
        return false;
    placeUnder(tip, buttonOf(o, device), TipOffset);
    tip->show();
    return true;
}

bool PBreathLightWrapper::onVideoBtnClicked()
{
    return showTip(Device::Video);
}

bool PBreathLightWrapper::onWeighingBtnClicked()
{
    return showTip(Device::Scale);
}

bool PBreathLightWrapper::onSpeechBtnClicked()
{
    return showTip(Device::Speech);
}

bool PBreathLightWrapper::onScannerBtnClicked()
{
    return showTip(Device::Scanner);
}

// Also run for printer status messages, so the first of those can open the result list too,
// whether or not a tip appears. The tab is opened once per controller, and the return value speaks
// only of the tip.
bool PBreathLightWrapper::onPrintBtnClicked()
{
    const bool shown = showTip(Device::Printer);
    PBreathLightOwner *o = owner();
    if (o && !m_printListOpened) {
        o->addBrowser(PInstallSites::printResultListUrl(), PBrowserTabItemX::FunctionTab,
                      QStringLiteral("打印结果列表"), true);
        m_printListOpened = true;
    }
    return shown;
}

void PBreathLightWrapper::onPrintBtnDoubleClicked()
{
    if (PBreathLightOwner *o = owner())
        o->hideAllFloatWindow();
}

void PBreathLightWrapper::onVideoBtnDoubleClicked()
{
    if (PBreathLightOwner *o = owner())
        o->hideAllFloatWindow();
}

void PBreathLightWrapper::onNetDiagBtnClicked()
{
    PBreathLightOwner *o = owner();
    if (!o)
        return;
    // An idle window shows its placeholders again; a diagnosis under way keeps its output.
    if (m_diagnosisWindow && !m_diagnosisWindow->isProcessing())
        m_diagnosisWindow->clearContent();
    o->hideAllFloatWindow();
    if (m_diagnosisWindow) {
        placeUnder(m_diagnosisWindow, o->breathLightToolbar().netDiag, DiagnosisOffset);
        m_diagnosisWindow->show();
    }
}

// Output that arrives before init(), or after the window was deleted, is dropped.
void PBreathLightWrapper::onShellProcessResult(QString tag, QString command, QStringList result)
{
    if (m_diagnosisWindow)
        m_diagnosisWindow->updateContent(tag, command, result);
}

// The timer repeats by default, so it is stopped here to make each start hide the windows once.
void PBreathLightWrapper::onHideBreathLightWin()
{
    if (PBreathLightOwner *o = owner())
        o->hideBreathLightWindow();
    if (m_hideTimer)
        m_hideTimer->stop();
}

// Starting a running timer restarts it. With the default 3000 ms, a second tip 2 seconds after the
// first moves the hiding to 5 seconds after the first.
void PBreathLightWrapper::startHideTimer()
{
    if (m_hideTimer)
        m_hideTimer->start(m_hideDelayMs);
}

bool PBreathLightWrapper::isRepeatedBreathlightMsg(int moduleType, int status,
                                                   QString errorDescription)
{
    return m_lastMessage.isRepeated(moduleType, status, errorDescription);
}

void PBreathLightWrapper::parseStatusMessageDetail(QString statusMessage)
{
    bool ok = false;
    const PStatusMessage message
        = PStatusMessage::fromJson(PJsonUtil::getJsonObj(statusMessage, &ok));
    // Asked before the device lookup, so messages that match no device pass through the filter as
    // well.
    if (isRepeatedBreathlightMsg(message.businessType, message.status, message.errorDescription))
        return;
    const PDeviceStatusTable::DeviceInfo *device
        = PDeviceStatusTable::deviceOfStatusMessage(message);
    if (!device)
        return;

    // In each case the light is set before the click slot runs, because showTip() relies on the
    // flag just written. An abnormal code thus shows the tip and starts the timer; a normal one
    // clears the flag, so the slot only hides the pop-ups and the timer is not started.
    bool shown = false;
    switch (device->device) {
    case Device::Printer:
        setPrintBreathLight(message.status, message.errorDescription);
        shown = onPrintBtnClicked();
        break;
    case Device::Scale:
        // The scale's state shows only in its icon and on the next click.
        setScaleBreathLight(message.status, message.errorDescription);
        break;
    case Device::Speech:
        setSpeechBreathLight(message.status, message.errorDescription);
        shown = onSpeechBtnClicked();
        break;
    case Device::Video:
        setVideoBreathLight(message.status, message.errorDescription);
        shown = onVideoBtnClicked();
        break;
    case Device::Scanner:
        setScannerBreathLight(message.status, message.errorDescription);
        shown = onScannerBtnClicked();
        break;
    }
    if (shown)
        startHideTimer();
}

// Shows the state already stored and changes no icon or flag. Unlike a status message, it pops up
// the scale's tip as well.
void PBreathLightWrapper::showBreathLightWindow(int businessType)
{
    const PDeviceStatusTable::DeviceInfo *device
        = PDeviceStatusTable::deviceForBusinessType(businessType);
    if (!device)
        return;
    bool shown = false;
    switch (device->device) {
    case Device::Printer:
        shown = onPrintBtnClicked();
        break;
    case Device::Scale:
        shown = onWeighingBtnClicked();
        break;
    case Device::Speech:
        shown = onSpeechBtnClicked();
        break;
    case Device::Video:
        shown = onVideoBtnClicked();
        break;
    case Device::Scanner:
        shown = onScannerBtnClicked();
        break;
    }
    if (shown)
        startHideTimer();
}

// Without an owner nothing is recorded, not even the flag, so a status that arrives then has no
// effect on later clicks.
void PBreathLightWrapper::applyCode(Device device, int status, const QString &errorDescription)
{
    PBreathLightOwner *o = owner();
    if (!o)
        return;
    QPushButton *button = buttonOf(o, device);
    switch (PDeviceStatusTable::codeState(device, status)) {
    // The old tip text stays in the window, but the cleared flag keeps showTip() from showing it.
    case CodeState::Reset:
    case CodeState::Normal:
        button->setStyleSheet(PDeviceStatusTable::iconStyleSheet(device, status));
        abnormalFlag(device) = false;
        break;
    case CodeState::Abnormal:
        if (PBreathLightTip *tip = tipOf(device))
            tip->setExpContentEdit(
                PDeviceStatusTable::detailText(device, status, errorDescription, kContext));
        button->setStyleSheet(PDeviceStatusTable::iconStyleSheet(device, status));
        abnormalFlag(device) = true;
        break;
    // An unknown code leaves the icon, text and flag as they were, so a device that was abnormal
    // stays so and its tip can appear again.
    case CodeState::Unknown:
        break;
    }
}

void PBreathLightWrapper::setPrintBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Printer, status, errorDescription);
}

void PBreathLightWrapper::setScaleBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Scale, status, errorDescription);
}

void PBreathLightWrapper::setSpeechBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Speech, status, errorDescription);
}

void PBreathLightWrapper::setVideoBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Video, status, errorDescription);
}

void PBreathLightWrapper::setScannerBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Scanner, status, errorDescription);
}
