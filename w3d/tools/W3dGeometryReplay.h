// The file checker's replay of one model resource's progressive geometry: the resolution map, the
// ring joins of the face adjacency, and the progressive blocks, each step decoded into the meshes
// (new vertices dequantised against their predictions, face updates, new faces and their adjacency
// records, each position within the declared bounding sphere) and the face adjacency stepped up
// with it. Finish checks that the resource came whole
// and that its face adjacency ends as closed rings of faces that share their edge.
//
// Made when the resource's declaration has been read; the blocks then come in file order, each
// payload read from just after its name.
#pragma once

#include <cstdint>
#include <vector>

#include "w3d/tools/W3dBitReader.h"
#include "w3d/tools/W3dFileReader.h"

class W3dGeometryReplay {
public:
    // The model is the file's; it must outlive the replay.
    explicit W3dGeometryReplay(W3dDecodedModel& model);

    void ReadResolutionMap(W3dBitReader& r);
    void ReadNeighbourUpdates(W3dBitReader& r);
    void ReadProgressiveBlock(W3dBitReader& r, uint32_t priority);
    void Finish() const;

private:
    struct Corner {
        uint32_t mesh = 0, face = 0, corner = 0;
        bool operator==(const Corner&) const = default;
    };
    // The state of one mesh while its steps are replayed.
    struct MeshState {
        uint32_t layers = 0;
        uint32_t nextChange = 0;
        uint32_t entriesRead = 0;
        uint32_t faceCount = 0;
        uint32_t stepStart = 0;  // the face count when the present step began
    };

    void ReadStep(W3dBitReader& r, uint32_t step);
    void ReadMeshChange(W3dBitReader& r, uint32_t mesh);
    // Refuses a decoded position farther from the declared bounding sphere than a quantisation
    // step.
    void CheckInSphere(const float position[3]) const;
    void AdvanceAdjacency(W3dBitReader& r, uint32_t step);

    // The face adjacency. `present` limits it to the faces held before the present step.
    bool Holds(const Corner& c, bool present) const;
    Corner Next(const Corner& c) const;
    void Link(const Corner& c, const Corner& to);
    // The corner whose link names c, found by walking c's ring; every link followed is charged.
    // False when the walk leaves the faces that are there or the ring does not close.
    bool Predecessor(W3dBitReader& r, const Corner& c, Corner* out) const;
    void Relink(W3dBitReader& r, uint32_t mesh, uint32_t face);
    void CheckRings() const;

    W3dDecodedModel& m_model;
    std::vector<MeshState> m_meshes;
    bool m_mapped = false;
    uint64_t m_corners = 0;  // of every face record, the most links a ring can have
};
