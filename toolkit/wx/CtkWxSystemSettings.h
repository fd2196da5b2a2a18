// The window system's colours and sizes (CtkSystemSettings) as the GTK theme gives them through
// wx, read each time they are asked for, so that the toolkit's own painting (the image strip, the
// colour buttons, the look and feel) follows the desktop's theme. The host installs them.
#pragma once

#include "toolkit/CtkSystemSettings.h"

class CtkWxSystemSettings : public CtkSystemSettings {
public:
    CqdColor GetColor(CtkSystemColor color) override;
    int GetMetric(CtkSystemMetric metric) override;
};
