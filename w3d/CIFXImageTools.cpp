#include "w3d/CIFXImageTools.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/W3dBlockType.h"

namespace {

struct JpegFailure {};

// The library's error exit leaves the coding through an exception; its messages are dropped.
struct ErrorManager : jpeg_error_mgr {
    ErrorManager() {
        jpeg_std_error(this);
        error_exit = [](j_common_ptr) { throw JpegFailure(); };
        output_message = [](j_common_ptr) {};
    }
};

// A memory destination that doubles when the library fills it, so that no picture is too large
// for it (a fixed area would be overrun or cut).
struct GrowingDestination : jpeg_destination_mgr {
    std::vector<uint8_t>* bytes;

    GrowingDestination(std::vector<uint8_t>* out, size_t initial) : bytes(out) {
        bytes->resize(initial);
        next_output_byte = bytes->data();
        free_in_buffer = bytes->size();
        init_destination = [](j_compress_ptr) {};
        empty_output_buffer = [](j_compress_ptr cinfo) -> boolean {
            auto* self = static_cast<GrowingDestination*>(cinfo->dest);
            const size_t used = self->bytes->size();
            self->bytes->resize(used * 2);
            self->next_output_byte = self->bytes->data() + used;
            self->free_in_buffer = self->bytes->size() - used;
            return TRUE;
        };
        term_destination = [](j_compress_ptr cinfo) {
            auto* self = static_cast<GrowingDestination*>(cinfo->dest);
            self->bytes->resize(self->bytes->size() - self->free_in_buffer);
        };
    }
};

// Compressor that is always destroyed, however the coding ends.
struct Compressor {
    ErrorManager errors;
    jpeg_compress_struct info{};
    Compressor() {
        info.err = &errors;
        jpeg_create_compress(&info);
    }
    ~Compressor() { jpeg_destroy_compress(&info); }
};

IFXResultCode MakeBitStream(IFXPtr<IFXBitStream>& stream) { return IFXCreate(CLSID_CIFXBitStream, stream); }

}  // namespace

IFXResultCode CIFXLocalImageTools::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXImageTools>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

IFXResultCode CIFXLocalImageTools::CreateMoa(const IFXGUID&, void** out) {
    return IFXMakeComponent<CIFXLocalImageTools>(IFXImageTools::kIID, out);
}

IFXResultCode CIFXLocalImageTools::Initialize(uint32_t, IFXCoreServices* coreServices) {
    if (!coreServices) return IFX_E_INVALID_POINTER;
    m_coreServices = coreServices;
    return IFX_OK;
}

IFXResultCode CIFXLocalImageTools::EncodeJpeg(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t quality,
                                              std::vector<uint8_t>* out) {
    if (!rgb || !out) return IFX_E_INVALID_POINTER;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    try {
        Compressor compressor;
        jpeg_compress_struct& info = compressor.info;
        // Most pictures code to well under an eighth of their pixel bytes; the area doubles when not.
        GrowingDestination destination(out, std::min<size_t>(rowBytes * height / 8, size_t{16} << 20) + 4096);
        info.dest = &destination;
        info.image_width = width;
        info.image_height = height;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, static_cast<int>(std::min<uint32_t>(quality, 100)), TRUE);
        jpeg_start_compress(&info, TRUE);
        // The buffer's last row is the picture's top row, which JPEG codes first. The library
        // only reads the rows it is given.
        for (uint32_t row = height; row-- > 0;) {
            JSAMPROW line = const_cast<uint8_t*>(rgb + rowBytes * row);
            jpeg_write_scanlines(&info, &line, 1);
        }
        jpeg_finish_compress(&info);
    } catch (const JpegFailure&) {
        out->clear();
        return IFX_E_JPEG;
    } catch (const std::bad_alloc&) {
        out->clear();
        return IFX_E_OUT_OF_MEMORY;
    }
    return IFX_OK;
}

IFXResultCode CIFXLocalImageTools::PackChannel(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out) {
    if (!bytes || !out) return IFX_E_INVALID_POINTER;
    try {
        out->resize(compressBound(static_cast<uLong>(size)));
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    uLongf packed = static_cast<uLongf>(out->size());
    if (compress2(out->data(), &packed, bytes, static_cast<uLong>(size), 9) != Z_OK) {
        out->clear();
        return IFX_E_WRITE_FAILED;
    }
    out->resize(packed);
    out->shrink_to_fit();
    return IFX_OK;
}

IFXResultCode CIFXLocalImageTools::WriteTextureBlock(IFXDataBlockQueue* queue, const W3dImageDescriptor& part,
                                                     const std::vector<uint8_t>& coded, uint32_t priority) {
    IFXPtr<IFXBitStream> stream;
    IFXResultCode rc = MakeBitStream(stream);
    if (IFXSUCCESS(rc)) rc = stream->WriteString(&part.name);
    if (IFXSUCCESS(rc)) rc = stream->WriteU8(part.kind);
    if (IFXSUCCESS(rc) && part.kind == W3D_TEXTURE_ZLIB) {
        rc = stream->WriteU32(part.width);
        if (IFXSUCCESS(rc)) rc = stream->WriteU32(part.height);
        if (IFXSUCCESS(rc)) rc = stream->WriteU32(static_cast<uint32_t>(coded.size()));
    }
    IFXPtr<IFXDataBlock> block;
    if (IFXSUCCESS(rc)) rc = stream->GetDataBlock(block.Receive());
    if (IFXFAILURE(rc)) return rc;
    uint32_t header = 0;
    block->GetSize(&header);
    const uint64_t total = static_cast<uint64_t>(header) + coded.size();
    if (total > 0xFFFFFFFFull) return IFX_E_INVALID_RANGE;
    rc = block->SetSize(static_cast<uint32_t>(total));
    if (IFXFAILURE(rc)) return rc;
    uint8_t* data = nullptr;
    block->GetData(&data);
    if (!coded.empty()) std::memcpy(data + header, coded.data(), coded.size());
    block->SetBlockType(W3D_BLOCK_TEXTURE_DATA);
    block->SetPriority(priority);
    return queue->Append(block.Get());
}

IFXResultCode CIFXLocalImageTools::Compress(IFXDataBlockQueue* queue, W3dImageDescriptor* d, const uint8_t* pixels,
                                            uint32_t priority) {
    if (!queue || !d || !pixels) return IFX_E_INVALID_POINTER;

    IFXPtr<IFXBitStream> stream;
    IFXResultCode rc = MakeBitStream(stream);
    if (IFXSUCCESS(rc)) rc = stream->WriteString(&d->name);
    if (IFXSUCCESS(rc)) rc = stream->WriteU8(kW3dTextureDeclarationVersion);
    if (IFXSUCCESS(rc)) rc = stream->WriteU32(d->width);
    if (IFXSUCCESS(rc)) rc = stream->WriteU32(d->height);
    if (IFXSUCCESS(rc)) rc = stream->WriteU8(d->format);
    IFXPtr<IFXDataBlock> declaration;
    if (IFXSUCCESS(rc)) rc = stream->GetDataBlock(declaration.Receive());
    if (IFXFAILURE(rc)) return rc;
    declaration->SetBlockType(W3D_BLOCK_TEXTURE_DECLARATION);
    declaration->SetPriority(0);
    rc = queue->Append(declaration.Get());
    if (IFXFAILURE(rc)) return rc;

    // Split into a colour part and a single channel; sizes in 64 bits, so that a large face cannot
    // wrap them into a short buffer.
    const size_t pixelsCount = static_cast<size_t>(d->width) * d->height;
    const uint8_t* colour = nullptr;
    const uint8_t* channel = nullptr;
    std::vector<uint8_t> colourSplit, channelSplit;
    switch (d->format) {
        case 1:
            channel = pixels;
            break;
        case 3:
            colour = pixels;
            break;
        case 4:
            try {
                colourSplit.resize(pixelsCount * 3);
                channelSplit.resize(pixelsCount);
            } catch (const std::bad_alloc&) {
                return IFX_E_OUT_OF_MEMORY;
            }
            for (size_t i = 0; i < pixelsCount; ++i) {
                std::memcpy(&colourSplit[i * 3], pixels + i * 4, 3);
                channelSplit[i] = pixels[i * 4 + 3];
            }
            colour = colourSplit.data();
            channel = channelSplit.data();
            break;
        default:
            return IFX_E_UNSUPPORTED;
    }

    uint64_t codedTotal = 0;
    uint8_t firstKind = 0;
    if (colour) {
        W3dImageDescriptor part = *d;
        part.format = 3;
        part.kind = W3D_TEXTURE_JPEG;
        std::vector<uint8_t> jpeg;
        rc = EncodeJpeg(colour, d->width, d->height, d->quality, &jpeg);
        if (IFXSUCCESS(rc)) rc = WriteTextureBlock(queue, part, jpeg, priority);
        if (IFXFAILURE(rc)) return rc;
        codedTotal += jpeg.size();
        firstKind = W3D_TEXTURE_JPEG;
    }
    if (channel) {
        W3dImageDescriptor part = *d;
        part.format = 1;
        part.kind = W3D_TEXTURE_ZLIB;
        std::vector<uint8_t> packed;
        rc = PackChannel(channel, pixelsCount, &packed);
        if (IFXSUCCESS(rc)) rc = WriteTextureBlock(queue, part, packed, priority);
        if (IFXFAILURE(rc)) return rc;
        codedTotal += packed.size();
        if (!firstKind) firstKind = W3D_TEXTURE_ZLIB;
    }
    // The descriptor now describes the coded image.
    d->kind = firstKind;
    d->size = static_cast<uint32_t>(std::min<uint64_t>(codedTotal, 0xFFFFFFFFull));
    return IFX_OK;
}
