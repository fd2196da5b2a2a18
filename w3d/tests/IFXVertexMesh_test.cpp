/*
 * Tests the interleaved vertex mesh, the list that owns meshes, and the face adjacency built over
 * such a list. Mesh tests check layouts, capacities, copying and colour swaps by indexing the raw
 * attribute arrays. Adjacency tests put hand-made meshes into a list, run the build steps through
 * one helper, and then read the face records or walk across edges with an iterator. Edge e of a
 * face lies opposite corner e: edge 0 joins corners 1 and 2, edge 1 joins 2 and 0, and edge 2
 * joins 0 and 1.
 */
#include "w3d/IFXVertexMesh.h"

#include <gtest/gtest.h>

#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXMeshList.h"
#include "w3d/IFXVertexMap.h"
#include "w3d/tests/W3dMeshes.h"

namespace {

TEST(IFXVertexMeshTest, LayoutsFollowTheAttributeFlags) {
    struct Case {
        uint32_t attributes, layers, owner;
        uint32_t stride, format, normalOffset, textureOffset;
    };
    // The strides add 12 bytes for a position, 12 for a normal, 4 for each colour and 8 for each
    // texture layer. Position, normal, both colours and one layer give 12 + 12 + 4 + 4 + 8 = 40,
    // with texture data at 32. The normal offset is 12 even when there are no normals, and the
    // last owner gets a stride of 0 while its offsets stay as usual.
    const Case cases[] = {
        {IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL, 2, 0, 40, 3, 12, 24},
        {IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL, 1, 1, 32, 3, 12, 24},
        {IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL, 0, 0, 24, 1, 12, 24},
        {IFX_VERTEX_POSITION, 1, 0, 20, 2, 12, 12},
        {IFX_VERTEX_POSITION, 2, 0, 28, 0, 12, 12},
        {IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL | IFX_VERTEX_DIFFUSE | IFX_VERTEX_SPECULAR, 1, 0, 40, 3, 12, 32},
        {IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL, 1, 2, 0, 3, 12, 24},  // another owner's meshes
    };
    for (const Case& c : cases) {
        IFXVertexMesh mesh;
        mesh.SetOwner(IFXMeshOwner{c.owner});
        // Allocate takes the vertex number before the face number. Reserve, used in the next test,
        // takes them the other way round.
        ASSERT_EQ(mesh.Allocate(IFXVertexFlags(c.attributes, c.layers), 5, 2), IFX_OK);
        const IFXVertexLayout layout = mesh.GetVertexLayout();
        EXPECT_EQ(layout.stride, c.stride) << c.attributes << "/" << c.layers;
        EXPECT_EQ(mesh.GetFormatCode(), c.format) << c.attributes << "/" << c.layers;
        EXPECT_EQ(layout.normalOffset, c.normalOffset);
        EXPECT_EQ(layout.textureOffset, c.textureOffset);
        EXPECT_EQ(mesh.GetVertexCount(), 5u);
        EXPECT_EQ(mesh.GetFaceCapacity(), 2u);
    }
}

TEST(IFXVertexMeshTest, CountsStayWithinCapacitiesAndReserveKeepsTheContents) {
    auto mesh = MakeMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1, 2}});
    // The mesh was made with one face, so a count of 2 exceeds its capacity and is refused rather
    // than growing the storage.
    EXPECT_EQ(mesh->SetFaceCount(2), IFX_E_INVALID_RANGE);
    // Faces first, then vertices: room for 4 faces and 10 vertices.
    ASSERT_EQ(mesh->Reserve(4, 10), IFX_OK);
    EXPECT_EQ(mesh->GetVertexCapacity(), 10u);
    EXPECT_EQ(mesh->SetFaceCount(4), IFX_OK);
    // The stride is in bytes and the array holds floats, hence the division by 4. Two vertices
    // further on, plus 2, is the z of vertex 2, which must survive the move to larger storage.
    EXPECT_EQ(mesh->GetPositions()[mesh->GetStride() / 4 * 2 + 2], 9.0f);
    EXPECT_EQ(mesh->GetFaces()[2], 2u);
    IFXVertexMesh* self = nullptr;
    EXPECT_EQ(mesh->GetInterface(IFXVertexMesh::kInterfaceId, &self), IFX_OK);
    EXPECT_EQ(self, mesh.get());
    // An unknown interface number also clears the output, which still held the mesh from the call
    // before.
    EXPECT_EQ(mesh->GetInterface(7002, &self), IFX_E_UNDEFINED);
    EXPECT_EQ(self, nullptr);
}

// Attribute pointers start at the first vertex's value, so adding stride / 4 floats reaches the
// same attribute of the next vertex. That is 8 floats for the source's layout and 7 for the
// 28-byte one.
TEST(IFXVertexMeshTest, CopyRangeCopiesTheAttributesBothMeshesHave) {
    auto source = MakeMesh({{1, 2, 3, 0, 0, 1, 0.25f, 0.5f}, {4, 5, 6, 0, 1, 0, 0.75f, 1}}, {{0, 1, 1}, {1, 0, 0}});
    IFXVertexMesh same;
    // Allocating nothing still fixes the layout, and the copy then has to grow the mesh itself.
    same.Allocate(source->GetAttributes(), 0, 0);
    ASSERT_EQ(same.CopyRange(*source, 1, 1, 0, 1), IFX_OK);
    EXPECT_EQ(same.GetVertexCapacity(), 2u);
    // The copied vertex keeps its index: source vertex 1 arrives as vertex 1, starting at float 8.
    // Face 1 likewise lands at corner 3 of the flat face array.
    EXPECT_EQ(same.GetPositions()[8], 4.0f);
    EXPECT_EQ(same.GetTextureCoordinates(0)[8], 0.75f);
    EXPECT_EQ(same.GetFaces()[3], 1u);

    // Position only and two texture layers: positions and layer 0 arrive, nothing else is made up.
    IFXVertexMesh other;
    other.Allocate(IFXVertexFlags(IFX_VERTEX_POSITION, 2), 2, 0);
    ASSERT_EQ(other.CopyRange(*source, 0, 1, 1, 0), IFX_OK);
    EXPECT_EQ(other.GetStride(), 28u);
    EXPECT_EQ(other.GetPositions()[7], 4.0f);
    EXPECT_EQ(other.GetTextureCoordinates(0)[7], 0.75f);
    // The source has no second layer, so the target's stays at zero instead of repeating layer 0.
    EXPECT_EQ(other.GetTextureCoordinates(1)[7], 0.0f);
    EXPECT_EQ(other.CopyRange(*source, 0, 2, 1, 0), IFX_E_INVALID_RANGE);

    IFXVertexMesh copy;
    ASSERT_EQ(copy.Copy(*source), IFX_OK);
    EXPECT_EQ(copy.GetFaceCount(), 2u);
    EXPECT_EQ(copy.GetNormals()[8 + 1], 1.0f);
}

// Each swap exchanges bytes 0 and 2 in place, 10 and 30 here, and flips the flag. A second swap
// restores both, so the flag tells which order the bytes are in now.
TEST(IFXVertexMeshTest, RedAndBlueSwapsToggle) {
    IFXVertexMesh mesh;
    mesh.Allocate(IFXVertexFlags(IFX_VERTEX_POSITION | IFX_VERTEX_DIFFUSE, 0), 1, 0);
    uint8_t* colour = mesh.GetDiffuseColors();
    colour[0] = 10, colour[1] = 20, colour[2] = 30, colour[3] = 40;
    mesh.SwapDiffuseRedBlue();
    EXPECT_TRUE(mesh.IsDiffuseSwapped());
    EXPECT_EQ(colour[0], 30);
    EXPECT_EQ(colour[2], 10);
    mesh.SwapDiffuseRedBlue();
    EXPECT_FALSE(mesh.IsDiffuseSwapped());
    EXPECT_EQ(colour[0], 10);
    mesh.SwapSpecularRedBlue();  // no specular colour: nothing to swap
    EXPECT_FALSE(mesh.IsSpecularSwapped());
}

// Takes ownership of the meshes and puts each at the list index equal to its position in the
// vector. These indices are the mesh numbers in the face records.
std::unique_ptr<IFXMeshList> ListOf(std::vector<std::unique_ptr<IFXVertexMesh>> meshes) {
    auto list = std::make_unique<IFXMeshList>();
    list->Initialize(static_cast<uint32_t>(meshes.size()));
    for (size_t i = 0; i < meshes.size(); ++i) list->SetMesh(static_cast<uint32_t>(i), std::move(meshes[i]));
    return list;
}

// Runs the steps in the order they depend on each other: set up, link the faces, then mark seams
// on the linked edges. The list takes ownership at the end, so the returned pointer is borrowed
// and must not outlive the list. Without a map, vertices are matched by position.
IFXFaceAdjacency* Build(IFXMeshList& list, const IFXVertexMap* map = nullptr) {
    auto adjacency = std::make_unique<IFXFaceAdjacency>();
    EXPECT_EQ(adjacency->Initialize(&list), IFX_OK);
    EXPECT_EQ(adjacency->Build(&list, map), IFX_OK);
    EXPECT_EQ(adjacency->MarkDiscontinuities(&list), IFX_OK);
    list.SetFaceAdjacency(std::move(adjacency));
    return list.GetFaceAdjacency();
}

// An edge without a neighbour is recorded as its own neighbour, so a walk over it stays on the
// same face and no empty marker is needed.
TEST(IFXFaceAdjacencyTest, EveryEdgeOfALoneTriangleLeadsBackToItself) {
    std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
    meshes.push_back(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    auto list = ListOf(std::move(meshes));
    IFXFaceAdjacency* adjacency = Build(*list);
    const IFXFaceRecord& record = adjacency->GetFaceRecords(0)[0];
    for (uint32_t e = 0; e < 3; ++e) {
        EXPECT_EQ(record.mesh[e], 0u);
        EXPECT_EQ(record.face[e], 0u);
        // The low part of the flags holds the number of the matching edge on the neighbour, here
        // the same edge.
        EXPECT_EQ(record.flags[e] & IFX_EDGE_NEIGHBOUR_EDGE, e);
        EXPECT_TRUE(record.flags[e] & IFX_EDGE_VISITED);
        EXPECT_FALSE(record.flags[e] & (IFX_EDGE_NORMAL_SEAM | IFX_EDGE_TEXTURE_SEAM));
    }
}

TEST(IFXFaceAdjacencyTest, TrianglesSharingAnEdgePointAtEachOther) {
    // Two triangles of a square, meeting along 0-2 in opposite directions.
    std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
    meshes.push_back(MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}));
    auto list = ListOf(std::move(meshes));
    IFXFaceAdjacency* adjacency = Build(*list);
    const IFXFaceRecord* records = adjacency->GetFaceRecords(0);
    // Face 0's edge 1 (corners 2, 0) and face 1's edge 2 (corners 0, 2).
    EXPECT_EQ(records[0].face[1], 1u);
    EXPECT_EQ(records[0].flags[1] & IFX_EDGE_NEIGHBOUR_EDGE, 2u);
    EXPECT_EQ(records[1].face[2], 0u);
    EXPECT_EQ(records[1].flags[2] & IFX_EDGE_NEIGHBOUR_EDGE, 1u);
    // The two faces run along the shared edge in opposite directions, so exactly one side must be
    // marked as descending.
    EXPECT_NE((records[0].flags[1] & IFX_EDGE_DESCENDING) != 0, (records[1].flags[2] & IFX_EDGE_DESCENDING) != 0);
    IFXAdjacencyIterator walk;
    walk.Start(adjacency, 0, 0, 1, 0);
    // Cross returns whether the walk moved into another mesh. Both faces are in mesh 0, so it
    // returns false even though the face changes.
    EXPECT_FALSE(walk.Cross());
    EXPECT_EQ(walk.GetFace(), 1u);
    EXPECT_EQ(walk.GetEdge(), 2u);
    walk.Cross();
    EXPECT_EQ(walk.GetFace(), 0u);
}

// Vertex numbers mean nothing across meshes: (0,0,0) is vertex 0 in one and vertex 2 in the other.
// Only the equal positions make the edge shared.
TEST(IFXFaceAdjacencyTest, CoincidingVerticesOfTwoMeshesAreWelded) {
    std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
    meshes.push_back(MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}}));
    meshes.push_back(MakeMesh({{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {{0, 1, 2}}));
    auto list = ListOf(std::move(meshes));
    IFXFaceAdjacency* adjacency = Build(*list);
    // Mesh 0's edge 1 (corners 2, 0) is mesh 1's edge 1 (corners 2, 0): (0,0,0)-(1,1,0).
    const IFXFaceRecord& first = adjacency->GetFaceRecords(0)[0];
    EXPECT_EQ(first.mesh[1], 1u);
    EXPECT_EQ(first.face[1], 0u);
    EXPECT_EQ(first.flags[1] & IFX_EDGE_NEIGHBOUR_EDGE, 1u);
    IFXAdjacencyIterator walk;
    walk.Start(adjacency, 0, 0, 1, 0);
    // Both crossings return true, since the walk enters mesh 1 and then comes back to mesh 0.
    EXPECT_TRUE(walk.Cross());
    EXPECT_EQ(walk.GetMesh(), 1u);
    EXPECT_TRUE(walk.Cross());
    EXPECT_EQ(walk.GetMesh(), 0u);
}

TEST(IFXFaceAdjacencyTest, AVertexMapDecidesWhichPositionsAreOne) {
    // Two triangles far apart whose corners the map joins along one edge.
    std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
    meshes.push_back(
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}, {6, 5, 5}, {7, 7, 7}}, {{0, 1, 2}, {3, 4, 5}}));
    auto list = ListOf(std::move(meshes));
    IFXVertexMap map;
    map.Initialize(1);
    map.InitializeRows(0, 4);
    // Vertices in the same row count as one point. Vertices 2 and 3 share row 2, and 0 and 4 share
    // row 0, so edge 2-0 of the first face and edge 3-4 of the second both join rows 2 and 0.
    const uint32_t rows[6] = {0, 1, 2, 2, 0, 3};  // vertex -> row
    for (uint32_t v = 0; v < 6; ++v) ASSERT_EQ(map.Append(0, rows[v], 0, v), IFX_OK);
    // Four rows were set up, so the valid ones are 0 to 3.
    EXPECT_EQ(map.Append(0, 4, 0, 0), IFX_E_INVALID_RANGE);
    IFXFaceAdjacency* adjacency = Build(*list, &map);
    // Face 0's edge 1 (corners 2, 0) meets face 1's edge 2 (corners 0, 1 = vertices 3, 4).
    const IFXFaceRecord* records = adjacency->GetFaceRecords(0);
    EXPECT_EQ(records[0].face[1], 1u);
    EXPECT_EQ(records[0].flags[1] & IFX_EDGE_NEIGHBOUR_EDGE, 2u);
    EXPECT_EQ(records[1].face[2], 0u);
    // Unmapped, the same triangles have no neighbours.
    Build(*list);
    // Fetched anew because the second build gave the list a new adjacency, while records came from
    // the earlier one. Face 0 naming itself means it has no neighbour.
    EXPECT_EQ(list->GetFaceAdjacency()->GetFaceRecords(0)[0].face[1], 0u);
}

TEST(IFXFaceAdjacencyTest, DifferingTextureCoordinatesOrNormalsMarkTheEdge) {
    struct Case {
        TestVertex shared0, shared2;  // face 1's copies of the two shared corners
        bool normalSeam, textureSeam;
    };
    // Vertices 3 and 4 sit where 0 and 2 do. The first case agrees in everything, the second
    // differs in one texture coordinate (0.5 against 0), the third in one normal. A difference at
    // one end is enough to mark the edge.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 1, 1}, false, false},
        {{0, 0, 0, 0, 0, 1, 0.5f, 0}, {1, 1, 0, 0, 0, 1, 1, 1}, false, true},
        {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 1, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
        meshes.push_back(MakeMesh({{0, 0, 0, 0, 0, 1, 0, 0},
                                   {1, 0, 0, 0, 0, 1, 1, 0},
                                   {1, 1, 0, 0, 0, 1, 1, 1},
                                   c.shared0,
                                   c.shared2,
                                   {0, 1, 0, 0, 0, 1, 0, 1}},
                                  {{0, 1, 2}, {3, 4, 5}}));
        auto list = ListOf(std::move(meshes));
        IFXFaceAdjacency* adjacency = Build(*list);
        const IFXFaceRecord* records = adjacency->GetFaceRecords(0);
        // Seams do not break the link: the faces are still neighbours, because position alone
        // decides that.
        ASSERT_EQ(records[0].face[1], 1u);
        const uint8_t flags = records[0].flags[1];
        EXPECT_EQ((flags & IFX_EDGE_NORMAL_SEAM) != 0, c.normalSeam);
        EXPECT_EQ((flags & IFX_EDGE_TEXTURE_SEAM) != 0, c.textureSeam);
        EXPECT_EQ(flags & 0x80, 0);
    }
}

// All three faces use the edge between vertices 0 and 1 as their edge 2. Their records form a
// closed ring, so three crossings from face 0 visit 1 and 2 and return to 0.
TEST(IFXFaceAdjacencyTest, ThreeFacesOnOneEdgeFormARing) {
    std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
    meshes.push_back(
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}));
    auto list = ListOf(std::move(meshes));
    IFXFaceAdjacency* adjacency = Build(*list);
    IFXAdjacencyIterator walk;
    walk.Start(adjacency, 0, 0, 2, 0);
    std::vector<uint32_t> visited;
    for (int i = 0; i < 3; ++i) {
        walk.Cross();
        visited.push_back(walk.GetFace());
    }
    EXPECT_EQ(visited, (std::vector<uint32_t>{1, 2, 0}));
}

// The face names corner 7 in a mesh of three vertices. Initialize accepts the list, and Build is
// the step that checks the corners. The helper is bypassed because it expects success.
TEST(IFXFaceAdjacencyTest, ACornerBeyondTheVerticesIsRefused) {
    std::vector<std::unique_ptr<IFXVertexMesh>> meshes;
    meshes.push_back(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}}));
    auto list = ListOf(std::move(meshes));
    IFXFaceAdjacency adjacency;
    ASSERT_EQ(adjacency.Initialize(list.get()), IFX_OK);
    EXPECT_EQ(adjacency.Build(list.get(), nullptr), IFX_E_INVALID_RANGE);
}

TEST(IFXMeshListTest, FlipNormalsAndOwnership) {
    auto list = std::make_unique<IFXMeshList>();
    ASSERT_EQ(list->Initialize(2), IFX_OK);
    list->SetMesh(0, MakeMesh({{0, 0, 0, 0, 0, 1}}, {}));
    list->SetMesh(1, MakeMesh({{0, 0, 0}}, {}, IFXVertexFlags(IFX_VERTEX_POSITION, 0)));
    // Must pass over mesh 1, which has positions only. The z of mesh 0's normal goes from 1 to -1.
    list->FlipNormals();
    EXPECT_EQ(list->GetMesh(0)->GetNormals()[2], -1.0f);
    // Two meshes mean indices 0 and 1; setting index 2 is refused and does not extend the list.
    EXPECT_EQ(list->SetMesh(2, nullptr), IFX_E_INVALID_RANGE);
    ASSERT_EQ(list->SetValue(1, 9), IFX_OK);
    uint32_t value = 0;
    list->GetValue(1, &value);
    EXPECT_EQ(value, 9u);
    ASSERT_NE(list->GetText(1, 1), nullptr);
    // Index 2 is beyond the meshes, and the answer is a null pointer rather than an error code.
    EXPECT_EQ(list->GetText(2, 0), nullptr);
    list->Clear();
    EXPECT_EQ(list->GetMeshCount(), 0u);
}

}  // namespace
