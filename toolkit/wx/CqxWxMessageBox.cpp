#include "toolkit/wx/CqxWxMessageBox.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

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
    const long defaults = style.defaultButton == 1 ? second : style.defaultButton == 2 ? third : 0;
    return buttons | defaults | IconStyle(style.icon);
}

CqxBoxResult CqxWxMessageBox::ResultOf(CqxBoxButtons buttons, int dialogResult) {
    switch (buttons) {
        case CqxBoxButtons::RetryCancel:
            if (dialogResult == wxID_OK) return CqxBoxResult::Retry;
            break;
        case CqxBoxButtons::AbortRetryIgnore:
            if (dialogResult == wxID_YES) return CqxBoxResult::Abort;
            if (dialogResult == wxID_NO) return CqxBoxResult::Retry;
            if (dialogResult == wxID_CANCEL) return CqxBoxResult::Ignore;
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
    if (CqdApplication* application = CqdApplication::GetApplication())
        if (!application->GetApplicationName().IsEmpty())
            caption = wxString::FromUTF8(application->GetApplicationName().GetMultiByte());
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog dialog(parent, wxString::FromUTF8(text.GetMultiByte()), caption, DialogStyle(style));
    if (style.buttons == CqxBoxButtons::RetryCancel) dialog.SetOKCancelLabels("&Retry", wxID_CANCEL);
    if (style.buttons == CqxBoxButtons::AbortRetryIgnore) dialog.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    return ResultOf(style.buttons, dialog.ShowModal());
}
