// Cost of the meshes of 3D scene objects in project files: building a mesh through the creator
// (pooled records, edges shared between faces) and the MESH form written and read, on a grid of
// n x n quads; the pools' allocation when only the last of many full blocks has a free record; and
// one level of subdivision of a 100,000-face mesh. Times should grow with the face count, not
// faster, and an allocation should not cost more with more blocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/CqdCollection.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlParser.h"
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

// Range lists make huge faces from short text: one face of n corners, or a fan of n triangles
// about one vertex. A load that compared every corner with every other, or searched the apex's
// whole edge list for every spoke, would cost in proportion to n squared.
std::string HugeMeshText(int n, bool fan) {
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<MESH>\n";
    const int rim = fan ? n + 1 : n;
    if (fan) text += "<V x=\"0\" y=\"0\" z=\"1\"/>\n";
    for (int i = 0; i < rim; ++i)
        text += "<V x=\"" + std::to_string(i % 1000) + "\" y=\"" + std::to_string(i / 1000) + "\" z=\"0\"/>\n";
    if (!fan) text += "<F v=\"1-" + std::to_string(n) + "\"/>\n";
    for (int i = 0; fan && i < n; ++i)
        text += "<F v=\"1 " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\"/>\n";
    return text + "</MESH>\n";
}

// The time is the mesh's read from the parsed element; "parse_s" is the QDML parse of the text
// before it, timed once.
void BM_LoadHugeFaceOrFan(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const bool fan = state.range(1) != 0;
    const std::string path = (std::filesystem::temp_directory_path() / "mv_mesh_bench.qdm").string();
    std::ofstream(path, std::ios::binary) << HugeMeshText(n, fan);
    CqdmlDocument document;
    CqdmlParser parser;
    const auto start = std::chrono::steady_clock::now();
    const bool parsed = parser.Parse(path, document) && document.GetRootElement();
    state.counters["parse_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(path.c_str());
    if (!parsed) {
        state.SkipWithError("the text did not parse");
        return;
    }
    const auto* element = static_cast<const CqdmlMesh*>(document.GetRootElement());
    for (auto _ : state) {
        CqdTopoMesh mesh;
        CqdMeshReadReport report;
        if (!ReadMeshFromDocument(mesh, element, 0, &report) || mesh.CountFaces() != (fan ? n : 1)) {
            state.SkipWithError("the mesh did not load whole");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadHugeFaceOrFan)
    ->ArgNames({"n", "fan"})
    ->Args({80000, 0})
    ->Args({80000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
