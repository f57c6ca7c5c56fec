#pragma once

#include "PDeviceStatusTable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class PAGVBreathLight;
class PBreathLightOwner;
class PBreathLightTip;
class PNetDiagnosisWindow;
class PPrintBreathLight;
class PPrintTaskListWindow;
class PScannerBreathLight;
class PSpeechBreathLight;
class PVideoBreathLight;
class PWeighingBreathLight;
class QPushButton;
class QTimer;
class QWidget;

// The peripheral status lights of the older main window's toolbar. Each of the five device
// buttons shows its device's state as an icon; a click on the button of an abnormal device shows
// that device's tip window under the button; a status message that leaves a device other than
// the scale abnormal pops its tip up and hides it again after a while. The network-diagnosis
// button opens the diagnosis window under itself, and the first printer click opens the
// print-result list in a tab.
//
// The owner is the object parent, reached through PBreathLightOwner; without one (or once its
// form is gone) every owner-dependent slot does nothing. The windows are the controller's own:
// made by init(), written to and shown only through these pointers, and left alive when the
// controller goes.
class PBreathLightWrapper : public QObject
{
    Q_OBJECT
public:
    explicit PBreathLightWrapper(QObject *parent);
    ~PBreathLightWrapper() override;

    static constexpr int HideDelayMs = 3000;
    static constexpr int TipOffset = 190;
    static constexpr int DiagnosisOffset = 445;

    // The delay of the hide timer started by a status message (HideDelayMs unless changed).
    void setHideDelay(int ms) { m_hideDelayMs = ms; }

    // The windows made by init() (null before, or once deleted elsewhere).
    PWeighingBreathLight *scaleTip() const;
    PScannerBreathLight *scannerTip() const;
    PPrintBreathLight *printerTip() const;
    PAGVBreathLight *agvTip() const;
    PVideoBreathLight *videoTip() const;
    PSpeechBreathLight *speechTip() const;
    PNetDiagnosisWindow *diagnosisWindow() const;
    PPrintTaskListWindow *printTaskList() const;
    QTimer *hideTimer() const { return m_hideTimer; }
    bool isAbnormal(PDeviceStatusTable::Device device) const;
    bool printListOpened() const { return m_printListOpened; }

public slots:
    void init();
    void hideFloatWindow();
    void parseStatusMessageDetail(QString statusMessage);
    bool onVideoBtnClicked();
    bool onWeighingBtnClicked();
    bool onSpeechBtnClicked();
    bool onPrintBtnClicked();
    bool onScannerBtnClicked();
    void onPrintBtnDoubleClicked();
    void onVideoBtnDoubleClicked();
    void onNetDiagBtnClicked();
    void onShellProcessResult(QString tag, QString command, QStringList result);
    void onHideBreathLightWin();

private slots:
    void initFloatWindow();
    void initUI();
    bool isRepeatedBreathlightMsg(int moduleType, int status, QString errorDescription);
    void setPrintBreathLight(int status, QString errorDescription);
    void setScaleBreathLight(int status, QString errorDescription);
    void setSpeechBreathLight(int status, QString errorDescription);
    void setVideoBreathLight(int status, QString errorDescription);
    void setScannerBreathLight(int status, QString errorDescription);
    void showBreathLightWindow(int businessType);

private:
    // The owner while it has its form, else null.
    PBreathLightOwner *owner() const;
    PBreathLightTip *tipOf(PDeviceStatusTable::Device device) const;
    bool &abnormalFlag(PDeviceStatusTable::Device device);
    static QPushButton *buttonOf(const PBreathLightOwner *owner, PDeviceStatusTable::Device device);
    // Places the window with its top edge on the button's bottom edge and its left edge
    // `offset` pixels left of the button's centre.
    void placeUnder(QWidget *window, QPushButton *button, int offset) const;
    bool showTip(PDeviceStatusTable::Device device);
    void applyCode(PDeviceStatusTable::Device device, int status, const QString &errorDescription);
    void startHideTimer();

    QPointer<PWeighingBreathLight> m_scaleTip;
    QPointer<PScannerBreathLight> m_scannerTip;
    QPointer<PPrintBreathLight> m_printerTip;
    QPointer<PAGVBreathLight> m_agvTip;
    QPointer<PVideoBreathLight> m_videoTip;
    QPointer<PSpeechBreathLight> m_speechTip;
    QPointer<PNetDiagnosisWindow> m_diagnosisWindow;
    QPointer<PPrintTaskListWindow> m_printTaskList;
    bool m_scaleAbnormal = false;
    bool m_scannerAbnormal = false;
    bool m_printerAbnormal = false;
    bool m_videoAbnormal = false;
    bool m_speechAbnormal = false;
    QTimer *m_hideTimer = nullptr;
    PDeviceStatusTable::RepeatFilter m_lastMessage;
    bool m_printListOpened = false;
    int m_hideDelayMs = HideDelayMs;
};
