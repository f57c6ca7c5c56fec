#pragma once

#include <QMainWindow>
#include <QString>

class QPushButton;
class QTextEdit;

// What the six peripheral tip windows share: a passive tool window with the kind's error
// picture, its status line, a fixed hint line and an advice text set by its owner. A click on
// the picture shows the messaging product's QR code over the window; a click on the QR code (or
// the picture again) hides it.
class PBreathLightTip : public QMainWindow
{
    Q_OBJECT
public:
    // Sets the advice text (plain or rich text); the hint line above it stays as it is.
    void setExpContentEdit(QString text);

public slots:
    void onIconClicked();

protected:
    explicit PBreathLightTip(QWidget *parent);

    // After the form is built: window flags, hidden QR code, the two clicks, read-only advice.
    void setUpTip(QPushButton *icon, QPushButton *qr, QTextEdit *advice);

private:
    QPushButton *m_qr = nullptr;
    QTextEdit *m_advice = nullptr;
};
