// The document's tool controller: the one controller every view of Merivane hands its events to.
// While the mosaic kernel prepares or renders an export no tool is chosen for a new interaction,
// and forcing a tool does nothing. The pan, roll and zoom commands force their tool by class name
// until the next press of the same command releases it.
#pragma once

#include <string_view>

#include "core/CqdToolController.h"

class CmosKernel;

class CmvToolController : public CqdToolController {
public:
    // The tool classes the view commands force.
    static constexpr std::string_view kPanTool = "CmvToolPan";
    static constexpr std::string_view kRollTool = "CmvToolRoll";
    static constexpr std::string_view kZoomTool = "CmvToolZoom";

    CmvToolController();
    ~CmvToolController() override;

    // The kernel whose busy flag is asked; null (never busy) until the document sets it.
    void SetMosaicKernel(const CmosKernel* kernel) { m_mosaicKernel = kernel; }

    // No new target while the kernel is busy rendering.
    void ChooseTarget(const CqdToolEvent& event) override;
    // Makes the registered tool of the class current until it is released: for one interaction
    // when temporary, else until ReleaseTool. True while busy rendering (nothing is done), else
    // whether such a tool is registered.
    bool ForceTool(std::string_view toolClass, bool temporary);
    // Ends a forced tool: the tool that was current before, or the default tool.
    void ReleaseTool();
    // Whether a tool of the class is registered and is the current one.
    bool IsCurrentTool(std::string_view toolClass) const;

private:
    bool IsBusy() const;

    const CmosKernel* m_mosaicKernel = nullptr;
};
