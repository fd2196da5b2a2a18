// Frames of an AVI movie, for image sequences that take their pictures from a movie. Open reads the header of
// the movie's first video stream (frame size, frame count); GetFrame decodes frame n into a packed bitmap: the
// 40-byte bitmap info header (little-endian fields), the colour table it announces, then the pixel rows bottom
// row first, blue first, each row padded to a multiple of 4 bytes. This is the only place that knows the video
// decoding library; the file is treated as hostile and every frame is checked against the header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MvAviReader {
public:
    // Largest frames a movie may announce: a side of 2^16 pixels and 2^28 pixels in all.
    static constexpr std::int64_t kMaxSide = std::int64_t{1} << 16;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
    // Size of the bitmap info header that starts every packed frame.
    static constexpr int kInfoHeaderSize = 40;

    // Null when the file is not an AVI movie, has no decodable video stream, announces no frames, or a frame
    // size outside 1..kMaxSide or kMaxPixels; also when the video library cannot be loaded, and then `error`
    // (when given) names the library and why. `error` is left empty in every other case.
    static std::unique_ptr<MvAviReader> Open(const std::string& fileName, std::string* error = nullptr);
    ~MvAviReader();
    MvAviReader(const MvAviReader&) = delete;
    MvAviReader& operator=(const MvAviReader&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    // Number of the first frame (the stream's start) and the frame count, both from the header.
    int GetStart() const;
    int GetLength() const;
    // Bits per pixel of the delivered frames, fixed for the movie: 8 for palette and grey streams (with a
    // 256-entry colour table), 32 for streams with alpha, 24 for everything else.
    int GetBitCount() const;

    // Frame n (GetStart() .. GetStart() + GetLength() - 1) as a packed bitmap in `packed`. False when the
    // number is out of range, the frame cannot be read or decoded, or it decodes to another size than the
    // header gives; `packed` is then empty.
    bool GetFrame(int n, std::vector<std::uint8_t>& packed);

private:
    struct Impl;
    explicit MvAviReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
