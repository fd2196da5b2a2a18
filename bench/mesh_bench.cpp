// Cost of the meshes of 3D scene objects in project files: building a mesh through the creator
// (pooled records, edges shared between faces) and the MESH form written and read, on a grid of
// n x n quads. Times should grow with the face count, not faster.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/CqdCollection.h"
#include "qdml/CqdmlMesh.h"
#include "scene/CqdMeshDocument.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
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

}  // namespace
