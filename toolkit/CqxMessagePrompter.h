// The prompter of the window system: maps the prompter's codes onto a message box of the current
// CqxMessageBox, beeps, shows it and maps the chosen button back to an answer code. It has no data
// and is made on the stack wherever a box is shown.
#pragma once

#include "toolkit/CqdMessagePrompter.h"
#include "toolkit/CqxMessageBox.h"

class CqxMessagePrompter : public CqdMessagePrompter {
public:
    int Prompt(const CqdString& text, int icon, int buttons, int defaultButton, int helpId) override;

    // The box a prompt with these codes shows.
    static CqxBoxStyle StyleOf(int icon, int buttons, int defaultButton);
    // The answer code of a chosen button.
    static int AnswerOf(CqxBoxResult result);
    // Whether a file may be written at `path`: yes when nothing is there, else as the user answers
    // "<path> exists. Do you want to overwrite?".
    static bool MayReplace(const CqdString& path);
};
