// A scene node that holds a half-edge mesh (owned, destroyed with the node) besides its child
// nodes. In a project file it is a scene object with a MESH element, which WriteToDocument fills
// and ReadFromDocument reads through the mesh's document form (CqdMeshDocument.h).
#pragma once

#include <cstdint>
#include <string>

#include "scene/CqdMeshDocument.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CsgGroup.h"

class CqdFace;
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

    // Fills mesh with the unit cube, one quadrilateral a side (CqdTopoMeshCreator::MakeBox).
    bool BuildUnitBox(CqdTopoMesh& mesh);

    // Front marks flag the faces that face the camera, with their edges and vertices, for one
    // drawing or picking pass. Stamps run from -1 upward and the editor's split mark is -3: the
    // front mark is a value neither takes.
    static constexpr std::int32_t kFrontMark = -4;
    // A face faces the camera unless its normal points away from it (a face seen edge-on does).
    static bool IsFrontFacing(const CqdFace& face, const CqdVect3<double>& cameraPosition);
    // Marks the faces facing a camera at cameraPosition, in the mesh's own coordinates.
    void MarkFrontFaces(const CqdVect3<double>& cameraPosition);
    // Every entity with the front mark gets the mesh's stamp as mark.
    void ClearFrontMarks();

    // Drawing and picking of the mesh (scene/gl; the node slots are CsgTransformed's). In every
    // component operation, with the front filter set only entities with the front mark count.
    void DrawSelf(CsgDrawContext& context, CsgMaterial* material);
    bool SelectInRect(const CqdRect& rectangle, CsgDrawContext& context, int mode, CqdCollection<std::int32_t>& hits);
    bool PickAt(const CqdPoint& point, CsgDrawContext& context, Vect& hitPoint, int mode, std::int32_t* hitIndex);
    // Marks the faces facing the context's camera, with every transform above the node applied.
    void MarkFrontFaces(const CsgDrawContext& context);
    void DrawVertices(bool selected, bool front);
    void DrawAllVertices(bool front);
    void DrawEdges(bool selected, bool front);
    void DrawAllEdges(bool front);
    void DrawFaces(bool selectedOnly, bool front);
    void DrawAllFaces(bool front);
    // Each face in the colour of its mark's three low bytes (red lowest).
    void DrawFacesInMarkColours(CsgDrawContext& context);
    // Each component under the name of its index, for OpenGL's selection mode.
    void DrawFaceNames(CsgDrawContext& context, bool front);
    void DrawEdgeNames(CsgDrawContext& context, bool front);
    void DrawVertexNames(CsgDrawContext& context, bool front);

private:
    CqdTopoMesh m_mesh;
    CqdMeshReadReport m_readReport;
};
