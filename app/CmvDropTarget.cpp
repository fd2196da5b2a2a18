#include "app/CmvDropTarget.h"

#include <filesystem>

#include "app/CmvApp.h"
#include "app/CmvCommandHandler.h"
#include "app/CmvDoc.h"
#include "kernels/CmvkKernel.h"
#include "toolkit/wx/CtkWxText.h"

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const CqdString& path) { return fs::path(path.GetMultiByte()); }

// Besides folders, only files are taken. A named pipe, a socket or a device is no picture or
// project, and opening a pipe for reading waits for a writer: the program would hang in the loader.
bool IsFile(const fs::file_status& status) { return fs::is_regular_file(status); }

}  // namespace

CmvDropTarget::CmvDropTarget(CmvCommandHandler& handler) : m_handler(handler) {}

CqdString CmvDropTarget::Extension(const CqdString& path) {
    const std::string text = path.GetMultiByte();
    if (text.size() < 4) return CqdString();
    std::string extension = text.substr(text.size() - 4);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return CqdString(extension);
}

int CmvDropTarget::OnDragEnter(const std::vector<CqdString>& paths) {
    m_effect = kNone;
    if (paths.empty()) return m_effect;
    for (const CqdString& path : paths) {
        const CqdString extension = Extension(path);
        if (paths.size() != 1 || (extension != CqdString(".qdm") && extension != CqdString(".qdt"))) {
            m_effect = kCopy;
            break;
        }
        std::error_code error;
        const fs::file_status status = fs::status(PathOf(path), error);
        if (fs::is_directory(status))
            m_effect = kCopy;
        else if (IsFile(status))
            m_effect = kMove;
        break;
    }
    return m_effect;
}

bool CmvDropTarget::OnDrop(const std::vector<CqdString>& paths) {
    if (paths.empty()) return false;
    std::vector<CqdString> images;
    for (const CqdString& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(PathOf(path), error);
        if (fs::is_directory(status)) {
            // The files of the folder; its sub-folders are not entered.
            for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(path), error)) {
                std::error_code entryError;
                if (IsFile(entry.status(entryError))) images.emplace_back(entry.path().string());
            }
            continue;
        }
        if (!IsFile(status)) continue;
        const CqdString extension = Extension(path);
        if (m_effect == kMove && extension == CqdString(".qdm")) {
            CmvDoc* document = CmvGetDocument();
            if (document == nullptr || !document->SaveModified()) return false;
            document->OnOpenDocument(path);
            return true;
        }
        if (m_effect == kMove && extension == CqdString(".qdt")) {
            if (CmvkKernel* kernel = CmvGetKernel()) kernel->SetTemplateFile(path);
            m_handler.UseTemplate();
            return true;
        }
        images.push_back(path);
    }
    if (images.empty()) return false;
    m_handler.AddImageFiles(std::move(images), 0, false);
    return true;
}

// The paths of a drag are known only at its drop: until then the drag is welcome unless the
// window takes no drops now.
wxDragResult CmvDropTarget::OnEnter(wxCoord, wxCoord, wxDragResult) {
    return m_handler.AcceptsDrops() ? wxDragCopy : wxDragNone;
}

wxDragResult CmvDropTarget::OnDragOver(wxCoord, wxCoord, wxDragResult) {
    return m_handler.AcceptsDrops() ? wxDragCopy : wxDragNone;
}

void CmvDropTarget::OnLeave() { OnDragLeave(); }

bool CmvDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    // The window system delivers drops also while a computation pumps its events: the files
    // would be loaded, or another project opened, under the running work.
    if (!m_handler.AcceptsDrops()) return false;
    std::vector<CqdString> paths;
    for (const wxString& name : names) paths.push_back(CtkQdString(name));
    OnDragEnter(paths);
    const bool handled = OnDrop(paths);
    OnDragLeave();
    return handled;
}
