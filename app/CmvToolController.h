// The document's tool controller: every view of the program hands its events to it, and it gives
// each event to the tool whose bindings match. It builds the program's tools once: the default
// tool (keyboard shortcuts, context menus), then the pan, roll, zoom, selection, shot-roll and
// shot-zoom tools, and keeps events from reaching any tool while the mosaic kernel prepares or
// renders an export or a preview.
//
// How the document and its frame wire it:
//     controller.SetDataServer(&kernel);      // the composite kernel: the tools' way to the project
//     controller.SetCommands(&commandHandler); // the frame's commands the keys run (may stay unset)
//     view3D->SetToolController(&controller); // every view; the 3D view becomes Get3DView()
// The controller must outlive the views it is given to.
//
// The core controller names some operations differently from the program's tool design; in this
// folder the design's names stand for these core ones:
//     AddTool (asked per event)           CqdToolController::AddAutoTool
//     ChooseTool (per-event choice)       CqdToolController::ChooseTarget
//     forced, temporary mode 6            BeginTemporaryTool(class, sticky = true), StateStickyTemporary
//     forced, toggled mode 7              BeginTemporaryTool(class, sticky = false), StateOneShotTemporary
//     ReleaseTool                         ResetTarget (and EndTemporaryTool(true) to end mode 6)
//     IsCurrentTool(class)                HasAutoTool(class) && IsTarget(class)
//     OnButtonRepeat, OnMouseMove         OnAutoRepeat, OnMove
//     Draw2DOverlay, GetOverlayTool       Draw, GetToolForPane
//     WantsAutoRepeat, WantsCapture       HasAutoRepeat, CapturesPointer
//     IsSceneRedrawn (full-repaint flag)  PaintsUnder
//     event HasKeyCode, IsCharacter       CqdToolEvent::IsKey, CqdToolEvent::IsChar
//     pane InvalidateAll                  CqdPane::Invalidate
#pragma once

#include <cstdint>
#include <string_view>

#include "core/CqdToolController.h"

class Cmv3DView;
class CmvkKernel;

// What the tools' keys ask of the main frame's command handler.
class CmvToolCommands {
public:
    virtual ~CmvToolCommands();

    // Runs a command by data id as a menu command would: nothing when the data server says it is
    // disabled; the hourglass while it runs when wait is set.
    virtual void ExecuteCommand(std::int32_t dataId, bool wait) = 0;
    // "Stitch Image", with its questions.
    virtual void StitchImage() = 0;
    // The image browser, then the chosen files added as overlay shots.
    virtual void LoadImagesWithMask() = 0;
};

class CmvToolController : public CqdToolController {
public:
    // Builds and registers the seven tools.
    CmvToolController();
    ~CmvToolController() override;

    std::string_view GetToolClass() const override { return "CmvToolController"; }

    // While the mosaic kernel is busy rendering no tool is chosen: an event that would start an
    // interaction goes to no tool; a running interaction keeps its tool.
    void ChooseTarget(const CqdToolEvent& event) override;
    // Makes the registered tool of the class the current one until it is released, sticky when
    // temporary is set (mode 6) and for one interaction otherwise (mode 7). While the mosaic
    // kernel is busy rendering: true, and nothing changes. False for a class never registered.
    bool ForceTool(std::string_view toolClass, bool temporary);

    // The document's composite kernel: the data server, when it is one.
    CmvkKernel* GetKernel() const;

    // The document's 3D view (set by the view itself when it is given this controller).
    void Set3DView(Cmv3DView* view) { m_3DView = view; }
    Cmv3DView* Get3DView() const { return m_3DView; }

    // The frame's command handler, not owned; without one, commands run straight through the
    // data server, stitching is the plain stitch command and loading images does nothing.
    void SetCommands(CmvToolCommands* commands) { m_commands = commands; }
    CmvToolCommands* GetCommands() const { return m_commands; }
    void ExecuteCommand(std::int32_t dataId, bool wait);
    void StitchImage();
    void LoadImagesWithMask();

private:
    Cmv3DView* m_3DView = nullptr;
    CmvToolCommands* m_commands = nullptr;
};
