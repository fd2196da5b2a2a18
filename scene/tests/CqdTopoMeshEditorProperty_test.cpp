// Random sequences of editor, creator and node operations on generated meshes (with holes, merged
// n-gons and degenerate faces among them), fed repeated entries and entries gathered before
// earlier steps on purpose. After every step the mesh must be consistent; an operation that keeps
// V - E + F must keep it; an operation that refuses must leave the mesh exactly as it was; and
// an operation that promises a geometric fact (an extrusion's displacement, a mirror's or a
// copy's positions, a revolution's radii, turned-over faces) must deliver it. A failure names the
// seed and the operations that led to it.
//
// MV_PROPERTY_MESHES=n runs n sequences instead of the regular run's; MV_PROPERTY_SEED=n replays
// one; MV_PROPERTY_FROM=m starts the run at sequence m, so that a long run can be shared out
// among processes (m = 1, 5001, ... with MV_PROPERTY_MESHES = 5000, 10000, ...).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMesh.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;
using Editor = CqdTopoMeshEditor;

class Random {
public:
    explicit Random(unsigned seed) : m_engine(seed) {}
    int Below(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_engine) < p; }
    double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_engine); }
    // A fraction, now and then one outside [0, 1] or not a number.
    double Fraction() {
        switch (Below(10)) {
            case 0:
                return std::numeric_limits<double>::quiet_NaN();
            case 1:
                return Real(-2, 3);
            case 2:
                return Below(2);
            default:
                return Real(0.05, 0.95);
        }
    }
    V Vector(double scale) {
        return {Real(-scale, scale), Real(-scale, scale), Real(-scale, scale)};
    }

private:
    std::mt19937 m_engine;
};

// ---- What a step is checked against -------------------------------------------------------------

// The mesh as a caller sees it, by list position: every vertex's position and flag, every edge's
// ends, flags and half-edge coordinates, every face's ring from its first half-edge with its
// flag and material ids, and the coordinate list's length. Marks are bookkeeping and left out.
std::vector<double> Fingerprint(const CqdTopoMesh& mesh) {
    std::unordered_map<const CqdVertex*, double> number;
    std::vector<double> print{double(mesh.CountVertices()), double(mesh.CountEdges()), double(mesh.CountFaces()),
                              double(mesh.CountUVs())};
    for (const CqdVertex* v : mesh.Vertices()) {
        number.emplace(v, double(number.size()));
        print.insert(print.end(), {v->x, v->y, v->z, double(v->selected), double(v->GetIncoming().Count())});
    }
    const auto coordinates = [&](const CqdHalfEdge* h) {
        CqdVect3<double> uv{-7, -7, -7};
        const bool has = h->GetUVCoords(uv);
        print.insert(print.end(), {double(has), uv.x, uv.y, uv.z});
    };
    for (const CqdEdge* e : mesh.Edges()) {
        const CqdHalfEdge* h = e->GetFirstHalfEdge();
        print.insert(print.end(), {number.at(h->GetVertex()), number.at(h->GetTwin()->GetVertex()), double(e->sharp),
                                   double(e->selected)});
        coordinates(h);
        coordinates(h->GetTwin());
    }
    for (const CqdFace* f : mesh.Faces()) {
        print.insert(print.end(), {double(f->selected), double(f->MaterialIds().Count())});
        for (std::int32_t id : f->MaterialIds()) print.push_back(id);
        const CqdHalfEdge* first = f->GetFirstHalfEdge();
        const CqdHalfEdge* h = first;
        do {
            print.push_back(number.at(h->GetVertex()));
            h = h->GetNext();
        } while (h != first);
        print.push_back(-1);
    }
    return print;
}

std::int64_t Euler(const CqdTopoMesh& mesh) {
    return std::int64_t{mesh.CountVertices()} - mesh.CountEdges() + mesh.CountFaces();
}

std::vector<CqdVertex*> Corners(const CqdFace* f) {
    CqdCollection<CqdVertex*> ends;
    f->GetVertices(ends);
    return ToVector(ends);
}

std::vector<V> Positions(const std::vector<CqdVertex*>& vertices) {
    std::vector<V> positions;
    for (const CqdVertex* v : vertices) positions.push_back(v->GetPosition());
    return positions;
}

bool Near(const V& a, const V& b, double tolerance = 1e-9) {
    return a.Subtract(b).Norm() <= tolerance;
}

// Equal to the bit: a position that is not a number is still the same position.
bool Same(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Whether b is a rotation of a, point by point within the tolerance.
bool SameCycle(const std::vector<V>& a, const std::vector<V>& b,
               double tolerance = 1e-9) {
    if (a.size() != b.size()) return false;
    for (std::size_t shift = 0; shift < a.size(); ++shift) {
        bool all = true;
        for (std::size_t k = 0; k < a.size() && all; ++k) all = Near(a[k], b[(k + shift) % a.size()], tolerance);
        if (all) return true;
    }
    return a.empty();
}

std::string Describe(const V& p) {
    std::ostringstream text;
    text << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return text.str();
}

// What one step did, for the checks after it.
struct Outcome {
    // The operation answered a refusal.
    bool refused = false;
    // Its refusals promise that nothing changed (set merges in more than one pair, and creators
    // that keep the edges made before a failure, do not).
    bool refusalChangesNothing = true;
    // Done, it keeps V - E + F.
    bool keepsEuler = false;
    // Checks run after the step, each answering what is broken (empty when all holds).
    std::vector<std::function<std::string()>> promises;
};

Outcome Code(int result, bool keepsEuler = false) {
    Outcome o;
    o.refused = result != Editor::kDone;
    o.keepsEuler = keepsEuler;
    return o;
}

Outcome Flag(bool done, bool keepsEuler = false) {
    return Code(done ? Editor::kDone : Editor::kOutOfRange, keepsEuler);
}

// ---- The meshes ---------------------------------------------------------------------------------

CqdCollection<CqdVertex*> ToCollectionOf(const std::vector<CqdVertex*>& items) {
    CqdCollection<CqdVertex*> list;
    for (CqdVertex* v : items) list.Append(v);
    return list;
}

template <typename T>
T* Pick(const CqdCollection<T*>& list, Random& random) {
    return list.IsEmpty() ? nullptr : list.GetAt(random.Below(list.Count()));
}

// Faces next to a random face, as an editor caller would gather a region.
CqdCollection<CqdFace*> Region(CqdTopoMesh& mesh, Random& random) {
    CqdCollection<CqdFace*> region;
    CqdFace* seed = Pick(mesh.Faces(), random);
    if (!seed) return region;
    region.Append(seed);
    for (int grow = random.Below(3); grow >= 0; --grow) {
        CqdCollection<CqdFace*> neighbours;
        Pick(region, random)->GetNeighbourFaces(neighbours);
        for (CqdFace* n : neighbours)
            if (!region.Contains(n) && random.Chance(0.6)) region.Append(n);
    }
    return region;
}

// A mesh of one of several kinds, degenerate ones among them, then holes and merged n-gons.
void Generate(CsgMesh& node, Random& random) {
    CqdTopoMesh& mesh = node.GetTopoMesh();
    CqdTopoMeshCreator creator(mesh);
    switch (random.Below(11)) {
        case 0:
            creator.MakeBox(1, 1 + random.Below(3), 1 + random.Below(3), 1 + random.Below(2));
            break;
        case 1:
            creator.MakeGrid(1, 1 + random.Below(4), random.Below(3));
            break;
        case 2:
            creator.MakeSphere(1, static_cast<float>(2 * M_PI), 3 + random.Below(4), 2 + random.Below(3));
            break;
        case 3:
            creator.MakeCylinder(1, 2, static_cast<float>(random.Chance(0.5) ? 2 * M_PI : M_PI), 4 + random.Below(3),
                                 1 + random.Below(2), random.Below(3));
            break;
        case 4:
            creator.MakeCone(1, 2, 3 + random.Below(3), 1 + random.Below(2), random.Below(2));
            break;
        case 5:
            creator.MakeDisc(1, static_cast<float>(random.Real(1, 7)), 2 + random.Below(4), 1 + random.Below(2));
            break;
        case 6: {
            // A polygon soup over a few shared vertices: repeated, back-to-back and non-manifold
            // faces, most of which the creator refuses.
            std::vector<CqdVertex*> pool;
            for (int i = 0; i < 6; ++i)
                pool.push_back(new CqdVertex(random.Below(3), random.Below(3), random.Below(2)));
            for (int f = 0; f < 12; ++f) {
                CqdCollection<CqdVertex*> corners;
                const int n = 3 + random.Below(3);
                for (int k = 0; k < n; ++k) corners.Append(pool[static_cast<std::size_t>(random.Below(6))]);
                creator.MakeFace(corners);
            }
            for (CqdVertex* v : pool)
                if (!v->GetFirstHalfEdge()) delete v;
            break;
        }
        case 7: {
            // Faces without area: collinear corners and corners on one point.
            std::vector<CqdVertex*> line;
            for (int i = 0; i < 5; ++i) line.push_back(new CqdVertex(i, 0, 0));
            CqdCollection<CqdVertex*> lineLoop = ToCollectionOf(line);
            creator.MakeFace(lineLoop);
            std::vector<CqdVertex*> point;
            for (int i = 0; i < 4; ++i) point.push_back(new CqdVertex(2, 2, 2));
            CqdCollection<CqdVertex*> pointLoop = ToCollectionOf(point);
            creator.MakeFace(pointLoop);
            break;
        }
        case 8: {
            // Wire edges beside a fan of triangles around one vertex.
            MeshBuilder b(mesh);
            BuildFan(b, 3 + random.Below(4), random.Chance(0.5));
            CqdVertex* a = creator.MakeVertex(5, 5, 5);
            CqdVertex* c = creator.MakeVertex(6, 5, 5);
            mesh.AddEdge(new CqdEdge(a, c));
            mesh.AddEdge(new CqdEdge(c, mesh.GetVertex(0)));
            break;
        }
        case 9: {
            // A surface of revolution from a bent profile.
            CqdCollection<CqdVect3<double>> profile;
            for (int k = 0; k < 3 + random.Below(3); ++k) profile.Append({0.5 + random.Real(0, 1), 0, k * 0.5});
            creator.Revolve(profile, {0, 0, 1}, {0, 0, 0}, 3 + random.Below(4), random.Chance(0.5) ? 0 : 2);
            break;
        }
        default: {
            // Textured quads, one corner with the coordinate (0, 0, 0).
            creator.MakePlane(2, 2 + random.Below(2), 2);
            for (CqdFace* f : mesh.Faces()) {
                CqdCollection<CqdHalfEdge*> ring;
                f->GetHalfEdges(ring);
                for (CqdHalfEdge* h : ring)
                    h->SetUV(0, new CqdUV(h->GetVertex()->x > 0 ? h->GetVertex()->x : 0, h->GetVertex()->y, 0));
            }
            break;
        }
    }
    // Holes, and regions merged into one face of many corners.
    for (int holes = random.Below(3) - 1; holes > 0; --holes) node.RemoveFace(Pick(mesh.Faces(), random));
    for (int merges = random.Below(3) - 1; merges > 0; --merges) {
        CqdCollection<CqdFace*> region = Region(mesh, random);
        Editor(&mesh).MergeFaceSet(region);
    }
}

// ---- Picking arguments --------------------------------------------------------------------------

// The entities arguments are drawn from: the mesh's own, and now and then one gathered before an
// earlier step. Those are passed only while the mesh still lists them (a record an operation
// released may be listed again as a new entity: an argument that is stale in meaning, not in
// memory).
class Arguments {
public:
    Arguments(CqdTopoMesh& mesh, Random& random) : m_mesh(mesh), m_random(random) {}

    // Called before each step.
    void Refresh() {
        m_listed.clear();
        for (const CqdVertex* v : m_mesh.Vertices()) m_listed.insert(v);
        for (const CqdEdge* e : m_mesh.Edges()) m_listed.insert(e);
        for (const CqdFace* f : m_mesh.Faces()) m_listed.insert(f);
        Remember(m_vertices, m_mesh.Vertices());
        Remember(m_edges, m_mesh.Edges());
        Remember(m_faces, m_mesh.Faces());
    }

    CqdVertex* Vertex() { return One(m_vertices, m_mesh.Vertices()); }
    CqdEdge* Edge() { return One(m_edges, m_mesh.Edges()); }
    CqdFace* Face() { return One(m_faces, m_mesh.Faces()); }

    // Up to most entries, with repeats now and then.
    CqdCollection<CqdVertex*> Vertices(int most) { return Some(&Arguments::Vertex, most); }
    CqdCollection<CqdEdge*> Edges(int most) { return Some(&Arguments::Edge, most); }

    // A connected region, its entries sometimes repeated.
    CqdCollection<CqdFace*> Faces() {
        CqdCollection<CqdFace*> region = Region(m_mesh, m_random);
        return Repeated(region);
    }

    // A face's corners (a loop along edges), or a few vertices of the mesh.
    CqdCollection<CqdVertex*> Loop() {
        CqdCollection<CqdVertex*> loop;
        if (m_random.Chance(0.8)) {
            if (CqdFace* f = Face()) f->GetVertices(loop);
        } else {
            for (int i = 0; i < 3 + m_random.Below(3); ++i)
                if (CqdVertex* v = Vertex()) loop.Append(v);
        }
        return loop;
    }

    // A face's edges in ring order, the border of a region, or edges walked from vertex to
    // vertex: the chains and loops the chain operations want, and some they refuse.
    CqdCollection<CqdEdge*> Chain() {
        CqdCollection<CqdEdge*> chain;
        switch (m_random.Below(3)) {
            case 0:
                if (CqdFace* f = Face()) f->GetEdges(chain);
                break;
            case 1: {
                CqdCollection<CqdFace*> region = Region(m_mesh, m_random);
                for (CqdFace* f : region) {
                    CqdCollection<CqdEdge*> ring;
                    f->GetEdges(ring);
                    for (CqdEdge* e : ring) {
                        CqdFace* a = nullptr;
                        CqdFace* b = nullptr;
                        e->GetFaces(a, b);
                        if (region.Contains(a) != region.Contains(b) && !chain.Contains(e)) chain.Append(e);
                    }
                }
                break;
            }
            default: {
                CqdVertex* v = Vertex();
                for (int steps = 1 + m_random.Below(5); v && steps > 0; --steps) {
                    CqdCollection<CqdEdge*> around;
                    v->GetEdges(around);
                    CqdEdge* e = Pick(around, m_random);
                    if (!e) break;
                    chain.Append(e);
                    v = e->OtherVertex(v);
                }
                break;
            }
        }
        return Repeated(chain);
    }

    template <typename T>
    CqdCollection<T*> Repeated(CqdCollection<T*> list) {
        if (!list.IsEmpty() && m_random.Chance(0.15)) list.Append(Pick(list, m_random));
        if (!list.IsEmpty() && m_random.Chance(0.05)) list.InsertAt(0, list.GetAt(list.Count() - 1));
        return list;
    }

private:
    template <typename T>
    void Remember(std::vector<T*>& old, const CqdCollection<T*>& now) {
        if (old.size() > 400) old.erase(old.begin(), old.begin() + 200);
        for (int i = 0; i < 4; ++i)
            if (T* item = Pick(now, m_random)) old.push_back(item);
    }

    template <typename T>
    T* One(const std::vector<T*>& old, const CqdCollection<T*>& now) {
        if (!old.empty() && m_random.Chance(0.2)) {
            T* item = old[static_cast<std::size_t>(m_random.Below(static_cast<int>(old.size())))];
            if (m_listed.count(item)) return item;
        }
        return Pick(now, m_random);
    }

    template <typename T>
    CqdCollection<T*> Some(T* (Arguments::*one)(), int most) {
        CqdCollection<T*> some;
        const int n = m_random.Below(most + 1);
        for (int i = 0; i < n; ++i)
            if (T* item = (this->*one)()) some.Append(item);
        return Repeated(some);
    }

    CqdTopoMesh& m_mesh;
    Random& m_random;
    std::unordered_set<const void*> m_listed;
    std::vector<CqdVertex*> m_vertices;
    std::vector<CqdEdge*> m_edges;
    std::vector<CqdFace*> m_faces;
};

// ---- The operations -----------------------------------------------------------------------------

struct Step {
    CsgMesh& node;
    CqdTopoMesh& mesh;
    Random& random;
    Arguments& pick;
    // A second node whose mesh the copies and merges take.
    CsgMesh& other;
};

// The faces appended to the mesh from index first on.
std::vector<CqdFace*> FacesFrom(const CqdTopoMesh& mesh, std::int32_t first) {
    std::vector<CqdFace*> faces;
    for (std::int32_t i = std::max(first, 0); i < mesh.CountFaces(); ++i) faces.push_back(mesh.Faces().GetAt(i));
    return faces;
}

// Promise: the vertices appended from index first on are the given positions, in order.
std::function<std::string()> AppendedAt(const CqdTopoMesh& mesh, std::int32_t first,
                                        std::vector<V> expected) {
    return [&mesh, first, expected] {
        if (mesh.CountVertices() - first != static_cast<std::int32_t>(expected.size()))
            return "appended " + std::to_string(mesh.CountVertices() - first) + " vertices instead of " +
                   std::to_string(expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const V at =
                mesh.Vertices().GetAt(first + static_cast<std::int32_t>(k))->GetPosition();
            if (!Near(at, expected[k], 1e-9 * (1 + expected[k].Norm())))
                return "vertex " + std::to_string(k) + " of the copy is at " + Describe(at) + ", not " +
                       Describe(expected[k]);
        }
        return std::string();
    };
}

// Promise: after an extrusion, some face at or after index first has the corners moved by d.
std::function<std::string()> MovedFace(const CqdTopoMesh& mesh, std::int32_t first,
                                       std::vector<V> corners, const V& d) {
    for (V& p : corners) p = p.Add(d);
    return [&mesh, first, corners] {
        for (const CqdFace* f : FacesFrom(mesh, first))
            if (SameCycle(corners, Positions(Corners(f)))) return std::string();
        return "no new face has the moved corners " + (corners.empty() ? std::string() : Describe(corners[0]));
    };
}

// Whether extruding or merging a region keeps V - E + F: it does unless the region touches the
// rest of the mesh at a vertex alone (the vertex stays behind with the rest while its copy moves
// with the region, or stays as a corner of no run of the merged face), or its rim or the ring of
// one of its faces passes a vertex twice (the wall there would need an edge with four faces, and
// two of them are not made; the merged ring is no simple loop).
bool KeepsEuler(const CqdCollection<CqdFace*>& region) {
    std::unordered_set<const CqdFace*> inRegion(region.begin(), region.end());
    std::unordered_set<const CqdEdge*> edges;
    std::unordered_map<const CqdVertex*, int> rimPasses;
    std::vector<const CqdVertex*> vertices;
    for (const CqdFace* f : inRegion) {
        if (!f) continue;
        CqdCollection<CqdHalfEdge*> ring;
        f->GetHalfEdges(ring);
        std::unordered_set<const CqdVertex*> corners;
        for (const CqdHalfEdge* h : ring) {
            if (!corners.insert(h->GetVertex()).second) return false;
            edges.insert(h->GetEdge());
            vertices.push_back(h->GetVertex());
            if (!inRegion.count(h->GetTwin()->GetFace()) && ++rimPasses[h->GetVertex()] > 1) return false;
        }
    }
    for (const CqdVertex* v : vertices)
        for (const CqdHalfEdge* h : v->GetIncoming())
            if (!edges.count(h->GetEdge()) && !rimPasses.count(v)) return false;
    return true;
}

// Whether merging edges keeps V - E + F: it does when every vertex two of them share has no
// other edge (a vertex that keeps a third edge stays, while the merged edge passes it by).
bool EdgeMergeKeepsEuler(const CqdCollection<CqdEdge*>& edges) {
    for (const CqdEdge* a : edges)
        for (const CqdEdge* b : edges)
            if (const CqdVertex* m = a != b ? CommonVertex(a, b) : nullptr; m && m->GetIncoming().Count() != 2)
                return false;
    return true;
}

Outcome ExtrudeOne(Step& s) {
    CqdFace* f = s.pick.Face();
    const V d = s.random.Chance(0.1) ? V() : s.random.Vector(1);
    const std::vector<V> corners =
        f ? Positions(Corners(f)) : std::vector<V>();
    const std::int32_t before = s.mesh.CountFaces();
    Outcome o = Code(Editor(&s.mesh).ExtrudeFace(f, d), KeepsEuler(MakeList({f})));
    // The face's own record goes, so the cap is among the faces from its old place on.
    if (!o.refused) o.promises.push_back(MovedFace(s.mesh, before - 1, corners, d));
    return o;
}

Outcome ExtrudeMany(Step& s) {
    CqdCollection<CqdFace*> faces = s.pick.Faces();
    const bool alongNormals = s.random.Chance(0.4);
    const V d = alongNormals ? V() : s.random.Vector(1);
    const double scale = s.random.Real(-1, 1);
    std::vector<std::vector<V>> corners;
    std::unordered_set<CqdFace*> distinct;
    for (CqdFace* f : faces)
        if (distinct.insert(f).second) corners.push_back(Positions(Corners(f)));
    const std::int32_t before = s.mesh.CountFaces() - static_cast<std::int32_t>(distinct.size());
    const bool keepsEuler = KeepsEuler(faces);
    Outcome o = Code(Editor(&s.mesh).ExtrudeFaces(faces, d, scale), keepsEuler);
    if (!o.refused && !alongNormals)
        for (const std::vector<V>& c : corners)
            o.promises.push_back(MovedFace(s.mesh, before, c, d.Scale(scale)));
    return o;
}

Outcome NodeExtrude(Step& s) {
    CqdFace* f = s.pick.Face();
    const double distance = s.random.Real(-1, 1);
    V d;
    std::vector<V> corners;
    if (f) {
        d = f->ComputeNormal().Scale(distance);
        corners = Positions(Corners(f));
    }
    const std::int32_t before = s.mesh.CountFaces();
    Outcome o = Code(s.node.ExtrudeFace(f, distance), KeepsEuler(MakeList({f})));
    if (!o.refused) o.promises.push_back(MovedFace(s.mesh, before - 1, corners, d));
    return o;
}

Outcome CreatorExtrude(Step& s) {
    CqdFace* f = s.pick.Face();
    const V d = s.random.Chance(0.1) ? V() : s.random.Vector(1);
    const std::vector<V> corners =
        f ? Positions(Corners(f)) : std::vector<V>();
    const std::int32_t vertices = s.mesh.CountVertices();
    const std::int32_t faces = s.mesh.CountFaces();
    Outcome o = Flag(f && CqdTopoMeshCreator(s.mesh).ExtrudeFace(f, d));
    if (o.refused) return o;
    // Corner k and its copy are made in pairs, starting at the end of the face's first half-edge.
    std::vector<V> pairs;
    for (const V& p : corners) pairs.insert(pairs.end(), {p, p.Add(d)});
    o.promises.push_back(AppendedAt(s.mesh, vertices, pairs));
    const auto m = static_cast<std::int32_t>(corners.size());
    CqdTopoMesh& mesh = s.mesh;
    o.promises.push_back([&mesh, faces, m] {
        return mesh.CountFaces() == faces + m + 2 ? std::string() : std::string("a prism without m + 2 faces");
    });
    return o;
}

// A mesh appended to this one: its vertices follow this mesh's own from position before, at the
// expected places, and V - E + F of the two adds up.
Outcome Appended(Outcome o, CqdTopoMesh& mesh, std::int32_t before,
                 const std::vector<V>& expected, std::int64_t euler, const std::string& what) {
    if (o.refused) return o;
    o.promises.push_back(AppendedAt(mesh, before, expected));
    o.promises.push_back([&mesh, euler, what] {
        return Euler(mesh) == euler ? std::string() : "V - E + F of " + what + " is not added";
    });
    return o;
}

Outcome Mirror(Step& s) {
    const V point = s.random.Vector(1);
    V normal = s.random.Vector(1);
    if (s.random.Chance(0.05)) normal = {};
    const bool self = s.random.Chance(0.7);
    CqdTopoMesh& source = self ? s.mesh : s.other.GetTopoMesh();
    std::vector<V> expected;
    for (const CqdVertex* v : source.Vertices()) {
        const double t = point.Subtract(v->GetPosition()).Dot(normal) / normal.Dot(normal);
        expected.push_back(v->GetPosition().Add(normal.Scale(2 * t)));
    }
    const std::int32_t before = s.mesh.CountVertices();
    const std::int64_t euler = Euler(s.mesh) + Euler(source);
    Outcome o = Flag(CqdTopoMeshCreator(s.mesh).MirrorMesh(&source, point, normal));
    return Appended(o, s.mesh, before, expected, euler, "a mirror");
}

Outcome Copy(Step& s) {
    CqdCollection<CqdTopoMesh*> meshes;
    std::vector<V> expected;
    std::int64_t euler = Euler(s.mesh);
    for (CqdTopoMesh* m : {&s.mesh, &s.other.GetTopoMesh(), static_cast<CqdTopoMesh*>(nullptr)}) {
        if (!s.random.Chance(0.6)) continue;
        meshes.Append(m);
        if (!m) continue;
        for (const V& p : Positions(ToVector(m->Vertices()))) expected.push_back(p);
        euler += Euler(*m);
    }
    const std::int32_t before = s.mesh.CountVertices();
    Outcome o;
    if (s.random.Chance(0.5)) {
        o = Flag(CqdTopoMeshCreator(s.mesh).CopyMeshes(meshes));
    } else {
        // The editor's form: one mesh.
        CqdTopoMesh* source = meshes.IsEmpty() ? nullptr : meshes.GetAt(0);
        expected.resize(source ? static_cast<std::size_t>(source->CountVertices()) : 0);
        euler = Euler(s.mesh) + (source ? Euler(*source) : 0);
        o = Code(Editor(&s.mesh).AppendMesh(source));
    }
    return Appended(o, s.mesh, before, expected, euler, "a copy");
}

Outcome MergeNodes(Step& s) {
    // The other node placed elsewhere; its vertices arrive where they are in the world, in this
    // node's frame, and stay where they were in the other node.
    s.other.GetTransform().SetTranslation(s.random.Vector(3));
    const std::vector<V> local = Positions(ToVector(s.other.GetTopoMesh().Vertices()));
    std::vector<V> world;
    for (const V& p : local) world.push_back(s.node.WorldToLocal(s.other.LocalToWorld(p)));
    const std::int32_t before = s.mesh.CountVertices();
    s.node.MergeMeshes({&s.other, &s.node, nullptr});
    Outcome o;
    o.promises.push_back(AppendedAt(s.mesh, before, world));
    o.promises.push_back(AppendedAt(s.other.GetTopoMesh(), 0, local));
    return o;
}

Outcome Revolve(Step& s) {
    CqdCollection<V> profile;
    for (int k = s.random.Below(5); k > 0; --k) profile.Append(s.random.Vector(1));
    V axis = s.random.Vector(1);
    if (s.random.Chance(0.05)) axis = {};
    const V point = s.random.Vector(1);
    const int steps = s.random.Below(6);
    const double angle = s.random.Chance(0.5) ? 0.0 : s.random.Real(-4, 4);
    const std::int32_t before = s.mesh.CountVertices();
    Outcome o = Flag(CqdTopoMeshCreator(s.mesh).Revolve(profile, axis, point, steps, angle));
    if (o.refused) return o;
    // Every copy of a profile point keeps its height along the axis and its distance from it.
    const V unit = axis.Scale(1 / axis.Norm());
    const auto place = [unit, point](const V& p) {
        const V r = p.Subtract(point);
        const double along = r.Dot(unit);
        return std::make_pair(along, r.Subtract(unit.Scale(along)).Norm());
    };
    CqdTopoMesh& mesh = s.mesh;
    o.promises.push_back([&mesh, before, profile, place, steps] {
        if (mesh.CountVertices() - before != profile.Count() * steps) return std::string("wrong vertex count");
        for (std::int32_t i = before; i < mesh.CountVertices(); ++i) {
            const auto [along, radius] = place(mesh.Vertices().GetAt(i)->GetPosition());
            const auto [along0, radius0] = place(profile.GetAt((i - before) % profile.Count()));
            if (std::fabs(along - along0) > 1e-9 || std::fabs(radius - radius0) > 1e-9)
                return "a revolved vertex left its circle: " + Describe(mesh.Vertices().GetAt(i)->GetPosition());
        }
        return std::string();
    });
    return o;
}

// The corners of every face, by their places in the vertex list.
std::vector<std::vector<int>> Rings(const CqdTopoMesh& mesh) {
    std::unordered_map<const CqdVertex*, int> number;
    for (const CqdVertex* v : mesh.Vertices()) number.emplace(v, static_cast<int>(number.size()));
    std::vector<std::vector<int>> rings;
    for (const CqdFace* f : mesh.Faces()) {
        rings.emplace_back();
        for (const CqdVertex* v : Corners(f)) rings.back().push_back(number.at(v));
    }
    return rings;
}

Outcome Reverse(Step& s) {
    const std::vector<V> positions = Positions(ToVector(s.mesh.Vertices()));
    std::vector<std::vector<int>> expected = Rings(s.mesh);
    for (std::vector<int>& ring : expected) std::reverse(ring.begin(), ring.end());
    Outcome o = Code(Editor(&s.mesh).ReverseOrientation(), true);
    CqdTopoMesh& mesh = s.mesh;
    o.promises.push_back([&mesh, expected, positions] {
        if (Positions(ToVector(mesh.Vertices())) != positions) return std::string("vertices moved or reordered");
        const std::vector<std::vector<int>> rings = Rings(mesh);
        if (rings.size() != expected.size()) return std::string("faces lost");
        for (std::size_t i = 0; i < rings.size(); ++i)
            if (Canonical(rings[i]) != Canonical(expected[i]))
                return "face " + std::to_string(i) + " is not turned over";
        return std::string();
    });
    return o;
}

Outcome Split(Step& s) {
    CqdEdge* e = s.pick.Edge();
    const float t = static_cast<float>(s.random.Fraction());
    V expected;
    if (e) {
        CqdVertex* a = nullptr;
        CqdVertex* b = nullptr;
        e->GetVertices(a, b);
        // Fractions outside [0, 1] split at the middle.
        const double f = t > 1.0f || !(t >= 0.0f) ? 0.5 : t;
        expected = b->GetPosition().Scale(1.0 - f).Add(a->GetPosition().Scale(f));
    }
    const std::int32_t before = s.mesh.CountVertices();
    Outcome o = Code(Editor(&s.mesh).SplitEdge(e, t), true);
    if (e) o.promises.push_back(AppendedAt(s.mesh, before, {expected}));
    return o;
}

// Two corners of one face, or two vertices that share none.
std::pair<CqdVertex*, CqdVertex*> TwoVertices(Step& s, CqdFace* f) {
    if (f && s.random.Chance(0.7)) {
        CqdCollection<CqdVertex*> corners;
        f->GetVertices(corners);
        return {Pick(corners, s.random), Pick(corners, s.random)};
    }
    return {s.pick.Vertex(), s.pick.Vertex()};
}

CqdCollection<V> Points(Step& s, int most) {
    CqdCollection<V> points;
    for (int i = s.random.Below(most + 1); i > 0; --i) points.Append(s.random.Vector(2));
    return points;
}

// An outline inside or around a face: its centre plus points around it, now and then a stray
// point.
CqdCollection<V> Outline(Step& s, CqdFace* f) {
    CqdCollection<V> outline;
    if (!f || s.random.Chance(0.1)) return Points(s, 5);
    const V centre = f->GetCentroid();
    const std::vector<V> corners = Positions(Corners(f));
    const double shrink = s.random.Real(0.1, 1.2);
    for (const V& p : corners) outline.Append(centre.Add(p.Subtract(centre).Scale(shrink)));
    if (s.random.Chance(0.2)) outline.Append(s.random.Vector(2));
    return outline;
}

// Faces with their neighbours, for the outline operations that cross faces.
CqdCollection<CqdFace*> AroundFace(CqdFace* f) {
    CqdCollection<CqdFace*> faces;
    if (!f) return faces;
    faces.Append(f);
    CqdCollection<CqdFace*> neighbours;
    f->GetNeighbourFaces(neighbours);
    for (CqdFace* n : neighbours)
        if (!faces.Contains(n)) faces.Append(n);
    return faces;
}

// Distinct entries of a list: how many a set merge would merge.
template <typename T>
int Distinct(const CqdCollection<T*>& list) {
    std::unordered_set<const T*> seen(list.begin(), list.end());
    return static_cast<int>(seen.size());
}

Outcome Apply(Step& s, std::string& name) {
    CqdTopoMesh& mesh = s.mesh;
    Random& random = s.random;
    Editor editor(&mesh);
    CqdTopoMeshCreator creator(mesh);
    CqdFace* f1 = s.pick.Face();
    CqdFace* f2 = s.pick.Face();
    CqdEdge* e1 = s.pick.Edge();
    CqdEdge* e2 = s.pick.Edge();
    const auto [v1, v2] = TwoVertices(s, f1);
    switch (random.Below(60)) {
        case 0:
            name = "SplitEdge";
            return Split(s);
        case 1:
            name = "ConnectVertices";
            return Code(editor.ConnectVertices(v1, v2), true);
        case 2:
            name = "ConnectVerticesAlong";
            return Code(editor.ConnectVerticesAlong(v1, v2, Points(s, 2)), true);
        case 3:
            name = "SplitFace";
            return Flag(editor.SplitFace(f1, v1, v2, mesh.GetFaceList(), mesh.GetEdgeList()), true);
        case 4:
            name = "SplitFaceAlong";
            return Flag(editor.SplitFaceAlong(f1, v1, v2, Points(s, 2), mesh.GetFaceList(), mesh.GetEdgeList(),
                                              mesh.GetVertexList()),
                        true);
        case 5:
            name = "TriangulateFace";
            return Flag(editor.TriangulateFace(f1, mesh.GetFaceList(), mesh.GetEdgeList()), true);
        case 6: {
            name = "TriangulateFaceAround";
            CqdVertex* apex = editor.MakeVertex(0.5, 0.5, 2);
            const bool done = editor.TriangulateFaceAround(f1, apex, mesh.GetFaceList(), mesh.GetEdgeList());
            if (!done) {
                mesh.UnlistVertex(apex);
                delete apex;
            }
            return Flag(done, true);
        }
        case 7:
            name = "SubdivideFaces";
            return Code(editor.SubdivideFaces(random.Chance(0.5)), true);
        case 8: {
            name = "SubdivideFace";
            Outcome o = Flag(editor.SubdivideFace(f1));
            // Without split edges there is nothing to subdivide, and nothing changes.
            return o;
        }
        case 9:
            name = "ExtrudeFace";
            return ExtrudeOne(s);
        case 10:
            name = "ExtrudeFaces";
            return ExtrudeMany(s);
        case 11:
            name = "MergeFaces";
            return Code(editor.MergeFaces(f1, f2), KeepsEuler(MakeList({f1, f2})));
        case 12: {
            name = "MergeFaceSet";
            CqdCollection<CqdFace*> faces = s.pick.Faces();
            const bool keepsEuler = KeepsEuler(faces);
            Outcome o = Code(editor.MergeFaceSet(faces), keepsEuler);
            o.refusalChangesNothing = Distinct(faces) <= 2;
            return o;
        }
        case 13:
            name = "MergeEdges";
            return Code(editor.MergeEdges(e1, e2), EdgeMergeKeepsEuler(MakeList({e1, e2})));
        case 14: {
            name = "MergeEdgeSet";
            CqdCollection<CqdEdge*> edges = random.Chance(0.5) ? s.pick.Edges(4) : s.pick.Chain();
            const bool keepsEuler = EdgeMergeKeepsEuler(edges);
            Outcome o = Code(editor.MergeEdgeSet(edges), keepsEuler);
            o.refusalChangesNothing = Distinct(edges) <= 2;
            return o;
        }
        case 15: {
            name = "MergeVertices";
            const V at = random.Vector(1);
            Outcome o = Code(editor.MergeVertices(v1, v2, at));
            if (!o.refused)
                o.promises.push_back([v = v1, at] {
                    return Near(v->GetPosition(), at) ? std::string() : std::string("the kept vertex is not placed");
                });
            return o;
        }
        case 16:
            name = "SewEdges";
            return Code(editor.SewEdges(e1, e2));
        case 17:
            name = "WeldFaces";
            return Code(editor.WeldFaces(f1, f2));
        case 18: {
            name = "WeldLoops";
            CqdCollection<CqdVertex*> a = s.pick.Loop();
            CqdCollection<CqdVertex*> b = s.pick.Loop();
            return Code(editor.WeldLoops(a, b, random.Below(3)));
        }
        case 19:
            name = "ReverseOrientation";
            return Reverse(s);
        case 20:
            name = "AppendMesh / CopyMeshes";
            return Copy(s);
        case 21:
            name = "ChamferVertices";
            return Code(editor.ChamferVertices(s.pick.Vertices(3), random.Real(0.05, 0.45)));
        case 22: {
            name = "SweepFaces";
            CqdCollection<CqdFace*> region = s.pick.Faces();
            CqdCollection<V> path;
            path.Append({0, 0, 0});
            for (int i = random.Below(3); i >= 0; --i) path.Append(random.Vector(2));
            return Code(random.Chance(0.5) ? editor.SweepFaces(&region, &path) : s.node.SweepFaces(region, path));
        }
        case 23:
            name = "BridgeFaces";
            return Code(editor.BridgeFaces(f1, f2));
        case 24: {
            name = "BridgeLoops";
            CqdCollection<CqdVertex*> a = s.pick.Loop();
            CqdCollection<CqdVertex*> b = s.pick.Loop();
            return Code(editor.BridgeLoops(&a, &b));
        }
        case 25:
            name = "CsgMesh::TriangulateFace";
            return Flag(s.node.TriangulateFace(f1));
        case 26:
            name = "RemoveFace";
            return Flag(random.Chance(0.5) ? s.node.RemoveFace(f1)
                                           : s.node.RemoveFaceAt(random.Below(mesh.CountFaces() + 1)));
        case 27:
            name = "RemoveEdge";
            return Flag(random.Chance(0.5) ? s.node.RemoveEdge(e1)
                                           : s.node.RemoveEdgeAt(random.Below(mesh.CountEdges() + 1)));
        case 28:
            name = "RemoveVertex";
            return Flag(random.Chance(0.5) ? s.node.RemoveVertex(v1)
                                           : s.node.RemoveVertexAt(random.Below(mesh.CountVertices() + 1)));
        case 29: {
            // Vertices with edges, or (for the node's guarded form) any listed vertex.
            name = "MakeFace";
            CqdCollection<CqdVertex*> corners;
            const bool node = random.Chance(0.5);
            for (int i = 0; i < 3 + random.Below(2); ++i)
                if (CqdVertex* v = s.pick.Vertex(); v && (node || v->GetFirstHalfEdge())) corners.Append(v);
            Outcome o = Flag(node ? s.node.MakeFace(corners) != nullptr : creator.MakeFace(corners) != nullptr);
            // A face that fails part way keeps the edges it made; only the node's refusal of a
            // listed vertex without edges promises nothing changed.
            o.refusalChangesNothing = false;
            return o;
        }
        case 30: {
            name = "ChamferEdges";
            CqdCollection<CqdEdge*> edges = random.Chance(0.5) ? s.pick.Chain() : s.pick.Edges(3);
            const double x = random.Chance(0.1) ? random.Real(-1, 2) : random.Real(0.05, 0.95);
            const int passes = random.Chance(0.1) ? 0 : 1 + random.Below(2);
            return Code(random.Chance(0.5) ? editor.ChamferEdges(edges, x, passes)
                                           : s.node.ChamferEdges(edges, x, passes));
        }
        case 31: {
            name = "ChamferFaceEdges";
            return Code(editor.ChamferFaceEdges(s.pick.Faces(), random.Real(0.05, 0.95)));
        }
        case 32:
            name = "CutSlotAroundEdge";
            return Code(editor.CutSlotAroundEdge(e1));
        case 33: {
            name = "CutSlotAlongEdges";
            CqdCollection<CqdEdge*> edges = s.pick.Chain();
            return Code(editor.CutSlotAlongEdges(&edges, random.Real(0.05, 0.5)));
        }
        case 34: {
            name = "CutSlotAroundFaces";
            CqdCollection<CqdFace*> faces = s.pick.Faces();
            return Code(editor.CutSlotAroundFaces(&faces));
        }
        case 35: {
            name = "ImprintOutlineOnFace";
            CqdCollection<V> outline = Outline(s, f1);
            return Code(editor.ImprintOutlineOnFace(&outline, f1));
        }
        case 36: {
            name = "EmbossOutlineOnFace";
            CqdCollection<V> outline = Outline(s, f1);
            const double distance = random.Real(-1, 1);
            return Code(editor.EmbossOutlineOnFace(&outline, f1, distance));
        }
        case 37: {
            name = "ImprintOutlineOnFaces";
            CqdCollection<V> outline = Outline(s, f1);
            CqdCollection<CqdFace*> faces = s.pick.Repeated(AroundFace(f1));
            return Code(random.Chance(0.5) ? editor.ImprintOutlineOnFaces(&outline, &faces)
                                           : s.node.ImprintOutlineOnFaces(faces, outline));
        }
        case 38: {
            name = "EmbossOutlineOnFaces";
            CqdCollection<V> outline = Outline(s, f1);
            CqdCollection<CqdFace*> faces = s.pick.Repeated(AroundFace(f1));
            return Code(editor.EmbossOutlineOnFaces(&outline, &faces, random.Real(-1, 1)));
        }
        case 39: {
            name = "WeldLoopsOnto/AtMidpoints";
            CqdCollection<CqdVertex*> a = s.pick.Loop();
            CqdCollection<CqdVertex*> b = s.pick.Loop();
            switch (random.Below(3)) {
                case 0:
                    return Code(editor.WeldLoopsOntoFirst(&a, &b));
                case 1:
                    return Code(editor.WeldLoopsOntoSecond(&a, &b));
                default:
                    return Code(editor.WeldLoopsAtMidpoints(&a, &b));
            }
        }
        case 40:
            name = "creator ExtrudeFace";
            return CreatorExtrude(s);
        case 41:
            name = "MirrorMesh";
            return Mirror(s);
        case 42:
            name = "Revolve";
            return Revolve(s);
        case 43: {
            name = "MakeFan / MakeOpenFan";
            CqdCollection<CqdEdge*> ring = s.pick.Chain();
            CqdVertex* apex = creator.MakeVertex(random.Real(-1, 1), random.Real(-1, 1), 2);
            const bool done = random.Chance(0.5) ? creator.MakeFan(apex, ring) : creator.MakeOpenFan(apex, ring);
            if (!apex->GetFirstHalfEdge()) {
                mesh.UnlistVertex(apex);
                delete apex;
            }
            Outcome o = Flag(done);
            o.refusalChangesNothing = false;
            return o;
        }
        case 44: {
            name = "MakeBand / MakeOpenBand";
            CqdCollection<CqdEdge*> a = s.pick.Chain();
            CqdCollection<CqdEdge*> b = s.pick.Chain();
            return Flag(random.Chance(0.5) ? creator.MakeBand(a, b) : creator.MakeOpenBand(a, b));
        }
        case 45: {
            name = "LoftVertexRows";
            // New rows, now and then with a vertex of the mesh among them, which is refused.
            const int n = 2 + random.Below(4);
            std::vector<CqdVertex*> made;
            CqdCollection<CqdVertex*> a;
            CqdCollection<CqdVertex*> b;
            for (int i = 0; i < n; ++i) {
                made.push_back(new CqdVertex(i, 0, 0));
                a.Append(made.back());
                made.push_back(new CqdVertex(i, 1, 0));
                b.Append(made.back());
            }
            if (random.Chance(0.2)) {
                if (CqdVertex* v = s.pick.Vertex()) a.Append(v);
                if (CqdVertex* v = s.pick.Vertex()) b.Append(v);
            }
            const std::int32_t before = mesh.CountVertices();
            const bool done = creator.LoftVertexRows(a, b);
            if (!done)
                for (CqdVertex* v : made) delete v;
            Outcome o = Flag(done);
            if (done)
                o.promises.push_back(AppendedAt(mesh, before, [&] {
                    std::vector<V> rows;
                    for (std::int32_t i = 0; i < a.Count(); ++i)
                        rows.insert(rows.end(), {a.GetAt(i)->GetPosition(), b.GetAt(i)->GetPosition()});
                    return rows;
                }()));
            return o;
        }
        case 46: {
            name = "LoftEdgeChains";
            CqdCollection<CqdEdge*> a = s.pick.Chain();
            CqdCollection<CqdEdge*> b = s.pick.Chain();
            return Flag(creator.LoftEdgeChains(a, b, random.Below(5)));
        }
        case 47: {
            name = "MakeFaceFromEdges";
            CqdCollection<CqdEdge*> edges = s.pick.Chain();
            if (random.Chance(0.3) && edges.Count() >= 3)
                return Flag(creator.MakeFaceFromEdges(edges.GetAt(0), edges.GetAt(1), edges.GetAt(2)) != nullptr);
            return Flag(creator.MakeFaceFromEdges(edges) != nullptr);
        }
        case 48: {
            name = "MakeTriangle";
            CqdVertex* p = s.pick.Vertex();
            CqdVertex* q = s.pick.Vertex();
            CqdVertex* r = s.pick.Vertex();
            Outcome o;
            if (!p || !q || !r || !p->GetFirstHalfEdge() || !q->GetFirstHalfEdge() || !r->GetFirstHalfEdge()) return o;
            o = Flag(random.Chance(0.5) ? creator.MakeTriangle(p, q, r) != nullptr
                                        : creator.MakeTriangle(p, random.Vector(1), q, random.Vector(1), r,
                                                               random.Vector(1)) != nullptr);
            o.refusalChangesNothing = false;
            return o;
        }
        case 49: {
            name = "MergeMeshes";
            return MergeNodes(s);
        }
        case 50: {
            name = "MakeMirrorOf";
            CsgMesh& source = random.Chance(0.5) ? s.node : s.other;
            const std::int32_t before = mesh.CountVertices();
            const std::int32_t count = source.GetTopoMesh().CountVertices();
            s.node.MakeMirrorOf(source, {0, 0, 0}, {1, 0, 0});
            Outcome o;
            o.promises.push_back([&mesh, before, count] {
                return mesh.CountVertices() == before + count ? std::string() : std::string("mirror not added");
            });
            return o;
        }
        case 51:
            name = "CsgMesh::ExtrudeFace";
            return NodeExtrude(s);
        case 52: {
            name = "CsgMesh::ExtrudeFaces";
            CqdCollection<CqdFace*> faces = s.pick.Faces();
            const bool keepsEuler = KeepsEuler(faces);
            return Code(s.node.ExtrudeFaces(faces, random.Real(-1, 1)), keepsEuler);
        }
        case 53: {
            name = "CsgMesh::MergeFaceSet / MergeEdgeSet";
            if (random.Chance(0.5)) {
                CqdCollection<CqdFace*> faces = s.pick.Faces();
                const bool keepsEuler = KeepsEuler(faces);
                Outcome o = Code(s.node.MergeFaceSet(faces), keepsEuler);
                o.refusalChangesNothing = Distinct(faces) <= 2;
                return o;
            }
            CqdCollection<CqdEdge*> edges = s.pick.Chain();
            const bool keepsEuler = EdgeMergeKeepsEuler(edges);
            Outcome o = Code(s.node.MergeEdgeSet(edges), keepsEuler);
            o.refusalChangesNothing = Distinct(edges) <= 2;
            return o;
        }
        case 54: {
            name = "CsgMesh::CopyFrom";
            s.node.CopyFrom(s.other);
            // The copy gathers the source's coordinate list afresh, so the source is fingerprinted
            // afterwards.
            const std::vector<double> expected = Fingerprint(s.other.GetTopoMesh());
            Outcome o;
            o.promises.push_back([&mesh, expected] {
                const std::vector<double> print = Fingerprint(mesh);
                std::size_t i = 0;
                while (i < print.size() && i < expected.size() && print[i] == expected[i]) ++i;
                return Same(print, expected)
                           ? std::string()
                           : "the copy differs at " + std::to_string(i) + " of " + std::to_string(expected.size());
            });
            return o;
        }
        case 55:
            name = "FindOrMakeEdge";
            if (v1 && v2 && v1->GetFirstHalfEdge() && v2->GetFirstHalfEdge()) creator.FindOrMakeEdge(v1, v2);
            return Outcome();
        case 56: {
            name = "primitive";
            switch (random.Below(4)) {
                case 0:
                    return Flag(creator.MakeBox(1, random.Below(3), 1, 1));
                case 1:
                    return Flag(creator.MakeCone(1, 1, random.Below(5), 1, 1));
                case 2:
                    return Flag(creator.MakeGrid(1, random.Below(3), random.Below(4)));
                default:
                    return Flag(creator.MakeDisc(1, 3, random.Below(5), random.Below(3)));
            }
        }
        case 57: {
            name = "CsgMesh::ChamferVertices";
            return Code(s.node.ChamferVertices(s.pick.Vertices(3), random.Real(0.05, 0.45)));
        }
        case 58:
            name = "SplitEdgeAtVertices";
            if (e1) {
                CqdVertex* a = nullptr;
                CqdVertex* b = nullptr;
                e1->GetVertices(a, b);
                CqdCollection<CqdVertex*> given;
                for (int i = 1 + random.Below(2); i > 0; --i) {
                    const double t = random.Real(0.1, 0.9);
                    const V p = a->GetPosition().Scale(1 - t).Add(b->GetPosition().Scale(t));
                    given.Append(new CqdVertex(p.x, p.y, p.z));
                }
                const bool done = editor.SplitEdgeAtVertices(e1, given, mesh.GetEdgeList(), mesh.GetVertexList());
                for (CqdVertex* v : given)
                    if (!v->GetFirstHalfEdge()) delete v;
                return Flag(done, true);
            }
            return Outcome();
        default:
            name = "SetSharpEdgesByAngle";
            s.node.SetSharpEdgesByAngle(random.Real(0, 180));
            return Outcome();
    }
}

// What a step broke, empty when nothing: the checks every step ends with.
std::string Broken(const CsgMesh& node, const CsgMesh& other, const Outcome& outcome, const std::vector<double>& before,
                   std::int64_t euler) {
    const CqdTopoMesh& mesh = node.GetTopoMesh();
    std::string problem;
    if (!CheckMesh(mesh, &problem)) return problem;
    if (!CheckMesh(other.GetTopoMesh(), &problem)) return "the other mesh: " + problem;
    // A vertex at a position that is not a number cannot be saved.
    for (const CqdVertex* v : mesh.Vertices())
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
            return "a vertex is at " + Describe(v->GetPosition());
    if (outcome.refused) {
        if (outcome.refusalChangesNothing && !Same(Fingerprint(mesh), before)) return "a refusal changed the mesh";
        return std::string();
    }
    if (outcome.keepsEuler && Euler(mesh) != euler)
        return "V - E + F went from " + std::to_string(euler) + " to " + std::to_string(Euler(mesh));
    for (const auto& promise : outcome.promises)
        if (std::string broken = promise(); !broken.empty()) return broken;
    return std::string();
}

TEST(CqdTopoMeshEditorProperty, RandomOperationsKeepEveryMeshConsistent) {
    const char* more = std::getenv("MV_PROPERTY_MESHES");
    const unsigned kMeshes = more ? static_cast<unsigned>(std::atoi(more)) : 500;
    constexpr int kSteps = 30;
    const char* only = std::getenv("MV_PROPERTY_SEED");
    const char* from = std::getenv("MV_PROPERTY_FROM");
    const unsigned first = static_cast<unsigned>(only ? std::atoi(only) : from ? std::atoi(from) : 1);
    const unsigned last = only ? first : kMeshes;
    std::vector<unsigned> seeds;
    for (unsigned seed = first; seed <= last; ++seed) seeds.push_back(seed);
    // Sequences beyond the regular run's that once went wrong: merges of regions that are not a
    // disc, and a mirror of a face along a sliver of two edges.
    if (!only)
        for (unsigned seed : {1617u, 5937u, 6419u, 6963u, 10040u})
            if (seed > last) seeds.push_back(seed);
    for (unsigned seed : seeds) {
        Random random(seed);
        CsgMesh node;
        CsgMesh other;
        Generate(node, random);
        Generate(other, random);
        std::string problem;
        ASSERT_TRUE(CheckMesh(node.GetTopoMesh(), &problem)) << "generated mesh " << seed << ": " << problem;
        Arguments pick(node.GetTopoMesh(), random);
        Step step{node, node.GetTopoMesh(), random, pick, other};
        std::vector<std::string> done;
        for (int k = 0; k < kSteps; ++k) {
            // Keep the meshes small: the point is the variety of operations, not their size.
            if (node.GetFaceCount() > 300 || node.GetVertexCount() > 600) break;
            if (other.GetFaceCount() > 100) other.Clear();
            pick.Refresh();
            const std::vector<double> before = Fingerprint(node.GetTopoMesh());
            const std::int64_t euler = Euler(node.GetTopoMesh());
            done.emplace_back();
            const Outcome outcome = Apply(step, done.back());
            const std::string broken = Broken(node, other, outcome, before, euler);
            if (broken.empty()) continue;
            std::ostringstream trail;
            for (const std::string& name : done) trail << " " << name;
            FAIL() << "seed " << seed << ", after" << trail.str() << ": " << broken;
        }
    }
}

}  // namespace
