/*
 * Builds test scenes through the components' own interfaces, writes them to memory and takes the
 * resulting bytes apart. Palette ids tie a scene together: a light resource, material, texture or
 * model resource is added first, and its id then goes to the node or shader that uses it. Meshes
 * grow one vertex at a time while a record of each change is kept, and both move into a model
 * resource. One core services object supplies the scene graph and is later handed to the write
 * manager, so what was added is what gets written. Failed EXPECT checks are recorded without
 * leaving the function, so later steps still run.
 */
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXLight.h"
#include "w3d/IFXLightResource.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXModel.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXStyle.h"
#include "w3d/IFXTexture.h"
#include "w3d/W3dResolutionController.h"
#include "w3d/tests/W3dWriterScene.h"

IFXResultCode MemoryWriteBuffer::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriteBuffer>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// The position is absolute, so a write may overwrite earlier bytes or leave a gap, which resize
// fills with zeros: 4 bytes at position 10 of an empty buffer give 14 bytes, the first 10 zero.
// The buffer grows but never shrinks here.
IFXResultCode MemoryWriteBuffer::Write(const uint8_t* data, uint32_t position, uint32_t size) {
    // Starting from 2, two writes succeed and every later one fails, because the counter stays at
    // 0. The default of -1 passes both tests unchanged and never fails. A failing write leaves the
    // bytes as they were.
    if (writesBeforeFailure == 0) return IFX_E_WRITE_FAILED;
    if (writesBeforeFailure > 0) --writesBeforeFailure;
    // Widening to size_t before adding keeps the sum from wrapping at 32 bits where size_t is
    // wider.
    if (bytes.size() < size_t{position} + size) bytes.resize(size_t{position} + size);
    std::memcpy(bytes.data() + position, data, size);
    return IFX_OK;
}

namespace {

// Gives a value from lo up to but not including hi, in steps of about a millionth of the range.
// The sequence of std::mt19937 is fixed by the standard, so a seed repeats its draws with any
// standard library, which std::uniform_real_distribution does not promise.
float Random(std::mt19937& rng, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 1000003) / 1000003.0f;
}

}  // namespace

// The result depends only on the arguments, and adding, removing or reordering a draw changes
// every model grown from a given seed. With steps above 0, meshCount must not be 0, since it is
// used as a divisor. At most 8 texture layers fit a vertex: 6 + 2 * 8 = 22 floats, the size of its
// array.
GrownModel GrowModel(uint32_t seed, uint32_t meshCount, uint32_t steps, uint32_t textureLayers) {
    std::mt19937 rng(seed);
    struct Building {
        std::vector<std::array<float, 8 + 2 * 7>> vertices;  // position, normal, up to 8 layers
        std::vector<std::array<uint32_t, 3>> faces;
        W3dMeshUpdateRecordSet set;
        std::vector<uint32_t> table;
    };
    std::vector<Building> meshes(meshCount);
    // Adds one vertex to the mesh and logs how the faces changed. The first two vertices only
    // wait, the third closes triangle 0, 1, 2, and each later one is worked into an existing face.
    // The faces end up at full resolution, while the set holds the changes that led there.
    const auto grow = [&](Building& m, uint32_t step) {
        const uint32_t v = static_cast<uint32_t>(m.vertices.size());
        std::array<float, 8 + 2 * 7> vertex{};
        for (int k = 0; k < 3; ++k) vertex[k] = Random(rng, -100, 100);
        // Some normals lie along the axis, where the frame around them degenerates.
        if (rng() % 5 == 0) {
            vertex[3] = 0, vertex[4] = 0, vertex[5] = rng() % 2 ? 1.0f : -1.0f;
        } else {
            // Elements of a braced list are evaluated from left to right, so the three draws
            // always land in x, y, z order.
            float n[3] = {Random(rng, -1, 1), Random(rng, -1, 1), Random(rng, -1, 1)};
            // The small term keeps the division defined when all three draws are near zero; the
            // normal comes out shorter than unit length by a negligible amount.
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) + 1e-6f;
            for (int k = 0; k < 3; ++k) vertex[3 + k] = n[k] / length;
        }
        for (uint32_t k = 0; k < 2 * textureLayers; ++k) vertex[6 + k] = Random(rng, 0, 1);
        m.vertices.push_back(vertex);
        W3dMeshUpdateRecord record{1, 0, 0};
        if (v == 2) {
            m.faces.push_back({0, 1, 2});
            record.facesAdded = 1;
        } else if (v > 2) {
            // Split a corner: the face takes the new vertex, and a new face fills the gap.
            const uint32_t f = rng() % static_cast<uint32_t>(m.faces.size()), c = rng() % 3;
            // The old corner must be read before it is overwritten, because both the update entry
            // and the new face need it.
            const uint32_t old = m.faces[f][c];
            m.set.entries.push_back({f, c, v, old});
            m.faces[f][c] = v;
            // Runs after the corner has changed, but reads the next corner, which has not.
            // Splitting corner 1 of face {0, 1, 2} with vertex 3 turns it into {0, 3, 2} and adds
            // {1, 2, 3}: the two cover the old outline and keep its winding.
            m.faces.push_back({old, m.faces[f][(c + 1) % 3], v});
            record.entryCount = 1;
            record.facesAdded = 1;
            // Now and then a second face around the old vertex follows.
            for (uint32_t g = 0; g < m.faces.size() - 1 && rng() % 3 == 0; ++g) {
                if (g == f) continue;
                for (uint32_t k = 0; k < 3; ++k)
                    if (m.faces[g][k] == old) {
                        m.set.entries.push_back({g, k, v, old});
                        m.faces[g][k] = v;
                        ++record.entryCount;
                        // Pushes g past the loop's bound, so at most one further face changes per
                        // vertex and the loop ends without another draw. The bound leaves out the
                        // face just added, which must keep the old vertex.
                        g = static_cast<uint32_t>(m.faces.size());
                        break;
                    }
            }
        }
        // Records and table grow together: entry i of the table is the step at which record i of
        // this mesh applies.
        m.set.records.push_back(record);
        m.table.push_back(step);
    };
    for (uint32_t s = 0; s < steps; ++s) {
        // The first 3 * meshCount steps go round the meshes in turn, so each gets its three
        // starting vertices before random picks begin. With 2 meshes, steps 0 to 5 visit 0, 1, 0,
        // 1, 0, 1 and the triangles appear at steps 4 and 5. With fewer steps, some meshes stay
        // without a face.
        const uint32_t j = s < 3 * meshCount ? s % meshCount : rng() % meshCount;
        // If a second mesh grows in the same step it is always a different one, so a mesh never
        // gets two records for one step and its table rises strictly.
        grow(meshes[j], s);
        // Some steps change two meshes.
        if (meshCount > 1 && s >= 3 * meshCount && rng() % 4 == 0) grow(meshes[(j + 1) % meshCount], s);
    }

    GrownModel model;
    model.meshes = std::make_unique<IFXMeshList>();
    model.meshes->Initialize(meshCount);
    model.updateSet = std::make_unique<W3dMeshUpdateSet>();
    // Resolution counts steps over the whole model, not vertices of one mesh, so full resolution
    // is the number of steps.
    model.updateSet->fullResolution = model.updateSet->maxResolution = steps;
    for (uint32_t j = 0; j < meshCount; ++j) {
        Building& m = meshes[j];
        auto mesh = std::make_unique<IFXVertexMesh>();
        mesh->Allocate(IFXVertexFlags(IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL, textureLayers),
                       static_cast<uint32_t>(m.vertices.size()), static_cast<uint32_t>(m.faces.size()));
        for (uint32_t v = 0; v < m.vertices.size(); ++v) {
            // The stride is in bytes, hence the cast before the offset is added.
            uint8_t* record = reinterpret_cast<uint8_t*>(mesh->GetPositions()) + size_t{v} * mesh->GetStride();
            // Copies position and normal in one go, which relies on the normal following the
            // position directly in the mesh's vertex layout.
            std::memcpy(record, m.vertices[v].data(), sizeof(float) * 6);
            for (uint32_t layer = 0; layer < textureLayers; ++layer) {
                uint8_t* uv =
                    reinterpret_cast<uint8_t*>(mesh->GetTextureCoordinates(layer)) + size_t{v} * mesh->GetStride();
                std::memcpy(uv, &m.vertices[v][6 + 2 * layer], sizeof(float) * 2);
            }
        }
        for (uint32_t f = 0; f < m.faces.size(); ++f)
            for (int k = 0; k < 3; ++k) mesh->GetFaces()[f * 3 + k] = m.faces[f][k];
        model.meshes->SetMesh(j, std::move(mesh));
        // Record sets and tables are pushed in mesh order, so index j means the same mesh in both
        // and in the mesh list. The moves empty the building data, so they come last.
        model.updateSet->recordSets.push_back(std::move(m.set));
        model.updateSet->resolutionTables.push_back(std::move(m.table));
    }
    return model;
}

// An extra update for the step goes after the controller's own, and the returned code is still the
// controller's alone.
IFXResultCode TestUpdateRecord::GetNeighbourUpdates(uint32_t step, std::vector<W3dNeighbourUpdate>* out) const {
    const IFXResultCode rc = controller->GetNeighbourUpdates(step, out);
    if (const auto found = extra.find(step); found != extra.end()) out->push_back(found->second);
    return rc;
}

W3dTestScene::W3dTestScene() {
    EXPECT_EQ(IFXCreate(CLSID_CIFXCoreServices, m_services), IFX_OK);
    EXPECT_EQ(m_services->Initialize(), IFX_OK);
    EXPECT_EQ(m_services->GetSceneGraph(IFXSceneGraph::kIID, m_sceneGraph.ReceiveAny()), IFX_OK);
}

// The id returned is the palette's own number for the name, valid only within that palette.
uint32_t W3dTestScene::Add(uint32_t palette, const char* name, IFXComponent* resource) {
    IFXPtr<IFXPalette> entries;
    EXPECT_EQ(m_sceneGraph->GetPalette(palette, entries.Receive()), IFX_OK);
    uint32_t id = 0;
    EXPECT_EQ(entries->AddName(name, &id), IFX_OK);
    EXPECT_EQ(entries->SetResource(id, resource), IFX_OK);
    return id;
}

uint32_t W3dTestScene::AddLightResource(const char* name) {
    IFXPtr<IFXLightResource> light;
    EXPECT_EQ(IFXCreate(CLSID_CIFXLightResource, light), IFX_OK);
    light->SetType(IFX_LIGHT_AMBIENT);
    light->SetFlags(1);
    light->SetColor(1, 1, 1, 1);
    light->SetSceneGraph(m_sceneGraph.Get());
    return Add(IFX_PALETTE_LIGHT, name, light.Get());
}

uint32_t W3dTestScene::AddLightNode(const char* name, uint32_t resource) {
    IFXPtr<IFXLight> light;
    EXPECT_EQ(IFXCreate(CLSID_CIFXLight, light), IFX_OK);
    light->SetSceneGraph(m_sceneGraph.Get());
    const uint32_t id = Add(IFX_PALETTE_NODE, name, light.Get());
    IFXPtr<IFXNode> world;
    IFXPtr<IFXPalette> nodes;
    m_sceneGraph->GetPalette(IFX_PALETTE_NODE, nodes.Receive());
    // Entry 0 of the node palette is taken to be the world, which becomes the light's parent.
    EXPECT_EQ(IFXGetResourceAs(nodes.Get(), 0, world), IFX_OK);
    EXPECT_EQ(light->SetParent(world.Get()), IFX_OK);
    EXPECT_EQ(light->SetLightResourceId(resource), IFX_OK);
    return id;
}

uint32_t W3dTestScene::AddMaterial(const char* name) {
    IFXPtr<IFXMaterialResource> material;
    EXPECT_EQ(IFXCreate(CLSID_CIFXMaterialResource, material), IFX_OK);
    material->SetAmbient(1, 1, 1, 1);
    material->SetDiffuse(0, 0, 0, 1);
    material->SetSpecular(0, 0, 0, 1);
    material->SetEmission(0, 0, 0, 1);
    material->SetSceneGraph(m_sceneGraph.Get());
    return Add(IFX_PALETTE_MATERIAL, name, material.Get());
}

// The pixels must hold at least width * height * format bytes, since only the descriptor tells the
// image source how much there is.
uint32_t W3dTestScene::AddTexture(const char* name, uint32_t width, uint32_t height, uint8_t format,
                                  const std::vector<uint8_t>& pixels, uint8_t quality) {
    IFXPtr<IFXTextureManager> manager;
    EXPECT_EQ(IFXCreate(CLSID_CIFXTextureManager, manager), IFX_OK);
    IFXPtr<IFXTextureObject> texture;
    EXPECT_EQ(manager->CreateTextureObject(texture.Receive()), IFX_OK);
    IFXPtr<IFXTextureImage> source;
    EXPECT_EQ(manager->CreateImageSource(texture.Get(), IFXTextureManager::kImageSourceKind, source.Receive()), IFX_OK);
    IFXPtr<IFXServicesInit> init;
    EXPECT_EQ(IFXQuery(source.Get(), init), IFX_OK);
    // The image source gets its services before it is given an image.
    EXPECT_EQ(init->Initialize(m_services.Get()), IFX_OK);
    const W3dImageDescriptor d = W3dDescribeImage(name, width, height, format, quality);
    EXPECT_EQ(source->SetImage(&d, pixels.data()), IFX_OK);
    EXPECT_EQ(source->SetCompressed(1), IFX_OK);
    IFXPtr<IFXMarkable> markable;
    EXPECT_EQ(IFXQuery(texture.Get(), markable), IFX_OK);
    markable->SetSceneGraph(m_sceneGraph.Get());
    return Add(IFX_PALETTE_TEXTURE, name, texture.Get());
}

W3dImageDescriptor W3dDescribeImage(const char* name, uint32_t width, uint32_t height, uint8_t format,
                                    uint8_t quality) {
    W3dImageDescriptor d;
    d.name.Assign(name);
    d.width = width;
    d.height = height;
    d.format = format;
    // Rows are packed without padding: 4 x 2 pixels of 3 bytes make 24.
    d.size = width * height * format;
    d.quality = quality;
    return d;
}

uint32_t W3dTestScene::AddShader(const char* name, uint32_t material, uint32_t texture) {
    IFXPtr<IFXShaderLitTexture> shader;
    EXPECT_EQ(IFXCreate(CLSID_CIFXShaderLitTexture, shader), IFX_OK);
    shader->SetMaterialId(material);
    shader->SetTextureId(0, texture);
    shader->SetIntensity(0, 0.0f);
    shader->SetSceneGraph(m_sceneGraph.Get());
    return Add(IFX_PALETTE_SHADER, name, shader.Get());
}

// The returned pointer and the one put in neighbours are borrowed: the resource owns the update
// record, and m_held keeps the resource for the life of the scene. Without adjacency, neighbours
// is left untouched.
IFXModelResource* W3dTestScene::AddModelResource(const char* name, GrownModel model, bool adjacency,
                                                 TestUpdateRecord** neighbours) {
    IFXPtr<IFXModelResource> resource;
    EXPECT_EQ(IFXCreate(CLSID_CIFXModelResource, resource), IFX_OK);
    resource->SetSceneGraph(m_sceneGraph.Get());
    IFXPtr<IFXModelData> data;
    EXPECT_EQ(resource->GetModelData(data.Receive()), IFX_OK);
    // Has to be read before the meshes move into the model data below.
    const uint32_t meshCount = model.meshes->GetMeshCount();
    if (adjacency) {
        auto faces = std::make_unique<IFXFaceAdjacency>();
        // The adjacency is built while the mesh list is still held here, so it travels with the
        // meshes into the model data.
        EXPECT_EQ(faces->Build(model.meshes.get(), nullptr), IFX_OK);
        model.meshes->SetFaceAdjacency(std::move(faces));
    }
    EXPECT_EQ(data->SetMeshGroup(std::move(model.meshes), m_sceneGraph.Get()), IFX_OK);
    EXPECT_EQ(data->SetCompiledRecord(std::move(model.updateSet)), IFX_OK);
    // The compiler's default style: shader 0 for every mesh.
    IFXPtr<IFXPalette> styles;
    EXPECT_EQ(data->GetStylePalette(styles.Receive()), IFX_OK);
    IFXPtr<IFXStyle> style;
    EXPECT_EQ(IFXCreate(CLSID_CIFXStyle, style), IFX_OK);
    style->Allocate(meshCount, m_sceneGraph.Get());
    uint32_t defaultId = 0;
    styles->SetDefaultName("default", &defaultId);
    styles->SetDefaultResource(style.Get());
    IFXMeshList* meshes = nullptr;
    IFXCompiledRecord* record = nullptr;
    // The meshes and the record were moved into the model data, so they are fetched back as plain
    // pointers for the controllers, with ownership staying there.
    data->GetMeshGroup(&meshes);
    data->GetCompiledRecord(&record);
    auto controller = std::make_unique<W3dResolutionController>();
    // Starts at full resolution because the meshes arrive with all their steps applied.
    EXPECT_EQ(controller->InitAtFull(meshes, record), IFX_OK);
    std::unique_ptr<TestUpdateRecord> updates;
    if (adjacency) {
        updates = std::make_unique<TestUpdateRecord>(std::make_unique<W3dNeighbourResolutionController>());
        // Takes the resolution controller by plain pointer. Moving the unique_ptr into the
        // resource afterwards does not move the object, so that pointer stays good.
        EXPECT_EQ(updates->controller->Init(meshes, controller.get(), meshes->GetFaceAdjacency(), record, nullptr),
                  IFX_OK);
        if (neighbours) *neighbours = updates.get();
    }
    EXPECT_EQ(resource->SetModelData(data.Get(), std::move(controller), std::move(updates)), IFX_OK);
    Add(IFX_PALETTE_MODEL, name, resource.Get());
    m_held.emplace_back(resource.Get());
    return resource.Get();
}

uint32_t W3dTestScene::AddModelNode(const char* name, uint32_t resource, const std::vector<uint32_t>& shaders) {
    IFXPtr<IFXModel> model;
    EXPECT_EQ(IFXCreate(CLSID_CIFXModel, model), IFX_OK);
    model->SetSceneGraph(m_sceneGraph.Get());
    const uint32_t id = Add(IFX_PALETTE_NODE, name, model.Get());
    IFXPtr<IFXPalette> nodes;
    m_sceneGraph->GetPalette(IFX_PALETTE_NODE, nodes.Receive());
    IFXPtr<IFXNode> world;
    EXPECT_EQ(IFXGetResourceAs(nodes.Get(), 0, world), IFX_OK);
    EXPECT_EQ(model->SetParent(world.Get()), IFX_OK);
    EXPECT_EQ(model->SetResourceId(resource), IFX_OK);
    uint32_t styleId = 0;
    // Asked once the resource is set, since the id is looked up among that resource's styles, not
    // in a palette of the scene.
    EXPECT_EQ(model->GetStyleId(&styleId), IFX_OK);
    IFXPtr<IFXModelResource> target;
    IFXPtr<IFXPalette> resources;
    m_sceneGraph->GetPalette(IFX_PALETTE_MODEL, resources.Receive());
    EXPECT_EQ(IFXGetResourceAs(resources.Get(), resource, target), IFX_OK);
    IFXPtr<IFXStyle> style;
    EXPECT_EQ(target->GetStyle(styleId, style.Receive()), IFX_OK);
    // Shader i goes to mesh i, and a shorter list leaves the remaining meshes as they were. The
    // test of style skips the loop if the lookup gave nothing, so the failure is reported without
    // a null dereference.
    for (uint32_t i = 0; style && i < shaders.size(); ++i) {
        EXPECT_EQ(style->SetShaderId(i, shaders[i]), IFX_OK);
    }
    return id;
}

IFXResultCode W3dTestScene::Write(std::vector<uint8_t>* file, uint32_t flags, uint32_t quality, bool markAll) {
    if (markAll) {
        EXPECT_EQ(m_sceneGraph->MarkAll(), IFX_OK);
    }
    IFXPtr<IFXWriteManager> manager;
    EXPECT_EQ(IFXCreate(CLSID_CIFXWriteManager, manager), IFX_OK);
    EXPECT_EQ(manager->Initialize(m_services.Get()), IFX_OK);
    EXPECT_EQ(manager->SetQuality(quality, 2), IFX_OK);
    IFXPtr<MemoryWriteBuffer> buffer(new MemoryWriteBuffer);
    // The code is returned unchecked so that a test can expect a failure, and the bytes written
    // until then are handed over in either case.
    const IFXResultCode rc = manager->Write(buffer.Get(), flags);
    *file = buffer->bytes;
    return rc;
}

W3dFile W3dTestScene::WriteAndRead(uint32_t flags, uint32_t quality) {
    std::vector<uint8_t> bytes;
    // A failed write does not stop the read, so the test may report both errors.
    EXPECT_EQ(Write(&bytes, flags, quality), IFX_OK);
    W3dFile file;
    std::string error;
    EXPECT_TRUE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << error;
    return file;
}

namespace {

// Puts the value together from the lowest byte up, whatever the machine's byte order. The caller
// makes sure that 4 bytes remain.
uint32_t ReadU32(const std::vector<uint8_t>& file, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(file[at + i]) << (8 * i);
    return v;
}

// Walks blocks made of a type, a payload size, the payload and padding to a multiple of 4. A
// payload of 5 bytes takes 3 of padding, so the next block starts 16 bytes on; one of 8 takes
// none. The walk ends quietly at a block that runs past the end, so a cut-off last block is not
// passed on.
template <class F>
void EachBlock(const std::vector<uint8_t>& file, F f) {
    for (size_t at = 0; at + 8 <= file.size();) {
        const uint32_t type = ReadU32(file, at), size = ReadU32(file, at + 4);
        if (at + 8 + size > file.size()) return;
        f(type, std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                     file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size)));
        at += 8 + size + (4 - size % 4) % 4;
    }
}

}  // namespace

// Keeps order and length, so element f still describes face f.
std::vector<W3dDecodedLinks> W3dLinksOf(const std::vector<IFXFaceRecord>& records) {
    std::vector<W3dDecodedLinks> links(records.size());
    for (size_t f = 0; f < records.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            links[f].mesh[k] = records[f].mesh[k];
            links[f].face[k] = records[f].face[k];
            links[f].flags[k] = records[f].flags[k];
        }
        links[f].extra = records[f].extra;
    }
    return links;
}

std::vector<std::vector<uint8_t>> W3dPayloads(const std::vector<uint8_t>& file, uint32_t type) {
    std::vector<std::vector<uint8_t>> payloads;
    // Takes the payload by value: EachBlock passes a temporary, so it can be moved on without a
    // copy.
    EachBlock(file, [&](uint32_t t, std::vector<uint8_t> payload) {
        if (t == type) payloads.push_back(std::move(payload));
    });
    return payloads;
}

std::vector<uint32_t> W3dBlockTypes(const std::vector<uint8_t>& file) {
    std::vector<uint32_t> types;
    EachBlock(file, [&](uint32_t t, const std::vector<uint8_t>&) { types.push_back(t); });
    return types;
}

W3dBytes& W3dBytes::U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}

// Low byte first on any machine; U32 and F32 build on this, so 0x11223344 becomes 44 33 22 11.
W3dBytes& W3dBytes::U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    return U8(static_cast<uint8_t>(v >> 8));
}

W3dBytes& W3dBytes::U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
}

W3dBytes& W3dBytes::F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }

// A 16-bit length comes first and no terminator follows: "ab" gives 02 00 61 62. The length must
// fit 16 bits.
W3dBytes& W3dBytes::Text(const std::string& text) {
    U16(static_cast<uint16_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

W3dBytes& W3dBytes::Identity() {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, 64 bytes in all.
    for (int i = 0; i < 16; ++i) F32(i % 5 == 0 ? 1.0f : 0.0f);
    return *this;
}
