#include "w3d/tools/W3dGeometryReplay.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

// Mesh attribute bits.
constexpr uint32_t kHasPositions = 0x1;
constexpr uint32_t kHasNormals = 0x2;
// Model resource attribute bit: the meshes carry a face adjacency.
constexpr uint32_t kReplayModelAdjacency = 0x2;
// Face flag byte: the pivot corner (3: none) and the duplicate bit.
constexpr uint8_t kPivotBits = 0x3;
constexpr uint8_t kDuplicate = 0x4;
// Prediction corner that names no listed face.
constexpr uint8_t kNoCorner = 4;
constexpr uint32_t kFirstRawContext = 17407;

std::string ReplayQuoted(const std::string& text) { return "\"" + text + "\""; }

uint32_t NextCorner(uint32_t k) { return k == 2 ? 0 : k + 1; }
uint32_t PreviousCorner(uint32_t k) { return k == 0 ? 2 : k - 1; }

// Steps the progressive blocks of a resource carry: 255 in each of the first two, then 511, 1023
// and 2047 from the fifth on.
uint32_t BlockLimit(uint32_t block) {
    if (block <= 2) return 255;
    if (block == 3) return 511;
    if (block == 4) return 1023;
    return 2047;
}

uint32_t Rounded(double value) {
    if (!(value >= 0)) return 0;
    const double r = std::floor(value + 0.5);
    return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

// A quantised value: the prediction moved by the magnitude in steps, in double precision (the
// writer computes what it stores back the same way).
float Dequantised(float prediction, bool negative, uint32_t magnitude, float step) {
    const double offset = static_cast<double>(magnitude) * double{step};
    return static_cast<float>(negative ? double{prediction} - offset : double{prediction} + offset);
}

// The frame around a predicted normal p: rows e1, e2, e3 = p, or none when p is the z axis
// (either way).
struct NormalFrame {
    bool turned = false;
    double e[3][3] = {};
};

NormalFrame FrameAround(const float p[3]) {
    NormalFrame f;
    const double x = p[0], y = p[1], z = p[2];
    if (!(std::fabs(z) < 1.0)) return f;
    const double s = std::sqrt(1.0 - z * z);
    f.turned = true;
    f.e[0][0] = z * x / s, f.e[0][1] = z * y / s, f.e[0][2] = -s;
    f.e[1][0] = -y / s, f.e[1][1] = x / s, f.e[1][2] = 0;
    f.e[2][0] = x, f.e[2][1] = y, f.e[2][2] = z;
    return f;
}

// The normal a cosine count c and an angle count a give in the frame around the prediction, with
// the signs of its three components.
void DecodeNormal(const float prediction[3], uint8_t signs, uint32_t c, uint32_t a, const W3dDecodedSteps& steps,
                  float out[3]) {
    const double d = std::min(static_cast<double>(c) * double{steps.normal}, 1.0);
    const double t = std::sqrt(1.0 - d * d);
    double n[3] = {0, 0, d};
    if (d < 1.0) {
        const double angle = static_cast<double>(a) * double{steps.normalAngle} / t;
        n[0] = t * std::cos(angle);
        n[1] = t * std::sin(angle);
    }
    for (int k = 0; k < 3; ++k)
        if (signs & (1u << k)) n[k] = -n[k];
    const NormalFrame f = FrameAround(prediction);
    if (f.turned) {
        double back[3];
        for (int k = 0; k < 3; ++k) back[k] = n[0] * f.e[0][k] + n[1] * f.e[1][k] + n[2] * f.e[2][k];
        std::copy(back, back + 3, n);
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0 && std::isfinite(length))
        for (double& v : n) v /= length;
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(n[k]);
}

// The uniform context the angle count follows in: its range is the count of angle steps a quarter
// turn takes at the cosine's radius.
uint32_t AngleContext(uint32_t c, const W3dDecodedSteps& steps) {
    const double d = std::min(static_cast<double>(c) * double{steps.normal}, 1.0);
    const double t = std::sqrt(1.0 - d * d);
    const uint64_t context = 1025 + uint64_t{Rounded(std::numbers::pi / 2 * t / double{steps.normalAngle})};
    return static_cast<uint32_t>(std::min<uint64_t>(context, kFirstRawContext));
}

}  // namespace

W3dGeometryReplay::W3dGeometryReplay(W3dDecodedModel& model) : m_model(model) {}

void W3dGeometryReplay::ReadResolutionMap(W3dBitReader& r) {
    const std::string& name = m_model.declaration.name;
    if (m_mapped) W3dRefuse("a second resolution map of " + ReplayQuoted(name));
    const W3dDecodedModelDeclaration& d = m_model.declaration;
    uint64_t total = 0;
    for (const W3dDecodedMeshDeclaration& mesh : d.meshes) total += mesh.resolutionChanges;
    r.Expect(total);
    for (const W3dDecodedMeshDeclaration& mesh : d.meshes) {
        std::vector<uint32_t> steps;
        uint32_t step = 0;
        for (uint32_t i = 0; i < mesh.resolutionChanges; ++i) {
            const uint32_t delta = r.C32(1);
            if (delta > UINT32_MAX - step) W3dRefuse("resolution steps wrap around");
            step += delta;
            if (step >= d.resolutionSteps) W3dRefuse("a change at a step beyond the model's steps");
            steps.push_back(step);
        }
        m_model.resolutionMap.push_back(std::move(steps));
        MeshState state;
        state.layers = (mesh.attributes >> 4) & 0xF;
        m_meshes.push_back(state);
        W3dDecodedMesh decoded;
        decoded.attributes = mesh.attributes;
        m_model.meshes.push_back(std::move(decoded));
    }
    if (r.U32() != 0) W3dRefuse("it does not end with 0");
    m_mapped = true;
}

void W3dGeometryReplay::ReadNeighbourUpdates(W3dBitReader& r) {
    const std::string& name = m_model.declaration.name;
    if (!(m_model.declaration.attributes & kReplayModelAdjacency))
        W3dRefuse("neighbour updates of a model without adjacency");
    if (m_model.hasNeighbourUpdates) W3dRefuse("a second neighbour-update block of " + ReplayQuoted(name));
    const uint32_t steps = r.U32();
    if (steps != m_model.declaration.resolutionSteps) W3dRefuse("its step count differs from the declaration's");
    r.Expect(steps);
    for (uint32_t k = 0; k < steps; ++k) {
        const uint32_t count = r.C32(1);
        r.Expect(uint64_t{count} * 6);
        // Coded values can be nearly free: memory comes as they are read, not as they are counted.
        std::vector<W3dDecodedJoin> joins;
        for (uint32_t n = 0; n < count; ++n) {
            W3dDecodedJoin& j = joins.emplace_back();
            j.values[0] = r.C32(2);
            j.values[1] = r.U32();
            j.values[2] = r.C32(3);
            j.values[3] = r.C32(4);
            j.values[4] = r.U32();
            j.values[5] = r.C32(5);
        }
        m_model.neighbourUpdates.push_back(std::move(joins));
    }
    if (r.U32() != 0) W3dRefuse("it does not end with 0");
    m_model.hasNeighbourUpdates = true;
}

void W3dGeometryReplay::ReadProgressiveBlock(W3dBitReader& r, uint32_t priority) {
    const std::string& name = m_model.declaration.name;
    if (!m_mapped) W3dRefuse("progressive geometry of " + ReplayQuoted(name) + " before its resolution map");
    const bool adjacency = m_model.declaration.attributes & kReplayModelAdjacency;
    if (adjacency && !m_model.hasNeighbourUpdates)
        W3dRefuse("progressive geometry of " + ReplayQuoted(name) + " before its neighbour updates");
    const uint32_t index = static_cast<uint32_t>(m_model.blockSteps.size()) + 1;
    const uint32_t full = m_model.declaration.resolutionSteps;
    if (index > 1 && m_model.stepsDecoded >= full) W3dRefuse("a progressive block after the last step");
    const uint32_t count = r.U32();
    const uint32_t expected = std::min(BlockLimit(index), full - m_model.stepsDecoded);
    if (count != expected)
        W3dRefuse("block " + std::to_string(index) + " carries " + std::to_string(count) + " steps, not " +
                  std::to_string(expected));
    // The k-th block stands at k times the first one's priority; a priority past 32 bits stays at
    // the highest, so that later blocks still come later.
    const uint64_t wanted =
        index == 1 ? priority : std::min<uint64_t>(uint64_t{index} * m_model.blockPriorities[0], 0xFFFFFFFFu);
    if (priority != wanted)
        W3dRefuse("block " + std::to_string(index) + " stands at priority " + std::to_string(priority) + ", not " +
                  std::to_string(wanted));
    for (uint32_t i = 0; i < count; ++i, ++m_model.stepsDecoded) ReadStep(r, m_model.stepsDecoded);
    if (r.U32() != 0) W3dRefuse("it does not end with 0");
    m_model.blockSteps.push_back(count);
    m_model.blockPriorities.push_back(priority);
}

void W3dGeometryReplay::ReadStep(W3dBitReader& r, uint32_t step) {
    for (MeshState& m : m_meshes) m.stepStart = m.faceCount;
    for (uint32_t j = 0; j < m_meshes.size(); ++j) {
        const std::vector<uint32_t>& changes = m_model.resolutionMap[j];
        while (m_meshes[j].nextChange < changes.size() && changes[m_meshes[j].nextChange] <= step) ReadMeshChange(r, j);
    }
    if (m_model.declaration.attributes & kReplayModelAdjacency) AdvanceAdjacency(r, step);
}

void W3dGeometryReplay::CheckInSphere(const float position[3]) const {
    // The writer bounds the positions it was given; each decoded one lies within half a step of
    // its own along every axis, less than a whole step away. The last term allows for the single
    // precision the sphere and the positions are stored in.
    const float* sphere = m_model.declaration.sphere;
    double squared = 0, scale = sphere[3];
    for (int k = 0; k < 3; ++k) {
        const double d = double{position[k]} - double{sphere[k]};
        squared += d * d;
        scale += std::fabs(double{sphere[k]});
    }
    const double most = double{sphere[3]} + double{m_model.declaration.steps.position} + 1e-6 * scale;
    if (!(std::sqrt(squared) <= most))
        W3dRefuse("a position lies outside the bounding sphere of model resource " +
                  ReplayQuoted(m_model.declaration.name));
}

void W3dGeometryReplay::ReadMeshChange(W3dBitReader& r, uint32_t j) {
    MeshState& state = m_meshes[j];
    W3dDecodedMesh& mesh = m_model.meshes[j];
    const W3dDecodedMeshDeclaration& declared = m_model.declaration.meshes[j];
    const W3dDecodedSteps& steps = m_model.declaration.steps;
    const bool adjacency = m_model.declaration.attributes & kReplayModelAdjacency;

    const uint32_t added = r.C32(1), updateCount = r.C32(3), facesAdded = r.C32(2);
    const uint32_t firstNew = mesh.vertexCount, faceStart = state.faceCount;
    if (uint64_t{firstNew} + added > declared.vertexCapacity) W3dRefuse("more vertices than the mesh declares");
    if (uint64_t{faceStart} + facesAdded > declared.faceCapacity) W3dRefuse("more faces than the mesh declares");
    if (uint64_t{state.entriesRead} + updateCount > declared.faceUpdates)
        W3dRefuse("more face updates than the mesh declares");
    r.Expect(uint64_t{added} * 4 + uint64_t{updateCount} * 4 + uint64_t{facesAdded} * 6);

    // The faces the step's updates touch, ascending and distinct.
    const uint32_t listLength = r.C32(4);
    if (listLength > updateCount) W3dRefuse("more listed faces than face updates");
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < listLength; ++i) {
        uint32_t face = 0;
        if (i == 0) {
            face = r.C32(1024 + faceStart);
        } else {
            // The context wraps as the writer's unsigned arithmetic does for faces of this step.
            const uint32_t delta = r.C32(1024u + faceStart - list.back());
            if (delta == 0 || delta > UINT32_MAX - list.back()) W3dRefuse("the listed faces do not rise");
            face = list.back() + delta;
        }
        if (face >= declared.faceCapacity) W3dRefuse("a listed face beyond the mesh");
        list.push_back(face);
    }
    // A corner that predicts or gives a base index: of a listed face the mesh held before the step.
    const auto cornerVertex = [&](uint32_t place, uint32_t corner) -> uint32_t {
        if (place >= list.size() || list[place] >= faceStart || corner > 2)
            W3dRefuse("a prediction from a face that is not there");
        const uint32_t vertex = mesh.faces[size_t{list[place]} * 3 + corner];
        if (vertex >= firstNew) W3dRefuse("a prediction from a vertex that is not there");
        return vertex;
    };
    const auto predictionCorner = [&](uint32_t cornerContext, uint32_t placeContext, uint32_t* vertex) {
        const uint8_t corner = r.C8(cornerContext);
        if (corner == kNoCorner) return false;
        if (corner > 2) W3dRefuse("a prediction from corner " + std::to_string(corner));
        *vertex = cornerVertex(r.C32(placeContext), corner);
        return true;
    };

    for (uint32_t v = 0; v < added; ++v) {
        uint32_t from = 0;
        if (declared.attributes & kHasPositions) {
            float prediction[3] = {0, 0, 0};
            if (predictionCorner(6, 5, &from)) std::copy_n(&mesh.positions[size_t{from} * 3], 3, prediction);
            const uint8_t signs = r.C8(7);
            for (int k = 0; k < 3; ++k)
                mesh.positions.push_back(Dequantised(prediction[k], signs & (1u << k), r.C32(8), steps.position));
            CheckInSphere(&mesh.positions[mesh.positions.size() - 3]);
        }
        if (declared.attributes & kHasNormals) {
            float prediction[3] = {0, 0, 1};
            if (predictionCorner(10, 9, &from)) std::copy_n(&mesh.normals[size_t{from} * 3], 3, prediction);
            const uint8_t signs = r.C8(11);
            const uint32_t c = r.C32(12);
            const uint32_t a = r.C32(AngleContext(c, steps));
            float normal[3];
            DecodeNormal(prediction, signs, c, a, steps, normal);
            mesh.normals.insert(mesh.normals.end(), normal, normal + 3);
        }
        for (uint32_t layer = 0; layer < state.layers; ++layer) {
            // Every layer is predicted from the first layer's coordinates of the corner.
            float prediction[2] = {0.5f, 0.5f};
            if (predictionCorner(14, 15, &from))
                std::copy_n(&mesh.textureCoordinates[size_t{from} * state.layers * 2], 2, prediction);
            const uint8_t signs = r.C8(16);
            for (int k = 0; k < 2; ++k)
                mesh.textureCoordinates.push_back(
                    Dequantised(prediction[k], signs & (1u << k), r.C32(17), steps.textureCoordinate));
        }
        if (m_model.hasSkeleton) {
            const uint32_t count = r.C32(18);
            r.Expect(uint64_t{count} * 2);
            std::vector<W3dDecodedWeight> weights;
            for (uint32_t w = 0; w < count; ++w) {
                W3dDecodedWeight& weight = weights.emplace_back();
                weight.bone = r.C32(19);
                // The first weight is what the others leave; the file gives only the others.
                if (w > 0) weight.weight = static_cast<float>(static_cast<double>(r.C32(20)) * double{steps.weight});
            }
            mesh.weights.push_back(std::move(weights));
        }
        ++mesh.vertexCount;
    }

    struct Update {
        uint32_t face, corner, vertex, old;
    };
    std::vector<Update> updates;
    for (uint32_t e = 0; e < updateCount; ++e) {
        const uint32_t place = r.C32(21);
        if (place >= list.size()) W3dRefuse("a face update of a face that is not listed");
        const uint8_t corner = r.C8(22);
        if (corner > 2) W3dRefuse("a face update of corner " + std::to_string(corner));
        const uint32_t newVertex = r.C32(23);
        uint32_t vertex = 0;
        if (newVertex == 0) {
            vertex = r.U32();
        } else {
            if (newVertex - 1 >= added) W3dRefuse("a face update to a vertex the step does not add");
            vertex = firstNew + newVertex - 1;
        }
        if (vertex >= mesh.vertexCount) W3dRefuse("a face update to a vertex that is not there");
        const uint8_t holder = r.C8(24);
        Update u{list[place], corner, vertex, 0};
        if (holder == 3) {
            u.old = r.U32();
        } else if (holder < 3 && list[place] < faceStart) {
            u.old = mesh.faces[size_t{list[place]} * 3 + holder];
        } else {
            W3dRefuse("a face update names a corner that holds no vertex");
        }
        updates.push_back(u);
    }

    for (uint32_t f = faceStart; f < faceStart + facesAdded; ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t kind = r.C8(25);
            uint32_t e = 0;
            if (kind == 1) {
                const uint32_t place = r.C32(26);
                if (place >= added) W3dRefuse("a corner at a vertex the step does not add");
                e = firstNew + place;
            } else if (kind >= 2 && kind <= 4) {
                const uint32_t base = cornerVertex(r.C32(27), kind - 2u);
                const uint32_t gap = r.C32(28);
                if (gap > UINT32_MAX - base) W3dRefuse("a corner index wraps around");
                e = base + gap;
            } else if (kind == 0) {
                e = r.U32();
            } else {
                W3dRefuse("a corner of kind " + std::to_string(kind));
            }
            if (e >= mesh.vertexCount) W3dRefuse("a face corner at a vertex that is not there");
            mesh.faces.push_back(e);
        }
        if (adjacency) {
            W3dDecodedFaceAdjacency record;
            record.extra = r.C8(29);
            for (uint8_t& flag : record.flags) flag = r.C8(30);
            W3dDecodedLinks links;
            links.extra = record.extra;
            for (uint32_t k = 0; k < 3; ++k) {
                W3dDecodedEdge& edge = record.edges[k];
                edge.kind = r.C8(31);
                if (edge.kind <= 2) {
                    edge.place = r.C32(34);
                    edge.position = r.C32(35);
                    if (edge.place >= list.size() || list[edge.place] >= faceStart || edge.position > 4)
                        W3dRefuse("an adjacency walk that cannot be taken");
                    // Around the listed face's edges, as the adjacency stands before the step.
                    Corner at{j, list[edge.place], edge.kind};
                    for (uint32_t p = 0; p < edge.position; ++p) {
                        at = Next(at);
                        if (!Holds(at, true)) W3dRefuse("an adjacency walk leaves the faces that are there");
                    }
                    edge.mesh = at.mesh;
                    edge.face = at.face;
                } else if (edge.kind == 4) {
                    edge.mesh = r.C32(32);
                    edge.face = r.C32(1024 + f);
                } else if (edge.kind == 5) {
                    edge.mesh = r.C32(32);
                    const uint32_t gap = r.C32(33);
                    if (gap > UINT32_MAX - f) W3dRefuse("a neighbour index wraps around");
                    edge.face = f + gap;
                } else {
                    const uint32_t place = edge.kind - 6u;
                    if (place >= list.size()) W3dRefuse("a neighbour after a face that is not listed");
                    edge.mesh = r.C32(32);
                    const uint32_t gap = r.C32(36);
                    if (gap > UINT32_MAX - list[place]) W3dRefuse("a neighbour index wraps around");
                    edge.face = list[place] + gap;
                }
                if (edge.mesh >= m_meshes.size()) W3dRefuse("a neighbour in no mesh");
                links.mesh[k] = edge.mesh;
                links.face[k] = edge.face;
                links.flags[k] = record.flags[k];
            }
            mesh.adjacency.push_back(record);
            // Held from now on; the walks of this step see only the faces held before it, and the
            // face rejoins its rings when the step ends.
            mesh.neighbours.push_back(links);
        }
        ++state.faceCount;
    }

    // The updates apply once the step's faces are there; each names the vertex its corner held,
    // which a reader stepping down puts back.
    for (const Update& u : updates) {
        if (u.face >= state.faceCount) W3dRefuse("a face update of a face that is not there");
        uint32_t& at = mesh.faces[size_t{u.face} * 3 + u.corner];
        if (at != u.old)
            W3dRefuse("a face update of face " + std::to_string(u.face) + " names vertex " + std::to_string(u.old) +
                      " as the one it replaces, but its corner holds " + std::to_string(at));
        at = u.vertex;
    }
    state.entriesRead += updateCount;
    ++state.nextChange;
}

bool W3dGeometryReplay::Holds(const Corner& c, bool present) const {
    if (c.mesh >= m_meshes.size() || c.corner > 2) return false;
    const uint32_t faces = present ? m_meshes[c.mesh].stepStart : m_meshes[c.mesh].faceCount;
    return c.face < faces && c.face < m_model.meshes[c.mesh].neighbours.size();
}

W3dGeometryReplay::Corner W3dGeometryReplay::Next(const Corner& c) const {
    const W3dDecodedLinks& l = m_model.meshes[c.mesh].neighbours[c.face];
    return {l.mesh[c.corner], l.face[c.corner], l.flags[c.corner] & 3u};
}

void W3dGeometryReplay::Link(const Corner& c, const Corner& to) {
    W3dDecodedLinks& l = m_model.meshes[c.mesh].neighbours[c.face];
    l.mesh[c.corner] = to.mesh;
    l.face[c.corner] = to.face;
    l.flags[c.corner] = static_cast<uint8_t>((l.flags[c.corner] & ~3u) | to.corner);
}

bool W3dGeometryReplay::Predecessor(W3dBitReader& r, const Corner& c, Corner* out) const {
    Corner at = c;
    for (uint64_t n = 0; n <= m_corners; ++n) {
        r.Charge(1);
        const Corner next = Next(at);
        if (!Holds(next, false)) return false;
        if (next == c) {
            *out = at;
            return true;
        }
        at = next;
    }
    return false;
}

void W3dGeometryReplay::AdvanceAdjacency(W3dBitReader& r, uint32_t step) {
    m_corners = 0;
    for (const MeshState& m : m_meshes) m_corners += uint64_t{m.faceCount} * 3;
    // The rings a step joins are those of faces that were there before it: the two corners
    // exchange their links.
    if (step >= m_model.neighbourUpdates.size()) W3dRefuse("a step without its neighbour updates");
    for (const W3dDecodedJoin& u : m_model.neighbourUpdates[step]) {
        const Corner a{u.values[0], u.values[1], u.values[2]}, b{u.values[3], u.values[4], u.values[5]};
        if (!Holds(a, true) || !Holds(b, true))
            W3dRefuse("a neighbour update of step " + std::to_string(step) + " names a face corner that is not there");
        const Corner toA = Next(a), toB = Next(b);
        Link(a, toB);
        Link(b, toA);
    }
    // Then every face the step added rejoins the rings it left, the last mesh first.
    for (uint32_t j = static_cast<uint32_t>(m_meshes.size()); j-- > 0;)
        for (uint32_t f = m_meshes[j].stepStart; f < m_meshes[j].faceCount; ++f) Relink(r, j, f);
}

void W3dGeometryReplay::Relink(W3dBitReader& r, uint32_t mesh, uint32_t face) {
    const W3dDecodedLinks& own = m_model.meshes[mesh].neighbours[face];
    const uint32_t pivot = own.extra & kPivotBits;
    if (pivot == 3) return;
    // The face left the rings of the two edges at its pivot corner (ring N opposite the next
    // corner, ring P opposite the previous one) and kept its own links into them.
    const uint32_t n = NextCorner(pivot), p = PreviousCorner(pivot);
    const Corner atN{mesh, face, n}, atP{mesh, face, p};
    const Corner successorN = Next(atN), successorP = Next(atP);
    Corner beforeN, beforeP;
    if (!Holds(successorN, false) || !Holds(successorP, false) || !Predecessor(r, successorN, &beforeN) ||
        !Predecessor(r, successorP, &beforeP))
        W3dRefuse("face " + std::to_string(face) + " of mesh " + std::to_string(mesh) +
                  " cannot rejoin its edge rings");
    const bool aloneN = successorN == atN, aloneP = successorP == atP;
    if ((own.extra & kDuplicate) || aloneN || aloneP) {
        // Each ring had been closed over the face on its own.
        Link(beforeN, atN);
        Link(beforeP, atP);
    } else {
        // The two rings had become one, each face before it leading to the other ring's successor.
        Link(beforeN, atP);
        Link(beforeP, atN);
    }
}

void W3dGeometryReplay::Finish() const {
    const std::string& name = m_model.declaration.name;
    if (m_model.blockSteps.empty()) W3dRefuse("model resource " + ReplayQuoted(name) + " has no progressive geometry");
    if (m_model.stepsDecoded != m_model.declaration.resolutionSteps)
        W3dRefuse("model resource " + ReplayQuoted(name) + " carries fewer steps than it declares");
    for (uint32_t j = 0; j < m_meshes.size(); ++j)
        if (m_meshes[j].nextChange != m_model.resolutionMap[j].size() ||
            m_meshes[j].entriesRead != m_model.declaration.meshes[j].faceUpdates)
            W3dRefuse("a mesh of model resource " + ReplayQuoted(name) + " misses changes it declares");
    if (m_model.declaration.attributes & kReplayModelAdjacency) CheckRings();
}

void W3dGeometryReplay::CheckRings() const {
    const std::string what = "the face adjacency of model resource " + ReplayQuoted(m_model.declaration.name);
    // Every corner links to a corner of a face that is there, and every corner is linked to by
    // exactly one: the links make closed rings.
    std::vector<std::vector<uint8_t>> incoming(m_meshes.size());
    for (uint32_t m = 0; m < m_meshes.size(); ++m) incoming[m].assign(size_t{m_meshes[m].faceCount} * 3, 0);
    const double tolerance = m_model.declaration.steps.position;
    for (uint32_t m = 0; m < m_meshes.size(); ++m) {
        const W3dDecodedMesh& mesh = m_model.meshes[m];
        for (uint32_t f = 0; f < m_meshes[m].faceCount; ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const Corner next = Next({m, f, k});
                if (!Holds(next, false))
                    W3dRefuse(what + " links face " + std::to_string(f) + " to a face that is not there");
                uint8_t& count = incoming[next.mesh][size_t{next.face} * 3 + next.corner];
                count = static_cast<uint8_t>(std::min(count + 1, 2));
                // Faces on one ring share its edge: the same two points, as far as each was
                // quantised on its own.
                const W3dDecodedMesh& other = m_model.meshes[next.mesh];
                if (mesh.positions.empty() || other.positions.empty()) continue;
                const auto point = [](const W3dDecodedMesh& d, uint32_t face, uint32_t corner) {
                    return &d.positions[size_t{d.faces[size_t{face} * 3 + corner]} * 3];
                };
                const auto same = [&](const float* a, const float* b) {
                    for (int i = 0; i < 3; ++i) {
                        const double scale = std::max(std::fabs(double{a[i]}), std::fabs(double{b[i]}));
                        if (!(std::fabs(double{a[i]} - double{b[i]}) <= tolerance * 1.001 + 1e-6 * scale)) return false;
                    }
                    return true;
                };
                const float *a = point(mesh, f, NextCorner(k)), *b = point(mesh, f, PreviousCorner(k));
                const float *c = point(other, next.face, NextCorner(next.corner)),
                            *d = point(other, next.face, PreviousCorner(next.corner));
                if (!((same(a, c) && same(b, d)) || (same(a, d) && same(b, c))))
                    W3dRefuse(what + " puts face " + std::to_string(f) + " of mesh " + std::to_string(m) +
                              " and face " + std::to_string(next.face) + " of mesh " + std::to_string(next.mesh) +
                              " on one edge they do not share");
            }
    }
    for (const std::vector<uint8_t>& counts : incoming)
        if (std::any_of(counts.begin(), counts.end(), [](uint8_t n) { return n != 1; }))
            W3dRefuse(what + " is not a set of closed rings");
}
