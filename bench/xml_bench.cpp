// Writing and reading a project-sized XML document: 2000 shot-like elements with 10 marker-like
// children of three reals each (about 1 MB of text), plus the cost of one real attribute.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/CxmlDocument.h"
#include "core/CxmlElement.h"
#include "core/CxmlFormatter.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlParser.h"

namespace {

// Both document benchmarks call this ahead of their timed loops, so building the tree costs them
// nothing and they work on equal content. The values follow from the two indices alone: shot 1999
// with marker 9 gets x = 1999 * 0.731 + 9 = 1470.269.
void Fill(CxmlDocument& document) {
    CxmlElement* root = document.NewRootElement("QDML");
    for (int s = 0; s < 2000; ++s) {
        CxmlElement* shot = root->NewChild("SHOTX");
        shot->AddAttribute("i", std::to_string(s));
        shot->AddAttribute("img", "/data/panorama/images/IMG_" + std::to_string(s) + ".jpg");
        for (int m = 0; m < 10; ++m) {
            CxmlElement* marker = shot->NewChild("MX");
            marker->AddAttribute("x", CxmlFormatter::FormatDouble(s * 0.731 + m, 0));
            marker->AddAttribute("y", CxmlFormatter::FormatDouble(m * 1234.5678, 0));
            // Negative or zero throughout, from negative zero at shot 0 down to about -0.2459 at
            // shot 1999.
            marker->AddAttribute("z", CxmlFormatter::FormatDouble(-0.000123 * s, 0));
        }
    }
}

void BM_WriteDocument(benchmark::State& state) {
    CxmlDocument document;
    Fill(document);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new stream for each pass keeps the text from piling up, so bytes is the size of one
        // document and can be multiplied by the iteration count below.
        std::ostringstream out;
        CxmlFormatter(out, false).WriteHeader(document);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);

void BM_ParseDocument(benchmark::State& state) {
    CxmlDocument document;
    Fill(document);
    // The process id keeps two runs at the same time from writing and removing each other's
    // fixture.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("xml_bench_" + std::to_string(getpid()) + ".qdm")).string();
    if (!CxmlSaveDocument(path, document, false)) state.SkipWithError("cannot write the fixture");
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        // Document and parser are made afresh inside the loop, so their construction and
        // destruction are timed along with the parse.
        CqdmlDocument read;
        CqdmlParser parser;
        benchmark::DoNotOptimize(parser.Parse(path, read));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_FormatReal(benchmark::State& state) {
    double value = 1234.56789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CxmlFormatter::FormatDouble(value, 100));
        // Moving the value on gives each pass a different number to format; the addition is timed
        // too.
        value += 0.001;
    }
}
BENCHMARK(BM_FormatReal);

}  // namespace
