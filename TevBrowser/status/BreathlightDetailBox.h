#pragma once

#include <QMainWindow>
#include <QString>

namespace Ui {
class BreathlightDetailBox;
}

// The device a detail pop-up explains.
enum BreathlightRole {
    BreathlightVideo = 100,
    BreathlightPrinter = 101,
    BreathlightSpeech = 102,
    BreathlightScale = 103,
    BreathlightScanner = 104,
};

// The pop-up beside the status panel that explains one abnormal peripheral: the device's error
// icon, a title naming its fault and the detail text. Clicking the icon or the title hides the
// pop-up and its panel and asks the assistant with the detail text. It shows only while its
// device is abnormal; deactivating it hides it.
class BreathlightDetailBox : public QMainWindow
{
    Q_OBJECT
public:
    BreathlightDetailBox(BreathlightRole role, QWidget *parent);
    ~BreathlightDetailBox() override;

    void setLightRole(BreathlightRole role);
    BreathlightRole role() const { return m_role; }
    // true: the bubble's arrow on its left edge (pop-up right of the panel); false: on its right.
    void setArrowDirection(bool arrowOnLeft);
    void setAbnormal(bool abnormal);
    bool isAbnormal() const;
    void setTitle(const QString &title);
    // Shown as plain text: the detail carries the device's own error description.
    void setErrorDetail(const QString &detail);
    void setErrorInfo(const QString &title, const QString &detail);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void meetQuestion(QString question);

public slots:
    void onAskQuestion();
    void setVisible(bool visible) override;

private:
    Ui::BreathlightDetailBox *ui;
    bool m_abnormal = false;
    BreathlightRole m_role;
};
