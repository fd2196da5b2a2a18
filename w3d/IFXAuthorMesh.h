// The author mesh: the editable triangle mesh a caller fills before the geometry compiler turns it
// into a model resource. Positions, normals, colours, texture coordinates and user items live in
// arrays of their own, and every face corner indexes each array separately; a face record is a run
// of 32-bit values laid out by the description (W3dFaceLayout). Author meshes are gathered in an
// author mesh group, the compiler's input.
//
// Allocate fixes the array sizes; the current counts may then move below them and back, which is
// how the update records step a mesh between resolutions without touching its arrays.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXComponent.h"

inline constexpr uint32_t kW3dMaxColorSets = 16;

// Sizes an array to count elements of width values each (zeroed), refusing sizes that overflow or
// that memory cannot hold; the mesh records use it for every array they make.
template <class T>
bool W3dSizeArray(std::vector<T>& array, uint64_t count, uint64_t width) {
    const uint64_t n = count * width;
    if (width != 0 && n / width != count) return false;
    if (n > array.max_size()) return false;
    try {
        array.assign(static_cast<size_t>(n), T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
inline constexpr uint32_t kW3dMaxTextureLayers = 16;

// What Allocate makes: the number of each kind of element. A new description has 3 corners per face
// and every other field 0 (Reset gives that state back).
struct W3dMeshDescription {
    uint8_t cornersPerFace = 3;
    uint32_t positions = 0;
    uint32_t faces = 0;
    uint32_t normals = 0;
    uint8_t colorSets = 0;  // at most 16
    uint32_t colorsPerSet[kW3dMaxColorSets] = {};
    uint8_t textureLayers = 0;  // at most 16
    uint32_t texCoordsPerLayer[kW3dMaxTextureLayers] = {};
    uint32_t cornerItems = 0;  // per-corner user items and their byte size
    uint32_t cornerItemSize = 0;
    uint32_t faceItems = 0;  // per-face user items and their byte size
    uint32_t faceItemSize = 0;
    uint8_t weightsPresent = 0;        // 1: a weight list per position
    uint8_t positionFlagsPresent = 0;  // 1: a flag byte per position

    void Reset() { *this = W3dMeshDescription{}; }
};

// Byte offsets of the groups of a face record. Groups come in this order, each only when present:
// position indices (one per corner), normal indices, one colour index per corner for each colour
// set, one texture-coordinate index per corner for each layer, the material id (always), corner
// item indices, the face item index. An absent group keeps offset 0.
struct W3dFaceLayout {
    uint32_t positionOffset = 0;
    uint32_t normalOffset = 0;
    uint32_t colorOffset[kW3dMaxColorSets] = {};
    uint32_t texCoordOffset[kW3dMaxTextureLayers] = {};
    uint32_t materialOffset = 0;
    uint32_t cornerItemOffset = 0;
    uint32_t faceItemOffset = 0;
    uint32_t stride = 0;
    uint32_t corners = 3;
};

// One face of an author mesh: its record and how to read it. Corner c of a group lies at the
// group's offset plus 4 c bytes.
struct W3dFaceAccessor {
    uint32_t* record = nullptr;
    const W3dFaceLayout* layout = nullptr;
    const W3dMeshDescription* description = nullptr;

    uint32_t* Positions() const { return record + layout->positionOffset / 4; }
    uint32_t* Normals() const { return record + layout->normalOffset / 4; }
    uint32_t* Colors(uint32_t set) const { return record + layout->colorOffset[set] / 4; }
    uint32_t* TexCoords(uint32_t layer) const { return record + layout->texCoordOffset[layer] / 4; }
    uint32_t& Material() const { return record[layout->materialOffset / 4]; }
    uint32_t* CornerItems() const { return record + layout->cornerItemOffset / 4; }
    uint32_t& FaceItem() const { return record[layout->faceItemOffset / 4]; }
};

// Results: IFX_E_OUT_OF_MEMORY, IFX_E_INVALID_POINTER for a null out, IFX_E_INVALID_RANGE for an
// index or count out of range, IFX_E_NOT_INITIALIZED for data not allocated. The element getters
// answer null for an index at or above the allocated count.
struct IFXAuthorMesh : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("0DB5A482-0C72-11D4-8ED6-009027A6D7B4");

    // Starts over: frees what the mesh holds, then makes every array the description asks for.
    // Refuses more than 16 colour sets or texture layers. A failure leaves what was made so far,
    // which Deallocate frees.
    virtual IFXResultCode Allocate(const W3dMeshDescription& description) = 0;
    virtual IFXResultCode Deallocate() = 0;
    // The description as last allocated (not the current counts).
    virtual IFXResultCode GetDescription(W3dMeshDescription* out) = 0;

    // Current counts move between 0 and the allocated count.
    virtual uint32_t GetNumFaces() = 0;
    virtual IFXResultCode SetNumFaces(uint32_t count) = 0;
    virtual IFXResultCode GetFace(uint32_t index, W3dFaceAccessor* out) = 0;
    // The number of distinct material ids among the current faces.
    virtual uint32_t CountMaterials() = 0;
    virtual uint32_t GetNumPositions() = 0;
    virtual IFXResultCode SetNumPositions(uint32_t count) = 0;
    virtual float* GetPosition(uint32_t index) = 0;  // x, y, z
    virtual uint32_t GetNumNormals() = 0;
    virtual IFXResultCode SetNumNormals(uint32_t count) = 0;
    virtual float* GetNormal(uint32_t index) = 0;
    virtual uint8_t GetNumColorSets() = 0;
    virtual uint32_t GetNumColors(uint32_t set) = 0;
    virtual IFXResultCode SetNumColors(uint32_t count, uint32_t set) = 0;
    virtual float* GetColor(uint32_t index, uint32_t set) = 0;  // red, green, blue, alpha
    virtual uint8_t GetNumTexLayers() = 0;
    virtual uint32_t GetNumTexCoords(uint32_t layer) = 0;
    virtual IFXResultCode SetNumTexCoords(uint32_t count, uint32_t layer) = 0;
    virtual float* GetTexCoord(uint32_t index, uint32_t layer) = 0;  // u, v
    virtual uint32_t GetNumCornerItems() = 0;
    virtual IFXResultCode SetNumCornerItems(uint32_t count) = 0;
    virtual uint8_t* GetCornerItem(uint32_t index) = 0;
    virtual uint32_t GetNumFaceItems() = 0;
    virtual IFXResultCode SetNumFaceItems(uint32_t count) = 0;
    virtual uint8_t* GetFaceItem(uint32_t index) = 0;

    // Position flags: IFX_E_NOT_INITIALIZED without flag bytes or for a position beyond them.
    virtual IFXResultCode SetPositionFlag(uint32_t position, uint8_t flag) = 0;
    virtual uint8_t GetPositionFlag(uint32_t position) = 0;  // 0 when there is none
    virtual uint32_t CountPositionFlags() = 0;               // positions whose flag is not 0

    // Weight lists: n entries of id 0xFFFFFFFF and weight 0.
    virtual IFXResultCode SetNumWeights(uint32_t position, uint32_t n) = 0;
    virtual IFXResultCode SetWeight(uint32_t position, uint32_t k, uint32_t id, float weight) = 0;
    virtual uint32_t GetNumWeights(uint32_t position) = 0;
    // Copies the list; IFX_E_INVALID_RANGE when it is longer than capacity.
    virtual IFXResultCode GetWeights(uint32_t position, uint32_t capacity, uint32_t* ids, float* weights) = 0;

    // Two names that the mesh only stores.
    virtual IFXResultCode GetName(CIFXStringBuffer* out) = 0;
    virtual IFXResultCode SetName(const CIFXStringBuffer* name) = 0;
    virtual IFXResultCode GetSecondName(CIFXStringBuffer* out) = 0;
    virtual IFXResultCode SetSecondName(const CIFXStringBuffer* name) = 0;
};

struct IFXAuthorMeshGroup : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("1BAF34C2-0BAA-11D4-8ED6-009027A6D7B4");

    // count empty slots (what the group held is released first).
    virtual IFXResultCode Allocate(uint32_t count) = 0;
    virtual IFXResultCode Deallocate() = 0;
    virtual uint32_t GetNumMeshes() = 0;
    // The mesh of a slot with a reference for the caller; null for an empty slot or an index out
    // of range.
    virtual IFXAuthorMesh* GetMesh(uint32_t index) = 0;
    // Holds a reference to the mesh (replacing what the slot held).
    virtual IFXResultCode SetMesh(uint32_t index, IFXAuthorMesh* mesh) = 0;
};
