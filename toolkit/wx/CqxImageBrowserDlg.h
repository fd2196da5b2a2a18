// The dialog of the image browser (CqxImageBrowser) on wx: the window system's file list with the
// request's filters, and below it the browser's panel: "Display Image Info and Preview", the
// preview area, the width, height, bits per channel, interlace list, frame count and "Set end"
// with its end frame. The dialog reports the list's selection and the panel's events to the
// browser and shows what the browser decides. OK takes the selected files; it needs at least one
// existing file (a double click on a file is OK too). Enter or OK on a folder, selected or typed,
// opens the folder.
#pragma once

#include <wx/dialog.h>
#include <wx/filectrl.h>

#include <vector>

#include "core/CqdString.h"
#include "toolkit/CqdFileChooser.h"
#include "toolkit/CqxImageBrowser.h"

class wxCheckBox;
class wxChoice;
class wxDC;
class wxPanel;
class wxTextCtrl;

class CqxImageBrowserDlg : public wxDialog, public CqxImageBrowserView {
public:
    // The preview area's size in the panel's layout.
    static constexpr int kPreviewWidth = 160;
    static constexpr int kPreviewHeight = 120;

    CqxImageBrowserDlg(wxWindow* parent, CqxImageBrowser& browser, const CqdFileRequest& request);
    ~CqxImageBrowserDlg() override;

    // The files chosen with OK, in the list's order.
    const std::vector<CqdString>& GetChosen() const { return m_chosen; }
    // The file the list has selected (the first of several), or an empty text.
    CqdString GetCurrentPath() const;
    // Selects the file in the list (and shows its folder), as the user would.
    void SelectFile(const CqdString& path);
    // OK: true when there was a file to take; a folder instead is opened.
    bool Accept();
    wxFileCtrl* GetFileCtrl() const { return m_files; }
    CqxImageBrowser& GetBrowser() const { return m_browser; }

    // The preview area's picture: its background, and the browser's preview image stretched over it.
    static void DrawPreview(wxDC& dc, const wxSize& size, const CqdImage* image);

    void SetItemText(int controlId, const CqdString& text) override;
    void SetItemChecked(int controlId, bool checked) override;
    void ShowItem(int controlId, bool shown) override;
    void SetFieldModes(const std::vector<CqdString>& names) override;
    void MovePreview(const CqdRect& rect) override;
    void InvalidatePreview() override;

private:
    class PreviewArea;

    wxPanel* MakePanel();
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnSelectionEvent(wxFileCtrlEvent& event);

    CqxImageBrowser& m_browser;
    wxFileCtrl* m_files = nullptr;
    wxPanel* m_previewBox = nullptr;
    PreviewArea* m_preview = nullptr;
    std::vector<CqdString> m_chosen;
    bool m_initialised = false;
};
