/*
 * Routes the events of a pane to one target tool and keeps that target stable while an interaction
 * runs. Presses, double clicks, wheel turns and key presses go through ChooseTarget, which sets
 * the target and the interaction pane; the other handlers use the target already set. ResetTarget
 * closes the interaction and falls back to the selected or default tool. The state decides whether
 * a target may be replaced, and the held key ties key repeats and releases to the press that began
 * them. The target and the current and selected tools are plain pointers into the owned tools, so
 * Forget must run before a single tool is deleted.
 */
#include "core/CqdToolController.h"

#include "core/CqdToolEvent.h"

CqdToolController::CqdToolController() = default;

CqdToolController::~CqdToolController() {
    // Tools may look at the controller while they are destroyed; nothing may point at them then.
    m_selectedTool = m_currentAutoTool = m_currentSecondaryTool = m_target = nullptr;
    // Emptied here, not left to member destruction, so the controller's fields still exist when a
    // tool's destructor reads them.
    m_defaultTool.reset();
    m_tools.clear();
    m_autoTools.clear();
    m_secondaryTools.clear();
}

std::string_view CqdToolController::GetToolClass() const { return "CqdToolController"; }

// --- registries -------------------------------------------------------------------------------

bool CqdToolController::Register(Registry& registry, std::unique_ptr<CqdTool> tool) {
    if (!tool) return false;
    std::string toolClass(tool->GetToolClass());
    // On a duplicate class the registered tool stays and the new one is destroyed with the
    // parameter.
    if (registry.count(toolClass)) return false;
    tool->SetController(this);
    registry.emplace(std::move(toolClass), std::move(tool));
    return true;
}

bool CqdToolController::Unregister(Registry& registry, std::string_view toolClass) {
    auto it = registry.find(toolClass);
    if (it == registry.end()) return false;
    // Taken out of the map before deletion, so the registry no longer lists the tool when
    // DeleteTool runs.
    CqdTool* tool = it->second.release();
    registry.erase(it);
    Forget(tool);
    DeleteTool(tool);
    return true;
}

CqdTool* CqdToolController::Find(const Registry& registry, std::string_view toolClass) {
    // The registry's std::less<> compares a string_view with the keys directly, without building a
    // string.
    auto it = registry.find(toolClass);
    return it == registry.end() ? nullptr : it->second.get();
}

// The map is sorted by class name, so when several tools accept the event, the name that sorts
// first wins, whatever the order of registration.
CqdTool* CqdToolController::FirstAccepting(const Registry& registry, const CqdToolEvent& event) {
    for (const auto& [name, tool] : registry)
        if (tool->Accepts(event)) return tool.get();
    return nullptr;
}

// Leaves the target null if it was this tool; the event handlers therefore test the target before
// each use.
void CqdToolController::Forget(const CqdTool* tool) {
    if (m_selectedTool == tool) m_selectedTool = nullptr;
    if (m_currentAutoTool == tool) m_currentAutoTool = nullptr;
    if (m_currentSecondaryTool == tool) m_currentSecondaryTool = nullptr;
    if (m_target == tool) m_target = nullptr;
}

// Receives a tool already released from its unique_ptr, so an override takes over its ownership.
void CqdToolController::DeleteTool(CqdTool* tool) { delete tool; }

void CqdToolController::SetDefaultTool(std::unique_ptr<CqdTool> tool) {
    // Must come before the assignment below, which destroys the old default tool.
    if (m_defaultTool) Forget(m_defaultTool.get());
    if (tool) tool->SetController(this);
    m_defaultTool = std::move(tool);
    ResetTarget();
}

void CqdToolController::DeleteDefaultTool() {
    if (!m_defaultTool) return;
    Forget(m_defaultTool.get());
    // release empties m_defaultTool before DeleteTool is entered.
    DeleteTool(m_defaultTool.release());
}

bool CqdToolController::AddTool(std::unique_ptr<CqdTool> tool) { return Register(m_tools, std::move(tool)); }
bool CqdToolController::AddAutoTool(std::unique_ptr<CqdTool> tool) { return Register(m_autoTools, std::move(tool)); }
bool CqdToolController::AddSecondaryTool(std::unique_ptr<CqdTool> tool) {
    return Register(m_secondaryTools, std::move(tool));
}
bool CqdToolController::RemoveTool(std::string_view toolClass) { return Unregister(m_tools, toolClass); }
bool CqdToolController::RemoveAutoTool(std::string_view toolClass) { return Unregister(m_autoTools, toolClass); }
bool CqdToolController::RemoveSecondaryTool(std::string_view toolClass) {
    return Unregister(m_secondaryTools, toolClass);
}
bool CqdToolController::HasTool(std::string_view toolClass) const { return Find(m_tools, toolClass) != nullptr; }
bool CqdToolController::HasAutoTool(std::string_view toolClass) const {
    return Find(m_autoTools, toolClass) != nullptr;
}
bool CqdToolController::HasSecondaryTool(std::string_view toolClass) const {
    return Find(m_secondaryTools, toolClass) != nullptr;
}

CqdTool* CqdToolController::FindTool(std::string_view toolClass) const {
    // The default tool is in no registry, so its class is compared directly.
    if (m_defaultTool && m_defaultTool->GetToolClass() == toolClass) return m_defaultTool.get();
    if (CqdTool* tool = Find(m_tools, toolClass)) return tool;
    if (CqdTool* tool = Find(m_secondaryTools, toolClass)) return tool;
    return Find(m_autoTools, toolClass);
}

// --- selection and target ---------------------------------------------------------------------

bool CqdToolController::SelectTool(std::string_view toolClass) {
    CqdTool* tool = Find(m_tools, toolClass);
    if (!tool) {
        m_selectedTool = nullptr;
        return false;
    }
    CqdTool* previous = m_selectedTool;
    // DeselectTool also returns false when nothing is selected, so it is asked only if there is a
    // previous tool. If that tool refuses, the selection stays as it was.
    if (previous && !DeselectTool()) return false;
    m_selectedTool = tool;
    // The target follows the selection only if it was the replaced tool; a default or temporary
    // target stays.
    if (previous && previous == m_target) m_target = tool;
    tool->OnSelect();
    return true;
}

bool CqdToolController::DeselectTool() {
    if (!m_selectedTool || !m_selectedTool->CanDeselect()) return false;
    m_selectedTool->OnDeselect();
    m_selectedTool = nullptr;
    return true;
}

// An unknown class clears the target. The interaction state is left alone.
bool CqdToolController::SetTarget(std::string_view toolClass) {
    m_target = FindTool(toolClass);
    return m_target != nullptr;
}

bool CqdToolController::IsTarget(std::string_view toolClass) const {
    return m_target && m_target->GetToolClass() == toolClass;
}

// With a selected tool the interaction pane is kept, so GetToolForPane goes on answering for it;
// falling back to the default tool clears the pane. A one-shot temporary tool ends here, because
// its state becomes idle.
void CqdToolController::ResetTarget() {
    if (m_state == StateStickyTemporary) return;
    m_state = StateIdle;
    if (m_selectedTool) {
        m_target = m_selectedTool;
    } else {
        m_target = m_defaultTool.get();
        m_interactionPane = nullptr;
    }
}

// An unknown class changes nothing. The temporary states 6 and 7 lie outside the range 2 to 5 of
// InInteraction, so ChooseTarget handles them by a separate test.
bool CqdToolController::BeginTemporaryTool(std::string_view toolClass, bool sticky) {
    CqdTool* tool = FindTool(toolClass);
    if (!tool) return false;
    m_target = tool;
    m_state = sticky ? StateStickyTemporary : StateOneShotTemporary;
    return true;
}

bool CqdToolController::EndTemporaryTool(bool sticky) {
    // The argument must match the kind that is running: ending a one-shot tool with sticky set
    // returns false and leaves it on.
    if (m_state != (sticky ? StateStickyTemporary : StateOneShotTemporary)) return false;
    // Must be set first, since ResetTarget returns at once in the sticky state.
    m_state = StateIdle;
    ResetTarget();
    return true;
}

// Holds until ChooseTarget next picks the automatic tools.
bool CqdToolController::SetCurrentAutoTool(std::string_view toolClass) {
    m_currentAutoTool = Find(m_autoTools, toolClass);
    return m_currentAutoTool != nullptr;
}

bool CqdToolController::SetCurrentSecondaryTool(std::string_view toolClass) {
    m_currentSecondaryTool = Find(m_secondaryTools, toolClass);
    return m_currentSecondaryTool != nullptr;
}

CqdTool* CqdToolController::ChooseSecondaryTool(const CqdToolEvent& event) {
    return FirstAccepting(m_secondaryTools, event);
}

CqdTool* CqdToolController::ChooseAutoTool(const CqdToolEvent& event) { return FirstAccepting(m_autoTools, event); }

void CqdToolController::ChooseTarget(const CqdToolEvent& event) {
    // A running interaction of a non-default tool keeps its target to the end, whatever the
    // modifiers do meanwhile.
    if (InInteraction() && m_target != m_defaultTool.get()) return;
    m_currentAutoTool = ChooseAutoTool(event);
    m_currentSecondaryTool = ChooseSecondaryTool(event);
    m_interactionPane = event.GetPane();
    // A temporary tool stays the target, but the pane and the current automatic tools above are
    // still updated.
    if (InTemporaryTool()) return;
    if (m_currentAutoTool) {
        m_target = m_currentAutoTool;
    } else if (m_currentSecondaryTool) {
        m_target = m_currentSecondaryTool;
    } else if (m_selectedTool && (!m_defaultTool || m_selectedTool->Accepts(event))) {
        m_target = m_selectedTool;
    } else if (m_defaultTool && m_defaultTool->Accepts(event)) {
        m_target = m_defaultTool.get();
    } else {
        m_target = nullptr;
        m_state = StateIdle;
        m_interactionPane = nullptr;
    }
}

// Stops at the second accepting tool. No accepting tool also counts as unambiguous.
bool CqdToolController::IsKeyUnambiguous(const CqdToolEvent& event) {
    int accepting = 0;
    for (const auto& [name, tool] : m_autoTools)
        if (tool->Accepts(event) && ++accepting > 1) return false;
    return true;
}

// --- events -----------------------------------------------------------------------------------

bool CqdToolController::Accepts(const CqdToolEvent& event) {
    for (const auto& [name, tool] : m_tools)
        if (tool->Accepts(event)) return true;
    return m_defaultTool && m_defaultTool->Accepts(event);
}

int CqdToolController::GetCursor(const CqdToolEvent& event) {
    if (m_cursorPreview && !event.IsButtonDown() && (!m_target || m_target == m_defaultTool.get())) {
        // Show the cursor of the tool that a left press here would go to.
        CqdToolEvent press(event);
        press.SetFlags(event.GetFlags() | ToolEventLeftButton);
        // ChooseTarget changes the target, the current tools and the pane as for a real press;
        // ResetTarget below then puts the target back to the selected or default tool.
        ChooseTarget(press);
        const int cursor = m_target ? m_target->GetCursor(press) : -1;
        ResetTarget();
        // A negative cursor falls through to the target's answer for the real event.
        if (cursor >= 0) return cursor;
    }
    return m_target ? m_target->GetCursor(event) : -1;
}

int CqdToolController::GetContextMenu(const CqdToolEvent& event) {
    return m_target ? m_target->GetContextMenu(event) : -1;
}

void CqdToolController::OnButtonDown(const CqdToolEvent& event) {
    ChooseTarget(event);
    if (!m_target) return;
    // Only an idle controller enters StatePress. A press during a key interaction keeps StateKey,
    // so OnButtonUp can tell that the key still holds it.
    if (m_state < StatePress || m_state > StateOneShotTemporary) m_state = StatePress;
    m_target->OnButtonDown(event);
}

void CqdToolController::OnAutoRepeat(const CqdToolEvent& event) {
    if (m_target) m_target->OnAutoRepeat(event);
}

void CqdToolController::OnButtonUp(const CqdToolEvent& event) {
    if (m_target) m_target->OnButtonUp(event);
    // A key that started the interaction is still down: its release ends it.
    if (!(m_state == StateKey && m_heldKey != 0)) ResetTarget();
}

void CqdToolController::OnDoubleClick(const CqdToolEvent& event) {
    ChooseTarget(event);
    if (m_target) {
        // Lasts only for the call below, as ResetTarget returns to idle. A temporary state is kept
        // so that ResetTarget can tell sticky from one-shot.
        if (!InTemporaryTool()) m_state = StateDoubleClick;
        m_target->OnDoubleClick(event);
    }
    ResetTarget();
}

void CqdToolController::OnMove(const CqdToolEvent& event) {
    if (m_target) m_target->OnMove(event);
}

void CqdToolController::OnDrag(const CqdToolEvent& event) {
    // A forced tool drags only with the left button.
    if (InTemporaryTool() && !event.HasFlags(ToolEventLeftButton)) return;
    if (m_target) m_target->OnDrag(event);
}

void CqdToolController::OnWheel(const CqdToolEvent& event) {
    ChooseTarget(event);
    if (m_target) {
        if (!InTemporaryTool()) m_state = StateWheel;
        m_target->OnWheel(event);
    }
    ResetTarget();
}

void CqdToolController::OnKeyDown(const CqdToolEvent& event) {
    // While a key interaction of a non-default tool runs, other keys are ignored. With the default
    // tool as target, a new key replaces the held one, and only its release counts.
    if (m_heldKey != 0 && InInteraction() && m_target != m_defaultTool.get()) return;
    m_heldKey = event.GetKey();
    ChooseTarget(event);
    if (!m_target) return;
    if (m_state < StatePress || m_state > StateOneShotTemporary) m_state = StateKey;
    m_target->OnKeyDown(event);
}

void CqdToolController::OnKeyRepeat(const CqdToolEvent& event) {
    if (m_heldKey == 0 || event.GetKey() != m_heldKey) return;
    if (m_target) m_target->OnKeyRepeat(event);
}

void CqdToolController::OnKeyUp(const CqdToolEvent& event) {
    if (m_heldKey == 0 || event.GetKey() != m_heldKey) return;
    if (m_target) m_target->OnKeyUp(event);
    // With a button still down the interaction goes on. Clearing the held key below then lets
    // OnButtonUp end it.
    if (!event.IsButtonDown()) ResetTarget();
    m_heldKey = 0;
}

CqdTool* CqdToolController::GetToolForPane(CqdPane* pane) {
    // The test for a null pane matters because m_interactionPane is null when no pane is recorded,
    // and the two would match.
    return pane && pane == m_interactionPane ? m_target : nullptr;
}

bool CqdToolController::HasAutoRepeat() const {
    // The qualified call reads the controller's own flag; an unqualified one would come back to
    // this override without end.
    return m_target ? m_target->HasAutoRepeat() : CqdTool::HasAutoRepeat();
}

int CqdToolController::GetRepeatDelay() const {
    return m_target ? m_target->GetRepeatDelay() : CqdTool::GetRepeatDelay();
}

int CqdToolController::GetRepeatInterval() const {
    return m_target ? m_target->GetRepeatInterval() : CqdTool::GetRepeatInterval();
}
