/*
 * Has textures encode their images and hands out the resulting blocks one at a time. Write files
 * each encoded source in m_sources under the name given; GetNextBlock then walks that palette in
 * rounds, with m_served remembering whose turn was last. Initialize must come first, since it
 * makes the palette. Sources leave the palette as they run dry, and when no entry but the default
 * is left the drain ends.
 */
#include "w3d/CIFXWriterTexture.h"

#include "w3d/IFXTexture.h"

IFXResultCode CIFXWriterTexture::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXWriter>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXWriterTexture::Initialize(IFXCoreServices* coreServices) {
    if (!coreServices) return IFX_E_INVALID_POINTER;
    if (m_coreServices) return IFX_E_ALREADY_INITIALIZED;
    IFXPtr<IFXPalette> sources;
    IFXResultCode rc = IFXCreate(CLSID_CIFXPalette, sources);
    if (IFXSUCCESS(rc)) rc = sources->Initialize(5, 2);
    if (IFXFAILURE(rc)) return rc;
    // Both members are set only once the palette is ready, so after a failure Initialize can be
    // called again.
    m_coreServices.Reset(coreServices);
    m_sources = std::move(sources);
    return IFX_OK;
}

IFXResultCode CIFXWriterTexture::Write(IFXComponent* entry, const CIFXStringBuffer* name) {
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    if (!entry || !name) return IFX_E_INVALID_POINTER;
    IFXPtr<IFXTextureObject> texture;
    IFXResultCode rc = IFXQuery(entry, texture);
    uint32_t count = 0;
    if (IFXSUCCESS(rc)) rc = texture->GetImageSourceCount(&count);
    for (uint32_t i = 0; i < count && IFXSUCCESS(rc); ++i) {
        IFXPtr<IFXTextureImage> image;
        rc = texture->GetImageSource(i, image.Receive());
        if (IFXFAILURE(rc)) break;
        IFXPtr<IFXBlockSource> source;
        // A missing image, or one that does not offer IFXBlockSource, is passed over without
        // failing the texture.
        if (!image || IFXFAILURE(IFXQuery(image.Get(), source))) continue;
        rc = source->Encode();
        uint32_t id = 0;
        if (IFXSUCCESS(rc)) rc = m_sources->Add(name, &id);
        // A second source of the texture takes the entry of the first.
        if (IFXSUCCESS(rc)) rc = m_sources->SetResource(id, source.Get());
    }
    return rc;
}

IFXResultCode CIFXWriterTexture::GetNextBlock(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    *block = nullptr;
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    // With sources under ids 1 and 2, calls take 1, then 2, and when Next fails past the end they
    // start over through First.
    uint32_t id = m_served;
    IFXResultCode rc = m_sources->Next(&id);
    if (IFXFAILURE(rc)) rc = m_sources->First(&id);
    // The palette's default entry holds no source.
    if (IFXSUCCESS(rc) && id == 0) rc = m_sources->Next(&id);
    if (IFXFAILURE(rc)) {
        // Back to 0, so that a later drain begins a new round.
        m_served = 0;
        return IFX_W_WRITER_DONE;
    }
    m_served = id;
    IFXPtr<IFXBlockSource> source;
    rc = IFXGetResourceAs(m_sources.Get(), id, source);
    if (IFXFAILURE(rc)) return rc;
    // A texture's last block comes with IFX_W_LAST_BLOCK; a source with none left answers
    // IFX_E_QUEUE_EMPTY. Either way the texture has had its turn for this file.
    rc = source->GetNextBlock(block);
    if (rc == IFX_W_LAST_BLOCK || rc == IFX_E_QUEUE_EMPTY) m_sources->DeleteById(id);
    return rc;
}
