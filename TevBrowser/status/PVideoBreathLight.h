#pragma once

#include "PBreathLightTip.h"

class Ui_PVideoBreathLight;

// Tip window of the video recorder. instance: the newest window of this class (never cleared).
class PVideoBreathLight : public PBreathLightTip
{
    Q_OBJECT
public:
    explicit PVideoBreathLight(QWidget *parent);
    ~PVideoBreathLight() override;

    static PVideoBreathLight *instance;

private:
    Ui_PVideoBreathLight *ui;
};
