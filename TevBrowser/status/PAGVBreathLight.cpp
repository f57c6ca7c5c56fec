/*
 * Builds the form before calling setUpTip, because the base class stores and wires the form's
 * icon, QR and advice widgets.
 */
#include "PAGVBreathLight.h"

#include "ui_PAGVBreathLight.h"

PAGVBreathLight *PAGVBreathLight::instance = nullptr;

PAGVBreathLight::PAGVBreathLight(QWidget *parent) : PBreathLightTip(parent), ui(new Ui_PAGVBreathLight)
{
    ui->setupUi(this);
    instance = this;
    setUpTip(ui->pushButton_icon, ui->pushButton_QR, ui->textEdit);
}

PAGVBreathLight::~PAGVBreathLight()
{
    delete ui;
}
