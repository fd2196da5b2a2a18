// Every image format the system reads, through the loader registry as the program uses it: the
// registry picks the loader from the file's first bytes, so one corpus of all formats reaches
// every loader. Each input is loaded whole and as a region, and its header is read; the region is
// derived from the bytes so the seeds stay plain image files. A file that loads must have its
// header tell the loaded size and type (projects open their pictures by the header alone). The
// libraries' warnings about damaged files are dropped: only faults fail a run.
#include <cstdlib>
#include <memory>

#include "core/CqdDiagnostics.h"
#include "fuzz/FuzzInput.h"
#include "image/CqdImage.h"
#include "image/CqdLoaderRegistry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CqdSetDiagnosticSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    if (!file.Write(data, size)) return 0;
    CqdLoaderRegistry& registry = CqdLoaderRegistry::Instance();
    const std::unique_ptr<CqdImage> image = registry.Load(file.Path());
    CqdImageInfo info;
    const bool header = registry.ReadInfo(file.Path(), info);
    if (image &&
        (!header || info.width != image->width || info.height != image->height || info.type != image->GetType()))
        std::abort();

    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i) hash = (hash ^ data[i]) * 16777619u;
    const int x = static_cast<int>(hash % 48) - 8;
    const int y = static_cast<int>((hash >> 6) % 48) - 8;
    const int w = static_cast<int>((hash >> 12) % 80);
    const int h = static_cast<int>((hash >> 19) % 80);
    registry.LoadRegion(file.Path(), x, y, w, h);
    return 0;
}
