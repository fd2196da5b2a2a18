// Base of every undoable change of a project. A kernel allocates an action and hands it to the
// action manager, which owns it from then on: the manager runs it (Prepare, Do, Complete), keeps
// it for Undo and Redo, and destroys it. Each concrete action names its class explicitly, since
// the undo texts are made from that name and must read the same on every build.
#pragma once

#include <cstdint>

#include "core/CqdString.h"

class CqdActionHandler;

// Where an action stands in its life.
enum ActionState : int32_t {
    kActionNew = 1,         // run and record at once
    kActionNewPending = 2,  // run and keep as the pending action
    kActionPrepared = 3,
    kActionDone = 4,
    kActionToRecord = 5,
    kActionToClearHistory = 6,
    kActionToDiscard = 7,
};

// What Complete asks the manager to do with a finished action.
enum ActionCompletion : int {
    kCompleteRecord = 0,
    kCompleteClearHistory = 1,
    kCompleteDiscard = 2,
};

class CqdAction {
public:
    CqdAction() = default;
    CqdAction(const CqdAction&) = delete;
    CqdAction& operator=(const CqdAction&) = delete;
    virtual ~CqdAction() = default;

    // The class name, for example "CqdNameElementAction".
    virtual CqdString GetClassName() const = 0;
    // The text of the name message id when there is one, else the class name without its
    // prefix and "Action", split into words: "CqdNameElementAction" reads "Name Element".
    virtual CqdString GetDescription() const;
    virtual void Prepare(bool redo);
    virtual void Do();
    // One of ActionCompletion.
    virtual int Complete(bool redo);
    virtual void Undo();
    // Prepare, Do and Complete again; Complete's answer does not matter on a redo.
    virtual void Redo();

    // Marks a new action to be kept pending when it is handed to the manager.
    void SetPending() { m_state = kActionNewPending; }
    // Completes a first run and turns Complete's answer into the state that decides the
    // action's fate.
    void Finish();

    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    CqdActionHandler* GetOwner() const { return m_owner; }
    void SetOwner(CqdActionHandler* owner) { m_owner = owner; }
    int32_t GetGroupId() const { return m_groupId; }
    void SetGroupId(int32_t groupId) { m_groupId = groupId; }
    int32_t GetMacroId() const { return m_macroId; }
    void SetMacroId(int32_t macroId) { m_macroId = macroId; }
    int32_t GetNameId() const { return m_nameId; }
    void SetNameId(int32_t nameId) { m_nameId = nameId; }

    // The words of a class name, as GetDescription makes them.
    static CqdString DescribeClassName(const CqdString& className);

private:
    CqdActionHandler* m_owner = nullptr;
    int32_t m_state = kActionNew;
    int32_t m_groupId = 0;
    int32_t m_macroId = 0;
    int32_t m_nameId = -1;
};
