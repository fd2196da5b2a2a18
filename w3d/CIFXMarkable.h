// The marking state that every markable resource and node shares, and a component base that
// answers IFXMarkable from it. Resources that refer to others override Mark and SetPriority and
// call the base first.
#pragma once

#include "w3d/IFXMarkable.h"

struct CIFXMarkState {
    IFXSceneGraph* sceneGraph = nullptr;  // not counted
    uint32_t mark = 0;                    // a new object is not marked: the scene graph starts at 1
    uint32_t priority = 256;
    uint32_t spare = 0;

    IFXResultCode Mark();
    IFXResultCode IsMarked(uint32_t* marked) const;
    void SetPriority(uint32_t newPriority, uint32_t lowerOnly) {
        if (lowerOnly != 1 || newPriority < priority) priority = newPriority;
    }
};

template <class... Interfaces>
class CIFXMarkableImpl : public CIFXComponentImpl<Interfaces...> {
public:
    IFXResultCode SetSceneGraph(IFXSceneGraph* sceneGraph) override {
        m_mark.sceneGraph = sceneGraph;
        return IFX_OK;
    }
    IFXResultCode Mark() override { return m_mark.Mark(); }
    IFXResultCode IsMarked(uint32_t* marked) override { return m_mark.IsMarked(marked); }
    uint32_t GetPriority() override { return m_mark.priority; }
    void SetPriority(uint32_t priority, uint32_t, uint32_t lowerOnly) override {
        m_mark.SetPriority(priority, lowerOnly);
    }
    uint32_t GetSpareValue() override { return m_mark.spare; }
    void SetSpareValue(uint32_t value) override { m_mark.spare = value; }

protected:
    CIFXMarkState m_mark;
};

// Marks the resource of a palette entry; an empty entry or an id out of range counts as marked.
IFXResultCode IFXMarkPaletteEntry(IFXSceneGraph* sceneGraph, uint32_t palette, uint32_t id);
// Passes SetPriority on to the resource of a palette entry when it has one.
void IFXSetPaletteEntryPriority(IFXSceneGraph* sceneGraph, uint32_t palette, uint32_t id, uint32_t priority,
                                uint32_t recursive, uint32_t lowerOnly);
