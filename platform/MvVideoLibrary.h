// What the platform's users of the video library share: owners for its codec contexts, frames
// and packets, and silencing its console messages once per process (a damaged movie or an
// encoder's remarks would otherwise reach the user's terminal; results report failures instead).
// For platform/ sources only.
#pragma once

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

namespace MvVideoLibrary {

inline void Quiet() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace MvVideoLibrary
