// How meshes read from a project file become live objects: the project reader hands each mesh
// element, with the offset its entity ids take in this load, to the database's mesh factory,
// which builds the mesh entity or answers null when the element does not describe one, saying
// why in error (left empty when it cannot tell). The scene
// library registers its factory here at start-up; every database made afterwards takes it. Until
// then there is none, and the reader leaves meshes and scene objects out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CqdString.h"
#include "project/CqdEntity.h"

class CqdmlMesh;

using CqdMeshFactory =
    std::function<std::unique_ptr<CqdEntity>(const CqdmlMesh& element, int32_t entityOffset, std::string& error)>;

// Registered once at start-up, before any database is made.
void CqdSetDefaultMeshFactory(CqdMeshFactory factory);
CqdMeshFactory CqdGetDefaultMeshFactory();

// Materials ("MTL") and scene objects ("SOBJ") of project files are scene-library classes too, so
// the project reader and writer hand those elements to the scene form that the scene library
// registers beside its mesh factory. Without one, the reader leaves them out and the writer
// writes none.
class CqdDatabase;
class CqdmlMaterial;
class CqdmlProject;
class CqdmlSceneObject;

class CqdSceneFileForm {
public:
    // What the id rule of one load needs: the entity and shot serial counters at its start, and
    // the root "path" against which texture files are made absolute.
    struct ReadContext {
        int32_t entityOffset = 0;
        int32_t shotOffset = 0;
        CqdString rootPath;
    };

    virtual ~CqdSceneFileForm() = default;

    // Builds the material of one MTL element and registers it (under its own id when "i" is not
    // 0). Its texture, when it has one, is appended to textures; the reader registers those after
    // its two passes. False fails the load.
    virtual bool ReadMaterial(CqdDatabase& database, const CqdmlMaterial& element, const ReadContext& context,
                              std::vector<std::unique_ptr<CqdEntity>>& textures) const = 0;
    // Builds one SOBJ tree under parent (null for a top-level object) and registers every node;
    // mesh nodes come from the database's mesh factory. False fails the load; error then names
    // the refused node and why, when that is known (empty otherwise).
    virtual bool ReadSceneObject(CqdDatabase& database, const CqdmlSceneObject& element, CqdEntity* parent,
                                 int32_t entityOffset, std::string& error) const = 0;
    // Appends one MTL per saved material and then one SOBJ tree per saved top-level scene group
    // to root, whose "path" is the project file's path; texture pictures are saved beside it.
    // False fails the save.
    virtual bool Write(CqdDatabase& database, CqdmlProject& root) const = 0;
};

// Registered once at start-up, with the mesh factory; null until then.
void CqdSetSceneFileForm(std::shared_ptr<const CqdSceneFileForm> form);
std::shared_ptr<const CqdSceneFileForm> CqdGetSceneFileForm();
