#include "image/CqdLoaderRegistry.h"

#include <array>
#include <cstring>

#include "image/BMPLoader.h"
#include "image/CINLoader.h"
#include "image/JPGLoader.h"
#include "image/PICTLoader.h"
#include "image/PNGLoader.h"
#include "image/PNMLoader.h"
#include "image/QTLoader.h"
#include "image/SGILoader.h"
#include "image/TDILoader.h"
#include "image/TGALoader.h"
#include "image/TIFFLoader.h"

namespace {

using LoaderFactory = std::unique_ptr<CpqdLoader> (*)();

template <typename L>
[[maybe_unused]] std::unique_ptr<CpqdLoader> Make() {
    return std::make_unique<L>();
}

// Probe order. Exact signatures come first; TGA's one-byte test would take many files, so it
// comes late, and the catch-all importer last. Formats not listed here are not read.
const std::vector<LoaderFactory> kProbeOrder = {
    Make<SGILoader>,   // SGI image
    Make<PICTLoader>,  // Softimage PIC
    Make<TDILoader>,   // IFF image
    Make<PNMLoader>,   // PNM
    Make<BMPLoader>,   // BMP
    Make<CINLoader>,   // Cineon
    Make<TIFFLoader>,  // TIFF
    Make<JPGLoader>,   // JPEG
    Make<PNGLoader>,   // PNG
    Make<TGALoader>,   // TGA
    Make<QTLoader>,    // catch-all importer
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

CqdLoaderRegistry::CqdLoaderRegistry() {
    for (LoaderFactory make : kProbeOrder) m_loaders.push_back(make());
}

CqdLoaderRegistry::CqdLoaderRegistry(std::vector<std::unique_ptr<CpqdLoader>> loaders)
    : m_loaders(std::move(loaders)) {}

CqdLoaderRegistry::~CqdLoaderRegistry() {
    // First to last, as they were made.
    for (auto& loader : m_loaders) loader.reset();
}

CqdLoaderRegistry& CqdLoaderRegistry::Instance() {
    static CqdLoaderRegistry registry;
    return registry;
}

template <typename Read>
std::unique_ptr<CqdImage> CqdLoaderRegistry::Run(const std::string& fileName, bool buffered, Read read) {
    if (fileName.empty()) return nullptr;
    // Declared before the stream so that it outlives the fclose that flushes it.
    std::unique_ptr<char[]> buffer;
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(fileName.c_str(), "rb"));
    if (!stream) return nullptr;
    if (buffered) {
        constexpr size_t kBufferSize = 10240;
        buffer.reset(new char[kBufferSize]);
        std::setvbuf(stream.get(), buffer.get(), _IOFBF, kBufferSize);
    }
    std::array<uint8_t, CpqdLoader::kHeaderSize> header{};
    const size_t got = std::fread(header.data(), 1, header.size(), stream.get());
    (void)got;  // a short file is probed with zeros past its end
    std::clearerr(stream.get());

    std::lock_guard lock(m_mutex);
    try {
        for (auto& loader : m_loaders) {
            if (!loader->Probe(stream.get(), header.data(), fileName)) continue;
            std::clearerr(stream.get());
            return read(*loader, stream.get());
        }
    } catch (const std::exception&) {
        // A loader's failure, allocation included, fails this load and nothing else.
    }
    return nullptr;
}

std::unique_ptr<CqdImage> CqdLoaderRegistry::Load(const std::string& fileName) {
    return Run(fileName, true, [](CpqdLoader& loader, std::FILE* stream) { return loader.Load(stream); });
}

std::unique_ptr<CqdImage> CqdLoaderRegistry::LoadRegion(const std::string& fileName, int x, int y, int w, int h) {
    return Run(fileName, false,
               [&](CpqdLoader& loader, std::FILE* stream) { return loader.LoadRegion(stream, x, y, w, h); });
}
