/*
 * Builds and owns the palettes of a scene and gives entry 0 of each a default name and, where
 * creation succeeds, a default resource. Initialize makes all palettes, then the defaults, then
 * the built-in shader, and only then does GetPalette hand anything out. Mark and SetPriority walk
 * every palette and pass the call on to the resources that are markable. Two counters tell whether
 * the whole scene is marked, so unmarking it takes one increment. Registered nodes are held as raw
 * pointers, which the destructor has to cut from the nodes' side.
 */
#include "w3d/CIFXSceneGraph.h"

#include <algorithm>
#include <new>

#include "w3d/CIFXPlaneGenerator.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXMotionResource.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXPropertySet.h"
#include "w3d/IFXStyle.h"

namespace {

// A row's position is its palette number, so rows must stay in the order of the palette constants.
// The model and the texture are made by functions of their own, which use only the name from here.
struct DefaultEntry {
    const char* name;
    const IFXGUID* classId;
};

// The default entry 0 of each palette, by palette number.
const DefaultEntry kDefaults[IFX_PALETTE_COUNT] = {
    {"DefaultLight", &CLSID_CIFXLightResource},
    {"DefaultMaterial", &CLSID_CIFXMaterialResource},
    {"DefaultModel", &CLSID_CIFXPlaneGenerator},
    {"DefaultShader", &CLSID_CIFXShaderLitTexture},
    {"DefaultTexture", &CLSID_CIFXTextureObject},
    {"DefaultIFXMotion", &CLSID_CIFXMotionResource},
    {"World", &CLSID_CIFXGroup},
    {"DefaultMotion", &CLSID_CIFXMixerConstruct},
};

// A white and pale red checker of 2 by 2 pixels.
const uint8_t kDefaultTexturePixels[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF};

// GetPropertyIds can succeed and still give id 0 for a name it does not know, so both are tested.
// The value is passed as four bytes, and a refusal is ignored because these settings only serve
// the default texture.
void SetNumberProperty(IFXPropertySet* properties, const char* name, uint32_t value) {
    uint32_t id = 0;
    const char* names[1] = {name};
    if (IFXSUCCESS(properties->GetPropertyIds(names, 1, &id)) && id != 0)
        properties->SetProperty(id, sizeof value, &value);
}

}  // namespace

CIFXSceneGraph::CIFXSceneGraph()
    : m_auxiliary(new (std::nothrow) IFXSceneAuxiliary), m_meshFactory(new IFXMeshFactory) {}

CIFXSceneGraph::~CIFXSceneGraph() {
    // The palettes go first, so that nodes which they alone keep alive are gone before the list is
    // walked.
    for (auto& palette : m_palettes) palette = nullptr;
    // Nodes that are still alive must not keep a pointer to this scene graph.
    while (!m_nodes.empty()) {
        IFXNode* node = m_nodes.back();
        node->ForgetSceneGraph(this);
        // ForgetSceneGraph may lead back to UnregisterNode, which has then already removed the
        // node. Popping without this test could drop another node that was never told; not popping
        // at all could loop forever on the same one.
        if (!m_nodes.empty() && m_nodes.back() == node) m_nodes.pop_back();
    }
    m_builtInShader = nullptr;
    m_textureManager = nullptr;
    m_coreServices = nullptr;
}

IFXResultCode CIFXSceneGraph::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXSceneGraph>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXSceneGraph::GetAuxiliary(IFXSceneAuxiliary** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_auxiliary.get();
    // The pointer is lent without a reference and dies with the scene graph. It is null when the
    // allocation in the constructor failed.
    return *out ? IFX_OK : IFX_E_NOT_INITIALIZED;
}

IFXResultCode CIFXSceneGraph::Mark() {
    // From here until the next AdvanceMarkValue the two values are equal and IsMarked answers 1.
    m_markAllValue = m_markValue;
    IFXResultCode rc = IFX_OK;
    for (auto& palette : m_palettes) {
        // A missing palette does not stop the others from being marked.
        if (!palette) {
            rc = IFX_E_NOT_INITIALIZED;
            continue;
        }
        rc = IFX_OK;
        uint32_t id = 0;
        for (IFXResultCode walk = palette->First(&id); IFXSUCCESS(walk); walk = palette->Next(&id)) {
            IFXPtr<IFXMarkable> markable;
            const IFXResultCode query = IFXGetResourceAs(palette.Get(), id, markable);
            // An entry without a resource is normal and is skipped. Any other failure ends the
            // walk of this palette only; the next palette is still visited.
            if (query == IFX_E_PALETTE_NO_RESOURCE || query == IFX_E_INVALID_RANGE) continue;
            if (IFXFAILURE(query)) {
                rc = query;
                break;
            }
            markable->Mark();
        }
    }
    return rc;
}

IFXResultCode CIFXSceneGraph::IsMarked(uint32_t* marked) {
    if (!marked) return IFX_E_INVALID_POINTER;
    *marked = m_markValue == m_markAllValue ? 1 : 0;
    return IFX_OK;
}

void CIFXSceneGraph::SetPriority(uint32_t priority, uint32_t recursive, uint32_t lowerOnly) {
    // Only the exact value 1 turns on the lowering rule. With m_priority at 5 and lowerOnly 1, a
    // priority of 3 is taken and 7 is ignored; with any other lowerOnly both are taken.
    if (lowerOnly != 1 || priority < m_priority) m_priority = priority;
    if (recursive != 1) return;
    for (auto& palette : m_palettes) {
        if (!palette) continue;
        uint32_t id = 0;
        for (IFXResultCode walk = palette->First(&id); IFXSUCCESS(walk); walk = palette->Next(&id)) {
            IFXPtr<IFXMarkable> markable;
            // Entries get the requested priority even if the scene graph kept its own, since each
            // applies the lowering rule to its own value. Unlike in Mark, an entry that fails the
            // query is passed over and the walk goes on.
            if (IFXSUCCESS(IFXGetResourceAs(palette.Get(), id, markable)))
                markable->SetPriority(priority, 1, lowerOnly);
        }
    }
}

IFXResultCode CIFXSceneGraph::AdvanceMarkValue() {
    // Unmarks the scene without visiting it: if both values are 7, this makes m_markValue 8 and
    // IsMarked answers 0. The unsigned increment turns 0xFFFFFFFF into 0, which is the case
    // handled below.
    const uint32_t old = m_markValue++;
    if (old == 0xFFFFFFFFu) {
        // Everything now carries the wrapped value 0, so moving on to 1 unmarks it all.
        Mark();
        ++m_markValue;
    }
    return IFX_OK;
}

IFXResultCode CIFXSceneGraph::GetPalette(uint32_t number, IFXPalette** out) {
    // Holds until Initialize has succeeded once; Initialize and its helpers therefore use
    // m_palettes directly.
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    if (number >= IFX_PALETTE_COUNT) return IFX_E_BAD_PALETTE_NUMBER;
    if (!out || !m_palettes[number]) return IFX_E_INVALID_POINTER;
    *out = m_palettes[number].Get();
    (*out)->AddRef();
    return IFX_OK;
}

// Creates a component, ties it to this scene graph if it is markable and stores it in entry 0. If
// made is given, it receives the component even when storing failed, but stays untouched when
// creation failed.
IFXResultCode CIFXSceneGraph::StoreDefault(uint32_t palette, const IFXGUID& classId, IFXPtr<IFXComponent>* made) {
    IFXPtr<IFXComponent> component;
    IFXResultCode rc = IFXCreate(classId, component);
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXMarkable> markable;
    if (IFXSUCCESS(IFXQuery(component.Get(), markable))) markable->SetSceneGraph(this);
    rc = m_palettes[palette]->SetDefaultResource(component.Get());
    if (made) *made = std::move(component);
    return rc;
}

// Runs as one chain in which each step needs the objects of the steps before it; the first failure
// skips the rest and its code is kept in rc.
IFXResultCode CIFXSceneGraph::MakeDefaultModel() {
    IFXPtr<IFXComponent> generator;
    IFXResultCode rc = IFXCreate(CLSID_CIFXPlaneGenerator, generator);
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXMarkable> setup;
    IFXPtr<IFXGeneratorOptions> options;
    IFXPtr<IFXModelDataSource> source;
    IFXPtr<IFXModelData> modelData;
    IFXPtr<IFXPalette> styles;
    IFXPtr<IFXStyle> style;
    // Asked for by the generator's own id, so the untyped ReceiveAny has to be used to store the
    // answer in an IFXMarkable pointer.
    rc = generator->QueryInterface(IID_IFXPlaneGenerator, setup.ReceiveAny());
    if (IFXSUCCESS(rc)) rc = setup->SetSceneGraph(this);
    if (IFXSUCCESS(rc)) rc = IFXQuery(generator.Get(), options);
    if (IFXSUCCESS(rc)) rc = options->SetOptions(0);
    if (IFXSUCCESS(rc)) rc = IFXQuery(generator.Get(), source);
    if (IFXSUCCESS(rc)) rc = source->GetModelData(modelData.Receive());
    if (IFXSUCCESS(rc)) rc = modelData->GetStylePalette(styles.Receive());
    // The entry is named before it gets its resource, the same order that Initialize follows for
    // the scene's palettes.
    if (IFXSUCCESS(rc)) rc = styles->SetDefaultName("DefaultStyle", nullptr);
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXStyle, style);
    if (IFXSUCCESS(rc)) rc = style->Allocate(1, this);
    if (IFXSUCCESS(rc)) rc = styles->SetDefaultResource(style.Get());
    // The generator is stored even if the style setup failed, so the model palette still gets its
    // default. The setup's failure takes precedence in the result.
    const IFXResultCode stored = m_palettes[IFX_PALETTE_MODEL]->SetDefaultResource(generator.Get());
    return IFXFAILURE(rc) ? rc : stored;
}

// The default texture is never written; its failures leave palette entry 4 without a resource.
void CIFXSceneGraph::MakeDefaultTexture() {
    // Drops the manager of an earlier Initialize, so that after a failed creation
    // GetTextureManager reports an error instead of handing out the old one.
    m_textureManager = nullptr;
    if (IFXFAILURE(IFXCreate(CLSID_CIFXTextureManager, m_textureManager))) return;
    IFXPtr<IFXTextureObject> texture;
    if (IFXFAILURE(m_textureManager->CreateTextureObject(texture.Receive()))) return;
    IFXPtr<IFXMarkable> markable;
    if (IFXSUCCESS(IFXQuery(texture.Get(), markable))) markable->SetSceneGraph(this);
    IFXPtr<IFXPropertySet> properties;
    if (IFXSUCCESS(IFXQuery(texture.Get(), properties))) {
        SetNumberProperty(properties.Get(), "animated", 1);
        SetNumberProperty(properties.Get(), "mipmode", 1);
        SetNumberProperty(properties.Get(), "minmode", 0);
        SetNumberProperty(properties.Get(), "magmode", 0);
    }
    IFXPtr<IFXTextureImage> image;
    if (IFXSUCCESS(
            m_textureManager->CreateImageSource(texture.Get(), IFXTextureManager::kImageSourceKind, image.Receive()))) {
        W3dImageDescriptor descriptor;
        descriptor.width = 2;
        descriptor.height = 2;
        // 2 by 2 pixels of 3 bytes each give the 12 bytes of the array; width, height and array
        // have to change together.
        descriptor.size = sizeof kDefaultTexturePixels;
        descriptor.format = 3;
        image->SetImage(&descriptor, kDefaultTexturePixels);
        IFXPtr<IFXPropertySet> imageProperties;
        if (IFXSUCCESS(IFXQuery(image.Get(), imageProperties)))
            SetNumberProperty(imageProperties.Get(), "keepcompressed", 0);
    }
    // Reached even when the properties or the image could not be set, so the entry then holds a
    // texture without them.
    m_palettes[IFX_PALETTE_TEXTURE]->SetDefaultResource(texture.Get());
}

IFXResultCode CIFXSceneGraph::Initialize(IFXCoreServices* coreServices) {
    // A null argument keeps the services from an earlier call and is no error here, but
    // GetCoreServices and the flag methods fail while none are set.
    if (coreServices) m_coreServices.Reset(coreServices);
    for (uint32_t p = 0; p < IFX_PALETTE_COUNT; ++p) {
        m_palettes[p] = nullptr;
        IFXPtr<IFXPalette> palette;
        IFXResultCode rc = IFXCreate(CLSID_CIFXPalette, palette);
        if (IFXSUCCESS(rc)) rc = palette->Initialize(10, 0);
        if (IFXFAILURE(rc)) return rc;
        m_palettes[p] = std::move(palette);
    }

    // Only the palettes and the default model's style chain decide the result: the other default
    // entries are never written.
    IFXResultCode rc = IFX_OK;
    // A second loop, because the helpers reach into m_palettes without a null test; the first loop
    // has returned by now if any palette could not be made.
    for (uint32_t p = 0; p < IFX_PALETTE_COUNT; ++p) {
        IFXPalette* palette = m_palettes[p].Get();
        palette->SetDefaultName(kDefaults[p].name, nullptr);
        switch (p) {
            case IFX_PALETTE_MATERIAL: {
                IFXPtr<IFXComponent> made;
                StoreDefault(p, *kDefaults[p].classId, &made);
                IFXPtr<IFXMaterialResource> material;
                if (IFXSUCCESS(IFXQuery(made.Get(), material))) material->SetTransparent(1);
                break;
            }
            case IFX_PALETTE_MODEL: {
                const IFXResultCode model = MakeDefaultModel();
                // Only this case feeds rc; the results of the other cases are dropped on purpose.
                if (IFXSUCCESS(rc)) rc = model;
                break;
            }
            case IFX_PALETTE_TEXTURE:
                MakeDefaultTexture();
                break;
            case IFX_PALETTE_MOTION: {
                IFXPtr<IFXComponent> made;
                StoreDefault(p, *kDefaults[p].classId, &made);
                IFXPtr<IFXMotionResource> motion;
                const CIFXStringBuffer name("DefaultMotion");
                // The motion resource carries a name of its own besides the name of its palette
                // entry.
                if (IFXSUCCESS(IFXQuery(made.Get(), motion))) motion->SetName(&name);
                break;
            }
            default:
                StoreDefault(p, *kDefaults[p].classId);
                break;
        }
    }
    if (IFXFAILURE(rc)) return rc;

    // The member is cleared first and set only after SetSceneGraph succeeded, so it is either null
    // or a shader that knows its scene graph.
    m_builtInShader = nullptr;
    IFXPtr<IFXMarkable> shader;
    rc = IFXCreateComponent(CLSID_CIFXShaderParticle, IID_IFXShaderParticle, shader.ReceiveAny());
    if (IFXSUCCESS(rc)) rc = shader->SetSceneGraph(this);
    if (IFXFAILURE(rc)) return rc;
    m_builtInShader = std::move(shader);
    // Set last, so a first Initialize that fails on the way leaves GetPalette closed.
    m_initialized = true;
    return IFX_OK;
}

IFXResultCode CIFXSceneGraph::GetBuiltInShader(const IFXGUID& iid, void** out) {
    if (!m_builtInShader) return IFX_E_NOT_INITIALIZED;
    if (!out) return IFX_E_INVALID_POINTER;
    // Only these interfaces are passed on to the shader; a request for any other is refused here
    // without asking it.
    if (iid == IFXComponent::kIID || iid == IFXSceneGraph::kIID || iid == IFXMarkable::kIID ||
        iid == IID_IFXRenderShader)
        return m_builtInShader->QueryInterface(iid, out);
    return IFXRefuse(out);
}

IFXResultCode CIFXSceneGraph::GetCoreServices(IFXCoreServices** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    *out = m_coreServices.Get();
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXSceneGraph::GetTextureManager(IFXTextureManager** out) {
    if (!m_textureManager) return IFX_E_NOT_INITIALIZED;
    if (!out) return IFX_E_INVALID_POINTER;
    *out = m_textureManager.Get();
    (*out)->AddRef();
    return IFX_OK;
}

IFXResultCode CIFXSceneGraph::GetFlag(uint32_t* flag) {
    // The flag lives in this object, yet it can be read and written only once core services are
    // set.
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    if (!flag) return IFX_E_INVALID_POINTER;
    *flag = m_flag;
    return IFX_OK;
}

IFXResultCode CIFXSceneGraph::SetFlag(uint32_t flag) {
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    m_flag = flag;
    return IFX_OK;
}

// Lends the factory without a reference, unlike GetTextureManager and GetCoreServices, whose
// callers must release what they get.
IFXResultCode CIFXSceneGraph::GetMeshFactory(IFXMeshFactory** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (!m_meshFactory) return IFX_E_NOT_INITIALIZED;
    *out = m_meshFactory.get();
    return IFX_OK;
}

void CIFXSceneGraph::RegisterNode(IFXNode* node) {
    // A node is listed at most once, so a single UnregisterNode is enough to remove it for good.
    // Null is ignored.
    if (node && std::find(m_nodes.begin(), m_nodes.end(), node) == m_nodes.end()) m_nodes.push_back(node);
}

// Fills the gap with the last node instead of shifting, so the order is not kept: removing A from
// A, B, C leaves C, B. A node that is not listed is ignored, which makes a repeated call harmless.
void CIFXSceneGraph::UnregisterNode(IFXNode* node) {
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it == m_nodes.end()) return;
    *it = m_nodes.back();
    m_nodes.pop_back();
}
