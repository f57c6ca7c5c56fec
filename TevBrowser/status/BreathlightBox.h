#pragma once

#include "PDeviceStatusTable.h"

#include <QMainWindow>
#include <QRect>
#include <QString>

class BreathlightDetailBox;
class QPushButton;
class QTimer;

namespace Ui {
class BreathlightBox;
}

// The drop-down status panel of the peripherals: one row per device with its state ("正常" or
// "异常") and a network-diagnosis row. It reads the devices' status messages, owns their detail
// pop-ups, and while any device is abnormal makes the header's light blink through
// onExceptionStatusChanged. Deactivating it while no pop-up is open hides it.
class BreathlightBox : public QMainWindow
{
    Q_OBJECT
public:
    explicit BreathlightBox(QWidget *parent);
    ~BreathlightBox() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Whether a detail pop-up of the width, put right of a panel whose right edge is panelRight,
    // ends within the available area of the panel's screen (ending exactly at its edge fits).
    static bool detailFitsRight(const QRect &available, int panelRight, int detailWidth);

signals:
    void onNetDiagnosisClick();
    void onExceptionStatusChanged(bool isException);
    void meetQuestion(QString question);

public slots:
    void parseStatusMessageDetail(QString statusMessage);
    bool isRepeatedBreathlightMsg(int moduleType, int status, QString errorDescription);
    void setNormal(QString name, bool isNormal);
    void onVideoDetailClick();
    void onVoiceDetailClick();
    void onPrinterDetailClick();
    void onNetDiagDetailClick();
    void onScannerDetailClick();
    void onWeighingDetailClick();
    void showBreathLightWindow(int businessType);
    void setVideoBreathLight(int status, QString errorDescription);
    void setScannerBreathLight(int status, QString errorDescription);
    void setPrintBreathLight(int status, QString errorDescription);
    void setSpeechBreathLight(int status, QString errorDescription);
    void setScaleBreathLight(int status, QString errorDescription);
    void onHideBreathLightWin();
    void setVisible(bool visible) override;
    void showDetail(QPushButton *pButton, BreathlightDetailBox *pBox);
    void hideAllDetails();
    void hideAll();

private:
    struct Row
    {
        BreathlightDetailBox *box;
        bool *abnormal;
        const char *labelName;
        QPushButton *button;
    };
    Row row(PDeviceStatusTable::Device device);
    void applyCode(PDeviceStatusTable::Device device, int status, const QString &errorDescription);
    void showDeviceDetail(PDeviceStatusTable::Device device);
    bool anyAbnormal() const;

    Ui::BreathlightBox *ui;
    BreathlightDetailBox *m_videoBox = nullptr;
    BreathlightDetailBox *m_printerBox = nullptr;
    BreathlightDetailBox *m_scannerBox = nullptr;
    BreathlightDetailBox *m_weighingBox = nullptr;
    BreathlightDetailBox *m_voiceBox = nullptr;
    bool m_scaleAbnormal = false;
    bool m_scannerAbnormal = false;
    bool m_printerAbnormal = false;
    bool m_videoAbnormal = false;
    bool m_speechAbnormal = false;
    QTimer *m_blinkTimer = nullptr;
    PDeviceStatusTable::RepeatFilter m_lastMessage;
    bool m_blinkPhase = false;
};
