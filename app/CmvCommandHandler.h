// The part of Merivane's main frame that gives the menu, toolbar and accelerator command ids their
// meaning. Its command table (CmvCommandTable) binds each id to a data id: kernel ids go through the
// widget server to the kernel serving them (with the busy cursor where the table asks for it);
// local ids (below 17) run the handler's own operations, which open dialogs, drive the views and
// show progress. Beyond the main frame's answers to the kernels' notifiers (CqdMainFrame) it asks
// the force-stitch question and puts the busy cursor back after the search for a missing shot.
//
// The frame supplies the windows (GetFrame, the image strip's bar, the two preview windows); the
// dialogs are run through virtual operations, so that tests can answer them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/CmvSheets.h"
#include "app/CmvToolController.h"
#include "core/CqdString.h"
#include "toolkit/CqdMainFrame.h"

// After the window classes it tracks.
#include <wx/weakref.h>

class CmvGLView;
class CmvkKernel;
class CqdImage2DView;
class CqdImageStripView;
class CqdStitch;
class CqxProgressDlg;
class wxWindow;

// Runs a command data id as a menu command would, without a binding: nothing when the widget
// server says the command is disabled; otherwise the data server runs it, with the progress
// kernel's stop flag cleared first, inside the busy cursor when wait is set.
void CmvExecuteCommand(int32_t dataId, bool wait);

class CmvCommandHandler : public CqdMainFrame, public CmvToolCommands {
public:
    // Results of the dialogs, as the class library gives them.
    enum DialogResult : int { kIdOk = 1, kIdCancel = 2 };
    // What the render-setup dialog asked for.
    struct RenderRequest {
        int result = kIdCancel;
        bool preview = false;
        bool render = true;
    };
    // Progress dialog templates.
    enum ProgressTemplate : int { kOneBarTemplate = 118, kTwoBarsTemplate = 107 };
    // The look-at animation.
    static constexpr int kLookAtFrames = 25;
    static constexpr double kLookAtStep = 0.04;
    static constexpr double kLookAtFrameMilliseconds = 20.0;

    CmvCommandHandler();
    ~CmvCommandHandler() override;

    // The command widget's hooks: true claims the command or the update. Every command, claimed
    // or left to its kernel, starts with the progress kernel's stop flag cleared.
    bool HandleCommand(int32_t dataId, int32_t param) override;
    bool HandleUpdate(int32_t dataId, int32_t param) override { return UpdateLocalCommand(dataId, param); }
    bool ExecuteLocalCommand(int32_t dataId, int32_t item);
    bool UpdateLocalCommand(int32_t dataId, int32_t item);
    // Adopted into the application's widget server, then the 32 commands bound.
    void BindCommands() override;
    void OnNotify(CqdNotifier& notifier) override;

    // The frame's windows.
    virtual wxWindow* GetFrame() = 0;
    virtual bool IsImageStripVisible() = 0;
    virtual void ToggleImageStrip() = 0;
    virtual CmvGLView* GetCubicPreview() = 0;
    virtual void ShowCubicPreview(int width, int height) = 0;
    virtual CqdImage2DView* GetPlanePreview() = 0;
    virtual void ShowPlanePreview(int width, int height) = 0;
    // The image strip of the "2D View" bar while it is shown.
    virtual CqdImageStripView* GetImageStrip();
    // Whether files dropped on the frame are taken now.
    virtual bool AcceptsDrops() { return true; }

    // Commands.
    void LoadImages();
    void LoadImagesWithMask() override;
    virtual void AddImageFiles(std::vector<CqdString> paths, int32_t fieldMode, bool maskFlag);
    void SelectAll();
    // The tools' keys: CmvExecuteCommand.
    void ExecuteCommand(int32_t dataId, bool wait) override { CmvExecuteCommand(dataId, wait); }
    void OnPreferences();
    void OnProperties();
    void ToggleTool(std::string_view toolClass);
    void ArrangeIcons();
    // False when the help page cannot be opened (the user has been told).
    bool OnHelp();
    void OnTechCenter();
    void Render(bool showDialog, bool run);
    void PanoramaConversion();
    void EqualizeAll();
    virtual void UseTemplate();
    void SaveAsTemplate();
    void CreateTemplate();
    void StitchImage() override;
    void ForceStitch();

    CmvPropertySheet* GetPropertySheet() const { return m_propertySheet; }

    // The help page "help/start.htm": beside the program, else in the installation's shared
    // folder (the path beside the program when neither has it).
    virtual CqdString GetHelpPath();
    static constexpr const char* kHelpPage = "help/start.htm";
    // The maker's Tech Center page.
    static constexpr const char* kTechCenterAddress = "https://www.quandor.com/techcenter";

    // The clock of the look-at animation (milliseconds since its start) and its sleep; the
    // stopwatch and the thread's sleep unless replaced.
    void SetAnimationClock(std::function<double()> elapsed, std::function<void(int)> sleep);

protected:
    // The document's kernel; the application's unless a test gives another.
    virtual CmvkKernel* GetKernel();
    // The main 3D view.
    virtual CmvGLView* Get3DView();
    // The dialogs, run modally without parent.
    virtual RenderRequest RunRenderSetupDialog();
    virtual int RunConversionDialog();
    virtual int RunUseTemplateDialog();
    virtual int RunCreateTemplateDialog();
    virtual int RunForceStitchDialog();
    virtual void RunPreferenceSheet();
    // A file dialog for a template to save; false on cancel.
    virtual bool ChooseTemplateFile(CqdString& path);
    // The image browser for images to load; false on cancel.
    virtual bool ChooseImages(std::vector<CqdString>& paths, int32_t& fieldMode);
    // A progress dialog of the template, created modeless on the frame; null without a frame.
    virtual std::unique_ptr<CqxProgressDlg, void (*)(CqxProgressDlg*)> OpenProgressDialog(int templateId);
    // Opens the project file (the class library's open) and the new document.
    virtual bool OpenDocument(const CqdString& path);
    virtual bool NewDocument();
    // Redraws the main window's client area.
    virtual void InvalidateFrame();

private:
    void LookAtShot(CqdStitch* stitch, int32_t shotId);
    bool HasDocument() { return GetKernel() != nullptr; }
    bool IsClosing();

    // Made at the first Properties command; it goes with the frame's window, which owns it.
    wxWeakRef<CmvPropertySheet> m_propertySheet;
    std::function<double()> m_elapsed;
    std::function<void(int)> m_sleep;
};
