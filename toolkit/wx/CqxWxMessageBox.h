// The message box of the wx program: a modal wxMessageDialog over the main window, titled with the
// application's name. Retry/Cancel is an OK/Cancel box with that label. Abort/Retry/Ignore is a
// dialog of its own, which neither Escape nor its close button can answer (a message box would
// answer them with its third button, Ignore). The help id has no help system to open and is not
// used.
#pragma once

#include "toolkit/CqxMessageBox.h"

class CqxWxMessageBox : public CqxMessageBox {
public:
    void Beep() override;
    CqxBoxResult Show(const CqdString& text, const CqxBoxStyle& style, int helpId) override;

    // The wxMessageDialog style of a box.
    static long DialogStyle(const CqxBoxStyle& style);
    // The result of a button of the dialog (wxID_OK, wxID_CANCEL, wxID_YES, wxID_NO; wxID_ABORT,
    // wxID_RETRY, wxID_IGNORE of Abort/Retry/Ignore).
    static CqxBoxResult ResultOf(CqxBoxButtons buttons, int dialogResult);
};
