/*
 * Runs a saver that turns six square pictures into a panorama cube file, and checks it at several
 * depths. A run is Begin with a path and a quality, AddImage six times in face order, then Finish,
 * which writes the file when passed false and drops the work when passed true. The tests look at
 * the components the saver creates and the meshes it hands to the geometry compiler, at the
 * decoded file, at its exact bytes, and at runs that must leave the target alone. Recording works
 * by wrapping the component creator, so the real components still do the work. The fixture gives
 * each test an empty directory, which lets a test count the files left behind.
 */
#include "w3d/CmosShockwaveSaver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "w3d/CIFXAuthorGeomCompiler.h"
#include "w3d/IFXClassIds.h"
#include "w3d/IFXComponentTable.h"
#include "w3d/tests/W3dWriterScene.h"

namespace fs = std::filesystem;

namespace {

// The order is that of the AddImage calls: face i of a run becomes the material, shader and
// texture named by entry i.
const char* const kFaceNames[6] = {"Front", "Right", "Back", "Left", "Top", "Bottom"};

// Face i: red across, green down, blue by face.
CqdImageRGB8 FaceImage(int i, int size = 32) {
    // Dividing by size - 1 makes both ramps reach 255 at the far edge, so the size must be at
    // least 2. Blue is 40 * i, which fits a byte up to i = 6, the extra face one test offers.
    CqdImageRGB8 image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) = CqdColor(static_cast<uint8_t>(x * 255 / (size - 1)),
                                      static_cast<uint8_t>(y * 255 / (size - 1)), static_cast<uint8_t>(40 * i));
    return image;
}

// What the geometry compiler was given.
struct CompileCall {
    W3dMRMParams params;
    // A flat copy of one mesh, with three floats to a position or normal and two to a texture
    // coordinate, so that whole arrays can be compared at once.
    struct Mesh {
        std::vector<float> positions, normals, texCoords;
        std::vector<uint32_t> corners;  // position, normal and texture index of each corner
        std::vector<uint32_t> materials;
    };
    std::vector<Mesh> meshes;
};

class RecordingCompiler final : public CIFXComponentImpl<IFXAuthorGeomCompiler> {
public:
    // The list of calls is borrowed, so the Recorder that owns it has to outlive the compiler.
    RecordingCompiler(IFXPtr<IFXAuthorGeomCompiler> real, std::vector<CompileCall>* calls)
        : m_real(std::move(real)), m_calls(calls) {}
    // Answers with the wrapper itself and never passes a request on to the real compiler, since a
    // caller holding the real one would bypass the recording.
    IFXResultCode QueryInterface(const IFXGUID& iid, void** out) override {
        if (IFXAnswer<IFXAuthorGeomCompiler>(this, iid, out)) return IFX_OK;
        return IFXRefuse(out);
    }
    IFXResultCode Initialize(IFXSceneGraph* sceneGraph) override { return m_real->Initialize(sceneGraph); }
    IFXResultCode SetMeshFactory(std::unique_ptr<IFXMeshFactory> factory) override {
        return m_real->SetMeshFactory(std::move(factory));
    }
    IFXResultCode CompileWithOptions(IFXAuthorMeshGroup* group, const W3dMRMParams* params,
                                     const W3dCompileOptions* options, IFXModelResource** out) override {
        // The copy is taken before the real compiler runs, so it shows what the saver passed in,
        // whatever compiling does to the meshes. A null params leaves the record's defaults.
        CompileCall call;
        if (params) call.params = *params;
        for (uint32_t m = 0; m < group->GetNumMeshes(); ++m) {
            // GetMesh returns a pointer that already carries a reference. Adopt takes that
            // reference over without adding another, so it is released at the end of each turn.
            IFXPtr<IFXAuthorMesh> mesh = IFXPtr<IFXAuthorMesh>::Adopt(group->GetMesh(m));
            CompileCall::Mesh& r = call.meshes.emplace_back();
            for (uint32_t i = 0; i < mesh->GetNumPositions(); ++i)
                r.positions.insert(r.positions.end(), mesh->GetPosition(i), mesh->GetPosition(i) + 3);
            for (uint32_t i = 0; i < mesh->GetNumNormals(); ++i)
                r.normals.insert(r.normals.end(), mesh->GetNormal(i), mesh->GetNormal(i) + 3);
            for (uint32_t i = 0; i < mesh->GetNumTexCoords(0); ++i)
                r.texCoords.insert(r.texCoords.end(), mesh->GetTexCoord(i, 0), mesh->GetTexCoord(i, 0) + 2);
            for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
                W3dFaceAccessor a;
                mesh->GetFace(f, &a);
                // Each triangle adds nine indices, three for each corner, so a side made of two
                // triangles yields 18.
                for (int k = 0; k < 3; ++k)
                    r.corners.insert(r.corners.end(), {a.Positions()[k], a.Normals()[k], a.TexCoords(0)[k]});
                r.materials.push_back(a.Material());
            }
        }
        m_calls->push_back(std::move(call));
        return m_real->CompileWithOptions(group, params, options, out);
    }
    // Goes through CompileWithOptions with null options, so a call to either method is recorded
    // exactly once.
    IFXResultCode Compile(IFXAuthorMeshGroup* group, const W3dMRMParams* params, IFXModelResource** out) override {
        return CompileWithOptions(group, params, nullptr, out);
    }
    IFXResultCode Cancel() override { return m_real->Cancel(); }

private:
    IFXPtr<IFXAuthorGeomCompiler> m_real;
    std::vector<CompileCall>* m_calls;
};

// Records the class of every component the saver makes, in order, and puts a recorder around
// the geometry compiler.
struct Recorder {
    std::vector<std::string> created;
    std::vector<CompileCall> compiles;

    // The function captures this, so the Recorder must live as long as the saver may still create
    // components.
    IFXComponentCreator Creator() {
        return [this](const IFXGUID& classId, const IFXGUID& iid, void** out) -> IFXResultCode {
            // Class ids are turned into readable names through the component table. The name is
            // noted before the object is made, so a failed creation would be listed too.
            for (const IFXComponentEntry& e : IFXComponentTable())
                if (e.classId == classId) created.push_back(e.name);
            if (classId == CLSID_CIFXAuthorGeomCompiler) {
                IFXPtr<IFXAuthorGeomCompiler> real;
                // The real compiler comes from IFXCreate and not from this creator, so it is not
                // listed a second time and not wrapped again.
                IFXResultCode rc = IFXCreate(CLSID_CIFXAuthorGeomCompiler, real);
                if (IFXFAILURE(rc)) return rc;
                IFXPtr<RecordingCompiler> wrapper(new RecordingCompiler(real, &compiles));
                // QueryInterface gives the caller a reference of its own, which keeps the wrapper
                // alive when the local pointer goes out of scope.
                return wrapper->QueryInterface(iid, out);
            }
            return IFXCreateComponent(classId, iid, out);
        };
    }
};

class CmosShockwaveSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests running side by side do not share a
        // directory. Leftovers of an earlier run are removed first, because some tests count the
        // directory's entries.
        m_dir = fs::temp_directory_path() /
                ("mv_sw3d_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// A file that cannot be opened gives an empty vector, which then fails the comparison in the
// calling test.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CmosShockwaveSaverTest, TheSaverMakesTheCubeInOrderWithItsTablesAndWords) {
    Recorder recorder;
    CmosShockwaveSaver saver;
    saver.SetComponentCreator(recorder.Creator());
    // Quality is held to the range 0 to 100: 250 becomes 100 here, and -5 becomes 0 at the end of
    // the test.
    ASSERT_EQ(saver.MakeCubicPanoramaBegin(Path("room.w3d"), 250), 0);
    EXPECT_EQ(saver.GetQuality(), 100);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(saver.MakeCubicPanoramaAddImage(FaceImage(i)), 0) << i;
    const size_t before = recorder.created.size();
    EXPECT_EQ(saver.MakeCubicPanoramaAddImage(FaceImage(6)), 5);
    EXPECT_EQ(recorder.created.size(), before);  // a seventh face makes nothing
    ASSERT_EQ(saver.MakeCubicPanoramaFinish(false), 0);

    // The full list of creations in order: the core services, three components for each face as it
    // is added, and then what Finish makes, from the light to the write buffer. One more, one
    // fewer or a swapped pair fails the comparison.
    std::vector<std::string> expected = {"CIFXCoreServices"};
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), {"CIFXMaterialResource", "CIFXTextureManager", "CIFXShaderLitTexture"});
    expected.insert(expected.end(), {"CIFXLightResource", "CIFXLight", "CIFXAuthorMeshGroup"});
    for (int i = 0; i < 6; ++i) expected.push_back("CIFXAuthorMesh");
    expected.insert(expected.end(),
                    {"CIFXAuthorGeomCompiler", "CIFXModel", "CIFXStyle", "CIFXWriteManager", "CIFXStdioWriteBuffer"});
    EXPECT_EQ(recorder.created, expected);

    // The six sides go to the compiler as one group in a single call, not as six separate models.
    ASSERT_EQ(recorder.compiles.size(), 1u);
    const CompileCall& call = recorder.compiles[0];
    EXPECT_EQ(call.params.size, 56u);
    EXPECT_EQ(call.params.flags, 0x180u);
    EXPECT_EQ(call.params.normalMode, 1);
    EXPECT_EQ(call.params.creaseAngle, 75.0f);
    EXPECT_TRUE(call.params.locked.empty());
    // Corners, normals into the cube, the picture's corners, two triangles of the side's material.
    const std::vector<std::vector<float>> corners = {
        {-100, -100, -100, 100, -100, -100, 100, 100, -100, -100, 100, -100},
        {100, -100, -100, 100, -100, 100, 100, 100, 100, 100, 100, -100},
        {100, -100, 100, -100, -100, 100, -100, 100, 100, 100, 100, 100},
        {-100, -100, 100, -100, -100, -100, -100, 100, -100, -100, 100, 100},
        {-100, 100, -100, 100, 100, -100, 100, 100, 100, -100, 100, 100},
        {-100, -100, 100, 100, -100, 100, 100, -100, -100, -100, -100, -100},
    };
    const float normals[6][3] = {{0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    ASSERT_EQ(call.meshes.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const CompileCall::Mesh& m = call.meshes[i];
        EXPECT_EQ(m.positions, corners[i]) << kFaceNames[i];
        std::vector<float> n;
        // A side is flat, so its four corners share one normal.
        for (int c = 0; c < 4; ++c) n.insert(n.end(), normals[i], normals[i] + 3);
        EXPECT_EQ(m.normals, n) << kFaceNames[i];
        EXPECT_EQ(m.texCoords, (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1})) << kFaceNames[i];
        // Position, normal and texture coordinate use the same index at each corner. The square 0,
        // 1, 2, 3 is split along its diagonal into the triangles 0, 1, 2 and 0, 2, 3.
        EXPECT_EQ(m.corners, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 2, 2, 2, 3, 3, 3}));
        EXPECT_EQ(m.materials, (std::vector<uint32_t>{i, i}));
        // Seen from the centre, each triangle turns toward the viewer: its winding normal points in.
        const float* p = m.positions.data();
        // The cross product w of two edges gives the winding normal. For the front, u = (200, 0,
        // 0) and v = (200, 200, 0) give w = (0, 0, 40000), and its dot product with the normal (0,
        // 0, 1) is positive. Reversed corners would make it negative.
        const float u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
        const float w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        EXPECT_GT(w[0] * normals[i][0] + w[1] * normals[i][1] + w[2] * normals[i][2], 0.0f) << kFaceNames[i];
    }

    CmosShockwaveSaver low;
    ASSERT_EQ(low.MakeCubicPanoramaBegin(Path("low.w3d"), -5), 0);
    EXPECT_EQ(low.GetQuality(), 0);
    // Ending a run by abort counts as success, even with no face added.
    EXPECT_EQ(low.MakeCubicPanoramaFinish(true), 0);
}

// Peak signal-to-noise ratio in decibels over two byte arrays of equal, non-zero length. Identical
// arrays would divide by zero, so they get 99. The limit of 30 used below corresponds to a mean
// squared error of 65.025, about 8 levels a byte.
double ShockwaveSaverPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(CmosShockwaveSaverTest, TheFileDecodesToTheCubeWithEveryFacesPicture) {
    const std::string path = Path("room.w3d");
    CmosShockwaveSaver saver;
    ASSERT_EQ(saver.MakeCubicPanoramaBegin(path, 90), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(saver.MakeCubicPanoramaAddImage(FaceImage(i, 48)), 0);
    ASSERT_EQ(saver.MakeCubicPanoramaFinish(false), 0);
    // The finished file is the directory's single entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);  // no temporary left

    const std::vector<uint8_t> bytes = ReadAll(path);
    W3dFile file;
    std::string error;
    ASSERT_TRUE(W3dReadFile(bytes.data(), bytes.size(), &file, &error)) << error;
    ASSERT_EQ(file.textures.size(), 6u);
    ASSERT_EQ(file.materials.size(), 6u);
    ASSERT_EQ(file.litTextureShaders.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Textures carry the prefix "Texture " before the face's name, while materials and shaders
        // use the bare name.
        const std::string texture = std::string("Texture ") + kFaceNames[i];
        ASSERT_TRUE(file.textures.count(texture)) << texture;
        const W3dDecodedTexture& t = file.textures.at(texture);
        const CqdImageRGB8 image = FaceImage(i, 48);
        std::vector<uint8_t> expected;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                expected.insert(expected.end(), {image.At(x, y).r, image.At(x, y).g, image.At(x, y).b});
        // The sizes are asserted first because the comparison walks both arrays by the length of
        // the first.
        ASSERT_EQ(t.colour.size(), expected.size()) << texture;
        // The picture is compressed with loss, so closeness is measured and not equality.
        EXPECT_GT(ShockwaveSaverPsnr(t.colour, expected), 30.0) << texture;
        // Orientation and channel order: the top left is dark red-free, the top right red.
        EXPECT_GT(t.colour[47 * 3], 200) << texture;
        // Pixel 47 is the last of the first row, the top right corner, where red is at its peak
        // and green still at zero. Pixel 47 * 48 = 2256 starts the last row, where it is the other
        // way round.
        EXPECT_LT(t.colour[47 * 3 + 1], 50) << texture;
        EXPECT_NEAR(t.colour[47 * 3 + 2], 40 * i, 20) << texture;
        EXPECT_GT(t.colour[(47 * 48) * 3 + 1], 200) << texture;  // bottom left green

        EXPECT_EQ(file.materials[i].name, kFaceNames[i]);
        const W3dDecodedLitTextureShader& shader = file.litTextureShaders[i];
        EXPECT_EQ(shader.name, kFaceNames[i]);
        EXPECT_EQ(shader.material, kFaceNames[i]);
        ASSERT_EQ(shader.layers.size(), 1u);
        EXPECT_EQ(shader.layers[0].texture, texture);
    }
    ASSERT_EQ(file.modelResources.count("Panorama Cube Resource"), 1u);
    const W3dDecodedModel& model = file.modelResources.at("Panorama Cube Resource");
    ASSERT_EQ(model.meshes.size(), 6u);
    for (const W3dDecodedMesh& mesh : model.meshes) {
        // The four corners of a side stay four vertices, and its two triangles come to six
        // corners.
        EXPECT_EQ(mesh.vertexCount, 4u);
        EXPECT_EQ(mesh.faces.size(), 6u);
    }
    // The nodes are searched by name, so the check does not depend on where they stand in the
    // file. One match among the nodes is enough.
    bool cube = false, light = false;
    for (const W3dDecodedModelNode& m : file.models)
        cube |= m.head.name == "Panorama Cube" && m.resource == "Panorama Cube Resource" && m.head.parent == "World";
    for (const W3dDecodedLightNode& l : file.lights)
        light |= l.head.name == "QDAmbientLight" && l.resource == "AmbientLightResource";
    EXPECT_TRUE(cube);
    EXPECT_TRUE(light);

    // The structural checker accepts the file.
    EXPECT_EQ(std::system((std::string(MV_W3DCHECK) + " " + path + " > /dev/null 2>&1").c_str()), 0);
}

// FNV-1a over 64 bits.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    // The byte is mixed in before the multiplication, which is the 1a order. The product wraps
    // modulo 2^64, as unsigned arithmetic does, and an empty input gives the starting value.
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

// The whole file of one fixed cube, byte for byte: the geometry's order and coding, the blocks'
// order and priorities, and the JPEG streams libjpeg makes of the faces. Any change to the
// progressive-mesh author or the block writers that moves a single bit shows here.
TEST_F(CmosShockwaveSaverTest, AFixedCubeAlwaysGivesTheSameFile) {
    const std::string path = Path("fixed.w3d");
    CmosShockwaveSaver saver;
    ASSERT_EQ(saver.MakeCubicPanoramaBegin(path, 75), 0);
    for (int i = 0; i < 6; ++i) {
        // The stripe's slope grows with the face number: face 0 runs straight down the diagonal,
        // while on face 1 the point k = 21 lands on row 42 % 40 = 2.
        CqdImageRGB8 face = FaceImage(i, 40);
        // A diagonal stripe per face, so that the pictures differ in more than their tint.
        for (int k = 0; k < 40; ++k) face.At(k, (k * (i + 1)) % 40) = CqdColor(255, 255, 255);
        ASSERT_EQ(saver.MakeCubicPanoramaAddImage(face), 0) << i;
    }
    ASSERT_EQ(saver.MakeCubicPanoramaFinish(false), 0);
    const std::vector<uint8_t> bytes = ReadAll(path);
    // The size is checked apart from the fingerprint, so a failure shows whether the length
    // changed or just the content. After an intended change of the output, both numbers have to be
    // taken anew.
    EXPECT_EQ(bytes.size(), 10252u);
    EXPECT_EQ(Fingerprint(bytes), 0x93D90C646E190617ull);
}

TEST_F(CmosShockwaveSaverTest, AnIncompleteCubeOrAnAbortWritesNothing) {
    // The target exists beforehand with known content, so a run that truncates it too early is
    // caught as well as one that writes a cube.
    const std::string path = Path("keep.w3d");
    { std::ofstream(path) << "old"; }
    // Finishing with fewer than six faces returns 1. An abort returns 0 even when the cube was
    // complete and could have been written.
    struct Case {
        const char* name;
        int faces;
        bool abort;
        int result;
    } cases[] = {{"preview, no faces", 0, false, 1}, {"five faces", 5, false, 1}, {"abort after six", 6, true, 0}};
    for (const Case& c : cases) {
        CmosShockwaveSaver saver;
        ASSERT_EQ(saver.MakeCubicPanoramaBegin(path, 80), 0) << c.name;
        for (int i = 0; i < c.faces; ++i) ASSERT_EQ(saver.MakeCubicPanoramaAddImage(FaceImage(i, 8)), 0) << c.name;
        EXPECT_EQ(saver.MakeCubicPanoramaFinish(c.abort), c.result) << c.name;
        // The old content has to survive in all three cases.
        const std::vector<uint8_t> bytes = ReadAll(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old") << c.name;
    }
    // An unwritable target: the write fails with 3 and leaves nothing.
    CmosShockwaveSaver saver;
    // Begin accepts a path whose directory does not exist, and so do the six faces after it. The
    // problem appears when Finish tries to write.
    ASSERT_EQ(saver.MakeCubicPanoramaBegin(Path("missing/room.w3d"), 80), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(saver.MakeCubicPanoramaAddImage(FaceImage(i, 8)), 0);
    EXPECT_EQ(saver.MakeCubicPanoramaFinish(false), 3);
    // The one entry is keep.w3d from the cases above: neither the missing directory nor a
    // temporary file has been created.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

}  // namespace
