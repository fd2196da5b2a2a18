// OBJ files for the mesh node's import: the reader must refuse what it cannot read without
// touching anything past its input, every index it hands out must name a position, and the
// mesh the import builds from whatever it accepted must be consistent. A file that cannot be
// read adds nothing to the mesh.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/CqdDiagnostics.h"
#include "core/CqdString.h"
#include "fuzz/FuzzInput.h"
#include "scene/CqdCheckMesh.h"
#include "scene/CqdObjReader.h"
#include "scene/CsgMesh.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (CqdSetDiagnosticSink([](std::string_view) {}), true);
    (void)quiet;
    CqdObjReader reader;
    const bool parsed = reader.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed && (!reader.GetPositions().empty() || !reader.GetTriangles().empty() || reader.GetError().empty()))
        Fail("a refused file left something behind or gave no reason:", reader.GetError());
    const std::size_t count = reader.GetPositions().size();
    for (const CqdObjTriangle& t : reader.GetTriangles())
        for (std::int32_t index : {t.a, t.b, t.c})
            if (index < 0 || static_cast<std::size_t>(index) >= count) Fail("a face names no position", "");

    static FuzzFile input(".obj");
    if (!input.Write(data, size)) return 0;
    CsgMesh node;
    const bool imported = node.ImportObj(CqdString(input.Path().c_str()));
    if (imported != parsed) Fail("the file and its text read differently:", node.GetImportError());
    const CqdTopoMesh& mesh = node.GetTopoMesh();
    if (!imported && (mesh.CountVertices() || mesh.CountEdges() || mesh.CountFaces()))
        Fail("a refused file added to the mesh:", node.GetImportError());
    std::string problem;
    if (!CheckMesh(mesh, &problem)) Fail("an imported mesh is inconsistent:", problem);
    return 0;
}
