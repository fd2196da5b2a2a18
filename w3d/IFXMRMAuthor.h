// The progressive-mesh author: turns an interchange mesh into a progressive mesh, the same
// triangles renumbered so that the mesh can be built up one position at a time, plus one update
// record per position that says what changes when that position is added or taken away. Record i
// adds position i and the faces numbered after those of records 0 to i - 1, so stepping up through
// the records from nothing rebuilds the full mesh and stepping down to any r leaves exactly the
// mesh of resolution r.
//
// The order comes from collapsing edges under a quadric error cost, cheapest first, keeping one end
// of each collapsed edge in place; the records are written while the collapses happen and numbered
// backwards at the end. Everything a build needs lives in that build, so one mesh built twice gives
// the same records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "w3d/IFXComponent.h"
#include "w3d/W3dInterchangeMesh.h"

// Called during a build with the number of pairs still waiting (-1 once, before the costs are
// computed; with proximity pairs, the number of pairs met so far).
using W3dMRMProgress = void (*)(int32_t value, void* user);

inline constexpr uint32_t kW3dMRMParamsSize = 56;

enum W3dMRMParamFlag : uint32_t {
    W3D_MRM_PROXIMITY_DISTANCE = 0x1,
    W3D_MRM_PROXIMITY_SCOPE = 0x2,
    W3D_MRM_PROGRESS = 0x4,
    W3D_MRM_CALLBACK_INTERVAL = 0x8,
    W3D_MRM_LOCKED = 0x10,
    W3D_MRM_METRIC_SWITCH = 0x40,
    W3D_MRM_NORMAL_MODE = 0x80,
    W3D_MRM_CREASE_ANGLE = 0x100,
    W3D_MRM_ERRORS = 0x200,
};

// The parameters of a build. A field counts only when its flag is set; otherwise its default
// applies. A new record (and Reset) gives the geometry compiler's parameters: normal mode 1 and a
// crease angle of 75 degrees, flagged.
struct W3dMRMParams {
    uint32_t size = kW3dMRMParamsSize;  // the size the caller filled; 4 to 56
    uint32_t flags = W3D_MRM_NORMAL_MODE | W3D_MRM_CREASE_ANGLE;
    // 0 or more: positions closer than this are paired too, so separate pieces can merge.
    float proximityDistance = -1.0f;
    // 0: only positions of different connected pieces are paired; otherwise any two.
    uint32_t proximityScope = 0;
    W3dMRMProgress progress = nullptr;
    void* progressUser = nullptr;
    int32_t callbackInterval = 1000;  // collapses between two progress calls; at least 1
    // Input positions that are removed only when nothing else can go.
    std::vector<uint32_t> locked;
    // After this many collapses the cost also weighs the change of each material's area (meshes of
    // two or more materials); -1: never.
    int32_t metricSwitch = -1;
    // 1: corners keep indices into the mesh's normals, reassigned as the mesh coarsens; 0: one
    // normal per position is computed at the end; other values: normals are left alone.
    int32_t normalMode = 1;
    float creaseAngle = 75.0f;  // degrees: faces around a position further apart keep separate normals
    // Receives one error value per record written; the caller's array of errorCapacity values, at
    // least one per input position.
    float* errors = nullptr;
    uint32_t errorCapacity = 0;

    void Reset() { *this = W3dMRMParams{}; }
};

// Update entry kinds: the position index (1 to 3), normal index (4 to 6) or texture-coordinate
// index (7 to 9) of corner 0, 1 or 2 of a face.
enum W3dMRMUpdateKind : uint32_t {
    W3D_MRM_POSITION0 = 1,
    W3D_MRM_NORMAL0 = 4,
    W3D_MRM_TEXCOORD0 = 7,
};

struct W3dMRMUpdateEntry {
    uint32_t face = 0;
    uint32_t kind = 0;
    uint32_t lower = 0;   // the field's value below the record (stepping down sets it)
    uint32_t higher = 0;  // its value from the record on (stepping up sets it)
};

// Within a record the entries come as position entries, then texture-coordinate entries, then
// normal entries; no two name the same face and kind.
struct W3dMRMUpdateRecord {
    uint32_t position = 0;  // the position the record adds: its own index
    uint32_t survivor = 0;  // the position it was collapsed into; its own index for a piece's first
    uint16_t facesAdded = 0;
    uint16_t normalsAdded = 0;
    uint16_t texCoordsAdded = 0;
    std::vector<W3dMRMUpdateEntry> entries;  // at most 65535
};

struct W3dMRMUpdateSet {
    uint32_t faceCount = 0;
    uint32_t normalCount = 0;
    uint32_t texCoordCount = 0;
    std::vector<W3dMRMUpdateRecord> records;  // one per output position

    uint32_t GetRecordCount() const { return static_cast<uint32_t>(records.size()); }
};

// What a build hands back. The author owns everything it points at until ReleaseResult.
struct W3dMRMResult {
    int32_t resultIndex = -1;
    W3dInterchangeMesh* mesh = nullptr;  // renumbered, at full resolution
    W3dMRMUpdateSet* updateSet = nullptr;
    // Per input position its output index, per input face its output face; -1 for a position on
    // no kept face (and reached by no proximity pair) and for a face degenerate from the start.
    const int32_t* positionMap = nullptr;
    const int32_t* faceMap = nullptr;
};

struct IFXMRMAuthor : IFXComponent {
    static constexpr IFXGUID kIID = IFXMakeGUID("C1B47EC2-1AC8-11D4-8ED6-009027A6D7B4");

    // Stops the build in progress at its next progress point (Build then fails).
    virtual IFXResultCode Abort() = 0;
    // Builds the progressive form under params (null: every default). On success *result holds a
    // new result; on failure it is null and the answer IFX_E_UNDEFINED (IFX_E_INVALID_POINTER for
    // a null result). Refused: a mesh of 2 positions or fewer, or one whose counts, arrays and
    // indices disagree; a record size outside 4 to 56; a locked list longer than the positions or
    // naming a position that does not exist; an error array too small; the material-area cost asked
    // of a mesh with a face whose material is not one of its materials; 10000 results made by this
    // author; a record that would count more than 65535 entries or faces; an aborted build.
    virtual IFXResultCode Build(const W3dInterchangeMesh* mesh, const W3dMRMParams* params, W3dMRMResult** result) = 0;
    // Frees one result and everything it points at; IFX_E_UNDEFINED for null or a result already
    // released.
    virtual IFXResultCode ReleaseResult(W3dMRMResult* result) = 0;
};

inline constexpr uint32_t kW3dMRMMaxResults = 10000;

// The replay that defines what the records mean: stepping a mesh up (or down) through one record
// sets each named field to the entry's higher (or lower) value and moves the counts.
void ApplyRecord(W3dInterchangeMesh* mesh, const W3dMRMUpdateRecord& record, bool up);
// Steps the mesh from its current position count to target (stopping at the record count).
void SetResolution(const W3dMRMUpdateSet& updateSet, W3dInterchangeMesh* mesh, uint32_t target);
