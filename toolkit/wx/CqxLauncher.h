// Opens a document or a web page as the desktop opens it (the help page, the maker's site).
#pragma once

#include "core/CqdString.h"

class CqxLauncher {
public:
    // A web address goes to the browser, a path to the program the desktop gives its type. False
    // when the file does not exist or the desktop cannot open it; nothing is shown then.
    static bool Open(const CqdString& target, int unused = 0);
};
