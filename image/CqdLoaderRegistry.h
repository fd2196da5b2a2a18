// Reads image files by their content. A registry owns one loader of every supported format in a
// fixed probe order (exact signatures first, the weak one-byte TGA test late, the catch-all
// importer last); Load, LoadRegion and ReadInfo open the file, read its first 256 and last 26 bytes once,
// show them to the loaders in turn and let the first that accepts read the file. A load that fails
// says why, for the caller to show:
//
//     std::string why;
//     auto image = CqdLoaderRegistry::Instance().Load(name, &why);
//     if (!image) Report(name, why);
//
// Loads share nothing but the registry's stateless loaders, so any number of threads may load
// through one registry at once. The image sequences share the process-wide registry (Instance);
// other callers may build one for a single load.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/CpqdLoader.h"

class CqdLoaderRegistry {
public:
    // Every loader of the system, in probe order.
    CqdLoaderRegistry();
    // The given loaders in the given order (for callers that read only some formats).
    explicit CqdLoaderRegistry(std::vector<std::unique_ptr<CpqdLoader>> loaders);
    ~CqdLoaderRegistry();
    CqdLoaderRegistry(const CqdLoaderRegistry&) = delete;
    CqdLoaderRegistry& operator=(const CqdLoaderRegistry&) = delete;

    // A new image owned by the caller, or null: empty name, a file that cannot be opened, no
    // loader accepting, or the accepting loader failing (no later loader is tried then). On null,
    // `error` (when given) receives the reason; on success it is emptied.
    std::unique_ptr<CqdImage> Load(const std::string& fileName, std::string* error = nullptr) const;
    // The w x h rectangle at (x, y), row 0 the top row, or null as for Load. Loaders without a
    // region reader of their own give the empty image for a rectangle outside the image.
    std::unique_ptr<CqdImage> LoadRegion(const std::string& fileName, int x, int y, int w, int h,
                                         std::string* error = nullptr) const;
    // The size and pixel type Load would give, read from the file's header where its format allows
    // (no pixel is decoded then); false as Load gives null. A file whose header reads but whose
    // pixels are damaged passes here and fails when it is loaded.
    bool ReadInfo(const std::string& fileName, CqdImageInfo& info, std::string* error = nullptr) const;

    // The registry shared by the whole process, made on first use and destroyed at exit.
    static CqdLoaderRegistry& Instance();

private:
    // Opens the file, probes it and runs `read` with the loader that takes it. The result is what
    // `read` gives, or its empty value (null, false) on failure.
    template <typename Read>
    auto Run(const std::string& fileName, bool buffered, std::string* error, Read read) const
        -> decltype(read(std::declval<const CpqdLoader&>(), std::declval<CqdLoadFile&>()));

    std::vector<std::unique_ptr<CpqdLoader>> m_loaders;
};
