// Cost of the meshes of 3D scene objects in project files: building a mesh through the creator
// (pooled records, edges shared between faces) and the MESH form written and read, on a grid of
// n x n quads; the pools' allocation when only the last of many full blocks has a free record; and
// one level of subdivision of a 100,000-face mesh. Times should grow with the face count, not
// faster, and an allocation should not cost more with more blocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/CqdCollection.h"
#include "qdml/CqdmlMesh.h"
#include "scene/CqdMeshDocument.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdVertex.h"

namespace {

void BuildGrid(CqdTopoMesh& mesh, int n) {
    std::vector<CqdVertex*> vertices;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) vertices.push_back(new CqdVertex(x, y, 0.01 * ((x * 7 + y * 3) % 5)));
    CqdTopoMeshCreator creator(mesh);
    const auto at = [&](int x, int y) { return vertices[static_cast<std::size_t>(y * (n + 1) + x)]; };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            CqdCollection<CqdVertex*> quad;
            quad.Append(at(x, y));
            quad.Append(at(x + 1, y));
            quad.Append(at(x + 1, y + 1));
            quad.Append(at(x, y + 1));
            creator.MakeFace(quad);
        }
}

void BM_BuildGridThroughTheCreator(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CqdTopoMesh mesh;
        BuildGrid(mesh, n);
        benchmark::DoNotOptimize(mesh.CountEdges());
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_BuildGridThroughTheCreator)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_WriteMeshElement(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    CqdTopoMesh mesh;
    BuildGrid(mesh, n);
    for (auto _ : state) {
        CqdmlMesh element;
        benchmark::DoNotOptimize(WriteMeshToDocument(mesh, &element, 1));
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_WriteMeshElement)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ReadMeshElement(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    CqdmlMesh element;
    {
        CqdTopoMesh mesh;
        BuildGrid(mesh, n);
        WriteMeshToDocument(mesh, &element, 1);
    }
    for (auto _ : state) {
        CqdTopoMesh mesh;
        benchmark::DoNotOptimize(ReadMeshFromDocument(mesh, &element, 0));
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_ReadMeshElement)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// Blocks of 1000 records, all full but the last, which has one free record: an allocation that
// searched the blocks from the first would cost in proportion to their number.
void BM_PoolAllocateWithOnlyTheLastBlockFree(benchmark::State& state) {
    const auto blocks = static_cast<std::size_t>(state.range(0));
    std::vector<CqdVertex*> vertices;
    vertices.reserve(blocks * 1000);
    for (std::size_t i = 0; i < blocks * 1000; ++i) vertices.push_back(new CqdVertex(0, 0, 0));
    for (auto _ : state) {
        delete vertices.back();
        vertices.back() = new CqdVertex(1, 2, 3);
        benchmark::DoNotOptimize(vertices.back());
    }
    for (CqdVertex* v : vertices) delete v;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolAllocateWithOnlyTheLastBlockFree)->Arg(10)->Arg(100)->Arg(1000)->Arg(5000);

// Allocating and releasing records in bulk, as building and dropping a mesh does.
void BM_PoolAllocateAndReleaseInBulk(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<CqdVertex*> vertices(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) vertices[i] = new CqdVertex(0, 0, 0);
        for (std::size_t i = 0; i < count; ++i) delete vertices[i];
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_PoolAllocateAndReleaseInBulk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One level of subdivision of every face: a closed box of 6 n^2 quads (n = 129: 99,846 faces) and
// an open plane of n^2 quads (n = 316: 99,856 faces), whose border edges go and come back.
void BM_SubdivideFaces(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const bool box = state.range(1) != 0;
    std::int64_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = std::make_unique<CqdTopoMesh>();
        CqdTopoMeshCreator creator(*mesh);
        if (box)
            creator.MakeBox(1, n, n, n);
        else
            creator.MakePlane(1, n, n);
        faces = mesh->CountFaces();
        CqdTopoMeshEditor editor(mesh.get());
        state.ResumeTiming();
        editor.SubdivideFaces(false);
        benchmark::DoNotOptimize(mesh->CountFaces());
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.SetItemsProcessed(state.iterations() * faces);
}
BENCHMARK(BM_SubdivideFaces)->Args({129, 1})->Args({316, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
