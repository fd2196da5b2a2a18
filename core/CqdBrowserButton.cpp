/*
 * Routes a browse request to one of four toolkit choosers and keeps the answer. The path is read
 * and written through the virtual GetPath and SetPath, so an override of either also governs
 * GetFileName and Browse.
 */
#include "core/CqdBrowserButton.h"

#include "core/CqdPath.h"

CqdBrowserButton::~CqdBrowserButton() = default;

void CqdBrowserButton::SetPath(const CqdString& path) { m_path = path; }

CqdString CqdBrowserButton::GetPath() const { return m_path; }

CqdString CqdBrowserButton::GetFileName() const { return CqdGetFileName(GetPath()); }

bool CqdBrowserButton::ShowsNameOnly() const { return m_nameOnly && m_kind == BrowseOpenFile; }

bool CqdBrowserButton::Browse() {
    CqdString path = GetPath();
    bool chosen = false;
    switch (m_kind) {
        case BrowseOpenFile:
            chosen = BrowseOpen(path);
            break;
        case BrowseSaveFile:
            chosen = BrowseSave(path);
            break;
        case BrowseImageFile:
            chosen = BrowseImage(path);
            break;
        case BrowseFolder:
            chosen = BrowseDirectory(path);
            break;
        default:
            return false;
    }
    // The chooser worked on a local copy, so a cancelled choice leaves the stored path as it was.
    if (chosen) SetPath(path);
    return chosen;
}
