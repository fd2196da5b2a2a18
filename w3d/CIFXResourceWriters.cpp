/*
 * Turns palette entries for lights, materials and shaders into records and queues each record as a
 * block. Every Write first checks that the writer is initialized, then asks the entry for the
 * interface it needs, fills a record from the getters and passes it to QueueRecord. A record is
 * queued only once all its values were read, so a failing getter leaves no half-filled block. A
 * shader entry may head a chain, and each link gets its own block. The miscellaneous writer
 * accepts any entry and yields no block.
 */
#include "w3d/CIFXResourceWriters.h"

#include "w3d/IFXLightResource.h"
#include "w3d/IFXMaterialResource.h"
#include "w3d/W3dBlockType.h"

namespace {

// Shared by the writers' QueryInterface methods. It takes the concrete type, not a base pointer,
// so that IFXAnswer works on the class itself.
template <class T>
IFXResultCode Answer(T* self, const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriter>(self, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

}  // namespace

IFXResultCode CIFXWriterLight::QueryInterface(const IFXGUID& iid, void** out) { return Answer(this, iid, out); }

IFXResultCode CIFXWriterLight::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!IsInitialized()) return IFX_E_NOT_INITIALIZED;
    if (!entry || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXLightResource> light;
    IFXResultCode rc = IFXQuery(entry, light);
    if (IFXFAILURE(rc)) return rc;
    W3dLightResourceRecord record;
    record.name = name->ToString();
    record.type = static_cast<uint8_t>(light->GetType());
    record.flags = light->GetFlags();
    const IFXColor colour = light->GetColor();
    record.colour[0] = colour.r;
    record.colour[1] = colour.g;
    record.colour[2] = colour.b;
    // Of the light's getters used here this is the one that can fail; the others return their
    // value directly.
    rc = light->GetAttenuation(record.attenuation);
    if (IFXFAILURE(rc)) return rc;
    record.spotAngle = light->GetSpotAngle();
    record.reserved = 0.0f;
    return QueueRecord(record, W3D_BLOCK_LIGHT_RESOURCE);
}

IFXResultCode CIFXWriterMaterial::QueryInterface(const IFXGUID& iid, void** out) { return Answer(this, iid, out); }

IFXResultCode CIFXWriterMaterial::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!IsInitialized()) return IFX_E_NOT_INITIALIZED;
    if (!entry || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXMaterialResource> material;
    IFXResultCode rc = IFXQuery(entry, material);
    if (IFXFAILURE(rc)) return rc;
    W3dMaterialRecord record;
    record.name = name->ToString();
    // The colours and factors below are all read, whichever bits this word holds.
    record.attributes = material->GetAttributes();
    // The fourth value of every colour is written as 1.0, whatever the material keeps there.
    const auto colour = [&](IFXResultCode (IFXMaterialResource::*get)(IFXColor*), float* out4) {
        IFXColor c;
        // rc is shared by all the calls below: after the first failure the remaining getters are
        // skipped and that first code is kept. The colour is still copied out then, but the record
        // is dropped at the check after the last getter.
        if (IFXSUCCESS(rc)) rc = (material.Get()->*get)(&c);
        out4[0] = c.r, out4[1] = c.g, out4[2] = c.b, out4[3] = 1.0f;
    };
    colour(&IFXMaterialResource::GetAmbient, record.ambient);
    colour(&IFXMaterialResource::GetDiffuse, record.diffuse);
    colour(&IFXMaterialResource::GetSpecular, record.specular);
    colour(&IFXMaterialResource::GetEmission, record.emissive);
    if (IFXSUCCESS(rc)) rc = material->GetShininess(&record.shininess);
    if (IFXSUCCESS(rc)) rc = material->GetOpacity(&record.opacity);
    if (IFXSUCCESS(rc)) rc = material->GetExtraFactor(&record.extra);
    if (IFXFAILURE(rc)) return rc;
    record.zero = 0.0f;
    return QueueRecord(record, W3D_BLOCK_MATERIAL);
}

IFXResultCode CIFXWriterShader::QueryInterface(const IFXGUID& iid, void** out) { return Answer(this, iid, out); }

// Writes a lit texture shader, whose record names its material and textures by palette name
// instead of by id. It takes no chain index, unlike the records of the other kinds.
IFXResultCode CIFXWriterShader::WriteLitTexture(IFXSceneGraph* sceneGraph, IFXShaderLitTexture* shader,
                                                const std::string& name) {
    W3dLitTextureShaderRecord record;
    record.name = name;
    record.attributes = shader->GetFlags();
    record.second = shader->GetAlphaMask();
    IFXResultCode rc = IFX_OK;
    // Without this bit the material id is not looked up and the record keeps its initial material
    // name.
    if (record.attributes & kIFXShaderMaterial)
        rc = W3dPaletteName(sceneGraph, IFX_PALETTE_MATERIAL, shader->GetMaterialId(), &record.material);
    for (uint32_t layer = 0; layer < kIFXShaderLayers && IFXSUCCESS(rc); ++layer) {
        // Unused layers leave no gap in the record: with bits for layers 0 and 2 set,
        // record.layers holds two items, and the second is layer 2. The attribute word is what
        // tells which layer an item belongs to.
        if (!(record.attributes & IFXShaderLayerBit(layer))) continue;
        W3dShaderLayerRecord out;
        uint32_t texture = 0, function = 0, source = 0, mode = 0, repeat = 0;
        const float* transform = nullptr;
        const float* wrap = nullptr;
        rc = shader->GetTextureId(layer, &texture);
        if (IFXSUCCESS(rc)) rc = W3dPaletteName(sceneGraph, IFX_PALETTE_TEXTURE, texture, &out.texture);
        if (IFXSUCCESS(rc)) rc = shader->GetIntensity(layer, &out.intensity);
        if (IFXSUCCESS(rc)) rc = shader->GetTextureFunction(layer, &function);
        if (IFXSUCCESS(rc)) rc = shader->GetBlendSource(layer, &source);
        if (IFXSUCCESS(rc)) rc = shader->GetBlendConstant(layer, &out.constant);
        if (IFXSUCCESS(rc)) rc = shader->GetTextureMode(layer, &mode);
        if (IFXSUCCESS(rc)) rc = shader->GetTextureTransform(layer, &transform);
        if (IFXSUCCESS(rc)) rc = shader->GetWrapTransform(layer, &wrap);
        if (IFXSUCCESS(rc)) rc = shader->GetRepeat(layer, &repeat);
        // The two matrices come as pointers into the shader, so a successful call may still give
        // null; this must be caught before 16 floats are copied from each.
        if (IFXSUCCESS(rc) && (!transform || !wrap)) rc = IFX_E_INVALID_POINTER;
        if (IFXFAILURE(rc)) break;
        // The getters write 32-bit values, so they go into locals first and are then narrowed to
        // the record's byte fields.
        out.function = static_cast<uint8_t>(function);
        out.source = static_cast<uint8_t>(source);
        out.mode = static_cast<uint8_t>(mode);
        out.repeat = static_cast<uint8_t>(repeat);
        std::copy(transform, transform + 16, out.transform);
        std::copy(wrap, wrap + 16, out.wrap);
        record.layers.push_back(out);
    }
    if (IFXFAILURE(rc)) return rc;
    return QueueRecord(record, W3D_BLOCK_SHADER_LIT_TEXTURE);
}

namespace {

// The other kinds: the settings of the kind's interface after name, chain index and attributes.
template <class Settings>
IFXResultCode ComposeSettings(IFXShader* shader, const std::string& name, uint32_t index,
                              W3dShaderRecord<Settings>* record) {
    record->name = name;
    record->chainIndex = index;
    record->attributes = shader->GetFlags();
    // Decided at compile time: for a settings type without a kIID this block vanishes, and the
    // record keeps the settings it was constructed with.
    if constexpr (requires { Settings::kIID; }) {
        IFXPtr<IFXRecordSource<Settings>> source;
        const IFXResultCode rc = IFXQuery(shader, source);
        if (IFXFAILURE(rc)) return rc;
        return source->GetRecord(&record->settings);
    }
    return IFX_OK;
}

}  // namespace

// Picks the block type by asking the shader which interfaces it answers; the first match wins, so
// the order of the tests matters for a shader that answers several.
IFXResultCode CIFXWriterShader::WriteOne(IFXSceneGraph* sceneGraph, IFXShader* shader, const std::string& name,
                                         uint32_t index) {
    IFXPtr<IFXShaderLitTexture> litTexture;
    if (IFXSUCCESS(IFXQuery(shader, litTexture))) return WriteLitTexture(sceneGraph, litTexture.Get(), name);

    // The kinds in the order they are told apart.
    const auto answers = [&](const IFXGUID& iid) {
        void* out = nullptr;
        if (IFXFAILURE(shader->QueryInterface(iid, &out))) return false;
        // Only the yes or no is wanted, so the reference that QueryInterface added is given back
        // at once; otherwise each probe would leak one.
        static_cast<IFXComponent*>(out)->Release();
        return true;
    };
    // The first argument only carries the settings type for decltype; its value is not used.
    const auto write = [&](auto settings, uint32_t type) {
        W3dShaderRecord<decltype(settings)> record;
        const IFXResultCode rc = ComposeSettings(shader, name, index, &record);
        return IFXFAILURE(rc) ? rc : QueueRecord(record, type);
    };
    if (answers(W3dInkerShaderSettings::kIID)) return write(W3dInkerShaderSettings{}, W3D_BLOCK_SHADER_INKER);
    if (answers(W3dPainterShaderSettings::kIID)) return write(W3dPainterShaderSettings{}, W3D_BLOCK_SHADER_PAINTER);
    if (answers(W3dEngraverShaderSettings::kIID))
        return write(W3dEngraverShaderSettings{}, W3D_BLOCK_SHADER_ENGRAVER);
    if (answers(W3dNewsprintShaderSettings::kIID))
        return write(W3dNewsprintShaderSettings{}, W3D_BLOCK_SHADER_NEWSPRINT);
    if (answers(IID_IFXShaderParticle)) return write(W3dParticleShaderSettings{}, W3D_BLOCK_SHADER_PARTICLE);
    // An unknown kind is an error, not a skipped link, so it also ends the walk in Write.
    return IFX_E_UNSUPPORTED;
}

IFXResultCode CIFXWriterShader::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!IsInitialized()) return IFX_E_NOT_INITIALIZED;
    if (!entry || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXShader> shader;
    IFXResultCode rc = IFXQuery(entry, shader);
    // Whatever the query's own code was, an entry that is no shader is reported as unsupported;
    // the light and material writers pass the code through.
    if (IFXFAILURE(rc)) return IFX_E_UNSUPPORTED;
    IFXPtr<IFXSceneGraph> sceneGraph;
    rc = GetSceneGraph(sceneGraph);
    if (IFXFAILURE(rc)) return rc;
    const std::string text = name->ToString();
    // Walks the chain with a running index, so three linked shaders get 0, 1 and 2. The chain ends
    // when GetNextShader succeeds with null; if it fails, the loop stops as well and its code is
    // returned.
    for (uint32_t index = 0; shader && IFXSUCCESS(rc); ++index) {
        rc = WriteOne(sceneGraph.Get(), shader.Get(), text, index);
        if (IFXFAILURE(rc)) break;
        // A separate pointer keeps the current shader held until the call that reads its link has
        // returned.
        IFXPtr<IFXShader> next;
        rc = shader->GetNextShader(next.Receive());
        shader = std::move(next);
    }
    return rc;
}

IFXResultCode CIFXWriterMisc::QueryInterface(const IFXGUID& iid, void** out) { return Answer(this, iid, out); }

IFXResultCode CIFXWriterMisc::Initialize(IFXCoreServices* coreServices) {
    if (!coreServices) return IFX_E_INVALID_POINTER;
    m_coreServices.Reset(coreServices);
    return IFX_OK;
}

// Success with a null block tells the caller that there is nothing to fetch.
IFXResultCode CIFXWriterMisc::GetNextBlock(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    *block = nullptr;
    return IFX_OK;
}
