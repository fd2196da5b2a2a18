/*
 * Sends each request to the dialog of its kind and hands back the chosen paths as the kernel's
 * strings. True means at least one path was chosen; a cancelled dialog gives false. File dialogs
 * get their filters through Wildcard, and a save name may pass through AddDefaultExtension, whose
 * refusal starts the dialog again.
 */
#include "toolkit/wx/CqdWxFileChooser.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <filesystem>

#include "core/CqdPath.h"
#include "toolkit/CqxImageBrowser.h"
#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/wx/CqxImageBrowserDlg.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

wxWindow* Parent() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// By the rules of std::filesystem, a leading dot alone starts no extension: ".profile" has none,
// while "a.tar" has one.
bool HasExtension(const wxString& path) { return std::filesystem::path(path.utf8_string()).has_extension(); }

// The pattern with every letter matched in either case ("*.jpg" gives "*.[jJ][pP][gG]"), or empty
// when it has no letter. The window system's filters compare names case by case, and cameras name
// their pictures "P1060369.JPG".
wxString EitherCase(const wxString& pattern) {
    wxString either;
    bool letters = false;
    for (wxUniChar c : pattern) {
        const wxUniChar lower = wxTolower(c), upper = wxToupper(c);
        // Digits, dots and asterisks have a single form and are copied as they are.
        if (lower == upper) {
            either += c;
            continue;
        }
        letters = true;
        either << '[' << lower << upper << ']';
    }
    return letters ? either : wxString();
}

}  // namespace

// A filter with the pattern "*.jpg; *.PNG" yields "*.jpg;*.PNG;*.[jJ][pP][gG];*.[pP][nN][gG]"
// after its description. No filters at all yield "*".
wxString CqdWxFileChooser::Wildcard(const std::vector<CqdFileFilter>& filters) {
    wxString wildcard;
    for (const CqdFileFilter& filter : filters) {
        wxArrayString patterns;
        // The zero escape character turns escaping off, so a backslash in a pattern stays an
        // ordinary character; the join below does the same.
        for (wxString part : wxSplit(CtkWxString(filter.pattern), ';', 0)) {
            part.Trim(true).Trim(false);
            if (part.empty()) continue;
            patterns.Add(part == "*.*" ? wxString("*") : part);
        }
        // The patterns as given come first: a save dialog takes its extension from the first.
        const size_t given = patterns.size();
        // The count is taken before the loop because Add lengthens the array; looping to its live
        // size would process the added patterns too.
        for (size_t i = 0; i < given; ++i)
            if (const wxString either = EitherCase(patterns[i]); !either.empty()) patterns.Add(either);
        if (!wildcard.empty()) wildcard += "|";
        wildcard += CtkWxString(filter.description) + "|" + wxJoin(patterns, ';', 0);
    }
    return wildcard.empty() ? wxString("*") : wildcard;
}

bool CqdWxFileChooser::Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) {
    switch (request.kind) {
        case CqdFileRequest::Kind::Folder:
            return ChooseFolder(request, chosen);
        case CqdFileRequest::Kind::Image:
            return ChooseImages(request, chosen);
        default:
            return ChooseFiles(request, chosen);
    }
}

// The list is left untouched on Cancel and replaced only once a choice is accepted. A request for
// several files is honoured only when opening, since a save names one file.
bool CqdWxFileChooser::ChooseFiles(const CqdFileRequest& request, std::vector<CqdString>& chosen) {
    const bool save = request.kind == CqdFileRequest::Kind::Save;
    long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (request.multiple && !save) style |= wxFD_MULTIPLE;
    wxString directory = CtkWxString(CqdGetDirectory(request.fileName));
    wxString name = CtkWxString(CqdGetFileName(request.fileName));
    // Each round builds a new dialog. It repeats only when the user declines to replace the file
    // that the added extension names, and then starts from that full name, so the extension is
    // already there on the next try.
    for (;;) {
        wxFileDialog dialog(Parent(), CtkWxString(request.title), directory, name, Wildcard(request.filters), style);
        if (dialog.ShowModal() != wxID_OK) return false;
        wxArrayString paths;
        if (style & wxFD_MULTIPLE)
            dialog.GetPaths(paths);
        else
            paths.Add(dialog.GetPath());
        if (save && !paths.empty() && !AddDefaultExtension(paths[0], request.defaultExtension)) {
            directory = CtkWxString(CqdGetDirectory(CtkQdString(paths[0])));
            name = CtkWxString(CqdGetFileName(CtkQdString(paths[0])));
            continue;
        }
        chosen.clear();
        for (const wxString& path : paths)
            if (!path.empty()) chosen.push_back(CtkQdString(path));
        return !chosen.empty();
    }
}

bool CqdWxFileChooser::AddDefaultExtension(wxString& path, const CqdString& extension) {
    // True also covers the cases with nothing to add. The dialog's own overwrite prompt has then
    // already asked about this very name.
    if (extension.IsEmpty() || path.empty() || HasExtension(path)) return true;
    // The dialog asked about the name as typed; the name with its extension is another file.
    path += "." + CtkWxString(extension);
    return CqxMessagePrompter::MayReplace(CtkQdString(path));
}

bool CqdWxFileChooser::ChooseFolder(const CqdFileRequest& request, std::vector<CqdString>& chosen) {
    wxDirDialog dialog(Parent(), CtkWxString(request.title), CtkWxString(request.fileName),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return false;
    chosen.assign(1, CtkQdString(dialog.GetPath()));
    return true;
}

bool CqdWxFileChooser::ChooseImages(const CqdFileRequest& request, std::vector<CqdString>& chosen) {
    if (request.browser == nullptr) {
        // A request made by hand: the browser of its kind runs it, with its own filters.
        CqxImageBrowser browser(request.multiple);
        // An empty title leaves the browser's own title in place.
        if (!request.title.IsEmpty()) browser.SetTitle(request.title);
        browser.SetInitialFileName(request.fileName);
        if (!browser.DoModalOpen()) return false;
        browser.GetFileNames(chosen);
        return !chosen.empty();
    }
    // The request came from a browser, so the dialog works on that same object instead of a new
    // one.
    CqxImageBrowserDlg dialog(Parent(), *request.browser, request);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = dialog.GetChosen();
    return !chosen.empty();
}
