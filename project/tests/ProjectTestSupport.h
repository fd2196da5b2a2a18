// Helpers of the project tests: binary forms through memory streams, a scratch folder, test
// pictures written as files, and the output of an outside tool.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/CqdImage.h"
#include "image/TIFFLoader.h"

// The bytes an object's Write gives (empty when Write fails).
template <class T>
std::string WrittenBytes(const T& object, bool* written = nullptr) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    const bool ok = object.Write(out);
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
    if (written) *written = ok;
    return ok ? bytes : std::string();
}

// Read over the bytes; extra arguments go to Read after the stream.
template <class T, class... Extra>
bool ReadFromBytes(T& object, std::string bytes, Extra&... extra) {
    std::FILE* in = bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
    const bool read = object.Read(in, extra...);
    std::fclose(in);
    return read;
}

// A folder of its own under the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvproject-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A w x h colour picture whose pixels carry their own coordinates, saved as an uncompressed TIFF.
inline bool WritePicture(const std::string& path, int w, int h) {
    CqdImageRGB8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.At(x, y) = CqdColor(uint8_t(x), uint8_t(y), uint8_t(x + y));
    CqdTIFFSaver saver;
    return saver.Save(image, path);
}

// Standard output of a shell command (standard error dropped).
inline std::string ToolOutput(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
