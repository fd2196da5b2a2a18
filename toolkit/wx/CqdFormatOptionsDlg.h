// The option dialogs of the output formats: JPEG, PNG, TGA, TIFF and Shockwave 3D files (bound to
// the preferences kernel's option values), QuickTime movies and QuickTime VR movies (bound to the
// QuickTime settings kernel), and the preview movie and annotations dialogs the QuickTime VR
// dialog opens. Each is a template dialog (CqxTemplateDialog) whose group the kernel keeps a
// working copy of while it is open: OK validates and applies the group (the preferences kernel
// then writes the preferences file), Cancel leaves every setting as it was. Most carry a data
// validater that shows a refused value and puts the kept one back. The main frame opens them by
// format code (CqdInstallFormatOptionsDlgs), without a parent.
#pragma once

#include <memory>

#include "toolkit/CqdDataValidater.h"
#include "toolkit/wx/CqxDialogTemplate.h"

class CqdMainFrame;

// A format dialog whose refused values its validater shows.
class CqdValidatedOptionsDlg : public CqxTemplateDialog, public CqdDataValidater {
public:
    using CqxTemplateDialog::CqxTemplateDialog;
    CqdWidget* FindWidget(int32_t controlId) override { return GetWidget(controlId); }
};

class CqdJPEGOptionsDlg : public CqdValidatedOptionsDlg {
public:
    explicit CqdJPEGOptionsDlg(wxWindow* parent);
};

class CqdPNGOptionsDlg : public CqdValidatedOptionsDlg {
public:
    explicit CqdPNGOptionsDlg(wxWindow* parent);
};

class CqdTGAOptionsDlg : public CqdValidatedOptionsDlg {
public:
    explicit CqdTGAOptionsDlg(wxWindow* parent);
};

class CqdTIFFOptionsDlg : public CqdValidatedOptionsDlg {
public:
    explicit CqdTIFFOptionsDlg(wxWindow* parent);
};

class CqdSW3DOptionsDlg : public CqdValidatedOptionsDlg {
public:
    explicit CqdSW3DOptionsDlg(wxWindow* parent);
};

// Without a validater: a value its kernel refuses is not reported.
class CqdQTOptionsDlg : public CqxTemplateDialog {
public:
    explicit CqdQTOptionsDlg(wxWindow* parent);
};

// "Preview..." and "Annotations..." run those dialogs modally, without a parent.
class CqdQTVROptionsDlg : public CqdValidatedOptionsDlg {
public:
    enum ControlId : int { kPreviewButton = 21215, kAnnotationsButton = 21217 };

    explicit CqdQTVROptionsDlg(wxWindow* parent);
};

class CqdQTPreviewOptionsDlg : public CqdValidatedOptionsDlg {
public:
    explicit CqdQTPreviewOptionsDlg(wxWindow* parent);
};

// Without a validater.
class CqdQTAnnotationsDlg : public CqxTemplateDialog {
public:
    explicit CqdQTAnnotationsDlg(wxWindow* parent);
};

// The dialog of a format code (0 QuickTime movie, 1 QuickTime VR, 2 JPEG, 3 PNG, 4 TGA, 5 TIFF,
// 6 Shockwave 3D); null for any other code.
std::unique_ptr<CqxTemplateDialog> CqdMakeFormatOptionsDlg(int format, wxWindow* parent);
// Makes the main frame answer each format's setup request with its dialog, run modally.
void CqdInstallFormatOptionsDlgs(CqdMainFrame& frame);
