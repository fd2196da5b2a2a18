/*
 * Builds a cube scene in memory and writes it out through the writer's components. Each picture
 * becomes a material, a texture and a shader in the scene graph's palettes, tied together by
 * palette ids; the shader ids are kept in m_shaders. At the finish BuildScene adds the light,
 * compiles six square meshes into one model and uses those ids in its style, and Write saves the
 * scene. Component calls run as a chain on one result code, so a failure skips the steps that
 * depend on it. Begin fills the state the other calls need, and Release empties it.
 */
#include "w3d/CmosShockwaveSaver.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/CqdAtomicFile.h"
#include "w3d/IFXAuthorGeomCompiler.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXCoreServices.h"
#include "w3d/IFXDataBlock.h"
#include "w3d/IFXLight.h"
#include "w3d/IFXLightResource.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXModel.h"
#include "w3d/IFXPalette.h"
#include "w3d/IFXSceneGraph.h"
#include "w3d/IFXShader.h"
#include "w3d/IFXStyle.h"
#include "w3d/IFXTexture.h"
#include "w3d/IFXWriter.h"

namespace {

// One side of the cube. The corners run counterclockwise as seen from the centre, starting at the
// picture's lower left: for Front, the edges (200,0,0) and (200,200,0) from the first corner have
// a cross product along (0,0,1), the stored normal. Reversing the order would turn the triangles
// away from the viewer.
struct CubeSide {
    const char* name;
    float corners[4][3];
    float normal[3];  // into the cube, toward the viewer at its centre
};

// In the order the faces are added (face codes 2 to 7).
constexpr CubeSide kSides[CmosShockwaveSaver::kFaces] = {
    {"Front", {{-100, -100, -100}, {100, -100, -100}, {100, 100, -100}, {-100, 100, -100}}, {0, 0, 1}},
    {"Right", {{100, -100, -100}, {100, -100, 100}, {100, 100, 100}, {100, 100, -100}}, {-1, 0, 0}},
    {"Back", {{100, -100, 100}, {-100, -100, 100}, {-100, 100, 100}, {100, 100, 100}}, {0, 0, -1}},
    {"Left", {{-100, -100, 100}, {-100, -100, -100}, {-100, 100, -100}, {-100, 100, 100}}, {1, 0, 0}},
    {"Top", {{-100, 100, -100}, {100, 100, -100}, {100, 100, 100}, {-100, 100, 100}}, {0, -1, 0}},
    {"Bottom", {{-100, -100, 100}, {100, -100, 100}, {100, -100, -100}, {-100, -100, -100}}, {0, 1, 0}},
};
// Paired with the corners by index. The v of 0 at corner 0 fits pixel rows stored bottom first, so
// changing one without the other flips the picture.
constexpr float kTexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Splits the square along the diagonal from corner 0 to corner 2, keeping the corner direction in
// both triangles.
constexpr uint32_t kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};

constexpr const char* kModelName = "Panorama Cube";
constexpr const char* kResourceName = "Panorama Cube Resource";

// Adds a named entry holding the resource; its id in *id.
IFXResultCode AddEntry(IFXPalette* palette, const char* name, IFXComponent* resource, uint32_t* id) {
    IFXResultCode rc = palette->AddName(name, id);
    if (IFXSUCCESS(rc)) rc = palette->SetResource(*id, resource);
    return rc;
}

}  // namespace

CmosShockwaveSaver::CmosShockwaveSaver() : m_create(&IFXCreateComponent) {}

CmosShockwaveSaver::~CmosShockwaveSaver() { Release(); }

// Drops the world node and the palettes before the scene graph, and the services last. The null
// scene graph afterwards tells AddImage and Finish that no cube is in progress.
void CmosShockwaveSaver::Release() {
    m_world.Reset();
    m_nodes.Reset(), m_models.Reset(), m_materials.Reset(), m_shaderPalette.Reset(), m_textures.Reset(),
        m_lights.Reset();
    m_sceneGraph.Reset();
    m_services.Reset();
}

// Starts a fresh cube, dropping one left unfinished. Add faces only after a 0, since AddImage uses
// the palettes fetched here.
int CmosShockwaveSaver::MakeCubicPanoramaBegin(const std::string& fileName, int quality) {
    Release();
    m_fileName = fileName;
    m_next = 2;
    m_quality = std::clamp(quality, 0, 100);
    std::fill(std::begin(m_shaders), std::end(m_shaders), 0u);
    IFXResultCode rc = Create(CLSID_CIFXCoreServices, m_services);
    if (IFXSUCCESS(rc)) rc = m_services->Initialize();
    if (IFXSUCCESS(rc)) rc = m_services->GetSceneGraph(IFXSceneGraph::kIID, m_sceneGraph.ReceiveAny());
    const std::pair<uint32_t, IFXPtr<IFXPalette>*> palettes[] = {
        {IFX_PALETTE_NODE, &m_nodes},         {IFX_PALETTE_MODEL, &m_models},
        {IFX_PALETTE_MATERIAL, &m_materials}, {IFX_PALETTE_SHADER, &m_shaderPalette},
        {IFX_PALETTE_TEXTURE, &m_textures},   {IFX_PALETTE_LIGHT, &m_lights},
    };
    for (const auto& [palette, held] : palettes)
        if (IFXSUCCESS(rc)) rc = m_sceneGraph->GetPalette(palette, held->Receive());
    // Entry 0 of the node palette is the world, the parent that BuildScene gives the light and the
    // model.
    if (IFXSUCCESS(rc)) rc = IFXGetResourceAs(m_nodes.Get(), 0, m_world);
    return IFXSUCCESS(rc) ? 0 : 1;
}

int CmosShockwaveSaver::MakeCubicPanoramaAddImage(const CqdImage& image) {
    if (m_next < 2 || m_next > 7) return 5;
    if (!m_sceneGraph) return 1;
    const int slot = m_next - 2;
    const CubeSide& side = kSides[slot];
    // Advanced before any work is done, so a face that fails still uses up its place and the next
    // picture goes to the next side.
    ++m_next;

    IFXPtr<IFXMaterialResource> material;
    uint32_t materialId = 0;
    IFXResultCode rc = Create(CLSID_CIFXMaterialResource, material);
    if (IFXSUCCESS(rc)) rc = material->SetSceneGraph(m_sceneGraph.Get());
    // With black specular and diffuse and white ambient, the sides respond to ambient light alone,
    // so their angle does not shade the pictures.
    if (IFXSUCCESS(rc)) rc = material->SetSpecular(0, 0, 0, 1);
    if (IFXSUCCESS(rc)) rc = material->SetDiffuse(0, 0, 0, 1);
    if (IFXSUCCESS(rc)) rc = material->SetAmbient(1, 1, 1, 1);
    if (IFXSUCCESS(rc)) rc = AddEntry(m_materials.Get(), side.name, material.Get(), &materialId);
    if (IFXFAILURE(rc)) return 1;

    // The picture as red, green, blue bytes, bottom row first, as the texture coder takes it.
    if (image.IsEmpty() || image.GetType() == ImageTypeFloat) return 1;
    const uint64_t width = static_cast<uint64_t>(image.width), height = static_cast<uint64_t>(image.height);
    // Worked out in 64 bits because the descriptor is given the size in 32: 40000 by 40000 pixels
    // need 4,800,000,000 bytes, above 4,294,967,295, and are refused with 4.
    const uint64_t bytes = width * height * 3;
    if (bytes > 0xFFFFFFFFu) return 4;
    std::vector<uint8_t> pixels;
    // Covers the conversion as well as the buffer, so running out of memory in either gives 4.
    try {
        const CqdImageRGB8 rgb(image, nullptr);
        pixels.resize(static_cast<size_t>(bytes));
        uint8_t* out = pixels.data();
        for (int y = rgb.height - 1; y >= 0; --y)
            for (int x = 0; x < rgb.width; ++x) {
                const CqdColor c = rgb.At(x, y);
                *out++ = c.r, *out++ = c.g, *out++ = c.b;
            }
    } catch (const std::bad_alloc&) {
        return 4;
    }
    const std::string textureName = std::string("Texture ") + side.name;
    IFXPtr<IFXTextureManager> manager;
    IFXPtr<IFXTextureObject> texture;
    IFXPtr<IFXTextureImage> source;
    IFXPtr<IFXServicesInit> init;
    IFXPtr<IFXMarkable> markable;
    uint32_t textureId = 0;
    rc = Create(CLSID_CIFXTextureManager, manager);
    if (IFXSUCCESS(rc)) rc = manager->CreateTextureObject(texture.Receive());
    if (IFXSUCCESS(rc)) rc = IFXQuery(texture.Get(), markable);
    if (IFXSUCCESS(rc)) rc = markable->SetSceneGraph(m_sceneGraph.Get());
    if (IFXSUCCESS(rc))
        rc = manager->CreateImageSource(texture.Get(), IFXTextureManager::kImageSourceKind, source.Receive());
    if (IFXSUCCESS(rc)) rc = IFXQuery(source.Get(), init);
    if (IFXSUCCESS(rc)) rc = init->Initialize(m_services.Get());
    W3dImageDescriptor descriptor;
    descriptor.name.Assign(textureName.c_str());
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    descriptor.size = static_cast<uint32_t>(bytes);
    descriptor.format = 3;
    descriptor.quality = static_cast<uint8_t>(m_quality);
    if (IFXSUCCESS(rc)) rc = source->SetImage(&descriptor, pixels.data());
    // An earlier step of the chain that ran out of memory also ends here, as SetImage is then
    // skipped and rc kept.
    if (rc == IFX_E_OUT_OF_MEMORY) return 4;
    if (IFXSUCCESS(rc)) rc = source->SetCompressed(1);
    if (IFXSUCCESS(rc)) rc = AddEntry(m_textures.Get(), textureName.c_str(), texture.Get(), &textureId);
    if (IFXFAILURE(rc)) return 1;

    IFXPtr<IFXShaderLitTexture> shader;
    rc = Create(CLSID_CIFXShaderLitTexture, shader);
    if (IFXSUCCESS(rc)) rc = shader->SetSceneGraph(m_sceneGraph.Get());
    if (IFXSUCCESS(rc)) rc = shader->SetMaterialId(materialId);
    if (IFXSUCCESS(rc) && textureId != 0) {
        rc = shader->SetChannelTexture(0x10002, textureId);
        if (IFXSUCCESS(rc)) rc = shader->SetChannelIntensity(0x10002, 0.0f);
    }
    // An id of 0 counts as none. With both present the flags are 0x10002 | 1 = 0x10003.
    const uint32_t flags = (textureId != 0 ? 0x10002u : 0u) | (materialId != 0 ? 1u : 0u);
    if (IFXSUCCESS(rc)) rc = shader->SetFlags(flags);
    if (IFXSUCCESS(rc)) rc = AddEntry(m_shaderPalette.Get(), side.name, shader.Get(), &m_shaders[slot]);
    return IFXSUCCESS(rc) ? 0 : 1;
}

// Releases everything whatever the outcome, so a second finish without a new Begin answers 1
// unless it aborts.
int CmosShockwaveSaver::MakeCubicPanoramaFinish(bool abort) {
    int result = 0;
    if (!abort) {
        // A cube with missing faces (a preview adds none) is never written.
        if (!m_sceneGraph || m_next != 2 + kFaces) {
            result = 1;
        } else {
            result = BuildScene();
            if (result == 0) result = Write();
        }
    }
    Release();
    return result;
}

int CmosShockwaveSaver::BuildScene() {
    // The ambient light; the cube is shown without it when it cannot be made.
    {
        IFXPtr<IFXLightResource> resource;
        IFXPtr<IFXLight> light;
        uint32_t resourceId = 0, lightId = 0;
        // This rc is local to the block, so a failed light leaves the build's own result
        // untouched.
        IFXResultCode rc = Create(CLSID_CIFXLightResource, resource);
        if (IFXSUCCESS(rc)) rc = resource->SetSceneGraph(m_sceneGraph.Get());
        if (IFXSUCCESS(rc)) rc = resource->SetType(IFX_LIGHT_AMBIENT);
        if (IFXSUCCESS(rc)) rc = AddEntry(m_lights.Get(), "AmbientLightResource", resource.Get(), &resourceId);
        if (IFXSUCCESS(rc)) rc = resource->SetColor(1, 1, 1, 1);
        if (IFXSUCCESS(rc)) rc = resource->SetFlags(1);
        if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXLight, light);
        if (IFXSUCCESS(rc)) rc = light->SetSceneGraph(m_sceneGraph.Get());
        if (IFXSUCCESS(rc)) rc = AddEntry(m_nodes.Get(), "QDAmbientLight", light.Get(), &lightId);
        if (IFXSUCCESS(rc)) rc = light->SetLightResourceId(resourceId);
        // Attached last, so a light that failed on the way is not hung under the world.
        if (IFXSUCCESS(rc)) light->SetParent(m_world.Get());
    }

    // One author mesh per side: four corners, two triangles, the side's material.
    IFXPtr<IFXAuthorMeshGroup> group;
    IFXResultCode rc = Create(CLSID_CIFXAuthorMeshGroup, group);
    if (IFXSUCCESS(rc)) rc = group->Allocate(kFaces);
    for (uint32_t i = 0; i < kFaces && IFXSUCCESS(rc); ++i) {
        IFXPtr<IFXAuthorMesh> mesh;
        rc = Create(CLSID_CIFXAuthorMesh, mesh);
        if (IFXFAILURE(rc)) break;
        W3dMeshDescription d;
        d.Reset();
        // Reset left 3 corners per face and no colours, as the compiler requires. Four normals,
        // though equal, let one corner index serve positions, normals and texture coordinates
        // alike.
        d.positions = 4, d.faces = 2, d.normals = 4, d.textureLayers = 1, d.texCoordsPerLayer[0] = 4;
        rc = mesh->Allocate(d);
        if (IFXFAILURE(rc)) break;
        const CubeSide& side = kSides[i];
        for (uint32_t c = 0; c < 4; ++c) {
            std::copy_n(side.corners[c], 3, mesh->GetPosition(c));
            std::copy_n(side.normal, 3, mesh->GetNormal(c));
            std::copy_n(kTexCoords[c], 2, mesh->GetTexCoord(c, 0));
        }
        for (uint32_t f = 0; f < 2 && IFXSUCCESS(rc); ++f) {
            W3dFaceAccessor face;
            rc = mesh->GetFace(f, &face);
            if (IFXFAILURE(rc)) break;
            for (int k = 0; k < 3; ++k)
                face.Positions()[k] = face.Normals()[k] = face.TexCoords(0)[k] = kTriangles[f][k];
            // The material id is the side's index, and the compiler makes one mesh per material;
            // this number is what ties the side to its shader in the style below.
            face.Material() = i;
        }
        if (IFXSUCCESS(rc)) rc = group->SetMesh(i, mesh.Get());
    }
    if (IFXFAILURE(rc)) return 1;

    IFXPtr<IFXAuthorGeomCompiler> compiler;
    IFXPtr<IFXModelResource> resource;
    const W3dMRMParams params{};  // size 56, normal mode 1 and crease angle 75 given
    rc = Create(CLSID_CIFXAuthorGeomCompiler, compiler);
    if (IFXSUCCESS(rc)) rc = compiler->Initialize(m_sceneGraph.Get());
    if (IFXSUCCESS(rc)) rc = compiler->Compile(group.Get(), &params, resource.Receive());
    uint32_t resourceId = 0, modelId = 0;
    if (IFXSUCCESS(rc)) rc = AddEntry(m_models.Get(), kResourceName, resource.Get(), &resourceId);

    IFXPtr<IFXModel> model;
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXModel, model);
    if (IFXSUCCESS(rc)) rc = model->SetSceneGraph(m_sceneGraph.Get());
    if (IFXSUCCESS(rc)) rc = AddEntry(m_nodes.Get(), kModelName, model.Get(), &modelId);
    if (IFXSUCCESS(rc)) rc = model->SetResourceId(resourceId);

    // The model's style points mesh i (material i) at face i's shader.
    IFXPtr<IFXStyle> style;
    IFXPtr<IFXPalette> styles;
    uint32_t styleId = 0;
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXStyle, style);
    if (IFXSUCCESS(rc)) rc = style->Allocate(kFaces, m_sceneGraph.Get());
    // Back, for example, is side 2 and gets m_shaders[2], the id its AddImage call stored.
    for (uint32_t i = 0; i < kFaces && IFXSUCCESS(rc); ++i) rc = style->SetShaderId(i, m_shaders[i]);
    // The style goes into the model resource's own palette, not one of the scene graph's, so
    // styleId counts within that resource.
    if (IFXSUCCESS(rc)) rc = resource->GetStylePalette(styles.Receive());
    if (IFXSUCCESS(rc)) rc = AddEntry(styles.Get(), kModelName, style.Get(), &styleId);
    if (IFXSUCCESS(rc)) rc = model->SetStyleId(styleId);
    if (IFXSUCCESS(rc)) rc = model->SetParent(m_world.Get());
    return IFXSUCCESS(rc) ? 0 : 1;
}

// Saves the scene through a temporary file. Any failure here, even in creating a component, is
// reported as 3.
int CmosShockwaveSaver::Write() {
    CqdAtomicFile file(m_fileName);
    if (!file.IsReady()) return 3;
    IFXPtr<IFXWriteManager> manager;
    IFXPtr<IFXStdioWriteBuffer> buffer;
    IFXPtr<IFXWriteBuffer> sink;
    IFXResultCode rc = Create(CLSID_CIFXWriteManager, manager);
    if (IFXSUCCESS(rc)) rc = Create(CLSID_CIFXStdioWriteBuffer, buffer);
    if (IFXSUCCESS(rc)) rc = IFXQuery(buffer.Get(), sink);
    if (IFXSUCCESS(rc)) rc = manager->Initialize(m_services.Get());
    if (IFXSUCCESS(rc)) rc = manager->SetQuality(1000, 2);
    if (IFXSUCCESS(rc)) rc = buffer->Open(file.TempName().c_str());
    // The node writer works on marked nodes, so the whole scene is marked before the manager runs.
    if (IFXSUCCESS(rc)) rc = m_sceneGraph->MarkAll();
    if (IFXSUCCESS(rc)) rc = manager->Write(sink.Get(), 0xFFFFFFF);
    // Closed even after a failed write, and before Commit, so that the temporary is complete when
    // it is renamed; a close that fails also keeps Commit from being called.
    const IFXResultCode closed = buffer ? buffer->Close() : IFX_OK;
    if (IFXFAILURE(rc) || IFXFAILURE(closed) || !file.Commit()) return 3;
    return 0;
}
