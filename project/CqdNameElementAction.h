// The undoable rename of one project element, which the main kernel records when the user edits
// the selected element's name. Do remembers the element's current name and renames it; Undo puts
// the remembered name back; Redo runs Do again. Names pass through the database's name registry,
// so the name an element really gets may carry a suffix. An element deleted meanwhile is left
// alone.
#pragma once

#include <cstdint>

#include "core/CqdAction.h"
#include "core/CqdString.h"

class CqdKernel;

class CqdNameElementAction : public CqdAction {
public:
    CqdNameElementAction(int32_t elementId, CqdString newName)
        : m_elementId(elementId), m_newName(std::move(newName)) {}

    CqdString GetClassName() const override { return CqdString("CqdNameElementAction"); }
    void Do() override;
    void Undo() override;
    void Redo() override { Do(); }

private:
    // The owner as the main kernel; null when the owner is something else.
    CqdKernel* Kernel() const;

    int32_t m_elementId;
    CqdString m_oldName;
    CqdString m_newName;
};
