/*
 * Keeps a list of shader ids and turns an id into its palette name on request. Allocate has to
 * come first: it sets the length of the list and stores the scene graph through which both name
 * lookups reach the shader palette. Ids are stored as given, without checking them against that
 * palette.
 */
#include "w3d/CIFXStyle.h"

#include <new>

#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"

IFXResultCode CIFXStyle::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXStyle>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXStyle::Allocate(uint32_t count, IFXSceneGraph* sceneGraph) {
    if (!sceneGraph) return IFX_E_INVALID_POINTER;
    // Stored before the count is compared, so a call with an unchanged count still moves the style
    // to the new graph.
    m_sceneGraph = sceneGraph;
    if (count == m_shaders.size()) return IFX_OK;
    try {
        // Ids below the new count survive and added slots start at 0: going from 2 to 4 entries,
        // {7, 9} becomes {7, 9, 0, 0}.
        m_shaders.resize(count, 0);
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXStyle::GetShaderId(uint32_t index, uint32_t* id) {
    if (!id) return IFX_E_INVALID_POINTER;
    if (index >= m_shaders.size()) return IFX_E_INVALID_RANGE;
    *id = m_shaders[index];
    return IFX_OK;
}

IFXResultCode CIFXStyle::SetShaderId(uint32_t index, uint32_t id) {
    if (index >= m_shaders.size()) return IFX_E_INVALID_RANGE;
    m_shaders[index] = id;
    return IFX_OK;
}

IFXResultCode CIFXStyle::GetShaderName(uint32_t index, CIFXStringBuffer* name) {
    if (!name) return IFX_E_INVALID_POINTER;
    if (index >= m_shaders.size()) return IFX_E_INVALID_RANGE;
    if (!m_sceneGraph) return IFX_E_NOT_INITIALIZED;
    IFXPtr<IFXPalette> shaders;
    const IFXResultCode rc = m_sceneGraph->GetPalette(IFX_PALETTE_SHADER, shaders.Receive());
    if (IFXFAILURE(rc)) return rc;
    return shaders->GetName(m_shaders[index], name);
}

IFXResultCode CIFXStyle::GetShaderNameBuffer(uint32_t index, uint32_t* length, char* buffer, uint32_t capacity) {
    if (!length) return IFX_E_INVALID_POINTER;
    if (index >= m_shaders.size()) return IFX_E_INVALID_RANGE;
    if (!m_sceneGraph) return IFX_E_NOT_INITIALIZED;
    IFXPtr<IFXPalette> shaders;
    const IFXResultCode rc = m_sceneGraph->GetPalette(IFX_PALETTE_SHADER, shaders.Receive());
    if (IFXFAILURE(rc)) return rc;
    return shaders->GetNameBuffer(m_shaders[index], length, buffer, capacity);
}
