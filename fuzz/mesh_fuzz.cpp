// Meshes of 3D scene objects in project files: every MESH element of the input is read into a
// half-edge mesh, which must be consistent whatever the element holds. What was read is written
// and must read back; when the creator refused no face, a second write must give the bytes of the
// first, so that saving and reopening a project never changes its meshes. The materials and scene
// objects of a project root are read through the scene's file form into a project database, which
// must take them or refuse them without harm.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CxmlFormatter.h"
#include "fuzz/FuzzInput.h"
#include "project/CqdDatabase.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlParser.h"
#include "scene/CqdCheckMesh.h"
#include "scene/CqdMeshDocument.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CsgMesh.h"
#include "scene/CsgMeshFactory.h"
#include "scene/CsgSceneFile.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

std::string Text(const CqdmlMesh& element) {
    std::ostringstream out;
    CxmlFormatter(out, false).WriteElement(element);
    return out.str();
}

void RequireConsistent(const CqdTopoMesh& mesh) {
    std::string problem;
    if (!CheckMesh(mesh, &problem)) Fail("a mesh read from a file is inconsistent:", problem);
}

// Writes mesh, reads the element back into a new mesh and answers what the new mesh writes.
std::string WriteAndReread(CqdTopoMesh& mesh, std::string& firstText) {
    CqdmlMesh written;
    if (!WriteMeshToDocument(mesh, &written, 0)) Fail("a mesh could not be written", "");
    firstText = Text(written);
    CqdTopoMesh reread;
    CqdMeshReadReport report;
    if (!ReadMeshFromDocument(reread, &written, 0, &report)) Fail("a written mesh does not read back:", report.error);
    RequireConsistent(reread);
    CqdmlMesh again;
    if (!WriteMeshToDocument(reread, &again, 0)) Fail("a reread mesh could not be written", "");
    return Text(again);
}

void Exercise(const CqdmlMesh& element) {
    // The offset of a load moves every material id; one that no id can take must be refused.
    for (std::int32_t offset : {0, 0x00FFFFF0}) {
        CsgMesh node;
        const CqdTopoMesh& mesh = node.GetTopoMesh();
        if (!node.ReadFromDocument(&element, offset)) {
            if (mesh.CountVertices() || mesh.CountEdges() || mesh.CountFaces() || mesh.CountUVs())
                Fail("a refused MESH left something in the mesh:", node.GetReadReport().error);
            continue;
        }
        RequireConsistent(mesh);
        if (offset != 0) continue;
        std::string first;
        const std::string second = WriteAndReread(node.GetTopoMesh(), first);
        if (node.GetReadReport().refusedFaces == 0 && first != second)
            Fail("a second save differs from the first:", first + "\n---\n" + second);
    }
}

void Visit(const CxmlElement& element, int& budget) {
    if (budget-- <= 0) return;
    if (const auto* mesh = dynamic_cast<const CqdmlMesh*>(&element)) Exercise(*mesh);
    for (std::size_t i = 0; i < element.GetChildCount(); ++i) Visit(*element.GetChild(i), budget);
}

// Textures are not loaded while reading, so nothing here touches the files a project names.
void ReadScene(const CqdmlProject& root) {
    CqdDatabase database;
    const CsgSceneFileForm form;
    CqdSceneFileForm::ReadContext context;
    context.rootPath = CqdString(root.GetPath());
    std::vector<std::unique_ptr<CqdEntity>> textures;
    for (std::size_t i = 0; i < root.GetMaterialCount(); ++i)
        if (!form.ReadMaterial(database, *root.GetMaterial(i), context, textures)) return;
    for (auto& texture : textures)
        if (database.AddEntity(texture) == -1) return;
    std::string error;
    for (std::size_t i = 0; i < root.GetSceneObjectCount(); ++i)
        if (!form.ReadSceneObject(database, *root.GetSceneObject(i), nullptr, 0, error)) return;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile input(".qdm");
    if (!input.Write(data, size)) return 0;
    CqdmlDocument document;
    CqdmlParser parser;
    parser.Parse(input.Path(), document);
    if (!document.GetRootElement()) return 0;
    int budget = 64;
    Visit(*document.GetRootElement(), budget);
    static const bool registered = (CsgRegisterMeshFactory(), true);
    (void)registered;
    if (const CqdmlProject* root = document.GetProject()) ReadScene(*root);
    return 0;
}
