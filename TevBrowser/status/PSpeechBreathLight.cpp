/*
 * Sets up the form and the shared tip behaviour, then makes the text of expContentEdit selectable.
 */
#include "PSpeechBreathLight.h"

#include "ui_PSpeechBreathLight.h"

PSpeechBreathLight *PSpeechBreathLight::instance = nullptr;

PSpeechBreathLight::PSpeechBreathLight(QWidget *parent) : PBreathLightTip(parent), ui(new Ui_PSpeechBreathLight)
{
    ui->setupUi(this);
    instance = this;
    setUpTip(ui->pushButton_icon, ui->pushButton_QR, ui->textEdit);
    // A different widget from textEdit, which is the one setExpContentEdit() fills.
    ui->expContentEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

PSpeechBreathLight::~PSpeechBreathLight()
{
    delete ui;
}
