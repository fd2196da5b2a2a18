/*
 * Lets each kernel reach the shared services of its main kernel by walking the owner chain.
 * Requests for the database, the action manager and the last-error record climb from owner to
 * owner until a kernel answers for itself, is its own owner or has none. The undo calls fetch the
 * manager anew each time and do nothing, or return 0 or null, when there is none.
 */
#include "core/CqdSubKernel.h"

#include "core/CqdAction.h"
#include "core/CqdActionManager.h"

// Owner, preferences and server are stored first, so that RegisterIds already finds them in place.
void CqdSubKernel::Attach(CqdSubKernel* owner, CqdDataServer* server, CqdPreferencesKernel* preferences) {
    m_preferencesKernel = preferences;
    m_owner = owner;
    SetDataServer(server);
    RegisterIds();
}

// Both bounds are exclusive: groupLow 100 and groupHigh 103 register 101 and 102. Equal or
// adjacent bounds register nothing.
void CqdSubKernel::RegisterIdRanges(int32_t groupLow, int32_t groupHigh, int32_t dataLow, int32_t dataHigh,
                                    int32_t commandLow, int32_t commandHigh) {
    // 64-bit counting, so a bound at the end of the int range cannot make the loop overflow.
    for (int64_t id = int64_t{groupLow} + 1; id < groupHigh; ++id) RegisterGroup(static_cast<int32_t>(id));
    for (int64_t id = int64_t{dataLow} + 1; id < dataHigh; ++id) RegisterData(static_cast<int32_t>(id));
    for (int64_t id = int64_t{commandLow} + 1; id < commandHigh; ++id) RegisterCommand(static_cast<int32_t>(id));
}

CqdDatabase* CqdSubKernel::GetDatabase() {
    // A main kernel that did not answer for itself would ask itself forever.
    return m_owner && m_owner != this ? m_owner->GetDatabase() : nullptr;
}

CqdActionManager* CqdSubKernel::GetActionManager() {
    return m_owner && m_owner != this ? m_owner->GetActionManager() : nullptr;
}

// Ends at the kernel that owns itself or has no owner, so an unattached kernel keeps its own
// record.
CqdSubKernel* CqdSubKernel::ErrorKeeper() { return m_owner && m_owner != this ? m_owner->ErrorKeeper() : this; }

const CqdSubKernel* CqdSubKernel::ErrorKeeper() const {
    return m_owner && m_owner != this ? m_owner->ErrorKeeper() : this;
}

// The lock is the keeper's, not this kernel's, and the copy is made while it is held.
CqdString CqdSubKernel::GetLastError() const {
    const CqdSubKernel* keeper = ErrorKeeper();
    const std::lock_guard lock(keeper->m_lastErrorMutex);
    return keeper->m_lastError;
}

void CqdSubKernel::ClearLastError() { SetLastError(CqdString()); }

void CqdSubKernel::SetLastError(const CqdString& text) {
    CqdSubKernel* keeper = ErrorKeeper();
    const std::lock_guard lock(keeper->m_lastErrorMutex);
    keeper->m_lastError = text;
}

// GetDatabase is virtual and not const; the cast lets const callers use the same override.
const CqdDatabase* CqdSubKernel::GetConstDatabase() const { return const_cast<CqdSubKernel*>(this)->GetDatabase(); }

void CqdSubKernel::BeginActionGroup(CqdString name) {
    if (CqdActionManager* manager = GetActionManager()) manager->BeginGroup(name);
}

void CqdSubKernel::EndActionGroup() {
    if (CqdActionManager* manager = GetActionManager()) manager->EndGroup();
}

void CqdSubKernel::CancelActionGroup() {
    if (CqdActionManager* manager = GetActionManager()) manager->CancelGroup();
}

int32_t CqdSubKernel::BeginMacro() {
    CqdActionManager* manager = GetActionManager();
    return manager ? manager->BeginMacro() : 0;
}

void CqdSubKernel::EndMacro() {
    if (CqdActionManager* manager = GetActionManager()) manager->EndMacro();
}

void CqdSubKernel::CancelMacro() {
    if (CqdActionManager* manager = GetActionManager()) manager->CancelMacro();
}

// The caller must not touch the action afterwards, since without a manager it is already deleted
// on return.
void CqdSubKernel::DoAction(CqdAction* action, bool immediate) {
    if (CqdActionManager* manager = GetActionManager())
        manager->Do(action, immediate);
    else
        delete action;
}

CqdAction* CqdSubKernel::GetPendingAction() {
    CqdActionManager* manager = GetActionManager();
    return manager ? manager->GetPendingAction() : nullptr;
}

void CqdSubKernel::CommitPendingAction() {
    if (CqdActionManager* manager = GetActionManager()) manager->CommitPendingAction(0);
}

void CqdSubKernel::CancelPendingAction() {
    if (CqdActionManager* manager = GetActionManager()) manager->CancelPendingAction(0);
}
