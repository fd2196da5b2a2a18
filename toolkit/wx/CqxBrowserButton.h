// The "..." button of a path: a push button bound to a data id whose value is a path. A click opens
// the dialog of its browse kind on the current path (a file to open, a file to save, an image
// through the image browser, or a folder); a choice becomes the path, is sent to the data id at
// once and, for a file to open with the name-only flag, shows as the button's caption. A cancelled
// browse changes nothing. While its dialog is open the button does not commit its group, although
// the focus has gone to the dialog.
#pragma once

#include "core/CqdBrowserButton.h"
#include "toolkit/CqxFileDialog.h"
#include "toolkit/CqxImageBrowser.h"
#include "toolkit/wx/CqxButton.h"

class CqxBrowserButton : public CqxButton, public CqdBrowserButton {
public:
    // The folder dialog's caption.
    static constexpr const char* kFolderTitle = "Browse for Folder";

    CqxBrowserButton();
    ~CqxBrowserButton() override;

    // The file dialog's filters and default extension (open and save kinds).
    void AddFilter(const CqdString& description, const CqdString& pattern) {
        m_fileDialog.AddFilter(description, pattern);
    }
    void AddAllFilesFilter() { m_fileDialog.AddAllFilesFilter(); }
    void SetDefaultExtension(const CqdString& extension) { m_fileDialog.SetDefaultExtension(extension); }
    bool IsBrowsing() const { return m_browsing; }

    // The click: browse, then send and show the choice.
    void OnClicked() override;

    bool BrowseOpen(CqdString& path) override;
    bool BrowseSave(CqdString& path) override;
    bool BrowseImage(CqdString& path) override;
    bool BrowseDirectory(CqdString& path) override;

    void OnValueUpdate() override;
    bool FillEditControl() override;
    void OnFocusLeaving(CqdWidget* receiver) override;

private:
    bool BrowseFile(CqdString& path, bool open);
    // The file name as the caption, when the button shows names.
    void ShowName();

    CqxFileDialog m_fileDialog;
    CqxImageBrowser m_imageBrowser;
    bool m_browsing = false;
};
