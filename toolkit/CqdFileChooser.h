// How the program asks the user for files and folders: a request (a file to open or to save, images
// through the image browser with its preview, or a folder; title; filters; the name to start from;
// one file or several) and the chosen paths back. The window layer installs the chooser of its
// dialogs; tests install one that answers as scripted. While none is installed every request is
// cancelled. Programs ask through CqxFileDialog and CqxImageBrowser rather than by hand.
#pragma once

#include <vector>

#include "core/CqdString.h"

class CqxImageBrowser;

struct CqdFileFilter {
    // The text of the dialog's list of file types.
    CqdString description;
    // "*.ini"; several separated by ";" with or without a blank after it.
    CqdString pattern;
};

struct CqdFileRequest {
    enum class Kind { Open, Save, Image, Folder };

    Kind kind = Kind::Open;
    CqdString title;
    std::vector<CqdFileFilter> filters;
    // The file (or, for a folder, the folder) to start from.
    CqdString fileName;
    bool multiple = false;
    // Appended, after a dot, to a name typed without an extension in a save dialog.
    CqdString defaultExtension;
    // For an image request, the browser whose information and preview the dialog shows (not
    // owned); null lets the chooser use a browser of its own.
    CqxImageBrowser* browser = nullptr;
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
