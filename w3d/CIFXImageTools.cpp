/*
 * Turns pixel buffers into texture blocks on a queue and back. Compress appends a declaration,
 * then a JPEG block for the colour and a zlib block for the single channel, as the format needs: 1
 * is a channel, 3 is colour, 4 is both. Decompress takes such a sequence off a queue, checks each
 * block against the declaration and joins the parts in a newly allocated buffer. Pixel buffers
 * hold the picture's top row last and JPEG codes it first, so both JPEG directions flip the rows.
 */
#include "w3d/CIFXImageTools.h"

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "w3d/IFXBitStream.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXMemory.h"
#include "w3d/W3dBlockType.h"

namespace {

// libjpeg leaves a coding that fails through its error exit, which jumps back to the setjmp of the
// function that runs the library (no C++ frame lies between them); its messages are dropped. The
// coder lives with that function's caller, so what the library changed in it survives the jump.
struct JpegCoder {
    jpeg_error_mgr errors;
    std::jmp_buf exit;
    // Tells the error branch of RunCompress whether memory ran out or the library itself failed,
    // as both arrive by the same jump.
    bool outOfMemory;
    std::vector<uint8_t>* bytes;  // the growing destination's area
    jpeg_destination_mgr destination;
    jpeg_compress_struct compress;
    jpeg_decompress_struct decompress;
};

// Works from inside library callbacks because PrepareErrors stores the coder in client_data, which
// the library's create calls preserve.
JpegCoder* CoderOf(j_common_ptr info) { return static_cast<JpegCoder*>(info->client_data); }

// The library expects its error exit not to return, so this has to jump.
void JpegErrorExit(j_common_ptr info) { std::longjmp(CoderOf(info)->exit, 1); }
void JpegSilence(j_common_ptr) {}
// A warning of damaged data ends a decoding too: a stream cut short would otherwise come out with
// grey rows and only a warning.
void JpegWarning(j_common_ptr info, int level) {
    // Negative levels are warnings of damaged data; the others are trace messages and are ignored.
    if (level < 0) JpegErrorExit(info);
}

// `warningsFail`: warnings of damaged data end the coding too (for decoding).
void PrepareErrors(JpegCoder* coder, jpeg_common_struct* info, bool warningsFail) {
    // Fills in the whole table of default handlers, so the replacements have to come after it. All
    // of this precedes the create call, which can already fail through error_exit.
    info->err = jpeg_std_error(&coder->errors);
    info->client_data = coder;
    coder->errors.error_exit = JpegErrorExit;
    coder->errors.output_message = JpegSilence;
    if (warningsFail) coder->errors.emit_message = JpegWarning;
}

// Turns a failed allocation into a result, so that no C++ exception passes through the library's C
// frames.
bool Resize(std::vector<uint8_t>* bytes, size_t size) {
    try {
        bytes->resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A memory destination that doubles when the library fills it, so that no picture is too large
// for it (a fixed area would be overrun or cut). Memory that cannot be had ends the coding through
// the error exit.
void DestinationStart(j_compress_ptr) {}
boolean DestinationFull(j_compress_ptr info) {
    JpegCoder* coder = CoderOf(reinterpret_cast<j_common_ptr>(info));
    // The library calls this when the area is full, so all of it counts as used. An area of 4096
    // bytes becomes 8192, and writing goes on at offset 4096 with 4096 free. Doubling needs a
    // start above zero, which EncodeJpeg provides.
    const size_t used = coder->bytes->size();
    if (!Resize(coder->bytes, used * 2)) {
        coder->outOfMemory = true;
        JpegErrorExit(reinterpret_cast<j_common_ptr>(info));
    }
    // Taken afresh from data(), because the resize may have moved the area.
    coder->destination.next_output_byte = coder->bytes->data() + used;
    coder->destination.free_in_buffer = coder->bytes->size() - used;
    return TRUE;
}
void DestinationEnd(j_compress_ptr info) {
    JpegCoder* coder = CoderOf(reinterpret_cast<j_common_ptr>(info));
    // Cuts off the unused tail: 8192 bytes with 3000 free leave a stream of 5192. Shrinking
    // allocates nothing, so no exception can arise here.
    coder->bytes->resize(coder->bytes->size() - coder->destination.free_in_buffer);
}

IFXResultCode RunCompress(JpegCoder* c, const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t quality) {
    PrepareErrors(c, reinterpret_cast<jpeg_common_struct*>(&c->compress), false);
    // A library error returns here a second time with a nonzero value. The branch uses just the
    // parameter c, which is not changed after setjmp and so still has its value.
    if (setjmp(c->exit)) {
        jpeg_destroy_compress(&c->compress);
        return c->outOfMemory ? IFX_E_OUT_OF_MEMORY : IFX_E_JPEG;
    }
    jpeg_create_compress(&c->compress);
    c->destination.next_output_byte = c->bytes->data();
    c->destination.free_in_buffer = c->bytes->size();
    c->destination.init_destination = DestinationStart;
    c->destination.empty_output_buffer = DestinationFull;
    c->destination.term_destination = DestinationEnd;
    // Set after the create call, which clears the structure apart from the error table and
    // client_data.
    c->compress.dest = &c->destination;
    c->compress.image_width = width;
    c->compress.image_height = height;
    c->compress.input_components = 3;
    c->compress.in_color_space = JCS_RGB;
    // Derives its defaults from in_color_space, so the input fields above have to be set before
    // it.
    jpeg_set_defaults(&c->compress);
    // Capped before the cast, so that a huge unsigned value cannot turn into a negative quality.
    jpeg_set_quality(&c->compress, static_cast<int>(std::min<uint32_t>(quality, 100)), TRUE);
    jpeg_start_compress(&c->compress, TRUE);
    // The buffer's last row is the picture's top row, which JPEG codes first. The library only
    // reads the rows it is given.
    const size_t rowBytes = size_t{width} * 3;
    // The test comes before the decrement takes effect, so the unsigned counter stops cleanly:
    // height 2 gives rows 1 and 0, height 0 gives none.
    for (uint32_t row = height; row-- > 0;) {
        JSAMPROW line = const_cast<uint8_t*>(rgb + rowBytes * row);
        jpeg_write_scanlines(&c->compress, &line, 1);
    }
    jpeg_finish_compress(&c->compress);
    jpeg_destroy_compress(&c->compress);
    return IFX_OK;
}

// Decodes into the caller's area of width x height red-green-blue pixels, the picture's top row
// last (the order of the pixel buffers).
IFXResultCode RunDecompress(JpegCoder* c, const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                            uint8_t* rgb) {
    PrepareErrors(c, reinterpret_cast<jpeg_common_struct*>(&c->decompress), true);
    if (setjmp(c->exit)) {
        jpeg_destroy_decompress(&c->decompress);
        return IFX_E_JPEG;
    }
    jpeg_create_decompress(&c->decompress);
    jpeg_mem_src(&c->decompress, data, static_cast<unsigned long>(size));
    IFXResultCode rc = IFX_E_JPEG;
    // The size in the stream has to match the caller's, since the rows are written into an area
    // measured for width x height pixels.
    if (jpeg_read_header(&c->decompress, TRUE) == JPEG_HEADER_OK && c->decompress.image_width == width &&
        c->decompress.image_height == height) {
        // Reading the header sets a default output colour space, so this choice goes between the
        // header and the start of decoding.
        c->decompress.out_color_space = JCS_RGB;
        jpeg_start_decompress(&c->decompress);
        // The row length below counts on three bytes per pixel.
        if (c->decompress.output_components == 3) {
            const size_t rowBytes = size_t{width} * 3;
            while (c->decompress.output_scanline < height) {
                // output_scanline is the next row from the top. With height 4, row 0 goes to the
                // buffer's row 3 and row 3 to the buffer's row 0.
                JSAMPROW line = rgb + rowBytes * (height - 1 - c->decompress.output_scanline);
                jpeg_read_scanlines(&c->decompress, &line, 1);
            }
            jpeg_finish_decompress(&c->decompress);
            rc = IFX_OK;
        }
    }
    // Destroying is valid in whatever state decoding stopped, so the mismatch paths need no finish
    // call.
    jpeg_destroy_decompress(&c->decompress);
    return rc;
}

IFXResultCode MakeBitStream(IFXPtr<IFXBitStream>& stream) { return IFXCreate(CLSID_CIFXBitStream, stream); }

}  // namespace

IFXResultCode CIFXLocalImageTools::QueryInterface(const IFXGUID& iid, void** out) {
    if (!out) return IFX_E_INVALID_POINTER;
    if (IFXAnswer<IFXImageTools>(this, iid, out)) return IFX_OK;
    return IFXRefuse(out);
}

// Ignores the class id it is given and asks for the image tools interface.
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
    // Most pictures code to well under an eighth of their pixel bytes; the area doubles when not.
    const size_t rowBytes = size_t{width} * 3;
    out->clear();
    // An eighth of the pixel bytes, at most 16 MiB, plus 4096: a 256 x 256 picture starts with
    // 196608 / 8 + 4096 = 28672 bytes. The added 4096 keeps the area of a tiny picture from being
    // empty, which doubling could not enlarge.
    if (!Resize(out, std::min<size_t>(rowBytes * height / 8, size_t{16} << 20) + 4096)) return IFX_E_OUT_OF_MEMORY;
    // Zeroed, so outOfMemory starts false and the error branch can destroy a structure whose
    // creation failed.
    JpegCoder coder{};
    coder.bytes = out;
    const IFXResultCode rc = RunCompress(&coder, rgb, width, height, quality);
    // The caller gets no part of a stream that broke off.
    if (IFXFAILURE(rc)) out->clear();
    return rc;
}

// The caller's rgb area has to hold width x height x 3 bytes. On failure some of its rows may
// already be written.
IFXResultCode CIFXLocalImageTools::DecodeJpeg(const uint8_t* jpeg, size_t size, uint32_t width, uint32_t height,
                                              uint8_t* rgb) {
    if (!jpeg || !rgb) return IFX_E_INVALID_POINTER;
    // The library takes the length as unsigned long, which has 32 bits on some platforms where
    // size_t has 64.
    if (size == 0 || size > ULONG_MAX) return IFX_E_JPEG;
    JpegCoder coder{};
    return RunDecompress(&coder, jpeg, size, width, height, rgb);
}

IFXResultCode CIFXLocalImageTools::PackChannel(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out) {
    if (!bytes || !out) return IFX_E_INVALID_POINTER;
    try {
        // compressBound is the largest result possible for this input, so the packer cannot run
        // out of room.
        out->resize(compressBound(static_cast<uLong>(size)));
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    // Goes in as the room available and comes back as the packed length.
    uLongf packed = static_cast<uLongf>(out->size());
    if (compress2(out->data(), &packed, bytes, static_cast<uLong>(size), 9) != Z_OK) {
        out->clear();
        return IFX_E_WRITE_FAILED;
    }
    out->resize(packed);
    out->shrink_to_fit();
    return IFX_OK;
}

// The field order here has to match what Decompress reads: name, kind and, for zlib, width, height
// and packed length. A JPEG block needs no such fields, since the stream carries its own size. The
// coded bytes fill the rest of the block.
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
    // Fetched after SetSize, since growing may move the storage. The coded bytes then go right
    // behind the header.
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
    // Goes ahead of the parts, because Decompress refuses data that comes before its declaration.
    // If a later step fails, the blocks appended so far stay in the queue.
    rc = queue->Append(declaration.Get());
    if (IFXFAILURE(rc)) return rc;

    // Split into a colour part and a single channel; sizes in 64 bits, so that a large face cannot
    // wrap them into a short buffer.
    const size_t pixelsCount = static_cast<size_t>(d->width) * d->height;
    const uint8_t* colour = nullptr;
    const uint8_t* channel = nullptr;
    // Declared outside the switch, because colour and channel may point into them until the parts
    // are coded. Formats 1 and 3 use the caller's pixels without a copy.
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
            // A pixel 10, 20, 30, 255 puts 10, 20, 30 into the colour part and 255 into the
            // channel.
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
        // A copy, so that the caller's descriptor keeps the format of the whole picture while the
        // part has its own.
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
        // Set when there was no colour part, so a four-byte picture is reported as JPEG although
        // it also has a zlib block.
        if (!firstKind) firstKind = W3D_TEXTURE_ZLIB;
    }
    // The descriptor now describes the coded image.
    d->kind = firstKind;
    // The sum of both coded parts without their headers, held at the 32-bit maximum instead of
    // wrapping.
    d->size = static_cast<uint32_t>(std::min<uint64_t>(codedTotal, 0xFFFFFFFFull));
    return IFX_OK;
}

namespace {

// Reads the plain header of a texture block: a U16 byte count and the name, then bytes and
// little-endian U32s, each checked against the block's size.
class BlockHeader {
public:
    // Keeps a bare pointer into the block's storage, so the block has to outlive the reader and
    // must not grow meanwhile.
    BlockHeader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    bool Text(std::string* out) {
        uint32_t length = 0;
        if (!Bytes(2, &length)) return false;
        // Compared with what is left rather than added to the position, which could wrap. m_at
        // does not pass m_size, so the subtraction stays at zero or above.
        if (length > m_size - m_at) return false;
        out->assign(reinterpret_cast<const char*>(m_data + m_at), length);
        m_at += length;
        return true;
    }
    // Stores 0 when no byte is left, while U32 leaves its output untouched on failure; callers go
    // by the result.
    bool U8(uint8_t* out) {
        uint32_t value = 0;
        const bool ok = Bytes(1, &value);
        *out = static_cast<uint8_t>(value);
        return ok;
    }
    bool U32(uint32_t* out) { return Bytes(4, out); }
    uint32_t Offset() const { return m_at; }

private:
    bool Bytes(uint32_t count, uint32_t* out) {
        if (count > m_size - m_at) return false;
        *out = 0;
        // The lowest byte comes first: 0x02, 0x01 gives 2 + 256 = 258.
        for (uint32_t i = 0; i < count; ++i) *out |= uint32_t{m_data[m_at + i]} << (8 * i);
        m_at += count;
        return true;
    }
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_at = 0;
};

}  // namespace

// Blocks taken from the queue are gone even when this fails, while the descriptor is filled in at
// the end, once the pixels are complete.
IFXResultCode CIFXLocalImageTools::Decompress(IFXDataBlockQueue* queue, W3dImageDescriptor* d, uint8_t** pixels) {
    if (!queue || !d || !pixels) return IFX_E_INVALID_POINTER;
    *pixels = nullptr;
    std::string name;
    bool declared = false;
    uint32_t width = 0, height = 0;
    uint8_t format = 0;
    // Both parts in the buffer's row order, the picture's top row last.
    std::vector<uint8_t> colour, channel;
    try {
        // IFX_W_LAST_BLOCK still brings a block: the body handles it, then the condition ends the
        // loop. An empty queue yields a null block and leaves by the break.
        for (IFXResultCode taken = IFX_OK; taken == IFX_OK;) {
            IFXPtr<IFXDataBlock> block;
            taken = queue->GetNext(block.Receive());
            if (!block) break;
            uint32_t type = 0, size = 0;
            uint8_t* data = nullptr;
            block->GetBlockType(&type);
            block->GetSize(&size);
            block->GetData(&data);
            if (size > 0 && !data) return IFX_E_INVALID_RANGE;
            BlockHeader header(data, size);
            std::string blockName;
            if (!header.Text(&blockName)) return IFX_E_INVALID_RANGE;
            if (type == W3D_BLOCK_TEXTURE_DECLARATION) {
                uint8_t version = 0;
                // The fields are read from left to right by the order of these tests, so they must
                // not be rearranged. A second declaration or bytes after the format are refused.
                if (declared || !header.U8(&version) || !header.U32(&width) || !header.U32(&height) ||
                    !header.U8(&format) || header.Offset() != size || version != kW3dTextureDeclarationVersion)
                    return IFX_E_INVALID_RANGE;
                if ((format != 1 && format != 3 && format != 4) || width == 0 || height == 0 ||
                    uint64_t{width} * height * format > 0xFFFFFFFFull)
                    return IFX_E_INVALID_RANGE;
                name = std::move(blockName);
                declared = true;
                continue;
            }
            uint8_t kind = 0;
            // Each data block has to follow the declaration and repeat its name, so parts of
            // different pictures are not mixed.
            if (type != W3D_BLOCK_TEXTURE_DATA || !declared || blockName != name || !header.U8(&kind))
                return IFX_E_INVALID_RANGE;
            const size_t count = size_t{width} * height;
            // The empty test refuses a second colour part, and the format test refuses colour for
            // a single-channel picture. The zlib branch does the same for the channel.
            if (kind == W3D_TEXTURE_JPEG && colour.empty() && format != 1) {
                colour.resize(count * 3);
                const IFXResultCode rc =
                    DecodeJpeg(data + header.Offset(), size - header.Offset(), width, height, colour.data());
                if (IFXFAILURE(rc)) return rc;
            } else if (kind == W3D_TEXTURE_ZLIB && channel.empty() && format != 3) {
                uint32_t packedWidth = 0, packedHeight = 0, packed = 0;
                // The block repeats the declared width and height, and its packed length has to be
                // exactly what remains after the header.
                if (!header.U32(&packedWidth) || !header.U32(&packedHeight) || !header.U32(&packed) ||
                    packedWidth != width || packedHeight != height || packed != size - header.Offset())
                    return IFX_E_INVALID_RANGE;
                channel.resize(count);
                uLongf unpacked = static_cast<uLongf>(count);
                // unpacked comes back as the bytes really produced. A stream that ends early can
                // unpack without error, so the count is compared too.
                if (uncompress(channel.data(), &unpacked, data + header.Offset(), packed) != Z_OK || unpacked != count)
                    return IFX_E_INVALID_RANGE;
            } else {
                return IFX_E_INVALID_RANGE;
            }
        }
    } catch (const std::bad_alloc&) {
        return IFX_E_OUT_OF_MEMORY;
    }
    // Requires exactly the parts the format calls for: format 1 has no colour, format 3 has no
    // channel, and format 4 fails if either is absent.
    if (!declared || colour.empty() != (format == 1) || channel.empty() != (format == 3)) return IFX_E_INVALID_RANGE;

    const size_t count = size_t{width} * height, bytes = count * format;
    // Taken from IFXAllocate because the buffer passes to the caller on success; IFXDeallocate is
    // its counterpart, as in the failure path below.
    auto* out = static_cast<uint8_t*>(IFXAllocate(bytes));
    if (!out) return IFX_E_OUT_OF_MEMORY;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = out + i * format;
        if (format != 1) std::memcpy(p, &colour[i * 3], 3);
        // The channel is the last byte of a pixel: index 3 in format 4, index 0 in format 1.
        if (format != 3) p[format - 1] = channel[i];
    }
    // The one descriptor step that can fail, so it comes before the others and the buffer is freed
    // if it does.
    const IFXResultCode rc = d->name.Assign(name.c_str());
    if (IFXFAILURE(rc)) {
        IFXDeallocate(out);
        return rc;
    }
    d->width = width;
    d->height = height;
    d->size = static_cast<uint32_t>(bytes);
    d->format = format;
    // The descriptor now describes plain pixels, so it no longer carries a coding kind.
    d->kind = 0;
    *pixels = out;
    return IFX_OK;
}
