/*
 * Wires the widgets that a derived window's form has built; setUpTip has to run before the other
 * methods, which use the stored pointers without a null test.
 */
#include "PBreathLightTip.h"

#include "PToolWindow.h"

#include <QPushButton>
#include <QTextEdit>

PBreathLightTip::PBreathLightTip(QWidget *parent) : QMainWindow(parent) { }

void PBreathLightTip::setUpTip(QPushButton *icon, QPushButton *qr, QTextEdit *advice)
{
    m_qr = qr;
    m_advice = advice;
    PToolWindow::setUp(this, true);
    qr->hide();
    connect(icon, SIGNAL(clicked(bool)), this, SLOT(onIconClicked()));
    connect(qr, SIGNAL(clicked(bool)), this, SLOT(onIconClicked()));
    advice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    advice->setReadOnly(true);
}

void PBreathLightTip::setExpContentEdit(QString text)
{
    m_advice->setText(text);
}

void PBreathLightTip::onIconClicked()
{
    // isVisible() is also false while the whole window is hidden, so the toggle counts on a shown
    // window.
    m_qr->setVisible(!m_qr->isVisible());
}
