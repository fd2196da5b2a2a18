#include "w3d/CIFXMRMAuthor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "w3d/IFXClassIds.h"
#include "w3d/tests/W3dAuthorMeshes.h"

namespace {

IFXPtr<IFXMRMAuthor> MakeAuthor() {
    IFXPtr<IFXMRMAuthor> author;
    EXPECT_EQ(IFXCreate(CLSID_CIFXMRMAuthor, author), IFX_OK);
    return author;
}

float Normal(const W3dInterchangeMesh& m, uint32_t f, int axis) {
    const uint32_t* q = &m.faceData[size_t{f} * 3];
    auto p = [&](int k, int a) { return m.positionData[size_t{q[k]} * 3 + a]; };
    const float u[3] = {p(1, 0) - p(0, 0), p(1, 1) - p(0, 1), p(1, 2) - p(0, 2)};
    const float v[3] = {p(2, 0) - p(0, 0), p(2, 1) - p(0, 1), p(2, 2) - p(0, 2)};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return n[axis];
}

struct SurfaceCase {
    const char* name;
    TestSurface surface;
    std::vector<uint32_t> locked;
    bool flat;  // every face turned to +z at every resolution
};

TEST(CIFXMRMAuthorTest, GeneratedMeshesReplayFromNothingToTheInput) {
    const SurfaceCase cases[] = {
        {"tetrahedron", Tetrahedron(), {}, false},
        {"grid", Grid(7), {}, true},
        {"closed icosphere", Icosphere(2), {}, false},
        {"two pieces", TwoPieces(), {}, false},
        {"grid with locked corners", Grid(5), {0, 35}, true},
        {"small grid with locked corners", Grid(3), {0, 15}, true},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const W3dInterchangeMesh input = ToInterchange(c.surface);
        W3dMRMParams params;
        if (!c.locked.empty()) params.flags |= W3D_MRM_LOCKED, params.locked = c.locked;
        IFXPtr<IFXMRMAuthor> author = MakeAuthor();
        W3dMRMResult* result = nullptr;
        ASSERT_EQ(author->Build(&input, &params, &result), IFX_OK);
        const W3dMRMUpdateSet& set = *result->updateSet;

        // One record per position that lies on a face; the others are dropped.
        std::set<uint32_t> used(input.faceData.begin(), input.faceData.end());
        ASSERT_EQ(set.GetRecordCount(), used.size());
        for (uint32_t i = 0; i < input.positions; ++i)
            EXPECT_EQ(result->positionMap[i] < 0, !used.count(i)) << "position " << i;
        for (uint32_t r = 0; r < set.GetRecordCount(); ++r) {
            EXPECT_EQ(set.records[r].position, r);
            EXPECT_LE(set.records[r].survivor, r);
        }
        // Locked positions go last, so they come first.
        for (uint32_t i : c.locked) EXPECT_LT(result->positionMap[i], static_cast<int32_t>(c.locked.size()));

        // Every intermediate mesh names only present positions, none twice in a face, and
        // (for the plane) keeps every face turned up.
        W3dInterchangeMesh mesh = *result->mesh;
        SetResolution(set, &mesh, 0);
        EXPECT_EQ(mesh.positions + mesh.faces + mesh.normals + mesh.texCoords, 0u);
        for (uint32_t r = 1; r <= set.GetRecordCount(); ++r) {
            SetResolution(set, &mesh, r);
            for (uint32_t f = 0; f < mesh.faces; ++f) {
                const uint32_t* q = &mesh.faceData[size_t{f} * 3];
                ASSERT_TRUE(q[0] < r && q[1] < r && q[2] < r) << "resolution " << r << " face " << f;
                ASSERT_TRUE(q[0] != q[1] && q[1] != q[2] && q[0] != q[2]) << "resolution " << r << " face " << f;
                if (c.flat) {
                    ASSERT_GT(Normal(mesh, f, 2), 0.0f) << "resolution " << r << " face " << f;
                }
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LT(mesh.attributes[f].normals[k], mesh.normals);
                    ASSERT_LT(mesh.attributes[f].texCoords[k], mesh.texCoords);
                }
            }
        }
        // Full resolution: the input's faces with the input's normals and texture coordinates.
        ASSERT_EQ(mesh.faces, input.faces);
        for (uint32_t i = 0; i < input.faces; ++i) {
            const int32_t c2 = result->faceMap[i];
            ASSERT_GE(c2, 0);
            uint32_t mapped[3];
            for (int k = 0; k < 3; ++k)
                mapped[k] = static_cast<uint32_t>(result->positionMap[input.faceData[i * 3 + k]]);
            EXPECT_EQ(std::vector<uint32_t>(mapped, mapped + 3),
                      std::vector<uint32_t>(&mesh.faceData[size_t(c2) * 3], &mesh.faceData[size_t(c2) * 3 + 3]));
            for (int k = 0; k < 3; ++k) {
                for (int a = 0; a < 3; ++a)
                    EXPECT_EQ(mesh.normalData[mesh.attributes[c2].normals[k] * 3 + a],
                              input.normalData[input.attributes[i].normals[k] * 3 + a]);
                for (int a = 0; a < 2; ++a)
                    EXPECT_EQ(mesh.texCoordData[mesh.attributes[c2].texCoords[k] * 2 + a],
                              input.texCoordData[input.attributes[i].texCoords[k] * 2 + a]);
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(mesh.positionData[mapped[k] * 3], input.positionData[input.faceData[i * 3 + k] * 3]);
        }
        EXPECT_EQ(author->ReleaseResult(result), IFX_OK);
    }
}

TEST(CIFXMRMAuthorTest, TheSameMeshBuiltTwiceGivesTheSameRecords) {
    const W3dInterchangeMesh input = ToInterchange(Icosphere(1));
    IFXPtr<IFXMRMAuthor> author = MakeAuthor();
    W3dMRMResult *first = nullptr, *second = nullptr;
    ASSERT_EQ(author->Build(&input, nullptr, &first), IFX_OK);
    ASSERT_EQ(author->Build(&input, nullptr, &second), IFX_OK);
    ASSERT_EQ(first->updateSet->GetRecordCount(), second->updateSet->GetRecordCount());
    for (uint32_t r = 0; r < first->updateSet->GetRecordCount(); ++r) {
        const W3dMRMUpdateRecord &a = first->updateSet->records[r], &b = second->updateSet->records[r];
        EXPECT_EQ(a.survivor, b.survivor);
        EXPECT_EQ(a.facesAdded, b.facesAdded);
        ASSERT_EQ(a.entries.size(), b.entries.size()) << r;
        for (size_t e = 0; e < a.entries.size(); ++e) {
            EXPECT_EQ(a.entries[e].face, b.entries[e].face);
            EXPECT_EQ(a.entries[e].kind, b.entries[e].kind);
            EXPECT_EQ(a.entries[e].higher, b.entries[e].higher);
        }
    }
    for (uint32_t i = 0; i < input.positions; ++i) EXPECT_EQ(first->positionMap[i], second->positionMap[i]);
    EXPECT_EQ(author->ReleaseResult(first), IFX_OK);
    EXPECT_EQ(author->ReleaseResult(second), IFX_OK);
}

TEST(CIFXMRMAuthorTest, SmallMeshesAndPieces) {
    IFXPtr<IFXMRMAuthor> author = MakeAuthor();
    // One triangle: three records; the first position starts the piece, the last adds the face.
    const W3dInterchangeMesh triangle = ToInterchange(Shade({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{{0, 1, 2}}}));
    W3dMRMResult* result = nullptr;
    ASSERT_EQ(author->Build(&triangle, nullptr, &result), IFX_OK);
    const W3dMRMUpdateSet& set = *result->updateSet;
    ASSERT_EQ(set.GetRecordCount(), 3u);
    EXPECT_EQ(set.records[0].survivor, 0u);
    EXPECT_EQ(set.records[0].facesAdded, 0u);
    EXPECT_EQ(set.records[2].facesAdded, 1u);
    // Corners sharing one normal: that normal comes with the face.
    EXPECT_EQ(set.records[2].normalsAdded, 1u);
    EXPECT_EQ(set.normalCount, 1u);
    EXPECT_EQ(author->ReleaseResult(result), IFX_OK);
    EXPECT_EQ(author->ReleaseResult(result), IFX_E_UNDEFINED);

    // Two pieces: each starts with a record of its own.
    const W3dInterchangeMesh pieces = ToInterchange(TwoPieces());
    ASSERT_EQ(author->Build(&pieces, nullptr, &result), IFX_OK);
    uint32_t starts = 0;
    for (uint32_t r = 0; r < result->updateSet->GetRecordCount(); ++r)
        starts += result->updateSet->records[r].survivor == r;
    EXPECT_EQ(starts, 2u);
    EXPECT_EQ(result->positionMap[3], -1);
    EXPECT_EQ(author->ReleaseResult(result), IFX_OK);

    // Two triangles sharing an edge collapse completely into four records.
    const W3dInterchangeMesh quad = ToInterchange(CubeFace(0));
    ASSERT_EQ(author->Build(&quad, nullptr, &result), IFX_OK);
    EXPECT_EQ(result->updateSet->GetRecordCount(), 4u);
    EXPECT_EQ(author->ReleaseResult(result), IFX_OK);
}

TEST(CIFXMRMAuthorTest, BuildsItCannotDoAreRefused) {
    IFXPtr<IFXMRMAuthor> author = MakeAuthor();
    const W3dInterchangeMesh quad = ToInterchange(CubeFace(0));
    // A result made before the refusals stays the caller's to release.
    W3dMRMResult* good = nullptr;
    ASSERT_EQ(author->Build(&quad, nullptr, &good), IFX_OK);
    W3dInterchangeMesh twoPositions = ToInterchange(Shade({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{{0, 1, 2}}}));
    twoPositions.positions = 2;
    W3dInterchangeMesh badIndex = quad;
    badIndex.faceData[4] = 17;
    W3dMRMParams badSize;
    badSize.size = 60;
    W3dMRMParams badLocked;
    badLocked.flags |= W3D_MRM_LOCKED;
    badLocked.locked = {9};
    W3dMRMParams smallErrors;
    float errors[3];
    smallErrors.flags |= W3D_MRM_ERRORS;
    smallErrors.errors = errors;
    smallErrors.errorCapacity = 3;
    struct Case {
        const char* name;
        const W3dInterchangeMesh* mesh;
        const W3dMRMParams* params;
    } cases[] = {
        {"no mesh", nullptr, nullptr},
        {"two positions", &twoPositions, nullptr},
        {"face naming a missing position", &badIndex, nullptr},
        {"record size 60", &quad, &badSize},
        {"locked position beyond the mesh", &quad, &badLocked},
        {"error array too small", &quad, &smallErrors},
    };
    for (const Case& c : cases) {
        W3dMRMResult* result = reinterpret_cast<W3dMRMResult*>(&errors);
        EXPECT_EQ(author->Build(c.mesh, c.params, &result), IFX_E_UNDEFINED) << c.name;
        EXPECT_EQ(result, nullptr) << c.name;
    }
    EXPECT_EQ(author->Build(&quad, nullptr, nullptr), IFX_E_INVALID_POINTER);
    EXPECT_EQ(author->ReleaseResult(nullptr), IFX_E_UNDEFINED);
    EXPECT_EQ(author->ReleaseResult(good), IFX_OK);
}

TEST(CIFXMRMAuthorTest, ErrorsAndProgressAreReported) {
    const W3dInterchangeMesh grid = ToInterchange(Grid(4));
    std::vector<float> errors(grid.positions, -1.0f);
    struct Progress {
        std::vector<int32_t> calls;
        IFXMRMAuthor* author = nullptr;
        bool abort = false;
    } progress;
    W3dMRMParams params;
    params.flags |= W3D_MRM_ERRORS | W3D_MRM_PROGRESS | W3D_MRM_CALLBACK_INTERVAL;
    params.errors = errors.data();
    params.errorCapacity = grid.positions;
    params.callbackInterval = 10;
    params.progressUser = &progress;
    params.progress = [](int32_t value, void* user) {
        auto* p = static_cast<Progress*>(user);
        p->calls.push_back(value);
        if (p->abort) p->author->Abort();
    };
    IFXPtr<IFXMRMAuthor> author = MakeAuthor();
    progress.author = author.Get();
    W3dMRMResult* result = nullptr;
    ASSERT_EQ(author->Build(&grid, &params, &result), IFX_OK);
    // -1 before the costs, then on the first collapse and every tenth after it.
    ASSERT_GE(progress.calls.size(), 3u);
    EXPECT_EQ(progress.calls[0], -1);
    EXPECT_EQ(progress.calls.size(), 2 + (grid.positions - 2) / 10);
    for (float e : errors) EXPECT_GE(e, 0.0f);
    EXPECT_EQ(errors[grid.positions - 1], 0.0f);  // the last position stands alone
    EXPECT_EQ(author->ReleaseResult(result), IFX_OK);

    progress.abort = true;
    EXPECT_EQ(author->Build(&grid, &params, &result), IFX_E_UNDEFINED);
    EXPECT_EQ(result, nullptr);
}

}  // namespace
