// The base of every kernel: the non-visual half of a feature that serves values and commands
// to widgets by id, turns user requests into undoable actions and publishes notifiers. A kernel
// is inert until attached: Attach registers its id ranges with the data server and connects it
// to its owner, the main kernel, through which every kernel reaches the one project database
// and the one undo history.
#pragma once

#include <cstdint>
#include <mutex>

#include "core/CqdActionHandler.h"
#include "core/CqdDataServerPart.h"
#include "core/CqdPublisher.h"
#include "core/CqdString.h"

class CqdAction;
class CqdActionManager;
class CqdDatabase;
class CqdPreferencesKernel;

class CqdSubKernel : public CqdDataServerPart, public CqdPublisher, public virtual CqdActionHandler {
public:
    CqdSubKernel() = default;
    ~CqdSubKernel() override = default;

    // Stores the owner and the preferences kernel, sets the data server and registers the
    // kernel's ids. The owner is the main kernel; it is attached to itself.
    virtual void Attach(CqdSubKernel* owner, CqdDataServer* server, CqdPreferencesKernel* preferences);

    // Registers every id strictly between each pair of bounds: groups, data ids, commands.
    void RegisterIdRanges(int32_t groupLow, int32_t groupHigh, int32_t dataLow, int32_t dataHigh, int32_t commandLow,
                          int32_t commandHigh);

    CqdSubKernel* GetOwner() const { return m_owner; }
    bool IsAttached() const { return m_owner != nullptr; }
    CqdPreferencesKernel* GetPreferencesKernel() const { return m_preferencesKernel; }
    // The preferences kernel's current record. A template only so that this header need not
    // know the preferences kernel: the call is resolved where it is made.
    template <class Kernel = CqdPreferencesKernel>
    decltype(auto) GetPreferences() const {
        return static_cast<Kernel*>(m_preferencesKernel)->GetPreferences();
    }

    // The main kernel answers these with its own members; every other kernel asks its owner.
    // Null while unattached.
    virtual CqdDatabase* GetDatabase();
    virtual CqdActionManager* GetActionManager();
    const CqdDatabase* GetConstDatabase() const;

    // Undo access, forwarded to the owner's action manager, so the actions of every kernel
    // share one history and one group counter.
    void BeginActionGroup(CqdString name);
    void EndActionGroup();
    void CancelActionGroup();
    int32_t BeginMacro();
    void EndMacro();
    void CancelMacro();
    // Hands the action over: it belongs to the manager from here on (and is destroyed at once
    // when there is none).
    void DoAction(CqdAction* action, bool immediate);
    CqdAction* GetPendingAction();
    void CommitPendingAction();
    void CancelPendingAction();

    // What the user was told of the last operation that failed: a kernel keeps the text of its
    // failure here before it publishes it, so that a caller with no one to show a prompt to (the
    // batch program) can report the failure with its reason, and knows the prompt that told it.
    // One record for the owner and all its kernels, as for the database; any thread. Empty after
    // ClearLastError until the next failure.
    CqdString GetLastError() const;
    void ClearLastError();

protected:
    void SetLastError(const CqdString& text);

private:
    CqdSubKernel* ErrorKeeper();
    const CqdSubKernel* ErrorKeeper() const;

    CqdSubKernel* m_owner = nullptr;
    CqdPreferencesKernel* m_preferencesKernel = nullptr;
    mutable std::mutex m_lastErrorMutex;
    CqdString m_lastError;
};
