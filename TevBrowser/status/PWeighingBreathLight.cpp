#include "PWeighingBreathLight.h"

#include "ui_PWeighingBreathLight.h"

PWeighingBreathLight *PWeighingBreathLight::instance = nullptr;

PWeighingBreathLight::PWeighingBreathLight(QWidget *parent) : PBreathLightTip(parent), ui(new Ui_PWeighingBreathLight)
{
    ui->setupUi(this);
    instance = this;
    setUpTip(ui->pushButton_icon, ui->pushButton_QR, ui->textEdit);
    ui->expContentEdit->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

PWeighingBreathLight::~PWeighingBreathLight()
{
    delete ui;
}
