// Ways to hand a fuzzer's bytes to the system's readers: as an open stream for the binary forms
// read from a FILE*, or as a file on disk for readers that take a path. Both live only for one
// input, so a reader never sees bytes left over from the previous one.
//
//     FuzzStream stream(data, size);   if (stream) object.Read(stream.Get());
//     static FuzzFile file(".xml");   if (file.Write(data, size)) Load(file.Path());
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A read-only stream over the input bytes; an empty input reads as an empty file.
class FuzzStream {
public:
    FuzzStream(const uint8_t* data, size_t size)
        : m_file(size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb")) {}
    ~FuzzStream() {
        if (m_file) std::fclose(m_file);
    }
    FuzzStream(const FuzzStream&) = delete;
    FuzzStream& operator=(const FuzzStream&) = delete;

    explicit operator bool() const { return m_file != nullptr; }
    std::FILE* Get() const { return m_file; }

private:
    std::FILE* m_file;
};

// A scratch file of the fuzzing process (parallel jobs each get their own), rewritten for every
// input and removed when the process ends normally; keep it in a static. The suffix lets readers
// that pick a format by extension see the one they expect.
class FuzzFile {
public:
    explicit FuzzFile(const char* suffix = "") {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/mvfuzz-XXXXXX" + suffix;
        const int fd = mkstemps(pattern.data(), static_cast<int>(std::char_traits<char>::length(suffix)));
        if (fd < 0) std::abort();
        close(fd);
        m_path = pattern;
    }
    ~FuzzFile() { unlink(m_path.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    const std::string& Path() const { return m_path; }

    bool Write(const uint8_t* data, size_t size) {
        std::FILE* out = std::fopen(m_path.c_str(), "wb");
        if (!out) return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
        return std::fclose(out) == 0 && written;
    }

private:
    std::string m_path;
};
