#include "app/CmvToolController.h"

#include "kernels/CmosKernel.h"

CmvToolController::CmvToolController() = default;

CmvToolController::~CmvToolController() = default;

bool CmvToolController::IsBusy() const { return m_mosaicKernel && m_mosaicKernel->IsBusyRendering(); }

void CmvToolController::ChooseTarget(const CqdToolEvent& event) {
    if (IsBusy()) return;
    CqdToolController::ChooseTarget(event);
}

bool CmvToolController::ForceTool(std::string_view toolClass, bool temporary) {
    if (IsBusy()) return true;
    return BeginTemporaryTool(toolClass, !temporary);
}

void CmvToolController::ReleaseTool() {
    if (!EndTemporaryTool(true)) EndTemporaryTool(false);
}

bool CmvToolController::IsCurrentTool(std::string_view toolClass) const {
    return FindTool(toolClass) != nullptr && IsTarget(toolClass);
}
