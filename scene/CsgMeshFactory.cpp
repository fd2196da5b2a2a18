#include "scene/CsgMeshFactory.h"

#include "project/CqdMeshFactory.h"
#include "scene/CsgMesh.h"
#include "scene/CsgSceneFile.h"

std::unique_ptr<CqdEntity> CsgCreateMeshFromDocument(const CqdmlMesh& element, std::int32_t entityOffset) {
    auto mesh = std::make_unique<CsgMesh>();
    if (!mesh->ReadFromDocument(&element, entityOffset)) return nullptr;
    return mesh;
}

void CsgRegisterMeshFactory() {
    CqdSetDefaultMeshFactory(CsgCreateMeshFromDocument);
    CqdSetSceneFileForm(std::make_shared<CsgSceneFileForm>());
}
