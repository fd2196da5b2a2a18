/*
 * Tests a CqdShot from its defaults, through frame counting and camera resets, to image and mask
 * sources, cube faces and the binary form. The file-based tests run on small TIFFs that the
 * ShotFiles fixture writes before each test. CubeFaces builds on that fixture and points TMPDIR at
 * a second folder, so the faces a panorama shot produces can be listed and compared by name. The
 * binary tests turn a filled shot into bytes, read them back into another shot and compare the
 * bytes again, which also covers stored fields that have no check of their own.
 */
#include "project/CqdShot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "project/tests/ProjectTestSupport.h"

namespace {

TEST(CqdShotTest, NewShotDefaults) {
    CqdShot shot;
    EXPECT_EQ(shot.GetWidth(), -1);
    EXPECT_EQ(shot.GetHeight(), -1);
    EXPECT_EQ(shot.GetFirstFrame(), -1);
    EXPECT_EQ(shot.GetLastFrame(), -1);
    EXPECT_EQ(shot.GetFrameStep(), 1);
    EXPECT_EQ(shot.GetPixelFormat(), 10);
    // The default code 10 maps to mask 3, the same mask that codes outside the table fall back to.
    EXPECT_EQ(ShotPixelFormatMask(shot.GetPixelFormat()), 3);
    EXPECT_EQ(shot.GetLevelCount(), 1);
    EXPECT_EQ(shot.GetCoefficient(), 1.0f);
    EXPECT_TRUE(shot.GetTfFlag());
    EXPECT_EQ(shot.GetStitchIndex(), 0);
    EXPECT_EQ(shot.GetImageSequence(), nullptr);
    EXPECT_EQ(shot.GetImage(-1), nullptr);
    EXPECT_EQ(shot.GetMaskImage(), nullptr);
    EXPECT_EQ(shot.GetCubeShot(), nullptr);
}

// The first six codes select one bit each and the later ones combine bits, such as code 6 giving 9
// (1 + 8) and code 9 giving 27 (1 + 2 + 8 + 16). The order is part of the contract, since a shot
// holds the code and not the mask.
TEST(CqdShotTest, PixelFormatCodesStandForTypeMasks) {
    const int32_t masks[] = {1, 2, 4, 8, 16, 32, 9, 18, 36, 27, 3, 7, 24, 56, 63};
    for (int32_t code = 0; code < 15; ++code) EXPECT_EQ(ShotPixelFormatMask(code), masks[code]) << code;
    EXPECT_EQ(ShotPixelFormatMask(99), 3);
    EXPECT_EQ(ShotPixelFormatMask(-1), 3);
}

TEST(CqdShotTest, FrameCount) {
    const struct {
        int32_t first, last, step, count;
    } rows[] = {{0, 9, 2, 5}, {0, 9, 1, 10}, {5, 5, 1, 1}, {9, 0, 1, 0}, {0, 4, 0, 5}};
    for (const auto& row : rows) {
        CqdShot shot;
        shot.SetFrames(row.first, row.last, row.step);
        EXPECT_EQ(shot.GetFrameCount(), row.count) << row.first << ".." << row.last << " step " << row.step;
    }
}

TEST(CqdShotTest, ResetCameraFramesTouchesOnlyTheShotsFrames) {
    CqdShot shot;
    CqdCameraParameters custom;
    custom.focal = 1500;
    for (int32_t frame = 0; frame < 3; ++frame) shot.GetCamera().Set(frame, custom);
    // Frame 4 lies between the stepped frames 3 and 5. With the custom focal of 1500 set here, a
    // reset that walked by the step would leave it behind and fail the check below.
    shot.GetCamera().Set(4, custom);
    shot.SetFrames(3, 5, 2);
    shot.ResetCameraFrames();
    double focal = 0;
    for (int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(shot.GetCamera().GetFocal(focal, frame));
        EXPECT_EQ(focal, 1500) << frame;
    }
    for (int32_t frame = 3; frame <= 5; ++frame) {
        ASSERT_TRUE(shot.GetCamera().GetFocal(focal, frame)) << frame << " counted by 1, not by the step";
        EXPECT_EQ(focal, CqdCameraParameters().focal) << frame;
    }
}

class ShotFiles : public testing::Test {
protected:
    // big.tif and same.tif share one size and small.tif is half of it each way, which gives the
    // mask tests one match and one mismatch.
    void SetUp() override {
        ASSERT_TRUE(WritePicture(folder.File("big.tif"), 64, 48));
        ASSERT_TRUE(WritePicture(folder.File("small.tif"), 32, 24));
        ASSERT_TRUE(WritePicture(folder.File("same.tif"), 64, 48));
    }
    CqdString Path(const char* name) const { return CqdString(folder.File(name)); }
    ScratchFolder folder;
};

TEST_F(ShotFiles, ImageSourceNamesTheShotAndGivesItsSize) {
    CqdShot shot;
    ASSERT_TRUE(shot.SetImageSource(Path("big.tif"), kPlaneSource, 0, 0, 1));
    EXPECT_EQ(shot.GetDisplayName(), "big.tif");
    EXPECT_EQ(shot.GetWidth(), 64);
    EXPECT_EQ(shot.GetHeight(), 48);
    ASSERT_NE(shot.GetImage(-1), nullptr);
    EXPECT_EQ(shot.GetImage(-1)->width, 64);

    shot.SetImageSource(Path("small.tif"), kPlaneSource, 0, 0, 1);
    EXPECT_EQ(shot.GetDisplayName(), "big.tif") << "a display name stays once given";
    EXPECT_EQ(shot.GetWidth(), 32);

    // The pattern is replaced even though no image opens, so a shot can name a file it can't
    // currently read while keeping the last known size of 32.
    shot.SetImageSource(Path("missing.tif"), kPlaneSource, 0, 0, 1);
    EXPECT_EQ(shot.GetImage(-1), nullptr);
    EXPECT_EQ(shot.GetWidth(), 32) << "a missing file leaves the stored size";
    EXPECT_EQ(shot.GetPattern(), Path("missing.tif"));
}

// Both setters are called after the sequence is open, so they must pass their value on to it. The
// sequence gets the mask and not the code: 8 becomes 36, and the unknown 99 becomes 3.
TEST_F(ShotFiles, PixelFormatAndFieldModeReachTheOpenSequence) {
    CqdShot shot;
    shot.SetImageSource(Path("big.tif"), kPlaneSource, 0, 0, 1);
    shot.SetPixelFormat(8);
    EXPECT_EQ(shot.GetImageSequence()->GetTypeMask(), 36);
    shot.SetPixelFormat(99);
    EXPECT_EQ(shot.GetImageSequence()->GetTypeMask(), 3);
    shot.SetFieldMode(2);
    EXPECT_EQ(shot.GetImageSequence()->GetFieldMode(), 2);
}

TEST_F(ShotFiles, TheMaskSizeRule) {
    CqdShot shot;
    shot.SetImageSource(Path("big.tif"), kPlaneSource, 0, 0, 1);
    ASSERT_TRUE(shot.SetMaskMode(kMaskSameSize));
    // A refused mask leaves no sequence behind.
    EXPECT_FALSE(shot.SetMaskSource(Path("small.tif")));
    EXPECT_EQ(shot.GetMaskSequence(), nullptr);
    EXPECT_TRUE(shot.SetMaskSource(Path("same.tif")));
    ASSERT_NE(shot.GetMaskImage(), nullptr);

    ASSERT_TRUE(shot.SetMaskMode(kMaskNoSizeRule));
    EXPECT_TRUE(shot.SetMaskSource(Path("small.tif")));
    // The rule is also applied to a mask already in place: with the 32 by 24 mask on a 64 by 48
    // image, the stricter mode is refused and both the old mode and the mask stay.
    EXPECT_FALSE(shot.SetMaskMode(kMaskSameSize));
    EXPECT_EQ(shot.GetMaskMode(), kMaskNoSizeRule);
    EXPECT_NE(shot.GetMaskSequence(), nullptr);
}

// Cube faces go to the temporary folder, here a scratch folder of the test's own.
class CubeFaces : public ShotFiles {
protected:
    void SetUp() override {
        ShotFiles::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells an unset variable from an empty one, so TearDown can restore either state.
        if (tmp) saved = tmp, hadTmp = true;
        setenv("TMPDIR", faces.Path().c_str(), 1);
        ASSERT_TRUE(WritePicture(folder.File("pano.tif"), 720, 360));
    }
    void TearDown() override {
        if (hadTmp)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::set<std::string> FaceFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(faces.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Kept apart from the folder with the source pictures, so FaceFiles lists nothing but what the
    // cube code writes.
    ScratchFolder faces;
    std::string saved;
    bool hadTmp = false;
};

TEST_F(CubeFaces, SixUncompressedTiffsThatGoAwayWithTheCube) {
    for (int32_t kind : {kSphericalPanoramaSource, kCylindricalPanoramaSource}) {
        SCOPED_TRACE(kind);
        CqdShot shot;
        shot.SetImageSource(Path("pano.tif"), kind, 0, 0, 1);
        shot.ResetCameraFrames();
        shot.GetCamera().SetFocal(321, 0);
        CqdShot* cube = shot.GetCubeShot();
        ASSERT_NE(cube, nullptr);

        // 720 pixels round the circle: faces of 2 * trunc(720 / 2π) = 228 pixels.
        const std::string base = std::filesystem::path(shot.GetCubeFaceBase().GetMultiByte()).filename().string();
        // The base name itself exists as a file beside the six faces, so seven names are expected.
        std::set<std::string> expected = {base};
        for (const char* suffix : {"_f", "_l", "_b", "_r", "_u", "_d"}) {
            const std::string name = base + suffix + ".tif";
            expected.insert(name);
            const std::string info = ToolOutput("tiffinfo '" + faces.File(name) + "'");
            EXPECT_NE(info.find("Image Width: 228 Image Length: 228"), std::string::npos) << name << "\n" << info;
            EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << name << "\n" << info;
        }
        // Comparing whole sets also catches stray files. It relies on the previous pass of the
        // loop having emptied the folder.
        EXPECT_EQ(FaceFiles(), expected);

        EXPECT_EQ(cube->GetSourceKind(), kCubeSource);
        EXPECT_EQ(cube->GetFrameCount(), 6);
        EXPECT_EQ(cube->GetWidth(), 228);
        // Frames follow the suffix order f, l, b, r, u, d, so 0 is the front face and 5 the last.
        ASSERT_NE(cube->GetImage(5), nullptr) << "frame 5 reads the down face";
        double focal = 0, x = 0, y = 0;
        ASSERT_TRUE(cube->GetCamera().GetFocal(focal, 0));
        EXPECT_EQ(focal, 321);
        cube->GetCamera().GetPrincipalPoint(x, y, 0);
        // The principal point is the middle of a face, 228 / 2 = 114.
        EXPECT_EQ(x, 114);
        EXPECT_EQ(y, 114);

        shot.GetCamera().SetFocal(400, 0);
        // The focal is read after this second call, so the test fixes the value seen once the cube
        // has been asked for again.
        EXPECT_EQ(shot.GetCubeShot(), cube) << "made once";
        cube->GetCamera().GetFocal(focal, 0);
        EXPECT_EQ(focal, 400) << "the cube's first frame follows the shot's";

        shot.DeleteCubeFaces();
        EXPECT_TRUE(FaceFiles().empty()) << "faces and the base file are gone";
        EXPECT_TRUE(shot.GetCubeFaceBase().IsEmpty());
    }
}

TEST_F(CubeFaces, FilesGoWithTheShotAndNothingIsLeftWhenTheImageIsMissing) {
    {
        CqdShot shot;
        shot.SetImageSource(Path("pano.tif"), kSphericalPanoramaSource, 0, 0, 1);
        ASSERT_NE(shot.GetCubeShot(), nullptr);
        EXPECT_EQ(FaceFiles().size(), 7u);
    }
    EXPECT_TRUE(FaceFiles().empty());

    CqdShot missing;
    missing.SetImageSource(Path("gone.tif"), kSphericalPanoramaSource, 0, 0, 1);
    EXPECT_EQ(missing.GetCubeShot(), nullptr);
    // A failed cube must not leave even the base file.
    EXPECT_TRUE(FaceFiles().empty());

    CqdShot cube;
    cube.SetSourceKind(kCubeSource);
    EXPECT_EQ(cube.GetCubeShot(), &cube) << "a cube source is its own cube";
}

// ---- binary form ----

CqdShot& Described(CqdShot& shot) {
    CqdCameraParameters record;
    record.focal = 800;
    shot.GetCamera().Set(0, record);
    shot.GetCamera().SetDeviceId(0x03000001);
    shot.SetDisplayName(CqdString("Street"));
    shot.SetAuxPattern(CqdString("aux_#.tif"));
    shot.SetLevelCount(4);
    shot.SetTfFlag(false);
    shot.SetZ(2.5);
    shot.SetMaskFieldMode(1);
    shot.SetStitchIndex(3);
    shot.SetCoefficient(0.75f);
    shot.SetEqualizationFunction(std::make_unique<CqdEqualizationFunction8bits>(true, 0));
    shot.SetSourceKind(kPlaneSource);
    return shot;
}

TEST(CqdShotBinaryTest, RoundTripsAndReadsTheOlderVersion) {
    CqdShot source;
    const std::string bytes = WrittenBytes(Described(source));
    CqdShot copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    EXPECT_EQ(WrittenBytes(copy), bytes);
    EXPECT_EQ(copy.GetDisplayName(), "Street");
    EXPECT_EQ(copy.GetCoefficient(), 0.75f);
    ASSERT_NE(copy.GetEqualizationFunction(), nullptr);
    EXPECT_EQ((*copy.GetEqualizationFunction())[200], 200);

    // Version 1 is the same record without the trailing source kind.
    std::string version1 = bytes.substr(0, bytes.size() - 4);
    // The first byte carries the version number, so patching it is enough to relabel the record.
    version1[0] = 1;
    CqdShot old;
    // The shot starts as a cube while the full record says plane. Still being a cube after the
    // read shows that a version 1 record leaves the source kind as it was.
    old.SetSourceKind(kCubeSource);
    ASSERT_TRUE(ReadFromBytes(old, version1));
    EXPECT_EQ(old.GetSourceKind(), kCubeSource);
    EXPECT_EQ(old.GetLevelCount(), 4);

    std::string version3 = bytes;
    version3[0] = 3;
    // A version newer than the reader knows is refused, although the rest of the record is intact.
    EXPECT_FALSE(ReadFromBytes(old, version3));
}

TEST(CqdShotBinaryTest, AShortRecordChangesNothing) {
    CqdShot source;
    const std::string bytes = WrittenBytes(Described(source));
    CqdShot target;
    const std::string before = WrittenBytes(target);
    // Cuts start at an empty record and stop before the one that would drop just the 4-byte source
    // kind. Steps of 3 make them fall at varying places inside fields. The same target is used
    // throughout, so a change left by any failed read would show.
    for (size_t cut = 0; cut + 4 < bytes.size(); cut += 3) {
        ASSERT_FALSE(ReadFromBytes(target, bytes.substr(0, cut))) << cut;
        ASSERT_EQ(WrittenBytes(target), before) << cut;
    }
}

// The record holds the patterns, not the pictures, so the files must still be there when the copy
// is read.
TEST_F(ShotFiles, ReadingOpensTheSourcesItNames) {
    CqdShot source;
    source.SetImageSource(Path("big.tif"), kPlaneSource, 0, 0, 1);
    source.SetMaskSource(Path("same.tif"));
    const std::string bytes = WrittenBytes(source);
    CqdShot copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    EXPECT_NE(copy.GetImage(-1), nullptr);
    EXPECT_NE(copy.GetMaskImage(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 64);
}

}  // namespace
