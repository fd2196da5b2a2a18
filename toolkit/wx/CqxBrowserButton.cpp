/*
 * Runs one of four dialogs on the current path, then sends the chosen path and shows its name.
 * OnClicked drives it through Browse, and the Browse methods share one contract: true with the
 * path replaced, or false with the path untouched. m_browsing links the click to the focus
 * handling.
 */
#include "toolkit/wx/CqxBrowserButton.h"

#include "core/CqdDataControl.h"
#include "toolkit/CqdFileChooser.h"
#include "toolkit/wx/CtkWxText.h"

CqxBrowserButton::CqxBrowserButton() : m_imageBrowser(true) { m_imageBrowser.SetMultipleSelection(false); }

CqxBrowserButton::~CqxBrowserButton() = default;

void CqxBrowserButton::OnClicked() {
    // Set before the dialog opens, because the dialog takes the focus and OnFocusLeaving would
    // otherwise commit the group.
    m_browsing = true;
    if (Browse()) {
        SendValue();
        ShowName();
    }
    // Cleared before the focus returns, so the next real loss of focus commits again.
    m_browsing = false;
    TakeFocus();
}

bool CqxBrowserButton::BrowseFile(CqdString& path, bool open) {
    m_fileDialog.SetInitialFileName(path);
    if (!m_fileDialog.Run(open)) return false;
    path = m_fileDialog.GetFileName(0);
    return true;
}

bool CqxBrowserButton::BrowseOpen(CqdString& path) { return BrowseFile(path, true); }

bool CqxBrowserButton::BrowseSave(CqdString& path) { return BrowseFile(path, false); }

bool CqxBrowserButton::BrowseImage(CqdString& path) {
    m_imageBrowser.SetInitialFileName(path);
    if (!m_imageBrowser.DoModalOpen()) return false;
    path = m_imageBrowser.GetFileName(0);
    return true;
}

bool CqxBrowserButton::BrowseDirectory(CqdString& path) {
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Folder;
    request.title = CqdString(kFolderTitle);
    request.fileName = path;
    std::vector<CqdString> chosen;
    CqdFileChooser* chooser = CqdFileChooser::GetCurrent();
    // An empty list or an empty first entry counts as a cancelled choice.
    if (chooser == nullptr || !chooser->Choose(request, chosen) || chosen.empty() || chosen[0].IsEmpty()) return false;
    path = chosen[0];
    return true;
}

void CqxBrowserButton::ShowName() {
    if (ShowsNameOnly()) SetLabel(CtkWxString(GetFileName()));
}

void CqxBrowserButton::OnValueUpdate() {
    const CqdDataControl& control = GetUpdateControl();
    // Without a served value, the path and the caption stay as they were.
    if (control.IsUnserved()) return;
    SetPath(control.GetString());
    ShowName();
}

bool CqxBrowserButton::FillEditControl() {
    GetEditControl().SetString(GetPath());
    return true;
}

void CqxBrowserButton::OnFocusLeaving(CqdWidget* receiver) {
    if (!m_browsing) CommitGroup(receiver);
}
