/*
 * Matches input events against a tool's bindings and gives tools their way to the controller,
 * kernel, 3D view and camera. Each lookup yields null when a link in the chain is absent, so
 * callers must test the result.
 */
#include "app/CmvTool.h"

#include "app/Cmv3DView.h"
#include "app/CmvToolController.h"

// The first matching binding in the order of m_bindings wins. Its id stays in m_matchedBinding
// until the next call, and -1 there means no match.
bool CmvTool::Accepts(const CqdToolEvent& event) {
    m_matchedBinding = -1;
    for (const auto& [id, description] : m_bindings) {
        if (description.Matches(event)) {
            m_matchedBinding = id;
            return true;
        }
    }
    return false;
}

CmvToolController* CmvTool::GetToolController() const { return dynamic_cast<CmvToolController*>(GetController()); }

CmvkKernel* CmvTool::GetKernel() const {
    CmvToolController* controller = GetToolController();
    return controller ? controller->GetKernel() : nullptr;
}

Cmv3DView* CmvTool::Get3DView() const {
    CmvToolController* controller = GetToolController();
    return controller ? controller->Get3DView() : nullptr;
}

CqdCameraParameters* CmvTool::ViewingCameraOf(CqdPane* pane) {
    // A Cmv3DView without a viewing camera ends the search with null; it is not tried as a
    // CmvGLView below.
    if (auto* view3D = dynamic_cast<Cmv3DView*>(pane))
        return view3D->HasViewingCamera() ? &view3D->GetViewingCamera() : nullptr;
    if (auto* view = dynamic_cast<CmvGLView*>(pane)) return &view->GetViewingCamera();
    return nullptr;
}
