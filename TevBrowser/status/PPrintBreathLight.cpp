/*
 * Creates the form and passes its icon, QR and advice widgets to the base class, which needs them
 * already built.
 */
#include "PPrintBreathLight.h"

#include "ui_PPrintBreathLight.h"

PPrintBreathLight *PPrintBreathLight::instance = nullptr;

PPrintBreathLight::PPrintBreathLight(QWidget *parent) : PBreathLightTip(parent), ui(new Ui_PPrintBreathLight)
{
    ui->setupUi(this);
    instance = this;
    setUpTip(ui->pushButton_icon, ui->pushButton_QR, ui->textEdit);
}

PPrintBreathLight::~PPrintBreathLight()
{
    delete ui;
}
