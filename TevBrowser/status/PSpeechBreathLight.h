#pragma once

#include "PBreathLightTip.h"

class Ui_PSpeechBreathLight;

// Tip window of the speech output. instance: the newest window of this class (never cleared).
class PSpeechBreathLight : public PBreathLightTip
{
    Q_OBJECT
public:
    explicit PSpeechBreathLight(QWidget *parent);
    ~PSpeechBreathLight() override;

    static PSpeechBreathLight *instance;

private:
    Ui_PSpeechBreathLight *ui;
};
