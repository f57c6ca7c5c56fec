/*
 * Sets up the form and the shared tip behaviour, then centres expContentEdit and makes its text
 * selectable.
 */
#include "PVideoBreathLight.h"

#include "ui_PVideoBreathLight.h"

PVideoBreathLight *PVideoBreathLight::instance = nullptr;

PVideoBreathLight::PVideoBreathLight(QWidget *parent) : PBreathLightTip(parent), ui(new Ui_PVideoBreathLight)
{
    ui->setupUi(this);
    instance = this;
    setUpTip(ui->pushButton_icon, ui->pushButton_QR, ui->textEdit);
    // The advice set through setExpContentEdit() goes to textEdit, so these settings do not touch
    // it.
    ui->expContentEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->expContentEdit->setAlignment(Qt::AlignCenter);
}

PVideoBreathLight::~PVideoBreathLight()
{
    delete ui;
}
