// Opens a document or a web page as the desktop opens it (the help page, the maker's site). The
// desktop's opener is the current launcher; a test installs one that records what it was asked to
// open instead of starting a browser.
#pragma once

#include "core/CqdString.h"

class CqxLauncher {
public:
    virtual ~CqxLauncher();

    // A web address goes to the browser, a path to the program the desktop gives its type. False
    // when the file does not exist or the desktop cannot open it; nothing is shown then.
    virtual bool Launch(const CqdString& target);
    // Whether the desktop has a program that shows web pages (the help is one).
    virtual bool HasBrowser();

    // The current launcher's Launch.
    static bool Open(const CqdString& target, int unused = 0);
    // The current launcher's HasBrowser.
    static bool IsBrowserInstalled();
    // Installs a launcher (not owned; null brings back the desktop's) and returns the one that
    // was current.
    static CqxLauncher* SetCurrent(CqxLauncher* launcher);
};
