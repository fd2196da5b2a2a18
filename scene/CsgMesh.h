// A scene node that holds a half-edge mesh (owned, destroyed with the node) besides its child
// nodes. In a project file it is a scene object with a MESH element, which WriteToDocument fills
// and ReadFromDocument reads through the mesh's document form (CqdMeshDocument.h).
#pragma once

#include <cstdint>
#include <string>

#include "scene/CqdMeshDocument.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CsgGroup.h"

class CqdmlMesh;

class CsgMesh : public CsgGroup {
public:
    // Named "Mesh", with an empty mesh.
    CsgMesh();
    ~CsgMesh() override = default;

    CqdTopoMesh& GetTopoMesh() { return m_mesh; }
    const CqdTopoMesh& GetTopoMesh() const { return m_mesh; }

    // Fills element; faces without a material go to defaultMaterialId when it is above 0.
    bool WriteToDocument(CqdmlMesh* element, std::int32_t defaultMaterialId);
    // Builds the mesh from element, adding materialIdOffset to its material ids. False for a null
    // element or one with a bad number (GetReadReport says which); the mesh is then unchanged.
    bool ReadFromDocument(const CqdmlMesh* element, std::int32_t materialIdOffset);
    const CqdMeshReadReport& GetReadReport() const { return m_readReport; }

    // The box of the vertices merged with the children's (CsgGroup) box, in node coordinates.
    // Like a group's, it always holds the node's origin.
    CsgBoundingBox GetBounds() const override;

private:
    CqdTopoMesh m_mesh;
    CqdMeshReadReport m_readReport;
};
