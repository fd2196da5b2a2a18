// The dialogs of Merivane's commands. Each is a dialog whose controls are widgets bound to kernel
// data ids (CqxTemplateDialog): the one- and two-bar progress dialogs of the long commands; "Render
// Setup" and "Panorama Conversion" on the mosaic kernel's render settings (group 5000001); "Create
// Template" and "Template" on the application kernel's template settings (groups 6000001 and
// 6000002); and the force-stitch question. A watch (CmvDataWatch) follows the names a dialog
// needs and enables its OK button exactly while none of them is empty.
#pragma once

#include <functional>
#include <map>
#include <span>

#include "core/CqdMultidataWidget.h"
#include "core/CqdSubscriber.h"
#include "toolkit/CqdDataValidater.h"
#include "toolkit/wx/CqxDialogTemplate.h"
#include "toolkit/wx/CqxProgressDlg.h"

// Follows texts served under data ids and tells when any of them changes.
class CmvDataWatch : public CqdMultidataWidget {
public:
    // Adopted by the application's widget server, following the ids (value -1 each).
    CmvDataWatch(std::initializer_list<int32_t> dataIds, std::function<void()> changed);
    ~CmvDataWatch() override;

    void BindDataValues() override {}
    void OnDataValue(int32_t dataId, int32_t value) override;
    // Asks every followed id for its value again.
    void Reload();
    // Whether every followed id serves a text that is not empty.
    bool AllFilled() const;
    CqdString GetText(int32_t dataId) const;

private:
    std::map<int32_t, CqdString> m_texts;
    std::function<void()> m_changed;
};

// The progress dialogs: their controls laid out from the template, created modeless.
class CmvProgressDialogTemplate : public CqxProgressDlg {
public:
    explicit CmvProgressDialogTemplate(int templateId) : m_templateId(templateId) {}
    // The dialog's group is its template id.
    int32_t GetDataId() override { return m_templateId; }
    // Makes the window and its controls on the parent and shows it.
    bool CreateModeless(wxWindow* parent);

protected:
    virtual void MakeControls() = 0;

private:
    int m_templateId;
};

class CmvProgress1BarDlg : public CmvProgressDialogTemplate {
public:
    static constexpr int kTemplateId = 118;
    CmvProgress1BarDlg() : CmvProgressDialogTemplate(kTemplateId) {}

protected:
    void MakeControls() override;
};

class CmvProgress2BarsDlg : public CmvProgressDialogTemplate {
public:
    static constexpr int kTemplateId = 107;
    enum : int { kStatusLine1 = 1026, kStatusLine2 = 1027 };
    CmvProgress2BarsDlg() : CmvProgressDialogTemplate(kTemplateId) {}

    // Also hears the kernels' status lines.
    void OnWidgetsBound() override;
    // A status notifier sets the lines marked set and disables Cancel with the no-cancel flag;
    // everything else goes to the base.
    void OnNotify(CqdNotifier& notifier) override;
    CqdString GetStatusLine(int controlId) const;

protected:
    void MakeControls() override;
};

// A template dialog whose OK button is enabled exactly while every watched name is given.
class CmvNamesDialog : public CqxTemplateDialog {
public:
    CmvNamesDialog(wxWindow* parent, int templateId, const char* title, int32_t groupId,
                   std::span<const CqxTemplateItem> items, std::initializer_list<int32_t> names);
    bool OnInitDialog() override;
    void UpdateOk();

private:
    CmvDataWatch m_watch;
};

// "Render" is enabled exactly while the output name is not empty.
class CmvRenderSetupDlg : public CmvNamesDialog {
public:
    enum : int { kCloseButton = 32014, kPreviewButton = 32013 };

    explicit CmvRenderSetupDlg(wxWindow* parent);
    bool IsPreviewRequested() const { return m_previewRequested; }
    bool IsRenderRequested() const { return m_renderRequested; }

private:
    void OnButton(wxCommandEvent& event);

    bool m_previewRequested = false;
    bool m_renderRequested = true;
};

// "OK" enabled exactly while input file, output directory and output name are all given.
class CmvRenderFromDiskSetupDlg : public CmvNamesDialog {
public:
    explicit CmvRenderFromDiskSetupDlg(wxWindow* parent);
};

class CmvCreateTemplateDlg : public CqxTemplateDialog, public CqdDataValidater {
public:
    explicit CmvCreateTemplateDlg(wxWindow* parent);
    CqdWidget* FindWidget(int32_t controlId) override { return GetWidget(controlId); }
};

// OK enabled exactly while the template, the image and the project are named.
class CmvUseTemplateDlg : public CmvNamesDialog, public CqdDataValidater {
public:
    explicit CmvUseTemplateDlg(wxWindow* parent);
    CqdWidget* FindWidget(int32_t controlId) override { return GetWidget(controlId); }
};

// "Cannot adjust image ...": "Re-adjust" (OK) or "Stitch" (Cancel, also the close box).
class CmvForceStitchDlg : public CqxDialog {
public:
    static constexpr const char* kQuestion =
        "Cannot adjust image, do you want to re-adjust it yourself or have it stitched with fewer constraints?";
    explicit CmvForceStitchDlg(wxWindow* parent);
    int32_t GetDataId() override { return 0; }
    void BindWidgets() override {}
};
