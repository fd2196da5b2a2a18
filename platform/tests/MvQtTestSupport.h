// What the movie layer's tests share: a scratch folder, outside tools run through the shell,
// pictures to compress, and movies of compressed tiles built through the layer's own calls.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MvQuickTime.h"

namespace mvqt_test {

namespace fs = std::filesystem;
using namespace MvQt;

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "mvqtXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
};

struct ToolResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

inline ToolResult RunTool(const std::string& command) {
    ToolResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A photograph-like picture: smooth colour gradients with a fine, low-contrast texture; blue,
// green, red, alpha pixels, top row first.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    Picture(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = At(x, y);
                const double texture = 6.0 * std::sin(x * 0.9 + y * 0.3) * std::cos(y * 0.7);
                p[0] = uint8_t(std::lround(96 + 60 * std::sin(x * 0.031) + texture));
                p[1] = uint8_t(std::lround(40 + 150.0 * y / h + texture));
                p[2] = uint8_t(std::lround(50 + 140.0 * x / w - texture));
                p[3] = 255;
            }
        }
    }
    uint8_t* At(int32_t x, int32_t y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }

    PixMap Map() {
        PixMap map;
        map.baseAddr = pixels.data();
        map.rowBytes = int64_t(width) * 4;
        SetRect(&map.bounds, 0, 0, width, height);
        return map;
    }

    // A region's samples, top row first: red, green, blue, or the compressors' luma when grey.
    std::vector<uint8_t> Samples(const Rect& r, bool grey) const {
        std::vector<uint8_t> samples;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint8_t* p = At(x, y);
                if (grey) {
                    samples.push_back(uint8_t((29u * p[0] + 150u * p[1] + 77u * p[2] + 128u) >> 8));
                } else {
                    samples.insert(samples.end(), {p[2], p[1], p[0]});
                }
            }
        }
        return samples;
    }

    // A region as a binary PPM (colour) or PGM (grey), for the outside tools.
    void WriteNetpbm(const std::string& path, const Rect& r, bool grey) const {
        const std::vector<uint8_t> samples = Samples(r, grey);
        std::ofstream out(path, std::ios::binary);
        out << (grey ? "P5\n" : "P6\n") << r.right - r.left << ' ' << r.bottom - r.top << "\n255\n";
        out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size()));
    }
};

// ImageMagick's PSNR between two pictures, in dB (infinite when they are equal).
inline double Psnr(const std::string& a, const std::string& b) {
    const ToolResult r = RunTool("compare -metric PSNR '" + a + "' '" + b + "' null:");
    if (r.output.find("inf") != std::string::npos) return INFINITY;
    return std::strtod(r.output.c_str(), nullptr);
}

// A binary PGM or PPM of 8-bit samples (as ffmpeg writes them); channels is 0 when the file is
// not one.
struct Netpbm {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    std::vector<uint8_t> samples;
};
inline Netpbm ReadNetpbm(const std::string& path) {
    Netpbm picture;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maximum = 0;
    in >> magic >> width >> height >> maximum;
    const int32_t channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
    if (!in || in.get() == EOF || channels == 0 || maximum != 255 || width <= 0 || height <= 0 || width > 1 << 14 ||
        height > 1 << 14)
        return picture;
    std::vector<uint8_t> samples(size_t(width) * size_t(height) * size_t(channels));
    if (!in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size()))) return picture;
    return {width, height, channels, std::move(samples)};
}

// The PSNR of b against a, in dB over every sample (infinite when they are equal, 0 when their
// sizes differ).
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    if (squares == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

// Key=value lines of ffprobe -show_streams -show_format, per stream index ("format" for the
// container).
using ProbeFields = std::map<std::string, std::map<std::string, std::string>>;
inline ProbeFields Probe(const std::string& path) {
    ProbeFields fields;
    const ToolResult r = RunTool("ffprobe -v error -show_streams -show_format '" + path + "'");
    std::istringstream lines(r.output);
    std::string line;
    std::string section;
    std::string index;
    while (std::getline(lines, line)) {
        if (line == "[STREAM]") section = "stream";
        if (line == "[FORMAT]") section = "format";
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (section == "stream" && key == "index") index = value;
        fields[section == "format" ? "format" : index][key] = value;
    }
    return fields;
}

// Compresses `picture` cut into columns x rows tiles (top row first, left to right) into the
// media, each sample lasting `duration`; answers the first error.
inline OSErr AddTiles(Media media, Picture& picture, int32_t columns, int32_t rows, CodecType type, CodecQ quality,
                      int16_t depth, TimeValue duration) {
    PixMap map = picture.Map();
    const int32_t tileWidth = picture.width / columns;
    const int32_t tileHeight = picture.height / rows;
    Handle description = NewHandle(0);
    OSErr error = kNoErr;
    for (int32_t row = 0; row < rows && error == kNoErr; ++row) {
        for (int32_t column = 0; column < columns && error == kNoErr; ++column) {
            Rect tile;
            SetRect(&tile, column * tileWidth, row * tileHeight, (column + 1) * tileWidth, (row + 1) * tileHeight);
            int64_t capacity = 0;
            error = GetMaxCompressionSize(&map, tile, depth, quality, type, nullptr, &capacity);
            if (error != kNoErr) break;
            Handle buffer = NewHandle(capacity);
            error =
                FCompressImage(&map, tile, depth, quality, type, nullptr, description, HandleData(buffer), capacity);
            ImageDescription fields;
            if (error == kNoErr) error = GetImageDescription(description, &fields);
            if (error == kNoErr)
                error = AddMediaSample(media, buffer, 0, fields.dataSize, duration, description, 1, 0, nullptr);
            DisposeHandle(buffer);
        }
    }
    DisposeHandle(description);
    return error;
}

// A movie file of one video track holding the tiles of `picture`, written through
// CreateMovieFile and AddMovieResource as the export writes its tile movies.
inline OSErr WriteTileMovie(const std::string& path, Picture& picture, int32_t columns, int32_t rows, CodecType type,
                            CodecQ quality, int16_t depth, TimeScale scale = 600) {
    FSSpec spec;
    NativePathNameToFSSpec(path, &spec, 0);
    MovieFileRef file = nullptr;
    Movie movie = nullptr;
    OSErr error = CreateMovieFile(spec, FourCC("TVOD"), -2,
                                  kCreateMovieFileDeleteCurFile | kCreateMovieFileDontCreateResFile, &file, &movie);
    if (error != kNoErr) return error;
    Track track = NewMovieTrack(movie, FixedFromInt(picture.width / columns), FixedFromInt(picture.height / rows), 0);
    Media media = NewTrackMedia(track, kVideoMediaType, scale, nullptr, 0);
    error = media ? BeginMediaEdits(media) : GetMoviesError();
    if (error == kNoErr)
        error = AddTiles(media, picture, columns, rows, type, quality, depth, scale / (columns * rows));
    if (error == kNoErr) error = EndMediaEdits(media);
    if (error == kNoErr) error = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), kFixed1);
    if (error == kNoErr) error = AddMovieResource(movie, file, nullptr, nullptr);
    CloseMovieFile(file);
    DisposeMovie(movie);
    return error;
}

// A movie read back from a file, and the file kept open while the test uses it.
struct OpenedMovie {
    MovieFileRef file = nullptr;
    Movie movie = nullptr;
    OSErr error = kNoErr;

    explicit OpenedMovie(const std::string& path) {
        FSSpec spec;
        NativePathNameToFSSpec(path, &spec, 0);
        error = OpenMovieFile(spec, &file, kFsRdPerm);
        if (error == kNoErr) error = NewMovieFromFile(&movie, file, nullptr, 0);
    }
    ~OpenedMovie() {
        DisposeMovie(movie);
        if (file) CloseMovieFile(file);
    }
    OpenedMovie(const OpenedMovie&) = delete;
    OpenedMovie& operator=(const OpenedMovie&) = delete;
};

// Every sample of a media: bytes, start, duration and description.
struct SampleCopy {
    std::vector<uint8_t> bytes;
    TimeValue start = 0;
    TimeValue duration = 0;
    std::vector<uint8_t> description;
};

inline std::vector<SampleCopy> ReadSamples(Media media) {
    std::vector<SampleCopy> samples;
    Handle data = NewHandle(0);
    Handle description = NewHandle(0);
    for (TimeValue time = 0; time < GetMediaDuration(media);) {
        SampleCopy sample;
        if (GetMediaSample(media, data, 0, nullptr, time, &sample.start, &sample.duration, description, nullptr, 1,
                           nullptr, nullptr) != kNoErr)
            break;
        sample.bytes = data->bytes;
        sample.description = description->bytes;
        time = sample.start + sample.duration;
        samples.push_back(std::move(sample));
    }
    DisposeHandle(data);
    DisposeHandle(description);
    return samples;
}

}  // namespace mvqt_test
