#pragma once

#include "PBreathLightTip.h"

class Ui_PWeighingBreathLight;

// Tip window of the electronic scale. instance: the newest window of this class (never cleared).
class PWeighingBreathLight : public PBreathLightTip
{
    Q_OBJECT
public:
    explicit PWeighingBreathLight(QWidget *parent);
    ~PWeighingBreathLight() override;

    static PWeighingBreathLight *instance;

private:
    Ui_PWeighingBreathLight *ui;
};
