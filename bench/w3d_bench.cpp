// The progressive-mesh author on grids of about 2 000 to 100 000 triangles: time per build, and
// the process's peak resident memory after the largest build so far. The complexity fit over the
// sizes is asked for as n log n.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMRMAuthor.h"
#include "w3d/tests/W3dAuthorMeshes.h"

namespace {

void BM_ProgressiveGridBuild(benchmark::State& state) {
    const W3dInterchangeMesh mesh = ToInterchange(Grid(static_cast<uint32_t>(state.range(0))));
    IFXPtr<IFXMRMAuthor> author;
    IFXCreate(CLSID_CIFXMRMAuthor, author);
    for (auto _ : state) {
        W3dMRMResult* result = nullptr;
        if (author->Build(&mesh, nullptr, &result) != IFX_OK) {
            state.SkipWithError("build failed");
            return;
        }
        benchmark::DoNotOptimize(result->updateSet->records.data());
        author->ReleaseResult(result);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["triangles"] = static_cast<double>(mesh.faces);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetComplexityN(mesh.faces);
}
// 2 n^2 triangles: 2 048, 10 082, 51 200, 100 352.
BENCHMARK(BM_ProgressiveGridBuild)
    ->Arg(32)
    ->Arg(71)
    ->Arg(160)
    ->Arg(224)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
