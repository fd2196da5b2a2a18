// The file-browse button of dialogs: it keeps a path, opens the toolkit's file or folder chooser of
// its browse kind starting from that path, and can show just the file name. The toolkit implements
// the four browse operations; Browse picks the one of the current kind.
#pragma once

#include "core/CqdString.h"

class CqdBrowserButton {
public:
    enum BrowseKind : int { BrowseOpenFile = 0, BrowseSaveFile = 1, BrowseImageFile = 2, BrowseFolder = 3 };

    CqdBrowserButton() = default;
    virtual ~CqdBrowserButton();

    virtual void SetPath(const CqdString& path);
    virtual CqdString GetPath() const;
    // Each starts from the path given and, when the user chose something, leaves the choice in it
    // and answers true.
    virtual bool BrowseOpen(CqdString& path) = 0;
    virtual bool BrowseSave(CqdString& path) = 0;
    virtual bool BrowseImage(CqdString& path) = 0;
    virtual bool BrowseDirectory(CqdString& path) = 0;

    void SetBrowseKind(int kind) { m_kind = kind; }
    int GetBrowseKind() const { return m_kind; }
    void SetNameOnly(bool nameOnly) { m_nameOnly = nameOnly; }
    // The name and extension of the path, without drive and folder.
    CqdString GetFileName() const;
    // Whether the button shows the file name rather than the whole path: only for files to open.
    bool ShowsNameOnly() const;
    // Runs the chooser of the current kind; the chosen path replaces the button's path. False when
    // the user chose nothing or the kind is unknown.
    bool Browse();

private:
    CqdString m_path;
    int m_kind = BrowseOpenFile;
    bool m_nameOnly = true;
};
