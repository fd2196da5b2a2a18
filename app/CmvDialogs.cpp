/*
 * Builds the program's dialogs: some from constant tables of items, the progress and question
 * dialogs by hand with sizers. In a table, the data id ties a control to a value, and the grid row
 * and column place it. CmvDataWatch keeps the current text of chosen data ids and calls back on
 * each change; CmvNamesDialog uses it to enable OK only while all the required names are filled.
 * The progress dialogs are created modeless, and the two-bar one also shows status messages it
 * subscribes to.
 */
#include "app/CmvDialogs.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/CqdDataControl.h"
#include "core/CqdStatusNotifier.h"
#include "core/CqdWidgetServer.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/wx/CqxBrowserButton.h"
#include "toolkit/wx/CqxProgressCtrl.h"
#include "toolkit/wx/CqxStatic.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

using Item = CqxTemplateItem;
using Kind = CqxTemplateItem::Kind;

// Adds kWide to whatever flags the caller gives, so the table rows need not repeat it.
constexpr Item TextEdit(int id, int32_t dataId, int row, int column, int span = 1, uint32_t flags = 0) {
    return Item::Widget(Kind::TextEdit, id, nullptr, dataId, row, column, span, flags | Item::kWide);
}
// The data id -1 marks a button that is tied to no value; the dialog has to bind its event itself.
constexpr Item Plain(int id, const char* caption, int row, int column) {
    return Item::Widget(Kind::PlainButton, id, caption, -1, row, column);
}

// ---- Render setup (template 113) and panorama conversion (template 124) ----------------------

constexpr Item kRenderSetupItems[] = {
    Item::Label("Export Format", 0, 0, 4),
    Item::Label("Type", 1, 0, 1, Item::kRight),
    Item::Combo(1033, 5000009, 5000008, 1, 1, 2),
    Item::Label("Format", 2, 0, 1, Item::kRight),
    Item::Combo(1032, 5000011, 5000010, 2, 1, 2),
    Item::Button(32019, "Options...", 5000018, 2, 3),
    TextEdit(1083, 5000019, 3, 1, 3),
    Item::Check(1079, "Save Cameras", 5000012, 4, 1, 2),
    Item::Label("Output Destination", 5, 0, 4),
    Item::Label("Directory", 6, 0, 1, Item::kRight),
    TextEdit(1035, 5000014, 6, 1, 2, Item::kLive),
    Item::Browse(1067, "...", 5000014, 3, 6, 3),
    Item::Label("Filename", 7, 0, 1, Item::kRight),
    TextEdit(1029, 5000013, 7, 1, 2, Item::kLive),
    Item::Radio(1069, "Lettered", 5000016, 0, 8, 1),
    Item::Radio(1070, "Numbered", 5000016, 1, 8, 2),
    Item::Check(1068, "Add Extension", 5000015, 8, 3),
    Item::Label("Sample", 9, 0, 1, Item::kRight),
    TextEdit(1036, 5000017, 9, 1, 3),
    Item::Label("Resolution", 10, 0, 4),
    Item::Label("Width", 11, 0, 1, Item::kRight),
    Item::Edit(1030, 5000005, 11, 1),
    Item::Label("Height", 11, 2, 1, Item::kRight),
    Item::Edit(1031, 5000007, 11, 3),
    Item::Slider(1034, 5000006, 12, 0, 4, Item::kLive),
    Plain(CmvRenderSetupDlg::kCloseButton, "Close", 13, 2),
    Plain(CmvRenderSetupDlg::kPreviewButton, "Preview", 13, 3),
};

// Shares most control and data ids with the render setup, so both edit the same values, but the
// type list comes from 5000024 instead of 5000008. A browse button has the same data id as the
// field it stands beside, so both work on one value. Control ids need to be unique only within a
// dialog: 1068 is a browse button here and a check box in the render setup.
constexpr Item kConversionItems[] = {
    Item::Label("Type", 0, 0, 1, Item::kRight),
    Item::Combo(1033, 5000009, 5000024, 0, 1, 2),
    Item::Label("Format", 1, 0, 1, Item::kRight),
    Item::Combo(1032, 5000011, 5000010, 1, 1, 2),
    Item::Button(32019, "Options...", 5000018, 1, 3),
    TextEdit(1083, 5000019, 2, 1, 3),
    Item::Label("Input Files", 3, 0, 1, Item::kRight),
    TextEdit(1081, 5000025, 3, 1, 2, Item::kLive),
    Item::Browse(1068, "...", 5000025, 2, 3, 3),
    Item::Label("Directory", 4, 0, 1, Item::kRight),
    TextEdit(1035, 5000014, 4, 1, 2, Item::kLive),
    Item::Browse(1067, "...", 5000014, 3, 4, 3),
    Item::Label("Filename", 5, 0, 1, Item::kRight),
    TextEdit(1029, 5000013, 5, 1, 2, Item::kLive),
    Item::Radio(1069, "Lettered", 5000016, 0, 6, 1),
    Item::Radio(1070, "Numbered", 5000016, 1, 6, 2),
    Item::Check(1082, "Add Extension", 5000015, 6, 3),
    Item::Label("Sample", 7, 0, 1, Item::kRight),
    TextEdit(1036, 5000017, 7, 1, 3),
};

// ---- Templates (126 and 125) ------------------------------------------------------------------

constexpr Item Row(int row, int kind) {
    // Row i: the image count (control 1015 + 2i, data 6000032 + i) and the tilt (1016 + 2i,
    // 6000039 + i), under the two headings.
    return kind == 0 ? Item::Edit(1015 + 2 * row, 6000032 + row, 8 + row, 1)
                     : Item::RealEdit(1016 + 2 * row, 6000039 + row, 8 + row, 2);
}

// One label for each table row, so the index here is one less than the number given to Row.
constexpr const char* kRowNames[] = {"Row 1", "Row 2", "Row 3", "Row 4", "Row 5", "Row 6", "Row 7"};

// Row is called with 1 to 7, never 0: data id 6000032 already belongs to the list of the rotation
// combo. Row(1, 0) gives control 1017 with data 6000033 at grid row 9, and Row(7, 1) gives control
// 1030 with data 6000046 at grid row 15. The counts thus use 6000033 to 6000039, the tilts 6000040
// to 6000046, and the total follows at 6000047. An eighth row would run into these ids.
constexpr Item kCreateTemplateItems[] = {
    Item::Label("Shot Parameters", 0, 0, 3),
    Item::Label("Focal Length", 1, 0, 1, Item::kRight),
    Item::RealEdit(1065, 6000023, 1, 1),
    Item::Label("mm", 1, 2),
    Item::Label("Distortion", 2, 0, 1, Item::kRight),
    Item::RealEdit(1011, 6000024, 2, 1),
    Item::Label("Image Width", 3, 0, 1, Item::kRight),
    Item::Edit(1012, 6000025, 3, 1),
    Item::Label("Image Height", 4, 0, 1, Item::kRight),
    Item::Edit(1010, 6000026, 4, 1),
    Item::Label("Number of rows", 5, 0, 1, Item::kRight),
    Item::Combo(1081, 6000027, 6000028, 5, 1),
    Item::Label("Image order", 6, 0, 1, Item::kRight),
    Item::Combo(20110, 6000029, 6000030, 6, 1, 2),
    Item::Label("Rotate images", 7, 0, 1, Item::kRight),
    Item::Combo(20109, 6000031, 6000032, 7, 1, 2),
    Item::Label("Number of images per row", 8, 1),
    Item::Label("Tilt angle (positive for Up)", 8, 2),
    Item::Label(kRowNames[0], 9, 0, 1, Item::kRight),
    Row(1, 0),
    Row(1, 1),
    Item::Label(kRowNames[1], 10, 0, 1, Item::kRight),
    Row(2, 0),
    Row(2, 1),
    Item::Label(kRowNames[2], 11, 0, 1, Item::kRight),
    Row(3, 0),
    Row(3, 1),
    Item::Label(kRowNames[3], 12, 0, 1, Item::kRight),
    Row(4, 0),
    Row(4, 1),
    Item::Label(kRowNames[4], 13, 0, 1, Item::kRight),
    Row(5, 0),
    Row(5, 1),
    Item::Label(kRowNames[5], 14, 0, 1, Item::kRight),
    Row(6, 0),
    Row(6, 1),
    Item::Label(kRowNames[6], 15, 0, 1, Item::kRight),
    Row(7, 0),
    Row(7, 1),
    Item::Label("Total Number of Images:", 16, 0, 2, Item::kRight),
    Item::Widget(Kind::IntegerText, 1089, nullptr, 6000047, 16, 2),
};

// The application kernel serves the new project's path under 6000051 and the first image of the
// series under 6000052.
constexpr int32_t kTemplateFile = 6000050;
constexpr int32_t kProjectFile = 6000051;
constexpr int32_t kImageFile = 6000052;

// The three path fields are the ones CmvUseTemplateDlg watches, and all three are marked kLive, as
// are the watched fields of the other dialogs. The two check boxes do not affect OK.
constexpr Item kUseTemplateItems[] = {
    Item::Label("Input Files", 0, 0, 3),
    Item::Label("Template", 1, 0, 1, Item::kRight),
    TextEdit(1087, kTemplateFile, 1, 1, 1, Item::kLive),
    Item::Browse(1088, "...", kTemplateFile, 0, 1, 2),
    Item::Label("Image", 2, 0, 1, Item::kRight),
    TextEdit(1036, kImageFile, 2, 1, 1, Item::kLive),
    Item::Browse(1068, "...", kImageFile, 2, 2, 2),
    Item::Label("Output", 3, 0, 3),
    Item::Label("Project", 4, 0, 1, Item::kRight),
    TextEdit(1037, kProjectFile, 4, 1, 1, Item::kLive),
    Item::Browse(1069, "...", kProjectFile, 1, 4, 2),
    Item::Check(1085, "Equalize", 6000053, 5, 1),
    Item::Check(1086, "Render", 6000054, 6, 1),
};

// Does nothing if the dialog has no OK button.
void EnableOk(wxWindow& dialog, bool enabled) {
    if (wxWindow* ok = dialog.FindWindow(wxID_OK)) ok->Enable(enabled);
}

}  // namespace

// ---- CmvDataWatch -----------------------------------------------------------------------------

CmvDataWatch::CmvDataWatch(std::initializer_list<int32_t> dataIds, std::function<void()> changed)
    : m_changed(std::move(changed)) {
    CqdWidgetServer* server = CqdApplication::GetApplication();
    // Without an application the watch holds no ids, and AllFilled then stays false.
    if (server == nullptr) return;
    server->AdoptWidget(this);
    for (int32_t id : dataIds) {
        // The empty entry is made before the id is registered, so the id counts as unfilled until
        // a value comes, and a value that came during registration would not be overwritten.
        m_texts[id] = CqdString();
        AddDataValue(id, -1);
    }
}

CmvDataWatch::~CmvDataWatch() {
    // The ids are given up before the server releases the widget. The server is null if the
    // constructor found no application, and then there is nothing to release.
    UnregisterAll();
    if (CqdWidgetServer* server = GetWidgetServer()) server->ReleaseWidget(this);
}

void CmvDataWatch::OnDataValue(int32_t dataId, int32_t) {
    const CqdDataControl& control = GetUpdateControl();
    // The new text is read from the update control, not from the arguments. A value that is
    // unserved or has no string counts as empty, so it blocks OK just as a cleared field does.
    m_texts[dataId] = control.IsUnserved() || !control.HasString() ? CqdString() : control.GetString();
    // Called after the text is stored, because the callback asks AllFilled and must see the new
    // state.
    if (m_changed) m_changed();
}

void CmvDataWatch::Reload() {
    // Should a refresh deliver its value at once, OnDataValue only assigns to a key that exists,
    // which leaves the iteration over the map valid.
    for (const auto& [id, text] : m_texts) RefreshId(id);
}

// A single empty text is enough for false: a file name of "pano" with an empty directory does not
// pass. With no ids at all the answer is false too, not true as an empty loop would suggest.
bool CmvDataWatch::AllFilled() const {
    for (const auto& [id, text] : m_texts)
        if (text.IsEmpty()) return false;
    return !m_texts.empty();
}

CqdString CmvDataWatch::GetText(int32_t dataId) const {
    // Uses find rather than the index operator, which would add an empty entry for an unwatched id
    // and so hold AllFilled at false.
    auto it = m_texts.find(dataId);
    return it == m_texts.end() ? CqdString() : it->second;
}

// ---- Progress dialogs -------------------------------------------------------------------------

bool CmvProgressDialogTemplate::CreateModeless(wxWindow* parent) {
    // The style is wxCAPTION alone, so the title bar has no close box and Cancel is the way out
    // offered to the user. If the window cannot be created, no controls are made and the caller
    // gets false.
    if (!Create(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION)) return false;
    // The controls are made after the window exists, since they need it as their parent, and
    // before it is shown.
    MakeControls();
    Show();
    return true;
}

namespace {

// "label  percent %" above its bar.
void AddBar(wxWindow* dialog, wxSizer* sizer, const char* label, int percentId, int barId) {
    // The label takes all the spare width (proportion 1), which pushes the number to the right
    // edge.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(dialog, wxID_ANY, wxString::FromUTF8(label)), 1, wxALIGN_CENTER_VERTICAL);
    // These controls are constructed first and created in a second step with the dialog as parent,
    // which then owns and deletes them.
    auto* percent = new CqxStaticInteger;
    percent->Create(dialog, percentId, wxDefaultPosition, wxSize(40, -1));
    row->Add(percent, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    auto* bar = new CqxProgressCtrl;
    // The ids come from the caller because the two-bar dialog needs two separate pairs of number
    // and bar.
    bar->Create(dialog, barId, wxDefaultPosition, wxSize(320, 16));
    sizer->Add(bar, 0, wxEXPAND | wxALL, 8);
}

void AddTimesAndCancel(wxWindow* dialog, wxSizer* sizer) {
    // Two columns, with gaps of 4 pixels between rows and 12 between columns; the items are added
    // label, value, label, value.
    auto* grid = new wxFlexGridSizer(2, 4, 12);
    grid->Add(new wxStaticText(dialog, wxID_ANY, "Elapsed Time :"));
    auto* elapsed = new CqxStaticString;
    elapsed->Create(dialog, CqxProgressDlg::kElapsedText);
    elapsed->ShowText(CqdString("00:00:00"));
    grid->Add(elapsed);
    grid->Add(new wxStaticText(dialog, wxID_ANY, "Estimated Time Left :"));
    auto* remaining = new CqxStaticString;
    remaining->Create(dialog, CqxProgressDlg::kRemainingText);
    // Stands in until an estimate is shown, as "00:00:00" does for the elapsed time.
    remaining->ShowText(CqdString("N/A"));
    grid->Add(remaining);
    sizer->Add(grid, 0, wxALL, 8);
    sizer->Add(new wxButton(dialog, wxID_CANCEL), 0, wxALIGN_RIGHT | wxALL, 8);
}

}  // namespace

// Has only the overall bar; the main bar's ids are used by the two-bar dialog alone.
void CmvProgress1BarDlg::MakeControls() {
    SetTitle("Equalizing...");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddBar(this, sizer, "% completed for all images", kOverallPercentText, kOverallBar);
    AddTimesAndCancel(this, sizer);
    SetSizerAndFit(sizer);
}

void CmvProgress2BarsDlg::MakeControls() {
    SetTitle("Progress Dialog");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Status"), 0, wxLEFT | wxTOP, 8);
    for (int id : {kStatusLine1, kStatusLine2}) {
        auto* line = new CqxStaticString;
        line->Create(this, id, wxDefaultPosition, wxSize(320, -1));
        // Gives each line some text until the first status message replaces it.
        line->ShowText(CqdString(id == kStatusLine1 ? "Line 1" : "Line 2"));
        sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    }
    AddBar(this, sizer, "% completed for current image", kMainPercentText, kMainBar);
    AddBar(this, sizer, "% completed for all images", kOverallPercentText, kOverallBar);
    AddTimesAndCancel(this, sizer);
    SetSizerAndFit(sizer);
}

void CmvProgress2BarsDlg::OnWidgetsBound() {
    // The base class goes first, so that status messages arrive only once the controls are bound.
    CmvProgressDialogTemplate::OnWidgetsBound();
    Subscribe(CqdStatusNotifier::kTypeId, CqdStatusNotifier::kSubId);
}

// Takes only status notifiers with the right sub id and passes every other one to the base class,
// which must not be cut off from them.
void CmvProgress2BarsDlg::OnNotify(CqdNotifier& notifier) {
    auto* status = dynamic_cast<CqdStatusNotifier*>(&notifier);
    if (status == nullptr || notifier.GetSubId() != CqdStatusNotifier::kSubId) {
        CmvProgressDialogTemplate::OnNotify(notifier);
        return;
    }
    // A message may carry either line, both or neither; a line it does not carry keeps its earlier
    // text.
    if (status->HasStatus(1))
        if (auto* line = dynamic_cast<CqxStatic*>(FindWindow(kStatusLine1))) line->ShowText(status->GetStatus(1));
    if (status->HasStatus(2))
        if (auto* line = dynamic_cast<CqxStatic*>(FindWindow(kStatusLine2))) line->ShowText(status->GetStatus(2));
    // Works in one direction only: a later message without the flag does not enable Cancel again.
    if (status->IsCancelDisabled())
        if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->Disable();
}

// Returns what the control shows now, or an empty string if there is no such control.
CqdString CmvProgress2BarsDlg::GetStatusLine(int controlId) const {
    auto* line = dynamic_cast<CqxStatic*>(FindWindow(controlId));
    return line ? line->GetShownText() : CqdString();
}

// ---- Render setup -----------------------------------------------------------------------------

CmvNamesDialog::CmvNamesDialog(wxWindow* parent, int templateId, const char* title, int32_t groupId,
                               std::span<const CqxTemplateItem> items, std::initializer_list<int32_t> names)
    : CqxTemplateDialog(parent, templateId, title, groupId, items), m_watch(names, [this] { UpdateOk(); }) {}

bool CmvNamesDialog::OnInitDialog() {
    const bool focus = CqxTemplateDialog::OnInitDialog();
    // Asks for the watched values again now that the dialog is being opened, as they may differ
    // from those at construction.
    m_watch.Reload();
    // Called even if the reload reports nothing, so that OK does not start out enabled over empty
    // names.
    UpdateOk();
    return focus;
}

// Also the callback of m_watch. The watch is a member, so it is created after the dialog's base
// part and destroyed before it, and the callback never runs on a dialog that is gone.
void CmvNamesDialog::UpdateOk() { EnableOk(*this, m_watch.AllFilled()); }

// Only the file name (5000013) is required here; an empty directory does not disable OK. The
// conversion dialog requires the input files and the directory as well.
CmvRenderSetupDlg::CmvRenderSetupDlg(wxWindow* parent)
    : CmvNamesDialog(parent, 113, "Render Setup", 5000001, kRenderSetupItems, {5000013}) {
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->SetLabel("Render");
    Bind(wxEVT_BUTTON, &CmvRenderSetupDlg::OnButton, this, kCloseButton);
    Bind(wxEVT_BUTTON, &CmvRenderSetupDlg::OnButton, this, kPreviewButton);
}

// All three buttons end the dialog as accepted, even Close, so the caller has to read the flags
// and not just the result. Close clears the render request, Preview sets the preview request, and
// the Render button, which is the renamed OK, does not come through here.
void CmvRenderSetupDlg::OnButton(wxCommandEvent& event) {
    if (event.GetId() == kPreviewButton)
        m_previewRequested = true;
    else
        m_renderRequested = false;
    OnOK();
}

CmvRenderFromDiskSetupDlg::CmvRenderFromDiskSetupDlg(wxWindow* parent)
    : CmvNamesDialog(parent, 124, "Panorama Conversion", 5000001, kConversionItems, {5000025, 5000014, 5000013}) {
    // The casts give null if the control is missing or of another class, and the setting is then
    // skipped.
    if (auto* browse = dynamic_cast<CqxBrowserButton*>(FindWindow(1068))) browse->SetNameOnly(false);
    if (auto* browse = dynamic_cast<CqxBrowserButton*>(FindWindow(1067))) browse->SetNameOnly(false);
}

// ---- Templates --------------------------------------------------------------------------------

CmvCreateTemplateDlg::CmvCreateTemplateDlg(wxWindow* parent)
    : CqxTemplateDialog(parent, 126, "Create Template", 6000001, kCreateTemplateItems) {}

// Unlike the create dialog, this one derives from CmvNamesDialog, so OK needs the template, the
// image and the project to be filled.
CmvUseTemplateDlg::CmvUseTemplateDlg(wxWindow* parent)
    : CmvNamesDialog(parent, 125, "Template", 6000002, kUseTemplateItems, {kTemplateFile, kImageFile, kProjectFile}) {
    if (auto* browse = dynamic_cast<CqxBrowserButton*>(FindWindow(1088))) {
        // The template filter is added before the one for all files. The default extension is
        // given without a dot, while the filter is a pattern.
        browse->AddFilter(CqdString("Merivane Templates"), CqdString("*.qdt"));
        browse->AddAllFilesFilter();
        browse->SetDefaultExtension(CqdString("qdt"));
    }
    // The project is an output, and its browse button offers only the program's own files, with no
    // filter for all files.
    if (auto* browse = dynamic_cast<CqxBrowserButton*>(FindWindow(1069))) {
        browse->AddFilter(CqdString("Merivane Files"), CqdString("*.qdm"));
        browse->SetDefaultExtension(CqdString("qdm"));
    }
}

// ---- Force stitch -----------------------------------------------------------------------------

CmvForceStitchDlg::CmvForceStitchDlg(wxWindow* parent) {
    // The two answers are told apart by the standard ids: wxID_OK means re-adjust and wxID_CANCEL
    // means stitch. Leaving the dialog with Escape also gives wxID_CANCEL and so counts as the
    // answer Stitch.
    Create(parent, wxID_ANY, "Merivane");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(kQuestion));
    // Wrapped before the dialog is fitted, so that its height allows for all the lines of the
    // question.
    text->Wrap(360);
    sizer->Add(text, 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Takes up the free width on the left and so keeps both buttons at the right edge.
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "Re-adjust"), 0, wxALL, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Stitch"), 0, wxALL, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(sizer);
}
