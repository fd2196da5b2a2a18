// Every image format the system reads, through the loader registry as the program uses it: the
// registry picks the loader from the file's first bytes, so one corpus of all formats reaches
// every loader. Each input is loaded whole and as a region; the region is derived from the bytes
// so the seeds stay plain image files. The libraries' warnings about damaged files are dropped:
// only faults fail a run.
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
    registry.Load(file.Path());

    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i) hash = (hash ^ data[i]) * 16777619u;
    const int x = static_cast<int>(hash % 48) - 8;
    const int y = static_cast<int>((hash >> 6) % 48) - 8;
    const int w = static_cast<int>((hash >> 12) % 80);
    const int h = static_cast<int>((hash >> 19) % 80);
    registry.LoadRegion(file.Path(), x, y, w, h);
    return 0;
}
