// The single-document template of Merivane: it makes the one document and the main frame with its
// views at the first New, and reuses the document for every later New and Open, after the save
// question. It keeps the list of recently opened projects (four entries, most recent first) in the
// profile section "Recent File List", and runs the File commands: New, Open (a file dialog for
// ".qdm" projects), Save, Save As and the recent files.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/CqdString.h"
#include "toolkit/CtkDocument.h"

class CMainFrame;
class CmvDoc;

class CmvDocTemplate : public CtkDocTemplate {
public:
    // The frame of a new document; the program's makes a CMainFrame with its views.
    using FrameFactory = std::function<CMainFrame*(CmvDoc& document)>;

    CmvDocTemplate(int resourceId, FrameFactory frameFactory);
    ~CmvDocTemplate() override;

    CtkDocument* GetFirstDocument() override;
    CmvDoc* GetDocument() const { return m_document.get(); }
    CMainFrame* GetFrame() const { return m_frame; }
    int GetResourceId() const { return m_resourceId; }

    // The new-file command: the first time the document and the frame are made; later the save
    // question, then an empty project. False when the user cancels or the frame cannot be made.
    bool OnFileNew();
    // The open-file command: a file dialog, then OpenDocumentFile.
    bool OnFileOpen();
    // The save question, then the project loaded; null when cancelled or the file does not load.
    CmvDoc* OpenDocumentFile(const CqdString& path);
    // The recent file of index 0 to 3.
    bool OnOpenRecentFile(int index);

    // The recent-file list, most recent first; read from the profile at construction.
    const std::vector<CqdString>& GetRecentFiles() const { return m_recentFiles; }
    // Puts the path first (moving it when it is listed already), keeps four and writes the profile.
    void AddToRecentFileList(const CqdString& path);
    // Drops the entry (a file that failed to open).
    void RemoveFromRecentFileList(int index);
    // Called by the frame when its window is destroyed.
    void OnFrameDestroyed() { m_frame = nullptr; }
    // Ends the document (at the program's end).
    void CloseDocument();

    // The recent-file list's profile section.
    static constexpr const char* kRecentSection = "Recent File List";

private:
    void ReadRecentFiles();
    void WriteRecentFiles();

    int m_resourceId;
    FrameFactory m_frameFactory;
    std::unique_ptr<CmvDoc> m_document;
    CMainFrame* m_frame = nullptr;
    std::vector<CqdString> m_recentFiles;
};
