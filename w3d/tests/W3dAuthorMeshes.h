// Author meshes and interchange meshes for the mesh pipeline's tests: the cube face the panorama
// export makes, and generated surfaces (tetrahedron, grid, closed icosphere, two pieces).
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "w3d/IFXAuthorMesh.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXMRMAuthor.h"
#include "w3d/W3dInterchangeMesh.h"

struct TestAuthorFace {
    std::array<uint32_t, 3> p;
    std::array<uint32_t, 3> n;
    std::array<uint32_t, 3> t;
    uint32_t material = 0;
};

struct TestSurface {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<TestAuthorFace> faces;
};

inline IFXPtr<IFXAuthorMesh> MakeAuthorMesh(const TestSurface& s) {
    IFXPtr<IFXAuthorMesh> mesh;
    IFXCreate(CLSID_CIFXAuthorMesh, mesh);
    W3dMeshDescription d;
    d.positions = static_cast<uint32_t>(s.positions.size());
    d.faces = static_cast<uint32_t>(s.faces.size());
    d.normals = static_cast<uint32_t>(s.normals.size());
    if (!s.texCoords.empty()) d.textureLayers = 1, d.texCoordsPerLayer[0] = static_cast<uint32_t>(s.texCoords.size());
    mesh->Allocate(d);
    for (size_t i = 0; i < s.positions.size(); ++i) std::copy_n(s.positions[i].data(), 3, mesh->GetPosition(i));
    for (size_t i = 0; i < s.normals.size(); ++i) std::copy_n(s.normals[i].data(), 3, mesh->GetNormal(i));
    for (size_t i = 0; i < s.texCoords.size(); ++i) std::copy_n(s.texCoords[i].data(), 2, mesh->GetTexCoord(i, 0));
    for (size_t f = 0; f < s.faces.size(); ++f) {
        W3dFaceAccessor a;
        mesh->GetFace(static_cast<uint32_t>(f), &a);
        for (int k = 0; k < 3; ++k) {
            a.Positions()[k] = s.faces[f].p[k];
            if (d.normals) a.Normals()[k] = s.faces[f].n[k];
            if (d.textureLayers) a.TexCoords(0)[k] = s.faces[f].t[k];
        }
        a.Material() = s.faces[f].material;
    }
    return mesh;
}

inline IFXPtr<IFXAuthorMeshGroup> MakeAuthorGroup(const std::vector<IFXPtr<IFXAuthorMesh>>& meshes) {
    IFXPtr<IFXAuthorMeshGroup> group;
    IFXCreate(CLSID_CIFXAuthorMeshGroup, group);
    group->Allocate(static_cast<uint32_t>(meshes.size()));
    for (size_t i = 0; i < meshes.size(); ++i) group->SetMesh(static_cast<uint32_t>(i), meshes[i].Get());
    return group;
}

// One face of a cube of half-size 1 seen from inside: four corners, two triangles, the normal
// pointing inward at every corner and a texture coordinate per corner; material = face.
inline TestSurface CubeFace(uint32_t face) {
    const int axes[6] = {2, 0, 2, 0, 1, 1};
    const float sides[6] = {1, 1, -1, -1, 1, -1};
    TestSurface s;
    const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c) {
        std::array<float, 3> p{}, n{};
        p[axes[face]] = sides[face];
        p[(axes[face] + 1) % 3] = square[c][0];
        p[(axes[face] + 2) % 3] = square[c][1];
        n[axes[face]] = -sides[face];
        s.positions.push_back(p);
        s.normals.push_back(n);
        s.texCoords.push_back({uv[c][0], uv[c][1]});
    }
    // Wound so that the triangles face the viewer inside, along the normals.
    if (sides[face] > 0) {
        s.faces.push_back({{0, 2, 1}, {0, 2, 1}, {0, 2, 1}, face});
        s.faces.push_back({{0, 3, 2}, {0, 3, 2}, {0, 3, 2}, face});
    } else {
        s.faces.push_back({{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, face});
        s.faces.push_back({{0, 2, 3}, {0, 2, 3}, {0, 2, 3}, face});
    }
    return s;
}

// A surface with one normal per face corner equal to its face's normal (flat shading) and the
// texture coordinates of each position's x and y.
inline TestSurface Shade(std::vector<std::array<float, 3>> positions, const std::vector<std::array<uint32_t, 3>>& tris,
                         uint32_t material = 0) {
    TestSurface s;
    s.positions = std::move(positions);
    for (const auto& p : s.positions) s.texCoords.push_back({p[0], p[1]});
    for (const auto& t : tris) {
        const auto &a = s.positions[t[0]], &b = s.positions[t[1]], &c = s.positions[t[2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& x : n) x /= l;
        const uint32_t i = static_cast<uint32_t>(s.normals.size());
        s.normals.push_back(n);
        s.faces.push_back({t, {i, i, i}, t, material});
    }
    return s;
}

inline TestSurface Tetrahedron() {
    return Shade({{{1, 1, 1}}, {{1, -1, -1}}, {{-1, 1, -1}}, {{-1, -1, 1}}},
                 {{{0, 1, 2}}, {{0, 3, 1}}, {{0, 2, 3}}, {{1, 3, 2}}});
}

// An n x n grid of squares in the plane z = 0, facing +z.
inline TestSurface Grid(uint32_t n) {
    std::vector<std::array<float, 3>> p;
    std::vector<std::array<uint32_t, 3>> t;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x) p.push_back({float(x), float(y) + 0.01f * float(x * x % 7), 0});
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            t.push_back({a, b, d});
            t.push_back({a, d, c});
        }
    return Shade(std::move(p), t);
}

// A closed sphere: an icosahedron subdivided `levels` times, positions on the unit sphere.
inline TestSurface Icosphere(int levels) {
    const float g = (1.0f + std::sqrt(5.0f)) / 2;
    std::vector<std::array<float, 3>> p = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                                           {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
    std::vector<std::array<uint32_t, 3>> t = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto unit = [](std::array<float, 3> v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    for (auto& v : p) v = unit(v);
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middle;
        auto mid = [&](uint32_t a, uint32_t b) {
            const auto key = std::minmax(a, b);
            auto it = middle.find(key);
            if (it != middle.end()) return it->second;
            p.push_back(unit({(p[a][0] + p[b][0]) / 2, (p[a][1] + p[b][1]) / 2, (p[a][2] + p[b][2]) / 2}));
            return middle[key] = static_cast<uint32_t>(p.size() - 1);
        };
        std::vector<std::array<uint32_t, 3>> next;
        for (const auto& f : t) {
            const uint32_t a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
            next.insert(next.end(), {{f[0], a, c}, {f[1], b, a}, {f[2], c, b}, {a, b, c}});
        }
        t = std::move(next);
    }
    return Shade(std::move(p), t);
}

// Two triangles far apart, and an unused position between them.
inline TestSurface TwoPieces() {
    return Shade({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{50, 50, 50}}, {{10, 0, 0}}, {{11, 0, 0}}, {{10, 1, 0}}},
                 {{{0, 1, 2}}, {{4, 5, 6}}});
}

// The surface as an interchange mesh with face attribute records.
inline W3dInterchangeMesh ToInterchange(const TestSurface& s) {
    IFXPtr<IFXAuthorMesh> mesh = MakeAuthorMesh(s);
    IFXPtr<IFXAuthorMeshGroup> group = MakeAuthorGroup({mesh});
    std::unique_ptr<W3dInterchangeMesh> out;
    AuthorMeshToInterchange(group.Get(), &out);
    return *out;
}

// The progressive form of a surface as the geometry compiler hands it to the mesh compiler: the
// author's output mesh and its author update records. False when a step fails.
inline bool MakeProgressive(const TestSurface& s, IFXPtr<IFXAuthorMeshGroup>* group,
                            IFXPtr<IFXAuthorUpdateRecordGroup>* records, const W3dMRMParams* params = nullptr) {
    const W3dInterchangeMesh input = ToInterchange(s);
    IFXPtr<IFXMRMAuthor> author;
    W3dMRMResult* result = nullptr;
    if (IFXCreate(CLSID_CIFXMRMAuthor, author) != IFX_OK || author->Build(&input, params, &result) != IFX_OK)
        return false;
    const bool ok = InterchangeToAuthorMesh(result->mesh, group->Receive(), false) == IFX_OK &&
                    MakeAuthorUpdateRecords(*result->updateSet, records->Receive()) == IFX_OK;
    author->ReleaseResult(result);
    return ok;
}
