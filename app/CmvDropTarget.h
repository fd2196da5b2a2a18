// Files dropped on Merivane's main window: one project file opens that project (after the save
// question), one template file opens the "Template" dialog with that template, anything else
// (images, folders of images, several files) is added to the project as shots. The effect of a
// drag (none, copy or move) is decided from the dragged paths and kept until the drag leaves or
// ends with a drop. While the window takes no drops (a computation runs, a modal dialog is up)
// every drag shows "no drop" and a drop does nothing.
#pragma once

#include <wx/dnd.h>

#include <vector>

#include "core/CqdString.h"

class CmvCommandHandler;

class CmvDropTarget : public wxFileDropTarget {
public:
    enum Effect : int { kNone = 0, kCopy = 1, kMove = 2 };

    explicit CmvDropTarget(CmvCommandHandler& handler);

    // The effect of a drag of these paths: copy for several paths or anything but one ".qdm" or
    // ".qdt"; for that one path, move when it is a file and copy when it is a folder; none when
    // it does not exist.
    int OnDragEnter(const std::vector<CqdString>& paths);
    int OnDragOver() const { return m_effect; }
    void OnDragLeave() { m_effect = kNone; }
    // True when the drop was handled.
    bool OnDrop(const std::vector<CqdString>& paths);
    int GetEffect() const { return m_effect; }

    // The window system's side: the paths are known only at the drop, where the effect is decided.
    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult suggested) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    void OnLeave() override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

    // The last four characters of the path in lower case; the empty text for a shorter path.
    static CqdString Extension(const CqdString& path);

private:
    CmvCommandHandler& m_handler;
    int m_effect = kNone;
};
