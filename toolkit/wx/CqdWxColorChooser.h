// The colour chooser of the wx program: the window system's colour dialog, opened on the colour
// the button shows, over the program's main window. The colour buttons of the dialogs ask it
// (CqxColorButton); the host installs it as the current chooser.
#pragma once

#include "toolkit/CqdColorChooser.h"

class CqdWxColorChooser : public CqdColorChooser {
public:
    bool Choose(CqdColor& color) override;
};
