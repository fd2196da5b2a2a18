#include "toolkit/wx/CqxLauncher.h"

#include <wx/mimetype.h>
#include <wx/utils.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "toolkit/wx/CtkWxText.h"

namespace {

bool IsWebAddress(const std::string& target) {
    for (const char* scheme : {"http://", "https://", "mailto:", "ftp://"})
        if (target.rfind(scheme, 0) == 0) return true;
    return false;
}

CqxLauncher* g_current = nullptr;

CqxLauncher& Current() {
    static CqxLauncher desktop;
    return g_current ? *g_current : desktop;
}

}  // namespace

CqxLauncher::~CqxLauncher() = default;

bool CqxLauncher::Open(const CqdString& target, int) { return Current().Launch(target); }

bool CqxLauncher::IsBrowserInstalled() { return Current().HasBrowser(); }

bool CqxLauncher::HasBrowser() {
    // The desktop's programs for a type are those its application entries name for it.
    const std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromMimeType("text/html"));
    return type && !type->GetOpenCommand("page.htm").empty();
}

CqxLauncher* CqxLauncher::SetCurrent(CqxLauncher* launcher) {
    CqxLauncher* previous = g_current;
    g_current = launcher;
    return previous;
}

bool CqxLauncher::Launch(const CqdString& target) {
    const std::string narrow = target.GetMultiByte();
    if (narrow.empty()) return false;
    if (IsWebAddress(narrow)) return wxLaunchDefaultBrowser(CtkWxString(target));
    // The desktop's opener runs on its own and reports nothing back: a missing document is
    // caught here, where the caller can still say so.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(narrow), error)) return false;
    return wxLaunchDefaultApplication(CtkWxString(target));
}
