// The mesh node's editing front: removals, editor and creator calls on the node's mesh, and the
// node's own operations (triangulation through the tesselator, merging across node transforms,
// mirrored copies, OBJ import).
#include <memory>
#include <unordered_set>
#include <vector>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdObjReader.h"
#include "scene/CqdTesselator.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdTopoMeshEditor.h"
#include "scene/CqdVertex.h"
#include "scene/CsgMesh.h"

// The stamp moves on before the cascade, because a mark equal to the current stamp can refuse a
// removal; the other removals keep the same order.
bool CsgMesh::RemoveVertex(CqdVertex* v) {
    m_mesh.AdvanceStamp();
    return m_mesh.RemoveVertex(v);
}

bool CsgMesh::RemoveVertexAt(std::int32_t index) {
    m_mesh.AdvanceStamp();
    return m_mesh.RemoveVertex(m_mesh.GetVertex(index));
}

bool CsgMesh::RemoveEdge(CqdEdge* e) {
    m_mesh.AdvanceStamp();
    return m_mesh.RemoveEdge(e);
}

bool CsgMesh::RemoveEdgeAt(std::int32_t index) {
    m_mesh.AdvanceStamp();
    return m_mesh.RemoveEdge(m_mesh.GetEdge(index));
}

bool CsgMesh::RemoveFace(CqdFace* f) {
    m_mesh.AdvanceStamp();
    return m_mesh.RemoveFace(f);
}

bool CsgMesh::RemoveFaceAt(std::int32_t index) {
    m_mesh.AdvanceStamp();
    return m_mesh.RemoveFace(m_mesh.GetFace(index));
}

// The collection is not cleared first: with 2 entries already in out and 3 matching faces the
// answer is 5.
std::int32_t CsgMesh::GetFacesWithMaterialId(std::int32_t id, CqdCollection<CqdFace*>& out) const {
    m_mesh.GetFacesWithMaterialId(id, out);
    return out.Count();
}

void CsgMesh::SplitEdge(CqdEdge* edge, float t) { CqdTopoMeshEditor(&m_mesh).SplitEdge(edge, t); }

int CsgMesh::ConnectVertices(CqdVertex* p, CqdVertex* q) { return CqdTopoMeshEditor(&m_mesh).ConnectVertices(p, q); }

int CsgMesh::ConnectVerticesAlong(CqdVertex* p, CqdVertex* q, const CqdCollection<CqdVect3<double>>& points) {
    return CqdTopoMeshEditor(&m_mesh).ConnectVerticesAlong(p, q, points);
}

// The lists handed over are the mesh's own, not copies, so what the editor changes there changes
// the mesh.
bool CsgMesh::SplitFace(CqdFace* face, CqdVertex* p, CqdVertex* q) {
    return CqdTopoMeshEditor(&m_mesh).SplitFace(face, p, q, m_mesh.GetFaceList(), m_mesh.GetEdgeList());
}

bool CsgMesh::SplitFaceAlong(CqdFace* face, CqdVertex* p, CqdVertex* q, const CqdCollection<CqdVect3<double>>& points) {
    return CqdTopoMeshEditor(&m_mesh).SplitFaceAlong(face, p, q, points, m_mesh.GetFaceList(), m_mesh.GetEdgeList(),
                                                     m_mesh.GetVertexList());
}

int CsgMesh::SubdivideFaces(bool selectedOnly) { return CqdTopoMeshEditor(&m_mesh).SubdivideFaces(selectedOnly); }

int CsgMesh::ExtrudeFace(CqdFace* face, double distance) {
    // The check stands here because the normal is read from face before the editor gets it. With
    // the unit normal (0, 0, 1) and distance 2 the offset is (0, 0, 2); a negative distance goes
    // against the normal.
    if (!face) return CqdTopoMeshEditor::kOutOfRange;
    return CqdTopoMeshEditor(&m_mesh).ExtrudeFace(face, face->ComputeNormal().Scale(distance));
}

int CsgMesh::ExtrudeFaces(CqdCollection<CqdFace*>& faces, double distance) {
    // The zero vector sets no direction of its own, which leaves the mean normals of the region.
    return CqdTopoMeshEditor(&m_mesh).ExtrudeFaces(faces, {0, 0, 0}, distance);
}

int CsgMesh::MergeEdgeSet(CqdCollection<CqdEdge*>& edges) { return CqdTopoMeshEditor(&m_mesh).MergeEdgeSet(edges); }

int CsgMesh::MergeFaceSet(CqdCollection<CqdFace*>& faces) { return CqdTopoMeshEditor(&m_mesh).MergeFaceSet(faces); }

int CsgMesh::ReverseOrientation() { return CqdTopoMeshEditor(&m_mesh).ReverseOrientation(); }

int CsgMesh::ChamferEdges(const CqdCollection<CqdEdge*>& edges, double x, std::int32_t passes) {
    return CqdTopoMeshEditor(&m_mesh).ChamferEdges(edges, x, passes);
}

int CsgMesh::ChamferVertices(const CqdCollection<CqdVertex*>& vertices, double h) {
    return CqdTopoMeshEditor(&m_mesh).ChamferVertices(vertices, h);
}

int CsgMesh::SweepFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVect3<double>>& path) {
    return CqdTopoMeshEditor(&m_mesh).SweepFaces(&faces, &path);
}

int CsgMesh::ImprintOutlineOnFaces(CqdCollection<CqdFace*>& faces, CqdCollection<CqdVect3<double>>& outline) {
    return CqdTopoMeshEditor(&m_mesh).ImprintOutlineOnFaces(&outline, &faces);
}

CqdFace* CsgMesh::MakeFace(CqdCollection<CqdVertex*>& vertices) {
    // The creator lists a corner without edges with the first edge made at it; one the mesh
    // already lists (made by MakeVertex, or left bare by an edit) would be listed twice, and
    // destroyed twice with the mesh.
    std::unordered_set<const CqdVertex*> bare;
    for (const CqdVertex* v : vertices)
        if (v && !v->GetFirstHalfEdge()) bare.insert(v);
    // The vertex list is searched only when some corner is bare, as the search can run over the
    // whole mesh. Null corners are left to the creator.
    if (!bare.empty())
        for (const CqdVertex* v : m_mesh.Vertices())
            if (bare.count(v)) return nullptr;
    return CqdTopoMeshCreator(m_mesh).MakeFace(vertices);
}

// Only the node's base part and the mesh are copied here, not the child list, the import results
// or the read report.
void CsgMesh::CopyFrom(const CsgMesh& other) {
    if (&other == this) return;
    CsgTransformed::CopyFrom(other);
    m_mesh.Assign(const_cast<CqdTopoMesh&>(other.m_mesh));
}

void CsgMesh::Clear() {
    m_mesh.DeleteAll();
    m_mesh.Reset();
}

void CsgMesh::ClearSelection() {
    // The flags are written directly and not through SetFaceSelected and its siblings, so the
    // result does not depend on the order of the three loops.
    for (CqdFace* f : m_mesh.Faces()) f->selected = false;
    for (CqdEdge* e : m_mesh.Edges()) e->selected = false;
    for (CqdVertex* v : m_mesh.Vertices()) v->selected = false;
}

// The node's transform takes no part: a unit cube gives 6 even under a node that scales it by 2.
double CsgMesh::GetSurfaceArea() const {
    double area = 0.0;
    for (const CqdFace* f : m_mesh.Faces()) area += f->GetArea();
    return area;
}

void CsgMesh::SetSharpEdgesByAngle(double threshold) {
    for (CqdEdge* e : m_mesh.Edges()) e->SetSharpByAngle(threshold);
}

// Tesselates first and edits afterwards, so a failed tesselation leaves the face in place. The
// corners go to the tesselator with their vertices in user, the face is removed while its vertices
// are kept, and each triangle is then made over those same vertices. The face must have a ring and
// belong to this mesh.
bool CsgMesh::TriangulateFace(CqdFace* face) {
    if (!face || !face->GetFirstHalfEdge() || !m_mesh.Faces().Contains(face)) return false;
    m_mesh.AdvanceStamp();
    CqdTesselator2 tesselator;
    tesselator.Reserve(100);
    // Copied now, because the face is gone when the triangles need them; corners and selected are
    // taken before the removal for the same reason.
    const CqdCollection<std::int32_t> materials = face->GetMaterialIds();
    // Whether each corner has a coordinate: (0, 0, 0) is a coordinate like any other.
    std::vector<bool> textured;
    // Corners and flags are added in ring order, so one triangle index reads both the tesselator's
    // corner and its entry in textured.
    CqdCollection<CqdHalfEdge*> ring;
    face->GetHalfEdges(ring);
    for (CqdHalfEdge* h : ring) {
        CqdTesselator::CornerRecord corner;
        const CqdVect3<double> p = h->GetVertex()->GetPosition();
        corner.position[0] = p.x;
        corner.position[1] = p.y;
        corner.position[2] = p.z;
        CqdVect3<double> uv;
        const bool hasUV = h->GetUVCoords(uv);
        corner.texture[0] = uv.x;
        corner.texture[1] = uv.y;
        corner.texture[2] = uv.z;
        corner.user = h->GetVertex();
        tesselator.AddCorner(corner);
        textured.push_back(hasUV);
    }
    if (!tesselator.Triangulate()) return false;
    CqdCollection<CqdVertex*> corners;
    face->GetVertices(corners);
    const bool selected = face->selected;
    // Into the working set, so that a mark left at the stamp cannot refuse the removal.
    face->mark = m_mesh.GetStamp() + 1;
    if (!m_mesh.RemoveFaceKeepVertices(face)) return false;
    // Corners left without edges leave the list; the creator lists them again with their first
    // triangle.
    std::vector<CqdVertex*> unlisted;
    for (CqdVertex* v : corners)
        if (!v->GetFirstHalfEdge() && m_mesh.UnlistVertex(v)) unlisted.push_back(v);
    CqdTopoMeshCreator creator(m_mesh);
    const auto& triangles = tesselator.GetTriangles();
    for (auto it = triangles.rbegin(); it != triangles.rend(); ++it) {
        const CqdTesselator::CornerRecord& a = tesselator.GetCorner((*it)[0]);
        const CqdTesselator::CornerRecord& b = tesselator.GetCorner((*it)[1]);
        const CqdTesselator::CornerRecord& c = tesselator.GetCorner((*it)[2]);
        auto* va = static_cast<CqdVertex*>(a.user);
        auto* vb = static_cast<CqdVertex*>(b.user);
        auto* vc = static_cast<CqdVertex*>(c.user);
        CqdFace* made = nullptr;
        // A triangle is made with three coordinates or with none. If only corner 3 of a square
        // lacks one, a triangle that does not use corner 3 keeps its coordinates and one that does
        // is made without.
        if (textured[static_cast<std::size_t>((*it)[0])] && textured[static_cast<std::size_t>((*it)[1])] &&
            textured[static_cast<std::size_t>((*it)[2])]) {
            made = creator.MakeTriangle(va, {a.texture[0], a.texture[1], a.texture[2]}, vb,
                                        {b.texture[0], b.texture[1], b.texture[2]}, vc,
                                        {c.texture[0], c.texture[1], c.texture[2]});
        } else {
            made = creator.MakeTriangle(va, vb, vc);
        }
        // A refused triangle is left out and the rest still go in.
        if (!made) continue;
        for (std::int32_t id : materials) made->AddMaterialId(id);
        m_mesh.SetFaceSelected(made, selected);
    }
    // A corner that no triangle took back is no longer part of the mesh.
    for (CqdVertex* v : unlisted)
        if (!v->GetFirstHalfEdge()) delete v;
    return true;
}

namespace {

// Moves every vertex of mesh by matrix (row-vector convention).
void MoveVertices(CqdTopoMesh& mesh, const CsgMatrix44& matrix) {
    for (CqdVertex* v : mesh.Vertices()) v->SetPosition(matrix.TransformPoint(v->GetPosition()));
}

}  // namespace

// The sources are all in world coordinates when CopyMeshes takes them in one call, and the inverse
// matrices then bring them back. That needs invertible world matrices, and the two moves can leave
// rounding in the sources' positions.
CsgMesh::CsgMesh(const std::vector<CsgMesh*>& nodes) {
    CqdCollection<CqdTopoMesh*> meshes;
    for (CsgMesh* node : nodes)
        if (node) {
            MoveVertices(node->m_mesh, node->GetWorldMatrix());
            meshes.Append(&node->m_mesh);
        }
    CqdTopoMeshCreator(m_mesh).CopyMeshes(meshes);
    for (CsgMesh* node : nodes)
        if (node) MoveVertices(node->m_mesh, node->GetInverseWorldMatrix());
}

void CsgMesh::MergeMeshes(const std::vector<CsgMesh*>& nodes) {
    const CsgMatrix44 toHere = GetInverseWorldMatrix();
    const CsgMatrix44 fromHere = GetWorldMatrix();
    // One filtered list drives both loops, so exactly the meshes moved in are moved back. This
    // node is kept out because its mesh is the target of the copy.
    std::vector<CsgMesh*> sources;
    for (CsgMesh* node : nodes)
        if (node && node != this) sources.push_back(node);
    CqdCollection<CqdTopoMesh*> meshes;
    for (CsgMesh* node : sources) {
        CsgMatrix44 into;
        // The left factor applies first: source to world, then world to this node. With pure
        // translations, the source at x = 5 and this node at x = 2, a source vertex at 0 goes to 5
        // and then to 3.
        CsgMatrix44::Multiply(into, node->GetWorldMatrix(), toHere);
        MoveVertices(node->m_mesh, into);
        meshes.Append(&node->m_mesh);
    }
    CqdTopoMeshCreator(m_mesh).CopyMeshes(meshes);
    for (CsgMesh* node : sources) {
        CsgMatrix44 back;
        // The reverse way, through world again: 3 + 2 - 5 = 0.
        CsgMatrix44::Multiply(back, fromHere, node->GetInverseWorldMatrix());
        MoveVertices(node->m_mesh, back);
    }
}

int CsgMesh::MakeMirrorOf(CsgMesh& source, const CqdVect3<double>& point, const CqdVect3<double>& normal) {
    CqdTopoMeshCreator(m_mesh).MirrorMesh(&source.m_mesh, point, normal);
    // With the source's transform and parent this node takes on the source's frame, so the
    // mirrored positions need no further mapping.
    GetTransform().CopyFrom(source.GetTransform());
    return SetParent(source.GetParent());
}

bool CsgMesh::ImportObj(const CqdString& path) {
    CqdObjReader reader;
    const bool read = reader.Read(path);
    // A failed read does not return early: the error text is copied and the count reset either
    // way, and no face is added as long as the reader then holds no triangles.
    m_importError = reader.GetError();
    m_importRefusedFaces = 0;
    // The table owns the vertices until the end, so those without an edge are destroyed with it,
    // while the others are released to the mesh.
    std::vector<std::unique_ptr<CqdVertex>> table;
    table.reserve(reader.GetPositions().size());
    for (const CqdVect3<double>& p : reader.GetPositions()) table.push_back(std::make_unique<CqdVertex>(p.x, p.y, p.z));
    CqdTopoMeshCreator creator(m_mesh);
    // The indices count into table, which has one entry per position, so triangles (0, 1, 2) and
    // (2, 1, 3) use the same vertex objects 1 and 2 instead of copies.
    for (const CqdObjTriangle& t : reader.GetTriangles()) {
        CqdCollection<CqdVertex*> corners;
        corners.Append(table[static_cast<std::size_t>(t.a)].get());
        corners.Append(table[static_cast<std::size_t>(t.b)].get());
        corners.Append(table[static_cast<std::size_t>(t.c)].get());
        if (!creator.MakeFace(corners)) ++m_importRefusedFaces;
    }
    // The mesh holds the vertices that entered with a face (or an edge of a refused one); the
    // others were never part of it.
    for (auto& v : table)
        if (v->GetFirstHalfEdge()) v.release();
    return read;
}
