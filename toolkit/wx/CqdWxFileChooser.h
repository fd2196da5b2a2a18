// The file chooser of the wx program: the window system's file dialog for files to open and to
// save, its folder dialog for folders, and the image browser's dialog (CqxImageBrowserDlg) for
// images. A filter pattern "*.*" means every file, as it does for the users of these filters; on
// this platform that is "*" (many file names have no dot). A name typed without an extension in a
// save dialog gets the request's default extension; when that names an existing file the user is
// asked before it is replaced, and a No brings the dialog back.
#pragma once

#include <wx/string.h>

#include "toolkit/CqdFileChooser.h"

class CqdWxFileChooser : public CqdFileChooser {
public:
    bool Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) override;

    // "description|pattern|..." for the dialog, each pattern list without blanks or empty entries,
    // followed by its patterns in a form that matches names in either case.
    static wxString Wildcard(const std::vector<CqdFileFilter>& filters);
    // The path a save dialog chose, with ".extension" added when its name has no extension (and
    // the extension is not empty). False when that names an existing file the user does not want
    // replaced.
    static bool AddDefaultExtension(wxString& path, const CqdString& extension);

private:
    bool ChooseFiles(const CqdFileRequest& request, std::vector<CqdString>& chosen);
    bool ChooseFolder(const CqdFileRequest& request, std::vector<CqdString>& chosen);
    bool ChooseImages(const CqdFileRequest& request, std::vector<CqdString>& chosen);
};
