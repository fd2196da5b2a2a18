// A base of the application object through which a program could pick the icon of a window by
// kind and size. No window of this system asks for one, so the default chooses nothing.
#pragma once

class CqxIconChooser {
public:
    virtual ~CqxIconChooser();

    virtual void ChooseIcon(int iconKind, int size);
};
