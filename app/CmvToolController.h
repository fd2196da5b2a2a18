// The document's tool controller: every view of the program hands its events to it, and it gives
// each event to the tool whose bindings match. It builds the program's tools once: the default
// tool (keyboard shortcuts, context menus), then the pan, roll, zoom, selection, shot-roll and
// shot-zoom tools, and keeps events from reaching any tool while the mosaic kernel prepares or
// renders an export or a preview.
//
// How the document and its frame wire it:
//     controller.SetDataServer(&kernel);      // the composite kernel: the tools' way to the project
//     controller.SetCommands(&commandHandler); // the frame's commands the keys run (may stay unset)
//     controller.SetMosaicKernel(&kernel);     // whose busy flag is asked (else the data server's)
//     view3D->SetToolController(&controller); // every view; the 3D view becomes Get3DView()
// A view holds the controller through a link (CmvToolControllerLink) that the controller clears
// when it goes first: the document and the frame may end in either order.
//
// The core controller names some operations differently from the program's tool design; in this
// folder the design's names stand for these core ones:
//     AddTool (asked per event)           CqdToolController::AddAutoTool
//     ChooseTool (per-event choice)       CqdToolController::ChooseTarget
//     forced, temporary                   BeginTemporaryTool(class, sticky = false): one interaction
//     forced, toggled                     BeginTemporaryTool(class, sticky = true): until ReleaseTool, so
//                                         that the pan, roll and zoom buttons latch
//     OnButtonRepeat, OnMouseMove         OnAutoRepeat, OnMove
//     Draw2DOverlay, GetOverlayTool       Draw, GetToolForPane
//     WantsAutoRepeat, WantsCapture       HasAutoRepeat, CapturesPointer
//     IsSceneRedrawn (full-repaint flag)  PaintsUnder
//     event HasKeyCode, IsCharacter       CqdToolEvent::IsKey, CqdToolEvent::IsChar
//     pane InvalidateAll                  CqdPane::Invalidate
#pragma once

#include <cstdint>
#include <set>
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

class CmosKernel;
class CmvToolController;

// How a view holds the document's tool controller: the link forgets the controller when the
// controller is destroyed, and the controller forgets the link when the link is.
class CmvToolControllerLink {
public:
    CmvToolControllerLink() = default;
    CmvToolControllerLink(const CmvToolControllerLink&) = delete;
    CmvToolControllerLink& operator=(const CmvToolControllerLink&) = delete;
    ~CmvToolControllerLink() { Set(nullptr); }

    void Set(CmvToolController* controller);
    CmvToolController* Get() const { return m_controller; }

private:
    friend class CmvToolController;
    CmvToolController* m_controller = nullptr;
};

class CmvToolController : public CqdToolController {
public:
    // The tool classes the view commands force.
    static constexpr std::string_view kPanTool = "CmvToolPan";
    static constexpr std::string_view kRollTool = "CmvToolRoll";
    static constexpr std::string_view kZoomTool = "CmvToolZoom";

    // Builds and registers the seven tools.
    CmvToolController();
    ~CmvToolController() override;

    std::string_view GetToolClass() const override { return "CmvToolController"; }

    // While the mosaic kernel is busy rendering no tool is chosen: an event that would start an
    // interaction goes to no tool; a running interaction keeps its tool.
    void ChooseTarget(const CqdToolEvent& event) override;
    // Makes the registered tool of the class the current one: for one interaction when temporary,
    // else until ReleaseTool. While the mosaic kernel is busy rendering: true, and nothing
    // changes. False for a class never registered.
    bool ForceTool(std::string_view toolClass, bool temporary);
    // Ends a forced tool: the tool that was current before, or the default tool.
    void ReleaseTool();
    // Whether a tool of the class is registered and is the current one.
    bool IsCurrentTool(std::string_view toolClass) const;
    // The kernel whose busy flag is asked; without one, the data server's mosaic kernel.
    void SetMosaicKernel(const CmosKernel* kernel) { m_mosaicKernel = kernel; }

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
    friend class CmvToolControllerLink;
    bool IsBusy() const;

    std::set<CmvToolControllerLink*> m_links;
    const CmosKernel* m_mosaicKernel = nullptr;
    Cmv3DView* m_3DView = nullptr;
    CmvToolCommands* m_commands = nullptr;
};
