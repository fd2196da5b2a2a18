// Small meshes built in code for the scene tests, and the checks that close every test of a
// topological operation.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/CqdCollection.h"
#include "geometry/CqdVect3.h"
#include "scene/CqdCheckMesh.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CsgMatrix44.h"

class CqdFace;
class CqdVertex;

// Fails the current test with the checker's message when the mesh is inconsistent.
#define EXPECT_MESH_CONSISTENT(mesh)                           \
    do {                                                       \
        std::string problem_;                                  \
        EXPECT_TRUE(CheckMesh((mesh), &problem_)) << problem_; \
    } while (false)

// Componentwise comparisons of points and matrices.
inline void ExpectNear(const CqdVect3<double>& a, const CqdVect3<double>& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void ExpectNear(const CsgMatrix44& a, const CsgMatrix44& b, double tolerance = 1e-12) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a(i, j), b(i, j), tolerance) << i << "," << j;
}

template <typename T>
CqdCollection<T> MakeList(std::initializer_list<T> items) {
    CqdCollection<T> list;
    for (const T& item : items) list.Append(item);
    return list;
}

template <typename T>
std::vector<T> ToVector(const CqdCollection<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

// Builds faces over numbered vertices the way a reader does: vertices are made unlisted and
// enter the mesh with the first edge made at them. Vertices never given to a face are deleted
// with the builder.
class MeshBuilder {
public:
    explicit MeshBuilder(CqdTopoMesh& mesh) : m_mesh(mesh) {}
    ~MeshBuilder();
    MeshBuilder(const MeshBuilder&) = delete;
    MeshBuilder& operator=(const MeshBuilder&) = delete;

    // Vertex n (numbered from 0 in order of making).
    int Vertex(double x, double y, double z);
    CqdVertex* operator[](int n) const { return m_vertices[static_cast<std::size_t>(n)]; }
    // A face over vertices by number, through the creator; null when refused.
    CqdFace* Face(std::initializer_list<int> corners) { return Face(std::vector<int>(corners)); }
    CqdFace* Face(const std::vector<int>& corners);
    // The numbers of a face's corners, from the start of its first half-edge around the ring.
    std::vector<int> Ring(const CqdFace* face) const;
    int Number(const CqdVertex* v) const;
    // Vertex n was given to the mesh some other way; the builder no longer deletes it.
    void Adopt(int n) { m_used[static_cast<std::size_t>(n)] = true; }

private:
    CqdTopoMesh& m_mesh;
    std::vector<CqdVertex*> m_vertices;
    std::vector<bool> m_used;
};

// A right triangle 0, 1, 2 in the xy plane; with TwoTriangles also the triangle 2, 1, 3 across
// their shared edge from 1 to 2 (vertex 3 at (1, 1, 0)).
void BuildTriangle(MeshBuilder& builder);
void BuildTwoTriangles(MeshBuilder& builder);
// The unit cube: vertices 0..7 at the corners, six quads with outward normals.
void BuildCube(MeshBuilder& builder);
// An axis-aligned box from low to low + size with outward quads, numbered as BuildCube's faces
// (0 bottom, 1 top, then the sides); skip leaves that one out (an open box).
void BuildBox(MeshBuilder& builder, const CqdVect3<double>& low, double size, int skip = -1);
// A fan of n triangles around vertex 0 at the origin; closed, or open with the last triangle
// left out. Outer vertices 1..n lie on the unit circle in the xy plane.
void BuildFan(MeshBuilder& builder, int n, bool closed);
// Rotates a cyclic list so that its smallest entry comes first.
std::vector<int> Canonical(std::vector<int> ring);
// Records in use in the four entity pools.
std::size_t PooledRecordsInUse();
// The volume a closed mesh encloses, by the divergence theorem over its faces (each fanned from
// its first corner): positive when every face's normal points outward.
double SignedVolume(const CqdTopoMesh& mesh);
// Whether every edge of the mesh has a face on both sides.
bool IsClosed(const CqdTopoMesh& mesh);
// The corner positions of a face in ring order from its first half-edge's end vertex.
std::vector<CqdVect3<double>> CornerPositions(const CqdFace* face);
// Gives every corner of every face a new texture coordinate (x, y, 0) of its position.
void TextureByPosition(CqdTopoMesh& mesh);
// Every corner of the face has the texture coordinate (x, y, 0) of its position; with
// expectedCount >= 0, the face lists that many corner coordinates.
void ExpectCornersTexturedByPosition(const CqdFace* face, int expectedCount = -1);
// The number of the mesh's edges whose sharp flag is set.
int CountSharpEdges(const CqdTopoMesh& mesh);
