// The progressive-mesh author on grids of about 2 000 to 100 000 triangles: time per build, and
// the process's peak resident memory after the largest build so far. The complexity fit over the
// sizes is asked for as n log n. Then the neighbour resolution controller on the compiled grids:
// its Init, and the steps the file writer takes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <map>
#include <memory>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXFaceAdjacency.h"
#include "w3d/IFXMRMAuthor.h"
#include "w3d/IFXMeshCompiler.h"
#include "w3d/W3dNeighbourResolutionController.h"
#include "w3d/W3dResolutionController.h"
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
void GridSizes(benchmark::internal::Benchmark* b) {
    b->Arg(32)->Arg(71)->Arg(160)->Arg(224)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ProgressiveGridBuild)->Apply(GridSizes)->Complexity(benchmark::oNLogN);

// A grid through the progressive-mesh author and the mesh compiler, with its neighbour mesh and
// resolution controller at full resolution, made once per size.
struct CompiledGrid {
    IFXMeshList meshes;
    W3dMeshUpdateSet set;
    IFXVertexMap map;
    W3dResolutionController resolution;
    IFXFaceAdjacency* adjacency = nullptr;
    bool ok = false;
};

CompiledGrid& Compiled(uint32_t n) {
    static std::map<uint32_t, std::unique_ptr<CompiledGrid>> grids;
    std::unique_ptr<CompiledGrid>& grid = grids[n];
    if (grid) return *grid;
    grid = std::make_unique<CompiledGrid>();
    IFXPtr<IFXAuthorMeshGroup> group;
    IFXPtr<IFXAuthorUpdateRecordGroup> records;
    IFXPtr<IFXMeshCompiler> compiler;
    IFXMeshFactory factory;
    auto adjacency = std::make_unique<IFXFaceAdjacency>();
    grid->ok = MakeProgressive(Grid(n), &group, &records) && IFXCreate(CLSID_CIFXMeshCompiler, compiler) == IFX_OK &&
               compiler->CompileProgressive(135, group.Get(), records.Get(), &factory, &grid->meshes, &grid->set,
                                            &grid->map) == IFX_OK &&
               adjacency->Build(&grid->meshes, &grid->map) == IFX_OK &&
               grid->resolution.InitAtFull(&grid->meshes, &grid->set) == IFX_OK;
    grid->adjacency = adjacency.get();
    grid->meshes.SetFaceAdjacency(std::move(adjacency));
    return *grid;
}

// Init works out every step: the model walked from full resolution to nothing and back.
void BM_NeighbourControllerInit(benchmark::State& state) {
    CompiledGrid& grid = Compiled(static_cast<uint32_t>(state.range(0)));
    if (!grid.ok) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        W3dNeighbourResolutionController controller;
        if (controller.Init(&grid.meshes, &grid.resolution, grid.adjacency, &grid.set, &grid.map) != IFX_OK) {
            state.SkipWithError("init failed");
            return;
        }
    }
    state.counters["triangles"] = static_cast<double>(grid.meshes.GetMesh(0)->GetFaceCount());
    state.SetComplexityN(grid.meshes.GetMesh(0)->GetFaceCount());
}
BENCHMARK(BM_NeighbourControllerInit)->Apply(GridSizes)->Complexity(benchmark::oN);

// What the file writer asks of it: every step from nothing up to full, and back down.
void BM_NeighbourControllerSteps(benchmark::State& state) {
    CompiledGrid& grid = Compiled(static_cast<uint32_t>(state.range(0)));
    W3dNeighbourResolutionController controller;
    if (!grid.ok || controller.Init(&grid.meshes, &grid.resolution, grid.adjacency, &grid.set, &grid.map) != IFX_OK) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        controller.SetResolution(0);
        controller.SetResolution(grid.set.fullResolution);
    }
    state.counters["steps"] =
        benchmark::Counter(2.0 * grid.set.fullResolution, benchmark::Counter::kIsIterationInvariantRate);
    state.SetComplexityN(grid.meshes.GetMesh(0)->GetFaceCount());
}
BENCHMARK(BM_NeighbourControllerSteps)->Apply(GridSizes)->Complexity(benchmark::oN);

}  // namespace
