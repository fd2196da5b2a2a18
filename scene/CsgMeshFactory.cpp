/*
 * Connects project loading to the scene library: a mesh element becomes a CsgMesh that reads
 * itself, and when that read fails the node is destroyed here and its report's error text goes to
 * the caller.
 */
#include "scene/CsgMeshFactory.h"

#include "project/CqdMeshFactory.h"
#include "scene/CsgMesh.h"
#include "scene/CsgSceneFile.h"

std::unique_ptr<CqdEntity> CsgCreateMeshFromDocument(const CqdmlMesh& element, std::int32_t entityOffset,
                                                     std::string& error) {
    auto mesh = std::make_unique<CsgMesh>();
    if (mesh->ReadFromDocument(&element, entityOffset)) return mesh;
    error = mesh->GetReadReport().error;
    return nullptr;
}

void CsgRegisterMeshFactory() {
    CqdSetDefaultMeshFactory(CsgCreateMeshFromDocument);
    CqdSetSceneFileForm(std::make_shared<CsgSceneFileForm>());
}
