// A progress bar as the progress dialogs drive it; the toolkit's progress widget implements it.
#pragma once

class CqdProgressCtrl {
public:
    virtual ~CqdProgressCtrl() = default;

    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetPos(int position) = 0;
};
