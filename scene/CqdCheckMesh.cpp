/*
 * Checks that the lists and links of a half-edge mesh agree with one another and describes the
 * first broken rule in a message. The listed items are gathered into sets first; then the two
 * half-edges of each edge are tested against those sets and recorded, and the vertex lists and
 * face rings are tested against that record. The mesh is only read.
 */
#include "scene/CqdCheckMesh.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"

namespace {

class Checker {
public:
    explicit Checker(const CqdTopoMesh& mesh) : m_mesh(mesh) {}

    // The order matters: Edges looks items up in the sets that Lists fills, and Vertices and Faces
    // use what Edges gathers. && stops at the first failure, so a later step can rely on the
    // earlier ones, for instance on list items not being null. Run suits one call per Checker: on
    // a second, vertex 0 would already be in its set and count as listed twice.
    bool Run() { return Lists() && Edges() && Vertices() && Faces(); }
    const std::string& Problem() const { return m_problem; }

private:
    bool Fail(const std::string& what) {
        m_problem = what;
        return false;
    }

    template <typename T>
    bool Unique(const CqdCollection<T*>& list, std::unordered_set<const T*>& seen, const char* name) {
        for (std::int32_t i = 0; i < list.Count(); ++i) {
            const T* item = list.GetAt(i);
            if (!item) return Fail(std::string(name) + " " + std::to_string(i) + " is null");
            if (!seen.insert(item).second)
                return Fail(std::string(name) + " " + std::to_string(i) + " is listed twice");
        }
        return true;
    }

    bool Lists() {
        std::unordered_set<const CqdUV*> uvs;
        return Unique(m_mesh.Vertices(), m_vertices, "vertex") && Unique(m_mesh.Edges(), m_edges, "edge") &&
               Unique(m_mesh.Faces(), m_faces, "face") && Unique(m_mesh.UVs(), uvs, "texture coordinate");
    }

    bool Edges() {
        for (std::int32_t i = 0; i < m_mesh.CountEdges(); ++i) {
            const CqdEdge* e = m_mesh.Edges().GetAt(i);
            const std::string name = "edge " + std::to_string(i);
            const CqdHalfEdge* h = e->GetFirstHalfEdge();
            if (!h) return Fail(name + " has no half-edges");
            const CqdHalfEdge* t = h->GetTwin();
            if (!t || t == h || t->GetTwin() != h) return Fail(name + ": its half-edges are not each other's twin");
            if (h->GetEdge() != e || t->GetEdge() != e) return Fail(name + ": a half-edge names another edge");
            for (const CqdHalfEdge* side : {h, t}) {
                const CqdVertex* v = side->GetVertex();
                if (!v || !m_vertices.count(v)) return Fail(name + " ends at a vertex outside the mesh");
                // Counting, rather than searching, catches both a missing entry (0) and a repeated
                // one (2 or more).
                std::int32_t listed = 0;
                for (const CqdHalfEdge* in : v->GetIncoming()) listed += in == side;
                if (listed != 1)
                    return Fail(name + ": a half-edge is listed " + std::to_string(listed) +
                                " times with the vertex it ends at");
                if (!Side(side, name)) return false;
                m_halfEdges.insert(side);
            }
            if (h->GetVertex() == t->GetVertex()) return Fail(name + " joins a vertex to itself");
        }
        return true;
    }

    // Checks one half-edge against its ring neighbours. Without a face it must have no links at
    // all. With one, say h runs from A to B: next starts at B, so the twin of next, which runs the
    // other way, must end at B, as h does.
    bool Side(const CqdHalfEdge* h, const std::string& name) {
        const CqdFace* f = h->GetFace();
        if (!f) {
            if (h->GetNext() || h->GetPrev()) return Fail(name + ": a free side has ring links");
            return true;
        }
        if (!m_faces.count(f)) return Fail(name + ": a side names a face outside the mesh");
        const CqdHalfEdge* next = h->GetNext();
        const CqdHalfEdge* prev = h->GetPrev();
        if (!next || !prev) return Fail(name + ": a side of a face has no ring links");
        if (next->GetPrev() != h || prev->GetNext() != h) return Fail(name + ": prev is not the inverse of next");
        if (next->GetFace() != f) return Fail(name + ": the next half-edge is in another face");
        if (!next->GetTwin() || next->GetTwin()->GetVertex() != h->GetVertex())
            return Fail(name + ": the next half-edge does not start where this one ends");
        // A face not met before starts at 0 in the map. Faces compares the total with the ring it
        // walks.
        ++m_sidesOfFace[f];
        return true;
    }

    // The reverse of the test in Edges: there a half-edge had to be in the list of its vertex,
    // here the list may hold nothing beyond such half-edges.
    bool Vertices() {
        for (std::int32_t i = 0; i < m_mesh.CountVertices(); ++i) {
            const CqdVertex* v = m_mesh.Vertices().GetAt(i);
            const std::string name = "vertex " + std::to_string(i);
            const auto& incoming = v->GetIncoming();
            std::unordered_set<const CqdHalfEdge*> seen;
            for (const CqdHalfEdge* h : incoming) {
                if (!h || !m_halfEdges.count(h)) return Fail(name + " lists a half-edge of no listed edge");
                if (h->GetVertex() != v) return Fail(name + " lists a half-edge that ends elsewhere");
                if (!seen.insert(h).second) return Fail(name + " lists a half-edge twice");
            }
            const CqdHalfEdge* first = v->GetFirstHalfEdge();
            // A vertex without incoming half-edges must have a null first one. With some, null
            // fails as well, because seen holds no null.
            if (incoming.IsEmpty() ? first != nullptr : !seen.count(first))
                return Fail(name + ": the first half-edge is not one of its incoming half-edges");
        }
        return true;
    }

    bool Faces() {
        // A closed ring passes a half-edge at most once, so more steps than there are half-edges
        // mean that the walk is not coming back to first. Without this limit it could go on
        // forever.
        const std::size_t limit = m_halfEdges.size();
        for (std::int32_t i = 0; i < m_mesh.CountFaces(); ++i) {
            const CqdFace* f = m_mesh.Faces().GetAt(i);
            const std::string name = "face " + std::to_string(i);
            const CqdHalfEdge* first = f->GetFirstHalfEdge();
            if (!first) return Fail(name + " has no ring");
            if (!m_halfEdges.count(first)) return Fail(name + " starts at a half-edge of no listed edge");
            std::size_t length = 0;
            const CqdHalfEdge* h = first;
            do {
                if (!h || h->GetFace() != f) return Fail(name + ": its ring leaves the face");
                if (++length > limit) return Fail(name + ": its ring does not close");
                h = h->GetNext();
            } while (h != first);
            if (length < 3) return Fail(name + " has a ring of " + std::to_string(length) + " sides");
            // If 4 sides name the face but its ring has 3, the fourth lies outside the ring walked
            // here.
            if (m_sidesOfFace[f] != length) return Fail(name + ": a half-edge outside its ring names it");
        }
        return true;
    }

    const CqdTopoMesh& m_mesh;
    std::unordered_set<const CqdVertex*> m_vertices;
    std::unordered_set<const CqdEdge*> m_edges;
    std::unordered_set<const CqdFace*> m_faces;
    // Half-edges of the listed edges, added once Side accepts them.
    std::unordered_set<const CqdHalfEdge*> m_halfEdges;
    std::unordered_map<const CqdFace*, std::size_t> m_sidesOfFace;
    std::string m_problem;
};

}  // namespace

// On success a given string is overwritten too, with the problem text that Fail never set.
bool CheckMesh(const CqdTopoMesh& mesh, std::string* problem) {
    Checker checker(mesh);
    const bool ok = checker.Run();
    if (problem) *problem = checker.Problem();
    return ok;
}
