// Little-endian field coding of the binary record forms (camera records, cameras,
// render settings): every field is written and read at its own width, never as a
// struct, and a reader first gathers a whole record's bytes so that a short stream
// leaves the target unchanged.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace CqdBinaryIO {

inline void PutInt32(unsigned char* out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline int32_t GetInt32(const unsigned char* in) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

inline void PutDouble(unsigned char* out, double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline double GetDouble(const unsigned char* in) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(in[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline bool WriteBytes(FILE* file, const unsigned char* bytes, std::size_t count) {
    return file != nullptr && std::fwrite(bytes, 1, count, file) == count;
}

inline bool ReadBytes(FILE* file, unsigned char* bytes, std::size_t count) {
    return file != nullptr && std::fread(bytes, 1, count, file) == count;
}

inline bool WriteInt32(FILE* file, int32_t v) {
    unsigned char b[4];
    PutInt32(b, v);
    return WriteBytes(file, b, 4);
}

inline bool ReadInt32(FILE* file, int32_t& v) {
    unsigned char b[4];
    if (!ReadBytes(file, b, 4)) return false;
    v = GetInt32(b);
    return true;
}

inline bool WriteDouble(FILE* file, double v) {
    unsigned char b[8];
    PutDouble(b, v);
    return WriteBytes(file, b, 8);
}

inline bool ReadDouble(FILE* file, double& v) {
    unsigned char b[8];
    if (!ReadBytes(file, b, 8)) return false;
    v = GetDouble(b);
    return true;
}

// A float travels as its IEEE single-precision bits, little-endian.
inline bool WriteFloat(FILE* file, float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return WriteInt32(file, static_cast<int32_t>(u));
}

inline bool ReadFloat(FILE* file, float& v) {
    int32_t i = 0;
    if (!ReadInt32(file, i)) return false;
    const auto u = static_cast<uint32_t>(i);
    std::memcpy(&v, &u, sizeof v);
    return true;
}

inline bool WriteByte(FILE* file, uint8_t v) { return WriteBytes(file, &v, 1); }

inline bool ReadByte(FILE* file, uint8_t& v) { return ReadBytes(file, &v, 1); }

// Bytes left between the current position and the end of a seekable stream; -1 when
// the stream cannot tell (a pipe), in which case readers rely on short reads.
inline long long RemainingBytes(FILE* file) {
    if (file == nullptr) return -1;
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0 || end < here) return -1;
    return static_cast<long long>(end - here);
}

}  // namespace CqdBinaryIO
