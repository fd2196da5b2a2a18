// The file chooser of the wx program: the toolkit's file dialog for open and save requests, which
// also serves image requests until the image browser with its preview takes those over. A filter
// pattern "*.*" means every file, as it does for the users of these filters; on this platform that
// is "*" (many file names have no dot).
#pragma once

#include <wx/string.h>

#include "toolkit/CqdFileChooser.h"

class CqdWxFileChooser : public CqdFileChooser {
public:
    bool Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) override;

    // "description|pattern|..." for the dialog.
    static wxString Wildcard(const std::vector<CqdFileFilter>& filters);
};
