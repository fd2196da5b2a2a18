/*
 * Makes vertices on the heap, turns lists of vertex numbers into faces through CqdTopoMeshCreator,
 * and measures a finished mesh by walking its faces and edges. The builder and the mesh share the
 * vertices: m_used runs parallel to m_vertices and marks those the mesh has taken over.
 * BuildTriangle, BuildTwoTriangles, BuildCube and BuildFan name their corners from 0, so they need
 * a builder without vertices; BuildBox counts from the number its first vertex gets.
 */
#include <algorithm>
#include <cmath>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

MeshBuilder::~MeshBuilder() {
    for (std::size_t i = 0; i < m_vertices.size(); ++i)
        if (!m_used[i]) delete m_vertices[i];
}

int MeshBuilder::Vertex(double x, double y, double z) {
    m_vertices.push_back(new CqdVertex(x, y, z));
    m_used.push_back(false);
    return static_cast<int>(m_vertices.size()) - 1;
}

CqdFace* MeshBuilder::Face(const std::vector<int>& corners) {
    CqdCollection<CqdVertex*> vertices;
    for (int c : corners) vertices.Append(m_vertices[static_cast<std::size_t>(c)]);
    CqdFace* face = CqdTopoMeshCreator(m_mesh).MakeFace(vertices);
    // A vertex that got an edge is the mesh's now, whether the face was made or not.
    for (int c : corners)
        if (m_vertices[static_cast<std::size_t>(c)]->GetFirstHalfEdge()) m_used[static_cast<std::size_t>(c)] = true;
    return face;
}

int MeshBuilder::Number(const CqdVertex* v) const {
    // Found by address, not position, so two vertices at one point keep their own numbers; a
    // vertex this builder did not make gives -1.
    const auto at = std::find(m_vertices.begin(), m_vertices.end(), v);
    return at == m_vertices.end() ? -1 : static_cast<int>(at - m_vertices.begin());
}

std::vector<int> MeshBuilder::Ring(const CqdFace* face) const {
    CqdCollection<CqdVertex*> ends;
    face->GetVertices(ends);
    std::vector<int> numbers;
    // If the ends come as 1, 2, 0, the rotation below moves the last one to the front and gives 0,
    // 1, 2.
    for (CqdVertex* v : ends) numbers.push_back(Number(v));
    // GetVertices lists end vertices; the ring starts at the end of the last half-edge.
    if (!numbers.empty()) std::rotate(numbers.begin(), numbers.end() - 1, numbers.end());
    return numbers;
}

std::vector<int> Canonical(std::vector<int> ring) {
    // Only rotates, so the winding survives: 2, 0, 1 becomes 0, 1, 2, while 0, 2, 1 stays
    // different from it.
    if (!ring.empty()) std::rotate(ring.begin(), std::min_element(ring.begin(), ring.end()), ring.end());
    return ring;
}

void BuildTriangle(MeshBuilder& b) {
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(0, 1, 0);
    b.Face({0, 1, 2});
}

void BuildTwoTriangles(MeshBuilder& b) {
    BuildTriangle(b);
    b.Vertex(1, 1, 0);
    // Runs the shared edge from 2 to 1, against the first triangle's 1 to 2, so both normals point
    // the same way.
    b.Face({2, 1, 3});
}

void BuildCube(MeshBuilder& b) {
    const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const auto& c : corners) b.Vertex(c[0], c[1], c[2]);
    // Listed against the order of its numbers, so that the bottom's normal points to -z, out of
    // the cube.
    b.Face({0, 3, 2, 1});
    b.Face({4, 5, 6, 7});
    b.Face({0, 1, 5, 4});
    b.Face({1, 2, 6, 5});
    b.Face({2, 3, 7, 6});
    b.Face({3, 0, 4, 7});
}

// An axis-aligned box from low to low + size with outward faces, its faces numbered as in
// BuildCube (0 bottom, 1 top, then the sides); skip leaves one face out (-1: none).
void BuildBox(MeshBuilder& b, const CqdVect3<double>& low, double size, int skip) {
    // Corner numbers are offsets from here, which lets several boxes share one builder.
    const int base = b.Vertex(low.x, low.y, low.z);
    b.Vertex(low.x + size, low.y, low.z);
    b.Vertex(low.x + size, low.y + size, low.z);
    b.Vertex(low.x, low.y + size, low.z);
    b.Vertex(low.x, low.y, low.z + size);
    b.Vertex(low.x + size, low.y, low.z + size);
    b.Vertex(low.x + size, low.y + size, low.z + size);
    b.Vertex(low.x, low.y + size, low.z + size);
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int f = 0; f < 6; ++f) {
        // The eight vertices are made in any case, so skipping a face does not change the
        // numbering.
        if (f == skip) continue;
        b.Face({base + faces[f][0], base + faces[f][1], base + faces[f][2], base + faces[f][3]});
    }
}

void BuildFan(MeshBuilder& b, int n, bool closed) {
    b.Vertex(0, 0, 0);
    const double step = 2 * M_PI / n;
    for (int i = 0; i < n; ++i) b.Vertex(std::cos(i * step), std::sin(i * step), 0);
    const int faces = closed ? n : n - 1;
    // The modulo closes the circle: with n = 4 the last face of a closed fan is 0, 4, 1, and an
    // open one ends with 0, 3, 4.
    for (int i = 0; i < faces; ++i) b.Face({0, 1 + i, 1 + (i + 1) % n});
}

std::size_t PooledRecordsInUse() {
    return CqdMeshPool<CqdVertex>::GetRecordsInUse() + CqdMeshPool<CqdEdge>::GetRecordsInUse() +
           CqdMeshPool<CqdHalfEdge>::GetRecordsInUse() + CqdMeshPool<CqdFace>::GetRecordsInUse();
}

double SignedVolume(const CqdTopoMesh& mesh) {
    double volume = 0.0;
    for (const CqdFace* f : mesh.Faces()) {
        const std::vector<CqdVect3<double>> p = CornerPositions(f);
        // Each triangle adds the signed volume of its tetrahedron with the origin. For BuildCube
        // the three faces through the origin add 0 and the other three 1/3 each, 1 in all.
        for (std::size_t i = 1; i + 1 < p.size(); ++i) volume += p[0].Dot(p[i].Cross(p[i + 1])) / 6.0;
    }
    return volume;
}

bool IsClosed(const CqdTopoMesh& mesh) {
    for (const CqdEdge* e : mesh.Edges()) {
        CqdFace* f1 = nullptr;
        CqdFace* f2 = nullptr;
        e->GetFaces(f1, f2);
        if (!f1 || !f2) return false;
    }
    return true;
}

std::vector<CqdVect3<double>> CornerPositions(const CqdFace* face) {
    CqdCollection<CqdVertex*> corners;
    face->GetVertices(corners);
    std::vector<CqdVect3<double>> positions;
    for (const CqdVertex* v : corners) positions.push_back(v->GetPosition());
    return positions;
}

int CountSharpEdges(const CqdTopoMesh& mesh) {
    int count = 0;
    for (const CqdEdge* e : mesh.Edges()) count += e->sharp ? 1 : 0;
    return count;
}

void TextureByPosition(CqdTopoMesh& mesh) {
    for (CqdFace* f : mesh.Faces()) {
        CqdCollection<CqdHalfEdge*> ring;
        f->GetHalfEdges(ring);
        // Each half-edge gets a CqdUV of its own, so corners meeting at a vertex are equal in
        // value but share no object.
        for (CqdHalfEdge* h : ring) h->SetUV(0, new CqdUV(h->GetVertex()->x, h->GetVertex()->y, 0));
        f->CollectCornerUVs();
    }
}

void ExpectCornersTexturedByPosition(const CqdFace* face, int expectedCount) {
    if (expectedCount >= 0) {
        EXPECT_EQ(face->GetCornerUVs().Count(), expectedCount);
    }
    CqdCollection<CqdVertex*> corners;
    face->GetVertices(corners);
    for (const CqdVertex* v : corners) {
        // The z of -9 can't match the expected 0, so the check fails if CornerUV leaves uv as it
        // was.
        CqdVect3<double> uv{-9, -9, -9};
        CornerUV(face, v, uv);
        ExpectNear(uv, {v->x, v->y, 0}, 1e-9);
    }
}
