#include "image/CqdLoaderRegistry.h"

#include <array>
#include <cerrno>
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
#include "platform/MvRegularFile.h"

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
auto CqdLoaderRegistry::Run(const std::string& fileName, bool buffered, std::string* error, Read read) const
    -> decltype(read(std::declval<const CpqdLoader&>(), std::declval<CqdLoadFile&>())) {
    using Result = decltype(read(std::declval<const CpqdLoader&>(), std::declval<CqdLoadFile&>()));
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return Result{};
    };
    if (fileName.empty()) return fail("no file name");
    // Declared before the stream so that it outlives the fclose that flushes it.
    std::unique_ptr<char[]> buffer;
    std::string why;
    std::unique_ptr<std::FILE, FileCloser> stream(MvOpenRegularFileStream(fileName, &why));
    if (!stream) return fail("the file cannot be opened: " + why);
    if (buffered) {
        constexpr size_t kBufferSize = 10240;
        buffer.reset(new char[kBufferSize]);
        std::setvbuf(stream.get(), buffer.get(), _IOFBF, kBufferSize);
    }
    // Everything a probe may look at is read here, once: the start of the file, a short file
    // showing zeros past its end, and its last bytes.
    std::array<uint8_t, CpqdLoader::kHeaderSize> header{};
    std::array<uint8_t, CpqdLoader::kTailSize> tail{};
    const size_t got = std::fread(header.data(), 1, header.size(), stream.get());
    if (got == 0 && std::ferror(stream.get()))
        return fail(std::string("the file cannot be read: ") + std::strerror(errno));
    const int64_t size = CpqdLoader::StreamSize(stream.get());
    if (size >= CpqdLoader::kTailSize) {
        if (size <= CpqdLoader::kHeaderSize && got == size_t(size))
            std::memcpy(tail.data(), header.data() + size - CpqdLoader::kTailSize, tail.size());
        else if (fseeko(stream.get(), off_t(size - CpqdLoader::kTailSize), SEEK_SET) != 0 ||
                 std::fread(tail.data(), 1, tail.size(), stream.get()) != tail.size())
            tail.fill(0);
    }
    std::clearerr(stream.get());
    const CpqdLoader::Sniff sniff{header.data(), tail.data(), size};

    try {
        for (const auto& loader : m_loaders) {
            if (!loader->Probe(sniff)) continue;
            std::clearerr(stream.get());
            CqdLoadFile file{stream.get(), fileName, {}};
            Result result = read(*loader, file);
            if (!result) return fail(file.error.empty() ? "the picture could not be read" : std::move(file.error));
            if (error) error->clear();
            return result;
        }
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to load the picture");
    } catch (const std::exception& e) {
        // A loader's failure fails this load and nothing else.
        return fail(e.what());
    }
    return fail("no loader recognises the file's format");
}

std::unique_ptr<CqdImage> CqdLoaderRegistry::Load(const std::string& fileName, std::string* error) const {
    return Run(fileName, true, error, [](const CpqdLoader& loader, CqdLoadFile& file) { return loader.Load(file); });
}

std::unique_ptr<CqdImage> CqdLoaderRegistry::LoadRegion(const std::string& fileName, int x, int y, int w, int h,
                                                        std::string* error) const {
    return Run(fileName, false, error,
               [&](const CpqdLoader& loader, CqdLoadFile& file) { return loader.LoadRegion(file, x, y, w, h); });
}

bool CqdLoaderRegistry::ReadInfo(const std::string& fileName, CqdImageInfo& info, std::string* error) const {
    // The stream's own buffer: a header takes a few hundred bytes.
    return Run(fileName, false, error, [&](const CpqdLoader& loader, CqdLoadFile& file) {
        CqdImageInfo read;
        if (!loader.ReadInfo(file, read)) return false;
        info = read;
        return true;
    });
}
