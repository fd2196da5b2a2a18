/*
 * Writes whole scenes into memory and checks the resulting bytes, block order and error codes of
 * the write manager. The tests build a scene with W3dTestScene, write it, then compare the raw
 * bytes, list the block types or parse the file back with W3dReadFile. CubeScene supplies the full
 * example, and its step count decides how many geometry blocks the model needs. The failure tests
 * look at what is left in the output as well as at the result code: a header whose size field
 * covers only itself.
 */
#include "w3d/CIFXWriteManager.h"

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXPalette.h"
#include "w3d/W3dBlockType.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

// The position in this list ties a face's material, texture and shader together, and the expected
// block indexes below depend on it: 1 is Right and 5 is Bottom.
const char* const kFaces[6] = {"Front", "Right", "Back", "Left", "Top", "Bottom"};

// The panorama cube as the export builds it: one light, six faces each with a material, an RGB
// texture and a lit-texture shader, and a model whose resource has six meshes with a face
// adjacency.
struct CubeScene {
    W3dTestScene scene;
    IFXModelResource* resource = nullptr;

    // Materials and textures come before the shaders because AddShader needs the ids of both. The
    // order of the calls also shows in the file, where blocks of one kind follow the order in
    // which their entries were added.
    explicit CubeScene(uint32_t steps = 600) {
        const uint32_t light = scene.AddLightResource("AmbientLightResource");
        scene.AddLightNode("QDAmbientLight", light);
        uint32_t materials[6], textures[6];
        std::vector<uint32_t> shaders;
        for (int f = 0; f < 6; ++f) materials[f] = scene.AddMaterial(kFaces[f]);
        for (int f = 0; f < 6; ++f) {
            // Each face is a flat 8x8 RGB image of 192 bytes with its own value, from 0 for Front
            // to 200 for Bottom, so no two textures have equal data.
            std::vector<uint8_t> pixels(8 * 8 * 3, static_cast<uint8_t>(40 * f));
            textures[f] = scene.AddTexture((std::string("Texture ") + kFaces[f]).c_str(), 8, 8, 3, pixels);
        }
        for (int f = 0; f < 6; ++f) shaders.push_back(scene.AddShader(kFaces[f], materials[f], textures[f]));
        // The six meshes match the six shaders handed to the model node below, one for each face.
        resource = scene.AddModelResource("Panorama Cube Resource", GrowModel(11, 6, steps), true);
        IFXPtr<IFXPalette> models;
        // AddModelResource returns the resource itself, but the node needs its palette id, so the
        // id is looked up by name.
        scene.SceneGraph()->GetPalette(IFX_PALETTE_MODEL, models.Receive());
        uint32_t id = 0;
        models->FindName("Panorama Cube Resource", &id);
        scene.AddModelNode("Panorama Cube", id, shaders);
    }
};

TEST(CIFXWriteManagerTest, AnEmptySceneGivesTheHeaderAPriorityChangeAndTheLanguage) {
    W3dTestScene scene;
    std::vector<uint8_t> file;
    ASSERT_EQ(scene.Write(&file), IFX_OK);
    // The fourth header field is the size of the whole file: 16 bytes of header and two blocks of
    // 12 bytes make 40. A block is a type, a payload length and the payload. The language block
    // states a length of 3 but takes up 4 bytes, as the final zero is padding that the length
    // leaves out.
    const std::vector<uint8_t> expected = W3dBytes()
                                              .U32(0x00584649)
                                              .U32(8)
                                              .U32(17)
                                              .U32(40)
                                              .U32(0xFFFFFF01)
                                              .U32(4)
                                              .U32(0)
                                              .U32(0xFFFFFF02)
                                              .U32(3)
                                              .U8(0)
                                              .U16(0x0409)
                                              .U8(0)
                                              .bytes();
    EXPECT_EQ(file, expected);
}

// Pins the complete sequence of block types, because the order is part of the output: a reader can
// show the scene before the finer geometry arrives.
TEST(CIFXWriteManagerTest, TheCubeSceneComesOutInTheOrderOfItsPriorities) {
    CubeScene cube;
    std::vector<uint8_t> file;
    ASSERT_EQ(cube.scene.Write(&file), IFX_OK);
    // 600 steps: blocks of 255, 255 and 90 steps at priorities 256, 512 and 768.
    std::vector<uint32_t> expected = {W3D_BLOCK_FILE_HEADER, W3D_BLOCK_PRIORITY,   W3D_BLOCK_LANGUAGE,
                                      W3D_BLOCK_LIGHT_NODE,  W3D_BLOCK_MODEL_NODE, W3D_BLOCK_LIGHT_RESOURCE};
    for (int i = 0; i < 6; ++i) expected.push_back(W3D_BLOCK_MATERIAL);
    for (int i = 0; i < 6; ++i) expected.push_back(W3D_BLOCK_SHADER_LIT_TEXTURE);
    // The model's three blocks and the six texture declarations share a priority and take turns.
    // Once the model has no more to give, the remaining four declarations follow in a row.
    for (uint32_t type : {W3D_BLOCK_MODEL_DECLARATION, W3D_BLOCK_TEXTURE_DECLARATION, W3D_BLOCK_RESOLUTION_MAP,
                          W3D_BLOCK_TEXTURE_DECLARATION, W3D_BLOCK_NEIGHBOUR_UPDATES})
        expected.push_back(type);
    for (int i = 0; i < 4; ++i) expected.push_back(W3D_BLOCK_TEXTURE_DECLARATION);
    // Priority 256 holds the first 255 geometry steps and then all six texture images, which
    // belong to the image sources.
    expected.push_back(W3D_BLOCK_PRIORITY);
    expected.push_back(W3D_BLOCK_PROGRESSIVE_GEOMETRY);
    for (int i = 0; i < 6; ++i) expected.push_back(W3D_BLOCK_TEXTURE_DATA);
    // One geometry block each at priorities 512 and 768, with 255 and 90 steps; together with the
    // first block that makes 600.
    for (int k = 2; k <= 3; ++k) {
        expected.push_back(W3D_BLOCK_PRIORITY);
        expected.push_back(W3D_BLOCK_PROGRESSIVE_GEOMETRY);
    }
    EXPECT_EQ(W3dBlockTypes(file), expected);

    W3dFile read;
    std::string error;
    ASSERT_TRUE(W3dReadFile(file.data(), file.size(), &read, &error)) << error;
    // The empty scene's file also starts with a priority block, for 0; each later value is
    // announced once, before the first block that has it.
    EXPECT_EQ(read.priorities, (std::vector<uint32_t>{0, 256, 512, 768}));
    EXPECT_EQ(read.textureOrder, (std::vector<std::string>{"Texture Front", "Texture Right", "Texture Back",
                                                           "Texture Left", "Texture Top", "Texture Bottom"}));
    const W3dDecodedModel& model = read.modelResources.at("Panorama Cube Resource");
    EXPECT_EQ(model.blockSteps, (std::vector<uint32_t>{255, 255, 90}));
    // The compiler's default style and the node's style with the six face shaders.
    ASSERT_EQ(model.declaration.styles.size(), 2u);
    EXPECT_EQ(model.declaration.styles[0].name, "default");
    EXPECT_EQ(model.declaration.styles[1].name, "Panorama Cube");
    EXPECT_EQ(model.declaration.styles[1].shaders,
              (std::vector<std::string>{"Front", "Right", "Back", "Left", "Top", "Bottom"}));
    EXPECT_EQ(model.declaration.styles[0].shaders, std::vector<std::string>(6, "DefaultShader"));

    // Another export of the same scene gives the same bytes.
    CubeScene other;
    std::vector<uint8_t> again;
    ASSERT_EQ(other.scene.Write(&again), IFX_OK);
    EXPECT_EQ(again, file);
}

TEST(CIFXWriteManagerTest, TheCubeBlocksHoldTheFieldsOfTheirTables) {
    // Twelve steps are enough here, since none of the expected payloads below comes from the
    // geometry.
    CubeScene cube(12);
    std::vector<uint8_t> file;
    ASSERT_EQ(cube.scene.Write(&file), IFX_OK);
    struct Golden {
        uint32_t type;
        // Counts blocks of the same type from 0 in file order, so index 5 of the materials is
        // Bottom.
        size_t index;
        std::vector<uint8_t> payload;
    };
    const Golden golden[] = {
        {W3D_BLOCK_LIGHT_NODE, 0,
         W3dBytes().Text("QDAmbientLight").Text("World").Text(" ").Identity().Text("AmbientLightResource").bytes()},
        {W3D_BLOCK_MODEL_NODE, 0,
         W3dBytes()
             .Text("Panorama Cube")
             .Text("World")
             .Text(" ")
             .Identity()
             .Text("Panorama Cube Resource")
             .Text("Panorama Cube")
             .U32(1)
             .Text("DefaultShader")
             .bytes()},
        {W3D_BLOCK_LIGHT_RESOURCE, 0,
         W3dBytes()
             .Text("AmbientLightResource")
             .U8(0)
             .U8(1)
             .F32(1)
             .F32(1)
             .F32(1)
             .F32(1)
             .F32(0)
             .F32(0)
             .F32(90)
             .F32(0)
             .bytes()},
        {W3D_BLOCK_MATERIAL, 5,
         W3dBytes()
             .Text("Bottom")
             .U32(0x3F)
             .F32(1)
             .F32(1)
             .F32(1)
             .F32(1)
             .F32(0)
             .F32(0)
             .F32(0)
             .F32(1)
             .F32(0)
             .F32(0)
             .F32(0)
             .F32(1)
             .F32(0)
             .F32(0)
             .F32(0)
             .F32(1)
             .F32(0.3f)
             .F32(1)
             .bytes()},
        {W3D_BLOCK_SHADER_LIT_TEXTURE, 1,
         W3dBytes()
             .Text("Right")
             .U32(0x10003)
             .U32(0)
             .Text("Right")
             .Text("Texture Right")
             .F32(0)
             .U8(2)
             .U8(1)
             .F32(0.5f)
             .U8(0)
             .Identity()
             .Identity()
             .U8(1)
             .bytes()},
    };
    // The payload count is asserted before indexing, so a missing block fails the test instead of
    // reading past the vector. Types are printed in hexadecimal to match their definitions.
    for (const Golden& g : golden) {
        const auto payloads = W3dPayloads(file, g.type);
        ASSERT_GT(payloads.size(), g.index) << std::hex << g.type;
        EXPECT_EQ(payloads[g.index], g.payload) << std::hex << g.type;
    }
    // The texture declaration: name, version 7, width, height, format.
    EXPECT_EQ(W3dPayloads(file, W3D_BLOCK_TEXTURE_DECLARATION)[0],
              W3dBytes().Text("Texture Front").U8(7).U32(8).U32(8).U8(3).bytes());
}

TEST(CIFXWriteManagerTest, FlagsChooseThePalettesAndOnlyMarkedEntriesAreWritten) {
    CubeScene cube(12);
    std::vector<uint8_t> file;
    // The header, the first priority block and the language block are written whatever the flags
    // choose; the flags decide which palettes follow.
    ASSERT_EQ(cube.scene.Write(&file, IFX_WRITE_NODES), IFX_OK);
    EXPECT_EQ(W3dBlockTypes(file), (std::vector<uint32_t>{W3D_BLOCK_FILE_HEADER, W3D_BLOCK_PRIORITY, W3D_BLOCK_LANGUAGE,
                                                          W3D_BLOCK_LIGHT_NODE, W3D_BLOCK_MODEL_NODE}));

    ASSERT_EQ(cube.scene.Write(&file, IFX_WRITE_MATERIALS), IFX_OK);
    EXPECT_EQ(W3dPayloads(file, W3D_BLOCK_MATERIAL).size(), 6u);
    // A material added after the scene was marked stays out of the file.
    cube.scene.AddMaterial("Late");
    // The final false keeps the marks from the previous write. Marking again would include the new
    // material and give seven.
    ASSERT_EQ(cube.scene.Write(&file, IFX_WRITE_MATERIALS, 1000, false), IFX_OK);
    W3dFile read;
    std::string error;
    ASSERT_TRUE(W3dReadFile(file.data(), file.size(), &read, &error)) << error;
    ASSERT_EQ(read.materials.size(), 6u);
    for (const W3dDecodedMaterial& m : read.materials) EXPECT_NE(m.name, "Late");
}

// A material resource is put in the model palette, which takes it without complaint, so the
// mismatch only comes to light during the write.
TEST(CIFXWriteManagerTest, AModelResourceTheWriterRefusesFailsTheWrite) {
    // Left out silently, the resource would be missing from a file reported as written.
    W3dTestScene scene;
    IFXPtr<IFXMaterialResource> notAModel;
    ASSERT_EQ(IFXCreate(CLSID_CIFXMaterialResource, notAModel), IFX_OK);
    notAModel->SetSceneGraph(scene.SceneGraph());
    IFXPtr<IFXPalette> models;
    scene.SceneGraph()->GetPalette(IFX_PALETTE_MODEL, models.Receive());
    uint32_t id = 0;
    models->AddName("Odd", &id);
    models->SetResource(id, notAModel.Get());
    std::vector<uint8_t> file;
    EXPECT_EQ(scene.Write(&file), IFX_E_UNSUPPORTED);
}

// Moves nothing: a resource's controller that leaves the meshes as they are.
class StillController final : public IFXResolutionController {
public:
    // Reports the requested resolution as reached although nothing moved, so a caller that trusts
    // the return value finds meshes that still have their faces and vertices.
    uint32_t SetResolution(uint32_t r) override { return r; }
    uint32_t GetResolution() const override { return 0; }
    uint32_t GetMaxResolution() const override { return 0; }
};

TEST(CIFXWriteManagerTest, AnEncodingFailureFailsTheWriteAfterTheHeader) {
    struct Case {
        const char* name;
        uint32_t recordSets;  // of the update set, over a mesh group of two
        bool meshesAtZero;    // where the resource's controller leaves the meshes
        IFXResultCode result;
    };
    // Each case has one defect. The first has three record sets for two meshes that are properly
    // empty; the second has matching counts but meshes that still hold geometry.
    const Case cases[] = {
        {"an update set for other meshes", 3, true, IFX_E_UNDEFINED},
        {"meshes a controller does not empty", 2, false, IFX_E_NOT_INITIALIZED},
    };
    for (const Case& c : cases) {
        W3dTestScene scene;
        IFXPtr<IFXModelResource> resource;
        ASSERT_EQ(IFXCreate(CLSID_CIFXModelResource, resource), IFX_OK);
        resource->SetSceneGraph(scene.SceneGraph());
        IFXPtr<IFXModelData> data;
        resource->GetModelData(data.Receive());
        GrownModel grown = GrowModel(1, 2, 20);
        // Empties both meshes for the first case and does nothing for the second, since the flag
        // is part of the loop condition. It has to run before the mesh group is moved into the
        // model data.
        for (uint32_t j = 0; c.meshesAtZero && j < 2; ++j) {
            grown.meshes->GetMesh(j)->SetFaceCount(0);
            grown.meshes->GetMesh(j)->SetVertexCount(0);
        }
        data->SetMeshGroup(std::move(grown.meshes), scene.SceneGraph());
        // Both lists are resized together, so they agree with each other and differ only from the
        // number of meshes.
        grown.updateSet->recordSets.resize(c.recordSets);
        grown.updateSet->resolutionTables.resize(c.recordSets);
        data->SetCompiledRecord(std::move(grown.updateSet));
        resource->SetModelData(data.Get(), std::make_unique<StillController>(), nullptr);
        IFXPtr<IFXPalette> models;
        scene.SceneGraph()->GetPalette(IFX_PALETTE_MODEL, models.Receive());
        uint32_t id = 0;
        models->AddName("Broken", &id);
        models->SetResource(id, resource.Get());
        std::vector<uint8_t> file;
        EXPECT_EQ(scene.Write(&file), c.result) << c.name;
        // The encoder fails before the first block goes out, so the priority and language blocks
        // are absent as well. The size field reads 16, the header alone, where a finished file has
        // its full length.
        EXPECT_EQ(file, W3dBytes().U32(0x00584649).U32(8).U32(17).U32(16).bytes()) << c.name;
    }
}

TEST(CIFXWriteManagerTest, CallsOutOfOrderAndAFailingBufferAreReported) {
    W3dTestScene scene;
    IFXPtr<IFXWriteManager> manager;
    ASSERT_EQ(IFXCreate(CLSID_CIFXWriteManager, manager), IFX_OK);
    IFXPtr<MemoryWriteBuffer> buffer(new MemoryWriteBuffer);
    // These two calls must come before Initialize, as they test a manager that has no core
    // services yet.
    EXPECT_EQ(manager->Write(buffer.Get(), IFX_WRITE_EVERYTHING), IFX_E_NOT_INITIALIZED);
    EXPECT_EQ(manager->SetQuality(5, 2), IFX_E_NOT_INITIALIZED);
    ASSERT_EQ(manager->Initialize(scene.CoreServices()), IFX_OK);
    EXPECT_EQ(manager->Initialize(scene.CoreServices()), IFX_E_ALREADY_INITIALIZED);
    EXPECT_EQ(manager->Write(nullptr, IFX_WRITE_EVERYTHING), IFX_E_INVALID_POINTER);
    // The third write is the priority-change block's frame: the file keeps the header, whose size
    // field still names the header alone.
    buffer->writesBeforeFailure = 3;
    EXPECT_EQ(manager->Write(buffer.Get(), IFX_WRITE_EVERYTHING), IFX_E_WRITE_FAILED);
    EXPECT_EQ(buffer->bytes, W3dBytes().U32(0x00584649).U32(8).U32(17).U32(16).bytes());
}

}  // namespace
