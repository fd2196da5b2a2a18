/*
 * Sets up the tools, keeps new interactions from starting during a render, and carries the tools'
 * commands to the frame or straight to the kernel. ChooseTarget and ForceTool both ask IsBusy
 * before they hand over to the core controller. Commands go to the handler when one is set;
 * otherwise the kernel found through the data server runs them.
 */
#include "app/CmvToolController.h"

#include <memory>

#include "app/CmvToolDefault.h"
#include "app/CmvToolPan.h"
#include "app/CmvToolRoll.h"
#include "app/CmvToolRollShot.h"
#include "app/CmvToolSelect.h"
#include "app/CmvToolZoom.h"
#include "app/CmvToolZoomShot.h"
#include "kernels/CmosKernel.h"
#include "kernels/CmvkKernel.h"
#include "toolkit/CtkApplication.h"

CmvToolCommands::~CmvToolCommands() = default;

CmvToolController::CmvToolController() {
    SetDefaultTool(std::make_unique<CmvToolDefault>());
    AddAutoTool(std::make_unique<CmvToolPan>());
    AddAutoTool(std::make_unique<CmvToolRoll>());
    AddAutoTool(std::make_unique<CmvToolZoom>());
    AddAutoTool(std::make_unique<CmvToolSelect>());
    AddAutoTool(std::make_unique<CmvToolRollShot>());
    AddAutoTool(std::make_unique<CmvToolZoomShot>());
}

CmvToolController::~CmvToolController() {
    // The pointer is cleared directly because Set would erase the link from the set this loop is
    // walking.
    for (CmvToolControllerLink* link : m_links) link->m_controller = nullptr;
}

void CmvToolControllerLink::Set(CmvToolController* controller) {
    // The link leaves the old controller's set before the pointer changes, so no controller keeps
    // a link that has moved on. Null only detaches, which is what the link's destructor relies on.
    if (m_controller) m_controller->m_links.erase(this);
    m_controller = controller;
    if (controller) controller->m_links.insert(this);
}

CmvkKernel* CmvToolController::GetKernel() const { return dynamic_cast<CmvkKernel*>(GetDataServer()); }

bool CmvToolController::IsBusy() const {
    const CmosKernel* kernel = m_mosaicKernel;
    // A kernel given by SetMosaicKernel takes precedence; with neither kernel the controller
    // counts as not busy.
    if (!kernel) kernel = GetKernel();
    return kernel && kernel->IsBusyRendering();
}

void CmvToolController::ChooseTarget(const CqdToolEvent& event) {
    if (IsBusy()) {
        // A forced tool or a running interaction keeps its tool; nothing else gets one.
        if (GetState() == StateIdle) SetTarget(std::string_view());
        return;
    }
    CqdToolController::ChooseTarget(event);
}

bool CmvToolController::ForceTool(std::string_view toolClass, bool temporary) {
    if (IsBusy()) return true;
    // The core call takes a sticky flag, the opposite of temporary, hence the negation.
    return BeginTemporaryTool(toolClass, !temporary);
}

void CmvToolController::ReleaseTool() {
    // The latched tool is ended first; only when that call returns false is a tool forced for one
    // interaction ended.
    if (!EndTemporaryTool(true)) EndTemporaryTool(false);
}

bool CmvToolController::IsCurrentTool(std::string_view toolClass) const {
    return FindTool(toolClass) != nullptr && IsTarget(toolClass);
}

void CmvToolController::ExecuteCommand(std::int32_t dataId, bool wait) {
    if (m_commands) {
        m_commands->ExecuteCommand(dataId, wait);
        return;
    }
    CmvkKernel* kernel = GetKernel();
    // Returning before the wait cursor begins keeps its begin and end calls paired.
    if (!kernel || !kernel->IsCommandEnabled(dataId, -1)) return;
    if (wait) CtkApplication::BeginWaitCursor();
    kernel->RunCommand(dataId, -1);
    if (wait) CtkApplication::EndWaitCursor();
}

// Without a handler, ExecuteCommand finds none either and takes its kernel path.
void CmvToolController::StitchImage() {
    if (m_commands)
        m_commands->StitchImage();
    else
        ExecuteCommand(CmosKernel::kStitchShotsCommand, true);
}

void CmvToolController::LoadImagesWithMask() {
    if (m_commands) m_commands->LoadImagesWithMask();
}
