// Random sequences of editor, creator and node operations on generated meshes, degenerate ones
// included: whatever an operation answers, the mesh must stay consistent after it. A failure names
// the seed and the operations that led to it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMesh.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using TopoMeshEditorPropertyV = CqdVect3<double>;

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
    TopoMeshEditorPropertyV Vector(double scale) {
        return {Real(-scale, scale), Real(-scale, scale), Real(-scale, scale)};
    }

private:
    std::mt19937 m_engine;
};

CqdCollection<CqdVertex*> ToCollectionOf(const std::vector<CqdVertex*>& items) {
    CqdCollection<CqdVertex*> list;
    for (CqdVertex* v : items) list.Append(v);
    return list;
}

// A mesh of one of several kinds, degenerate ones among them.
void Generate(CqdTopoMesh& mesh, Random& random) {
    CqdTopoMeshCreator creator(mesh);
    switch (random.Below(10)) {
        case 0:
            creator.MakeBox(1, 1 + random.Below(2), 1 + random.Below(2), 1);
            break;
        case 1:
            creator.MakeGrid(1, 1 + random.Below(3), random.Below(3));
            break;
        case 2:
            creator.MakeSphere(1, static_cast<float>(2 * M_PI), 3 + random.Below(3), 2 + random.Below(2));
            break;
        case 3:
            creator.MakeCylinder(1, 2, static_cast<float>(M_PI), 4, 1, random.Below(3));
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
        default: {
            // Textured quads, one corner with the coordinate (0, 0, 0).
            creator.MakePlane(2, 2, 2);
            for (CqdFace* f : mesh.Faces()) {
                CqdCollection<CqdHalfEdge*> ring;
                f->GetHalfEdges(ring);
                for (CqdHalfEdge* h : ring)
                    h->SetUV(0, new CqdUV(h->GetVertex()->x > 0 ? h->GetVertex()->x : 0, h->GetVertex()->y, 0));
            }
            break;
        }
    }
}

template <typename T>
T* Pick(const CqdCollection<T*>& list, Random& random) {
    return list.IsEmpty() ? nullptr : list.GetAt(random.Below(list.Count()));
}

// A face's corners, or a few vertices of the mesh picked at random.
CqdCollection<CqdVertex*> Loop(CqdTopoMesh& mesh, Random& random) {
    CqdCollection<CqdVertex*> loop;
    if (random.Chance(0.8)) {
        if (CqdFace* f = Pick(mesh.Faces(), random)) f->GetVertices(loop);
    } else {
        for (int i = 0; i < 3 + random.Below(3); ++i)
            if (CqdVertex* v = Pick(mesh.Vertices(), random)) loop.Append(v);
    }
    return loop;
}

template <typename T>
CqdCollection<T*> Some(const CqdCollection<T*>& list, Random& random, int most) {
    CqdCollection<T*> some;
    const int n = random.Below(most + 1);
    for (int i = 0; i < n; ++i)
        if (T* item = Pick(list, random)) some.Append(item);
    return some;
}

// Faces next to a random face, as an editor caller would gather a region.
CqdCollection<CqdFace*> Region(CqdTopoMesh& mesh, Random& random) {
    CqdCollection<CqdFace*> region;
    CqdFace* seed = Pick(mesh.Faces(), random);
    if (!seed) return region;
    region.Append(seed);
    CqdCollection<CqdFace*> neighbours;
    seed->GetNeighbourFaces(neighbours);
    for (CqdFace* n : neighbours)
        if (!region.Contains(n) && random.Chance(0.6)) region.Append(n);
    return region;
}

// One random operation; its name for the report.
std::string Apply(CsgMesh& node, Random& random) {
    CqdTopoMesh& mesh = node.GetTopoMesh();
    CqdTopoMeshEditor editor(&mesh);
    CqdVertex* v1 = Pick(mesh.Vertices(), random);
    CqdVertex* v2 = Pick(mesh.Vertices(), random);
    CqdEdge* e1 = Pick(mesh.Edges(), random);
    CqdEdge* e2 = Pick(mesh.Edges(), random);
    CqdFace* f1 = Pick(mesh.Faces(), random);
    CqdFace* f2 = Pick(mesh.Faces(), random);
    // Two corners of one face, or two vertices that share none.
    if (f1 && random.Chance(0.7)) {
        CqdCollection<CqdVertex*> corners;
        f1->GetVertices(corners);
        v1 = Pick(corners, random);
        v2 = Pick(corners, random);
    }
    CqdCollection<CqdVect3<double>> points;
    for (int i = random.Below(3); i > 0; --i) points.Append(random.Vector(2));
    const float t = static_cast<float>(random.Fraction());
    switch (random.Below(33)) {
        case 0:
            editor.SplitEdge(e1, t);
            return "SplitEdge";
        case 1:
            editor.ConnectVertices(v1, v2);
            return "ConnectVertices";
        case 2:
            editor.ConnectVerticesAlong(v1, v2, points);
            return "ConnectVerticesAlong";
        case 3:
            editor.SplitFace(f1, v1, v2, mesh.GetFaceList(), mesh.GetEdgeList());
            return "SplitFace";
        case 4:
            editor.SplitFaceAlong(f1, v1, v2, points, mesh.GetFaceList(), mesh.GetEdgeList(), mesh.GetVertexList());
            return "SplitFaceAlong";
        case 5:
            editor.TriangulateFace(f1, mesh.GetFaceList(), mesh.GetEdgeList());
            return "TriangulateFace";
        case 6: {
            CqdVertex* apex = editor.MakeVertex(0.5, 0.5, 2);
            if (!editor.TriangulateFaceAround(f1, apex, mesh.GetFaceList(), mesh.GetEdgeList())) {
                mesh.UnlistVertex(apex);
                delete apex;
            }
            return "TriangulateFaceAround";
        }
        case 7:
            editor.SubdivideFaces(random.Chance(0.5));
            return "SubdivideFaces";
        case 8:
            editor.SubdivideFace(f1);
            return "SubdivideFace";
        case 9:
            editor.ExtrudeFace(f1, random.Chance(0.2) ? TopoMeshEditorPropertyV() : random.Vector(1));
            return "ExtrudeFace";
        case 10: {
            CqdCollection<CqdFace*> region = Region(mesh, random);
            editor.ExtrudeFaces(region, random.Chance(0.5) ? TopoMeshEditorPropertyV() : random.Vector(1),
                                random.Real(-1, 1));
            return "ExtrudeFaces";
        }
        case 11:
            editor.MergeFaces(f1, f2);
            return "MergeFaces";
        case 12: {
            CqdCollection<CqdFace*> region = Region(mesh, random);
            editor.MergeFaceSet(region);
            return "MergeFaceSet";
        }
        case 13:
            editor.MergeEdges(e1, e2);
            return "MergeEdges";
        case 14: {
            CqdCollection<CqdEdge*> edges = Some(mesh.Edges(), random, 4);
            editor.MergeEdgeSet(edges);
            return "MergeEdgeSet";
        }
        case 15:
            editor.MergeVertices(v1, v2, random.Vector(1));
            return "MergeVertices";
        case 16:
            editor.SewEdges(e1, e2);
            return "SewEdges";
        case 17:
            editor.WeldFaces(f1, f2);
            return "WeldFaces";
        case 18: {
            CqdCollection<CqdVertex*> a = Loop(mesh, random);
            CqdCollection<CqdVertex*> b = Loop(mesh, random);
            editor.WeldLoops(a, b, random.Below(3));
            return "WeldLoops";
        }
        case 19:
            editor.ReverseOrientation();
            return "ReverseOrientation";
        case 20:
            editor.AppendMesh(&mesh);
            return "AppendMesh";
        case 21:
            editor.ChamferVertices(Some(mesh.Vertices(), random, 3), random.Real(0.05, 0.45));
            return "ChamferVertices";
        case 22: {
            CqdCollection<CqdFace*> region = Region(mesh, random);
            CqdCollection<CqdVect3<double>> path;
            path.Append({0, 0, 0});
            for (int i = random.Below(3); i >= 0; --i) path.Append(random.Vector(2));
            editor.SweepFaces(&region, &path);
            return "SweepFaces";
        }
        case 23:
            editor.BridgeFaces(f1, f2);
            return "BridgeFaces";
        case 24: {
            CqdCollection<CqdVertex*> a = Loop(mesh, random);
            CqdCollection<CqdVertex*> b = Loop(mesh, random);
            editor.BridgeLoops(&a, &b);
            return "BridgeLoops";
        }
        case 25:
            node.TriangulateFace(f1);
            return "CsgMesh::TriangulateFace";
        case 26:
            node.RemoveFace(f1);
            return "RemoveFace";
        case 27:
            node.RemoveEdge(e1);
            return "RemoveEdge";
        case 28:
            node.RemoveVertex(v1);
            return "RemoveVertex";
        default: {
            // Listed vertices without edges are outside the creator's contract (it would list
            // them again); vertices with edges are not.
            CqdTopoMeshCreator creator(mesh);
            CqdCollection<CqdVertex*> corners;
            for (int i = 0; i < 3 + random.Below(2); ++i)
                if (CqdVertex* v = Pick(mesh.Vertices(), random); v && v->GetFirstHalfEdge()) corners.Append(v);
            creator.MakeFace(corners);
            return "MakeFace";
        }
    }
}

TEST(CqdTopoMeshEditorProperty, RandomOperationsKeepEveryMeshConsistent) {
    // MV_PROPERTY_MESHES=n runs more sequences than the regular run's.
    const char* more = std::getenv("MV_PROPERTY_MESHES");
    const unsigned kMeshes = more ? static_cast<unsigned>(std::atoi(more)) : 600;
    constexpr int kSteps = 40;
    // MV_PROPERTY_SEED=n replays one sequence.
    const char* only = std::getenv("MV_PROPERTY_SEED");
    const unsigned first = only ? static_cast<unsigned>(std::atoi(only)) : 1;
    const unsigned last = only ? first : kMeshes;
    for (unsigned seed = first; seed <= last; ++seed) {
        Random random(seed);
        CsgMesh node;
        Generate(node.GetTopoMesh(), random);
        std::string problem;
        ASSERT_TRUE(CheckMesh(node.GetTopoMesh(), &problem)) << "generated mesh " << seed << ": " << problem;
        std::vector<std::string> done;
        for (int step = 0; step < kSteps; ++step) {
            // Keep the meshes small: the point is the variety of operations, not their size.
            if (node.GetFaceCount() > 300 || node.GetVertexCount() > 600) break;
            done.push_back(Apply(node, random));
            if (CheckMesh(node.GetTopoMesh(), &problem)) continue;
            std::ostringstream trail;
            for (const std::string& name : done) trail << " " << name;
            FAIL() << "seed " << seed << ", after" << trail.str() << ": " << problem;
        }
    }
}

}  // namespace
