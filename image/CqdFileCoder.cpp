/*
 * Byte-level transfer of numbers and blocks over stdio. Every number passes through the Bytes
 * method of its reader or writer, which records a failure and stops later transfers; numbers are
 * put together from single bytes, so the host's byte order does not matter. The functions at the
 * end word save errors and bring an image to the pixel type a format needs.
 */
#include "image/CqdFileCoder.h"

#include <cerrno>
#include <cstring>

#include "image/CpqdLoader.h"

bool CqdFileReader::Seek(int64_t position) {
    // A later successful seek moves the stream but does not clear an earlier failure, so the
    // result stays false.
    if (position < 0 || fseeko(m_stream, off_t(position), SEEK_SET) != 0) m_ok = false;
    return m_ok;
}

bool CqdFileReader::Skip(int64_t bytes) {
    // Skipping nothing makes no seek call, so it cannot fail a stream that is unable to seek, such
    // as a pipe.
    if (bytes == 0) return m_ok;
    if (fseeko(m_stream, off_t(bytes), SEEK_CUR) != 0) m_ok = false;
    return m_ok;
}

int64_t CqdFileReader::Tell() const { return int64_t(ftello(m_stream)); }

int64_t CqdFileReader::Size() const { return CpqdLoader::StreamSize(m_stream); }

bool CqdFileReader::Holds(int64_t position, int64_t bytes) const {
    const int64_t size = Size();
    // Compared by subtraction because position + bytes could overflow; position <= size is tested
    // first, so the difference is not negative. In a file of 100 bytes, position 90 holds 10 bytes
    // but not 11.
    return size >= 0 && position >= 0 && bytes >= 0 && position <= size && bytes <= size - position;
}

bool CqdFileReader::Bytes(void* to, size_t count) {
    if (count == 0) return m_ok;
    // After a failure nothing more is read and the whole target is zeroed, so a caller that tests
    // Ok only at the end still works on defined values.
    const size_t got = m_ok ? std::fread(to, 1, count, m_stream) : 0;
    if (got != count) {
        std::memset(static_cast<uint8_t*>(to) + got, 0, count - got);
        m_ok = false;
    }
    return m_ok;
}

uint8_t CqdFileReader::U8() {
    uint8_t b = 0;
    Bytes(&b, 1);
    return b;
}

uint16_t CqdFileReader::U16LE() {
    uint8_t b[2];
    Bytes(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint16_t CqdFileReader::U16BE() {
    uint8_t b[2];
    Bytes(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t CqdFileReader::U32LE() {
    uint8_t b[4];
    Bytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint32_t CqdFileReader::U32BE() {
    uint8_t b[4];
    Bytes(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

float CqdFileReader::F32BE() {
    const uint32_t bits = U32BE();
    float f;
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer.
    std::memcpy(&f, &bits, 4);
    return f;
}

void CqdFileWriter::Failed() {
    if (m_ok) m_errno = errno;
    m_ok = false;
}

bool CqdFileWriter::Seek(int64_t position) {
    if (m_ok && fseeko(m_stream, off_t(position), SEEK_SET) != 0) Failed();
    return m_ok;
}

int64_t CqdFileWriter::Tell() const { return int64_t(ftello(m_stream)); }

bool CqdFileWriter::Bytes(const void* from, size_t count) {
    if (m_ok && count > 0 && std::fwrite(from, 1, count, m_stream) != count) Failed();
    return m_ok;
}

bool CqdFileWriter::Zeros(size_t count) {
    static const uint8_t kZeros[512] = {};
    // 1200 zeros go out as 512, 512 and 176; a failed write ends the loop through m_ok.
    while (m_ok && count > 0) {
        const size_t n = count < sizeof kZeros ? count : sizeof kZeros;
        Bytes(kZeros, n);
        count -= n;
    }
    return m_ok;
}

bool CqdFileWriter::U8(uint32_t v) {
    const uint8_t b = uint8_t(v);
    return Bytes(&b, 1);
}

bool CqdFileWriter::U16LE(uint32_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return Bytes(b, 2);
}

bool CqdFileWriter::U16BE(uint32_t v) {
    const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    return Bytes(b, 2);
}

bool CqdFileWriter::U32LE(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Bytes(b, 4);
}

bool CqdFileWriter::U32BE(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Bytes(b, 4);
}

bool CqdFileWriter::F32BE(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32BE(bits);
}

std::string SystemError(const std::string& what, int number) {
    return number ? what + ": " + std::strerror(number) : what;
}

std::string SideTooLarge(const char* format, const CqdImage& image, int64_t maxSide) {
    return "the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels; " +
           format + " files hold at most " + std::to_string(maxSide) + " pixels a side";
}

const CqdImage* ImageForSaving(const CqdImage& source, ImageTypeCode to, std::unique_ptr<CqdImage>& holder) {
    // Tested before the type comparison, so a float image is refused even when `to` is float as
    // well.
    if (source.GetType() == ImageTypeFloat) return nullptr;
    if (source.GetType() == to) return &source;
    try {
        holder = VisitPixelType(to, [&](auto tag) -> std::unique_ptr<CqdImage> {
            using T = typename decltype(tag)::type;
            return std::make_unique<CqdImageT<T>>(source, nullptr);
        });
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The pointer refers to the image in `holder`, which therefore has to outlive its use.
    return holder.get();
}
