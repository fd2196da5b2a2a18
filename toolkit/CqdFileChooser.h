// How the program asks the user for files: a request (open, save, or an image through the image
// browser with its preview; title; filters; the file name to start from; one file or several) and
// the chosen files back. The window layer installs the chooser of its file dialogs; tests install
// one that answers as scripted. While none is installed every request is cancelled.
#pragma once

#include <vector>

#include "core/CqdString.h"

struct CqdFileFilter {
    CqdString description;
    CqdString pattern;  // "*.ini"; several separated by ";"
};

struct CqdFileRequest {
    enum class Kind { Open, Save, Image };

    Kind kind = Kind::Open;
    CqdString title;
    std::vector<CqdFileFilter> filters;
    CqdString fileName;
    bool multiple = false;
};

class CqdFileChooser {
public:
    virtual ~CqdFileChooser();

    // True when the user chose (chosen then holds at least one path); false on Cancel.
    virtual bool Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) = 0;

    // The installed chooser, or null.
    static CqdFileChooser* GetCurrent();
    // Installs a chooser (not owned; null for none) and returns the one that was current.
    static CqdFileChooser* SetCurrent(CqdFileChooser* chooser);
};
