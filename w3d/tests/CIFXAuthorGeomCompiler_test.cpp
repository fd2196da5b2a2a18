/*
 * Runs the author geometry compiler on small surfaces and checks the meshes, the resolution steps,
 * the neighbour links and the file written from them. The helpers build author groups, start a
 * compiler on a scene and reach the compiled meshes through the model resource. The compiler tests
 * each make their own scene and declare it before the compiler, so it is destroyed after it. Later
 * tests cover refused input, cancelling, the resolver that links author positions to compiled
 * vertices, and flagged positions.
 */
#include "w3d/CIFXAuthorGeomCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "w3d/IFXAuthorVertexResolver.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXStyle.h"
#include "w3d/W3dResolutionController.h"
#include "w3d/tests/W3dAuthorMeshes.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

// Each side is an author mesh of its own, which is why the cube compiles to six meshes.
IFXPtr<IFXAuthorMeshGroup> CubeGroup() {
    std::vector<IFXPtr<IFXAuthorMesh>> faces;
    for (uint32_t f = 0; f < 6; ++f) faces.push_back(MakeAuthorMesh(CubeFace(f)));
    return MakeAuthorGroup(faces);
}

// Uses EXPECT, since ASSERT can only return from a void function. Compile refuses to run before
// Initialize, so every test that wants a working compiler comes through here.
IFXPtr<IFXAuthorGeomCompiler> MakeCompiler(IFXSceneGraph* sceneGraph) {
    IFXPtr<IFXAuthorGeomCompiler> compiler;
    EXPECT_EQ(IFXCreate(CLSID_CIFXAuthorGeomCompiler, compiler), IFX_OK);
    EXPECT_EQ(compiler->Initialize(sceneGraph), IFX_OK);
    return compiler;
}

// Returns a borrowed pointer. The data reference is dropped on return, so the caller has to keep
// the resource alive while it uses the list.
IFXMeshList* MeshesOf(IFXModelResource* resource) {
    IFXPtr<IFXModelData> data;
    resource->GetModelData(data.Receive());
    IFXMeshList* meshes = nullptr;
    data->GetMeshGroup(&meshes);
    return meshes;
}

// Copies the corner indices, three per face, so that a snapshot survives later resolution changes,
// which rewrite the corners in place.
std::vector<std::vector<uint32_t>> Faces(IFXMeshList* meshes) {
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t m = 0; m < meshes->GetMeshCount(); ++m) {
        IFXVertexMesh* mesh = meshes->GetMesh(m);
        out.emplace_back(mesh->GetFaces(), mesh->GetFaces() + 3 * mesh->GetFaceCount());
    }
    return out;
}

// Covers the compiled layout first and the resolution steps second, on the same resource; the
// second part needs the meshes still at full resolution when the snapshot is taken.
TEST(CIFXAuthorGeomCompilerTest, TheCubeCompilesToSixQuadsThatStepDownAndBack) {
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    IFXPtr<IFXAuthorMeshGroup> group = CubeGroup();
    IFXPtr<IFXModelResource> resource;
    ASSERT_EQ(compiler->Compile(group.Get(), nullptr, resource.Receive()), IFX_OK);
    IFXMeshList* meshes = MeshesOf(resource.Get());
    ASSERT_EQ(meshes->GetMeshCount(), 6u);
    for (uint32_t m = 0; m < 6; ++m) {
        IFXVertexMesh* mesh = meshes->GetMesh(m);
        EXPECT_EQ(mesh->GetVertexCount(), 4u) << m;
        EXPECT_EQ(mesh->GetFaceCount(), 2u) << m;
        EXPECT_EQ(mesh->GetAttributes(), IFXVertexFlags(IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL, 1)) << m;
        // Every vertex carries its face's plane, inward normal and a corner of the picture.
        const int axes[6] = {2, 0, 2, 0, 1, 1};
        // Read together with axes: mesh 0 lies at z = 1 with normal z = -1, and mesh 3 at x = -1
        // with normal x = 1.
        const float sides[6] = {1, 1, -1, -1, 1, -1};
        for (uint32_t v = 0; v < 4; ++v) {
            // Vertices are interleaved, so the walk goes by the stride in bytes: position at 0,
            // normal at 12, texture coordinate at 24.
            const uint8_t* at = reinterpret_cast<const uint8_t*>(mesh->GetPositions()) + size_t{v} * mesh->GetStride();
            const float* p = reinterpret_cast<const float*>(at);
            const float* n = reinterpret_cast<const float*>(at + 12);
            const float* uv = reinterpret_cast<const float*>(at + 24);
            EXPECT_EQ(p[axes[m]], sides[m]);
            EXPECT_EQ(n[axes[m]], -sides[m]);
            EXPECT_TRUE((uv[0] == 0 || uv[0] == 1) && (uv[1] == 0 || uv[1] == 1));
        }
    }
    // The default style draws every mesh with shader 0.
    IFXPtr<IFXStyle> style;
    ASSERT_EQ(resource->GetStyle(0, style.Receive()), IFX_OK);

    // Full -> 0 -> full restores every corner.
    const auto full = Faces(meshes);
    IFXResolutionController* controller = nullptr;
    ASSERT_EQ(resource->GetResolutionController(&controller), IFX_OK);
    // 24 is the vertex total, six meshes of four.
    EXPECT_EQ(controller->GetResolution(), 24u);
    EXPECT_EQ(controller->SetResolution(0), 0u);
    for (uint32_t m = 0; m < 6; ++m) {
        EXPECT_EQ(meshes->GetMesh(m)->GetFaceCount(), 0u);
        EXPECT_EQ(meshes->GetMesh(m)->GetVertexCount(), 0u);
    }
    // Goes down in one jump but up one step at a time, so the result must not depend on the size
    // of the steps.
    for (uint32_t r = 1; r <= 24; ++r) controller->SetResolution(r);
    EXPECT_EQ(Faces(meshes), full);
    // Starts the last climb from a partial state and asks for too much: 1000 is cut to 24 and the
    // faces must still match.
    controller->SetResolution(7);
    EXPECT_EQ(controller->SetResolution(1000), 24u);
    EXPECT_EQ(Faces(meshes), full);
}

// Compiles three shapes, writes them to one file and compares what a reader rebuilds with the
// compiled meshes and their links.
TEST(CIFXAuthorGeomCompilerTest, CompiledModelsDecodeFromTheWrittenFile) {
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    struct Case {
        const char* name;
        IFXPtr<IFXAuthorMeshGroup> group;
    } cases[] = {
        {"Cube", CubeGroup()},
        {"Sphere", MakeAuthorGroup({MakeAuthorMesh(Icosphere(2))})},
        {"Grid", MakeAuthorGroup({MakeAuthorMesh(Grid(6))})},
    };
    std::vector<IFXPtr<IFXModelResource>> resources;
    // Copied before the file is written, so the comparison does not depend on what writing does to
    // the live adjacency.
    std::vector<std::vector<std::vector<IFXFaceRecord>>> adjacency;  // per resource and mesh, at full
    for (Case& c : cases) {
        IFXPtr<IFXModelResource> resource;
        ASSERT_EQ(compiler->Compile(c.group.Get(), nullptr, resource.Receive()), IFX_OK) << c.name;
        // The name is also the key under which the decoded model is looked up below.
        scene.AddResource(IFX_PALETTE_MODEL, c.name, resource.Get());
        resources.push_back(resource);
        IFXMeshList* meshes = MeshesOf(resource.Get());
        IFXFaceAdjacency* neighbours = meshes->GetFaceAdjacency();
        ASSERT_TRUE(neighbours) << c.name;
        adjacency.emplace_back();
        for (uint32_t m = 0; m < meshes->GetMeshCount(); ++m)
            adjacency.back().emplace_back(neighbours->GetFaceRecords(m),
                                          neighbours->GetFaceRecords(m) + meshes->GetMesh(m)->GetFaceCount());
    }
    const W3dFile file = scene.WriteAndRead();
    // A failed assertion inside a helper ends only that helper. Stopping here keeps the loop from
    // looking up models in a file that was not read properly.
    if (::testing::Test::HasFailure()) return;
    for (size_t i = 0; i < std::size(cases); ++i) {
        IFXMeshList* meshes = MeshesOf(resources[i].Get());
        const W3dDecodedModel& decoded = file.modelResources.at(cases[i].name);
        ASSERT_EQ(decoded.meshes.size(), meshes->GetMeshCount()) << cases[i].name;
        EXPECT_TRUE(decoded.hasNeighbourUpdates) << cases[i].name;
        for (uint32_t m = 0; m < meshes->GetMeshCount(); ++m) {
            IFXVertexMesh* mesh = meshes->GetMesh(m);
            EXPECT_EQ(decoded.meshes[m].vertexCount, mesh->GetVertexCount()) << cases[i].name << " " << m;
            EXPECT_EQ(decoded.meshes[m].faces,
                      std::vector<uint32_t>(mesh->GetFaces(), mesh->GetFaces() + 3 * mesh->GetFaceCount()))
                << cases[i].name << " " << m;
            // The reader's adjacency, stepped up through the file, is the compiler's.
            const std::vector<IFXFaceRecord>& expected = adjacency[i][m];
            // Fatal on a size mismatch, so that a missing or extra face is reported as a count
            // before the links are compared.
            ASSERT_EQ(decoded.meshes[m].neighbours.size(), expected.size()) << cases[i].name << " " << m;
            EXPECT_EQ(decoded.meshes[m].neighbours, W3dLinksOf(expected)) << cases[i].name << " " << m;
        }
    }
}

TEST(CIFXAuthorGeomCompilerTest, TheNeighbourMeshComesUnlessTheOptionsDeclineIt) {
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    IFXPtr<IFXAuthorMeshGroup> group = MakeAuthorGroup({MakeAuthorMesh(Grid(4))});
    for (uint32_t build : {0u, 1u}) {
        // The first option asks for the neighbour mesh, the second is the merge angle, which is
        // the same in both rounds.
        const W3dCompileOptions options{build, 135};
        IFXPtr<IFXModelResource> resource;
        ASSERT_EQ(compiler->CompileWithOptions(group.Get(), nullptr, &options, resource.Receive()), IFX_OK);
        IFXMeshList* meshes = MeshesOf(resource.Get());
        IFXUpdateRecord* neighbours = nullptr;
        // Declining shows in two places: the mesh list has no adjacency and the resource reports
        // its update record as not initialised. The compile itself still succeeds.
        if (!build) {
            EXPECT_FALSE(meshes->GetFaceAdjacency());
            EXPECT_EQ(resource->GetUpdateRecord(&neighbours), IFX_E_NOT_INITIALIZED);
            continue;
        }
        ASSERT_TRUE(meshes->GetFaceAdjacency());
        ASSERT_EQ(resource->GetUpdateRecord(&neighbours), IFX_OK);
        // Grid faces meet across edges; full -> 0 -> full leaves every link as it was.
        IFXFaceAdjacency* adjacency = meshes->GetFaceAdjacency();
        // Taken before any stepping, so the byte count of the later comparison is that of the full
        // mesh.
        const uint32_t faces = meshes->GetMesh(0)->GetFaceCount();
        const std::vector<IFXFaceRecord> full(adjacency->GetFaceRecords(0), adjacency->GetFaceRecords(0) + faces);
        EXPECT_TRUE(
            std::any_of(full.begin(), full.end(), [](const IFXFaceRecord& r) { return r.face[0] != r.face[1]; }));
        // Steps the neighbour links through their own update record; the mesh's resolution
        // controller is not called in this test.
        neighbours->SetResolution(0);
        neighbours->SetResolution(1000);
        EXPECT_EQ(0, std::memcmp(full.data(), adjacency->GetFaceRecords(0), faces * sizeof(IFXFaceRecord)));
    }
}

// The progressive compile of one surface at a merge angle: per mesh, the vertices each update
// record adds.
std::vector<std::vector<uint32_t>> VerticesAdded(float angle) {
    // The scene, the compiler and the resource live only for this call, so each angle is compiled
    // from a fresh start and the results can be compared directly.
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    IFXPtr<IFXAuthorMeshGroup> group = MakeAuthorGroup({MakeAuthorMesh(Icosphere(1))});
    // The neighbour mesh is declined because only the update records are looked at.
    W3dCompileOptions options{0, angle};
    IFXPtr<IFXModelResource> resource;
    EXPECT_EQ(compiler->CompileWithOptions(group.Get(), nullptr, &options, resource.Receive()), IFX_OK);
    IFXPtr<IFXModelData> data;
    resource->GetModelData(data.Receive());
    // The set is borrowed from data, so the numbers are copied out before data goes away.
    IFXCompiledRecord* set = nullptr;
    data->GetCompiledRecord(&set);
    std::vector<std::vector<uint32_t>> out;
    for (const W3dMeshUpdateRecordSet& records : set->recordSets) {
        out.emplace_back();
        for (const W3dMeshUpdateRecord& r : records.records) out.back().push_back(r.verticesAdded);
    }
    return out;
}

TEST(CIFXAuthorGeomCompilerTest, MergeAnglesOutsideTheRangeActAs180) {
    const auto reference = VerticesAdded(180);
    // NaN fails every ordered comparison, so it belongs with the values on either side of the
    // range.
    for (float angle : {-5.0f, 200.0f, std::nanf("")}) EXPECT_EQ(VerticesAdded(angle), reference) << angle;
    // A narrower angle shares fewer vertices below full resolution.
    EXPECT_NE(VerticesAdded(0), reference);
}

TEST(CIFXAuthorGeomCompilerTest, GroupsItCannotTakeAreRefused) {
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    // Starts from one plain description (4 positions, 2 faces, 4 normals, one texture layer) and
    // lets each case change one property. The mesh is not filled after Allocate, so the cases
    // differ only in their descriptions.
    auto variant = [](auto change) {
        IFXPtr<IFXAuthorMesh> mesh;
        IFXCreate(CLSID_CIFXAuthorMesh, mesh);
        W3dMeshDescription d;
        d.positions = 4, d.faces = 2, d.normals = 4, d.textureLayers = 1, d.texCoordsPerLayer[0] = 4;
        change(d);
        mesh->Allocate(d);
        return MakeAuthorGroup({mesh});
    };
    struct Case {
        const char* name;
        IFXPtr<IFXAuthorMeshGroup> group;
    } cases[] = {
        {"two texture layers", variant([](W3dMeshDescription& d) { d.textureLayers = 2, d.texCoordsPerLayer[1] = 4; })},
        {"a colour set", variant([](W3dMeshDescription& d) { d.colorSets = 1, d.colorsPerSet[0] = 4; })},
        {"four corners per face", variant([](W3dMeshDescription& d) { d.cornersPerFace = 4; })},
        {"no normals", variant([](W3dMeshDescription& d) { d.normals = 0; })},
        {"face items", variant([](W3dMeshDescription& d) { d.faceItems = 2, d.faceItemSize = 4; })},
        {"an empty group", MakeAuthorGroup({})},
        {"an empty slot",
         [] {
             // A group with room for one mesh and none put in, unlike the empty group above, which
             // has no room at all.
             IFXPtr<IFXAuthorMeshGroup> g;
             IFXCreate(CLSID_CIFXAuthorMeshGroup, g);
             g->Allocate(1);
             return g;
         }()},
    };
    for (const Case& c : cases) {
        IFXPtr<IFXModelResource> resource;
        // One result code covers all these cases, and the output must stay null, so a caller can
        // test either of them.
        EXPECT_EQ(compiler->Compile(c.group.Get(), nullptr, resource.Receive()), IFX_E_UNSUPPORTED) << c.name;
        EXPECT_FALSE(resource) << c.name;
    }
    IFXPtr<IFXModelResource> resource;
    EXPECT_EQ(compiler->Compile(nullptr, nullptr, resource.Receive()), IFX_E_INVALID_POINTER);

    // Created without MakeCompiler, since that would call Initialize. Compile gets a valid cube
    // here, so the missing initialisation is the only thing left to refuse.
    IFXPtr<IFXAuthorGeomCompiler> uninitialised;
    ASSERT_EQ(IFXCreate(CLSID_CIFXAuthorGeomCompiler, uninitialised), IFX_OK);
    EXPECT_EQ(uninitialised->Compile(CubeGroup().Get(), nullptr, resource.Receive()), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(uninitialised->Cancel(), IFX_E_NOT_INITIALIZED);

    // Material ids must run from 0 without gaps: compiled meshes are indexed by them.
    TestSurface gaps = Grid(2);
    gaps.faces[3].material = 3;
    EXPECT_EQ(compiler->Compile(MakeAuthorGroup({MakeAuthorMesh(gaps)}).Get(), nullptr, resource.Receive()),
              IFX_E_MATERIAL_ID_RANGE);
    EXPECT_FALSE(resource);
}

// Cancels from inside Compile, on the same thread of calls, and then checks that the compiler can
// be used again.
TEST(CIFXAuthorGeomCompilerTest, CancelFromTheProgressCallbackEndsTheCompilation) {
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    W3dMRMParams params;
    params.flags |= W3D_MRM_PROGRESS;
    // The callback is a lambda without captures, as a plain function pointer requires, so the
    // compiler reaches it through the user pointer. That pointer holds no reference; the local
    // variable keeps the compiler alive.
    params.progressUser = compiler.Get();
    params.progress = [](int32_t value, void* user) {
        if (value >= 0) static_cast<IFXAuthorGeomCompiler*>(user)->Cancel();
    };
    IFXPtr<IFXModelResource> resource;
    EXPECT_EQ(compiler->Compile(MakeAuthorGroup({MakeAuthorMesh(Grid(3))}).Get(), &params, resource.Receive()),
              IFX_E_ABORTED);
    EXPECT_FALSE(resource);
    // The next compilation runs again.
    EXPECT_EQ(compiler->Compile(CubeGroup().Get(), nullptr, resource.Receive()), IFX_OK);
}

}  // namespace

namespace {

// Joins two maps: the first leads from author positions to an intermediate index, the second from
// there to a mesh and vertex. Position 0 goes through 4 to vertex 2 of mesh 0 and vertex 7 of mesh
// 1; position 2 goes through 1 to vertex 0 of mesh 1.
TEST(CIFXAuthorVertexResolverTest, PositionsFollowTheMapsToCompiledVerticesAndBack) {
    // Author mesh 0 of three positions; compiled meshes of 8 and 8 vertices.
    IFXPtr<IFXAuthorMeshGroup> group =
        MakeAuthorGroup({MakeAuthorMesh(Shade({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{{0, 1, 2}}}))});
    IFXMeshList meshes;
    meshes.Initialize(2);
    for (uint32_t c = 0; c < 2; ++c) {
        auto mesh = std::make_unique<IFXVertexMesh>();
        mesh->Allocate(IFXVertexFlags(IFX_VERTEX_POSITION, 0), 8, 1);
        meshes.SetMesh(c, std::move(mesh));
    }
    IFXVertexMap first, second;
    first.Initialize(1);
    first.InitializeRows(0, 3);
    first.Append(0, 0, 0, 4);  // position 0 -> 4; position 1 -> nothing; position 2 -> 1
    first.Append(0, 2, 0, 1);
    second.Initialize(1);
    // Five rows, because the first map names indices up to 4.
    second.InitializeRows(0, 5);
    // Row 4 has two targets, so one author position fans out over both meshes.
    second.Append(0, 4, 0, 2);
    second.Append(0, 4, 1, 7);
    second.Append(0, 1, 1, 0);
    IFXPtr<IFXAuthorVertexResolver> resolver;
    ASSERT_EQ(IFXCreate(CLSID_CIFXAuthorVertexResolver, resolver), IFX_OK);
    ASSERT_EQ(resolver->Resolve(group.Get(), &meshes, {&first, &second}), IFX_OK);

    EXPECT_EQ(resolver->GetNumTargets(0, 0), 2);
    uint32_t a = 0, b = 0;
    // Targets keep the order in which they were appended: index 0 is the pair in mesh 0, index 1
    // the pair (1, 7).
    ASSERT_EQ(resolver->GetTarget(0, 0, 1, &a, &b), IFX_OK);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 7u);
    EXPECT_EQ(resolver->GetTarget(0, 0, 2, &a, &b), IFX_E_INVALID_RANGE);
    EXPECT_EQ(resolver->GetNumTargets(0, 1), 0);
    // A position past the end returns -1, while a mesh past the end returns an error code. A
    // position without targets returns 0, so the three cases can be told apart.
    EXPECT_EQ(resolver->GetNumTargets(0, 3), -1);
    EXPECT_EQ(resolver->GetNumTargets(1, 0), IFX_E_INVALID_RANGE);
    EXPECT_EQ(resolver->GetNumSources(0, 2), 1);
    EXPECT_EQ(resolver->GetNumSources(1, 7), 1);
    // The way back from vertex 0 of mesh 1 ends at position 2, through intermediate index 1.
    ASSERT_EQ(resolver->GetSource(1, 0, 0, &a, &b), IFX_OK);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(resolver->GetSource(1, 0, 0, nullptr, &b), IFX_E_INVALID_POINTER);

    // More than 200 pairs at one stage is refused rather than cut short.
    IFXVertexMap wide;
    wide.Initialize(1);
    wide.InitializeRows(0, 5);
    // The remainder keeps every vertex inside the meshes of 8, so the number of pairs is what is
    // left to refuse.
    for (uint32_t k = 0; k < 201; ++k) wide.Append(0, 4, 0, k % 8);
    EXPECT_EQ(resolver->Resolve(group.Get(), &meshes, {&first, &wide}), IFX_E_INVALID_RANGE);
}

}  // namespace

namespace {

TEST(CIFXAuthorGeomCompilerTest, FlaggedPositionsAreKeptToTheEnd) {
    // A grid whose two inner positions are flagged: they stay to the end, so the first face of
    // the compiled mesh has them as corners (the grid's own corners would stay otherwise).
    W3dTestScene scene;
    IFXPtr<IFXAuthorGeomCompiler> compiler = MakeCompiler(scene.SceneGraph());
    // Compiles the same grid with or without the two flags and returns the x and y of the vertices
    // present when the first face appears.
    auto compile = [&](bool flag) {
        const TestSurface s = Grid(3);
        IFXPtr<IFXAuthorMesh> source = MakeAuthorMesh(s);
        W3dMeshDescription d;
        source->GetDescription(&d);
        // The flags need room in the description before Allocate, so the grid is copied into a new
        // mesh. It is set in both runs, which then differ only in the flag values.
        d.positionFlagsPresent = 1;
        IFXPtr<IFXAuthorMesh> mesh;
        IFXCreate(CLSID_CIFXAuthorMesh, mesh);
        mesh->Allocate(d);
        for (uint32_t i = 0; i < d.positions; ++i) std::copy_n(source->GetPosition(i), 3, mesh->GetPosition(i));
        for (uint32_t i = 0; i < d.normals; ++i) std::copy_n(source->GetNormal(i), 3, mesh->GetNormal(i));
        for (uint32_t i = 0; i < d.texCoordsPerLayer[0]; ++i)
            std::copy_n(source->GetTexCoord(i, 0), 2, mesh->GetTexCoord(i, 0));
        for (uint32_t f = 0; f < d.faces; ++f) {
            W3dFaceAccessor from, to;
            source->GetFace(f, &from);
            mesh->GetFace(f, &to);
            // The stride is in bytes and the record is copied in units of four. Both meshes need
            // the same face layout for this; their descriptions differ only in the position flags.
            std::copy_n(from.record, to.layout->stride / 4, to.record);
        }
        // (1, 1.01) and (2, 2.04).
        if (flag) mesh->SetPositionFlag(5, 1), mesh->SetPositionFlag(10, 1);
        IFXPtr<IFXModelResource> resource;
        EXPECT_EQ(compiler->Compile(MakeAuthorGroup({mesh}).Get(), nullptr, resource.Receive()), IFX_OK);
        IFXResolutionController* controller = nullptr;
        resource->GetResolutionController(&controller);
        // The first resolution with a face: its vertices.
        IFXVertexMesh* compiled = MeshesOf(resource.Get())->GetMesh(0);
        uint32_t r = 0;
        // Starts from 0 and climbs one step at a time, so the loop stops at the lowest resolution
        // that has a face and not at some later one.
        controller->SetResolution(0);
        while (compiled->GetFaceCount() == 0) controller->SetResolution(++r);
        std::vector<std::array<float, 2>> corners;
        for (uint32_t v = 0; v < compiled->GetVertexCount(); ++v) {
            const float* p = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(compiled->GetPositions()) +
                                                            size_t{v} * compiled->GetStride());
            corners.push_back({p[0], p[1]});
        }
        return corners;
    };
    const auto locked = compile(true);
    // One triangle and nothing else: a fourth vertex would mean that the first face arrived
    // together with unused ones.
    ASSERT_EQ(locked.size(), 3u);
    int found = 0;
    // Each corner adds 1 when it matches a flagged position. The exact comparison works because
    // positions are carried through the compile unchanged.
    for (const auto& c : locked) found += (c[0] == 1 && c[1] == 1.01f) + (c[0] == 2 && c[1] == 2.04f);
    EXPECT_EQ(found, 2);
    // The unflagged grid has to end on other corners; otherwise the two positions might have
    // lasted without their flags.
    EXPECT_NE(compile(false), locked);
}

}  // namespace
