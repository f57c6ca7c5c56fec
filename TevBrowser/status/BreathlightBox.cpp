/*
 * Turns status messages into a coloured state text per device, a detail pop-up and a blinking
 * signal. A message passes the repeat filter and the device lookup, then applyCode() records the
 * device's flag and error text, and showBreathLightWindow() carries that flag to the label, the
 * pop-up and the timer. The five flags are the shared state: the timer keeps blinking until all of
 * them are false. row() ties each device to its widgets and flag, so the per-device slots only
 * choose a device.
 */
#include "BreathlightBox.h"

#include "BreathlightDetailBox.h"
#include "PJsonUtil.h"
#include "PlatformWindow.h"
#include "PStatusMessage.h"
#include "ui_BreathlightBox.h"

#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTimer>

using PDeviceStatusTable::CodeState;
using PDeviceStatusTable::Device;

namespace {

const char kContext[] = "BreathlightBox";
const int kBlinkIntervalMs = 500;

} // namespace

BreathlightBox::BreathlightBox(QWidget *parent) : QMainWindow(parent), ui(new Ui::BreathlightBox)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    PlatformWindow::clipTranslucent(this);
    // The panel filters its own events, so eventFilter() sees a deactivation before the panel
    // handles it.
    installEventFilter(this);

    // The panel is the parent of each pop-up: it deletes them with itself, and a pop-up finds the
    // panel to hide through parentWidget().
    m_videoBox = new BreathlightDetailBox(BreathlightVideo, this);
    m_printerBox = new BreathlightDetailBox(BreathlightPrinter, this);
    m_scannerBox = new BreathlightDetailBox(BreathlightScanner, this);
    m_weighingBox = new BreathlightDetailBox(BreathlightScale, this);
    m_voiceBox = new BreathlightDetailBox(BreathlightSpeech, this);
    for (BreathlightDetailBox *box : {m_printerBox, m_scannerBox, m_videoBox, m_weighingBox, m_voiceBox})
        connect(box, SIGNAL(meetQuestion(QString)), this, SIGNAL(meetQuestion(QString)));

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setObjectName(QStringLiteral("blinkTimer"));
    connect(m_blinkTimer, SIGNAL(timeout()), this, SLOT(onHideBreathLightWin()));

    // An empty name addresses the labels of all rows, so they read as normal until a message says
    // otherwise.
    setNormal(QString(), true);

    connect(ui->pushButton_video, SIGNAL(clicked(bool)), this, SLOT(onVideoDetailClick()));
    connect(ui->pushButton_voice, SIGNAL(clicked(bool)), this, SLOT(onVoiceDetailClick()));
    connect(ui->pushButton_printer, SIGNAL(clicked(bool)), this, SLOT(onPrinterDetailClick()));
    connect(ui->pushButton_netDiag, SIGNAL(clicked(bool)), this, SLOT(onNetDiagDetailClick()));
    connect(ui->pushButton_weighing, SIGNAL(clicked(bool)), this, SLOT(onWeighingDetailClick()));
    connect(ui->pushButton_scanner, SIGNAL(clicked(bool)), this, SLOT(onScannerDetailClick()));
}

BreathlightBox::~BreathlightBox()
{
    delete ui;
}

// Returns a pointer to the device's flag, not its value, so that applyCode() can change the flag
// through the row. Scanner leaves the switch and takes the final return, which gives every path a
// result.
BreathlightBox::Row BreathlightBox::row(Device device)
{
    switch (device) {
    case Device::Printer:
        return {m_printerBox, &m_printerAbnormal, "label_printer", ui->pushButton_printer};
    case Device::Scale:
        return {m_weighingBox, &m_scaleAbnormal, "label_weighing", ui->pushButton_weighing};
    case Device::Speech:
        return {m_voiceBox, &m_speechAbnormal, "label_voice", ui->pushButton_voice};
    case Device::Video:
        return {m_videoBox, &m_videoAbnormal, "label_video", ui->pushButton_video};
    case Device::Scanner:
        break;
    }
    return {m_scannerBox, &m_scannerAbnormal, "label_scanner", ui->pushButton_scanner};
}

// Handles one message from JSON text to display. A repeated message ends here, so it neither
// rewrites the detail text nor restarts the blinking; a message that matches no device is ignored.
void BreathlightBox::parseStatusMessageDetail(QString statusMessage)
{
    bool ok = false;
    const PStatusMessage message
        = PStatusMessage::fromJson(PJsonUtil::getJsonObj(statusMessage, &ok));
    if (isRepeatedBreathlightMsg(message.businessType, message.status, message.errorDescription))
        return;
    const PDeviceStatusTable::DeviceInfo *device
        = PDeviceStatusTable::deviceOfStatusMessage(message);
    if (!device)
        return;
    // The flag must be set before showBreathLightWindow() runs below, because that method reads it
    // and does not look at the status code.
    switch (device->device) {
    case Device::Printer:
        setPrintBreathLight(message.status, message.errorDescription);
        break;
    case Device::Scale:
        setScaleBreathLight(message.status, message.errorDescription);
        break;
    case Device::Speech:
        setSpeechBreathLight(message.status, message.errorDescription);
        break;
    case Device::Video:
        setVideoBreathLight(message.status, message.errorDescription);
        break;
    case Device::Scanner:
        setScannerBreathLight(message.status, message.errorDescription);
        break;
    }
    showBreathLightWindow(message.businessType);
}

bool BreathlightBox::isRepeatedBreathlightMsg(int moduleType, int status, QString errorDescription)
{
    return m_lastMessage.isRepeated(moduleType, status, errorDescription);
}

// Sets colour and text of the labels whose object name is the given one, or of all labels under
// ui->widget for an empty name. A name that matches no label changes nothing.
void BreathlightBox::setNormal(QString name, bool isNormal)
{
    qDebug() << "set breathlight" << name << (isNormal ? "true" : "false");
    QList<QLabel *> labels;
    if (name.isEmpty())
        labels = ui->widget->findChildren<QLabel *>();
    else
        labels = ui->widget->findChildren<QLabel *>(name);
    QPalette palette;
    palette.setColor(QPalette::WindowText, isNormal ? QColor(0, 191, 41) : QColor(254, 56, 36));
    const QString text = isNormal ? QStringLiteral("正常") : QStringLiteral("异常");
    qDebug() << "set breathlight" << labels.size();
    for (QLabel *label : labels) {
        label->setPalette(palette);
        label->setText(text);
    }
}

void BreathlightBox::showDeviceDetail(Device device)
{
    const Row r = row(device);
    // After a click, sender() is the button pressed and the pop-up lines up with it. When the slot
    // is called directly there is no sender, and the row's own button takes its place.
    QPushButton *button = qobject_cast<QPushButton *>(sender());
    showDetail(button ? button : r.button, r.box);
}

void BreathlightBox::onVideoDetailClick()
{
    showDeviceDetail(Device::Video);
}

void BreathlightBox::onVoiceDetailClick()
{
    showDeviceDetail(Device::Speech);
}

void BreathlightBox::onPrinterDetailClick()
{
    showDeviceDetail(Device::Printer);
}

void BreathlightBox::onNetDiagDetailClick()
{
    emit onNetDiagnosisClick();
}

void BreathlightBox::onScannerDetailClick()
{
    showDeviceDetail(Device::Scanner);
}

void BreathlightBox::onWeighingDetailClick()
{
    showDeviceDetail(Device::Scale);
}

// Brings label, pop-up and blinking in line with the flag already stored for the device. It
// decides nothing about the state itself, so calling it without a new status shows the last one
// again.
void BreathlightBox::showBreathLightWindow(int businessType)
{
    const PDeviceStatusTable::DeviceInfo *device
        = PDeviceStatusTable::deviceForBusinessType(businessType);
    if (!device)
        return;
    const Row r = row(device->device);
    const bool abnormal = *r.abnormal;
    setNormal(QString::fromLatin1(r.labelName), !abnormal);
    r.box->setAbnormal(abnormal);
    // The light goes on at once and the first change comes 500 ms later. Nothing is stopped for a
    // normal device, since another may still be abnormal; the next timer tick tests them all.
    if (abnormal) {
        m_blinkPhase = true;
        emit onExceptionStatusChanged(true);
        m_blinkTimer->start(kBlinkIntervalMs);
    }
}

void BreathlightBox::applyCode(Device device, int status, const QString &errorDescription)
{
    const Row r = row(device);
    // Reset and Normal clear the flag but leave the old detail text, which stays hidden because
    // the pop-up does not show for a normal device. An Unknown code changes neither flag nor text,
    // so the device keeps its last state.
    switch (PDeviceStatusTable::codeState(device, status)) {
    case CodeState::Reset:
    case CodeState::Normal:
        *r.abnormal = false;
        break;
    case CodeState::Abnormal:
        r.box->setErrorDetail(
            PDeviceStatusTable::detailText(device, status, errorDescription, kContext));
        *r.abnormal = true;
        break;
    case CodeState::Unknown:
        break;
    }
}

void BreathlightBox::setVideoBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Video, status, errorDescription);
}

void BreathlightBox::setScannerBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Scanner, status, errorDescription);
}

void BreathlightBox::setPrintBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Printer, status, errorDescription);
}

void BreathlightBox::setSpeechBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Speech, status, errorDescription);
}

void BreathlightBox::setScaleBreathLight(int status, QString errorDescription)
{
    applyCode(Device::Scale, status, errorDescription);
}

bool BreathlightBox::anyAbnormal() const
{
    return m_scaleAbnormal || m_scannerAbnormal || m_printerAbnormal || m_videoAbnormal
        || m_speechAbnormal;
}

// One tick of the blinking. With the light switched on at 0 ms, it goes off at 500 and on again at
// 1000 while a device is abnormal. Once none is, the timer stops and a last false leaves the light
// off whatever the phase was.
void BreathlightBox::onHideBreathLightWin()
{
    if (anyAbnormal()) {
        m_blinkPhase = !m_blinkPhase;
        emit onExceptionStatusChanged(m_blinkPhase);
        m_blinkTimer->start(kBlinkIntervalMs);
        return;
    }
    m_blinkTimer->stop();
    emit onExceptionStatusChanged(false);
    m_blinkPhase = false;
}

void BreathlightBox::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
}

void BreathlightBox::showDetail(QPushButton *pButton, BreathlightDetailBox *pBox)
{
    // The open pop-ups close even if the arguments turn out to be null, so at most one detail is
    // shown.
    hideAllDetails();
    if (!pButton || !pBox)
        return;
    const QPoint panel = pos();
    const int panelRight = panel.x() + width();
    // Centres the pop-up on the button's middle. With the panel at y 100, a button 40 below its
    // top and 20 high, and a pop-up 200 high, y is 100 + 40 + 10 - 100 = 50.
    const int y = panel.y() + pButton->mapTo(this, QPoint()).y() + pButton->height() / 2
        - pBox->height() / 2;

    // screenAt() gives null when the panel's centre lies on no screen; the widget's own screen
    // then serves.
    QScreen *screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = this->screen();
    const bool right = detailFitsRight(screen->availableGeometry(), panelRight, pBox->width());
    pBox->setArrowDirection(right);
    // The pop-up overlaps the panel slightly on either side. At width 468 it starts 18 pixels
    // before the panel's right edge, or, on the left, reaches 26 pixels past the panel's left
    // edge.
    const int x = right ? panelRight - pBox->width() / 26
                        : panel.x() - pBox->width() + pBox->width() / 18;
    pBox->setGeometry(x, y, pBox->width(), pBox->height());
    // show() goes through the pop-up's setVisible(), which keeps it hidden while its device is
    // normal.
    pBox->show();
}

bool BreathlightBox::detailFitsRight(const QRect &available, int panelRight, int detailWidth)
{
    // Adds x and width because QRect::right() is one less than that sum. With an area from 0 to
    // 1920 and a pop-up 468 wide, a panel edge at 1452 fits and one at 1453 does not.
    return panelRight + detailWidth <= available.x() + available.width();
}

void BreathlightBox::hideAllDetails()
{
    for (BreathlightDetailBox *box : {m_videoBox, m_printerBox, m_scannerBox, m_weighingBox, m_voiceBox})
        box->hide();
}

void BreathlightBox::hideAll()
{
    hideAllDetails();
    hide();
}

bool BreathlightBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this || event->type() != QEvent::WindowDeactivate)
        return false;
    // Opening a detail can itself deactivate the panel, so a visible one means the panel must
    // stay. Returning false lets the event go on; the true below consumes it after hiding.
    for (BreathlightDetailBox *box : {m_videoBox, m_printerBox, m_scannerBox, m_weighingBox, m_voiceBox}) {
        if (box->isVisible())
            return false;
    }
    hide();
    return true;
}
