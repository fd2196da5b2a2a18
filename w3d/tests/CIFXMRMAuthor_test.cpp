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
    W3dMRMParams areaCost;
    areaCost.flags |= W3D_MRM_METRIC_SWITCH;
    areaCost.metricSwitch = 0;
    W3dInterchangeMesh strayMaterial = ToInterchange(CubeFace(0));
    strayMaterial.materials = 2;
    strayMaterial.attributes[1].material = 2;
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
        {"area cost over a face of no material of the mesh", &strayMaterial, &areaCost},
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

// Counts what the proximity pass meets (the progress calls before the one with -1, at an
// interval of 1) and how many pieces the build ends with (records that start a piece).
struct ProximityRun {
    int32_t met = 0;
    uint32_t pieces = 0;
    std::vector<int32_t> positionMap;
};

ProximityRun BuildWithProximity(const TestSurface& surface, float distance, uint32_t scope) {
    const W3dInterchangeMesh input = ToInterchange(surface);
    struct Calls {
        bool costed = false;
        int32_t met = 0;
    } calls;
    W3dMRMParams params;
    params.flags |= W3D_MRM_PROXIMITY_DISTANCE | W3D_MRM_PROXIMITY_SCOPE | W3D_MRM_PROGRESS | W3D_MRM_CALLBACK_INTERVAL;
    params.proximityDistance = distance;
    params.proximityScope = scope;
    params.callbackInterval = 1;
    params.progressUser = &calls;
    params.progress = [](int32_t value, void* user) {
        auto* c = static_cast<Calls*>(user);
        if (value == -1) c->costed = true;
        if (!c->costed) {
            EXPECT_EQ(value, c->met + 1);
            c->met = value;
        }
    };
    IFXPtr<IFXMRMAuthor> author = MakeAuthor();
    W3dMRMResult* result = nullptr;
    ProximityRun run;
    EXPECT_EQ(author->Build(&input, &params, &result), IFX_OK);
    if (!result) return run;
    run.met = calls.met;
    for (uint32_t r = 0; r < result->updateSet->GetRecordCount(); ++r)
        run.pieces += result->updateSet->records[r].survivor == r;
    run.positionMap.assign(result->positionMap, result->positionMap + input.positions);
    EXPECT_EQ(author->ReleaseResult(result), IFX_OK);
    return run;
}

TEST(CIFXMRMAuthorTest, ProximityPairsJoinPiecesThatComeClose) {
    // Two triangles whose nearest corners, (1, 0, 0) and (1.5, 0, 0), are 0.5 apart.
    const TestSurface apart =
        Shade({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1.5f, 0, 0}}, {{2.5f, 0, 0}}, {{1.5f, 1, 0}}},
              {{{0, 1, 2}}, {{3, 4, 5}}});
    // Two triangles with a position each at (1, 0, 0), apart by no distance at all.
    const TestSurface touching = Shade({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}, {{2, 0, 0}}, {{1, 1, 0}}},
                                       {{{0, 1, 2}}, {{3, 4, 5}}});
    // One triangle smaller than the distance: the grid is one cell, which is its own neighbour 27
    // times, and each of the 6 ordered corner pairs is met from each.
    const TestSurface tiny = Shade({{{0, 0, 0}}, {{0.01f, 0, 0}}, {{0, 0.01f, 0}}}, {{{0, 1, 2}}});
    struct Case {
        const char* name;
        TestSurface surface;
        float distance;
        uint32_t scope;
        int32_t met;  // -1: not counted here
        uint32_t pieces;
    } cases[] = {
        // 0.6 gives a grid of 5 x 2 x 1 cells; the close corners lie in neighbouring cells, each met
        // from the other's three times (the single z layer is its own neighbour on both sides).
        {"close corners of two pieces", apart, 0.6f, 0, 6, 1},
        {"close corners, any positions", apart, 0.6f, 1, 6, 1},
        {"corners further apart than the distance", apart, 0.4f, 0, 0, 2},
        {"no proximity pairs", apart, -1.0f, 0, 0, 2},
        {"a distance of 0 still joins coinciding positions", touching, 0.0f, 0, -1, 1},
        {"positions of one piece are never paired", tiny, 10.0f, 0, 0, 1},
        {"any positions: each meeting counts, also of an edge", tiny, 10.0f, 1, 27 * 6, 1},
    };
    for (const Case& c : cases) {
        const ProximityRun run = BuildWithProximity(c.surface, c.distance, c.scope);
        if (c.met >= 0) {
            EXPECT_EQ(run.met, c.met) << c.name;
        }
        EXPECT_EQ(run.pieces, c.pieces) << c.name;
    }
    // A position on no face is dropped, unless a proximity pair reaches it.
    EXPECT_EQ(BuildWithProximity(TwoPieces(), -1.0f, 0).positionMap[3], -1);
    const ProximityRun reached = BuildWithProximity(TwoPieces(), 100.0f, 0);
    EXPECT_GE(reached.positionMap[3], 0);
    EXPECT_EQ(reached.pieces, 1u);
}

// A 2 x 2 square around a centre C (position 4) of four triangles, the lower two of material 0,
// the upper two of material 1, with one texture coordinate per position (no seams). The quadric
// cost of removing C is 0 towards every corner, and the tie-break sends it to corner 3 first. The
// area cost (from the first collapse on) weighs how much each material's area would change:
// merging C into corner 0 or corner 2 keeps both halves at their area 2 (cost 1); into corner 1 or
// 3 it moves half of one material's area to the other (cost 5); and each corner into C costs 21.
// Of the two at 1, the pair C-0 was queued first. Then, with two triangles left, the pairs that
// were never costed again (1-2 and 2-3 at 39, queued first) decide: 1 goes into 2, then 3 into 0
// (at 39), 2 into 0, and 0 stays.
TEST(CIFXMRMAuthorTest, TheAreaCostKeepsEachMaterialsShareOfTheSurface) {
    TestSurface square = Shade({{{0, 0, 0}}, {{2, 0, 0}}, {{2, 2, 0}}, {{0, 2, 0}}, {{1, 1, 0}}},
                               {{{0, 1, 4}}, {{1, 2, 4}}, {{2, 3, 4}}, {{3, 0, 4}}});
    square.faces[2].material = square.faces[3].material = 1;
    struct Case {
        const char* name;
        bool oneMaterial;
        int32_t metricSwitch;              // -1: the flag is not set
        std::vector<int32_t> positionMap;  // empty: not checked
        std::vector<uint32_t> survivors;   // per record, in output positions; empty: not checked
        uint32_t firstSurvivor;            // the input position C goes into
    } cases[] = {
        {"quadric cost", false, -1, {}, {}, 3},
        {"area cost from the start", false, 0, {0, 3, 1, 2, 4}, {0, 0, 0, 1, 0}, 0},
        {"area cost asked of one material", true, 0, {}, {}, 3},
    };
    for (const Case& c : cases) {
        TestSurface surface = square;
        if (c.oneMaterial) surface.faces[2].material = surface.faces[3].material = 0;
        const W3dInterchangeMesh input = ToInterchange(surface);
        W3dMRMParams params;
        if (c.metricSwitch >= 0) params.flags |= W3D_MRM_METRIC_SWITCH, params.metricSwitch = c.metricSwitch;
        IFXPtr<IFXMRMAuthor> author = MakeAuthor();
        W3dMRMResult* result = nullptr;
        ASSERT_EQ(author->Build(&input, &params, &result), IFX_OK) << c.name;
        const W3dMRMUpdateSet& set = *result->updateSet;
        ASSERT_EQ(set.GetRecordCount(), 5u) << c.name;
        // C was collapsed first, so it is added last.
        EXPECT_EQ(result->positionMap[4], 4) << c.name;
        EXPECT_EQ(set.records[4].survivor, static_cast<uint32_t>(result->positionMap[c.firstSurvivor])) << c.name;
        if (!c.positionMap.empty()) {
            EXPECT_EQ(std::vector<int32_t>(result->positionMap, result->positionMap + 5), c.positionMap) << c.name;
            std::vector<uint32_t> survivors;
            for (const W3dMRMUpdateRecord& r : set.records) survivors.push_back(r.survivor);
            // Output positions 0 to 4 are input 0, 2, 3, 1, 4.
            EXPECT_EQ(survivors, c.survivors) << c.name;
        }
        EXPECT_EQ(author->ReleaseResult(result), IFX_OK);
    }
}

}  // namespace
