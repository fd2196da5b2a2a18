// The file dialog every file of the interactive program is picked with: a list of named filters, a
// title, a file name to start from, a default extension and one file or several. Run shows it
// through the installed file chooser (CqdFileChooser) as an open or a save dialog and keeps the
// chosen full paths until the next run:
//
//     CqxFileDialog dialog;
//     dialog.SetTitle(title);
//     dialog.AddFilter(CqdString("Projects"), CqdString("*.qdm"));
//     dialog.AddAllFilesFilter();
//     if (dialog.Run(true)) Open(dialog.GetFileName(0));
//
// Besides wildcards a filter's pattern may be a keyword: "all_known" lists every pattern of the
// other filters under one entry, "specific" offers the one file its description names (and starts
// the dialog on it).
#pragma once

#include <vector>

#include "core/CqdString.h"
#include "toolkit/CqdFileChooser.h"

using CqxFileFilter = CqdFileFilter;

class CqxFileDialog {
public:
    // Message id of "All Files".
    static constexpr int kAllFilesMessage = 20002;

    CqxFileDialog();
    virtual ~CqxFileDialog();
    CqxFileDialog(const CqxFileDialog&) = delete;
    CqxFileDialog& operator=(const CqxFileDialog&) = delete;

    // An empty title leaves the dialog its own caption.
    void SetTitle(const CqdString& title) { m_title = title; }
    void SetInitialFileName(const CqdString& name) { m_initialFileName = name; }
    // Without the dot ("qdm").
    void SetDefaultExtension(const CqdString& extension) { m_defaultExtension = extension; }
    void SetMultipleSelection(bool multiple) { m_multipleSelection = multiple; }
    bool GetMultipleSelection() const { return m_multipleSelection; }
    const CqdString& GetTitle() const { return m_title; }

    // Appends one entry.
    void AddFilter(const CqdString& description, const CqdString& pattern);
    // ("All Files", "*.*").
    void AddAllFilesFilter();
    // (description, "all_known").
    void AddAllKnownFilter(const CqdString& description);
    // (file name, "specific").
    void AddSpecificFilter(const CqdString& fileName);
    const std::vector<CqxFileFilter>& GetFilters() const { return m_filters; }

    // The entries of the dialog's list of types, in the order added: for an "all_known" filter its
    // description and every other filter's pattern (except "*.*") each followed by ";", for a
    // "specific" one the file name twice, for any other "description (pattern)" and the pattern.
    std::vector<CqdFileFilter> GetFilterEntries() const;
    // The entries as one text: "text|patterns|" for each.
    CqdString GetFilterString() const;

    // Shows the dialog, for a file to open (an existing file in an existing folder) or to save (a
    // new name, or an existing file the user agrees to replace). Without filters it offers "All
    // Files". True when the user chose; the paths are then kept in the order the dialog gave them
    // (only the first without multiple selection). Cancel keeps no path.
    bool Run(bool open);
    // The chosen path of that index (from 0), or an empty text past the last one.
    CqdString GetFileName(unsigned index) const;
    // Empties names, then appends every chosen path in order.
    void GetFileNames(std::vector<CqdString>& names) const;

protected:
    // The request of a run as the base made it, before it goes to the chooser.
    virtual void PrepareRequest(CqdFileRequest& request);

private:
    std::vector<CqxFileFilter> m_filters;
    std::vector<CqdString> m_chosen;
    bool m_multipleSelection = false;
    CqdString m_title;
    CqdString m_initialFileName;
    CqdString m_defaultExtension;
};
