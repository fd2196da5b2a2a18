// A scene node that holds a half-edge mesh (owned, destroyed with the node) besides its child
// nodes. In a project file it is a scene object with a MESH element, which WriteToDocument fills
// and ReadFromDocument reads through the mesh's document form (CqdMeshDocument.h).
//
// The node is also the editing front of its mesh: most operations hand the call to the mesh, to
// a creator or to an editor made on the node's mesh for that one call (and pass its result on);
// a few are the node's own (triangulating a face through the tesselator, merging meshes across
// their node transforms, a mirrored copy, importing an OBJ file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/CqdMeshDocument.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CsgGroup.h"

class CqdFace;
class CqdmlMesh;
class CqdString;

class CsgMesh : public CsgGroup {
public:
    // Named "Mesh", with an empty mesh.
    CsgMesh();
    // A node without a name holding copies of the meshes of nodes in world coordinates (the
    // sources are moved to world coordinates for the copy and back afterwards); its transform is
    // the identity and it has no parent. Null entries are skipped.
    explicit CsgMesh(const std::vector<CsgMesh*>& nodes);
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

    // Removals: the stamp advances once, then the mesh's cascade (CqdTopoMesh); the index forms
    // remove the entity at the index (false for an index outside the list).
    bool RemoveVertex(CqdVertex* v);
    bool RemoveVertexAt(std::int32_t index);
    bool RemoveEdge(CqdEdge* e);
    bool RemoveEdgeAt(std::int32_t index);
    bool RemoveFace(CqdFace* f);
    bool RemoveFaceAt(std::int32_t index);

    // Lookups, counts, selection and gathers, as the mesh's.
    CqdVertex* GetVertex(std::int32_t index) { return m_mesh.GetVertex(index); }
    CqdEdge* GetEdge(std::int32_t index) { return m_mesh.GetEdge(index); }
    CqdFace* GetFace(std::int32_t index) { return m_mesh.GetFace(index); }
    std::int32_t IndexOfVertex(const CqdVertex* v) { return m_mesh.IndexOfVertex(v); }
    std::int32_t IndexOfEdge(const CqdEdge* e) { return m_mesh.IndexOfEdge(e); }
    std::int32_t IndexOfFace(const CqdFace* f) { return m_mesh.IndexOfFace(f); }
    std::int32_t GetVertexCount() const { return m_mesh.CountVertices(); }
    std::int32_t GetEdgeCount() const { return m_mesh.CountEdges(); }
    std::int32_t GetFaceCount() const { return m_mesh.CountFaces(); }
    CqdCollection<CqdVertex*>& GetVertexList() { return m_mesh.GetVertexList(); }
    CqdCollection<CqdEdge*>& GetEdgeList() { return m_mesh.GetEdgeList(); }
    CqdCollection<CqdFace*>& GetFaceList() { return m_mesh.GetFaceList(); }
    void SetVertexSelected(std::int32_t index, bool selected) { m_mesh.SetVertexSelected(index, selected); }
    void SetEdgeSelected(std::int32_t index, bool selected) { m_mesh.SetEdgeSelected(index, selected); }
    void SetFaceSelected(std::int32_t index, bool selected) { m_mesh.SetFaceSelected(index, selected); }
    void ToggleVertexSelected(std::int32_t index) { m_mesh.ToggleVertexSelected(index); }
    void ToggleEdgeSelected(std::int32_t index) { m_mesh.ToggleEdgeSelected(index); }
    void ToggleFaceSelected(std::int32_t index) { m_mesh.ToggleFaceSelected(index); }
    void GetSelectedVertices(CqdCollection<CqdVertex*>& out) const { m_mesh.GetSelectedVertices(out); }
    void GetSelectedVertexIndices(CqdCollection<std::int32_t>& out) const { m_mesh.GetSelectedVertexIndices(out); }
    void GetSelectedEdges(CqdCollection<CqdEdge*>& out) const { m_mesh.GetSelectedEdges(out); }
    void GetSelectedFaces(CqdCollection<CqdFace*>& out) const { m_mesh.GetSelectedFaces(out); }
    void GetVerticesOfFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVertex*>& out) {
        m_mesh.GetVerticesOfFaces(faces, out);
    }
    void GetEdgesOfFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdEdge*>& out) {
        m_mesh.GetEdgesOfFaces(faces, out);
    }
    void GetVerticesOfEdges(CqdCollection<CqdEdge*>& edges, CqdCollection<CqdVertex*>& out) {
        m_mesh.GetVerticesOfEdges(edges, out);
    }
    void GetVerticesOfSelectedFaces(CqdCollection<CqdVertex*>& out) { m_mesh.GetVerticesOfSelectedFaces(out); }
    void GetVertexIndicesOfSelectedFaces(CqdCollection<std::int32_t>& out) {
        m_mesh.GetVertexIndicesOfSelectedFaces(out);
    }
    void GetVerticesOfSelectedEdges(CqdCollection<CqdVertex*>& out) { m_mesh.GetVerticesOfSelectedEdges(out); }
    void GetVertexIndicesOfSelectedEdges(CqdCollection<std::int32_t>& out) {
        m_mesh.GetVertexIndicesOfSelectedEdges(out);
    }
    // Appends the faces carrying the material id; answers the number of entries of out after.
    std::int32_t GetFacesWithMaterialId(std::int32_t id, CqdCollection<CqdFace*>& out) const;

    // Editing through an editor on the node's mesh (CqdTopoMeshEditor), its result passed on.
    void SplitEdge(CqdEdge* edge, float t);
    int ConnectVertices(CqdVertex* p, CqdVertex* q);
    int ConnectVerticesAlong(CqdVertex* p, CqdVertex* q, const CqdCollection<CqdVect3<double>>& points);
    bool SplitFace(CqdFace* face, CqdVertex* p, CqdVertex* q);
    bool SplitFaceAlong(CqdFace* face, CqdVertex* p, CqdVertex* q, const CqdCollection<CqdVect3<double>>& points);
    int SubdivideFaces(bool selectedOnly);
    // Along the face's unit normal by distance.
    int ExtrudeFace(CqdFace* face, double distance);
    // Along the mean normals of the region's faces by distance.
    int ExtrudeFaces(CqdCollection<CqdFace*>& faces, double distance);
    int MergeEdgeSet(CqdCollection<CqdEdge*>& edges);
    int MergeFaceSet(CqdCollection<CqdFace*>& faces);
    int ReverseOrientation();
    int ChamferEdges(const CqdCollection<CqdEdge*>& edges, double x, std::int32_t passes);
    int ChamferVertices(const CqdCollection<CqdVertex*>& vertices, double h);
    int SweepFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVect3<double>>& path);
    // The editor takes the outline first.
    int ImprintOutlineOnFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVect3<double>>& outline);
    // A face over the vertices through the creator; null when refused. A corner is a vertex of
    // the mesh with edges, or a new vertex (in no list yet, it enters the mesh with the face);
    // a face with a corner the mesh lists without edges is refused before anything is made.
    CqdFace* MakeFace(CqdCollection<CqdVertex*>& vertices);

    // The node's own operations.
    //
    // The node (name, transform, selection, parent pointer) and a copy of other's mesh.
    void CopyFrom(const CsgMesh& other);
    // Destroys every entity of the mesh.
    void Clear();
    // Every face, edge and vertex unselected, without propagation.
    void ClearSelection();
    double GetSurfaceArea() const;
    void SetSharpEdgesByAngle(double threshold);
    // Replaces a face by triangles of the tesselator over the same corners (no vertex is made),
    // with the face's material ids and selection; a corner's coordinate goes with it when all
    // three corners of a triangle have one. False, with the face unchanged, when the tesselation
    // fails.
    bool TriangulateFace(CqdFace* face);
    // Appends copies of the meshes of nodes, each mapped from its node's frame into this node's
    // (through world coordinates); the sources are restored afterwards. This node itself and null
    // entries are skipped.
    void MergeMeshes(const std::vector<CsgMesh*>& nodes);
    // This node's mesh gains the mirror of source's mesh across the plane (in mesh coordinates),
    // its transform becomes source's and its parent source's parent; answers SetParent's result.
    int MakeMirrorOf(CsgMesh& source, const CqdVect3<double>& point, const CqdVect3<double>& normal);
    // Adds the faces of an OBJ file to the mesh (each vertex enters with the first face that uses
    // it). False, with nothing added, when the file cannot be read (GetImportError says why).
    // The creator may refuse triangles of a file that was read (one over the sides of another, a
    // corner named twice): GetImportRefusedFaces says how many of the last import's were left out.
    bool ImportObj(const CqdString& path);
    const std::string& GetImportError() const { return m_importError; }
    std::int32_t GetImportRefusedFaces() const { return m_importRefusedFaces; }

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
    std::string m_importError;
    std::int32_t m_importRefusedFaces = 0;
    CqdMeshReadReport m_readReport;
};
