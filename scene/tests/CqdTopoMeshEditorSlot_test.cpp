// Slots around an edge, along chains and loops of edges, and around sets of faces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using V = CqdVect3<double>;

// A grid of nx x ny unit squares facing +z; vertex (i, j) is number j * (nx + 1) + i, and cell
// (i, j) face number j * nx + i.
struct Grid {
    // Declared before b, because members are initialised in this order and b is bound to mesh.
    CqdTopoMesh mesh;
    MeshBuilder b{mesh};
    int nx;
    std::vector<CqdFace*> cells;

    // The vertices go in row by row before the cells, because At() assumes exactly that numbering.
    // Each cell lists its corners counter-clockwise: with nx = 4, cell (1, 1) is the ring 6, 7,
    // 12, 11.
    Grid(int nx_, int ny) : nx(nx_) {
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) b.Vertex(i, j, 0);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                cells.push_back(b.Face({At(i, j), At(i + 1, j), At(i + 1, j + 1), At(i, j + 1)}));
    }
    int At(int i, int j) const { return j * (nx + 1) + i; }
    CqdEdge* Edge(int i0, int j0, int i1, int j1) { return FindEdge(b[At(i0, j0)], b[At(i1, j1)]); }
    // Looks a vertex up by position, since a cut may leave the old numbers meaningless. The
    // tolerance of 1e-6 is far below the 0.1 by which the slots here move corners, so an old place
    // and a new one can't be confused.
    bool HasVertexAt(const V& p) const {
        for (const CqdVertex* v : mesh.Vertices())
            if (v->GetPosition().Subtract(p).Norm() < 1e-6) return true;
        return false;
    }
};

// Taken before and after a cut, the difference shows how much border the cut has opened.
int CountBorderEdges(const CqdTopoMesh& mesh) {
    int count = 0;
    for (const CqdEdge* e : mesh.Edges()) count += IsBoundaryEdge(e) ? 1 : 0;
    return count;
}

TEST(CqdTopoMeshEditorSlot, ASlotAroundAnInnerEdge) {
    Grid grid(4, 2);
    CqdTopoMeshEditor editor(&grid.mesh);
    // Must be counted before the cut: a 4 x 2 grid starts with 12 border edges, and the slot
    // should leave 18.
    const int border = CountBorderEdges(grid.mesh);
    EXPECT_EQ(editor.CutSlotAroundEdge(grid.Edge(1, 1, 2, 1)), CqdTopoMeshEditor::kDone);
    // The outline expected of the slot: both ends of the edge split to 0.1 on either side, (1, 1)
    // into (1, 0.9) and (1, 1.1), while the tips reach the next vertices along the row, (0, 1) and
    // (3, 1).
    for (const V& p :
         {V(0, 1, 0), V(1, 0.9, 0), V(2, 0.9, 0),
          V(3, 1, 0), V(2, 1.1, 0), V(1, 1.1, 0)})
        EXPECT_TRUE(grid.HasVertexAt(p)) << p.x << " " << p.y;
    EXPECT_FALSE(grid.HasVertexAt({1, 1, 0}));
    EXPECT_FALSE(grid.HasVertexAt({2, 1, 0}));
    // The hole's six sides are new border edges.
    EXPECT_EQ(CountBorderEdges(grid.mesh), border + 6);
    EXPECT_MESH_CONSISTENT(grid.mesh);
}

TEST(CqdTopoMeshEditorSlot, AnEdgeReachingTheBorderHasNoSlotAround) {
    Grid grid(4, 2);
    CqdTopoMeshEditor editor(&grid.mesh);
    // Vertex (0, 1) lies on the side x = 0, so one end alone on the border is enough for a
    // refusal.
    EXPECT_EQ(editor.CutSlotAroundEdge(grid.Edge(0, 1, 1, 1)), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(editor.CutSlotAroundEdge(nullptr), CqdTopoMeshEditor::kOutOfRange);
    EXPECT_EQ(grid.mesh.CountFaces(), 8);
    EXPECT_MESH_CONSISTENT(grid.mesh);
}

TEST(CqdTopoMeshEditorSlot, ChainsThatCannotBeSlotted) {
    struct Case {
        const char* name;
        // Each edge is given as i0, j0, i1, j1, the arguments of Grid::Edge.
        std::vector<std::array<int, 4>> edges;
        int result;
    };
    const Case cases[] = {
        {"four edges at one vertex",
         {{2, 2, 1, 2}, {2, 2, 3, 2}, {2, 2, 2, 1}, {2, 2, 2, 3}},
         CqdTopoMeshEditor::kOutOfRange},
        {"two separate chains",
         {{1, 1, 1, 2}, {1, 2, 1, 3}, {3, 1, 3, 2}, {3, 2, 3, 3}},
         CqdTopoMeshEditor::kOutOfRange},
        {"a loop touching the border",
         {{0, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 0, 2}, {0, 2, 0, 1}},
         CqdTopoMeshEditor::kBorderEdge},
        {"a chain ending inside", {{1, 1, 2, 1}, {2, 1, 2, 2}}, CqdTopoMeshEditor::kBorderEdge},
        {"a border edge", {{0, 0, 1, 0}}, CqdTopoMeshEditor::kBorderEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh grid for each case, so that no case depends on what an earlier one left behind.
        Grid grid(4, 4);
        CqdCollection<CqdEdge*> edges;
        for (const auto& e : c.edges) edges.Append(grid.Edge(e[0], e[1], e[2], e[3]));
        CqdTopoMeshEditor editor(&grid.mesh);
        EXPECT_EQ(editor.CutSlotAlongEdges(&edges, 0.1), c.result);
        EXPECT_EQ(grid.mesh.CountFaces(), 16);
        // A refused cut must leave no edge marked one above the stamp: once the stamp moves on by
        // one, such an edge would pass for already marked.
        for (CqdEdge* e : grid.mesh.Edges()) EXPECT_NE(e->mark, grid.mesh.GetStamp() + 1);
    }
}

TEST(CqdTopoMeshEditorSlot, SlotsAlongChainsAndLoopsOpenTheSurface) {
    {
        // A closed loop round the middle four cells of a 4 x 4 grid.
        Grid grid(4, 4);
        CqdCollection<CqdEdge*> loop;
        // Listed in walking order, each edge starting where the one before ended, until the last
        // returns to (1, 1).
        for (const auto& e : std::vector<std::array<int, 4>>{{1, 1, 2, 1},
                                                             {2, 1, 3, 1},
                                                             {3, 1, 3, 2},
                                                             {3, 2, 3, 3},
                                                             {3, 3, 2, 3},
                                                             {2, 3, 1, 3},
                                                             {1, 3, 1, 2},
                                                             {1, 2, 1, 1}})
            loop.Append(grid.Edge(e[0], e[1], e[2], e[3]));
        CqdTopoMeshEditor editor(&grid.mesh);
        const int border = CountBorderEdges(grid.mesh);
        EXPECT_EQ(editor.CutSlotAlongEdges(&loop, 0.1), CqdTopoMeshEditor::kDone);
        // Only growth is asked for here, so the exact number of new border edges is not pinned
        // down.
        EXPECT_GT(CountBorderEdges(grid.mesh), border);
        EXPECT_MESH_CONSISTENT(grid.mesh);
    }
    {
        // One edge from border to border, across a 2 x 1 grid.
        Grid grid(2, 1);
        // Both ends lie on the border, which is what separates this single edge from the refused
        // chain that ends inside.
        auto edge = MakeList<CqdEdge*>({grid.Edge(1, 0, 1, 1)});
        CqdTopoMeshEditor editor(&grid.mesh);
        EXPECT_EQ(editor.CutSlotAlongEdges(&edge, 0.1), CqdTopoMeshEditor::kDone);
        EXPECT_FALSE(grid.HasVertexAt({1, 0, 0}));
        EXPECT_FALSE(grid.HasVertexAt({1, 1, 0}));
        EXPECT_MESH_CONSISTENT(grid.mesh);
    }
}

TEST(CqdTopoMeshEditorSlot, ASlotAmongEmbossedFacesKeepsHoldOfItsChain) {
    // A cylinder with a chamfered edge and two embossed outlines, then a slot around one face:
    // where a cut on one side of the chain is refused, turning about the chain's vertex must not
    // cross the chain, or the faces merged there would take a chain edge away while the other
    // side still walks along it.
    CqdTopoMesh mesh;
    CqdTopoMeshCreator(mesh).MakeCylinder(1, 2, static_cast<float>(2 * M_PI), 4, 2, 1);
    CqdTopoMeshEditor editor(&mesh);
    editor.ChamferEdges(MakeList<CqdEdge*>({mesh.GetEdge(0)}), 0.3, 1);
    // These numbers, like face 9 below, depend on the order in which the creator, the chamfer and
    // the embossing add faces. If that order changes, the test may still pass without reaching the
    // case it is meant for.
    for (int index : {2, 7}) {
        CqdFace* face = mesh.GetFace(index);
        const V centre = face->GetCentroid();
        CqdCollection<V> outline;
        // Pulls each corner halfway to the centroid: with the centre at (1, 1), a corner at (0, 0)
        // goes to (0.5, 0.5). The outline thus keeps the face's shape and corner order.
        for (const V& p : CornerPositions(face)) outline.Append(centre.Add(p.Subtract(centre).Scale(0.5)));
        EXPECT_EQ(editor.EmbossOutlineOnFace(&outline, face, 0.3), CqdTopoMeshEditor::kDone);
    }
    // Checked before the slot too, so that damage from the chamfer or the embossing isn't put down
    // to the cut.
    EXPECT_MESH_CONSISTENT(mesh);
    auto face = MakeList<CqdFace*>({mesh.GetFace(9)});
    EXPECT_EQ(editor.CutSlotAroundFaces(&face), CqdTopoMeshEditor::kDone);
    EXPECT_MESH_CONSISTENT(mesh);
}

TEST(CqdTopoMeshEditorSlot, FacesAreCutFreeOrRefused) {
    {
        Grid grid(3, 3);
        // Cell 4 is (1, 1), the only one of the nine with no side on the border.
        auto middle = MakeList<CqdFace*>({grid.cells[4]});
        CqdTopoMeshEditor editor(&grid.mesh);
        EXPECT_EQ(editor.CutSlotAroundFaces(&middle), CqdTopoMeshEditor::kDone);
        EXPECT_MESH_CONSISTENT(grid.mesh);
    }
    Grid grid(3, 3);
    CqdTopoMeshEditor editor(&grid.mesh);
    auto atTheBorder = MakeList<CqdFace*>({grid.cells[0], grid.cells[1]});
    EXPECT_EQ(editor.CutSlotAroundFaces(&atTheBorder), CqdTopoMeshEditor::kOutOfRange);
    // Cells (0, 0) and (1, 1) share only vertex 5, and meeting at a corner doesn't count as
    // connected. Cell 0 also lies at the border, yet the missing connection is the answer
    // expected.
    auto corners = MakeList<CqdFace*>({grid.cells[0], grid.cells[4]});
    EXPECT_EQ(editor.CutSlotAroundFaces(&corners), CqdTopoMeshEditor::kNotConnected);
    EXPECT_EQ(grid.mesh.CountFaces(), 9);
    // After both refusals every face has to carry the current stamp, so no mark from choosing the
    // faces may remain.
    for (CqdFace* f : grid.mesh.Faces()) EXPECT_EQ(f->mark, grid.mesh.GetStamp());
}

}  // namespace
