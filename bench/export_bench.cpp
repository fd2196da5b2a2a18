// The write half of a full export: an 8000 x 4000 spherical panorama (the output buffer a render
// fills) written as the export writes it, through SaveRenderedImage with the saved-file options'
// defaults (JPEG quality 85). The render half joins this file once the mosaic kernel's export
// driver exists. Counters: the output buffer's size and the process's peak resident memory, both
// in megabytes; items_per_second counts pixels. Files go to MV_BENCH_DIR (default /dev/shm).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

#include "image/CqdImage.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"

namespace {

std::string Dir() {
    const char* dir = std::getenv("MV_BENCH_DIR");
    return dir && *dir ? dir : "/dev/shm";
}

// A photo-like sphere: smooth gradients with a fine texture, so the encoder works as on a real one.
const CqdImageRGB8& Sphere() {
    static const std::unique_ptr<CqdImageRGB8> sphere = [] {
        auto image = std::make_unique<CqdImageRGB8>(8000, 4000);
        uint32_t noise = 1;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                noise = noise * 1664525 + 1013904223;
                const double shade = 60 * std::sin(x * 0.0015) * std::cos(y * 0.002);
                const int grain = int(noise >> 28);
                image->At(x, y) = CqdColor(uint8_t(120 + shade + grain), uint8_t(x * 200 / 8000 + grain),
                                           uint8_t(y * 200 / 4000 + (x >> 8) % 8));
            }
        return image;
    }();
    return *sphere;
}

void BM_ExportWriteSphereJpeg(benchmark::State& state) {
    const CqdImageRGB8& sphere = Sphere();
    CqdMerivaneRenderParams settings;
    settings.exportType = CmosOutput::kExportSphere;
    settings.imageFormat = 2;
    settings.outputDirectory = CqdString(Dir().c_str());
    settings.outputName = CqdString("mv_export_bench");
    settings.referenceWidth = 800;
    settings.referenceHeight = 600;
    settings.referenceFocal = 700.0;
    settings.outputWidth = sphere.width;
    CmosOutput::NormalizeRenderSettings(settings);
    for (auto _ : state)
        if (!CmosOutput::SaveRenderedImage(sphere, settings, nullptr, nullptr)) state.SkipWithError("save failed");
    std::remove(CmosOutput::GetOutputFileName(settings, CmosOutput::kFileImage, 0).GetMultiByte());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetItemsProcessed(state.iterations() * int64_t(sphere.width) * sphere.height);
    state.counters["buffer_MB"] = double(sphere.GetMemorySize()) / (1 << 20);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ExportWriteSphereJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
