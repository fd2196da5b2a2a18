// The project-file form of the 3D scene: materials ("MTL", a colour or a file texture saved as a
// PNG picture beside the project) and scene-object trees ("SOBJ", groups and meshes with their
// properties and transforms). The project reader and writer reach it through the scene form the
// scene library registers at start-up (CsgRegisterMeshFactory).
//
// A file is hostile input: every id a material names must be a registered shot, and transforms
// must hold finite numbers; an element that breaks this fails the load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "project/CqdMeshFactory.h"

class CsgSceneFileForm : public CqdSceneFileForm {
public:
    bool ReadMaterial(CqdDatabase& database, const CqdmlMaterial& element, const ReadContext& context,
                      std::vector<std::unique_ptr<CqdEntity>>& textures) const override;
    bool ReadSceneObject(CqdDatabase& database, const CqdmlSceneObject& element, CqdEntity* parent,
                         std::int32_t entityOffset, std::string& error) const override;
    // Materials first, in ascending id (entities not marked written are passed over), then the
    // scene-object trees. A textured material saves its picture as the project's folder + a safe
    // file name made from the material's name + ".png"; a texture whose picture cannot be had
    // keeps pointing at the file it came from instead of being lost; a picture that cannot be
    // written fails the save.
    bool Write(CqdDatabase& database, CqdmlProject& root) const override;
};
