#pragma once

#include "PBreathLightTip.h"

class Ui_PAGVBreathLight;

// Tip window of the AGV. instance: the newest window of this class (never cleared).
class PAGVBreathLight : public PBreathLightTip
{
    Q_OBJECT
public:
    explicit PAGVBreathLight(QWidget *parent);
    ~PAGVBreathLight() override;

    static PAGVBreathLight *instance;

private:
    Ui_PAGVBreathLight *ui;
};
