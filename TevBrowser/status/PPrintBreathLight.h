#pragma once

#include "PBreathLightTip.h"

class Ui_PPrintBreathLight;

// Tip window of the printer. instance: the newest window of this class (never cleared).
class PPrintBreathLight : public PBreathLightTip
{
    Q_OBJECT
public:
    explicit PPrintBreathLight(QWidget *parent);
    ~PPrintBreathLight() override;

    static PPrintBreathLight *instance;

private:
    Ui_PPrintBreathLight *ui;
};
