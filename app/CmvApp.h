// The one application object of Merivane. Its instance initialisation brings the program up in a
// fixed order: profile under "Quandor", "Merivane\<major>.<minor>" with four recent files; the
// single-document template with the document (CmvDoc), the main frame (CMainFrame) and the main
// view, and a new document; the message file "Merivane.strings" beside the program (else the
// built-in English texts, with one information box); the application name and the rescue file; the
// preferences; the splash window; the command line (a project named there is opened; one that
// cannot be opened leaves the empty document its message announces); the main window shown. The
// message loop then runs under CqxApplication::Run's fatal-error guard.
//
// The program makes one CmvApp by static construction (app/program/Merivane.cpp); the accessors
// below reach its parts from anywhere and answer null while the part does not exist.
#pragma once

#include <memory>
#include <vector>

#include "core/CqdString.h"
#include "toolkit/CqxApplication.h"

class CMainFrame;
class Cmv2DView;
class Cmv3DView;
class CmvDoc;
class CmvDocTemplate;
class CmvToolController;
class CmvkKernel;
class CqdWidgetServer;

class CmvApp : public CqxApplication {
public:
    // Command ids of the application's message map.
    enum Command : int { kAboutCommand = 57664, kNewCommand = 57600, kOpenCommand = 57601 };
    // The single-document template's resource id.
    static constexpr int kDocTemplateId = 101;

    CmvApp();
    ~CmvApp() override;

    // The start-up described above; false ends the program without a message loop.
    bool InitInstance() override;
    // Closes the document before the application goes.
    int ExitInstance() override;
    // The main frame, once it exists.
    CtkMainWindow* GetMainWindow() override;
    // The application's commands (About, New, Open).
    bool OnCmdMsg(int commandId, int code, void* extra, void* handlerInfo);

    // Help > About: the product picture in about mode over the main window.
    void OnAppAbout();

    // The arguments after the program's name; the program sets them before the loop runs.
    void SetCommandLine(std::vector<CqdString> arguments) { m_arguments = std::move(arguments); }
    const std::vector<CqdString>& GetCommandLine() const { return m_arguments; }
    // Whether the start-up splash is shown (tests switch it off).
    void SetShowSplash(bool show) { m_showSplash = show; }

    CmvDocTemplate* GetDocTemplate() const { return m_docTemplate; }

private:
    void ProcessCommandLine();

    std::vector<CqdString> m_arguments;
    CmvDocTemplate* m_docTemplate = nullptr;
    bool m_showSplash = true;
};

// The accessors of the application module.
CtkMainWindow* CmvGetMainWindow();
CMainFrame* CmvGetMainFrame();
CqdWidgetServer* CmvGetWidgetServer();
// The image strip of the "2D View" bar, only while the bar is shown.
Cmv2DView* CmvGet2DView();
CmvApp* CmvGetApp();
CmvDoc* CmvGetDocument();
CmvkKernel* CmvGetKernel();
CmvToolController* CmvGetToolController();
// The main 3D view: the first view of the document that is one.
Cmv3DView* CmvGet3DView();
