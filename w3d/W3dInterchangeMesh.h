// The interchange mesh: the plain record of arrays in which a mesh travels between the geometry
// compiler and the progressive-mesh author, and back in progressive order. Its counts say how much
// of each array is in use (the replay of update records moves them); the arrays themselves are
// sized once, when they are allocated. Faces carry position indices in the face array and their
// other corner indices in the face attribute records.
//
// Also here: the conversions between author meshes and interchange meshes, and the author update
// record group, which steps an author mesh between resolutions the way the progressive mesh's
// update records say.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "w3d/CIFXStringBuffer.h"
#include "w3d/IFXAuthorMesh.h"

struct W3dMRMUpdateSet;

// A face corner without texture coordinates.
inline constexpr uint32_t kW3dNoTexCoord = 9999999;

enum W3dInterchangeFlag : uint32_t {
    W3D_IMESH_FACE_ATTRIBUTES = 0x1,
    W3D_IMESH_SECOND_ENTRIES = 0x2,
    W3D_IMESH_BLOCK_4 = 0x4,
    W3D_IMESH_POSITION_DATA = 0x8,  // one element per position, reordered with the positions
    W3D_IMESH_BLOCK_10 = 0x10,
    W3D_IMESH_BLOCK_20 = 0x20,
    // A height-field mesh: collapses must keep every face turned up (+z).
    W3D_IMESH_FLAT_UP = 0x40,
    // As 0x40, and each position is judged at the point its per-position data gives.
    W3D_IMESH_FLAT = 0x80,
    W3D_IMESH_POSITION_NORMALS = 0x100,  // normals are per position
};

struct W3dDataBlock {
    uint32_t count = 0;
    uint32_t elementSize = 0;
    std::vector<uint8_t> data;  // count x elementSize bytes once allocated
};

// Per face: its material, a normal group, and the texture-coordinate and normal index of each
// corner.
struct W3dFaceAttributes {
    uint32_t material = 0;
    uint32_t normalGroup = 0;
    uint32_t texCoords[3] = {kW3dNoTexCoord, kW3dNoTexCoord, kW3dNoTexCoord};
    uint32_t normals[3] = {};
};

// Lists and records the interchange form can carry but nothing in this system fills.
struct W3dInterchangeEntry {
    uint32_t count = 0;
    W3dDataBlock data;
};
struct W3dInterchangeMaterialEntry {
    uint32_t material = 0;
    W3dDataBlock first, second;
};

struct W3dInterchangeMesh {
    CIFXStringBuffer name{"IMESH No Name"};
    uint32_t positions = 0;
    uint32_t faces = 0;
    uint32_t entries = 0;
    uint32_t materials = 0;
    uint32_t texCoords = 0;  // of the one layer
    uint32_t normals = 0;
    uint32_t flags = 0;  // W3dInterchangeFlag
    W3dDataBlock block4;
    std::vector<float> positionData;  // x, y, z
    std::vector<uint32_t> faceData;   // three position indices per face
    std::vector<W3dInterchangeEntry> entryList;
    std::vector<float> texCoordData;  // u, v
    std::vector<float> normalData;    // x, y, z
    std::vector<W3dFaceAttributes> attributes;
    std::vector<W3dInterchangeMaterialEntry> secondEntries;
    std::vector<std::vector<uint8_t>> materialRecords;
    W3dDataBlock block10, block8, block20;
};

// The record in its initial state: named "IMESH No Name", every count and flag 0, no arrays.
void InitInterchangeMesh(W3dInterchangeMesh* mesh);
// Sizes the arrays its counts and flags ask for (material records only when asked), and a header
// for each flagged data block. IFX_E_OUT_OF_MEMORY when they cannot be had.
IFXResultCode AllocateInterchangeArrays(W3dInterchangeMesh* mesh, bool withMaterials);
// The data of each flagged data block, count x element size bytes.
IFXResultCode AllocateInterchangeBlocks(W3dInterchangeMesh* mesh);
// A deep copy; null for a null mesh or when memory runs out.
std::unique_ptr<W3dInterchangeMesh> CopyInterchangeMesh(const W3dInterchangeMesh* mesh);
// Frees the arrays and blocks and sets their counts to 0; the record itself stays.
void ReleaseInterchangeMesh(W3dInterchangeMesh* mesh);
// True when every array holds what the counts and flags promise and every index a face names lies
// within its array: what a reader of the record may then rely on.
bool IsInterchangeMeshConsistent(const W3dInterchangeMesh& mesh);

// The first author mesh of the group at its current counts as a new interchange mesh with face
// attribute records. IFX_E_INVALID_POINTER without a mesh, IFX_E_OUT_OF_MEMORY when the arrays
// cannot be had (out then stays empty).
IFXResultCode AuthorMeshToInterchange(IFXAuthorMeshGroup* group, std::unique_ptr<W3dInterchangeMesh>* out);
// A new group of one author mesh holding the interchange mesh (one texture layer when it has
// texture coordinates; weight lists when asked).
IFXResultCode InterchangeToAuthorMesh(const W3dInterchangeMesh* mesh, IFXAuthorMeshGroup** out, bool weightsPresent);

// One field change of an author update record.
enum W3dAuthorUpdateKind : uint32_t {
    W3D_AUTHOR_NOTHING = 0,
    W3D_AUTHOR_POSITION = 1,
    W3D_AUTHOR_NORMAL = 2,
    W3D_AUTHOR_TEXCOORD = 3,
};

struct W3dAuthorUpdateEntry {
    uint32_t face = 0xFFFFFFFFu;
    uint8_t corner = 0;
    uint8_t layer = 0;
    uint32_t lower = 0xFFFFFFFFu;   // the value below the record
    uint32_t higher = 0xFFFFFFFFu;  // the value from the record on
    uint32_t kind = W3D_AUTHOR_NOTHING;
};

// Record k adds position k, the faces, normals and texture coordinates it counts, and changes the
// fields its entries name.
struct W3dAuthorUpdateRecord {
    uint16_t entryCount = 0;
    uint16_t facesAdded = 0;
    uint16_t normalsAdded = 0;
    uint16_t texCoordsAdded = 0;
    W3dAuthorUpdateEntry* entries = nullptr;  // into the group's entry array
};

struct IFXAuthorUpdateRecordGroup : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("74787102-1052-11D4-8ED6-009027A6D7B4");

    // records records with no entries and entries entries in their initial state.
    virtual IFXResultCode Allocate(uint32_t records, uint32_t entries) = 0;
    virtual IFXResultCode Deallocate() = 0;
    virtual uint32_t GetNumRecords() = 0;
    // Null beyond the records.
    virtual W3dAuthorUpdateRecord* GetRecord(uint32_t index) = 0;
    // Gives the record its slice of the entry array, after those of the records set up before it
    // (records are set up in index order); IFX_E_INVALID_RANGE when the entries run out.
    virtual IFXResultCode SetupRecordEntries(uint32_t index) = 0;
    // Steps the group's first mesh up or down, one record at a time, to the given number of
    // positions (at most the number of records). Answers the group's mesh count.
    virtual uint32_t SetResolution(IFXAuthorMeshGroup* group, uint32_t positions) = 0;
};

// The progressive-mesh author's update records in the form an author mesh is stepped with.
IFXResultCode MakeAuthorUpdateRecords(const W3dMRMUpdateSet& updateSet, IFXAuthorUpdateRecordGroup** out);
