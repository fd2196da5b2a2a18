// Fixed-width numbers of image file headers on stdio streams, for the formats the system reads
// and writes itself (TGA, SGI, Softimage PIC, IFF, PNM, BMP, Cineon). CqdFileReader and
// CqdFileWriter keep a sticky failure flag, so a coder can read or write a whole header and test
// once at the end; a read past the end of the file gives zeros and fails the reader. SaveAtomically
// runs a saver's writing on a temporary beside the target and renames it into place only when
// every byte was written and the file closed, and says why when it was not.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/CqdAtomicFile.h"
#include "image/CqdImage.h"

class CqdFileReader {
public:
    explicit CqdFileReader(std::FILE* stream) : m_stream(stream) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

    bool Seek(int64_t position);
    bool Skip(int64_t bytes);
    int64_t Tell() const;
    // Bytes in the whole file, or -1 when it cannot be told.
    int64_t Size() const;
    // True when the file holds at least `bytes` more bytes from `position`. A seek past the end of
    // a file succeeds, so formats whose data size follows from the header test this before they
    // allocate.
    bool Holds(int64_t position, int64_t bytes) const;

    bool Bytes(void* to, size_t count);
    uint8_t U8();
    uint16_t U16LE();
    uint16_t U16BE();
    uint32_t U32LE();
    uint32_t U32BE();
    float F32BE();

private:
    std::FILE* m_stream;
    bool m_ok = true;
};

class CqdFileWriter {
public:
    explicit CqdFileWriter(std::FILE* stream) : m_stream(stream) {}

    bool Ok() const { return m_ok; }
    // The system's error number of the first failed write or seek (0 when none was given).
    int ErrorNumber() const { return m_errno; }
    // For a library that writes the file through stdio itself.
    std::FILE* Stream() const { return m_stream; }
    bool Seek(int64_t position);
    int64_t Tell() const;

    bool Bytes(const void* from, size_t count);
    bool Zeros(size_t count);
    bool U8(uint32_t v);
    bool U16LE(uint32_t v);
    bool U16BE(uint32_t v);
    bool U32LE(uint32_t v);
    bool U32BE(uint32_t v);
    bool F32BE(float v);

private:
    void Failed();

    std::FILE* m_stream;
    bool m_ok = true;
    int m_errno = 0;
};

// "what failed: the system's text for number".
std::string SystemError(const std::string& what, int number);
inline constexpr const char* kNoMemoryToSave = "not enough memory to prepare the image for saving";
// "the picture is W x H pixels; <format> files hold at most <maxSide> pixels a side".
std::string SideTooLarge(const char* format, const CqdImage& image, int64_t maxSide);

// Opens a temporary beside `fileName`, lets `write` fill it and renames it over `fileName` when
// `write` returned true and the stream was flushed and closed without error. Nothing is left
// behind on failure, and `error` says why (`write` may set it first for a reason of its own).
template <typename Write>
bool SaveAtomically(const std::string& fileName, std::string& error, Write&& write) {
    CqdAtomicFile target(fileName);
    if (!target.IsReady()) {
        error = target.GetErrorMessage();
        return false;
    }
    std::FILE* stream = std::fopen(target.TempName().c_str(), "wb");
    if (!stream) {
        error = SystemError("the temporary file cannot be opened", errno);
        return false;
    }
    CqdFileWriter out(stream);
    bool written = false;
    try {
        written = write(out) && out.Ok();
    } catch (const std::bad_alloc&) {
        error = kNoMemoryToSave;
    }
    if (!written && error.empty()) error = SystemError("writing the file failed", out.ErrorNumber());
    // Buffered bytes meet a full disk or a size limit only when they are flushed.
    const bool streamOk = std::ferror(stream) == 0;
    errno = 0;
    const bool closed = std::fclose(stream) == 0;
    if (written && (!streamOk || !closed)) {
        error = SystemError("writing the file failed", errno ? errno : out.ErrorNumber());
        return false;
    }
    if (!written) return false;
    if (!target.Commit()) {
        error = target.GetErrorMessage();
        return false;
    }
    return true;
}

// The image a saver writes: `source` itself when its type is `to`, else a converted copy kept in
// `holder`. Null for float images and when the copy cannot be had.
const CqdImage* ImageForSaving(const CqdImage& source, ImageTypeCode to, std::unique_ptr<CqdImage>& holder);
