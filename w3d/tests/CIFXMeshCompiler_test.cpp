/*
 * Compiles small author surfaces into vertex meshes and checks the vertex numbering, the map from
 * author positions to vertices, and the codes for bad input. Plain compiles run straight from
 * surface to mesh list. The progressive test takes a longer path: a surface becomes an author
 * group with update records, the compiler turns both into meshes and an update set, and a
 * resolution controller then edits those same meshes while their faces are inspected. The
 * controller can start only after the compile has filled both.
 */
#include "w3d/CIFXMeshCompiler.h"

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMRMAuthor.h"
#include "w3d/W3dResolutionController.h"
#include "w3d/tests/W3dAuthorMeshes.h"

namespace {

// A failed create is recorded with EXPECT because ASSERT macros need a function that returns void.
// The test then goes on with whatever the pointer holds.
IFXPtr<IFXMeshCompiler> MeshCompilerMakeCompiler() {
    IFXPtr<IFXMeshCompiler> compiler;
    EXPECT_EQ(IFXCreate(CLSID_CIFXMeshCompiler, compiler), IFX_OK);
    return compiler;
}

// Copies three indices per face, so a result can be compared whole with a literal list and stays
// unchanged when the mesh is compiled again.
std::vector<uint32_t> FacesOf(IFXVertexMesh* mesh) {
    return std::vector<uint32_t>(mesh->GetFaces(), mesh->GetFaces() + 3 * mesh->GetFaceCount());
}

TEST(CIFXMeshCompilerTest, PlainCompileSplitsPositionsByTheirCornersAttributes) {
    IFXPtr<IFXMeshCompiler> compiler = MeshCompilerMakeCompiler();
    IFXMeshFactory factory;

    // The cube face: four positions, each used with one normal and coordinate.
    IFXMeshList meshes;
    IFXVertexMap map;
    // The author group is a temporary that lives until the full expression ends, so the raw
    // pointer from Get() is good for this call only.
    ASSERT_EQ(
        compiler->Compile(MakeAuthorGroup({MakeAuthorMesh(CubeFace(0))}).Get(), &factory, &meshes, 1, nullptr, &map),
        IFX_OK);
    ASSERT_EQ(meshes.GetMeshCount(), 1u);
    EXPECT_EQ(meshes.GetMesh(0)->GetVertexCount(), 4u);
    EXPECT_EQ(FacesOf(meshes.GetMesh(0)), (std::vector<uint32_t>{0, 2, 1, 0, 3, 2}));
    ASSERT_EQ(map.GetRow(0, 2)->size(), 1u);
    EXPECT_EQ((*map.GetRow(0, 2))[0].vertex, 2u);

    // Faces of materials 0 and 3 with a count of 1: four meshes, the middle two empty. Position 0
    // is used with normals 0 (first) and 1: two vertices, the later use numbered first.
    TestSurface s = CubeFace(0);
    s.normals.push_back({1, 0, 0});
    // Face 1 moves to material 3, and the face added below uses position 0 with normal 4, the one
    // just appended. Material 0 therefore sees position 0 with two different normals.
    s.faces[1].n = {4, 2, 4};
    s.faces[1].material = 3;
    s.faces.push_back({{0, 2, 1}, {4, 2, 1}, {0, 2, 1}, 0});
    ASSERT_EQ(compiler->Compile(MakeAuthorGroup({MakeAuthorMesh(s)}).Get(), &factory, &meshes, 1, nullptr, &map),
              IFX_OK);
    // Meshes are indexed by material, so the highest material, 3, gives 3 + 1 meshes even though
    // materials 1 and 2 have no faces.
    ASSERT_EQ(meshes.GetMeshCount(), 4u);
    EXPECT_EQ(meshes.GetMesh(1)->GetVertexCount() + meshes.GetMesh(2)->GetVertexCount(), 0u);
    IFXVertexMesh* first = meshes.GetMesh(0);
    EXPECT_EQ(first->GetVertexCount(), 4u);  // position 0 twice, 1, 2
    // The extra vertex for position 0 moves its neighbours up: position 1 becomes vertex 2 and
    // position 2 becomes vertex 3. The first face keeps the old normal through vertex 1, and the
    // added face uses vertex 0.
    EXPECT_EQ(FacesOf(first), (std::vector<uint32_t>{1, 3, 2, 0, 3, 2}));
    const float* n0 = first->GetNormals();
    EXPECT_EQ(n0[0], 1.0f);  // vertex 0: position 0 with the normal used last
    // The map lists position 0's vertices in material 0 and its one in material 3.
    EXPECT_EQ(map.GetRow(0, 0)->size(), 3u);
}

TEST(CIFXMeshCompilerTest, PlainCompileRefusesWhatItCannotIndex) {
    IFXPtr<IFXMeshCompiler> compiler = MeshCompilerMakeCompiler();
    IFXMeshFactory factory;
    IFXMeshList meshes;
    IFXPtr<IFXAuthorMeshGroup> cube = MakeAuthorGroup({MakeAuthorMesh(CubeFace(0))});
    // A count of 0 is refused even though the group itself is good; the same group compiles
    // further down with a count of 1.
    EXPECT_EQ(compiler->Compile(cube.Get(), &factory, &meshes, 0, nullptr, nullptr), IFX_E_UNDEFINED);
    TestSurface big = CubeFace(0);
    big.faces[1].material = 5000;
    EXPECT_EQ(compiler->Compile(MakeAuthorGroup({MakeAuthorMesh(big)}).Get(), &factory, &meshes, 1, nullptr, nullptr),
              IFX_E_MATERIAL_ID_RANGE);
    TestSurface bad = CubeFace(0);
    // The surface has four positions, so index 9 names none of them.
    bad.faces[0].p[1] = 9;
    EXPECT_EQ(compiler->Compile(MakeAuthorGroup({MakeAuthorMesh(bad)}).Get(), &factory, &meshes, 1, nullptr, nullptr),
              IFX_E_INVALID_RANGE);

    // Asking for a second layer the mesh does not have: reported, the meshes still filled.
    const uint32_t word = IFXVertexFlags(IFX_VERTEX_DIFFUSE, 2);
    // This code does not mean the output is empty. The meshes keep the two layers asked for, and
    // position and normal are present although the word names only diffuse.
    EXPECT_EQ(compiler->Compile(cube.Get(), &factory, &meshes, 1, &word, nullptr), IFX_E_MISSING_TEXCOORD);
    EXPECT_EQ(meshes.GetMesh(0)->GetAttributes(),
              IFXVertexFlags(IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL | IFX_VERTEX_DIFFUSE, 2));
    EXPECT_EQ(meshes.GetMesh(0)->GetVertexCount(), 4u);
}

TEST(CIFXMeshCompilerTest, ProgressiveCompileRefusesRecordsThatDoNotMatch) {
    IFXPtr<IFXMeshCompiler> compiler = MeshCompilerMakeCompiler();
    IFXMeshFactory factory;
    IFXMeshList meshes;
    W3dMeshUpdateSet set;
    IFXPtr<IFXAuthorUpdateRecordGroup> records;
    ASSERT_EQ(IFXCreate(CLSID_CIFXAuthorUpdateRecordGroup, records), IFX_OK);
    // The records are allocated but not filled in, so they do not describe how this face is
    // reduced.
    records->Allocate(3, 0);
    EXPECT_EQ(compiler->CompileProgressive(135, MakeAuthorGroup({MakeAuthorMesh(CubeFace(0))}).Get(), records.Get(),
                                           &factory, &meshes, &set, nullptr),
              IFX_E_UNDEFINED);
}

}  // namespace

namespace {

// Checks one rule: at resolution r, faces may use only author positions 0 to r - 1. At resolution
// 0 no position qualifies, so the meshes must have no faces at all.
TEST(CIFXMeshCompilerTest, EveryResolutionUsesOnlyThePositionsItHas) {
    struct Case {
        const char* name;
        TestSurface surface;
    } cases[] = {{"grid", Grid(5)}, {"icosphere", Icosphere(1)}, {"two pieces", TwoPieces()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IFXPtr<IFXAuthorMeshGroup> group;
        IFXPtr<IFXAuthorUpdateRecordGroup> records;
        ASSERT_TRUE(MakeProgressive(c.surface, &group, &records));
        IFXMeshFactory factory;
        IFXMeshList meshes;
        W3dMeshUpdateSet set;
        IFXVertexMap map;
        ASSERT_EQ(MeshCompilerMakeCompiler()->CompileProgressive(135, group.Get(), records.Get(), &factory, &meshes,
                                                                 &set, &map),
                  IFX_OK);
        // Which author position each compiled vertex stands for.
        std::vector<std::vector<uint32_t>> positionOf(meshes.GetMeshCount());
        for (uint32_t m = 0; m < meshes.GetMeshCount(); ++m) positionOf[m].resize(meshes.GetMesh(m)->GetVertexCount());
        // Turns the map around, from position to vertices into vertex to position, because faces
        // name vertices while the rule is about positions.
        for (uint32_t p = 0; p < map.GetRowCount(0); ++p)
            for (const IFXVertexMap::Pair& pair : *map.GetRow(0, p)) positionOf[pair.mesh][pair.vertex] = p;
        W3dResolutionController controller;
        // The controller works on meshes and set in later calls, so both are declared before it
        // and outlive it.
        ASSERT_EQ(controller.InitAtFull(&meshes, &set), IFX_OK);
        // Starting from full, the first step goes all the way down to 0, and each later step adds
        // one position. Both directions are exercised.
        for (uint32_t r = 0; r <= set.fullResolution; ++r) {
            controller.SetResolution(r);
            for (uint32_t m = 0; m < meshes.GetMeshCount(); ++m) {
                IFXVertexMesh* mesh = meshes.GetMesh(m);
                for (uint32_t i = 0; i < 3 * mesh->GetFaceCount(); ++i) {
                    const uint32_t v = mesh->GetFaces()[i];
                    // Must come before the next check, which uses v as an index into positionOf.
                    ASSERT_LT(v, mesh->GetVertexCount()) << "resolution " << r;
                    ASSERT_LT(positionOf[m][v], r) << "resolution " << r << " corner " << i;
                }
            }
        }
    }
}

}  // namespace
