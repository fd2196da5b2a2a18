#include "platform/MvAviReader.h"

#include <climits>
#include <cstring>

#include "platform/MvRegularFile.h"
#include "platform/MvVideoLibrary.h"

namespace {

void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

bool IsPaletteOrGrey(int format) { return format == AV_PIX_FMT_PAL8 || format == AV_PIX_FMT_GRAY8; }

bool HasAlpha(const MvVideoLibrary::Functions& av, int format) {
    const AVPixFmtDescriptor* desc = av.av_pix_fmt_desc_get(AVPixelFormat(format));
    return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) && !(desc->flags & AV_PIX_FMT_FLAG_PAL);
}

}  // namespace

struct MvAviReader::Impl {
    struct FormatCloser {
        void operator()(AVFormatContext* c) const { MvVideoLibrary::Get()->avformat_close_input(&c); }
    };
    struct ScaleFreer {
        void operator()(SwsContext* s) const { MvVideoLibrary::Get()->sws_freeContext(s); }
    };

    const MvVideoLibrary::Functions& av;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, MvVideoLibrary::CodecCloser> codec;
    std::unique_ptr<AVFrame, MvVideoLibrary::FrameFreer> frame;
    std::unique_ptr<AVPacket, MvVideoLibrary::PacketFreer> packet;
    std::unique_ptr<SwsContext, ScaleFreer> scale;
    int streamIndex = -1;
    int width = 0;
    int height = 0;
    int start = 0;
    int length = 0;
    int bitCount = 24;
    std::int64_t startTimestamp = 0;
    // Number of the next frame the decoder will give, and whether the demuxer and decoder are drained.
    std::int64_t next = 0;
    bool draining = false;
    bool finished = false;

    bool Rewind();
    // Decodes the next frame into `frame`; false at the end of the stream or on an error.
    bool DecodeNext(std::int64_t& number);
    bool Pack(std::vector<std::uint8_t>& packed);

    explicit Impl(const MvVideoLibrary::Functions& functions) : av(functions) {}
};

bool MvAviReader::Impl::Rewind() {
    if (av.av_seek_frame(format.get(), streamIndex, startTimestamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av.avformat_seek_file(format.get(), streamIndex, INT64_MIN, startTimestamp, startTimestamp, 0) < 0)
        return false;
    av.avcodec_flush_buffers(codec.get());
    next = 0;
    draining = false;
    finished = false;
    return true;
}

bool MvAviReader::Impl::DecodeNext(std::int64_t& number) {
    while (!finished) {
        const int got = av.avcodec_receive_frame(codec.get(), frame.get());
        if (got == 0) {
            // Frames carry their number as a time stamp in the stream's frame-rate units; count them when
            // the stream gives none.
            const std::int64_t ts = frame->best_effort_timestamp;
            number = ts != AV_NOPTS_VALUE ? ts - startTimestamp : next;
            next = number + 1;
            return true;
        }
        if (got == AVERROR_EOF) {
            finished = true;
            break;
        }
        if (got != AVERROR(EAGAIN)) return false;
        if (draining) {
            finished = true;
            break;
        }
        // Feed the decoder the next packet of our stream.
        for (;;) {
            const int read = av.av_read_frame(format.get(), packet.get());
            if (read < 0) {
                draining = true;
                av.avcodec_send_packet(codec.get(), nullptr);
                break;
            }
            if (packet->stream_index != streamIndex) {
                av.av_packet_unref(packet.get());
                continue;
            }
            const int sent = av.avcodec_send_packet(codec.get(), packet.get());
            av.av_packet_unref(packet.get());
            // A damaged packet is skipped; its frame is then missing and cannot be delivered.
            if (sent < 0 && sent != AVERROR(EAGAIN)) continue;
            break;
        }
    }
    return false;
}

bool MvAviReader::Impl::Pack(std::vector<std::uint8_t>& packed) {
    // A frame of another size than the header announces is refused: the rows below are sized by the header.
    if (frame->width != width || frame->height != height) return false;
    const int format = frame->format;
    const std::int64_t rowBytes = ((std::int64_t{bitCount} / 8 * width) + 3) & ~std::int64_t{3};
    const int colours = bitCount == 8 ? 256 : 0;
    const std::int64_t headerBytes = kInfoHeaderSize + 4 * colours;
    packed.assign(size_t(headerBytes + rowBytes * height), 0);
    std::uint8_t* h = packed.data();
    PutU32(h + 0, kInfoHeaderSize);
    PutU32(h + 4, std::uint32_t(width));
    PutU32(h + 8, std::uint32_t(height));  // positive: bottom row first
    PutU16(h + 12, 1);
    PutU16(h + 14, std::uint32_t(bitCount));
    PutU32(h + 16, 0);  // uncompressed
    PutU32(h + 20, std::uint32_t(rowBytes * height));
    PutU32(h + 32, std::uint32_t(colours));
    std::uint8_t* table = h + kInfoHeaderSize;
    std::uint8_t* bits = h + headerBytes;

    if (bitCount == 8) {
        if (format == AV_PIX_FMT_PAL8) {
            if (!frame->data[1]) return false;
            // The decoder's palette is 256 native 32-bit ARGB values.
            const auto* argb = reinterpret_cast<const std::uint32_t*>(frame->data[1]);
            for (int i = 0; i < 256; ++i) {
                table[4 * i + 0] = std::uint8_t(argb[i]);
                table[4 * i + 1] = std::uint8_t(argb[i] >> 8);
                table[4 * i + 2] = std::uint8_t(argb[i] >> 16);
            }
        } else if (format == AV_PIX_FMT_GRAY8) {
            for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = std::uint8_t(i);
        } else {
            return false;
        }
        if (!frame->data[0] || frame->linesize[0] < width) return false;
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + rowBytes * (height - 1 - y), frame->data[0] + std::int64_t{frame->linesize[0]} * y,
                        size_t(width));
        return true;
    }

    const AVPixelFormat target = bitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    if (format < 0 || !av.av_pix_fmt_desc_get(AVPixelFormat(format))) return false;
    scale.reset(av.sws_getCachedContext(scale.release(), width, height, AVPixelFormat(format), width, height, target,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale) return false;
    // Scale into the packed rows from the last one upwards, so that the top picture row lands last in memory.
    std::uint8_t* dst[4] = {bits + rowBytes * (height - 1), nullptr, nullptr, nullptr};
    int dstStride[4] = {-int(rowBytes), 0, 0, 0};
    const int rows = av.sws_scale(scale.get(), frame->data, frame->linesize, 0, height, dst, dstStride);
    return rows == height;
}

MvAviReader::MvAviReader(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
MvAviReader::~MvAviReader() = default;

std::unique_ptr<MvAviReader> MvAviReader::Open(const std::string& fileName, std::string* error) {
    if (error) error->clear();
    // The library opens the file itself and would wait forever on a named pipe.
    if (fileName.empty() || !MvIsRegularFile(fileName)) return nullptr;
    const MvVideoLibrary::Functions* av = MvVideoLibrary::Get(error);
    if (!av) return nullptr;
    auto impl = std::make_unique<Impl>(*av);

    // Only AVI files, as the movie sources of image sequences always were; other containers are not probed.
    const AVInputFormat* avi = av->av_find_input_format("avi");
    if (!avi) return nullptr;
    AVFormatContext* raw = nullptr;
    if (av->avformat_open_input(&raw, fileName.c_str(), avi, nullptr) < 0) return nullptr;
    impl->format.reset(raw);
    if (av->avformat_find_stream_info(raw, nullptr) < 0) return nullptr;

    const AVCodec* decoder = nullptr;
    const int index = av->av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return nullptr;
    AVStream* stream = raw->streams[index];
    const AVCodecParameters* par = stream->codecpar;
    if (par->width < 1 || par->height < 1 || par->width > kMaxSide || par->height > kMaxSide ||
        std::int64_t{par->width} * par->height > kMaxPixels)
        return nullptr;
    if (stream->nb_frames < 1 || stream->nb_frames > INT_MAX) return nullptr;

    impl->codec.reset(av->avcodec_alloc_context3(decoder));
    if (!impl->codec || av->avcodec_parameters_to_context(impl->codec.get(), par) < 0) return nullptr;
    if (av->avcodec_open2(impl->codec.get(), decoder, nullptr) < 0) return nullptr;
    impl->frame.reset(av->av_frame_alloc());
    impl->packet.reset(av->av_packet_alloc());
    if (!impl->frame || !impl->packet) return nullptr;

    impl->streamIndex = index;
    impl->width = par->width;
    impl->height = par->height;
    impl->length = int(stream->nb_frames);
    impl->startTimestamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    impl->start = 0;
    impl->bitCount = IsPaletteOrGrey(par->format) ? 8 : HasAlpha(*av, par->format) ? 32 : 24;
    return std::unique_ptr<MvAviReader>(new MvAviReader(std::move(impl)));
}

int MvAviReader::GetWidth() const { return m_impl->width; }
int MvAviReader::GetHeight() const { return m_impl->height; }
int MvAviReader::GetStart() const { return m_impl->start; }
int MvAviReader::GetLength() const { return m_impl->length; }
int MvAviReader::GetBitCount() const { return m_impl->bitCount; }

bool MvAviReader::GetFrame(int n, std::vector<std::uint8_t>& packed) {
    packed.clear();
    Impl& m = *m_impl;
    const std::int64_t wanted = std::int64_t{n} - m.start;
    if (wanted < 0 || wanted >= m.length) return false;
    // Frames are decoded in order; a frame behind the decoder's position needs a fresh start.
    if (wanted < m.next || m.finished)
        if (!m.Rewind()) return false;
    std::int64_t number = -1;
    while (m.DecodeNext(number)) {
        if (number < wanted) continue;
        if (number > wanted) break;  // the frame is missing from the file
        const bool ok = m.Pack(packed);
        m.av.av_frame_unref(m.frame.get());
        if (!ok) packed.clear();
        return ok;
    }
    m.av.av_frame_unref(m.frame.get());
    return false;
}
