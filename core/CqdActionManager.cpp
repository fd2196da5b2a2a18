#include "core/CqdActionManager.h"

#include <algorithm>
#include <utility>

#include "core/CqdPublisher.h"

CqdActionManager::CqdActionManager(uint32_t historyLimit) : m_historyLimit(historyLimit) {}

CqdActionManager::~CqdActionManager() {
    ClearHistory();
    m_pending.reset();
}

void CqdActionManager::Do(CqdAction* raw, bool immediate) {
    if (raw == nullptr) return;

    if (immediate && raw != m_pending.get()) {
        std::unique_ptr<CqdAction> action(raw);
        action->SetOwner(m_owner);
        action->Prepare(false);
        action->SetState(kActionPrepared);
        action->Do();
        action->SetState(kActionDone);
        // An immediate action never clears the history, whatever Complete answers.
        action->Finish();
        return;
    }

    if (raw != m_pending.get()) {
        const int32_t state = raw->GetState();
        // An action that is neither new nor the pending one is not ours to take: it is already
        // recorded or finished, and taking it would destroy it twice.
        if (state != kActionNew && state != kActionNewPending) return;
        // Replacing the pending action would lose a change that is already done; it is
        // recorded first so that it can still be undone.
        if (m_pending) CommitPendingAction();
        if (m_groupDepth == 0) ++m_groupCounter;
        raw->SetGroupId(m_groupCounter);
        raw->SetMacroId(m_macroCounter);
        raw->SetOwner(m_owner);
        m_pending.reset(raw);
    }

    // The action may hand over further actions while it runs, which records it; it then
    // belongs to the undo stack and keeps the state recording gave it.
    CqdAction* action = m_pending.get();
    switch (action->GetState()) {
        case kActionNew:
            Record(std::move(m_pending));
            break;
        case kActionNewPending:
            action->Prepare(false);
            action->SetState(kActionPrepared);
            action->Do();
            if (m_pending.get() == action) action->SetState(kActionDone);
            break;
        case kActionPrepared:
        case kActionDone:
            // The pending interactive change runs again with its updated values.
            action->Do();
            if (m_pending.get() == action) action->SetState(kActionDone);
            break;
        default:
            break;
    }
}

void CqdActionManager::Record(std::unique_ptr<CqdAction> action) {
    for (;;) {
        switch (action->GetState()) {
            case kActionNew:
                action->Prepare(false);
                action->SetState(kActionPrepared);
                action->Do();
                action->SetState(kActionDone);
                [[fallthrough]];
            case kActionPrepared:
            case kActionDone:
                action->Finish();
                continue;
            case kActionToRecord: {
                m_redo.clear();
                const int32_t groupId = action->GetGroupId();
                CqdAction* recorded = action.get();
                m_undo.push_back(std::move(action));
                if (m_undo.size() > m_historyLimit) {
                    // Drop the oldest whole group, never the one being recorded: a group is
                    // undone as one command and must not lose its older half.
                    const int32_t oldest = m_undo.front()->GetGroupId();
                    if (oldest != groupId) {
                        while (!m_undo.empty() && m_undo.front()->GetGroupId() == oldest) m_undo.pop_front();
                    }
                }
                PublishActionNotifier(recorded);
                return;
            }
            case kActionToClearHistory:
                m_redo.clear();
                m_undo.clear();
                PublishActionNotifier(action.get());
                return;
            default:
                // Discarded, or never run: no entry.
                return;
        }
    }
}

void CqdActionManager::CommitPendingAction(int) {
    if (m_pending) Record(std::move(m_pending));
}

void CqdActionManager::CancelPendingAction(int) { WithdrawPendingAction(); }

void CqdActionManager::WithdrawPendingAction() {
    std::unique_ptr<CqdAction> pending = std::move(m_pending);
    if (pending) pending->Undo();
}

void CqdActionManager::BeginGroup(const CqdString& name) {
    if (m_groupDepth == 0) ++m_groupCounter;
    ++m_groupDepth;
    if (!name.IsEmpty() && !HasGroupName(m_groupCounter)) SetGroupName(m_groupCounter, name);
}

void CqdActionManager::EndGroup() {
    // An unpaired end must not leave a negative depth, which would stop new groups from
    // getting their own id.
    if (m_groupDepth > 0) --m_groupDepth;
}

void CqdActionManager::CancelGroup() {
    if (m_groupDepth < 1) return;
    m_groupDepth = 0;
    // The pending change is already done: undo it too, or it would stay in the project with
    // no history entry.
    WithdrawPendingAction();
    if (m_macroOpen) CancelMacro();
    UndoGroup(m_groupCounter, true);
}

int32_t CqdActionManager::BeginMacro() {
    m_macroOpen = true;
    return ++m_macroCounter;
}

void CqdActionManager::EndMacro() { m_macroOpen = false; }

void CqdActionManager::CancelMacro() {
    m_macroOpen = false;
    WithdrawPendingAction();
    UndoMacro(m_macroCounter);
}

void CqdActionManager::ClearHistory() {
    m_groupCounter = 0;
    m_macroCounter = 0;
    m_groupDepth = 0;
    m_macroOpen = false;
    m_undo.clear();
    m_redo.clear();
    m_groupNames.clear();
}

void CqdActionManager::DropOldest(Stack& stack, std::size_t count) {
    for (std::size_t i = 0; i < count && !stack.empty(); ++i) stack.pop_front();
}

void CqdActionManager::SetHistoryLimit(uint32_t limit) {
    if (m_undo.size() > limit) DropOldest(m_undo, m_undo.size() - limit);
    if (m_redo.size() > limit) DropOldest(m_redo, m_redo.size() - limit);
    m_historyLimit = limit;
}

void CqdActionManager::UndoNewest(bool discard) {
    std::unique_ptr<CqdAction> action = std::move(m_undo.back());
    m_undo.pop_back();
    action->Undo();
    PublishActionNotifier(action.get());
    if (!discard) m_redo.push_back(std::move(action));
}

void CqdActionManager::RedoNewest() {
    std::unique_ptr<CqdAction> action = std::move(m_redo.back());
    m_redo.pop_back();
    action->Redo();
    PublishActionNotifier(action.get());
    m_undo.push_back(std::move(action));
}

void CqdActionManager::Undo(int count, bool discard) {
    count = std::min(count, GetUndoCount());
    for (int i = 0; i < count; ++i) UndoNewest(discard);
}

void CqdActionManager::UndoGroup(int32_t groupId, bool discard) {
    if (m_undo.empty()) return;
    if (groupId == 0) {
        groupId = m_undo.back()->GetGroupId();
        if (groupId == 0) {
            UndoNewest(discard);
            return;
        }
    }
    const std::size_t entries = m_undo.size();
    for (std::size_t i = 0; i < entries && !m_undo.empty() && m_undo.back()->GetGroupId() == groupId; ++i) {
        UndoNewest(discard);
    }
}

void CqdActionManager::UndoMacro(int32_t macroId) {
    if (m_undo.empty() || m_groupDepth != 1) return;
    while (!m_undo.empty() && m_undo.back()->GetMacroId() == macroId) UndoNewest(true);
}

void CqdActionManager::Redo(int count) {
    count = std::min(count, GetRedoCount());
    for (int i = 0; i < count; ++i) RedoNewest();
}

void CqdActionManager::RedoGroup() {
    if (m_redo.empty()) return;
    const int32_t groupId = m_redo.back()->GetGroupId();
    if (groupId == 0) {
        RedoNewest();
        return;
    }
    while (!m_redo.empty() && m_redo.back()->GetGroupId() == groupId) RedoNewest();
}

void CqdActionManager::SetGroupName(int32_t groupId, const CqdString& name) { m_groupNames[groupId] = name; }

bool CqdActionManager::HasGroupName(int32_t groupId) const { return m_groupNames.count(groupId) != 0; }

void CqdActionManager::CollectDescriptions(std::vector<CqdString>& texts, const Stack& stack, int maxCount) const {
    int appended = 0;
    auto it = stack.begin();
    while (it != stack.end()) {
        const int32_t groupId = (*it)->GetGroupId();
        auto name = m_groupNames.find(groupId);
        const bool named = name != m_groupNames.end();
        CqdString text = named ? name->second : CqdString();
        for (; it != stack.end() && (*it)->GetGroupId() == groupId; ++it) {
            if (named) continue;
            const CqdString description = (*it)->GetDescription();
            text = text.IsEmpty() ? description : text + CqdString(" + ") + description;
        }
        texts.push_back(text);
        if (maxCount != -1 && ++appended >= maxCount) return;
    }
}

void CqdActionManager::GetUndoDescriptions(std::vector<CqdString>& texts, int maxCount) const {
    CollectDescriptions(texts, m_undo, maxCount);
}

void CqdActionManager::GetRedoDescriptions(std::vector<CqdString>& texts, int maxCount) const {
    CollectDescriptions(texts, m_redo, maxCount);
}

void CqdActionManager::PublishActionNotifier(CqdAction* action) {
    CqdActionNotifier notifier(action);
    CqdPublisher::Publish(notifier);
}
