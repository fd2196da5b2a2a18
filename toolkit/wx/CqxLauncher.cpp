#include "toolkit/wx/CqxLauncher.h"

#include <wx/utils.h>

#include <filesystem>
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

}  // namespace

CqxLauncher::~CqxLauncher() = default;

bool CqxLauncher::Open(const CqdString& target, int) {
    static CqxLauncher desktop;
    return (g_current ? *g_current : desktop).Launch(target);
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
