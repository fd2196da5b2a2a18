/*
 * Writes small generated scenes through the modifier encoder and compares what reads back with the
 * live meshes, or with exact block lists and bytes. Most tests fill a W3dTestScene, write it once
 * and look the result up by resource name, so resources and modifiers must be in place before the
 * write. The writer moves the live meshes through their resolutions and leaves them at full
 * resolution, which lets a test compare them afterwards. The rest call the resolution controller,
 * the quantisation helpers and an encoder without a scene directly, mainly for limits and
 * refusals.
 */
#include "w3d/CIFXModifierEncoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXPalette.h"
#include "w3d/W3dBlockType.h"
#include "w3d/W3dQuantise.h"
#include "w3d/W3dResolutionController.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

// A modifier of no kind the encoder knows.
struct NoSettings {
    static constexpr IFXGUID kIID = IFXMakeGUID("01234567-0123-0123-0123-0123456789AB");
};

// Comparing bit patterns is stricter than comparing floats: 0.0f and -0.0f count as different, and
// a NaN equals itself when its bits agree.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Gathers n floats per vertex from an interleaved buffer into one tight list. The stride is in
// bytes, so the pointer goes through uint8_t before the offset is added: vertex 2 is read 2 *
// stride bytes after first. The widening to size_t comes before the multiplication, so a large
// mesh does not wrap at 32 bits.
std::vector<float> Attribute(IFXVertexMesh* mesh, float* first, uint32_t n) {
    std::vector<float> values;
    for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v) {
        const float* at =
            reinterpret_cast<const float*>(reinterpret_cast<uint8_t*>(first) + size_t{v} * mesh->GetStride());
        values.insert(values.end(), at, at + n);
    }
    return values;
}

// The sizes must agree before the loop, which indexes both lists. The ASSERT inside the loop stops
// at the first difference, so a broken attribute gives one message instead of one per value. It
// only leaves this helper; the calling test goes on.
void ExpectBitEqual(const std::vector<float>& decoded, const std::vector<float>& written, const std::string& what) {
    ASSERT_EQ(decoded.size(), written.size()) << what;
    for (size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(Bits(decoded[i]), Bits(written[i])) << what << " " << i;
}

// The step count is that of the whole model, not of each mesh: it is compared with the total the
// reader decoded.
struct RoundTripCase {
    const char* name;
    uint32_t seed, meshes, steps, layers;
    bool adjacency;
    uint32_t quality;
};

TEST(CIFXModifierEncoderTest, ProgressiveGeometryDecodesToTheMeshesTheEncoderLeft) {
    // With the block limits expected further down (255, 255, 511, ...), 60 steps fit one block,
    // 700 need three (255, 255, 190) and 1300 need four (255, 255, 511, 279). The cases therefore
    // cover state that has to carry over from one block to the next.
    const RoundTripCase cases[] = {
        {"one mesh", 1, 1, 60, 1, false, 1000},
        {"three meshes, two layers, adjacency", 2, 3, 700, 2, true, 1000},
        {"six meshes at quality 999", 3, 6, 1300, 1, true, 999},
        {"no texture layers at quality 0", 4, 2, 40, 0, false, 0},
    };
    for (const RoundTripCase& c : cases) {
        W3dTestScene scene;
        TestUpdateRecord* updates = nullptr;
        IFXModelResource* resource =
            scene.AddModelResource("Model", GrowModel(c.seed, c.meshes, c.steps, c.layers), c.adjacency, &updates);
        // The face adjacency at full resolution, where the controller leaves it.
        std::vector<std::vector<IFXFaceRecord>> full;
        // The copy has to be taken before the write, because the writer steps the adjacency down
        // and leaves it at resolution 0. Afterwards the full records could no longer be read from
        // the resource.
        if (c.adjacency) {
            IFXPtr<IFXModelData> data;
            resource->GetModelData(data.Receive());
            IFXMeshList* meshes = nullptr;
            data->GetMeshGroup(&meshes);
            IFXFaceAdjacency* adjacency = meshes->GetFaceAdjacency();
            // Builds each inner vector from a pointer range, with one record per face of mesh j.
            for (uint32_t j = 0; j < adjacency->GetMeshCount(); ++j)
                full.emplace_back(adjacency->GetFaceRecords(j),
                                  adjacency->GetFaceRecords(j) + meshes->GetMesh(j)->GetFaceCount());
        }
        const W3dFile file = scene.WriteAndRead(IFX_WRITE_EVERYTHING, c.quality);
        // Stops before at() would throw for a model that was not read. HasFailure looks at the
        // whole test, so a failed expectation in an earlier case ends the loop here as well.
        if (::testing::Test::HasFailure()) return;
        const W3dDecodedModel& decoded = file.modelResources.at("Model");
        EXPECT_EQ(decoded.stepsDecoded, c.steps) << c.name;

        // The encoder has left the resource at full resolution with the values it wrote.
        float factor = 0;
        // The comparison below reads the live buffers, whose vertex and face counts shrink with
        // the resolution. It only makes sense if the factor is back at 1.
        resource->GetResolutionFactor(&factor);
        EXPECT_EQ(factor, 1.0f) << c.name;
        IFXPtr<IFXModelData> data;
        resource->GetModelData(data.Receive());
        IFXMeshList* meshes = nullptr;
        data->GetMeshGroup(&meshes);
        // An ASSERT, since the loop below indexes the decoded meshes with the live mesh count.
        ASSERT_EQ(decoded.meshes.size(), meshes->GetMeshCount()) << c.name;
        for (uint32_t j = 0; j < meshes->GetMeshCount(); ++j) {
            IFXVertexMesh* mesh = meshes->GetMesh(j);
            const W3dDecodedMesh& d = decoded.meshes[j];
            const std::string what = std::string(c.name) + ", mesh " + std::to_string(j);
            ASSERT_EQ(d.vertexCount, mesh->GetVertexCount()) << what;
            EXPECT_EQ(d.faces, std::vector<uint32_t>(mesh->GetFaces(), mesh->GetFaces() + 3 * mesh->GetFaceCount()))
                << what;
            ExpectBitEqual(d.positions, Attribute(mesh, mesh->GetPositions(), 3), what + " positions");
            ExpectBitEqual(d.normals, Attribute(mesh, mesh->GetNormals(), 3), what + " normals");
            // The decoded coordinates are ordered by vertex first and by layer second. With two
            // layers the list runs v0 layer 0, v0 layer 1, v1 layer 0 and so on, two floats each.
            // Without layers it stays empty, and the decoded list must then be empty too.
            std::vector<float> layers;
            for (uint32_t v = 0; v < mesh->GetVertexCount(); ++v)
                for (uint32_t layer = 0; layer < c.layers; ++layer) {
                    const float* uv = reinterpret_cast<const float*>(
                        reinterpret_cast<uint8_t*>(mesh->GetTextureCoordinates(layer)) + size_t{v} * mesh->GetStride());
                    layers.insert(layers.end(), uv, uv + 2);
                }
            ExpectBitEqual(d.textureCoordinates, layers, what + " texture coordinates");
            if (!c.adjacency) continue;
            // Every face as written: its record as the writer's adjacency held it when the face came
            // in, which is how it stands again at resolution 0, where the writer leaves it.
            IFXFaceAdjacency* adjacency = meshes->GetFaceAdjacency();
            // The live adjacency is at resolution 0 by now while the mesh is at full, yet its
            // records for all faces are still readable and are what the file has to match.
            ASSERT_EQ(d.adjacency.size(), mesh->GetFaceCount()) << what;
            for (uint32_t f = 0; f < mesh->GetFaceCount(); ++f) {
                const IFXFaceRecord& record = adjacency->GetFaceRecords(j)[f];
                EXPECT_EQ(d.adjacency[f].extra, record.extra) << what << " face " << f;
                for (int e = 0; e < 3; ++e) {
                    EXPECT_EQ(d.adjacency[f].flags[e], record.flags[e]) << what << " face " << f;
                    const W3dDecodedEdge& edge = d.adjacency[f].edges[e];
                    EXPECT_EQ(edge.mesh, record.mesh[e]) << what << " face " << f << " edge " << e;
                    EXPECT_EQ(edge.face, record.face[e]) << what << " face " << f << " edge " << e;
                }
            }
            // Stepped up with the file's neighbour updates, the rings are those of the full model.
            ASSERT_EQ(d.neighbours.size(), full[j].size()) << what;
            // The two adjacency checks use different moments: the records above are those at
            // resolution 0, while these links must equal the ones saved before the write.
            EXPECT_EQ(d.neighbours, W3dLinksOf(full[j])) << what;
        }
        if (!c.adjacency) continue;
        // The neighbour updates of every step, and the face adjacency stepped along.
        ASSERT_EQ(decoded.neighbourUpdates.size(), c.steps);
        // Guards the comparison below against passing on nothing: two empty update lists would
        // agree at every step, so at least one update has to exist.
        size_t joins = 0;
        for (const auto& step : decoded.neighbourUpdates) joins += step.size();
        EXPECT_GT(joins, 0u) << c.name;
        for (uint32_t k = 0; k < c.steps; ++k) {
            std::vector<W3dNeighbourUpdate> expected;
            // Asks the recording update source again for step k, so the file is held against the
            // same source the writer was given.
            updates->GetNeighbourUpdates(k, &expected);
            ASSERT_EQ(decoded.neighbourUpdates[k].size(), expected.size());
            for (size_t u = 0; u < expected.size(); ++u)
                EXPECT_EQ(0, std::memcmp(decoded.neighbourUpdates[k][u].values, expected[u].values, 24));
        }
        // The first and the last resolution recorded are both 0: the writer brings the adjacency
        // down before it steps it along, and brings it down again at the end. The record
        // comparison above relies on the latter.
        EXPECT_EQ(updates->resolutions.front(), 0u);
        EXPECT_EQ(updates->resolutions.back(), 0u);
    }
}

TEST(CIFXModifierEncoderTest, ProgressiveBlocksGrowAndRiseInPriority) {
    struct Case {
        uint32_t steps;
        uint32_t priority;
        std::vector<uint32_t> blockSteps;
    };
    // The limit grows from block to block and then stays at 2047, and the last block takes what is
    // left: 255 + 255 + 511 + 1023 + 3 * 2047 = 8185, and 10000 - 8185 = 1815. A model without
    // steps still gets one block, holding 0 steps.
    const Case cases[] = {
        {10000, 256, {255, 255, 511, 1023, 2047, 2047, 2047, 1815}},
        {0, 256, {0}},
        {300, 100, {255, 45}},
        // Priorities past 32 bits stay at the highest, so that later blocks still come later.
        {600, 0xC0000000u, {255, 255, 90}},
    };
    for (const Case& c : cases) {
        W3dTestScene scene;
        IFXModelResource* resource = scene.AddModelResource("Model", GrowModel(5, 1, c.steps));
        resource->SetPriority(c.priority, 0, 0);
        const W3dFile file = scene.WriteAndRead();
        const W3dDecodedModel& model = file.modelResources.at("Model");
        EXPECT_EQ(model.blockSteps, c.blockSteps) << c.steps;
        // Block k has (k + 1) times the resource's priority, so 256 gives 256, 512, 768. The
        // product is formed in 64 bits: 0xC0000000 * 2 would wrap to 0x80000000 in 32 bits and put
        // the second block before the first, while here it is held at 0xFFFFFFFF.
        for (size_t k = 0; k < model.blockPriorities.size(); ++k)
            EXPECT_EQ(model.blockPriorities[k], std::min<uint64_t>(uint64_t{c.priority} * (k + 1), 0xFFFFFFFFu))
                << c.steps << " block " << k;
    }
}

TEST(CIFXModifierEncoderTest, TheQualitySetsTheQuantisationSteps) {
    // At quality 1000 a size of 200 gives a position step of 200 / 262144, about 0.00076. One
    // quality step lower it is 200 / 4096, about 0.049, which is 64 times coarser. Values above
    // 1000 act as 1000.
    const W3dQuantisation full = W3dGeometrySteps(1000, 200.0f);
    EXPECT_EQ(full.position, 200.0f / 262144.0f);
    EXPECT_EQ(full.normal, 1.0f / 16384.0f);
    EXPECT_EQ(full.normalAngle, 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(W3dGeometrySteps(999, 200.0f).position, 200.0f / 4096.0f);
    EXPECT_EQ(W3dGeometrySteps(5000, 200.0f).position, full.position);
    // A model without extent still gets a usable step.
    EXPECT_GT(W3dGeometrySteps(1000, 0.0f).position, 0.0f);

    W3dTestScene scene;
    scene.AddModelResource("Model", GrowModel(9, 2, 30));
    const W3dFile file = scene.WriteAndRead(IFX_WRITE_EVERYTHING, 1000);
    const W3dDecodedModelDeclaration& d = file.modelResources.at("Model").declaration;
    // In a written model the fourth sphere value takes the place that 200 has above. The file has
    // to carry the step that follows from its own sphere, or a reader would scale the positions
    // wrongly.
    EXPECT_EQ(d.steps.position, static_cast<float>(d.sphere[3] / 262144.0));
    EXPECT_GT(d.sphere[3], 0.0f);
    // Compared as a whole, so any further attribute bit fails the test too.
    EXPECT_EQ(d.attributes, uint32_t{W3D_MODEL_DECLARED});
}

TEST(CIFXModifierEncoderTest, TwoResourcesAreServedOneBlockEachInTurn) {
    W3dTestScene scene;
    scene.AddModelResource("A", GrowModel(1, 1, 20));
    scene.AddModelResource("B", GrowModel(2, 1, 20));
    std::vector<uint8_t> bytes;
    ASSERT_EQ(scene.Write(&bytes), IFX_OK);
    // The first text of each model block names its resource.
    std::vector<std::string> order;
    // Collects the declarations first and the resolution maps second, each in file order. The
    // order of A and B within one type is therefore tested here, and the order between the types
    // below.
    for (uint32_t type : {W3D_BLOCK_MODEL_DECLARATION, W3D_BLOCK_RESOLUTION_MAP})
        for (const auto& payload : W3dPayloads(bytes, type))
            order.push_back(std::string(payload.begin() + 2, payload.begin() + 3));
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "A", "B"}));
    std::vector<uint32_t> types = W3dBlockTypes(bytes);
    // Skips the first three blocks of the file and takes the next four. Both declarations stand
    // before either resolution map, so neither resource gets its second block until the other has
    // had its first.
    const std::vector<uint32_t> priorityZero(types.begin() + 3, types.begin() + 7);
    EXPECT_EQ(priorityZero, (std::vector<uint32_t>{W3D_BLOCK_MODEL_DECLARATION, W3D_BLOCK_MODEL_DECLARATION,
                                                   W3D_BLOCK_RESOLUTION_MAP, W3D_BLOCK_RESOLUTION_MAP}));
}

TEST(CIFXModifierEncoderTest, ModifiersBehindAResourceGetTheirBlocks) {
    W3dTestScene scene;
    IFXModelResource* resource = scene.AddModelResource("Model", GrowModel(3, 2, 80));
    W3dSkeletonSettings skeleton;
    skeleton.bones.resize(2);
    skeleton.bones[0].name = "hip";
    skeleton.bones[0].flags = 0x40 | 0x80 | 0x01 | 0x08;
    skeleton.bones[0].extraCount = 3;
    skeleton.meshValues = {4, 5};
    W3dUVGeneratorSettings uv;
    uv.values[2] = 9;
    // Each temporary pointer below is gone at the end of its statement, so from then on the chain
    // has to keep the appended modifier alive.
    IFXPtr<IFXModifier> chain(new TestModifier<W3dSkeletonSettings>(skeleton));
    chain->AppendModifier(IFXPtr<IFXModifier>(new TestModifier<NoSettings>()).Get());
    chain->AppendModifier(IFXPtr<IFXModifier>(new TestModifier<W3dUVGeneratorSettings>(uv)).Get());
    // A generator's settings come from the head of the chain, which is no generator here: no block.
    chain->AppendModifier(IFXPtr<IFXModifier>(new TestModifier<W3dBoxGeneratorSettings>()).Get());
    chain->AppendModifier(IFXPtr<IFXModifier>(new TestModifier<W3dSubdivisionSettings>()).Get());
    resource->SetModifierChain(chain.Get());

    const W3dFile file = scene.WriteAndRead();
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (const W3dOtherBlock& b : file.others) {
        EXPECT_EQ(b.name, "Model");
        blocks.push_back({b.type, b.chainIndex});
    }
    // Counting the resource as place 0, the modifiers stand at 1 to 5: skeleton, unknown kind, UV
    // generator, box generator, subdivision. The two without a block still use up their places,
    // which is why 3 and 5 appear. The skeleton's block carries 0 instead of its place.
    EXPECT_EQ(blocks, (std::vector<std::pair<uint32_t, uint32_t>>{
                          {W3D_BLOCK_SKELETON, 0}, {W3D_BLOCK_UV_GENERATOR, 3}, {W3D_BLOCK_SUBDIVISION, 5}}));
    // With a skeleton behind it, every vertex carries its bone weights.
    const W3dDecodedModel& model = file.modelResources.at("Model");
    EXPECT_TRUE(model.hasSkeleton);
    // Takes the second mesh, where the expected values start again from vertex 0 of that mesh.
    const W3dDecodedMesh& mesh = model.meshes[1];
    ASSERT_EQ(mesh.weights.size(), mesh.vertexCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        ASSERT_EQ(mesh.weights[v].size(), 2u);
        // The expected influences depend on the vertex index alone. Vertex 12 has bone 12 % 5 = 2
        // first and bone 7 second, the latter with weight 0.001 * 12 = 0.012.
        EXPECT_EQ(mesh.weights[v][0].bone, v % 5);
        EXPECT_EQ(mesh.weights[v][1].bone, 7u);
        // Weights after the first are counted in weight steps, rounded down.
        const float step = model.declaration.steps.weight;
        const float weight = 0.001f * static_cast<float>(v % 97);
        // Rounding down puts the decoded weight at most one step below the original: decoded <=
        // weight < decoded + step. Rounding to nearest would break the first check for some
        // vertices.
        EXPECT_LE(mesh.weights[v][1].weight, weight);
        EXPECT_GT(mesh.weights[v][1].weight + step, weight);
    }
}

TEST(CIFXModifierEncoderTest, AGeneratorAtTheHeadWritesItsSettingsAndStyles) {
    W3dTestScene scene;
    IFXPtr<IFXModelDataSource> plane;
    ASSERT_EQ(IFXCreate(CLSID_CIFXPlaneGenerator, plane), IFX_OK);
    // The generator goes into the model palette by hand, because AddModelResource is for meshes.
    // It needs its scene graph set separately, and its settings are left as created, which gives
    // the zeros expected below.
    plane->SetSceneGraph(scene.SceneGraph());
    IFXPtr<IFXPalette> models;
    scene.SceneGraph()->GetPalette(IFX_PALETTE_MODEL, models.Receive());
    uint32_t id = 0;
    models->AddName("Plane", &id);
    models->SetResource(id, plane.Get());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(scene.Write(&bytes), IFX_OK);
    // Name, chain index, mapping, size, segments, then no styles over no meshes.
    EXPECT_EQ(W3dPayloads(bytes, W3D_BLOCK_PLANE_GENERATOR),
              (std::vector<std::vector<uint8_t>>{
                  W3dBytes().Text("Plane").U32(0).U32(0).F32(0).F32(0).U32(0).U32(0).U32(0).U32(0).bytes()}));
    W3dFile file;
    std::string error;
    // A file that holds a generator block but no model declaration must still be readable as a
    // whole.
    EXPECT_TRUE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << error;
}

TEST(W3dResolutionControllerTest, MovesTheMeshesBetweenResolutionsBothWays) {
    GrownModel model = GrowModel(21, 2, 30);
    // Keeps the index lists of the untouched model. Stepping down and up again rewrites face
    // corners, and the lists must come back the same.
    std::vector<std::vector<uint32_t>> full;
    for (uint32_t j = 0; j < 2; ++j) {
        IFXVertexMesh* mesh = model.meshes->GetMesh(j);
        full.emplace_back(mesh->GetFaces(), mesh->GetFaces() + 3 * mesh->GetFaceCount());
    }
    W3dResolutionController controller;
    ASSERT_EQ(controller.InitAtFull(model.meshes.get(), model.updateSet.get()), IFX_OK);
    // The return value is the resolution actually reached, which can differ from the one asked
    // for.
    EXPECT_EQ(controller.SetResolution(0), 0u);
    for (uint32_t j = 0; j < 2; ++j) {
        EXPECT_EQ(model.meshes->GetMesh(j)->GetVertexCount(), 0u);
        EXPECT_EQ(model.meshes->GetMesh(j)->GetFaceCount(), 0u);
    }
    // Above the full resolution stops at it, with every face as it was.
    EXPECT_EQ(controller.SetResolution(1000), 30u);
    for (uint32_t j = 0; j < 2; ++j) {
        IFXVertexMesh* mesh = model.meshes->GetMesh(j);
        EXPECT_EQ(std::vector<uint32_t>(mesh->GetFaces(), mesh->GetFaces() + 3 * mesh->GetFaceCount()), full[j]);
    }
    controller.SetResolution(20);
    controller.SetResolution(10);
    // Restore goes back to the resolution held before the last change, here from 10 to 20. Setting
    // 20 while already at 20 makes 20 the remembered value as well, so the second Restore stays
    // there and does not return to 10.
    EXPECT_EQ(controller.Restore(), 20u);
    EXPECT_EQ(controller.SetResolution(20), 20u);
    EXPECT_EQ(controller.Restore(), 20u);
    // An update set for other meshes, or one that reaches past them, is refused.
    W3dMeshUpdateSet other = *model.updateSet;
    other.recordSets.pop_back();
    other.resolutionTables.pop_back();
    EXPECT_EQ(controller.InitAtZero(model.meshes.get(), &other), IFX_E_UNDEFINED);
    W3dMeshUpdateSet beyond = *model.updateSet;
    beyond.recordSets[0].entries.at(0).face = 1000;
    EXPECT_EQ(controller.InitAtFull(model.meshes.get(), &beyond), IFX_E_INVALID_RANGE);
    W3dMeshUpdateSet late = *model.updateSet;
    // Steps are numbered from 0, so with 30 steps the last valid entry is 29. An entry of 30 would
    // belong to a step that is never reached.
    late.resolutionTables[1].back() = 30;
    EXPECT_EQ(controller.InitAtFull(model.meshes.get(), &late), IFX_E_INVALID_RANGE);
}

// A model data source of no kind the encoder writes: its encoder has no blocks at all.
class SilentSource final : public CIFXMarkableImpl<IFXModelDataSource> {
public:
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (!out) return IFX_E_INVALID_POINTER;
        if (IFXAnswer<IFXModelDataSource>(this, iid, out)) return IFX_OK;
        return IFXRefuse(out);
    }
    IFXResultCode GetModelData(IFXModelData**) override { return IFX_E_NOT_INITIALIZED; }
    // Success with a null chain means that there are no modifiers, which is different from the
    // failure GetModelData reports.
    IFXResultCode GetModifierChain(IFXModifier** out) override {
        *out = nullptr;
        return IFX_OK;
    }
    IFXResultCode SetModifierChain(IFXModifier*) override { return IFX_OK; }
};

// The silent source enters the palette before the model. Having nothing to write, it must neither
// fail the write nor hold up the turns of the model, whose 20 steps all have to arrive.
TEST(CIFXModifierEncoderTest, AResourceWithoutBlocksLeavesTheOthersTheirTurn) {
    W3dTestScene scene;
    IFXPtr<IFXModelDataSource> silent(new SilentSource);
    silent->SetSceneGraph(scene.SceneGraph());
    IFXPtr<IFXPalette> models;
    scene.SceneGraph()->GetPalette(IFX_PALETTE_MODEL, models.Receive());
    uint32_t id = 0;
    models->AddName("Silent", &id);
    models->SetResource(id, silent.Get());
    scene.AddModelResource("Model", GrowModel(4, 1, 20));
    const W3dFile file = scene.WriteAndRead();
    EXPECT_EQ(file.modelResources.at("Model").stepsDecoded, 20u);
}

// One mesh whose second step updates 300 faces at once: listed faces beyond place 249 cannot name
// an adjacency neighbour by their place (the kind is a byte), and a listed face the step itself
// adds has no corners a reader knows yet.
TEST(CIFXModifierEncoderTest, LongFaceListsAndFacesOfTheSameStep) {
    const uint32_t kFaces = 300;
    auto mesh = std::make_unique<IFXVertexMesh>();
    // The mesh is built in its full state, with 4 vertices and 301 faces, and the update records
    // below describe how to come down from it.
    mesh->Allocate(IFXVertexFlags(IFX_VERTEX_POSITION, 0), 4, kFaces + 1);
    for (uint32_t v = 0; v < 4; ++v) {
        float* p = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(mesh->GetPositions()) + v * mesh->GetStride());
        p[0] = static_cast<float>(v), p[1] = static_cast<float>(v * v), p[2] = 1;
    }
    auto set = std::make_unique<W3dMeshUpdateSet>();
    set->fullResolution = set->maxResolution = 2;
    W3dMeshUpdateRecordSet records;
    // Step 0 adds 3 vertices and 300 faces without touching existing ones. Step 1 adds 1 vertex
    // and 1 face and applies 300 entries. The entries are 299 for old faces plus one for the new
    // face, which must match the count given here.
    records.records = {{3, kFaces, 0}, {1, 1, kFaces}};
    // Step 1: every face but the last old one takes vertex 3 in corner 0, and so does the new face.
    for (uint32_t f = 0; f < kFaces - 1; ++f) records.entries.push_back({f, 0, 3, 0});
    // This entry changes corner 1 of face 300 from vertex 1 to vertex 3. The list thus names faces
    // 0 to 298 and then 300; face 299 keeps its corners.
    records.entries.push_back({kFaces, 1, 3, 1});
    set->recordSets.push_back(records);
    set->resolutionTables.push_back({0, 1});
    uint32_t* faces = mesh->GetFaces();
    // The indices must agree with the state after both steps: faces 0 to 298 are (3, 1, 2) and
    // face 299 is (0, 1, 2). Face 300 starts out the same and becomes (0, 3, 2) below.
    for (uint32_t f = 0; f <= kFaces; ++f)
        faces[f * 3] = f < kFaces - 1 ? 3 : 0, faces[f * 3 + 1] = 1, faces[f * 3 + 2] = 2;
    faces[kFaces * 3 + 1] = 3;
    GrownModel model{std::make_unique<IFXMeshList>(), std::move(set)};
    model.meshes->Initialize(1);
    model.meshes->SetMesh(0, std::move(mesh));
    // Every face alone on its edges, except that the last old face and the new face meet on the
    // edges opposite their corners 0 (vertex 3 stands where vertex 1 does); no pivots, so the
    // adjacency stays as it is at every step.
    float* moved = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(model.meshes->GetMesh(0)->GetPositions()) +
                                            3 * model.meshes->GetMesh(0)->GetStride());
    // Moves vertex 3 from (3, 9, 1) to (1, 1, 1), where vertex 1 is. Edge 1-2 of face 299 and edge
    // 3-2 of face 300 then coincide in space although they share only one vertex index.
    moved[0] = 1, moved[1] = 1;
    auto adjacency = std::make_unique<IFXFaceAdjacency>();
    ASSERT_EQ(adjacency->Initialize(model.meshes.get()), IFX_OK);
    for (uint32_t f = 0; f <= kFaces; ++f) {
        IFXFaceRecord& record = adjacency->GetFaceRecords(0)[f];
        // A record that names its own face and its own edge stands for an edge without a
        // neighbour.
        for (uint8_t e = 0; e < 3; ++e) record.face[e] = f, record.flags[e] = e;
        record.extra = W3D_FACE_PIVOT;
    }
    // Links have to be set from both sides; each of the two faces names the other on its edge 0.
    adjacency->GetFaceRecords(0)[kFaces].face[0] = kFaces - 1;
    adjacency->GetFaceRecords(0)[kFaces - 1].face[0] = kFaces;
    model.meshes->SetFaceAdjacency(std::move(adjacency));

    W3dTestScene scene;
    scene.AddModelResource("Long", std::move(model));
    const W3dFile file = scene.WriteAndRead();
    const W3dDecodedMesh& decoded = file.modelResources.at("Long").meshes.at(0);
    ASSERT_EQ(decoded.faces.size(), (kFaces + 1) * 3);
    // Checks one face of each sort: 298 took vertex 3 in corner 0, 299 kept vertex 0 there, and
    // 300 took vertex 3 in corner 1.
    EXPECT_EQ(decoded.faces[(kFaces - 2) * 3], 3u);
    EXPECT_EQ(decoded.faces[(kFaces - 1) * 3], 0u);
    EXPECT_EQ(decoded.faces[kFaces * 3 + 1], 3u);
    // Face 299 is listed at place 299; the nearest place that fits the kind is 249 (face 249).
    const W3dDecodedEdge& edge = decoded.adjacency.at(kFaces).edges[0];
    EXPECT_EQ(edge.kind, 255u);
    EXPECT_EQ(edge.face, kFaces - 1);
}

TEST(CIFXModifierEncoderTest, MagnitudesStayWithinTheirField) {
    // A quotient too large for the field is held at its maximum, and NaN and a zero step give 0
    // where a plain conversion would be undefined. The sign is dropped and halves go up: 2.5
    // becomes 3, where rounding halves to even would give 2.
    EXPECT_EQ(W3dQuantiseMagnitude(1e30, 1e-6), 0xFFFFFFFFu);
    EXPECT_EQ(W3dQuantiseMagnitude(std::nan(""), 1.0), 0u);
    EXPECT_EQ(W3dQuantiseMagnitude(2.5, 0.0), 0u);
    EXPECT_EQ(W3dQuantiseMagnitude(-2.5, 1.0), 3u);
}

TEST(CIFXModifierEncoderTest, TheEncoderAnswersItsCallsInOrder) {
    IFXPtr<IFXModifierEncoder> encoder;
    ASSERT_EQ(IFXCreate(CLSID_CIFXModifierEncoder, encoder), IFX_OK);
    uint32_t value = 0;
    // An encoder that was never initialised counts as done, so a loop that runs until IsDone ends
    // at once, while a direct Encode is refused.
    EXPECT_EQ(encoder->IsDone(&value), IFX_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(encoder->Encode(), IFX_E_INVALID_POINTER);
    // Too high a quality is accepted and lowered to 1000; the result code does not show it.
    EXPECT_EQ(encoder->SetQuality(5000), IFX_OK);
    encoder->GetQuality(&value);
    EXPECT_EQ(value, 1000u);
    IFXPtr<IFXBlockSource> source;
    EXPECT_EQ(IFXQuery(encoder.Get(), source), IFX_OK);
    EXPECT_EQ(encoder->Initialize(nullptr, nullptr), IFX_E_INVALID_POINTER);
    // Block numbers count from 1 here: block 4 may hold 1023 steps, the fourth entry of the block
    // list tested above, and from the limit of 2047 on there is no further growth.
    EXPECT_EQ(W3dProgressiveBlockLimit(1), 255u);
    EXPECT_EQ(W3dProgressiveBlockLimit(4), 1023u);
    EXPECT_EQ(W3dProgressiveBlockLimit(9), 2047u);
}

}  // namespace
