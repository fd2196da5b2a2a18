// The menu item or toolbar button whose state an update pass is asking for. The window layer
// wraps its toolkit's update request in one and routes it with the command's id; the command
// widget that binds the id sets whatever the serving kernel says.
#pragma once

#include "core/CqdString.h"

class CqxCommandUI {
public:
    virtual ~CqxCommandUI();

    virtual void Enable(bool enabled) = 0;
    virtual void SetCheck(bool checked) = 0;
    virtual void SetRadio(bool on) = 0;
    virtual void SetText(const CqdString& text) = 0;
};
