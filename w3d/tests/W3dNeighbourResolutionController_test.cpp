#include "w3d/W3dNeighbourResolutionController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "w3d/IFXClassIds.h"
#include "w3d/IFXMeshCompiler.h"
#include "w3d/W3dResolutionController.h"
#include "w3d/tests/W3dAuthorMeshes.h"
#include "w3d/tests/W3dWriterScene.h"

namespace {

// Compiled meshes with their update set and vertex map, the neighbour mesh built over them, and
// both controllers at full resolution.
struct Model {
    std::unique_ptr<IFXMeshList> meshes = std::make_unique<IFXMeshList>();
    W3dMeshUpdateSet set;
    IFXVertexMap map;
    const IFXVertexMap* idMap = &map;  // null: positions welded
    W3dResolutionController resolution;
    W3dNeighbourResolutionController neighbours;
    IFXFaceAdjacency* adjacency = nullptr;
    std::vector<std::vector<uint32_t>> ids;  // the position of every compiled vertex

    void Finish() {
        auto built = std::make_unique<IFXFaceAdjacency>();
        ASSERT_EQ(built->Build(meshes.get(), idMap), IFX_OK);
        adjacency = built.get();
        meshes->SetFaceAdjacency(std::move(built));
        ASSERT_EQ(resolution.InitAtFull(meshes.get(), &set), IFX_OK);
        ASSERT_EQ(neighbours.Init(meshes.get(), &resolution, adjacency, &set, idMap), IFX_OK);
        IFXVertexIds(meshes.get(), idMap, &ids);
    }
    uint32_t Full() const { return set.fullResolution; }
    void SetResolution(uint32_t r) {
        resolution.SetResolution(r);
        neighbours.SetResolution(r);
    }
    std::vector<std::vector<IFXFaceRecord>> Records() const {
        std::vector<std::vector<IFXFaceRecord>> out;
        for (uint32_t m = 0; m < adjacency->GetMeshCount(); ++m)
            out.emplace_back(adjacency->GetFaceRecords(m),
                             adjacency->GetFaceRecords(m) + adjacency->GetFaceRecordCount(m));
        return out;
    }
    W3dNeighbourRings Rings() const {
        std::vector<std::span<IFXFaceRecord>> spans;
        for (uint32_t m = 0; m < adjacency->GetMeshCount(); ++m)
            spans.emplace_back(adjacency->GetFaceRecords(m), meshes->GetMesh(m)->GetFaceCount());
        return W3dNeighbourRings(std::move(spans));
    }
    const uint32_t* Corners(uint32_t mesh, uint32_t face) const {
        return meshes->GetMesh(mesh)->GetFaces() + size_t{face} * 3;
    }
    // The position ids of the edge opposite a corner, smaller first.
    std::pair<uint32_t, uint32_t> Edge(const W3dFaceCorner& c) const {
        const uint32_t* v = Corners(c.mesh, c.face);
        return std::minmax(ids[c.mesh][v[IFXNextCorner(c.corner)]], ids[c.mesh][v[IFXPreviousCorner(c.corner)]]);
    }
    uint32_t IdAt(uint32_t mesh, uint32_t face, uint32_t corner) const {
        return ids[mesh][Corners(mesh, face)[corner]];
    }
};

std::string W3dNeighbourResolutionControllerDescribe(const W3dFaceCorner& c) {
    return "(" + std::to_string(c.mesh) + ", " + std::to_string(c.face) + ", " + std::to_string(c.corner) + ")";
}

bool SameRecords(const std::vector<std::vector<IFXFaceRecord>>& a, const std::vector<std::vector<IFXFaceRecord>>& b,
                 std::string* where) {
    for (size_t m = 0; m < a.size(); ++m)
        for (size_t f = 0; f < a[m].size(); ++f)
            if (std::memcmp(&a[m][f], &b[m][f], sizeof(IFXFaceRecord)) != 0) {
                *where = "mesh " + std::to_string(m) + " face " + std::to_string(f);
                return false;
            }
    return a.size() == b.size();
}

// A present corner and the edge opposite it (position ids, smaller first).
struct EdgeCorner {
    uint32_t low, high, mesh, face, corner;
};

int CompareEdgeCorners(const void* left, const void* right) {
    const auto& a = *static_cast<const EdgeCorner*>(left);
    const auto& b = *static_cast<const EdgeCorner*>(right);
    const uint32_t x[] = {a.low, a.high, a.mesh, a.face, a.corner}, y[] = {b.low, b.high, b.mesh, b.face, b.corner};
    for (int i = 0; i < 5; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// By edge, then by corner. This runs at every resolution of every model: the C library's sort is
// optimised where the test's own code is not.
void SortEdgeCorners(std::vector<EdgeCorner>& corners) {
    if (!corners.empty()) std::qsort(corners.data(), corners.size(), sizeof(EdgeCorner), CompareEdgeCorners);
}

// At the model's present resolution every ring holds exactly the present faces that share its
// edge, and nothing else.
void ExpectRingsMatchTheEdges(Model& model, uint32_t resolution) {
    // Every present corner under its edge, sorted so that each edge's corners come together and in
    // order.
    std::vector<EdgeCorner> corners;
    for (uint32_t m = 0; m < model.meshes->GetMeshCount(); ++m)
        for (uint32_t f = 0; f < model.meshes->GetMesh(m)->GetFaceCount(); ++f)
            for (uint32_t k = 0; k < 3; ++k) {
                const auto [low, high] = model.Edge({m, f, k});
                corners.push_back({low, high, m, f, k});
            }
    SortEdgeCorners(corners);
    W3dNeighbourRings rings = model.Rings();
    std::vector<EdgeCorner> ring;
    for (size_t begin = 0, end = 0; begin < corners.size(); begin = end) {
        const EdgeCorner& first = corners[begin];
        for (end = begin; end < corners.size() && corners[end].low == first.low && corners[end].high == first.high;)
            ++end;
        ring.clear();
        const bool closed = rings.Walk({first.mesh, first.face, first.corner}, [&](const W3dFaceCorner& c) {
            ring.push_back({first.low, first.high, c.mesh, c.face, c.corner});
            return false;
        });
        ASSERT_TRUE(closed) << "resolution " << resolution << ": the ring of "
                            << W3dNeighbourResolutionControllerDescribe({first.mesh, first.face, first.corner})
                            << " leaves the present faces or does not close";
        // A ring that closes passes each of its corners once.
        SortEdgeCorners(ring);
        const bool same =
            ring.size() == end - begin &&
            std::equal(ring.begin(), ring.end(), corners.begin() + static_cast<std::ptrdiff_t>(begin),
                       [](const EdgeCorner& a, const EdgeCorner& b) { return !CompareEdgeCorners(&a, &b); });
        if (!same) {
            std::string found, expected;
            for (const EdgeCorner& c : ring)
                found += " " + W3dNeighbourResolutionControllerDescribe({c.mesh, c.face, c.corner});
            for (size_t i = begin; i < end; ++i)
                expected += " " + W3dNeighbourResolutionControllerDescribe(
                                      {corners[i].mesh, corners[i].face, corners[i].corner});
            FAIL() << "resolution " << resolution << ": the ring of edge " << first.low << "-" << first.high << " holds"
                   << found << ", the faces on the edge are" << expected;
        }
    }
    for (const std::vector<IFXFaceRecord>& records : model.Records())
        for (const IFXFaceRecord& r : records) ASSERT_FALSE(r.extra & W3D_FACE_MARK);
}

// Down from full to 0 and back up, one step at a time: every ring is right at every resolution,
// and at each one a step up and down (or down and up) leaves every record as it was.
void ExpectEveryStepRestores(Model& model) {
    model.SetResolution(model.Full());
    const auto full = model.Records();
    for (uint32_t r = model.Full() + 1; r-- > 0;) {
        model.SetResolution(r);
        ASSERT_EQ(model.neighbours.GetResolution(), r);
        ExpectRingsMatchTheEdges(model, r);
        if (::testing::Test::HasFatalFailure()) return;
        const auto here = model.Records();
        std::string where;
        if (r < model.Full()) {
            model.neighbours.Increase();
            model.neighbours.Decrease();
            ASSERT_TRUE(SameRecords(here, model.Records(), &where)) << "up and down from " << r << ": " << where;
        }
        if (r > 0) {
            model.neighbours.Decrease();
            model.neighbours.Increase();
            ASSERT_TRUE(SameRecords(here, model.Records(), &where)) << "down and up from " << r << ": " << where;
        }
    }
    for (uint32_t r = 1; r <= model.Full(); ++r) {
        model.SetResolution(r);
        ExpectRingsMatchTheEdges(model, r);
        if (::testing::Test::HasFatalFailure()) return;
    }
    std::string where;
    EXPECT_TRUE(SameRecords(full, model.Records(), &where)) << "0 -> full: " << where;
    // From 0 straight to a resolution above the full one.
    model.SetResolution(0);
    model.resolution.SetResolution(model.Full());
    model.neighbours.SetResolution(model.Full() + 100);
    EXPECT_EQ(model.neighbours.GetResolution(), model.Full());
    EXPECT_TRUE(SameRecords(full, model.Records(), &where)) << "0 -> past full: " << where;
}

// A surface through the progressive-mesh author and the mesh compiler, as the geometry compiler
// takes it.
std::unique_ptr<Model> Compile(const TestSurface& surface, const std::vector<uint32_t>& locked = {}) {
    W3dMRMParams params;
    if (!locked.empty()) params.flags |= W3D_MRM_LOCKED, params.locked = locked;
    IFXPtr<IFXAuthorMeshGroup> group;
    IFXPtr<IFXAuthorUpdateRecordGroup> records;
    auto model = std::make_unique<Model>();
    EXPECT_TRUE(MakeProgressive(surface, &group, &records, &params));
    IFXPtr<IFXMeshCompiler> compiler;
    EXPECT_EQ(IFXCreate(CLSID_CIFXMeshCompiler, compiler), IFX_OK);
    IFXMeshFactory factory;
    EXPECT_EQ(compiler->CompileProgressive(135, group.Get(), records.Get(), &factory, model->meshes.get(), &model->set,
                                           &model->map),
              IFX_OK);
    model->Finish();
    return model;
}

// A grid whose faces fall into three materials by column, so that rings cross compiled meshes.
TestSurface StripedGrid(uint32_t n) {
    TestSurface s = Grid(n);
    for (size_t f = 0; f < s.faces.size(); ++f) s.faces[f].material = static_cast<uint32_t>(f / 2 % n % 3);
    return s;
}

// The cube of the panorama export as one surface of six materials.
TestSurface Cube() {
    TestSurface all;
    for (uint32_t face = 0; face < 6; ++face) {
        const TestSurface s = CubeFace(face);
        const uint32_t base = static_cast<uint32_t>(all.positions.size());
        all.positions.insert(all.positions.end(), s.positions.begin(), s.positions.end());
        all.normals.insert(all.normals.end(), s.normals.begin(), s.normals.end());
        all.texCoords.insert(all.texCoords.end(), s.texCoords.begin(), s.texCoords.end());
        for (TestAuthorFace f : s.faces) {
            for (int k = 0; k < 3; ++k) f.p[k] += base, f.n[k] += base, f.t[k] += base;
            all.faces.push_back(f);
        }
    }
    return all;
}

TEST(W3dNeighbourResolutionControllerTest, RingsFollowEveryResolutionOfGeneratedMeshes) {
    struct Case {
        const char* name;
        TestSurface surface;
        std::vector<uint32_t> locked;
    } cases[] = {
        {"tetrahedron", Tetrahedron(), {}},
        {"grid", Grid(6), {}},
        {"closed icosphere", Icosphere(2), {}},
        {"two pieces", TwoPieces(), {}},
        {"grid with locked vertices", Grid(5), {0, 14, 35}},
        {"grid of three materials", StripedGrid(6), {}},
        {"cube", Cube(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = Compile(c.surface, c.locked);
        if (HasFatalFailure()) return;
        ExpectEveryStepRestores(*model);
        if (HasFatalFailure()) return;
    }
}

TEST(W3dNeighbourResolutionControllerTest, RingsFollowEveryResolutionOfRandomlyGrownMeshes) {
    // Corners split at random, one or two meshes a step, so that collapses rename edges onto edges
    // that exist already and rings of three and more faces appear.
    size_t swaps = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GrownModel grown = GrowModel(seed, seed % 3 + 1, 150, 0);
        auto model = std::make_unique<Model>();
        model->meshes = std::move(grown.meshes);
        model->set = *grown.updateSet;
        model->idMap = nullptr;
        model->Finish();
        if (HasFatalFailure()) return;
        for (uint32_t step = 0; step <= model->Full(); ++step) swaps += model->neighbours.GetCollapseList(step)->size();
        ExpectEveryStepRestores(*model);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(swaps, 0u);
}

// A progressive mesh of one compiled mesh made by hand: the full faces and, for every position from
// the last down, the one it collapses into. Faces holding both go away with the step; the other
// corners at the position move to the survivor. Vertex i is position i.
std::unique_ptr<Model> Collapse(std::vector<std::array<uint32_t, 3>> faces, const std::vector<uint32_t>& survivor) {
    const uint32_t positions = static_cast<uint32_t>(survivor.size());
    std::vector<uint32_t> removedAt(faces.size(), 0);
    std::vector<std::array<uint32_t, 3>> now = faces;
    struct Move {
        uint32_t face, corner, high, low;
    };
    std::vector<std::vector<Move>> moves(positions);
    std::vector<bool> alive(faces.size(), true);
    for (uint32_t i = positions; i-- > 1;) {
        const uint32_t s = survivor[i];
        for (size_t f = 0; f < faces.size(); ++f) {
            if (!alive[f]) continue;
            const auto& v = now[f];
            if (std::count(v.begin(), v.end(), i) && std::count(v.begin(), v.end(), s)) {
                alive[f] = false;
                removedAt[f] = i;
            }
        }
        for (size_t f = 0; f < faces.size(); ++f)
            for (uint32_t k = 0; k < 3; ++k)
                if (alive[f] && now[f][k] == i) {
                    moves[i].push_back({static_cast<uint32_t>(f), k, i, s});
                    now[f][k] = s;
                }
    }
    // Faces in the order they come: by the step that brings them.
    std::vector<uint32_t> order(faces.size()), place(faces.size());
    for (uint32_t f = 0; f < order.size(); ++f) order[f] = f;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return removedAt[a] < removedAt[b]; });
    for (uint32_t i = 0; i < order.size(); ++i) place[order[i]] = i;

    auto model = std::make_unique<Model>();
    model->meshes->Initialize(1);
    auto mesh = std::make_unique<IFXVertexMesh>();
    mesh->Allocate(IFXVertexFlags(IFX_VERTEX_POSITION, 0), positions, static_cast<uint32_t>(faces.size()));
    for (uint32_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k) mesh->GetFaces()[size_t{place[f]} * 3 + k] = faces[f][k];
    model->meshes->SetMesh(0, std::move(mesh));
    model->set.recordSets.resize(1);
    model->set.resolutionTables.resize(1);
    model->set.fullResolution = model->set.maxResolution = positions;
    for (uint32_t i = 0; i < positions; ++i) {
        W3dMeshUpdateRecord record{1, 0, 0};
        for (uint32_t f = 0; f < faces.size(); ++f) record.facesAdded += removedAt[f] == i;
        for (const Move& mv : moves[i]) {
            model->set.recordSets[0].entries.push_back({place[mv.face], mv.corner, mv.high, mv.low});
            ++record.entryCount;
        }
        model->set.recordSets[0].records.push_back(record);
        model->set.resolutionTables[0].push_back(i);
    }
    model->map.Initialize(1);
    model->map.InitializeRows(0, positions);
    for (uint32_t i = 0; i < positions; ++i) model->map.Append(0, i, 0, i);
    model->Finish();
    return model;
}

uint32_t Pivot(Model& model, uint32_t face) { return model.adjacency->GetFaceRecords(0)[face].extra & W3D_FACE_PIVOT; }

// The compiled index of the face with these corners at full resolution.
uint32_t FaceOf(Model& model, std::array<uint32_t, 3> corners) {
    for (uint32_t f = 0; f < model.meshes->GetMesh(0)->GetFaceCount(); ++f)
        if (std::equal(corners.begin(), corners.end(), model.Corners(0, f))) return f;
    ADD_FAILURE() << "no such face";
    return 0;
}

// The faces on the ring of the edge opposite a corner.
std::set<uint32_t> RingFaces(Model& model, uint32_t face, uint32_t corner) {
    std::set<uint32_t> faces;
    EXPECT_TRUE(model.Rings().Walk({0, face, corner}, [&](const W3dFaceCorner& c) {
        faces.insert(c.face);
        return false;
    }));
    return faces;
}

TEST(W3dNeighbourResolutionControllerTest, FacesLeaveTheirRingsThroughTheCornerOppositeTheCollapsingEdge) {
    // A disk around the edge 3-4, which collapses into 3: B and E share it and go, C and D move.
    const std::array<uint32_t, 3> A{0, 1, 3}, B{1, 4, 3}, C{1, 2, 4}, D{2, 0, 4}, E{0, 3, 4};
    std::unique_ptr<Model> disk = Collapse({A, B, C, D, E}, {0, 0, 0, 0, 3});
    if (HasFatalFailure()) return;
    Model& m = *disk;
    const auto init = m.Records();
    const uint32_t a = FaceOf(m, A), b = FaceOf(m, B), c = FaceOf(m, C), d = FaceOf(m, D), e = FaceOf(m, E);
    EXPECT_EQ(Pivot(m, b), 0u);  // at position 1
    EXPECT_EQ(Pivot(m, e), 0u);  // at position 0
    // One step down, position 1's rings of 1-3 and 1-4 are one ring without B, position 0's one
    // without E.
    m.SetResolution(4);
    EXPECT_EQ(RingFaces(m, a, 0), (std::set<uint32_t>{a, c}));  // edge 1-3
    EXPECT_EQ(RingFaces(m, a, 1), (std::set<uint32_t>{a, d}));  // edge 3-0
    EXPECT_TRUE(m.neighbours.GetCollapseList(4)->empty());      // both common neighbours lose a face
    // Position 3 collapses into 0 the step below: A and D share 0-3 and leave through 1 and 2.
    EXPECT_EQ(Pivot(m, a), 1u);
    EXPECT_EQ(Pivot(m, d), 0u);
    ExpectEveryStepRestores(m);
    std::string where;
    EXPECT_TRUE(SameRecords(init, m.Records(), &where)) << where;
}

TEST(W3dNeighbourResolutionControllerTest, AFaceAloneOnTheCollapsingEdgeLeavesThroughTheRingThatReturnsToIt) {
    // 3-4 lies on the boundary: B goes alone, its pivot is the corner opposite 3-4 because that
    // ring comes back to B at once.
    const std::array<uint32_t, 3> A{0, 1, 3}, B{1, 4, 3}, C{1, 2, 4};
    std::unique_ptr<Model> boundary = Collapse({A, B, C}, {0, 0, 0, 1, 3});
    if (HasFatalFailure()) return;
    Model& m = *boundary;
    const auto init = m.Records();
    const uint32_t a = FaceOf(m, A), b = FaceOf(m, B), c = FaceOf(m, C);
    EXPECT_EQ(Pivot(m, b), 0u);
    m.SetResolution(4);
    EXPECT_EQ(RingFaces(m, a, 0), (std::set<uint32_t>{a, c}));  // 1-3 and 1-4 made one
    ExpectEveryStepRestores(m);
    std::string where;
    EXPECT_TRUE(SameRecords(init, m.Records(), &where)) << where;
}

TEST(W3dNeighbourResolutionControllerTest, EdgesThatTheCollapseMakesOneJoinTheirRingsOnce) {
    // 6 collapses into 0 and only F1 holds both. Position 2 neighbours 6 through F3 and F4 and 0
    // through F2, which no removed face joins: one swap joins the rings of 2-6 and 2-0, although
    // both moving faces name 2. Positions 4 and 5 neighbour only 6: no swap.
    const std::array<uint32_t, 3> F1{0, 6, 1}, F2{0, 2, 3}, F3{6, 4, 2}, F4{6, 2, 5};
    std::unique_ptr<Model> join = Collapse({F1, F2, F3, F4}, {0, 0, 0, 2, 2, 2, 0});
    if (HasFatalFailure()) return;
    Model& m = *join;
    const auto init = m.Records();
    const std::vector<W3dCollapseRecord>& list = *m.neighbours.GetCollapseList(6);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].vertex, 2u);
    std::vector<W3dNeighbourUpdate> updates;
    ASSERT_EQ(m.neighbours.GetNeighbourUpdates(6, &updates), IFX_OK);
    ASSERT_EQ(updates.size(), 1u);
    const W3dNeighbourUpdate expected{{list[0].first.mesh, list[0].first.face, list[0].first.corner,
                                       list[0].second.mesh, list[0].second.face, list[0].second.corner}};
    EXPECT_EQ(0, std::memcmp(updates[0].values, expected.values, sizeof expected.values));
    EXPECT_EQ(m.neighbours.GetNeighbourUpdates(8, &updates), IFX_E_INVALID_RANGE);

    const uint32_t f2 = FaceOf(m, F2), f3 = FaceOf(m, F3), f4 = FaceOf(m, F4);
    EXPECT_EQ(RingFaces(m, f2, 2), (std::set<uint32_t>{f2}));      // edge 0-2
    EXPECT_EQ(RingFaces(m, f3, 1), (std::set<uint32_t>{f3, f4}));  // edge 2-6
    m.SetResolution(6);
    EXPECT_EQ(RingFaces(m, f2, 2), (std::set<uint32_t>{f2, f3, f4}));
    ExpectEveryStepRestores(m);
    std::string where;
    EXPECT_TRUE(SameRecords(init, m.Records(), &where)) << where;
}

TEST(W3dNeighbourResolutionControllerTest, AnEmptyControllerReplaysTheListsItIsGiven) {
    // A reader's controller: the neighbour mesh at resolution 0 with its pivots, and the collapse
    // lists, from which it steps up to the full rings.
    std::unique_ptr<Model> model = Compile(Icosphere(1));
    if (HasFatalFailure()) return;
    Model& m = *model;
    const auto full = m.Records();
    m.SetResolution(0);
    W3dNeighbourResolutionController reader;
    ASSERT_EQ(reader.InitEmpty(m.adjacency, &m.set), IFX_OK);
    EXPECT_EQ(reader.GetResolution(), 0u);
    for (uint32_t step = 0; step <= m.Full(); ++step) {
        ASSERT_TRUE(reader.GetCollapseList(step)->empty());
        ASSERT_EQ(reader.SetCollapseList(step, *m.neighbours.GetCollapseList(step)), IFX_OK);
    }
    EXPECT_EQ(reader.SetCollapseList(m.Full() + 1, {}), IFX_E_INVALID_RANGE);
    EXPECT_EQ(reader.GetCollapseList(m.Full() + 1), nullptr);
    reader.SetResolution(m.Full());
    std::string where;
    EXPECT_TRUE(SameRecords(full, m.Records(), &where)) << where;

    W3dMeshUpdateSet other = m.set;
    other.recordSets.emplace_back();
    other.resolutionTables.emplace_back();
    EXPECT_EQ(reader.InitEmpty(m.adjacency, &other), IFX_E_UNDEFINED);
    EXPECT_EQ(reader.InitEmpty(nullptr, &m.set), IFX_E_INVALID_POINTER);
}

TEST(W3dNeighbourResolutionControllerTest, InitRefusesWhatDoesNotFit) {
    std::unique_ptr<Model> model = Compile(Grid(2));
    if (HasFatalFailure()) return;
    Model& m = *model;
    W3dNeighbourResolutionController controller;
    EXPECT_EQ(controller.Init(m.meshes.get(), &m.resolution, nullptr, &m.set, &m.map), IFX_E_INVALID_POINTER);
    // The meshes must stand at full resolution.
    m.resolution.SetResolution(2);
    EXPECT_EQ(controller.Init(m.meshes.get(), &m.resolution, m.adjacency, &m.set, &m.map), IFX_E_UNDEFINED);
    m.resolution.SetResolution(m.Full());
    // Records of a step past the full resolution, or an entry naming a vertex no mesh has.
    W3dMeshUpdateSet late = m.set;
    late.resolutionTables[0].back() = m.Full();
    EXPECT_EQ(controller.Init(m.meshes.get(), &m.resolution, m.adjacency, &late, &m.map), IFX_E_INVALID_RANGE);
    W3dMeshUpdateSet wild = m.set;
    for (W3dMeshUpdateEntry& e : wild.recordSets[0].entries) e.newVertex = 1000;
    EXPECT_EQ(controller.Init(m.meshes.get(), &m.resolution, m.adjacency, &wild, &m.map), IFX_E_INVALID_RANGE);
    // A failed controller steps nothing.
    controller.SetResolution(0);
    EXPECT_EQ(controller.GetResolution(), 0u);
    EXPECT_EQ(controller.GetCollapseList(0), nullptr);
}

}  // namespace
