#include "toolkit/wx/CqdWxFileChooser.h"

#include <wx/app.h>
#include <wx/arrstr.h>
#include <wx/filedlg.h>

#include "core/CqdPath.h"

namespace {

wxString Text(const CqdString& text) { return wxString::FromUTF8(text.GetMultiByte()); }

}  // namespace

wxString CqdWxFileChooser::Wildcard(const std::vector<CqdFileFilter>& filters) {
    wxString wildcard;
    for (const CqdFileFilter& filter : filters) {
        wxString pattern = Text(filter.pattern);
        wxArrayString parts = wxSplit(pattern, ';', 0);
        for (wxString& part : parts)
            if (part == "*.*") part = "*";
        pattern = wxJoin(parts, ';', 0);
        if (!wildcard.empty()) wildcard += "|";
        wildcard += Text(filter.description) + "|" + pattern;
    }
    return wildcard.empty() ? wxString("*") : wildcard;
}

bool CqdWxFileChooser::Choose(const CqdFileRequest& request, std::vector<CqdString>& chosen) {
    long style = request.kind == CqdFileRequest::Kind::Save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT
                                                            : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (request.multiple && request.kind != CqdFileRequest::Kind::Save) style |= wxFD_MULTIPLE;
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxFileDialog dialog(parent, Text(request.title), Text(CqdGetDirectory(request.fileName)),
                        Text(CqdGetFileName(request.fileName)), Wildcard(request.filters), style);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen.clear();
    wxArrayString paths;
    if (style & wxFD_MULTIPLE)
        dialog.GetPaths(paths);
    else
        paths.Add(dialog.GetPath());
    for (const wxString& path : paths)
        if (!path.empty()) chosen.emplace_back(path.utf8_string());
    return !chosen.empty();
}
