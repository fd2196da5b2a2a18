/*
 * Moves one texture image between two forms: raw pixels in a texture map and coded blocks in a
 * queue. SetImage fills the map, SetCompressed codes it and shrinks the map to a placeholder,
 * GetImage reads the form that is held, and GetNextBlock hands out blocks from an output queue
 * that Encode rebuilds. Three flags steer this: m_newerPixels says the map is ahead of the encoded
 * queue, m_pixelsDropped that only the blocks are kept, m_rebuildOutput that the output queue must
 * be made again. Initialize has to precede coding, since it supplies the queues and the core
 * services.
 */
#include "w3d/CIFXTextureImageSource.h"

#include <cstring>

#include "w3d/CIFXTextureMap.h"
#include "w3d/CIFXTextureObject.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXImageTools.h"
#include "w3d/IFXMemory.h"

namespace {

enum : uint32_t { kWidth = 1, kHeight = 2, kFormat = 3, kOriginalWidth = 4, kOriginalHeight = 5, kKeepCompressed = 6 };

constexpr IFXPropertyDescriptor kSourceProperties[] = {
    {"width", kWidth, 4, IFX_PROPERTY_NUMBER, 0},
    {"height", kHeight, 4, IFX_PROPERTY_NUMBER, 0},
    {"format", kFormat, 1, IFX_PROPERTY_BYTE, 4},
    {"originalwidth", kOriginalWidth, 4, IFX_PROPERTY_NUMBER, 0},
    {"originalheight", kOriginalHeight, 4, IFX_PROPERTY_NUMBER, 0},
    {"keepcompressed", kKeepCompressed, 4, IFX_PROPERTY_FLAG, 1},
};

}  // namespace

// The map is made here but the queues only in Initialize, so SetImage can already store pixels
// before Initialize has run.
CIFXTextureImageSource::CIFXTextureImageSource() : CIFXPropertiesImpl(kSourceProperties), m_create(IFXCreateComponent) {
    IFXCreate(CLSID_CIFXTextureMap, m_map);
}

IFXResultCode CIFXTextureImageSource::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXTextureImage>(this, iid, out)) return IFX_OK;
    if (iid == IFXTextureImage::kIIDAlt1 || iid == IFXTextureImage::kIIDAlt2)
        return IFXGrant<IFXTextureImage>(this, out);
    // Under this id the caller gets only the base component interface, reached by way of
    // IFXTextureImage.
    if (iid == IID_IFXTextureRenderer) return IFXGrant<IFXComponent>(static_cast<IFXTextureImage*>(this), out);
    if (IFXAnswer<IFXServicesInit>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXBlockSource>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXMarkable>(this, iid, out)) return IFX_OK;
    if (IFXAnswer<IFXPropertySet>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXTextureImageSource::Initialize(IFXCoreServices* coreServices) {
    if (!coreServices) return IFX_E_INVALID_POINTER;
    if (m_initialized) return IFX_E_ALREADY_INITIALIZED;
    // The scene graph owns this texture through the core services; holding the root here would
    // keep the whole scene alive in a cycle, so the forwarding reference is kept when there is one.
    IFXPtr<IFXCoreServices> services;
    if (IFXFAILURE(coreServices->GetReference(services.Receive()))) services.Reset(coreServices);
    // Both queues are built in locals and moved into the members once both exist, so a failed
    // Initialize leaves the object as it was and can be tried again.
    IFXPtr<IFXDataBlockQueue> encoded, output;
    IFXResultCode rc = m_create(CLSID_CIFXDataBlockQueue, IFXDataBlockQueue::kIID, encoded.ReceiveAny());
    if (IFXSUCCESS(rc)) rc = m_create(CLSID_CIFXDataBlockQueue, IFXDataBlockQueue::kIID, output.ReceiveAny());
    if (IFXFAILURE(rc)) return rc;
    m_coreServices = std::move(services);
    m_encoded = std::move(encoded);
    m_output = std::move(output);
    m_initialized = true;
    return IFX_OK;
}

// The null tests matter because SetImage may call this before Initialize has made the queues.
void CIFXTextureImageSource::ClearQueues() {
    if (m_encoded) m_encoded->Clear();
    if (m_output) m_output->Clear();
}

IFXResultCode CIFXTextureImageSource::SetImage(const W3dImageDescriptor* descriptor, const uint8_t* pixels) {
    if (!descriptor || !pixels) return IFX_E_INVALID_POINTER;
    if (!m_map) return IFX_E_OUT_OF_MEMORY;
    // The pixel bytes are read by the declared size: a size that is not width x height x format
    // would read past the caller's buffer or leave the map short, so it is refused outright.
    IFXResultCode rc = CIFXTextureMap::CheckShape(descriptor->width, descriptor->height, descriptor->format);
    if (IFXFAILURE(rc)) return rc;
    // A 2 x 2 image in format 3 must declare exactly 2 * 2 * 3 = 12 bytes. Widening the first
    // factor keeps the whole product in 64 bits.
    const uint64_t expected = static_cast<uint64_t>(descriptor->width) * descriptor->height * descriptor->format;
    if (descriptor->size != expected) return IFX_E_INVALID_RANGE;

    rc = m_name.Assign(&descriptor->name);
    if (IFXFAILURE(rc)) return rc;
    m_size = descriptor->size;
    m_quality = descriptor->quality;
    m_kind = descriptor->kind;
    // Written straight to the table and not through SetProperty, which would convert the old
    // pixels to each new value in turn before the new ones arrive.
    m_properties.SetNumber(kWidth, descriptor->width);
    m_properties.SetNumber(kHeight, descriptor->height);
    m_properties.SetNumber(kFormat, descriptor->format);
    m_properties.SetNumber(kOriginalWidth, descriptor->width);
    m_properties.SetNumber(kOriginalHeight, descriptor->height);
    rc = m_map->Allocate(descriptor->width, descriptor->height, descriptor->format);
    uint8_t* data = nullptr;
    if (IFXSUCCESS(rc)) rc = m_map->GetData(&data);
    if (IFXSUCCESS(rc)) std::memcpy(data, pixels, descriptor->size);
    m_pixelsDropped = false;
    // The blocks coded so far no longer match the map, so the next SetCompressed(1) or Encode has
    // to code from the map again.
    m_newerPixels = true;
    m_rebuildOutput = true;
    if (IFXSUCCESS(rc)) ClearQueues();
    return rc;
}

// Copies the map into a new buffer that the caller must free with IFXDeallocate, and describes it
// from the properties and the stored name, quality and kind.
IFXResultCode CIFXTextureImageSource::CopyOut(W3dImageDescriptor* descriptor, uint8_t** pixels) {
    const uint32_t width = m_properties.GetNumber(kWidth), height = m_properties.GetNumber(kHeight);
    const uint32_t format = m_properties.GetNumber(kFormat);
    if (format != 1 && format != 3 && format != 4) return IFX_E_UNSUPPORTED;
    const uint64_t size = static_cast<uint64_t>(width) * height * format;
    if (size > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    uint8_t* data = nullptr;
    uint32_t held = 0;
    // The shape comes from the properties but the bytes from the map, so the map must hold at
    // least that many. A 4 x 4 image in format 1 needs 16 bytes; a map shrunk to 1 byte by
    // SetCompressed is answered with IFX_E_NO_PIXELS instead of being read past its end.
    if (IFXFAILURE(m_map->GetData(&data)) || IFXFAILURE(m_map->GetSize(&held)) || held < size) return IFX_E_NO_PIXELS;
    auto* copy = static_cast<uint8_t*>(IFXAllocate(static_cast<size_t>(size)));
    if (!copy) return IFX_E_OUT_OF_MEMORY;
    std::memcpy(copy, data, static_cast<size_t>(size));
    // The name is the last step that can fail, so it comes before the other fields and *pixels are
    // written; on failure the copy is freed and *pixels stays untouched.
    const IFXResultCode rc = descriptor->name.Assign(&m_name);
    if (IFXFAILURE(rc)) {
        IFXDeallocate(copy);
        return rc;
    }
    descriptor->width = width;
    descriptor->height = height;
    descriptor->size = static_cast<uint32_t>(size);
    descriptor->format = static_cast<uint8_t>(format);
    descriptor->quality = m_quality;
    descriptor->kind = m_kind;
    *pixels = copy;
    return IFX_OK;
}

IFXResultCode CIFXTextureImageSource::GetImage(W3dImageDescriptor* descriptor, uint8_t** pixels) {
    if (!descriptor || !pixels) return IFX_E_INVALID_POINTER;
    // With only the coded blocks kept, the image comes from them; the source stays compressed.
    if (m_pixelsDropped) return Decode(descriptor, pixels);
    return CopyOut(descriptor, pixels);
}

IFXResultCode CIFXTextureImageSource::Decode(W3dImageDescriptor* descriptor, uint8_t** pixels) {
    if (!m_coreServices) return IFX_E_NOT_INITIALIZED;
    IFXPtr<IFXImageTools> tools;
    IFXResultCode rc = m_coreServices->GetImageTools(IFXImageTools::kIID, tools.ReceiveAny());
    // Decoding takes the blocks of a copy of the queue: the encoded queue keeps them.
    IFXPtr<IFXDataBlockQueue> blocks;
    if (IFXSUCCESS(rc)) rc = m_encoded->Clone(blocks.Receive());
    if (IFXSUCCESS(rc)) rc = tools->Decompress(blocks.Get(), descriptor, pixels);
    if (IFXFAILURE(rc)) return rc;
    // Quality and kind are taken from the members, over anything Decompress may have left in the
    // descriptor.
    descriptor->quality = m_quality;
    descriptor->kind = m_kind;
    return IFX_OK;
}

// Decodes into a temporary buffer, copies that into the map and marks the pixels as kept again. If
// any step up to the copy fails, m_pixelsDropped stays set and GetImage goes on decoding the
// blocks.
IFXResultCode CIFXTextureImageSource::RestorePixels() {
    W3dImageDescriptor decoded;
    uint8_t* pixels = nullptr;
    IFXResultCode rc = Decode(&decoded, &pixels);
    if (IFXFAILURE(rc)) return rc;
    rc = m_map->Allocate(decoded.width, decoded.height, decoded.format);
    uint8_t* data = nullptr;
    if (IFXSUCCESS(rc)) rc = m_map->GetData(&data);
    if (IFXSUCCESS(rc)) std::memcpy(data, pixels, decoded.size);
    // Freed before rc is tested, so the temporary buffer is released on success and on failure
    // alike.
    IFXDeallocate(pixels);
    if (IFXFAILURE(rc)) return rc;
    // The blocks are the image: they stay what the next file gets.
    m_pixelsDropped = false;
    // The blocks carry the shape that was coded, while width, height or format may have been set
    // since; this brings the map to the current properties.
    m_map->Convert(m_properties.GetNumber(kWidth), m_properties.GetNumber(kHeight), m_properties.GetNumber(kFormat));
    return IFX_OK;
}

// Codes a copy of the map's pixels into a queue that both callers have just cleared. Compress gets
// the descriptor by address and may change it, so name, size, quality and kind are read back from
// it afterwards.
IFXResultCode CIFXTextureImageSource::EncodeInto(IFXDataBlockQueue* queue) {
    IFXPtr<IFXImageTools> tools;
    IFXResultCode rc = m_coreServices->GetImageTools(IFXImageTools::kIID, tools.ReceiveAny());
    if (IFXFAILURE(rc)) return rc;
    W3dImageDescriptor descriptor;
    uint8_t* pixels = nullptr;
    rc = CopyOut(&descriptor, &pixels);
    if (IFXFAILURE(rc)) return rc;
    rc = tools->Compress(queue, &descriptor, pixels, m_mark.priority);
    IFXDeallocate(pixels);
    if (IFXFAILURE(rc)) return rc;
    m_name = std::move(descriptor.name);
    m_size = descriptor.size;
    m_quality = descriptor.quality;
    m_kind = descriptor.kind;
    return IFX_OK;
}

// State 1 codes the pixels and drops them, state 0 decodes them back into the map if they were
// dropped, and other states are refused. Coding is skipped while the blocks are current, so two
// successful calls in a row with state 1 code the image once.
IFXResultCode CIFXTextureImageSource::SetCompressed(uint32_t state) {
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    if (state == 0) {
        m_properties.SetNumber(kKeepCompressed, 0);
        m_compressed = false;
        return m_pixelsDropped ? RestorePixels() : IFX_OK;
    }
    if (state != 1) return IFX_E_UNSUPPORTED;
    m_properties.SetNumber(kKeepCompressed, 1);
    if (m_newerPixels) {
        m_encoded->Clear();
        const IFXResultCode rc = EncodeInto(m_encoded.Get());
        m_newerPixels = false;
        if (IFXFAILURE(rc)) return rc;
    }
    // The map stays usable but holds a single byte. The properties are left alone and keep the
    // sides of the real image, which RestorePixels needs later.
    m_map->Allocate(1, 1, 1);
    m_pixelsDropped = true;
    m_rebuildOutput = true;
    m_compressed = true;
    return IFX_OK;
}

IFXResultCode CIFXTextureImageSource::IsCompressed(uint32_t* state) {
    if (!state) return IFX_E_INVALID_POINTER;
    *state = m_compressed ? 1 : 0;
    return IFX_OK;
}

// Prepares the output queue for one pass over the blocks and does nothing while the present one is
// still good. m_rebuildOutput is cleared only at the end, so after a failure the next call starts
// over.
IFXResultCode CIFXTextureImageSource::Encode() {
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    if (!m_rebuildOutput) return IFX_OK;
    m_output->Clear();
    if (m_newerPixels) {
        // m_newerPixels stays set, because the blocks go to the output queue and the encoded queue
        // is still behind the map.
        const IFXResultCode rc = EncodeInto(m_output.Get());
        if (IFXFAILURE(rc)) return rc;
    } else {
        IFXPtr<IFXDataBlockQueue> copy;
        // The pass works on a clone, which leaves the encoded queue whole for later decoding and
        // later passes.
        const IFXResultCode rc = m_encoded->Clone(copy.Receive());
        if (IFXFAILURE(rc)) return rc;
        m_output = std::move(copy);
    }
    m_rebuildOutput = false;
    return IFX_OK;
}

IFXResultCode CIFXTextureImageSource::GetNextBlock(IFXDataBlock** block) {
    if (!block) return IFX_E_INVALID_POINTER;
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    // With dropped pixels Encode is called for each block, but it returns at once while
    // m_rebuildOutput is false, so a pass under way is not restarted.
    if (m_pixelsDropped || m_rebuildOutput || !m_output) {
        const IFXResultCode rc = Encode();
        if (IFXFAILURE(rc)) return rc;
    }
    const IFXResultCode rc = m_output->GetNext(block);
    // The set is complete: the next writer of the file starts it again.
    if (rc == IFX_W_LAST_BLOCK || rc == IFX_E_QUEUE_EMPTY) m_rebuildOutput = true;
    return rc;
}

// Coding runs to its end inside Encode or SetCompressed, so there is no pending work to report and
// the answer is 1 once initialized.
IFXResultCode CIFXTextureImageSource::IsDone(uint32_t* done) {
    if (!done) return IFX_E_INVALID_POINTER;
    if (!m_initialized) return IFX_E_NOT_INITIALIZED;
    *done = 1;
    return IFX_OK;
}

IFXResultCode CIFXTextureImageSource::SetProperty(uint32_t id, uint32_t size, const void* value) {
    const IFXResultCode rc = m_properties.Set(id, size, value);
    if (IFXFAILURE(rc)) return rc;
    if (id == kWidth || id == kHeight || id == kFormat) m_newerPixels = true;
    // Each call resamples at once: taking a held 4 x 4 image to 2 x 2 needs two calls and passes
    // through 2 x 4.
    if (m_map)
        m_map->Convert(m_properties.GetNumber(kWidth), m_properties.GetNumber(kHeight),
                       m_properties.GetNumber(kFormat));
    return IFX_OK;
}
