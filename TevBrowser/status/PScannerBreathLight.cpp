/*
 * Sets up the form, records the window in instance, then hands the form's widgets to the base
 * class for wiring.
 */
#include "PScannerBreathLight.h"

#include "ui_PScannerBreathLight.h"

PScannerBreathLight *PScannerBreathLight::instance = nullptr;

PScannerBreathLight::PScannerBreathLight(QWidget *parent) : PBreathLightTip(parent), ui(new Ui_PScannerBreathLight)
{
    ui->setupUi(this);
    instance = this;
    setUpTip(ui->pushButton_icon, ui->pushButton_QR, ui->textEdit);
}

PScannerBreathLight::~PScannerBreathLight()
{
    delete ui;
}
