#include "platform/MvQtCodecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "platform/MvVideoLibrary.h"

namespace MvQt {

namespace {

// Luma of a blue-green-red pixel with the JFIF weights (0.299, 0.587, 0.114) in 8-bit fixed point.
inline uint8_t Luma(const uint8_t* bgra) {
    return uint8_t((29u * bgra[0] + 150u * bgra[1] + 77u * bgra[2] + 128u) >> 8);
}

void GreyRow(const uint8_t* bgra, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x) out[x] = Luma(bgra + 4 * x);
}

// --- JPEG ------------------------------------------------------------------------------------

// The compressor's error exit and a full output buffer both end the compression by throwing
// (the library's own routines keep no state of ours that would need unwinding).
struct JpegFailure {
    OSErr error;
};

struct BufferDestination {
    jpeg_destination_mgr manager;
    uint8_t* data;
    size_t capacity;
};

void InitDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<BufferDestination*>(info->dest);
    destination->manager.next_output_byte = destination->data;
    destination->manager.free_in_buffer = destination->capacity;
}

boolean BufferFull(j_compress_ptr) { throw JpegFailure{kErrBufferTooSmall}; }

void TermDestination(j_compress_ptr) {}

struct JpegCompressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    JpegCompressor() {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr) { throw JpegFailure{kErrCodecFailed}; };
        errors.output_message = [](j_common_ptr) {};
        jpeg_create_compress(&info);
    }
    ~JpegCompressor() { jpeg_destroy_compress(&info); }
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
};

// --- Cinepak ---------------------------------------------------------------------------------

int32_t RoundUp4(int32_t v) { return (v + 3) & ~3; }

}  // namespace

int JpegQualityFromCodecQuality(CodecQ quality) {
    struct Point {
        CodecQ codec;
        int jpeg;
    };
    static constexpr Point kPoints[] = {{0, 5}, {256, 25}, {512, 50}, {768, 75}, {1023, 95}, {1024, 100}};
    if (quality >= 1024) return 100;
    for (size_t i = 1; i < std::size(kPoints); ++i) {
        if (quality <= kPoints[i].codec) {
            const Point& a = kPoints[i - 1];
            const Point& b = kPoints[i];
            return a.jpeg + int((int64_t(quality - a.codec) * (b.jpeg - a.jpeg) + (b.codec - a.codec) / 2) /
                                (b.codec - a.codec));
        }
    }
    return 100;
}

int64_t JpegMaxCompressedSize(int32_t width, int32_t height) {
    // Whole 16 x 16 macroblocks at 6 bytes a pixel bound even quality 100 at 4:4:4 with room to
    // spare; the headers and tables take less than the 2 KiB added.
    const int64_t w = (int64_t(width) + 15) & ~int64_t{15};
    const int64_t h = (int64_t(height) + 15) & ~int64_t{15};
    return w * h * 6 + 2048;
}

OSErr CompressJpeg(const TileView& tile, bool grey, CodecQ quality, uint8_t* out, int64_t capacity, int64_t* size) {
    *size = 0;
    if (tile.width < 1 || tile.height < 1 || tile.width > JPEG_MAX_DIMENSION || tile.height > JPEG_MAX_DIMENSION)
        return kErrParam;
    try {
        JpegCompressor compressor;
        jpeg_compress_struct& info = compressor.info;
        BufferDestination destination{{}, out, size_t(capacity)};
        destination.manager.init_destination = InitDestination;
        destination.manager.empty_output_buffer = BufferFull;
        destination.manager.term_destination = TermDestination;
        info.dest = &destination.manager;
        info.image_width = JDIMENSION(tile.width);
        info.image_height = JDIMENSION(tile.height);
        info.input_components = grey ? 1 : 4;
        info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, JpegQualityFromCodecQuality(quality), TRUE);
        if (!grey && quality >= kCodecMaxQuality) {
            info.comp_info[0].h_samp_factor = 1;
            info.comp_info[0].v_samp_factor = 1;
        }
        info.dct_method = JDCT_ISLOW;
        jpeg_start_compress(&info, TRUE);
        std::vector<uint8_t> greyRow(grey ? size_t(tile.width) : 0);
        for (int32_t y = 0; y < tile.height; ++y) {
            const uint8_t* row = tile.top + y * tile.rowBytes;
            JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
            if (grey) {
                GreyRow(row, tile.width, greyRow.data());
                rows[0] = greyRow.data();
            }
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        *size = capacity - int64_t(destination.manager.free_in_buffer);
        return kNoErr;
    } catch (const JpegFailure& failure) {
        return failure.error;
    } catch (const std::bad_alloc&) {
        return kErrMemFull;
    }
}

int64_t CinepakMaxCompressedSize(int32_t width, int32_t height) {
    // A key frame holds at most, per strip, two full codebooks (256 entries of 6 bytes) and, per
    // 4 x 4 block, a flag word share and four codebook indices; three strips at most, and a
    // header. Raw pixels twice over bound all of it.
    return int64_t(RoundUp4(width)) * RoundUp4(height) * 6 + 8192;
}

std::string GetCodecLibraryError() {
    std::string error;
    MvVideoLibrary::Get(&error);
    return error;
}

OSErr CompressCinepak(const TileView& tile, bool grey, CodecQ quality, uint8_t* out, int64_t capacity, int64_t* size) {
    *size = 0;
    if (tile.width < 1 || tile.height < 1 || tile.width > 0xFFFF || tile.height > 0xFFFF) return kErrParam;
    const MvVideoLibrary::Functions* av = MvVideoLibrary::Get();
    if (!av) return kErrNoCodec;
    const AVCodec* codec = av->avcodec_find_encoder(AV_CODEC_ID_CINEPAK);
    if (!codec) return kErrNoCodec;
    std::unique_ptr<AVCodecContext, MvVideoLibrary::CodecCloser> context(av->avcodec_alloc_context3(codec));
    std::unique_ptr<AVFrame, MvVideoLibrary::FrameFreer> frame(av->av_frame_alloc());
    std::unique_ptr<AVPacket, MvVideoLibrary::PacketFreer> packet(av->av_packet_alloc());
    if (!context || !frame || !packet) return kErrMemFull;

    // The encoder works on whole 4 x 4 blocks.
    const int32_t width = RoundUp4(tile.width);
    const int32_t height = RoundUp4(tile.height);
    const int qscale = 31 - int((int64_t(std::min<CodecQ>(quality, 1024)) * 30 + 512) / 1024);
    context->width = width;
    context->height = height;
    context->pix_fmt = grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_RGB24;
    context->time_base = AVRational{1, 25};
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = qscale * FF_QP2LAMBDA;
    // Left to itself the encoder tries every strip count from 1 to 3, which costs three times the
    // work of one count for no visible gain; three strips (codebooks of their own for each third of
    // the picture) from quality 768 up, one below.
    AVDictionary* options = nullptr;
    const int strips = quality >= kCodecHighQuality ? 3 : 1;
    av->av_dict_set_int(&options, "min_strips", strips, 0);
    av->av_dict_set_int(&options, "max_strips", strips, 0);
    const int opened = av->avcodec_open2(context.get(), codec, &options);
    av->av_dict_free(&options);
    if (opened < 0) return kErrCodecFailed;

    frame->format = context->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av->av_frame_get_buffer(frame.get(), 0) < 0) return kErrMemFull;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = tile.top + std::min(y, tile.height - 1) * tile.rowBytes;
        uint8_t* to = frame->data[0] + int64_t(y) * frame->linesize[0];
        if (grey) {
            GreyRow(row, tile.width, to);
            std::fill(to + tile.width, to + width, to[tile.width - 1]);
        } else {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = row + 4 * std::min(x, tile.width - 1);
                to[3 * x] = p[2];
                to[3 * x + 1] = p[1];
                to[3 * x + 2] = p[0];
            }
        }
    }
    frame->pts = 0;
    frame->pict_type = AV_PICTURE_TYPE_I;
    frame->quality = context->global_quality;
    if (av->avcodec_send_frame(context.get(), frame.get()) < 0 || av->avcodec_send_frame(context.get(), nullptr) < 0 ||
        av->avcodec_receive_packet(context.get(), packet.get()) < 0)
        return kErrCodecFailed;
    // The frame header: flags, 24-bit length, 16-bit width and height, strip count.
    if (packet->size < 10) return kErrCodecFailed;
    if (packet->size > capacity) return kErrBufferTooSmall;
    std::memcpy(out, packet->data, size_t(packet->size));
    out[4] = uint8_t(tile.width >> 8);
    out[5] = uint8_t(tile.width);
    out[6] = uint8_t(tile.height >> 8);
    out[7] = uint8_t(tile.height);
    *size = packet->size;
    return kNoErr;
}

}  // namespace MvQt
