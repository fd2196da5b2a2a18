/*
 * Owns the single document and steers the frame, the file dialog and the recent-file list around
 * it. OnFileNew builds document and frame once and afterwards only empties the project; OnFileOpen
 * and OnOpenRecentFile both lead to OpenDocumentFile, which asks the save question before loading.
 * The document reports a named project back through AddToRecentFileList, which updates the profile
 * and the frame's menu. CloseDocument takes everything down, frame before document.
 */
#include "app/CmvDocTemplate.h"

#include "app/CMainFrame.h"
#include "app/CmvDoc.h"
#include "app/CmvToolController.h"
#include "toolkit/CqxFileDialog.h"
#include "toolkit/CtkApplication.h"

namespace {

// Profile entries count from one: index 0 is File1, index 3 is File4.
CqdString RecentEntry(int index) {
    CqdString name;
    name.Format("File%d", index + 1);
    return name;
}

constexpr int kRecentFileCount = 4;

}  // namespace

CmvDocTemplate::CmvDocTemplate(int resourceId, FrameFactory frameFactory)
    : m_resourceId(resourceId), m_frameFactory(std::move(frameFactory)) {
    ReadRecentFiles();
}

CmvDocTemplate::~CmvDocTemplate() { CloseDocument(); }

CtkDocument* CmvDocTemplate::GetFirstDocument() { return m_document.get(); }

void CmvDocTemplate::CloseDocument() {
    if (m_frame) {
        // The frame's window goes first: its views and bars reach the document while they exist.
        CMainFrame* frame = m_frame;
        // Cleared before Destroy, so nothing reached during the teardown finds the dying frame
        // through this template.
        m_frame = nullptr;
        if (m_document) m_document->GetToolController().SetCommands(nullptr);
        frame->Destroy();
    }
    m_document.reset();
}

bool CmvDocTemplate::OnFileNew() {
    if (m_document) {
        if (!m_document->SaveModified()) return false;
        return m_document->OnNewDocument();
    }
    m_document = std::make_unique<CmvDoc>();
    // The link is made before the frame factory runs, and m_frame is set before OnNewDocument,
    // whose title update looks the frame up through this template.
    m_document->SetDocTemplate(this);
    if (m_frameFactory) {
        m_frame = m_frameFactory(*m_document);
        if (m_frame == nullptr) {
            m_document.reset();
            return false;
        }
    }
    m_document->OnNewDocument();
    return true;
}

bool CmvDocTemplate::OnFileOpen() {
    CqxFileDialog dialog;
    dialog.SetTitle(CqdString("Open"));
    dialog.SetDefaultExtension(CqdString("qdm"));
    dialog.AddFilter(CqdString("Merivane Files"), CqdString("*.qdm"));
    dialog.AddAllFilesFilter();
    if (!dialog.Run(true)) return false;
    return OpenDocumentFile(dialog.GetFileName(0)) != nullptr;
}

// Null after a cancelled question leaves the project as it was; null after a failed load does not,
// since OnOpenDocument empties it first.
CmvDoc* CmvDocTemplate::OpenDocumentFile(const CqdString& path) {
    if (!m_document && !OnFileNew()) return nullptr;
    if (!m_document->SaveModified()) return nullptr;
    if (!m_document->OnOpenDocument(path)) return nullptr;
    return m_document.get();
}

bool CmvDocTemplate::OnOpenRecentFile(int index) {
    if (index < 0 || index >= static_cast<int>(m_recentFiles.size())) return false;
    // Copied, since a save or load during the open can reorder the list and a reference would then
    // point at another entry.
    const CqdString path = m_recentFiles[static_cast<std::size_t>(index)];
    if (OpenDocumentFile(path)) return true;
    // A file that no longer opens leaves the list, as the class library does. The list may have
    // changed meanwhile: the entry is looked for by its path.
    for (std::size_t i = 0; i < m_recentFiles.size(); ++i)
        if (m_recentFiles[i] == path) RemoveFromRecentFileList(static_cast<int>(i));
    return false;
}

void CmvDocTemplate::ReadRecentFiles() {
    m_recentFiles.clear();
    CtkApplication* application = CtkApplication::GetRunning();
    if (application == nullptr) return;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const CqdString path = application->GetProfileString(CqdString(kRecentSection), RecentEntry(i), CqdString());
        if (!path.IsEmpty()) m_recentFiles.push_back(path);
    }
}

void CmvDocTemplate::WriteRecentFiles() {
    CtkApplication* application = CtkApplication::GetRunning();
    if (application == nullptr) return;
    // All four entries are written: with two paths listed, File3 and File4 become empty, which
    // clears older values and is skipped on reading.
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        application->WriteProfileString(CqdString(kRecentSection), RecentEntry(i),
                                        index < m_recentFiles.size() ? m_recentFiles[index] : CqdString());
    }
}

// With A, B, C, D listed, adding C gives C, A, B, D; adding a new E instead gives E, A, B, C and
// drops D.
void CmvDocTemplate::AddToRecentFileList(const CqdString& path) {
    if (path.IsEmpty()) return;
    for (auto it = m_recentFiles.begin(); it != m_recentFiles.end(); ++it) {
        if (*it == path) {
            m_recentFiles.erase(it);
            break;
        }
    }
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > static_cast<std::size_t>(kRecentFileCount)) m_recentFiles.resize(kRecentFileCount);
    WriteRecentFiles();
    if (m_frame) m_frame->UpdateRecentFileMenu();
}

void CmvDocTemplate::RemoveFromRecentFileList(int index) {
    if (index < 0 || index >= static_cast<int>(m_recentFiles.size())) return;
    m_recentFiles.erase(m_recentFiles.begin() + index);
    WriteRecentFiles();
    if (m_frame) m_frame->UpdateRecentFileMenu();
}
