/*
 * Turns a model's modifier chain into queued data blocks and hands them out one at a time. The
 * first GetNextBlock of an encoder runs Encode, which walks the chain from its source and lets
 * WriteElement choose a block by the interface each element answers. A model resource takes the
 * longest path: its meshes start empty and are stepped through their resolution changes, while the
 * Geometry struct carries quantisation steps, cursors and the current step from one writer to the
 * next. CIFXWriterModel holds one encoder per written entry and takes blocks from them in turn.
 * Both classes need Initialize before they give blocks.
 */
#include "w3d/CIFXModifierEncoder.h"

#include <algorithm>
#include <new>

#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXMeshList.h"
#include "w3d/IFXModelData.h"
#include "w3d/IFXNode.h"
#include "w3d/IFXStyle.h"
#include "w3d/W3dBlockType.h"
#include "w3d/W3dModifierRecords.h"
#include "w3d/W3dQuantise.h"
#include "w3d/W3dResolutionController.h"

namespace {

// The stride counts bytes, not floats, so the step is taken on a byte pointer. The index is
// widened first so that the product cannot wrap at 32 bits: vertex 3 with stride 32 lies 96 bytes
// on.
float* ModifierEncoderAt(float* first, uint32_t stride, uint32_t vertex) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(first) + static_cast<size_t>(vertex) * stride);
}

// A listed face whose corners can predict: one the mesh held before the step.
struct Listed {
    // Index in the sorted list of touched faces. This is what goes into the stream, while face is
    // the index in the mesh. With the list {4, 9, 12} and 10 faces held before the change, the
    // usable entries are {0, 4} and {1, 9}.
    uint32_t place;
    uint32_t face;
};

// The corner of the listed faces whose value (n floats from `values`) lies nearest to `target`,
// in single precision; a later corner wins only when strictly nearer. False when there is none.
bool NearestCorner(const std::vector<Listed>& listed, const uint32_t* faces, uint32_t vertexLimit, float* values,
                   uint32_t stride, int n, const float* target, uint32_t* place, uint32_t* corner,
                   uint32_t* vertex) {
    // The out parameters are written only when a corner wins, so a caller must look at the result
    // before it uses them.
    bool found = false;
    float best = 0;
    for (const Listed& l : listed)
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t v = faces[static_cast<size_t>(l.face) * 3 + c];
            // Callers pass the vertex count from before the change, so a vertex that is itself
            // being added cannot serve as a prediction.
            if (v >= vertexLimit) continue;
            const float* at = ModifierEncoderAt(values, stride, v);
            float d = 0;
            for (int k = 0; k < n; ++k) {
                const float delta = at[k] - target[k];
                d = d + delta * delta;
            }
            // The first candidate is taken unless its distance is NaN, since d != d holds for NaN
            // alone. After that a NaN loses by itself, because d < best is false for it.
            if (!found ? !(d != d) : d < best) {
                found = true;
                best = d;
                *place = l.place;
                *corner = c;
                *vertex = v;
            }
        }
    return found;
}

// Appends one record per palette entry, each with a shader name for every mesh index below
// meshCount. A failure part way returns at once and leaves the records appended so far in the
// vector.
IFXResultCode CollectStyles(IFXModelData* modelData, uint32_t meshCount, std::vector<W3dStyleRecord>* styles) {
    IFXPtr<IFXPalette> palette;
    IFXResultCode rc = modelData->GetStylePalette(palette.Receive());
    if (IFXFAILURE(rc)) return rc;
    // Every used entry in id order, the default entry (id 0) included.
    std::vector<uint32_t> ids;
    CIFXStringBuffer name;
    // Id 0 is the starting value handed to Next, so the loop below does not cover it. It is tested
    // by asking for its name and is left out if that fails.
    if (IFXSUCCESS(palette->GetName(0, &name))) ids.push_back(0);
    // Next moves the id on in place, and its first failure ends the loop. The ids are gathered
    // before any style is fetched.
    for (uint32_t id = 0; IFXSUCCESS(palette->Next(&id));) ids.push_back(id);
    for (uint32_t id : ids) {
        W3dStyleRecord record;
        rc = palette->GetName(id, &name);
        if (IFXFAILURE(rc)) return rc;
        record.name = name.ToString();
        IFXPtr<IFXStyle> style;
        rc = IFXGetResourceAs(palette.Get(), id, style);
        if (IFXFAILURE(rc)) return rc;
        for (uint32_t mesh = 0; mesh < meshCount; ++mesh) {
            CIFXStringBuffer shader;
            rc = style->GetShaderName(mesh, &shader);
            if (IFXFAILURE(rc)) return rc;
            record.shaders.push_back(shader.ToString());
        }
        styles->push_back(std::move(record));
    }
    return IFX_OK;
}

// Tests for an interface without keeping it: the reference gained by the query is released at
// once. The caller queries again when it wants to use the interface.
bool Answers(IFXComponent* element, const IFXGUID& iid) {
    void* out = nullptr;
    if (IFXFAILURE(element->QueryInterface(iid, &out))) return false;
    static_cast<IFXComponent*>(out)->Release();
    return true;
}

}  // namespace

// Gives the largest number of resolution steps a geometry block may hold, with blocks numbered
// from 1. Early blocks are small and later ones larger: 1000 steps split into 255, 255 and 490,
// the last being under the limit of 511 for block 3.
uint32_t W3dProgressiveBlockLimit(uint32_t block) {
    switch (block) {
        case 1:
        case 2:
            return 255;
        case 3:
            return 511;
        case 4:
            return 1023;
        default:
            return 2047;
    }
}

IFXResultCode CIFXModifierEncoder::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXModifierEncoder>(this, iid, out)) return IFX_OK;
    if (iid == IFXBlockSource::kIID) return IFXGrant<IFXBlockSource>(this, out);
    return IFXRefuse(out);
}

// May be called again for another source: the queue is created once and kept, and clearing both
// flags makes the next GetNextBlock encode afresh. The quality is left as it was.
IFXResultCode CIFXModifierEncoder::Initialize(IFXModelDataSource* source, const CIFXStringBuffer* name) {
    if (!source || !name) return IFX_E_INVALID_POINTER;
    if (!m_queue) {
        const IFXResultCode rc = IFXCreate(CLSID_CIFXDataBlockQueue, m_queue);
        if (IFXFAILURE(rc)) return rc;
    }
    const IFXResultCode rc = m_name.Assign(name);
    if (IFXFAILURE(rc)) return rc;
    m_source.Reset(source);
    m_done = false;
    m_encoded = false;
    return IFX_OK;
}

// Values above 1000 are cut to 1000. The quality is read while the chain is being encoded, so a
// change after the first successful GetNextBlock does not touch blocks already queued.
IFXResultCode CIFXModifierEncoder::SetQuality(uint32_t quality) {
    m_quality = std::min<uint32_t>(quality, 1000);
    return IFX_OK;
}

IFXResultCode CIFXModifierEncoder::GetQuality(uint32_t* quality) {
    if (!quality) return IFX_E_INVALID_POINTER;
    *quality = m_quality;
    return IFX_OK;
}

IFXResultCode CIFXModifierEncoder::IsDone(uint32_t* done) {
    if (!done) return IFX_E_INVALID_POINTER;
    *done = m_done ? 1 : 0;
    return IFX_OK;
}

// Encoding is put off until the first block is asked for. If it fails, m_encoded stays false and
// the next call starts over, with Encode clearing whatever the failed run had queued.
IFXResultCode CIFXModifierEncoder::GetNextBlock(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    *block = nullptr;
    if (!m_encoded) {
        const IFXResultCode rc = Encode();
        if (IFXFAILURE(rc)) return rc;
    }
    const IFXResultCode rc = m_queue->GetNext(block);
    // Either code marks the end of the queue, and IsDone reports 1 from here on. The code still
    // goes back to the caller, which can tell the two cases apart.
    if (rc == IFX_W_LAST_BLOCK || rc == IFX_E_QUEUE_EMPTY) m_done = true;
    return rc;
}

// Collects the whole chain first and writes the blocks afterwards. An element's position in the
// vector becomes the chain index stored in its block.
IFXResultCode CIFXModifierEncoder::Encode() {
    if (!m_source) return IFX_E_INVALID_POINTER;
    m_queue->Clear();
    // The source heads the chain (index 0); its modifiers follow.
    std::vector<IFXPtr<IFXComponent>> chain;
    IFXPtr<IFXModifier> modifier;
    IFXResultCode rc = m_source->GetModifierChain(modifier.Receive());
    try {
        chain.emplace_back(static_cast<IFXComponent*>(m_source.Get()));
        while (modifier && IFXSUCCESS(rc)) {
            chain.emplace_back(static_cast<IFXComponent*>(modifier.Get()));
            IFXPtr<IFXModifier> next;
            // A failure to reach the next modifier ends the loop and also keeps the writing loop
            // below from starting, so a chain that was only partly read yields no blocks.
            rc = modifier->GetNextModifier(next.Receive());
            modifier = std::move(next);
        }
    } catch (const std::bad_alloc&) {
        rc = IFX_E_OUT_OF_MEMORY;
    }
    for (uint32_t index = 0; index < chain.size() && IFXSUCCESS(rc); ++index) {
        rc = WriteElement(chain[index].Get(), index);
        // An element whose block cannot be made is left out; the chain goes on.
        if (rc == IFX_E_UNSUPPORTED) rc = IFX_OK;
    }
    if (IFXFAILURE(rc)) return rc;
    // Set only after the whole chain has gone through, so a half-filled queue is not handed out.
    m_encoded = true;
    return IFX_OK;
}

// Queues a generator block: name, chain index, settings and, with kStyles, the style list. The
// index belongs to the element that WriteElement is looking at, though the settings come from the
// source.
template <class Settings, bool kStyles>
IFXResultCode CIFXModifierEncoder::WriteChainBlock(uint32_t index, uint32_t type) {
    W3dChainRecord<Settings, kStyles> record;
    record.name = m_name.ToString();
    record.chainIndex = index;
    IFXPtr<IFXRecordSource<Settings>> settings;
    // The generators' settings are read from the head of the chain.
    IFXResultCode rc = IFXQuery(m_source.Get(), settings);
    // Any failure of this query is turned into IFX_E_UNSUPPORTED, the one code Encode treats as
    // "leave this element out". Later failures keep their own code.
    if (IFXFAILURE(rc)) return IFX_E_UNSUPPORTED;
    rc = settings->GetRecord(&record.settings);
    if (IFXSUCCESS(rc) && kStyles) rc = ReadStyles(&record.styles);
    if (IFXFAILURE(rc)) return rc;
    return W3dQueueRecord(record, m_queue.Get(), type);
}

IFXResultCode CIFXModifierEncoder::ReadStyles(W3dStyleList* styles) {
    IFXPtr<IFXModelData> modelData;
    IFXResultCode rc = m_source->GetModelData(modelData.Receive());
    if (IFXFAILURE(rc)) return rc;
    IFXMeshList* meshes = nullptr;
    modelData->GetMeshGroup(&meshes);
    // The pointer starts as null, and a null mesh group counts as zero meshes. The styles are then
    // still listed, each with no shader names.
    styles->meshCount = meshes ? meshes->GetMeshCount() : 0;
    return CollectStyles(modelData.Get(), styles->meshCount, &styles->styles);
}

namespace {

// A chain element's own settings, written under the encoder's name and the element's index.
template <class Settings>
IFXResultCode OwnSettings(IFXComponent* element, const CIFXStringBuffer& name, uint32_t index,
                          W3dChainRecord<Settings, false>* record) {
    record->name = name.ToString();
    record->chainIndex = index;
    // A settings type without members has nothing to read, so name and index alone make the record
    // and the element is not queried.
    if constexpr (std::is_empty_v<Settings>) return IFX_OK;
    IFXPtr<IFXRecordSource<Settings>> settings;
    const IFXResultCode rc = IFXQuery(element, settings);
    if (IFXFAILURE(rc)) return rc;
    return settings->GetRecord(&record->settings);
}

}  // namespace

// The first interface that an element answers decides its block, so the order of the tests matters
// for an element that answers several. One that answers none of them produces no block and still
// counts as success.
IFXResultCode CIFXModifierEncoder::WriteElement(IFXComponent* element, uint32_t index) {
    IFXPtr<IFXModelResource> resource;
    if (IFXSUCCESS(IFXQuery(element, resource))) return WriteModelResource(resource.Get());
    if (Answers(element, W3dSkeletonSettings::kIID)) {
        IFXPtr<IFXRecordSource<W3dSkeletonSettings>> source;
        IFXResultCode rc = IFXQuery(element, source);
        W3dSkeletonRecord record;
        record.name = m_name.ToString();
        if (IFXSUCCESS(rc)) rc = source->GetRecord(&record.settings);
        if (IFXFAILURE(rc)) return rc;
        // Bones without a name are written under a fixed placeholder, so no bone name in the
        // record is empty. This changes the copy in the record, not the skeleton.
        for (W3dBone& bone : record.settings.bones)
            if (bone.name.empty()) bone.name = "<unnamed>";
        // One value per mesh is written: a short list is filled up with zeros and a long one is
        // cut. With three meshes, two values a and b become a, b, 0. m_meshCount is set by
        // WriteModelResource, so the resource has to come earlier in the chain.
        record.settings.meshValues.resize(m_meshCount, 0);
        IFXPtr<IFXBitStream> stream;
        rc = IFXCreate(CLSID_CIFXBitStream, stream);
        if (IFXFAILURE(rc)) return rc;
        W3dFieldWriter writer(stream.Get());
        record.Fields(writer, m_meshCount);
        // The field writer holds on to its failure, so one test after the last field is enough
        // before the payload is queued.
        if (!writer.ok()) return writer.result();
        return W3dQueuePayload(stream.Get(), m_queue.Get(), W3D_BLOCK_SKELETON, 0);
    }
    // Here the settings come from the element itself, unlike the generator blocks below, which go
    // through WriteChainBlock and read them from the source. The styles come from the source's
    // model data in both cases.
    if (Answers(element, W3dAuthorMeshSettings::kIID)) {
        W3dChainRecord<W3dAuthorMeshSettings, true> record;
        record.name = m_name.ToString();
        record.chainIndex = index;
        IFXPtr<IFXRecordSource<W3dAuthorMeshSettings>> source;
        IFXResultCode rc = IFXQuery(element, source);
        if (IFXSUCCESS(rc)) rc = source->GetRecord(&record.settings);
        if (IFXSUCCESS(rc)) rc = ReadStyles(&record.styles);
        return IFXFAILURE(rc) ? rc : W3dQueueRecord(record, m_queue.Get(), W3D_BLOCK_MESH_GENERATOR);
    }
    if (Answers(element, W3dPlaneGeneratorSettings::kIID))
        return WriteChainBlock<W3dPlaneGeneratorSettings, true>(index, W3D_BLOCK_PLANE_GENERATOR);
    if (Answers(element, W3dBoxGeneratorSettings::kIID))
        return WriteChainBlock<W3dBoxGeneratorSettings, true>(index, W3D_BLOCK_BOX_GENERATOR);
    if (Answers(element, W3dSphereGeneratorSettings::kIID))
        return WriteChainBlock<W3dSphereGeneratorSettings, true>(index, W3D_BLOCK_SPHERE_GENERATOR);
    if (Answers(element, W3dCylinderGeneratorSettings::kIID))
        return WriteChainBlock<W3dCylinderGeneratorSettings, true>(index, W3D_BLOCK_CYLINDER_GENERATOR);
    if (Answers(element, W3dSettingsGeneratorSettings::kIID))
        return WriteChainBlock<W3dSettingsGeneratorSettings, true>(index, W3D_BLOCK_SETTINGS_GENERATOR);
    if (Answers(element, W3dGlyphGeneratorSettings::kIID))
        return WriteChainBlock<W3dGlyphGeneratorSettings, true>(index, W3D_BLOCK_GLYPH_GENERATOR);

    // The first argument carries nothing but its type, which selects the record to fill. Its value
    // is not used, which is why the calls below pass an empty-braced object.
    const auto own = [&](auto settings, uint32_t type) -> IFXResultCode {
        W3dChainRecord<decltype(settings), false> record;
        const IFXResultCode rc = OwnSettings(element, m_name, index, &record);
        return IFXFAILURE(rc) ? rc : W3dQueueRecord(record, m_queue.Get(), type);
    };
    if (Answers(element, W3dUVGeneratorSettings::kIID)) return own(W3dUVGeneratorSettings{}, W3D_BLOCK_UV_GENERATOR);
    if (Answers(element, W3dInkerModifierSettings::kIID)) return own(W3dInkerModifierSettings{}, W3D_BLOCK_INKER);
    if (Answers(element, W3dSubdivisionSettings::kIID)) return own(W3dSubdivisionSettings{}, W3D_BLOCK_SUBDIVISION);
    if (Answers(element, W3dPhysicsModifierSettings::kIID))
        return own(W3dPhysicsModifierSettings{}, W3D_BLOCK_PHYSICS);
    if (Answers(element, W3dDeformModifierSettings::kIID)) return own(W3dDeformModifierSettings{}, W3D_BLOCK_DEFORM);
    return IFX_OK;
}

// Writes the blocks of a model resource in a fixed order: declaration, resolution map, neighbour
// updates if the meshes have adjacency, then geometry. The resource's resolution factor is moved
// about on the way, and the factor found at entry is put back after the last block.
IFXResultCode CIFXModifierEncoder::WriteModelResource(IFXModelResource* resource) {
    Geometry g;
    g.resource = resource;
    float savedFactor = 1.0f;
    IFXResultCode rc = resource->GetResolutionFactor(&savedFactor);
    if (IFXSUCCESS(rc)) rc = resource->GetModelData(g.modelData.Receive());
    // At factor 0 the meshes are expected to be empty, which the loop below checks. The geometry
    // blocks then take them up one step at a time.
    if (IFXSUCCESS(rc)) rc = resource->SetResolutionFactor(0.0f);
    if (IFXFAILURE(rc)) return rc;
    g.modelData->GetMeshGroup(&g.meshes);
    IFXCompiledRecord* record = nullptr;
    g.modelData->GetCompiledRecord(&record);
    if (!g.meshes || !record) return IFX_E_INVALID_POINTER;
    g.updateSet = record;
    m_meshCount = g.meshes->GetMeshCount();
    // The steps are replayed from the empty meshes: a resource whose controller did not bring them
    // there (or that has none) cannot be written step by step.
    for (uint32_t j = 0; j < m_meshCount; ++j) {
        const IFXVertexMesh* mesh = g.meshes->GetMesh(j);
        if (mesh && (mesh->GetVertexCount() != 0 || mesh->GetFaceCount() != 0)) return IFX_E_NOT_INITIALIZED;
    }
    g.adjacency = g.meshes->GetFaceAdjacency();
    // Without an update record the neighbour block is still written, with a count of zero for each
    // step.
    if (g.adjacency && IFXFAILURE(resource->GetUpdateRecord(&g.neighbours))) g.neighbours = nullptr;

    // A skeleton behind the resource gives every vertex its bone weights.
    IFXPtr<IFXModifier> modifier;
    resource->GetModifierChain(modifier.Receive());
    // The search ends at the first skeleton whose weights could be obtained. If there is none, the
    // vertex writer leaves the weights out altogether.
    while (modifier && !g.weights) {
        if (Answers(modifier.Get(), W3dSkeletonSettings::kIID)) IFXQuery(modifier.Get(), g.weights);
        IFXPtr<IFXModifier> next;
        modifier->GetNextModifier(next.Receive());
        modifier = std::move(next);
    }

    // This order is needed by the code as well as by the blocks: the declaration sets g.steps and
    // the resolution map sizes g.progress, and the geometry writer reads both.
    rc = WriteDeclaration(g);
    if (IFXSUCCESS(rc)) rc = WriteResolutionMap(g);
    if (IFXSUCCESS(rc) && g.adjacency) rc = WriteNeighbourUpdates(g);
    bool last = false;
    // Blocks are numbered from 1. At least one is written even when there are no resolution steps:
    // its count is then 0, and last is set straight away.
    for (uint32_t block = 1; IFXSUCCESS(rc) && !last; ++block) rc = WriteGeometryBlock(g, block, &last);
    if (IFXFAILURE(rc)) return rc;
    return resource->SetResolutionFactor(savedFactor);
}

IFXResultCode CIFXModifierEncoder::WriteDeclaration(Geometry& g) {
    W3dModelDeclarationRecord d;
    d.name = m_name.ToString();
    d.attributes = (g.adjacency ? uint32_t{W3D_MODEL_FACE_ADJACENCY} : 0u) |
                   (g.modelData->GetDeclarationFlag() != 0 ? uint32_t{W3D_MODEL_DECLARED} : 0u);
    const uint32_t meshCount = g.meshes->GetMeshCount();
    const float* volumes = nullptr;
    IFXResultCode rc = g.modelData->GetMeshVolumes(&volumes);
    if (IFXFAILURE(rc)) return rc;
    for (uint32_t i = 0; i < meshCount; ++i) {
        IFXVertexMesh* mesh = g.meshes->GetMesh(i);
        W3dMeshDeclaration m;
        // A missing mesh still takes a slot with default values, so that position i in the
        // declaration keeps meaning mesh i.
        if (mesh) {
            m.vertexCapacity = mesh->GetVertexCapacity();
            m.faceCapacity = mesh->GetFaceCapacity();
            // The mask drops bits 2 and 3 and everything above bit 7: attributes of 0x1F are
            // declared as 0x13. The geometry writer goes by the mesh's unmasked attributes.
            m.attributes = mesh->GetAttributes() & 0xF3;
        }
        if (i < g.updateSet->recordSets.size()) {
            m.faceUpdates = static_cast<uint32_t>(g.updateSet->recordSets[i].entries.size());
            m.resolutionChanges = static_cast<uint32_t>(g.updateSet->recordSets[i].records.size());
        }
        m.volume = volumes ? volumes[i] : 0.0f;
        d.meshes.push_back(m);
    }
    rc = CollectStyles(g.modelData.Get(), meshCount, &d.styles);
    if (IFXFAILURE(rc)) return rc;
    // The sphere of the whole model, read at full resolution.
    IFXSphere sphere{0, 0, 0, 1.0f};
    // The visit to full resolution has to end at 0 again, because the geometry writer starts from
    // the empty meshes. If the bounds cannot be had, a sphere of radius 1 at the origin stands in,
    // so the radius used for the steps below is still defined.
    rc = g.resource->SetResolutionFactor(1.0f);
    if (IFXSUCCESS(rc)) {
        g.modelData->MarkBoundsDirty();
        IFXSphere bounds;
        if (IFXSUCCESS(g.modelData->GetBounds(&bounds))) sphere = bounds;
        rc = g.resource->SetResolutionFactor(0.0f);
    }
    if (IFXFAILURE(rc)) return rc;
    d.sphere[0] = sphere.x;
    d.sphere[1] = sphere.y;
    d.sphere[2] = sphere.z;
    d.sphere[3] = sphere.radius;
    rc = g.resource->GetResourceValue(&d.resourceValue);
    if (IFXFAILURE(rc)) return rc;
    // The steps depend on the quality and the model's radius. The same values are declared here
    // and kept in g.steps for the geometry blocks, so both must come from this one calculation.
    d.steps = W3dGeometrySteps(m_quality, sphere.radius);
    d.resolutionSteps = g.updateSet->fullResolution;
    g.steps = d.steps;
    return W3dQueueRecord(d, m_queue.Get(), W3D_BLOCK_MODEL_DECLARATION);
}

IFXResultCode CIFXModifierEncoder::WriteResolutionMap(Geometry& g) {
    // From here on meshes, resolution tables and record sets are paired by index, so differing
    // counts end the encoding.
    if (g.updateSet->GetMaterialCount() != g.meshes->GetMeshCount() ||
        g.updateSet->resolutionTables.size() != g.updateSet->recordSets.size())
        return IFX_E_UNDEFINED;
    try {
        // Fresh cursors for each mesh, all used later by WriteStep and WriteMeshChange.
        g.progress.assign(g.meshes->GetMeshCount(), MeshProgress{});
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    IFXPtr<IFXBitStream> s;
    IFXResultCode rc = IFXCreate(CLSID_CIFXBitStream, s);
    if (IFXSUCCESS(rc)) rc = s->WriteString(&m_name);
    for (uint32_t i = 0; i < g.updateSet->GetMaterialCount() && IFXSUCCESS(rc); ++i) {
        const std::vector<uint32_t>& table = g.updateSet->resolutionTables[i];
        // Each table entry gives the step of the update record at the same index. WriteStep and
        // WriteMeshChange index both with one cursor, so the lengths must match.
        if (table.size() != g.updateSet->recordSets[i].records.size()) return IFX_E_UNDEFINED;
        uint32_t previous = 0;
        for (uint32_t step : table) {
            // Steps are written as differences from the one before, starting from 0 for each mesh:
            // {3, 7, 12} goes out as 3, 4, 5. This takes tables in ascending order, since the
            // unsigned difference would wrap on a descent. Equal steps give 0.
            rc = s->WriteCompressedU32(1, step - previous);
            if (IFXFAILURE(rc)) break;
            previous = step;
        }
    }
    if (IFXSUCCESS(rc)) rc = s->WriteU32(0);
    if (IFXFAILURE(rc)) return rc;
    return W3dQueuePayload(s.Get(), m_queue.Get(), W3D_BLOCK_RESOLUTION_MAP, 0);
}

// Writes the number of steps, then for each step a count followed by that many updates of six
// values. Values 1 and 4 go out as plain words, the others as compressed ones.
IFXResultCode CIFXModifierEncoder::WriteNeighbourUpdates(Geometry& g) {
    IFXPtr<IFXBitStream> s;
    IFXResultCode rc = IFXCreate(CLSID_CIFXBitStream, s);
    const uint32_t steps = g.updateSet->fullResolution;
    if (IFXSUCCESS(rc)) rc = s->WriteString(&m_name);
    if (IFXSUCCESS(rc)) rc = s->WriteU32(steps);
    std::vector<W3dNeighbourUpdate> updates;
    for (uint32_t k = 0; k < steps && IFXSUCCESS(rc); ++k) {
        // The vector is reused between steps, so it is emptied first. With no update record it
        // stays empty and the step gets a count of 0.
        updates.clear();
        if (g.neighbours) {
            try {
                rc = g.neighbours->GetNeighbourUpdates(k, &updates);
            } catch (const std::bad_alloc&) {
                rc = IFX_E_OUT_OF_MEMORY;
            }
            if (IFXFAILURE(rc)) break;
        }
        rc = s->WriteCompressedU32(1, static_cast<uint32_t>(updates.size()));
        for (const W3dNeighbourUpdate& u : updates) {
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(2, u.values[0]);
            if (IFXSUCCESS(rc)) rc = s->WriteU32(u.values[1]);
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(3, u.values[2]);
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(4, u.values[3]);
            if (IFXSUCCESS(rc)) rc = s->WriteU32(u.values[4]);
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(5, u.values[5]);
        }
    }
    if (IFXSUCCESS(rc)) rc = s->WriteU32(0);
    if (IFXFAILURE(rc)) return rc;
    return W3dQueuePayload(s.Get(), m_queue.Get(), W3D_BLOCK_NEIGHBOUR_UPDATES, 0);
}

// Continues at g.step, where the previous block stopped, and writes up to the block's limit of
// steps. It sets last once full resolution has been reached.
IFXResultCode CIFXModifierEncoder::WriteGeometryBlock(Geometry& g, uint32_t block, bool* last) {
    const uint32_t full = g.updateSet->fullResolution;
    // The inner min keeps the subtraction from going below zero. With 1000 steps, 510 of them
    // written, block 3 gets min(511, 490) = 490.
    const uint32_t count = std::min(W3dProgressiveBlockLimit(block), full - std::min(g.step, full));
    W3dResolutionController controller;
    IFXResultCode rc = controller.InitAtZero(g.meshes, g.updateSet);
    IFXPtr<IFXBitStream> s;
    if (IFXSUCCESS(rc)) rc = IFXCreate(CLSID_CIFXBitStream, s);
    if (IFXSUCCESS(rc)) rc = s->WriteString(&m_name);
    if (IFXSUCCESS(rc)) rc = s->WriteU32(count);
    for (uint32_t i = 0; i < count && IFXSUCCESS(rc); ++i) {
        // The meshes and the neighbour data are brought to the same step before WriteStep reads
        // them, as one change refers to faces, vertices and adjacency together.
        controller.SetResolution(g.step);
        if (g.neighbours) g.neighbours->SetResolution(g.step);
        rc = WriteStep(g, s.Get());
        ++g.step;
    }
    // Both go back to 0, on failure too, since the next block sets up a new controller that starts
    // from there.
    controller.SetResolution(0);
    if (g.neighbours) g.neighbours->SetResolution(0);
    if (IFXSUCCESS(rc)) rc = s->WriteU32(0);
    if (IFXFAILURE(rc)) return rc;
    // Later blocks go later in the file; a priority that would pass 32 bits stays at the top, so
    // that the order holds.
    const uint64_t priority = static_cast<uint64_t>(block) * g.resource->GetPriority();
    rc = W3dQueuePayload(s.Get(), m_queue.Get(), W3D_BLOCK_PROGRESSIVE_GEOMETRY, static_cast<uint32_t>(std::min<uint64_t>(priority, 0xFFFFFFFFu)));
    *last = g.step >= full;
    return rc;
}

// Writes the changes due at the current step, mesh by mesh. A mesh with nothing due leaves no
// trace in the stream; the resolution map carries the same tables and so tells which steps concern
// which mesh.
IFXResultCode CIFXModifierEncoder::WriteStep(Geometry& g, IFXBitStream* s) {
    for (uint32_t j = 0; j < g.progress.size(); ++j) {
        const std::vector<uint32_t>& table = g.updateSet->resolutionTables[j];
        MeshProgress& p = g.progress[j];
        // Several changes can share a step, hence a loop: the table {0, 0, 2} gives two changes at
        // step 0, none at step 1 and one at step 2. It ends because WriteMeshChange moves
        // nextChange on whenever it succeeds.
        while (p.nextChange < table.size() && table[p.nextChange] <= g.step) {
            const IFXResultCode rc = WriteMeshChange(g, s, j);
            if (IFXFAILURE(rc)) return rc;
        }
    }
    return IFX_OK;
}

// Writes one update record in this order: three counts, the list of touched faces, new vertices,
// face updates, new faces. The later parts refer to faces by their place in that list and to
// vertices by small offsets, so the list has to come first.
IFXResultCode CIFXModifierEncoder::WriteMeshChange(Geometry& g, IFXBitStream* s, uint32_t j) {
    IFXVertexMesh* mesh = g.meshes->GetMesh(j);
    MeshProgress& p = g.progress[j];
    const W3dMeshUpdateRecordSet& set = g.updateSet->recordSets[j];
    const W3dMeshUpdateRecord& r = set.records[p.nextChange];
    // The sums are made in 64 bits so that large counts cannot wrap past the test. The loops below
    // read vertices, faces and entries up to exactly these ends.
    if (!mesh || uint64_t{p.vertexCount} + r.verticesAdded > mesh->GetVertexCapacity() ||
        uint64_t{p.faceCount} + r.facesAdded > mesh->GetFaceCapacity() ||
        uint64_t{p.nextEntry} + r.entryCount > set.entries.size())
        return IFX_E_INVALID_RANGE;
    const W3dMeshUpdateEntry* entries = set.entries.data() + p.nextEntry;
    const uint32_t attributes = mesh->GetAttributes();
    const uint32_t stride = mesh->GetStride();
    uint32_t* faces = mesh->GetFaces();
    // The counters in p move on while vertices and faces are written. These copies keep the state
    // from before the change, which the references are measured against.
    const uint32_t firstNew = p.vertexCount, faceStart = p.faceCount;

    IFXResultCode rc = s->WriteCompressedU32(1, r.verticesAdded);
    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(3, r.entryCount);
    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(2, r.facesAdded);

    std::vector<uint32_t> list;
    std::vector<Listed> usable;
    try {
        // One face can appear in several entries but is listed once: entries for faces 9, 4, 9, 12
        // give {4, 9, 12}. The sorted order serves the differences written below and the binary
        // search in the face updates.
        for (uint32_t e = 0; e < r.entryCount; ++e) list.push_back(entries[e].face);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        for (uint32_t i = 0; i < list.size(); ++i)
            if (list[i] < faceStart) usable.push_back({i, list[i]});
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(4, static_cast<uint32_t>(list.size()));
    for (uint32_t i = 0; i < list.size() && IFXSUCCESS(rc); ++i) {
        // The first face is written as it is and the rest as differences, with a context of 1024
        // plus the part of the face range still left. For the list {4, 9} and faceStart 10 that is
        // 4 under 1034, then 5 under 1030.
        if (i == 0)
            rc = s->WriteCompressedU32(1024 + faceStart, list[0]);
        else
            rc = s->WriteCompressedU32(1024 + faceStart - list[i - 1], list[i] - list[i - 1]);
    }

    // New vertices: each attribute against the nearest corner of the listed faces.
    for (uint32_t v = firstNew; v < firstNew + r.verticesAdded && IFXSUCCESS(rc); ++v) {
        // Shared by the attributes below, each of which searches anew. They mean something only
        // where found is true.
        uint32_t place = 0, corner = 0, vertex = 0;
        if (float* positions = (attributes & IFX_VERTEX_POSITION) ? mesh->GetPositions() : nullptr) {
            float* value = ModifierEncoderAt(positions, stride, v);
            // With no usable corner the position is predicted from the origin.
            float prediction[3] = {0, 0, 0};
            const bool found = NearestCorner(usable, faces, firstNew, positions, stride, 3, value, &place, &corner, &vertex);
            if (found)
                std::copy(ModifierEncoderAt(positions, stride, vertex),
                          ModifierEncoderAt(positions, stride, vertex) + 3, prediction);
            // The corner is 0 to 2, or 4 when there is no prediction from a listed face. The place
            // follows only in the first case, so this byte also tells whether to expect it.
            rc = s->WriteCompressedU8(6, static_cast<uint8_t>(found ? corner : 4));
            if (IFXSUCCESS(rc) && found) rc = s->WriteCompressedU32(5, place);
            if (IFXSUCCESS(rc)) rc = W3dWriteQuantised(s, 7, 8, value, prediction, 3, g.steps.position, value);
        }
        if (float* normals = (attributes & IFX_VERTEX_NORMAL) ? mesh->GetNormals() : nullptr; normals && IFXSUCCESS(rc)) {
            float* value = ModifierEncoderAt(normals, stride, v);
            // The fallback prediction for a normal is the z axis.
            float prediction[3] = {0, 0, 1};
            const bool found = NearestCorner(usable, faces, firstNew, normals, stride, 3, value, &place, &corner, &vertex);
            if (found)
                std::copy(ModifierEncoderAt(normals, stride, vertex), ModifierEncoderAt(normals, stride, vertex) + 3,
                          prediction);
            const W3dNormalCode code = W3dEncodeNormal(prediction, value, g.steps);
            rc = s->WriteCompressedU8(10, static_cast<uint8_t>(found ? corner : 4));
            if (IFXSUCCESS(rc) && found) rc = s->WriteCompressedU32(9, place);
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU8(11, code.signs);
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(12, code.cosine);
            // The context for the angle is worked out from the cosine, so the cosine has to be
            // written before it.
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(W3dNormalAngleContext(code.cosine, g.steps), code.angle);
            // The decoded normal replaces the exact one in the mesh. Later vertices are then
            // predicted from the value a reader can rebuild, and rounding errors do not add up
            // along a chain of predictions.
            W3dDecodeNormal(prediction, code, g.steps, value);
        }
        float* firstLayer = mesh->GetTextureCoordinates(0);
        for (uint32_t layer = 0; layer < IFXVertexTextureLayers(attributes) && IFXSUCCESS(rc); ++layer) {
            // The attributes announced this layer, so missing coordinates are an error rather than
            // a layer to skip.
            if (!mesh->GetTextureCoordinates(layer)) return IFX_E_INVALID_RANGE;
            // The search compares this layer's value with first-layer coordinates, so two layers
            // of one vertex can choose different corners. Without a corner the prediction is the
            // middle, (0.5, 0.5).
            float* value = ModifierEncoderAt(mesh->GetTextureCoordinates(layer), stride, v);
            float prediction[2] = {0.5f, 0.5f};
            // Every layer is predicted from the first layer's coordinates of the corners.
            const bool found = NearestCorner(usable, faces, firstNew, firstLayer, stride, 2, value, &place, &corner, &vertex);
            if (found)
                std::copy(ModifierEncoderAt(firstLayer, stride, vertex),
                          ModifierEncoderAt(firstLayer, stride, vertex) + 2, prediction);
            rc = s->WriteCompressedU8(14, static_cast<uint8_t>(found ? corner : 4));
            if (IFXSUCCESS(rc) && found) rc = s->WriteCompressedU32(15, place);
            if (IFXSUCCESS(rc)) rc = W3dWriteQuantised(s, 16, 17, value, prediction, 2, g.steps.textureCoordinate, value);
        }
        if (g.weights && IFXSUCCESS(rc)) {
            std::vector<W3dBoneWeight> weights;
            rc = g.weights->GetVertexWeights(j, v, &weights);
            if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(18, static_cast<uint32_t>(weights.size()));
            for (size_t w = 0; w < weights.size() && IFXSUCCESS(rc); ++w) {
                rc = s->WriteCompressedU32(19, weights[w].bone);
                // The first bone goes out with its index alone; a weight is written from the
                // second bone on.
                if (IFXSUCCESS(rc) && w > 0) {
                    // The weight is counted in quantisation steps and cut towards zero: 0.3 with a
                    // step of 0.125 is 2.4 and gives 2. Negative and NaN results become 0, and the
                    // upper limit keeps the conversion within 32 bits.
                    const double scaled = weights[w].weight / static_cast<double>(g.steps.weight);
                    const uint32_t count = scaled > 0 ? static_cast<uint32_t>(std::min(scaled, 4294967295.0)) : 0;
                    rc = s->WriteCompressedU32(20, count);
                }
            }
        }
        ++p.vertexCount;
    }

    // Face updates.
    const uint32_t newEnd = firstNew + r.verticesAdded;
    for (uint32_t e = 0; e < r.entryCount && IFXSUCCESS(rc); ++e) {
        const W3dMeshUpdateEntry& entry = entries[e];
        // The list was built from these same entries, so the search lands on the face itself and
        // not merely on its neighbour.
        const uint32_t place = static_cast<uint32_t>(std::lower_bound(list.begin(), list.end(), entry.face) - list.begin());
        rc = s->WriteCompressedU32(21, place);
        if (IFXSUCCESS(rc)) rc = s->WriteCompressedU8(22, static_cast<uint8_t>(entry.corner));
        if (IFXSUCCESS(rc)) {
            // A vertex added by this change is written as 1 plus its offset, leaving 0 to announce
            // a plain index. With firstNew 50 and three vertices added, vertex 51 becomes 2, while
            // vertex 20 becomes 0 followed by 20.
            if (entry.newVertex >= firstNew && entry.newVertex < newEnd) {
                rc = s->WriteCompressedU32(23, 1 + entry.newVertex - firstNew);
            } else {
                rc = s->WriteCompressedU32(23, 0);
                if (IFXSUCCESS(rc)) rc = s->WriteU32(entry.newVertex);
            }
        }
        // The old vertex is named by the corner that holds it, with 3 meaning none. For a face (7,
        // 9, 12) and old vertex 9 this is 1. A face not held before the change is not searched, so
        // its old vertex is written in full.
        uint32_t holder = 3;
        if (entry.face < faceStart)
            for (uint32_t c = 0; c < 3 && holder == 3; ++c)
                if (faces[static_cast<size_t>(entry.face) * 3 + c] == entry.oldVertex) holder = c;
        if (IFXSUCCESS(rc)) rc = s->WriteCompressedU8(24, static_cast<uint8_t>(holder));
        if (IFXSUCCESS(rc) && holder == 3) rc = s->WriteU32(entry.oldVertex);
    }

    // New faces: each corner by the cheapest reference, then the face's adjacency.
    const IFXFaceRecord* records = g.adjacency ? g.adjacency->GetFaceRecords(j) : nullptr;
    for (uint32_t f = faceStart; f < faceStart + r.facesAdded && IFXSUCCESS(rc); ++f) {
        for (uint32_t k = 0; k < 3 && IFXSUCCESS(rc); ++k) {
            // The byte in context 25 tells how the corner is given: 1 for a vertex of this change
            // plus its offset, 2 to 4 for a corner of a listed face plus its place and gap, 0 for
            // a plain index.
            const uint32_t e = faces[static_cast<size_t>(f) * 3 + k];
            if (e >= firstNew && e < newEnd) {
                rc = s->WriteCompressedU8(25, 1);
                if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(26, e - firstNew);
                continue;
            }
            bool found = false;
            uint32_t bestPlace = 0, bestCorner = 0, bestGap = 0;
            for (const Listed& l : usable)
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint32_t index = faces[static_cast<size_t>(l.face) * 3 + c];
                    // Only older vertices at or below the wanted index qualify, which keeps the
                    // gap from going negative. For index 20 and listed corners 17, 19 and 23 the
                    // choice is 19 with gap 1. On a tie the earlier corner stays.
                    if (index >= firstNew || index > e) continue;
                    if (!found || e - index < bestGap) {
                        found = true;
                        bestGap = e - index;
                        bestPlace = l.place;
                        bestCorner = c;
                    }
                }
            if (found) {
                rc = s->WriteCompressedU8(25, static_cast<uint8_t>(2 + bestCorner));
                if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(27, bestPlace);
                if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(28, bestGap);
            } else {
                rc = s->WriteCompressedU8(25, 0);
                if (IFXSUCCESS(rc)) rc = s->WriteU32(e);
            }
        }
        if (g.adjacency && IFXSUCCESS(rc)) {
            // Adjacency was declared for the model, so a new face without a record cannot be
            // written.
            if (!records || f >= g.adjacency->GetFaceRecordCount(j)) return IFX_E_INVALID_RANGE;
            const IFXFaceRecord& record = records[f];
            rc = s->WriteCompressedU8(29, record.extra);
            for (uint32_t edge = 0; edge < 3 && IFXSUCCESS(rc); ++edge) rc = s->WriteCompressedU8(30, record.flags[edge]);
            for (uint32_t edge = 0; edge < 3 && IFXSUCCESS(rc); ++edge) {
                const uint32_t M = record.mesh[edge], F = record.face[edge];
                // The neighbour's index is not below this face's own, so the distance upwards is
                // written: face 40 with neighbour 42 gives 2. The branches below may therefore
                // rely on F < f.
                if (F >= f) {
                    rc = s->WriteCompressedU8(31, 5);
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(32, M);
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(33, F - f);
                    continue;
                }
                // The neighbour reached first by walking around the edges of the listed faces.
                uint32_t bestPosition = 5, walkPlace = 0, walkCorner = 0;
                IFXAdjacencyIterator walk;
                // From each corner of each usable face the walk looks at up to five positions, the
                // starting face being position 0. A hit lowers bestPosition and with it the limit
                // for later walks: after a hit at position 3 they look at 0 to 2, so only a
                // strictly shorter walk replaces it.
                for (const Listed& l : usable)
                    for (uint32_t m = 0; m < 3; ++m) {
                        walk.Start(g.adjacency, j, l.face, m, 0);
                        for (uint32_t position = 0; position < bestPosition; ++position) {
                            if (walk.GetMesh() == M && walk.GetFace() == F) {
                                bestPosition = position;
                                walkPlace = l.place;
                                walkCorner = m;
                                break;
                            }
                            walk.Cross();
                        }
                    }
                // Kinds 0 to 2 are the corner where the walk started. The mesh is not written
                // here, because the walk itself leads to it.
                if (bestPosition < 5) {
                    rc = s->WriteCompressedU8(31, static_cast<uint8_t>(walkCorner));
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(34, walkPlace);
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(35, bestPosition);
                    continue;
                }
                // Else the listed face nearest below the neighbour's index; the kind names the
                // face's place, so only places that fit a byte can be named.
                bool below = false;
                uint32_t belowPlace = 0, belowGap = 0;
                // Places up to 249 qualify, as 6 + 249 = 255 fills the byte. For neighbour 30 and
                // listed faces 12 and 27 the second is taken, with gap 3. The comparison ignores
                // which mesh the neighbour is in, so the mesh is written as well.
                for (const Listed& l : usable)
                    if (l.face <= F && l.place <= 255 - 6 && (!below || F - l.face < belowGap)) {
                        below = true;
                        belowGap = F - l.face;
                        belowPlace = l.place;
                    }
                if (below) {
                    rc = s->WriteCompressedU8(31, static_cast<uint8_t>(6 + belowPlace));
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(32, M);
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(36, belowGap);
                } else {
                    // Kind 4 is the last resort and gives mesh and face index directly. F is below
                    // f here, and the context is built from that bound.
                    rc = s->WriteCompressedU8(31, 4);
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(32, M);
                    if (IFXSUCCESS(rc)) rc = s->WriteCompressedU32(1024 + f, F);
                }
            }
        }
        ++p.faceCount;
    }
    if (IFXFAILURE(rc)) return rc;
    // The change and entry cursors move together and only after a complete change, so the next
    // call finds the entries that belong to its record.
    ++p.nextChange;
    p.nextEntry += r.entryCount;
    return IFX_OK;
}

IFXResultCode CIFXWriterModel::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriter>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXQualitySetting>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXWriterModel::Initialize(IFXCoreServices* coreServices) {
    if (!coreServices) return IFX_E_INVALID_POINTER;
    // A second call is refused and the services given first are kept.
    if (m_coreServices) return IFX_E_ALREADY_INITIALIZED;
    m_coreServices.Reset(coreServices);
    return IFX_OK;
}

// Sets up an encoder for the entry and queues it; no block is made until GetNextBlock reaches that
// encoder. The entry must answer IFXModelDataSource.
IFXResultCode CIFXWriterModel::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    if (!entry || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXModelDataSource> source;
    IFXResultCode rc = IFXQuery(entry, source);
    if (IFXFAILURE(rc)) return rc;
    IFXPtr<IFXModifierEncoder> encoder;
    rc = IFXCreate(CLSID_CIFXModifierEncoder, encoder);
    if (IFXSUCCESS(rc)) rc = encoder->Initialize(source.Get(), name);
    // Without an explicit SetQuality the encoder keeps its own setting. A quality set later
    // reaches only the encoders made after it.
    if (IFXSUCCESS(rc) && m_qualitySet) rc = encoder->SetQuality(m_quality);
    if (IFXFAILURE(rc)) return rc;
    try {
        // The list grows by a hundred entries at a time.
        if (m_encoders.size() == m_encoders.capacity()) m_encoders.reserve(m_encoders.size() + 100);
        m_encoders.push_back(std::move(encoder));
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

// Takes one block from each encoder in turn, so the blocks of several models are interleaved.
// Starting at A, with two blocks in A and three in B, the order is A1, B1, A2, B2, B3. The call
// after that finds both finished and returns IFX_W_WRITER_DONE.
IFXResultCode CIFXWriterModel::GetNextBlock(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    *block = nullptr;
    for (;;) {
        for (size_t i = 0; i < m_encoders.size();) {
            uint32_t done = 0;
            // A failing query ends the clearing of finished encoders, not the call; the turn below
            // still takes place.
            if (IFXFAILURE(m_encoders[i]->IsDone(&done))) break;
            if (!done) {
                ++i;
                continue;
            }
            m_encoders.erase(m_encoders.begin() + static_cast<std::ptrdiff_t>(i));
            // Removing an encoder before the one whose turn is next shifts the rest down, so
            // m_next follows and nobody loses a turn. The index i stays, as the next encoder has
            // moved into its place.
            if (i < m_next) --m_next;
        }
        if (m_next >= m_encoders.size()) m_next = 0;
        if (m_encoders.empty()) return IFX_W_WRITER_DONE;
        IFXModifierEncoder* encoder = m_encoders[m_next].Get();
        // The turn passes on before the block is fetched, so an encoder that fails does not hold
        // up the others on later calls. The list is not empty here, which the modulo needs.
        m_next = (m_next + 1) % m_encoders.size();
        const IFXResultCode rc = encoder->GetNextBlock(block);
        // An encoder that had no block at all has finished; the next one serves this call.
        if (rc == IFX_E_QUEUE_EMPTY && !*block) continue;
        return rc;
    }
}

// The value is stored as given, and GetQuality returns it that way. The limit is applied in the
// encoder: 1500 is kept here but encoded as 1000.
IFXResultCode CIFXWriterModel::SetQuality(uint32_t quality) {
    m_quality = quality;
    m_qualitySet = true;
    return IFX_OK;
}

IFXResultCode CIFXWriterModel::GetQuality(uint32_t* quality) {
    if (!quality) return IFX_E_INVALID_POINTER;
    *quality = m_quality;
    return IFX_OK;
}
