// The message box of the wx program: a modal wxMessageDialog over the main window, titled with the
// application's name. Retry/Cancel and Abort/Retry/Ignore are OK/Cancel and Yes/No/Cancel boxes
// with those labels. The help id has no help system to open and is not used.
#pragma once

#include "toolkit/CqxMessageBox.h"

class CqxWxMessageBox : public CqxMessageBox {
public:
    void Beep() override;
    CqxBoxResult Show(const CqdString& text, const CqxBoxStyle& style, int helpId) override;

    // The wxMessageDialog style of a box.
    static long DialogStyle(const CqxBoxStyle& style);
    // The result of a button of the dialog (wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO).
    static CqxBoxResult ResultOf(CqxBoxButtons buttons, int dialogResult);
};
