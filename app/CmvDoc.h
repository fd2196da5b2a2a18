// The one document of Merivane. For the whole run it owns the composite kernel (CmvkKernel) that
// holds the project and every kernel, and the tool controller (CmvToolController) that every view
// hands its events to; it makes the kernel the data server of the application's widget server and
// of the tool controller. It maps the document's life onto the kernels: New empties the project,
// Open loads a project file, Save writes it, and the project's file name becomes the document's
// path and title (and enters the recent-file lists). Every open and save first records the
// program's name and version as the project's writer.
//
// CqdCommonDoc is the part that holds the kernel and the tool controller and builds and tears down
// their links; CmvDoc adds the file operations.
#pragma once

#include <memory>

#include "core/CqdString.h"
#include "toolkit/CqxDocument.h"

class CmvApp;
class CmvDocTemplate;
class Cmv3DView;
class CmvToolController;
class CmvkKernel;

template <class App, class Kernel, class ToolController>
class CqdCommonDoc : public CqxDocument {
public:
    CqdCommonDoc();
    // Unlinks the widget server and the tool controller first, then destroys both members.
    ~CqdCommonDoc() override;

    Kernel& GetKernel() { return *m_kernel; }
    ToolController& GetToolController() { return *m_toolController; }

protected:
    std::unique_ptr<Kernel> m_kernel;
    std::unique_ptr<ToolController> m_toolController;
};

class CmvDoc : public CqdCommonDoc<CmvApp, CmvkKernel, CmvToolController> {
public:
    // The title of a document without a path.
    static constexpr const char* kDefaultTitle = "Untitled";
    // The class library's question before a modified project goes: "Save changes to %s?".
    static constexpr int kSaveChangesMessage = 61442;

    CmvDoc();
    ~CmvDoc() override;

    void SetDocTemplate(CmvDocTemplate* docTemplate) { m_docTemplate = docTemplate; }
    CmvDocTemplate* GetDocTemplate() const { return m_docTemplate; }

    // The project database's modified flag.
    bool IsModified();
    // A new empty project (New, and before Open).
    void DeleteContents();
    // New: the contents deleted, no path, the default title.
    bool OnNewDocument();
    // Loads the file; on failure the document keeps the empty project and the default title.
    bool OnOpenDocument(const CqdString& path);
    // Writes the project under the path; the title follows.
    bool OnSaveDocument(const CqdString& path);
    // The class library's save question: true when the document may be closed (not modified, or
    // saved, or the user chose not to save).
    bool SaveModified();
    // Every frame may close exactly when the save question lets it.
    bool CanCloseFrame();

    // Empties the project and loads the file; false when it cannot be read.
    bool OpenProject(const CqdString& path);
    // Saves the project under the path; false when it cannot be written.
    bool SaveProject(const CqdString& path);
    // The rescue save after a fatal error.
    void SaveTo(const CqdString& path) override;
    // The path and title from the project's name, and the frame's title from the document's.
    void UpdateTitle();
    // Save: under the document's path, or Save As when it has none. Save As: asks for the path.
    bool DoFileSave();
    bool DoSave(const CqdString& path, bool replace);

    const CqdString& GetPathName() const { return m_pathName; }
    // Enters the path in the application's recent-file list too.
    void SetPathName(const CqdString& path);
    const CqdString& GetTitle() const { return m_title; }
    void SetTitle(const CqdString& title);

    // The first view of the document that is the main 3D view; null when none.
    Cmv3DView* Get3DView();

    void BindCommands() override;

private:
    // The program's name and version as the project's writer.
    void SetWriterIdentity();
    // What Save As proposes for a project without a path: "<title>.qdm" in the folder of its first
    // shot's image.
    CqdString UnsavedProjectPath();

    CmvDocTemplate* m_docTemplate = nullptr;
    CqdString m_pathName;
    CqdString m_title;
};
