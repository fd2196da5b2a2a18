// Records the geometry compiler hands over to a model resource and its model data, and which they
// then own: the update set of the compiled meshes (the compiled record), the resolution controller
// that moves the meshes between resolutions, and the update record that keeps the meshes' face
// adjacency in step with the resolution and lists, per resolution step, the neighbour updates the
// file carries. The model-resource encoder reads all three.
#pragma once

#include <cstdint>
#include <vector>

#include "w3d/IFXResult.h"

// One resolution change of a compiled mesh: the vertices and faces it appends, and how many
// face-corner updates (entries) it makes.
struct W3dMeshUpdateRecord {
    uint32_t verticesAdded = 0;
    uint32_t facesAdded = 0;
    uint32_t entryCount = 0;
};

// A face-corner update: the corner of the face that changes from the old vertex to the new one
// when the resolution rises past the record it belongs to.
struct W3dMeshUpdateEntry {
    uint32_t face = 0;
    uint32_t corner = 0;  // 0 to 2
    uint32_t newVertex = 0;
    uint32_t oldVertex = 0;
};

struct W3dMeshUpdateRecordSet {
    std::vector<W3dMeshUpdateRecord> records;
    std::vector<W3dMeshUpdateEntry> entries;  // those of every record, one record after another
};

// The update set: per compiled mesh its records and, per record, the resolution step whose
// completion it belongs to (the record is part of every resolution above that step).
struct W3dMeshUpdateSet {
    std::vector<W3dMeshUpdateRecordSet> recordSets;
    std::vector<std::vector<uint32_t>> resolutionTables;
    uint32_t fullResolution = 0;
    uint32_t maxResolution = 0;

    uint32_t GetMaterialCount() const { return static_cast<uint32_t>(recordSets.size()); }
};

// The model data's name for the update set.
using IFXCompiledRecord = W3dMeshUpdateSet;

class IFXResolutionController {
public:
    virtual ~IFXResolutionController() = default;
    // Moves the meshes to a resolution (clamped to the highest) and answers the one reached.
    virtual uint32_t SetResolution(uint32_t resolution) = 0;
    virtual uint32_t GetResolution() const = 0;
    virtual uint32_t GetMaxResolution() const = 0;
};

// A neighbour update of one resolution step: two face corners (mesh, face, corner) whose edge
// rings the step joins or splits.
struct W3dNeighbourUpdate {
    uint32_t values[6] = {};
};

class IFXUpdateRecord {
public:
    virtual ~IFXUpdateRecord() = default;
    // The neighbour updates of a step, in the order the file carries them.
    virtual IFXResultCode GetNeighbourUpdates(uint32_t step, std::vector<W3dNeighbourUpdate>* out) const = 0;
    // Brings the face adjacency of the meshes to a resolution.
    virtual void SetResolution(uint32_t resolution) = 0;
};
