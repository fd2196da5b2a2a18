// The one undo history of a project. Kernels hand it their actions (through the main kernel);
// it runs them, groups the actions of one user command so that Undo and Redo act on the whole
// group, names the groups for the menus, keeps at most a fixed number of entries, and can hold
// one pending action: done but not yet recorded, so that an interactive change can be re-run
// and then committed or cancelled as one entry. Used from one thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "core/CqdAction.h"
#include "core/CqdNotifier.h"
#include "core/CqdString.h"

class CqdActionHandler;

// Published after every record, undo and redo. It keeps the type id of the notifier base, so
// it reaches nobody: the history has no listeners of its own.
class CqdActionNotifier : public CqdNotifier {
public:
    explicit CqdActionNotifier(CqdAction* action) : m_action(action) {}
    CqdAction* GetAction() const { return m_action; }

private:
    CqdAction* m_action;
};

class CqdActionManager {
public:
    explicit CqdActionManager(uint32_t historyLimit);
    CqdActionManager(const CqdActionManager&) = delete;
    CqdActionManager& operator=(const CqdActionManager&) = delete;
    // Destroys every recorded action and the pending one.
    virtual ~CqdActionManager();

    virtual void SetOwner(CqdActionHandler* owner) { m_owner = owner; }
    virtual CqdActionHandler* GetOwner() const { return m_owner; }

    // Takes ownership of the action. A new action runs and is recorded, or kept pending when it
    // was marked so; the pending action handed over again runs its Do once more. A new action
    // arriving while another is pending first commits the pending one, so no done change is
    // ever left without a history entry. An immediate action runs once and is destroyed.
    virtual void Do(CqdAction* action, bool immediate);
    virtual CqdAction* GetPendingAction() const { return m_pending.get(); }
    virtual void CommitPendingAction(int unused = 0);
    // Undoes and destroys the pending action; nothing is recorded or published.
    virtual void CancelPendingAction(int unused = 0);

    // Groups nest; the outermost group's id is shared by every action recorded until the
    // matching EndGroup, and the first non-empty name given to it names the entry.
    virtual void BeginGroup(const CqdString& name);
    virtual void EndGroup();
    // Closes every open level, withdraws the pending action, and undoes and destroys every
    // recorded action of the current group; none reaches the redo stack.
    virtual void CancelGroup();
    virtual int32_t BeginMacro();
    virtual void EndMacro();
    // Withdraws the pending action and the actions of the current macro.
    virtual void CancelMacro();

    void ClearHistory();
    void SetHistoryLimit(uint32_t limit);
    uint32_t GetHistoryLimit() const { return m_historyLimit; }
    int GetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redo.size()); }

    void Undo(int count, bool discard);
    // Undoes the newest entries while they belong to the group; group 0 means the newest
    // entry's group.
    void UndoGroup(int32_t groupId, bool discard);
    void UndoMacro(int32_t macroId);
    void Redo(int count);
    void RedoGroup();

    // One text per run of entries of one group, oldest first; the last text is the group the
    // next Undo (or Redo) acts on. maxCount -1 collects every run.
    void GetUndoDescriptions(std::vector<CqdString>& texts, int maxCount) const;
    void GetRedoDescriptions(std::vector<CqdString>& texts, int maxCount) const;

    int32_t GetGroupDepth() const { return m_groupDepth; }
    int32_t GetCurrentGroupId() const { return m_groupCounter; }
    int32_t GetCurrentMacroId() const { return m_macroCounter; }
    bool IsMacroOpen() const { return m_macroOpen; }

private:
    using Stack = std::deque<std::unique_ptr<CqdAction>>;

    void Record(std::unique_ptr<CqdAction> action);
    void DropOldest(Stack& stack, std::size_t count);
    void SetGroupName(int32_t groupId, const CqdString& name);
    bool HasGroupName(int32_t groupId) const;
    void CollectDescriptions(std::vector<CqdString>& texts, const Stack& stack, int maxCount) const;
    void PublishActionNotifier(CqdAction* action);
    void UndoNewest(bool discard);
    void RedoNewest();
    void WithdrawPendingAction();

    uint32_t m_historyLimit;
    int32_t m_groupDepth = 0;
    bool m_macroOpen = false;
    int32_t m_groupCounter = 0;
    int32_t m_macroCounter = 0;
    CqdActionHandler* m_owner = nullptr;
    std::unique_ptr<CqdAction> m_pending;
    std::map<int32_t, CqdString> m_groupNames;
    Stack m_undo;  // oldest at the front
    Stack m_redo;  // the next to redo at the back
};
