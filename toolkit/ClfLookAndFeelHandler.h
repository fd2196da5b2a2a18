// Chooses the one current look and feel of the process. The application object is a handler
// (through CtkApplication): constructing it selects the Windows look, which both programs keep
// for their whole run; the toolkit's painting asks GetLookAndFeel for the current one.
#pragma once

#include "toolkit/ClfLookAndFeel.h"

class ClfLookAndFeelHandler {
public:
    // Selects the Windows look.
    ClfLookAndFeelHandler();
    ClfLookAndFeelHandler(const ClfLookAndFeelHandler&) = delete;
    ClfLookAndFeelHandler& operator=(const ClfLookAndFeelHandler&) = delete;
    // The last handler to go deletes the current look and feel.
    virtual ~ClfLookAndFeelHandler();

    // Makes a new look and feel of the type current, deleting the previous one. False, keeping
    // everything, when the type is current already; false, leaving none current, for a type that
    // names no variant.
    static bool SelectLookAndFeel(int type);
    // The type last selected, and the current look and feel (null while there is none).
    static int GetLookAndFeelType();
    static ClfLookAndFeel* GetLookAndFeel();
};
