// Marking: what the write manager writes. The scene graph keeps a mark value; an object is marked
// when the value it copied at its last Mark equals the scene graph's current one, so advancing
// the scene graph's value unmarks everything at once. Every resource and node that can be written
// answers this interface, and so does the scene graph itself (its Mark marks everything).
// Priorities order the written blocks; lower is written earlier.
#pragma once

#include <cstdint>

#include "w3d/IFXComponent.h"

struct IFXSceneGraph;

struct IFXMarkable : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("A67DBD21-0622-11D4-8905-444553540000");

    // Remembers the scene graph without holding a reference.
    virtual IFXResultCode SetSceneGraph(IFXSceneGraph* sceneGraph) = 0;
    // IFX_E_NOT_INITIALIZED without a scene graph.
    virtual IFXResultCode Mark() = 0;
    virtual IFXResultCode IsMarked(uint32_t* marked) = 0;
    virtual uint32_t GetPriority() = 0;
    // With lowerOnly 1 the priority only ever goes down; recursive 1 passes the call on to what
    // the object refers to.
    virtual void SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) = 0;
    virtual uint32_t GetSpareValue() = 0;
    virtual void SetSpareValue(uint32_t value) = 0;
};
