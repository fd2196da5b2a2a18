// The video library (codecs, containers, pixel-format conversion) as the platform's movie readers
// and writers use it. It is loaded the first time a movie is really read or written, not linked:
// most runs of the programs never touch a movie, and loading its hundred-odd dependencies cost
// every start. Get() loads it once per process, from whichever thread asks first, and answers the
// table of the functions this layer calls (null, with the reason, when it cannot be had); the
// owners below free what the table made. For platform/ sources only.
#pragma once

#include <array>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace MvVideoLibrary {

// The libraries, in the order they are loaded (each after the ones it needs).
enum Library { kAvutil, kSwscale, kAvcodec, kAvformat, kLibraryCount };
using Sonames = std::array<std::string, kLibraryCount>;

// Every function the platform layer calls, with the library that has it.
#define MV_VIDEO_LIBRARY_FUNCTIONS(X)          \
    X(kAvutil, av_log_set_level)               \
    X(kAvutil, av_dict_set_int)                \
    X(kAvutil, av_dict_free)                   \
    X(kAvutil, av_frame_alloc)                 \
    X(kAvutil, av_frame_free)                  \
    X(kAvutil, av_frame_get_buffer)            \
    X(kAvutil, av_frame_unref)                 \
    X(kAvutil, av_pix_fmt_desc_get)            \
    X(kSwscale, sws_getCachedContext)          \
    X(kSwscale, sws_scale)                     \
    X(kSwscale, sws_freeContext)               \
    X(kAvcodec, avcodec_find_encoder)          \
    X(kAvcodec, avcodec_alloc_context3)        \
    X(kAvcodec, avcodec_free_context)          \
    X(kAvcodec, avcodec_parameters_to_context) \
    X(kAvcodec, avcodec_open2)                 \
    X(kAvcodec, avcodec_send_frame)            \
    X(kAvcodec, avcodec_receive_packet)        \
    X(kAvcodec, avcodec_send_packet)           \
    X(kAvcodec, avcodec_receive_frame)         \
    X(kAvcodec, avcodec_flush_buffers)         \
    X(kAvcodec, av_packet_alloc)               \
    X(kAvcodec, av_packet_free)                \
    X(kAvcodec, av_packet_unref)               \
    X(kAvformat, av_find_input_format)         \
    X(kAvformat, avformat_open_input)          \
    X(kAvformat, avformat_find_stream_info)    \
    X(kAvformat, av_find_best_stream)          \
    X(kAvformat, av_read_frame)                \
    X(kAvformat, av_seek_frame)                \
    X(kAvformat, avformat_seek_file)           \
    X(kAvformat, avformat_close_input)

// The loaded libraries and their functions, called as av->avcodec_open2(...). The libraries stay
// loaded while the table lives.
struct Functions {
#define MV_VIDEO_LIBRARY_MEMBER(library, name) decltype(&::name) name = nullptr;
    MV_VIDEO_LIBRARY_FUNCTIONS(MV_VIDEO_LIBRARY_MEMBER)
#undef MV_VIDEO_LIBRARY_MEMBER

    Functions() = default;
    ~Functions();
    Functions(const Functions&) = delete;
    Functions& operator=(const Functions&) = delete;

    std::array<void*, kLibraryCount> handles{};
};

// The sonames of the libraries whose headers the build compiled against: a library of another
// major version has another interface and is never taken.
const Sonames& BuiltSonames();

// Loads the named libraries and resolves every function. Null when a library cannot be loaded or
// lacks a function; `error` then names the library (and the function) with the loader's reason,
// and whatever was loaded on the way is let go again.
std::unique_ptr<Functions> Load(const Sonames& sonames, std::string& error);

// The process's table, loaded from BuiltSonames() by the first call (console messages of the
// library silenced: results report failures instead). Null, with the reason in `error` when
// given, when that load failed; it is not tried again.
const Functions* Get(std::string* error = nullptr);

// Owners of what the library makes; they exist only once Get() has answered a table.
struct CodecCloser {
    void operator()(AVCodecContext* c) const { Get()->avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { Get()->av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { Get()->av_packet_free(&p); }
};

}  // namespace MvVideoLibrary
