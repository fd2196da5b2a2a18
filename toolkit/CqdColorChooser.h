// How the program asks the user for a colour (the colour buttons of dialogs): the colour to start
// from in, the chosen colour out. The window layer installs the chooser of its colour dialog;
// tests install one that answers as scripted. While none is installed every request is cancelled.
#pragma once

#include "core/CqdColor.h"

class CqdColorChooser {
public:
    virtual ~CqdColorChooser();

    // True when the user chose (color then holds the choice); false on Cancel, color unchanged.
    virtual bool Choose(CqdColor& color) = 0;

    // The installed chooser, or null.
    static CqdColorChooser* GetCurrent();
    // Installs a chooser (not owned; null for none) and returns the one that was current.
    static CqdColorChooser* SetCurrent(CqdColorChooser* chooser);
};
