/*
 * Joins a wx file list and a panel of image details to a browser object that makes the decisions.
 * List and panel events go to the browser with the current path, and the browser answers through
 * the view methods at the end, which find the controls by id. The constructor builds the controls
 * before it attaches itself as the view, and selection events count only after the first dialog
 * initialisation. Accept decides whether OK ends the dialog, opens a folder or is refused.
 */
#include "toolkit/wx/CqxImageBrowserDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/filectrl.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <system_error>

#include "core/CqdPath.h"
#include "toolkit/Cqd2DDraw.h"
#include "toolkit/wx/CqdWxFileChooser.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

using B = CqxImageBrowser;

// The error_code overload reports a failed lookup as false instead of throwing, so a missing or
// unreadable path simply does not count as a file.
bool IsFile(const wxString& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path.utf8_string()), error);
}

bool IsFolder(const CqdString& path) {
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_directory(std::filesystem::path(path.GetMultiByte()), error);
}

}  // namespace

// The owner-drawn preview: the browser places it and it draws the browser's preview image.
class CqxImageBrowserDlg::PreviewArea : public wxWindow {
public:
    PreviewArea(wxWindow* parent, const CqxImageBrowser& browser)
        : wxWindow(parent, B::kPreviewArea, wxPoint(0, 0), wxSize(kPreviewWidth, kPreviewHeight), wxBORDER_SUNKEN),
          m_browser(browser) {
        // DrawPreview fills the whole area, so wx need not erase it first, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            DrawPreview(dc, GetClientSize(), m_browser.GetPreviewImage());
        });
    }

private:
    // The image is asked for at each paint and not kept here, so a repaint shows whatever the
    // browser holds at that moment.
    const CqxImageBrowser& m_browser;
};

CqxImageBrowserDlg::CqxImageBrowserDlg(wxWindow* parent, CqxImageBrowser& browser, const CqdFileRequest& request)
    : wxDialog(parent, wxID_ANY, CtkWxString(request.title), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_browser(browser) {
    long style = wxFC_OPEN;
    if (request.multiple) style |= wxFC_MULTIPLE;
    m_files = new wxFileCtrl(this, wxID_ANY, wxEmptyString, wxEmptyString, CqdWxFileChooser::Wildcard(request.filters),
                             style, wxDefaultPosition, wxSize(640, 360));
    auto* layout = new wxBoxSizer(wxVERTICAL);
    layout->Add(m_files, 1, wxEXPAND | wxALL, 5);
    layout->Add(MakePanel(), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    layout->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(layout);

    // A folder in the request is only opened; any other text that is not empty is taken as a file
    // to select. Both happen before the handlers are bound, and the resulting path reaches the
    // browser later, through OnInitDone.
    if (IsFolder(request.fileName))
        m_files->SetDirectory(CtkWxString(request.fileName));
    else if (!request.fileName.IsEmpty())
        SelectFile(request.fileName);

    // The controls must exist by now, because the browser reaches them through this view. The
    // destructor takes the view away again, since the browser is only referenced here and may
    // outlive the dialog.
    m_browser.AttachView(this);
    Bind(wxEVT_INIT_DIALOG, &CqxImageBrowserDlg::OnInitDialogEvent, this);
    m_files->Bind(wxEVT_FILECTRL_SELECTIONCHANGED, &CqxImageBrowserDlg::OnSelectionEvent, this);
    m_files->Bind(wxEVT_FILECTRL_FOLDERCHANGED, &CqxImageBrowserDlg::OnSelectionEvent, this);
    m_files->Bind(wxEVT_FILECTRL_FILEACTIVATED, [this](wxFileCtrlEvent&) { Accept(); });
    // The handler does not skip the event, so wx's own OK handling does not close the dialog when
    // Accept refuses.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
}

CqxImageBrowserDlg::~CqxImageBrowserDlg() { m_browser.AttachView(nullptr); }

// Builds the panel below the file list: the preview box on the left, and on the right the check
// box above a two-column grid. The control ids come from the browser, which uses them to address
// the controls.
wxPanel* CqxImageBrowserDlg::MakePanel() {
    // The template's id is no control id: the check box below has the same number.
    auto* panel = new wxPanel(this, wxID_ANY);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    // The preview is placed by hand inside its box; the hidden mark keeps the box's top.
    m_previewBox = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(kPreviewWidth, kPreviewHeight));
    m_previewBox->SetMinSize(wxSize(kPreviewWidth, kPreviewHeight));
    auto* mark = new wxStaticText(m_previewBox, B::kPreviewTopMark, wxEmptyString, wxPoint(0, 0), wxSize(1, 1));
    mark->Hide();
    m_preview = new PreviewArea(m_previewBox, m_browser);
    m_previewBox->Bind(wxEVT_SIZE, [this, mark](wxSizeEvent& event) {
        event.Skip();
        // The mark's position is relative to the preview box, the same coordinates MovePreview
        // uses to place the preview.
        m_browser.OnPreviewTopMoved(mark->GetPosition().y);
    });
    row->Add(m_previewBox, 0, wxALL, 5);

    auto* grid = new wxFlexGridSizer(2, wxSize(10, 4));
    auto* show = new wxCheckBox(panel, B::kShowPreviewCheck, "Display Image Info and Preview");
    show->Bind(wxEVT_CHECKBOX,
               [this](wxCommandEvent& event) { m_browser.OnShowPreviewClicked(event.IsChecked(), GetCurrentPath()); });
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(show, 0, wxBOTTOM, 6);
    const auto add = [panel, grid](const char* label, wxWindow* value) {
        grid->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
    };
    // The template's sample texts give the fields their width.
    add("Width:", new wxStaticText(panel, B::kWidthText, "720"));
    add("Height:", new wxStaticText(panel, B::kHeightText, "576"));
    add("Bits:", new wxStaticText(panel, B::kBitsText, "16"));
    auto* modes = new wxChoice(panel, B::kFieldModeList);
    modes->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        m_browser.OnFieldModeChanged(event.GetSelection(), GetCurrentPath());
    });
    add("Interlace:", modes);
    // Unlike the labels made by add, this one has an id of its own, so ShowItem and SetItemText
    // can reach it.
    grid->Add(new wxStaticText(panel, B::kFramesLabel, "# Frames"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(panel, B::kFramesText, "99999"), 0, wxALIGN_CENTER_VERTICAL);
    auto* setEnd = new wxCheckBox(panel, B::kSetEndCheck, "&Set end");
    setEnd->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { m_browser.OnSetEndClicked(event.IsChecked()); });
    auto* endFrame = new wxTextCtrl(panel, B::kEndFrameEdit, wxEmptyString, wxDefaultPosition, wxSize(80, -1));
    // The end frame is reported when the focus leaves the field, not at each key. wx needs focus
    // events skipped so that the native control handles them too.
    endFrame->Bind(wxEVT_KILL_FOCUS, [this, endFrame](wxFocusEvent& event) {
        event.Skip();
        m_browser.OnEndFrameEdited(CtkQdString(endFrame->GetValue()));
    });
    grid->Add(setEnd, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(endFrame, 0, wxALIGN_CENTER_VERTICAL);
    column->Add(grid);
    row->Add(column, 1, wxALL, 5);
    panel->SetSizer(row);
    return panel;
}

void CqxImageBrowserDlg::OnInitDialogEvent(wxInitDialogEvent& event) {
    event.Skip();
    // The window system initialises a dialog at every showing; the browser once.
    if (m_initialised) return;
    m_initialised = true;
    m_browser.OnInitDialog();
    // Read after OnInitDialog, so a move the browser made there is included. wxRect's right and
    // bottom are the last pixels inside, hence the added 1: a preview at 0 that is 160 wide has
    // GetRight() 159 and gives a right edge of 160.
    const wxRect area = m_preview->GetRect();
    m_browser.OnInitDone(CqdRect(area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1),
                         GetCurrentPath());
}

void CqxImageBrowserDlg::OnSelectionEvent(wxFileCtrlEvent& event) {
    event.Skip();
    // Events before the initialisation are dropped; OnInitDone hands over the path that is current
    // by then.
    if (m_initialised) m_browser.OnSelectionChanged(GetCurrentPath());
}

// With several files allowed, wx gives the selection through GetPaths only, and the first entry
// stands for all. The path is not checked here, so it need not name an existing file.
CqdString CqxImageBrowserDlg::GetCurrentPath() const {
    if (!m_files->HasMultipleFileSelection()) return CtkQdString(m_files->GetPath());
    wxArrayString paths;
    m_files->GetPaths(paths);
    return paths.empty() ? CqdString() : CtkQdString(paths[0]);
}

void CqxImageBrowserDlg::SelectFile(const CqdString& path) {
    const CqdString folder = CqdGetDirectory(path);
    // A bare file name has no folder part and leaves the list in the folder it shows.
    if (!folder.IsEmpty()) m_files->SetDirectory(CtkWxString(folder));
    m_files->SetPath(CtkWxString(path));
}

// Entries that are not existing files are left out: two files and a folder selected together give
// the two files. Two folders give none, and since only a single folder is opened, the bell sounds
// and the dialog stays.
bool CqxImageBrowserDlg::Accept() {
    wxArrayString paths;
    if (m_files->HasMultipleFileSelection())
        m_files->GetPaths(paths);
    else
        paths.Add(m_files->GetPath());
    std::vector<CqdString> chosen;
    for (const wxString& path : paths)
        if (IsFile(path)) chosen.push_back(CtkQdString(path));
    // As the window system's own file dialogs do: Enter (or OK) on a folder, selected in the list
    // or typed as a path, opens that folder instead of ending the dialog.
    if (chosen.empty() && paths.size() == 1 && IsFolder(CtkQdString(paths[0]))) {
        m_files->SetDirectory(paths[0]);
        return false;
    }
    if (chosen.empty()) {
        // Only existing files can be opened: the dialog stays.
        wxBell();
        return false;
    }
    // Set only on success, so a refused attempt leaves GetChosen unchanged. EndModal needs the
    // dialog to be running through ShowModal.
    m_chosen = std::move(chosen);
    EndModal(wxID_OK);
    return true;
}

// The background is drawn first, so it is what remains when there is no image, the area is empty
// or sampling fails. The image is stretched without keeping its proportions: 720 by 576 in an area
// of 160 by 120 shrinks 4.5 times across and 4.8 times down.
void CqxImageBrowserDlg::DrawPreview(wxDC& dc, const wxSize& size, const CqdImage* image) {
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    if (image == nullptr || size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    // The pixels are left uncleared because SampleImage is to fill them; when it returns false the
    // picture is dropped undrawn.
    wxImage picture(size.GetWidth(), size.GetHeight(), false);
    if (!Cqd2DDraw::SampleImage(*image, CqdRect(0, 0, image->width, image->height), size.GetWidth(), size.GetHeight(),
                                picture.GetData()))
        return;
    dc.DrawBitmap(wxBitmap(picture, 24), 0, 0);
}

// ---- The panel as the browser drives it

void CqxImageBrowserDlg::SetItemText(int controlId, const CqdString& text) {
    // FindWindow searches all levels of child windows, so controls inside the panel are found from
    // the dialog. An unknown id is ignored. Edits take ChangeValue, which raises no text event.
    wxWindow* item = FindWindow(controlId);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(item))
        edit->ChangeValue(CtkWxString(text));
    else if (item)
        item->SetLabel(CtkWxString(text));
}

void CqxImageBrowserDlg::SetItemChecked(int controlId, bool checked) {
    // SetValue raises no wxEVT_CHECKBOX, so a state set by the browser does not come back to it as
    // a click.
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(controlId))) box->SetValue(checked);
}

void CqxImageBrowserDlg::ShowItem(int controlId, bool shown) {
    if (wxWindow* item = FindWindow(controlId)) item->Show(shown);
}

void CqxImageBrowserDlg::SetFieldModes(const std::vector<CqdString>& names) {
    auto* list = dynamic_cast<wxChoice*>(FindWindow(B::kFieldModeList));
    if (!list) return;
    list->Clear();
    for (const CqdString& name : names) list->Append(CtkWxString(name));
    // After a refill the first mode is selected, without a wxEVT_CHOICE, so OnFieldModeChanged is
    // not called for it. An empty list is left with no selection.
    if (!names.empty()) list->SetSelection(0);
}

void CqxImageBrowserDlg::MovePreview(const CqdRect& rect) {
    m_preview->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
}

// Refresh only marks the area for repainting; the image is fetched when the paint event arrives,
// so the browser must still hold a valid one then, or null.
void CqxImageBrowserDlg::InvalidatePreview() { m_preview->Refresh(); }
