/*
 * Converts a half-edge mesh to and from numbered lists, where vertices, texture coordinates and
 * faces are referred to by position. Writing numbers the vertices and coordinates in maps, then
 * looks the numbers up while going through faces, sharp edges and materials. Reading goes the
 * other way: a validator checks the whole element first, then tables indexed by number minus one
 * turn references into pointers for the creator. Because the checks come before the first change
 * to the mesh, the building steps index those tables without testing again, so a new kind of
 * reference needs its check in the validator too.
 */
#include "scene/CqdMeshDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/CqdLargeAllocator.h"
#include "qdml/CqdmlMesh.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

namespace {

// Material ids are the serial part of an element id.
constexpr std::int64_t kLargestMaterialId = 0x00FFFFFF;

// Visits the half-edges of a face once around, from its first one. The test for the end comes
// after the step, because at the top h would still equal first and the walk would stop before it
// began. A face without a first half-edge gets no visit, and a null next ends the walk.
template <typename Visit>
void MeshDocumentWalkRing(const CqdFace* face, Visit visit) {
    const CqdHalfEdge* first = face->GetFirstHalfEdge();
    for (const CqdHalfEdge* h = first; h;) {
        visit(h);
        h = h->GetNext();
        if (h == first) break;
    }
}

// The checks of one element, before anything is built.
class MeshValidator {
public:
    MeshValidator(const CqdmlMesh& element, std::int32_t offset, std::string& error)
        : m_element(element), m_offset(offset), m_error(error) {}

    // The && stops at the first list that fails, so the error names one problem, the first met in
    // this order.
    bool Run() { return Vertices() && TextureCoordinates() && Faces() && SharpEdges() && MaterialGroups(); }

private:
    // Returns false so that a check can record its message and leave in one statement.
    bool Fail(std::string what) {
        m_error = "MESH: " + std::move(what);
        return false;
    }

    // Numbers count from 1, so with 8 entries 1 to 8 pass while 0 and 9 fail; with an empty list
    // nothing passes. Passing here is what makes "number - 1" a valid index later.
    static bool InRange(std::int32_t number, std::size_t count) {
        return number >= 1 && static_cast<std::size_t>(number) <= count;
    }

    bool Vertices() {
        for (std::size_t i = 0; i < m_element.GetVertexCount(); ++i) {
            const CqdmlVertex* v = m_element.GetVertex(i);
            if (!std::isfinite(v->GetX()) || !std::isfinite(v->GetY()) || !std::isfinite(v->GetZ()))
                return Fail("vertex " + std::to_string(i + 1) + " is not a finite point");
        }
        return true;
    }

    // Finite is the sole condition: values below 0 or above 1 are accepted.
    bool TextureCoordinates() {
        for (std::size_t i = 0; i < m_element.GetTextureCoordinateCount(); ++i) {
            const CqdmlTextureCoordinate* t = m_element.GetTextureCoordinate(i);
            if (!std::isfinite(t->GetU()) || !std::isfinite(t->GetV()))
                return Fail("texture coordinate " + std::to_string(i + 1) + " is not finite");
        }
        return true;
    }

    bool Faces() {
        const std::size_t vertices = m_element.GetVertexCount();
        const std::size_t coordinates = m_element.GetTextureCoordinateCount();
        for (std::size_t i = 0; i < m_element.GetFaceCount(); ++i) {
            const CqdmlFace* f = m_element.GetFace(i);
            for (std::size_t k = 0; k < f->GetVertexIndexCount(); ++k)
                if (!InRange(f->GetVertexIndex(k), vertices))
                    return Fail("face " + std::to_string(i + 1) + " names vertex " +
                                std::to_string(f->GetVertexIndex(k)) + " of " + std::to_string(vertices));
            // A "t" list of another length is not used, so its numbers do not matter.
            if (f->GetTextureCoordinateIndexCount() != f->GetVertexIndexCount()) continue;
            // Reached when both lists have the same length, which is also the condition under
            // which ReadMeshFromDocument looks coordinates up. The two conditions have to change
            // together, or unchecked numbers would index the coordinate table.
            for (std::size_t k = 0; k < f->GetTextureCoordinateIndexCount(); ++k)
                if (!InRange(f->GetTextureCoordinateIndex(k), coordinates))
                    return Fail("face " + std::to_string(i + 1) + " names texture coordinate " +
                                std::to_string(f->GetTextureCoordinateIndex(k)) + " of " + std::to_string(coordinates));
        }
        return true;
    }

    // The length of a polyline is not checked: one with no vertex or a single vertex passes and
    // marks nothing when read, since marking needs a pair.
    bool SharpEdges() {
        const std::size_t vertices = m_element.GetVertexCount();
        for (std::size_t i = 0; i < m_element.GetSharpEdgeCount(); ++i) {
            const CqdmlSharpEdge* se = m_element.GetSharpEdge(i);
            for (std::size_t k = 0; k < se->GetVertexIndexCount(); ++k)
                if (!InRange(se->GetVertexIndex(k), vertices))
                    return Fail("sharp edge " + std::to_string(i + 1) + " names vertex " +
                                std::to_string(se->GetVertexIndex(k)) + " of " + std::to_string(vertices));
        }
        return true;
    }

    bool MaterialGroups() {
        const std::size_t faces = m_element.GetFaceCount();
        for (std::size_t i = 0; i < m_element.GetMaterialGroupCount(); ++i) {
            const CqdmlMaterialGroup* mg = m_element.GetMaterialGroup(i);
            // Added in 64 bits so that the sum cannot wrap before it is compared. With an offset
            // of -4, material 3 gives -1 and is refused; with an offset of 1, material 0x00FFFFFF
            // lands one above the limit and is refused as well.
            const std::int64_t id = static_cast<std::int64_t>(mg->GetMaterialId()) + m_offset;
            if (id < 0 || id > kLargestMaterialId)
                return Fail("material group " + std::to_string(i + 1) + " names material " + std::to_string(id) +
                            ", which no material can have");
            for (std::size_t k = 0; k < mg->GetFaceIndexCount(); ++k)
                if (!InRange(mg->GetFaceIndex(k), faces))
                    return Fail("material group " + std::to_string(i + 1) + " names face " +
                                std::to_string(mg->GetFaceIndex(k)) + " of " + std::to_string(faces));
        }
        return true;
    }

    const CqdmlMesh& m_element;
    std::int32_t m_offset;
    // The caller's string, written by Fail alone, so it keeps its earlier content when all checks
    // pass.
    std::string& m_error;
};

}  // namespace

// The order of the passes matters: vertices and texture coordinates come first because they fill
// the maps that faces and sharp edges read. Numbering starts at 1 whatever element already holds,
// so the references fit an element that comes in without such children.
bool WriteMeshToDocument(CqdTopoMesh& mesh, CqdmlMesh* element, std::int32_t defaultMaterialId) {
    if (!element) return false;

    // Numbers live in maps of their own: the marks belong to the stamp protocol, and a number
    // left in one could later make an entity look visited.
    std::unordered_map<const CqdVertex*, std::int32_t> vertexNumbers;
    vertexNumbers.reserve(static_cast<std::size_t>(mesh.CountVertices()));
    for (const CqdVertex* v : mesh.Vertices()) {
        CqdmlVertex* out = element->NewVertex();
        if (!out) return false;
        out->SetX(v->x);
        out->SetY(v->y);
        out->SetZ(v->z);
        // The size is read before the insertion, so the first vertex gets 1, the second 2,
        // matching the order in which the V children were just added.
        vertexNumbers.emplace(v, static_cast<std::int32_t>(vertexNumbers.size()) + 1);
    }

    // Has to come before the list is read: a coordinate that hangs on a half-edge but is absent
    // from UVs() would make the at() in the face pass throw.
    mesh.CollectUVs();
    std::unordered_map<const CqdUV*, std::int32_t> uvNumbers;
    for (const CqdUV* uv : mesh.UVs()) {
        CqdmlTextureCoordinate* out = element->NewTextureCoordinate();
        if (!out) return false;
        out->SetU(uv->u);
        out->SetV(uv->v);
        uvNumbers.emplace(uv, static_cast<std::int32_t>(uvNumbers.size()) + 1);
    }

    for (const CqdFace* f : mesh.Faces()) {
        CqdmlFace* out = element->NewFace();
        if (!out) return false;
        bool everyCorner = true;
        // The first walk writes the vertex numbers and finds out whether coordinates are complete;
        // the second can start only when that is known, as indices already added would leave a
        // partial list.
        MeshDocumentWalkRing(f, [&](const CqdHalfEdge* h) {
            out->AddVertexIndex(vertexNumbers.at(h->GetVertex()));
            everyCorner = everyCorner && h->GetUV();
        });
        // A face with coordinates on some corners only is written without any.
        if (everyCorner)
            MeshDocumentWalkRing(
                f, [&](const CqdHalfEdge* h) { out->AddTextureCoordinateIndex(uvNumbers.at(h->GetUV())); });
    }

    // A sharp edge becomes a polyline of two vertices. Chains are not joined again, so a polyline
    // 1 2 3 that was read comes back as two entries.
    for (const CqdEdge* e : mesh.Edges()) {
        if (!e->sharp) continue;
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        CqdmlSharpEdge* out = element->NewSharpEdge();
        if (!out) return false;
        out->AddVertexIndex(vertexNumbers.at(a));
        out->AddVertexIndex(vertexNumbers.at(b));
    }

    // Groups appear in the order their ids are first met; each lists its faces in order.
    std::map<std::int32_t, CqdmlMaterialGroup*> groups;
    // Makes a group when its id is first needed, so no group is written without a face. Null means
    // the child could not be made; nothing is remembered for that id then.
    const auto groupOf = [&](std::int32_t id) -> CqdmlMaterialGroup* {
        const auto found = groups.find(id);
        if (found != groups.end()) return found->second;
        CqdmlMaterialGroup* group = element->NewMaterialGroup();
        if (!group) return nullptr;
        group->SetMaterialId(static_cast<std::uint32_t>(id));
        groups.emplace(id, group);
        return group;
    };
    // Face numbers are list positions plus one, so this pass must follow the same order as the one
    // that wrote the faces.
    for (std::int32_t n = 0; n < mesh.CountFaces(); ++n) {
        const CqdFace* f = mesh.Faces().GetAt(n);
        if (f->HasNoMaterial()) {
            // Without a usable default the face is left out of all groups and reads back with no
            // material.
            if (defaultMaterialId <= 0) continue;
            CqdmlMaterialGroup* group = groupOf(defaultMaterialId);
            if (!group) return false;
            group->AddFaceIndex(n + 1);
            continue;
        }
        // A face with several ids is listed in the group of each: the face at n = 4 with ids 7 and
        // 9 appears as number 5 in both.
        for (std::int32_t id : f->MaterialIds()) {
            CqdmlMaterialGroup* group = groupOf(id);
            if (!group) return false;
            group->AddFaceIndex(n + 1);
        }
    }
    return true;
}

bool ReadMeshFromDocument(CqdTopoMesh& mesh, const CqdmlMesh* element, std::int32_t materialIdOffset,
                          CqdMeshReadReport* report) {
    CqdMeshReadReport local;
    CqdMeshReadReport& result = report ? *report : local;
    // Clears what an earlier read left in the caller's report, since the counters below are only
    // incremented and the validator writes the error only on failure.
    result = {};
    if (!element) {
        result.error = "MESH: no element";
        return false;
    }
    if (!MeshValidator(*element, materialIdOffset, result.error).Run()) return false;

    // Vertices enter the mesh with the first edge made at them; until then they are the
    // table's.
    std::vector<std::unique_ptr<CqdVertex>, CqdLargeAllocator<std::unique_ptr<CqdVertex>>> owned;
    // The same vertices as plain pointers. Slots of owned turn null once the mesh takes a vertex
    // over, but later faces and the sharp edges still have to find it by number.
    std::vector<CqdVertex*, CqdLargeAllocator<CqdVertex*>> vertices;
    owned.reserve(element->GetVertexCount());
    vertices.reserve(element->GetVertexCount());
    for (std::size_t i = 0; i < element->GetVertexCount(); ++i) {
        const CqdmlVertex* v = element->GetVertex(i);
        owned.push_back(std::make_unique<CqdVertex>(v->GetX(), v->GetY(), v->GetZ()));
        vertices.push_back(owned.back().get());
    }

    std::vector<CqdUV*> uvs;
    uvs.reserve(element->GetTextureCoordinateCount());
    for (std::size_t i = 0; i < element->GetTextureCoordinateCount(); ++i) {
        const CqdmlTextureCoordinate* t = element->GetTextureCoordinate(i);
        auto* uv = new CqdUV(t->GetU(), t->GetV(), 1.0);
        mesh.AddUV(uv);
        uvs.push_back(uv);
    }

    // The mesh's lists get room for all the faces can make at once (a corner makes at most one
    // edge), bounded by the lists already read: a list of millions grown step by step copies
    // itself and faults in fresh memory at every step.
    std::size_t cornerCount = 0;
    // For a closed cube of six quads this gives 24 corners, twice its 12 edges, because two faces
    // share each edge; the surplus is the price of never growing the list midway.
    for (std::size_t i = 0; i < element->GetFaceCount(); ++i) cornerCount += element->GetFace(i)->GetVertexIndexCount();
    const auto room = [](std::int32_t has, std::size_t more) {
        return static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(has) + more, INT32_MAX));
    };
    // The current counts are added because the mesh may already hold entities; the sum is capped
    // at the largest 32-bit count.
    mesh.GetVertexList().Reserve(room(mesh.CountVertices(), element->GetVertexCount()));
    mesh.GetEdgeList().Reserve(room(mesh.CountEdges(), cornerCount));
    mesh.GetFaceList().Reserve(room(mesh.CountFaces(), element->GetFaceCount()));

    CqdTopoMeshCreator creator(mesh);
    std::vector<CqdFace*, CqdLargeAllocator<CqdFace*>> faces;
    faces.reserve(element->GetFaceCount());
    // One list for every face's corners and one for their coordinates, cleared between faces
    // rather than made anew.
    CqdCollection<CqdVertex*> corners;
    CqdCollection<CqdUV*> corner;
    for (std::size_t i = 0; i < element->GetFaceCount(); ++i) {
        const CqdmlFace* f = element->GetFace(i);
        const std::size_t n = f->GetVertexIndexCount();
        // The list starts with its last corner, so that the face's first half-edge ends at the
        // corner the file names first and a later write lists the corners as they were read.
        corners.Clear();
        corners.Reserve(static_cast<std::int32_t>(n));
        // A face read as 1 2 3 4 is passed as 4 1 2 3: for k = 0 the index is (0 + 4 - 1) % 4 = 3.
        // Adding n before subtracting keeps the unsigned value from wrapping, and with n = 0 the
        // loop never reaches the modulo.
        for (std::size_t k = 0; k < n; ++k)
            corners.Append(vertices[static_cast<std::size_t>(f->GetVertexIndex((k + n - 1) % n)) - 1]);
        CqdFace* made = nullptr;
        if (n > 0 && f->GetTextureCoordinateIndexCount() == n) {
            // Turned by the same step as the corners, so that entry k of both lists still speaks
            // of the same corner.
            corner.Clear();
            corner.Reserve(static_cast<std::int32_t>(n));
            for (std::size_t k = 0; k < n; ++k)
                corner.Append(uvs[static_cast<std::size_t>(f->GetTextureCoordinateIndex((k + n - 1) % n)) - 1]);
            made = creator.MakeFace(corners, corner);
        } else {
            // Counts a list of the wrong length; a face that has no list at all is not counted.
            if (f->GetTextureCoordinateIndexCount() > 0) ++result.facesWithoutCoordinates;
            made = creator.MakeFace(corners);
        }
        if (!made) ++result.refusedFaces;
        // A refused face is stored as null, so that the numbers in the material groups keep
        // pointing at the right entries.
        faces.push_back(made);
        // Whatever got an edge now belongs to the mesh, face or no face.
        for (std::size_t k = 0; k < n; ++k) {
            auto& slot = owned[static_cast<std::size_t>(f->GetVertexIndex(k)) - 1];
            // Gives up ownership without deleting. The slot is null if an earlier face, or an
            // earlier corner of this one, already handed the vertex over. A vertex without a
            // half-edge stays owned here, as the mesh does not know it.
            if (slot && slot->GetFirstHalfEdge()) slot.release();
        }
    }

    for (std::size_t i = 0; i < element->GetSharpEdgeCount(); ++i) {
        const CqdmlSharpEdge* se = element->GetSharpEdge(i);
        // Takes neighbouring pairs: 1 2 3 marks the edges 1-2 and 2-3, and the polyline is not
        // closed back to its start. A pair that no edge joins is passed over.
        for (std::size_t k = 1; k < se->GetVertexIndexCount(); ++k) {
            const std::int32_t a = se->GetVertexIndex(k - 1);
            const std::int32_t b = se->GetVertexIndex(k);
            // A vertex paired with itself names no edge (the edge lookup would answer any edge
            // of the vertex).
            if (a == b) continue;
            if (CqdEdge* e =
                    FindEdge(vertices[static_cast<std::size_t>(a) - 1], vertices[static_cast<std::size_t>(b) - 1]))
                e->sharp = true;
        }
    }

    for (std::size_t i = 0; i < element->GetMaterialGroupCount(); ++i) {
        const CqdmlMaterialGroup* mg = element->GetMaterialGroup(i);
        // The validator computed the same sum and kept it within 0 to kLargestMaterialId, so
        // narrowing to 32 bits loses nothing.
        const auto id = static_cast<std::int32_t>(static_cast<std::int64_t>(mg->GetMaterialId()) + materialIdOffset);
        for (std::size_t k = 0; k < mg->GetFaceIndexCount(); ++k)
            if (CqdFace* f = faces[static_cast<std::size_t>(mg->GetFaceIndex(k)) - 1]) f->AddMaterialId(id);
    }

    // Slots still filled are vertices that got no edge, including those named just by refused
    // faces. They are deleted with the table on return.
    for (const auto& slot : owned) result.unusedVertices += slot != nullptr;
    return true;
}
