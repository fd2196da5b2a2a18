// The message box of the window system, as the prompter uses it: a beep, then a modal box with a
// text, an icon, a set of buttons and a default button, which answers the button the user chose.
// One box is current per process: the wx host installs its own; tests install one that answers
// as scripted. While none is installed, the text goes to the standard error stream and nothing is
// chosen, so a message of a program without windows is not lost.
#pragma once

#include "core/CqdString.h"

enum class CqxBoxIcon { None, Error, Warning, Information, Question };
enum class CqxBoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class CqxBoxResult { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct CqxBoxStyle {
    CqxBoxIcon icon = CqxBoxIcon::None;
    CqxBoxButtons buttons = CqxBoxButtons::Ok;
    // 0, 1 or 2: which button is the default; a box with fewer buttons keeps its first.
    int defaultButton = 0;

    bool operator==(const CqxBoxStyle&) const = default;
};

class CqxMessageBox {
public:
    virtual ~CqxMessageBox();

    // The standard system sound.
    virtual void Beep() = 0;
    virtual CqxBoxResult Show(const CqdString& text, const CqxBoxStyle& style, int helpId) = 0;

    static CqxMessageBox& GetCurrent();
    // Installs a box (not owned; null brings back the one of the standard error stream) and
    // returns the one that was current.
    static CqxMessageBox* SetCurrent(CqxMessageBox* box);
};
