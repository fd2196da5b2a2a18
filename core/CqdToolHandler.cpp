/*
 * Answers each query through the other, narrowing a tool to a controller by dynamic_cast, which
 * gives null when the tool is of another kind.
 */
#include "core/CqdToolHandler.h"

#include "core/CqdToolController.h"

CqdToolHandler::~CqdToolHandler() = default;

CqdTool* CqdToolHandler::GetTool() {
    if (m_resolving) return nullptr;
    m_resolving = true;
    CqdTool* tool = GetToolController();
    m_resolving = false;
    return tool;
}

CqdToolController* CqdToolHandler::GetToolController() {
    if (m_resolving) return nullptr;
    m_resolving = true;
    auto* controller = dynamic_cast<CqdToolController*>(GetTool());
    m_resolving = false;
    return controller;
}
