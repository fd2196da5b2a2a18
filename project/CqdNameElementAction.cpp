/*
 * Both directions look the kernel up afresh from the action's owner and do nothing without one.
 */
#include "project/CqdNameElementAction.h"

#include "project/CqdKernel.h"

CqdKernel* CqdNameElementAction::Kernel() const { return dynamic_cast<CqdKernel*>(GetOwner()); }

void CqdNameElementAction::Do() {
    CqdKernel* kernel = Kernel();
    if (!kernel) return;
    // Read before renaming, on redo too, because Undo has only this copy.
    kernel->GetElementName(m_elementId, m_oldName);
    kernel->RenameElement(m_elementId, m_newName);
}

void CqdNameElementAction::Undo() {
    if (CqdKernel* kernel = Kernel()) kernel->RenameElement(m_elementId, m_oldName);
}
