// The scene graph: the container of one scene. It keeps eight palettes (light resources,
// materials, model resources, shaders, textures, motions, nodes, motion mixers), each with a
// default entry 0 it makes itself ("World" is the root group of the node palette), and the mark
// value that decides what the write manager writes. Resources and nodes remember the scene graph
// without a reference; nodes register with it so that they forget it when it goes.
#pragma once

#include <cstdint>

#include "w3d/IFXMarkable.h"

class IFXMeshFactory;
struct IFXCoreServices;
struct IFXNode;
struct IFXPalette;
struct IFXTextureManager;

enum IFXPaletteIndex : uint32_t {
    IFX_PALETTE_LIGHT = 0,
    IFX_PALETTE_MATERIAL = 1,
    IFX_PALETTE_MODEL = 2,
    IFX_PALETTE_SHADER = 3,
    IFX_PALETTE_TEXTURE = 4,
    IFX_PALETTE_MOTION = 5,
    IFX_PALETTE_NODE = 6,
    IFX_PALETTE_MIXER = 7,
    IFX_PALETTE_COUNT = 8,
};

// The small auxiliary object every scene graph makes with itself and frees when it goes. Nothing of
// the export keeps anything in it.
struct IFXSceneAuxiliary {};

struct IFXSceneGraph : IFXMarkable {
    using Base = IFXMarkable;
    static constexpr IFXGUID kIID = IFXMakeGUID("7A298619-8B01-11D3-8467-00A0C939B104");

    // The scene graph's markable slots act on the whole scene.
    IFXResultCode MarkAll() { return Mark(); }
    IFXResultCode IsAllMarked(uint32_t* marked) { return IsMarked(marked); }

    // The palette with a reference: IFX_E_NOT_INITIALIZED before Initialize succeeded,
    // IFX_E_BAD_PALETTE_NUMBER above 7.
    virtual IFXResultCode GetPalette(uint32_t number, IFXPalette** out) = 0;
    virtual uint32_t GetSecondSpareValue() = 0;
    virtual void SetSecondSpareValue(uint32_t value) = 0;
    virtual uint32_t GetMarkValue() = 0;
    // Moves the mark value on, so that nothing counts as marked; at the wrap to 0 everything is
    // marked with 0 first and the value moves on to 1.
    virtual IFXResultCode AdvanceMarkValue() = 0;
    // The scene graph's auxiliary object, without a reference (it is no component):
    // IFX_E_INVALID_POINTER for a null out, IFX_E_NOT_INITIALIZED when it could not be made.
    virtual IFXResultCode GetAuxiliary(IFXSceneAuxiliary** out) = 0;
    // Makes the palettes and their default entries; core services may be null.
    virtual IFXResultCode Initialize(IFXCoreServices* coreServices) = 0;
    virtual IFXResultCode GetBuiltInShader(const IFXGUID& iid, void** out) = 0;
    virtual IFXResultCode GetCoreServices(IFXCoreServices** out) = 0;
    virtual IFXResultCode GetTextureManager(IFXTextureManager** out) = 0;
    virtual IFXResultCode GetFlag(uint32_t* flag) = 0;
    virtual IFXResultCode SetFlag(uint32_t flag) = 0;
    // The factory of the scene's compiled meshes, owned by the scene graph.
    virtual IFXResultCode GetMeshFactory(IFXMeshFactory** out) = 0;

    // Nodes given this scene graph register here, without a reference, so that a scene graph
    // that goes first can tell them to forget it.
    virtual void RegisterNode(IFXNode* node) = 0;
    virtual void UnregisterNode(IFXNode* node) = 0;
};
