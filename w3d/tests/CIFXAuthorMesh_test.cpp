/*
 * Checks that author meshes store faces in packed records, convert to interchange meshes and back,
 * and step through resolutions by update records. A mesh is empty until Allocate fixes its
 * description; after that the current counts can move only inside that allocation, and reads are
 * checked against the current count. Groups hold meshes by slot and are what the converters and
 * the update records work on. The stepping test records the mesh at each resolution going down and
 * expects the same states going up, so an update has to be exactly reversible.
 */
#include "w3d/CIFXAuthorMesh.h"

#include <gtest/gtest.h>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMRMAuthor.h"
#include "w3d/tests/W3dAuthorMeshes.h"

namespace {

IFXPtr<IFXAuthorMesh> NewMesh() {
    IFXPtr<IFXAuthorMesh> mesh;
    EXPECT_EQ(IFXCreate(CLSID_CIFXAuthorMesh, mesh), IFX_OK);
    return mesh;
}

TEST(CIFXAuthorMeshTest, FaceRecordsAreLaidOutByTheDescription) {
    struct Case {
        const char* name;
        W3dMeshDescription d;
        uint32_t stride, normal, texCoord, material, faceItem;
    };
    // A face item size of 8 bytes goes with a nonzero item count, and each texture layer gets four
    // coordinates.
    auto desc = [](uint32_t normals, uint8_t layers, uint32_t faceItems) {
        W3dMeshDescription d;
        d.positions = 4, d.faces = 2, d.normals = normals, d.textureLayers = layers;
        for (int l = 0; l < layers; ++l) d.texCoordsPerLayer[l] = 4;
        d.faceItems = faceItems, d.faceItemSize = faceItems ? 8 : 0;
        return d;
    };
    // A part with one index per corner takes 3 * 4 = 12 bytes. The cube face has positions at 0,
    // normals at 12, coordinates at 24, the material at 36 and so a stride of 40. Without normals
    // the later parts move down by 12. A second layer moves the material to 48, and the face item
    // follows at 52. An absent part reports offset 0.
    const Case cases[] = {
        {"cube face", desc(4, 1, 0), 40, 12, 24, 36, 0},
        {"no normals", desc(0, 1, 0), 28, 0, 12, 24, 0},
        {"two layers and a face item", desc(4, 2, 3), 56, 12, 24, 48, 52},
    };
    for (const Case& c : cases) {
        IFXPtr<IFXAuthorMesh> mesh = NewMesh();
        ASSERT_EQ(mesh->Allocate(c.d), IFX_OK) << c.name;
        W3dFaceAccessor face;
        // Face 1 is asked for because face 0 would lie at the same place whatever the stride.
        ASSERT_EQ(mesh->GetFace(1, &face), IFX_OK) << c.name;
        EXPECT_EQ(face.layout->stride, c.stride) << c.name;
        EXPECT_EQ(face.layout->normalOffset, c.normal) << c.name;
        EXPECT_EQ(face.layout->texCoordOffset[0], c.texCoord) << c.name;
        EXPECT_EQ(face.layout->materialOffset, c.material) << c.name;
        EXPECT_EQ(face.layout->faceItemOffset, c.faceItem) << c.name;
        // Face 1's material lies one stride after face 0's.
        W3dFaceAccessor first;
        mesh->GetFace(0, &first);
        // For the cube face this distance is 40 + 36 = 76 bytes.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&face.Material()) - reinterpret_cast<uint8_t*>(first.record),
                  c.stride + c.material)
            << c.name;
    }
}

TEST(CIFXAuthorMeshTest, CountsMoveWithinTheAllocationAndRangesAreChecked) {
    IFXPtr<IFXAuthorMesh> mesh = NewMesh();
    W3dMeshDescription d;
    // A mesh that was never allocated still answers: three corners per face, zero counts, and flag
    // 0 for a position it does not have.
    ASSERT_EQ(mesh->GetDescription(&d), IFX_OK);
    EXPECT_EQ(d.cornersPerFace, 3);
    EXPECT_EQ(d.positions + d.faces + d.normals + d.textureLayers, 0u);
    EXPECT_EQ(mesh->CountMaterials(), 0u);
    EXPECT_EQ(mesh->GetPositionFlag(0), 0);
    EXPECT_EQ(mesh->CountPositionFlags(), 0u);

    IFXPtr<IFXAuthorMesh> cube = MakeAuthorMesh(CubeFace(3));
    // Both accessors are value-initialized, so comparing the records shows that a refused GetFace
    // left the caller's accessor alone.
    W3dFaceAccessor face{}, untouched{};
    EXPECT_EQ(cube->GetFace(2, &face), IFX_E_INVALID_RANGE);
    EXPECT_EQ(face.record, untouched.record);
    // Lowering and raising the face count keeps the faces.
    ASSERT_EQ(cube->SetNumFaces(1), IFX_OK);
    // Reads are bounded by the current face count, not by the allocated one.
    EXPECT_EQ(cube->GetFace(1, &face), IFX_E_INVALID_RANGE);
    cube->GetDescription(&d);
    // The description keeps the allocated size of 2 while the current count is 1, which is why the
    // count can go back up below.
    EXPECT_EQ(d.faces, 2u);
    ASSERT_EQ(cube->SetNumFaces(2), IFX_OK);
    ASSERT_EQ(cube->GetFace(1, &face), IFX_OK);
    EXPECT_EQ(face.Positions()[2], 3u);
    EXPECT_EQ(face.Material(), 3u);
    // Only two faces were allocated, so a count of 3 is refused rather than growing the storage.
    EXPECT_EQ(cube->SetNumFaces(3), IFX_E_INVALID_RANGE);

    W3dMeshDescription weighted;
    weighted.positions = 2, weighted.faces = 1, weighted.weightsPresent = 1, weighted.positionFlagsPresent = 1;
    ASSERT_EQ(mesh->Allocate(weighted), IFX_OK);
    // Position 1 now has two weights, so weight indices 0 and 1 are valid and 2 is the first one
    // refused.
    ASSERT_EQ(mesh->SetNumWeights(1, 2), IFX_OK);
    EXPECT_EQ(mesh->SetWeight(1, 2, 7, 0.5f), IFX_E_INVALID_RANGE);
    EXPECT_EQ(mesh->SetWeight(1, 1, 7, 0.5f), IFX_OK);
    ASSERT_EQ(mesh->SetPositionFlag(1, 4), IFX_OK);
    EXPECT_EQ(mesh->CountPositionFlags(), 1u);
    // Allocate again starts over.
    ASSERT_EQ(mesh->Allocate(weighted), IFX_OK);
    EXPECT_EQ(mesh->GetNumWeights(1), 0u);
    EXPECT_EQ(mesh->GetPositionFlag(1), 0);
}

TEST(CIFXAuthorMeshTest, CountMaterialsCountsDistinctIdsOfAnySize) {
    struct Case {
        std::vector<uint32_t> ids;
        // Repeats count once: 1023, 1024, 70000, 1024 gives 3. The ids lie on both sides of 1024
        // and above 16 bits, and 0xFFFFFFFF counts as an ordinary id beside 0.
        uint32_t count;
    } cases[] = {{{0, 0, 3}, 2}, {{5}, 1}, {{1023, 1024, 70000, 1024}, 3}, {{0xFFFFFFFFu, 0}, 2}};
    for (const Case& c : cases) {
        TestSurface s = Grid(1);
        s.faces.clear();
        // The faces share their corners and differ only in the material id, so nothing else can
        // affect the count.
        for (uint32_t id : c.ids) s.faces.push_back({{0, 1, 2}, {0, 0, 0}, {0, 1, 2}, id});
        EXPECT_EQ(MakeAuthorMesh(s)->CountMaterials(), c.count) << c.ids.size();
    }
}

TEST(CIFXAuthorMeshTest, GroupsHoldMeshesBySlot) {
    IFXPtr<IFXAuthorMeshGroup> group;
    ASSERT_EQ(IFXCreate(CLSID_CIFXAuthorMeshGroup, group), IFX_OK);
    EXPECT_EQ(group->SetMesh(0, NewMesh().Get()), IFX_E_INVALID_RANGE);  // nothing stored before Allocate
    ASSERT_EQ(group->Allocate(3), IFX_OK);
    EXPECT_EQ(group->GetNumMeshes(), 3u);
    EXPECT_EQ(group->GetMesh(1), nullptr);
    // A slot past the end reads as null, just like the empty slot 1, so a caller cannot tell the
    // two apart from the result.
    EXPECT_EQ(group->GetMesh(7), nullptr);
    IFXPtr<IFXAuthorMesh> mesh = NewMesh();
    group->SetMesh(1, mesh.Get());
    // Adopt takes over the reference that GetMesh hands out, so back releases it when it goes out
    // of scope.
    IFXPtr<IFXAuthorMesh> back = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(1));
    EXPECT_EQ(back.Get(), mesh.Get());
}

TEST(W3dInterchangeMeshTest, AuthorMeshesConvertBothWays) {
    IFXPtr<IFXAuthorMeshGroup> group = MakeAuthorGroup({MakeAuthorMesh(CubeFace(3))});
    std::unique_ptr<W3dInterchangeMesh> m;
    ASSERT_EQ(AuthorMeshToInterchange(group.Get(), &m), IFX_OK);
    EXPECT_EQ(m->flags, uint32_t{W3D_IMESH_FACE_ATTRIBUTES});
    // Both faces use material 3, so one distinct material is counted while the attributes keep the
    // id itself.
    EXPECT_EQ(m->materials, 1u);
    EXPECT_EQ(m->texCoords, 4u);
    EXPECT_EQ(m->attributes[0].material, 3u);
    char name[32] = {};
    ASSERT_EQ(m->name.GetBuffer(name, sizeof name), IFX_OK);
    // The author mesh brings no name of its own, so the converter fills in this one.
    EXPECT_STREQ(name, "IMESH No Name");

    // Round trip: the same arrays and corners come back.
    IFXPtr<IFXAuthorMeshGroup> back;
    ASSERT_EQ(InterchangeToAuthorMesh(m.get(), back.Receive(), false), IFX_OK);
    std::unique_ptr<W3dInterchangeMesh> again;
    ASSERT_EQ(AuthorMeshToInterchange(back.Get(), &again), IFX_OK);
    EXPECT_EQ(again->positionData, m->positionData);
    EXPECT_EQ(again->normalData, m->normalData);
    EXPECT_EQ(again->texCoordData, m->texCoordData);
    EXPECT_EQ(again->faceData, m->faceData);
    for (uint32_t f = 0; f < m->faces; ++f) {
        EXPECT_EQ(again->attributes[f].material, m->attributes[f].material);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(again->attributes[f].normals[k], m->attributes[f].normals[k]);
            EXPECT_EQ(again->attributes[f].texCoords[k], m->attributes[f].texCoords[k]);
        }
    }

    // Without texture layers: no coordinates, and none named.
    TestSurface plain = CubeFace(0);
    plain.texCoords.clear();
    ASSERT_EQ(AuthorMeshToInterchange(MakeAuthorGroup({MakeAuthorMesh(plain)}).Get(), &m), IFX_OK);
    EXPECT_EQ(m->texCoords, 0u);
    // Each corner must carry the marker; an index of 0 would look like a real coordinate.
    for (const W3dFaceAttributes& a : m->attributes)
        for (uint32_t t : a.texCoords) EXPECT_EQ(t, kW3dNoTexCoord);
    ASSERT_EQ(InterchangeToAuthorMesh(m.get(), back.Receive(), false), IFX_OK);
    IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(back->GetMesh(0));
    EXPECT_EQ(mesh->GetNumTexLayers(), 0);

    // A record whose faces name missing positions is refused, not copied.
    m->faceData[1] = 99;
    EXPECT_EQ(InterchangeToAuthorMesh(m.get(), back.Receive(), false), IFX_E_INVALID_RANGE);

    W3dInterchangeMesh blocks;
    blocks.flags = W3D_IMESH_POSITION_DATA;
    // Five elements of 12 bytes make 60 bytes, so index 59 is the last one and shows that the
    // whole block was copied.
    blocks.block8.count = 5, blocks.block8.elementSize = 12;
    ASSERT_EQ(AllocateInterchangeBlocks(&blocks), IFX_OK);
    blocks.block8.data[59] = 7;
    const auto copy = CopyInterchangeMesh(&blocks);
    ASSERT_EQ(copy->block8.data.size(), 60u);
    EXPECT_EQ(copy->block8.data[59], 7);
    EXPECT_EQ(CopyInterchangeMesh(nullptr), nullptr);
}

TEST(W3dAuthorUpdateRecordsTest, EntryKindsBecomeCornersAndFields) {
    W3dMRMUpdateSet set;
    W3dMRMUpdateRecord& r = set.records.emplace_back();
    // Each entry's numbers derive from its kind, so the third one, 10 + kind, can be recognised as
    // lower: entry 0 has kind 1 and lower 11.
    for (uint32_t kind = 1; kind <= 13; ++kind) r.entries.push_back({kind, kind, 10 + kind, 20 + kind});
    IFXPtr<IFXAuthorUpdateRecordGroup> group;
    ASSERT_EQ(MakeAuthorUpdateRecords(set, group.Receive()), IFX_OK);
    const W3dAuthorUpdateRecord* record = group->GetRecord(0);
    ASSERT_EQ(record->entryCount, 13);
    // Kinds 1 to 12 give corner (kind - 1) % 3, and 13 gives corner 2. Kinds 1 to 3 become 1, 4 to
    // 6 become 2, 7 to 12 become 3, and 13 becomes 0. Kind 8, for example, sits at index 7 and
    // gives corner 1, kind 3.
    const uint8_t corners[13] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 2};
    const uint32_t kinds[13] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3, 0};
    for (int e = 0; e < 13; ++e) {
        EXPECT_EQ(record->entries[e].corner, corners[e]) << e;
        EXPECT_EQ(record->entries[e].kind, kinds[e]) << e;
        EXPECT_EQ(record->entries[e].lower, 11u + e);
    }
    // Records whose entries outgrow their 16-bit count are refused.
    set.records[0].entries.resize(70000);
    EXPECT_EQ(MakeAuthorUpdateRecords(set, group.Receive()), IFX_E_INVALID_RANGE);
    // The failed call leaves the pointer empty, although it held the first group before.
    EXPECT_FALSE(group);
}

TEST(W3dAuthorUpdateRecordsTest, SteppingUpAndDownRestoresTheMesh) {
    // The progressive form of a grid, stepped through its author update records.
    IFXPtr<IFXAuthorMeshGroup> group;
    IFXPtr<IFXAuthorUpdateRecordGroup> records;
    ASSERT_TRUE(MakeProgressive(Grid(3), &group, &records));
    IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(0));
    auto snapshot = [&] {
        // Four counts come first, then nine indices for each current face, so two snapshots are
        // equal only if counts and corners all agree.
        std::vector<uint32_t> s = {mesh->GetNumPositions(), mesh->GetNumFaces(), mesh->GetNumNormals(),
                                   mesh->GetNumTexCoords(0)};
        for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
            W3dFaceAccessor a;
            mesh->GetFace(f, &a);
            for (int k = 0; k < 3; ++k) s.insert(s.end(), {a.Positions()[k], a.Normals()[k], a.TexCoords(0)[k]});
        }
        return s;
    };
    const uint32_t full = records->GetNumRecords();
    // A grid of 3 has 4 * 4 = 16 positions, and there is one record for each.
    ASSERT_EQ(full, 16u);
    std::vector<std::vector<uint32_t>> down;
    // The test happens before the decrement, so r runs from 16 down to 0 without wrapping below
    // zero. That gives 17 snapshots, with resolution r at down[full - r].
    for (uint32_t r = full + 1; r-- > 0;) {
        records->SetResolution(group.Get(), r);
        down.push_back(snapshot());
    }
    EXPECT_EQ(down.back()[0] + down.back()[1] + down.back()[2] + down.back()[3], 0u);
    for (uint32_t r = 0; r <= full; ++r) {
        records->SetResolution(group.Get(), r);
        EXPECT_EQ(snapshot(), down[full - r]) << r;
    }
    // A resolution past the last record is held at the full mesh.
    records->SetResolution(group.Get(), full + 10);
    EXPECT_EQ(mesh->GetNumPositions(), full);
}

}  // namespace
