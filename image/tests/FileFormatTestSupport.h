// Helpers of the file-format tests: building small files byte by byte in either byte order,
// loading them through the process registry, checking that no prefix of a file loads, and
// loading the files outside tools write.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"

struct ByteBuilder {
    std::vector<uint8_t> bytes;

    ByteBuilder& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    ByteBuilder& U8s(std::initializer_list<int> values) {
        for (int v : values) bytes.push_back(uint8_t(v));
        return *this;
    }
    ByteBuilder& LE16(uint32_t v) { return U8(v).U8(v >> 8); }
    ByteBuilder& BE16(uint32_t v) { return U8(v >> 8).U8(v); }
    ByteBuilder& LE32(uint32_t v) { return LE16(v).LE16(v >> 16); }
    ByteBuilder& BE32(uint32_t v) { return BE16(v >> 16).BE16(v); }
    ByteBuilder& Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& Fill(size_t n, uint8_t v = 0) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    ByteBuilder& Append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    size_t Size() const { return bytes.size(); }
};

// The registry's header read of a file that loaded as `loaded` tells that image's size and pixel type.
testing::AssertionResult HeaderTellsWhatLoads(const std::string& path, const CqdImage& loaded);

// Writes the bytes to `path` and loads them through the process registry; a file that loads is also
// checked with HeaderTellsWhatLoads.
std::unique_ptr<CqdImage> LoadFileBytes(const std::vector<uint8_t>& bytes, const std::string& path);
std::unique_ptr<CqdImage> LoadFileRegion(const std::vector<uint8_t>& bytes, const std::string& path, int x, int y,
                                         int w, int h);
// The lengths of the proper prefixes of `bytes` from which a whole load, or with a size given a
// region load of the whole width x height picture, still gives an image; a file whose every
// byte is needed gives none.
std::vector<size_t> PrefixesThatLoad(const std::vector<uint8_t>& bytes, const std::string& path, int width = 0,
                                     int height = 0);

// A file an outside tool writes, and the picture it must load as (null: only that it loads).
struct ToolFile {
    const char* name;
    std::string command;  // run in the scratch folder, writing the file under test there
    const CqdImage* expected;
};
struct Rectangle {
    int x, y, w, h;
};
// An outside tool reads a file of ours: `command` writes what it read as the binary PGM/PPM file
// `pnm`, whose pixels must be `expected`'s.
testing::AssertionResult ToolReadsAs(const std::string& command, const std::string& pnm, const CqdImage& expected);
// OpenImageIO reads an RGBA8 file of ours: its colour channels and its alpha, each as the image has them.
testing::AssertionResult OiioReadsRgba(const std::string& file, const CqdImage& rgba);

// Runs every command in `dir` and checks that the file it writes, `file`, loads through the process
// registry as its expected picture, that its header read tells that picture's size and type, and,
// with a region given, that the region loads as its crop.
void ExpectToolFilesLoad(const ScratchDir& dir, const std::string& file, const std::vector<ToolFile>& cases,
                         const Rectangle* region = nullptr);
// The first rows x width pixels of raw interleaved 8-bit samples (red first, as tools write raw
// RGB/RGBA/grey) compared with an 8-bit image.
testing::AssertionResult SameAsRaw(const CqdImage& image, const std::vector<uint8_t>& raw);
