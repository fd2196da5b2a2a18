/*
 * Shows a modal box and turns the button pressed into a CqxBoxResult. Show picks the caption and
 * the parent, then takes one of two paths: Abort/Retry/Ignore runs the dialog built here, while
 * the other button sets run a wxMessageDialog styled by DialogStyle. Both paths end in ResultOf,
 * which needs the button set as well as the wx id, because wxID_OK means Retry in a Retry/Cancel
 * box.
 */
#include "toolkit/wx/CqxWxMessageBox.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

#include "toolkit/CqdApplication.h"

namespace {

long IconStyle(CqxBoxIcon icon) {
    switch (icon) {
        case CqxBoxIcon::Error:
            return wxICON_ERROR;
        case CqxBoxIcon::Warning:
            return wxICON_WARNING;
        case CqxBoxIcon::Information:
            return wxICON_INFORMATION;
        case CqxBoxIcon::Question:
            return wxICON_QUESTION;
        case CqxBoxIcon::None:
            break;
    }
    return wxICON_NONE;
}

// A question with Abort, Retry and Ignore and no way round them: the window system's message box
// turns Escape and its close button into the third button's answer, which here would be Ignore,
// the one answer that goes on as if nothing had failed.
class AbortRetryIgnoreDialog : public wxDialog {
public:
    AbortRetryIgnoreDialog(wxWindow* parent, const wxString& text, const wxString& caption, const CqxBoxStyle& style)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION) {
        // The sizers and controls are made with new and not deleted here: the dialog owns its
        // child windows and the sizer set on it.
        auto* rows = new wxBoxSizer(wxVERTICAL);
        auto* message = new wxBoxSizer(wxHORIZONTAL);
        const wxArtID art = style.icon == CqxBoxIcon::Warning       ? wxART_WARNING
                            : style.icon == CqxBoxIcon::Information ? wxART_INFORMATION
                            : style.icon == CqxBoxIcon::Question    ? wxART_QUESTION
                                                                    : wxART_ERROR;
        if (style.icon != CqxBoxIcon::None)
            message->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX)), 0, wxALL,
                         10);
        message->Add(new wxStaticText(this, wxID_ANY, text), 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
        rows->Add(message, 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        const int ids[] = {wxID_ABORT, wxID_RETRY, wxID_IGNORE};
        const char* labels[] = {"&Abort", "&Retry", "&Ignore"};
        for (int i = 0; i < 3; ++i) {
            auto* button = new wxButton(this, ids[i], labels[i]);
            // The id is captured by value since the array is gone when the constructor returns,
            // and EndModal makes it the value ShowModal returns.
            button->Bind(wxEVT_BUTTON, [this, id = ids[i]](wxCommandEvent&) { EndModal(id); });
            buttons->Add(button, 0, wxALL, 5);
            // An index out of range falls to the nearest button: 5 makes Ignore the default and -1
            // makes Abort.
            if (i == std::clamp(style.defaultButton, 0, 2)) {
                button->SetDefault();
                button->SetFocus();
            }
        }
        rows->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 5);
        SetSizerAndFit(rows);
        // Centred after the sizer has given the dialog its final size.
        CentreOnParent();
        SetEscapeId(wxID_NONE);
        // With no Skip, wx's own handling of the close does not run after this one.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            if (event.CanVeto()) event.Veto();
        });
    }
};

}  // namespace

long CqxWxMessageBox::DialogStyle(const CqxBoxStyle& style) {
    // Buttons, then the flags that make the second or third of them the default.
    long buttons = wxOK;
    long second = 0;
    long third = 0;
    switch (style.buttons) {
        case CqxBoxButtons::Ok:
            break;
        case CqxBoxButtons::OkCancel:
        case CqxBoxButtons::RetryCancel:
            buttons = wxOK | wxCANCEL;
            second = wxCANCEL_DEFAULT;
            break;
        case CqxBoxButtons::YesNo:
            buttons = wxYES_NO;
            second = wxNO_DEFAULT;
            break;
        case CqxBoxButtons::YesNoCancel:
        case CqxBoxButtons::AbortRetryIgnore:
            buttons = wxYES_NO | wxCANCEL;
            second = wxNO_DEFAULT;
            third = wxCANCEL_DEFAULT;
            break;
    }
    // A box with two buttons leaves third at 0, so defaultButton 2 on OkCancel falls back to the
    // first button; on YesNoCancel it adds wxCANCEL_DEFAULT.
    const long defaults = style.defaultButton == 1 ? second : style.defaultButton == 2 ? third : 0;
    return buttons | defaults | IconStyle(style.icon);
}

// Button sets whose wx ids have another meaning are settled first, then the rest share one table:
// wxID_CANCEL from RetryCancel leaves the first switch and becomes Cancel.
CqxBoxResult CqxWxMessageBox::ResultOf(CqxBoxButtons buttons, int dialogResult) {
    switch (buttons) {
        case CqxBoxButtons::RetryCancel:
            if (dialogResult == wxID_OK) return CqxBoxResult::Retry;
            break;
        case CqxBoxButtons::AbortRetryIgnore:
            if (dialogResult == wxID_ABORT) return CqxBoxResult::Abort;
            if (dialogResult == wxID_RETRY) return CqxBoxResult::Retry;
            if (dialogResult == wxID_IGNORE) return CqxBoxResult::Ignore;
            // Returned here so that an id such as wxID_CANCEL cannot reach the common table and
            // become Cancel, an answer this box does not offer.
            return CqxBoxResult::None;
        default:
            break;
    }
    switch (dialogResult) {
        case wxID_OK:
            return CqxBoxResult::Ok;
        case wxID_CANCEL:
            return CqxBoxResult::Cancel;
        case wxID_YES:
            return CqxBoxResult::Yes;
        case wxID_NO:
            return CqxBoxResult::No;
        default:
            return CqxBoxResult::None;
    }
}

void CqxWxMessageBox::Beep() { wxBell(); }

CqxBoxResult CqxWxMessageBox::Show(const CqdString& text, const CqxBoxStyle& style, int) {
    wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    // A non-empty application name replaces the wx display name; with neither application the
    // caption stays empty.
    if (CqdApplication* application = CqdApplication::GetApplication())
        if (!application->GetApplicationName().IsEmpty())
            caption = wxString::FromUTF8(application->GetApplicationName().GetMultiByte());
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (style.buttons == CqxBoxButtons::AbortRetryIgnore) {
        AbortRetryIgnoreDialog dialog(parent, wxString::FromUTF8(text.GetMultiByte()), caption, style);
        return ResultOf(style.buttons, dialog.ShowModal());
    }
    wxMessageDialog dialog(parent, wxString::FromUTF8(text.GetMultiByte()), caption, DialogStyle(style));
    // Only the label changes: the button still answers wxID_OK, which ResultOf turns into Retry.
    if (style.buttons == CqxBoxButtons::RetryCancel) dialog.SetOKCancelLabels("&Retry", wxID_CANCEL);
    return ResultOf(style.buttons, dialog.ShowModal());
}
