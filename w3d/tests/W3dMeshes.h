// Hand-built compiled meshes for the tests: quads of two triangles, and the cube of six squares
// of side 200 around the origin that the panorama export makes.
#pragma once

#include <array>
#include <memory>

#include "w3d/IFXMeshList.h"
#include "w3d/IFXVertexMesh.h"

struct TestVertex {
    float x, y, z;
    float nx = 0, ny = 0, nz = 1;
    float u = 0, v = 0;
};

// A mesh of position, normal and one texture layer with the given vertices and triangles.
inline std::unique_ptr<IFXVertexMesh> MakeMesh(const std::vector<TestVertex>& vertices,
                                               const std::vector<std::array<uint32_t, 3>>& faces,
                                               uint32_t flags = IFXVertexFlags(IFX_VERTEX_POSITION | IFX_VERTEX_NORMAL,
                                                                               1)) {
    auto mesh = std::make_unique<IFXVertexMesh>();
    mesh->Allocate(flags, static_cast<uint32_t>(vertices.size()), static_cast<uint32_t>(faces.size()));
    for (size_t i = 0; i < vertices.size(); ++i) {
        const TestVertex& v = vertices[i];
        if (float* p = mesh->GetPositions()) {
            p = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(p) + i * mesh->GetStride());
            p[0] = v.x, p[1] = v.y, p[2] = v.z;
        }
        if (float* n = mesh->GetNormals()) {
            n = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(n) + i * mesh->GetStride());
            n[0] = v.nx, n[1] = v.ny, n[2] = v.nz;
        }
        if (float* t = mesh->GetTextureCoordinates(0)) {
            t = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(t) + i * mesh->GetStride());
            t[0] = v.u, t[1] = v.v;
        }
    }
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) mesh->GetFaces()[f * 3 + k] = faces[f][k];
    return mesh;
}

// The six faces of a cube of half-size 100, each a square of two triangles.
inline std::unique_ptr<IFXMeshList> MakeCube() {
    auto list = std::make_unique<IFXMeshList>();
    list->Initialize(6);
    const float h = 100;
    // For each face: the axis it is perpendicular to and its side.
    const int axes[6] = {2, 0, 2, 0, 1, 1};
    const float sides[6] = {h, h, -h, -h, h, -h};
    for (uint32_t f = 0; f < 6; ++f) {
        std::vector<TestVertex> corners;
        const float square[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
        for (const auto& s : square) {
            float c[3];
            c[axes[f]] = sides[f];
            c[(axes[f] + 1) % 3] = s[0];
            c[(axes[f] + 2) % 3] = s[1];
            corners.push_back({c[0], c[1], c[2]});
        }
        list->SetMesh(f, MakeMesh(corners, {{0, 1, 2}, {0, 2, 3}}));
    }
    return list;
}
