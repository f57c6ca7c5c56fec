#pragma once

#include "PBreathLightTip.h"

class Ui_PScannerBreathLight;

// Tip window of the scanner. instance: the newest window of this class (never cleared).
class PScannerBreathLight : public PBreathLightTip
{
    Q_OBJECT
public:
    explicit PScannerBreathLight(QWidget *parent);
    ~PScannerBreathLight() override;

    static PScannerBreathLight *instance;

private:
    Ui_PScannerBreathLight *ui;
};
