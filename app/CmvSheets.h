// The two sheets of Merivane. "Properties" is a floating property sheet about the selected stitch:
// the "Camera" page (film back, image size, focal length or field of view, distortion, and whether
// stitching may change them) and the "Stitching Camera" page (the viewing camera's angles), bound to
// the application kernel, which converts units and refuses impossible values; the pages refresh
// whenever the project or the stitch changes under them. "Preferences" is the modal preference
// sheet with the "Display", "Colors" and "Process" pages on the preferences kernel's group 2000001:
// OK applies and writes the preferences file, Cancel leaves it untouched.
#pragma once

#include <span>

#include "toolkit/CqdDataValidater.h"
#include "toolkit/wx/CqxDialogTemplate.h"
#include "toolkit/wx/CqxPage.h"
#include "toolkit/wx/CqxPageContainer.h"

// A page whose controls come from a table; its validater answers rejections of its widgets.
template <class Page>
class CmvTablePage : public Page, public CqdDataValidater {
public:
    CmvTablePage(const char* title, std::span<const CqxTemplateItem> items) : m_items(items) {
        Page::SetTitle(wxString::FromUTF8(title));
    }
    void CreateControls() override;
    void BindWidgets() override { CqxBindTemplateWidgets(*this, m_items); }
    CqdWidget* FindWidget(int32_t controlId) override { return Page::GetWidget(controlId); }

private:
    std::span<const CqxTemplateItem> m_items;
};

class CmvStitchPage : public CmvTablePage<CqxPropertyPage> {
public:
    CmvStitchPage();
    // Rejections as every validater; the project's and the stitch's changes refresh the page.
    void OnNotify(CqdNotifier& notifier) override;
};

class CmvViewingCameraPage : public CmvTablePage<CqxPropertyPage> {
public:
    CmvViewingCameraPage();
    void OnNotify(CqdNotifier& notifier) override;
};

class CmvPropertySheet : public CqxPropertySheet {
public:
    // Caption message 10 ("Properties"); the stitch page, then the viewing-camera page.
    CmvPropertySheet();
    CmvStitchPage* GetStitchPage() const { return m_stitchPage; }
    CmvViewingCameraPage* GetViewingCameraPage() const { return m_viewingCameraPage; }

private:
    CmvStitchPage* m_stitchPage;
    CmvViewingCameraPage* m_viewingCameraPage;
};

// The preference pages answer rejections only while they are on screen.
class CmvPreferencePage : public CmvTablePage<CqxPreferencePage> {
public:
    using CmvTablePage::CmvTablePage;
    int32_t GetDataId() override { return 2000001; }
    void OnNotify(CqdNotifier& notifier) override;
};

class CmvPrefsDisplayPage : public CmvPreferencePage {
public:
    CmvPrefsDisplayPage();
};

class CmvPrefsColorPage : public CmvPreferencePage {
public:
    CmvPrefsColorPage();
};

class CmvPrefsProcessPage : public CmvPreferencePage {
public:
    CmvPrefsProcessPage();
};

class CmvPreferenceSheet : public CqxPreferenceSheet {
public:
    // Pages in the order display, colours, process.
    CmvPreferenceSheet(const CqdString& caption, wxWindow* parent);
};
