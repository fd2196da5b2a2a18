/*
 * Google Test cases for the functions that turn a CqdMerivaneRenderParams into output paths, an
 * even pixel size, a viewing camera and a list of files to write. Settings() builds parameters
 * around an 800 x 600 reference view at focal 700, and the tests overwrite the fields they are
 * about before comparing with tables of expected values. The export type picks the projection, the
 * projection and the reference view give the aspect, and SetOutputWidth uses that aspect for the
 * height. CheckOutputSize is asked after the sizing, since it judges the result. Paths are
 * compared as text, and the tests write no files themselves.
 */
#include "output/CmosOutputSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace CmosOutput;

// The projection follows from the type through ExportProjection, so a test that wants another one
// must set it on the returned copy. Face naming, the extension flag, the output size and the
// viewing camera keep the struct's defaults. ExportOutputFiles relies on those defaults giving
// lettered faces with extensions.
CqdMerivaneRenderParams Settings(int32_t type, int32_t format, const char* directory = "/out",
                                 const char* name = "pano") {
    CqdMerivaneRenderParams s;
    s.exportType = type;
    s.imageFormat = format;
    s.outputDirectory = CqdString(directory);
    s.outputName = CqdString(name);
    s.projection = ExportProjection(type);
    s.referenceWidth = 800;
    s.referenceHeight = 600;
    s.referenceFocal = 700.0;
    return s;
}

// Cube faces are numbered from 2 (suffix _f) to 7 (suffix _d), so a face of 8 is past the last
// one. In the rows below format 2 ends in .jpg, 4 in .png and 8 in .tif, while 9 has no extension.
struct PathCase {
    const char* label;
    const char* directory;
    const char* name;
    int32_t type;
    int32_t format;
    int32_t kind;
    int32_t face;
    int32_t naming;
    bool addExtension;
    const char* expected;
};

// An empty name gives an empty path, not a bare directory or extension. Otherwise the directory
// has its backslashes turned and its trailing separator dropped, then come one slash, the name,
// the face suffix and the extension. The name is not converted, so a\b.c keeps its backslash. Only
// image files of cube types get a suffix: face 4 gives _b under naming 0 and 4 - 1 = 3 under
// naming 1. The .cam ending is added even with the extension flag clear.
TEST(OutputFileName, FollowsKindTypeFaceAndNaming) {
    const PathCase cases[] = {
        {"empty name, main", "/out", "", 5, 2, kFileMain, 2, 0, true, ""},
        {"empty name, image", "/out", "", 6, 2, kFileImage, 4, 0, true, ""},
        {"empty name, camera", "/out", "", 5, 2, kFileCamera, 0, 0, true, ""},
        {"Windows directory", "C:\\out", "pano", 5, 2, kFileMain, 0, 0, false, "C:/out/pano"},
        {"Windows directory with separator", "C:\\out\\", "pano", 5, 2, kFileMain, 0, 0, false, "C:/out/pano"},
        {"native directory with separator", "/out/", "pano", 5, 2, kFileMain, 0, 0, false, "/out/pano"},
        {"empty directory", "", "pano", 5, 2, kFileMain, 0, 0, false, "/pano"},
        {"lettered back face", "/out", "pano", 6, 2, kFileImage, 4, 0, true, "/out/pano_b.jpg"},
        {"numbered back face", "/out", "pano", 6, 2, kFileImage, 4, 1, true, "/out/pano3.jpg"},
        {"other naming has no suffix", "/out", "pano", 6, 2, kFileImage, 4, 7, true, "/out/pano.jpg"},
        {"face outside the cube", "/out", "pano", 6, 2, kFileImage, 8, 0, true, "/out/pano.jpg"},
        {"VRML main", "/out", "pano", 4, 2, kFileMain, 2, 0, true, "/out/pano.wrl"},
        {"VRML face JPEG", "/out", "pano", 4, 2, kFileImage, 2, 0, true, "/out/pano_f.jpg"},
        {"VRML face PNG", "/out", "pano", 4, 4, kFileImage, 2, 0, true, "/out/pano_f.png"},
        {"cylinder movie main", "/out", "pano", 1, 2, kFileMain, 2, 0, true, "/out/pano.mov"},
        {"cylinder movie image", "/out", "pano", 1, 2, kFileImage, 2, 0, true, "/out/pano.mov"},
        {"cube movie main", "/out", "pano", 2, 2, kFileMain, 2, 0, true, "/out/pano.mov"},
        {"cube movie face", "/out", "pano", 2, 2, kFileImage, 2, 0, true, "/out/pano_f.mov"},
        {"Shockwave", "/out", "pano", 3, 2, kFileMain, 2, 0, true, "/out/pano.w3d"},
        {"camera without extension flag", "/out", "pano", 5, 2, kFileCamera, 0, 0, false, "/out/pano.cam"},
        {"camera with extension flag", "/out", "pano", 5, 2, kFileCamera, 0, 0, true, "/out/pano.cam"},
        {"sphere TIFF", "/out", "pano", 7, 8, kFileImage, 2, 0, true, "/out/pano.tif"},
        {"format without extension", "/out", "pano", 8, 9, kFileImage, 2, 0, true, "/out/pano"},
        {"no export type", "/out", "pano", 0, 2, kFileMain, 2, 0, true, "/out/pano"},
        {"name with a backslash and a dot", "/out", "a\\b.c", 6, 2, kFileImage, 3, 0, true, "/out/a\\b.c_r.jpg"},
        {"extension flag clear", "/out", "pano", 6, 2, kFileImage, 7, 0, false, "/out/pano_d"},
    };
    for (const PathCase& c : cases) {
        CqdMerivaneRenderParams s = Settings(c.type, c.format, c.directory, c.name);
        s.faceNaming = c.naming;
        s.addExtension = c.addExtension;
        // The copy into std::string is made while the returned CqdString is still alive, and it
        // makes EXPECT_EQ compare characters instead of pointers.
        EXPECT_EQ(std::string(GetOutputFileName(s, c.kind, c.face).GetMultiByte()), c.expected) << c.label;
    }
}

// An expectedHeight of -1 means that the row does not compare the height. It is used for the
// cylinder types 1 and 8, whose height depends on the vertical field of view.
struct WidthCase {
    int32_t type;
    int32_t width;
    int32_t expectedWidth;
    int32_t expectedHeight;
};

// A width goes to the nearest multiple of the type's step, a tie going down, within 100 to
// 1000000. Type 1 steps by 24: 132 is 5.5 steps and falls to 120, 133 rises to 144. Type 7 steps
// by 4, so 126 falls to 124 and 127 rises to 128. The limits must be multiples too: type 1 starts
// at 120, because 96 is too small, and ends at 41666 x 24 = 999984. Heights are made even
// downwards: 100 x 3/4 = 75 becomes 74.
TEST(OutputWidth, StepsClampsAndDerivesHeight) {
    // Reference 800 x 600 at focal 700: plane aspect 4/3.
    const WidthCase cases[] = {
        {2, 50, 100, 100},
        {3, 50, 100, 100},
        {4, 50, 100, 100},
        {5, 50, 100, 74},
        {6, 50, 100, 100},
        {7, 50, 100, 50},
        {8, 50, 100, -1},
        {1, 50, 120, -1},
        {8, 1000001, 1000000, -1},
        {1, 1000001, 999984, -1},
        {7, 126, 124, 62},
        {7, 127, 128, 64},
        {7, 1004, 1004, 502},
        {7, 1000, 1000, 500},
        {6, 2047, 2046, 2046},
        {1, 132, 120, -1},
        {1, 133, 144, -1},
        {5, 1001, 1000, 750},
        {7, 1000000, 1000000, 500000},
        {7, -5, 100, 50},
    };
    for (const WidthCase& c : cases) {
        CqdMerivaneRenderParams s = Settings(c.type, 2);
        SetOutputWidth(s, c.width);
        EXPECT_EQ(s.outputWidth, c.expectedWidth) << "type " << c.type << " width " << c.width;
        if (c.expectedHeight >= 0) {
            EXPECT_EQ(s.outputHeight, c.expectedHeight) << "type " << c.type;
        }
        // These hold for each row, also where no height is given. The camera stays centred on the
        // output, and its focal scales with the width: 100 pixels give 100 x 700 / 800 = 87.5.
        EXPECT_EQ(s.outputHeight % 2, 0);
        EXPECT_DOUBLE_EQ(s.viewingCamera.principalPointX, s.outputWidth / 2.0);
        EXPECT_DOUBLE_EQ(s.viewingCamera.principalPointY, s.outputHeight / 2.0);
        EXPECT_DOUBLE_EQ(s.viewingCamera.focal, s.outputWidth * 700.0 / 800.0);
    }
}

TEST(OutputWidth, CylinderHeightFollowsTheReferenceFieldOfView) {
    CqdMerivaneRenderParams s = Settings(8, 2);
    s.referenceHeight = 700;
    s.referenceFocal = 350.0;  // vertical field of view 2 atan(1) = 90 degrees: aspect 4
    EXPECT_NEAR(GetOutputAspect(s), 4.0, 1e-12);
    SetOutputWidth(s, 4000);
    EXPECT_EQ(s.outputHeight, 1000);
    // Setting a height goes through the width rules: 1001 x 4 = 4004 on step 2.
    SetOutputHeight(s, 1001);
    EXPECT_EQ(s.outputWidth, 4004);
    EXPECT_EQ(s.outputHeight, 1000);  // 1001 made even
}

TEST(OutputWidth, NoReferenceCameraGivesNoHeightAndNoUndefinedFocal) {
    // Both aspects would divide by zero here: type 5 by the reference height, type 8 by a field of
    // view. The width is still set, the height becomes 0, and the focal keeps its earlier 500
    // because there is no reference width to scale it by.
    for (const int32_t type : {5, 8}) {
        CqdMerivaneRenderParams s = Settings(type, 2);
        s.referenceWidth = 0;
        s.referenceHeight = 0;
        s.referenceFocal = 0.0;
        s.viewingCamera.focal = 500.0;
        SetOutputWidth(s, 2000);
        EXPECT_EQ(s.outputWidth, 2000);
        EXPECT_EQ(s.outputHeight, 0) << type;
        EXPECT_DOUBLE_EQ(s.viewingCamera.focal, 500.0);
        EXPECT_EQ(CheckOutputSize(s), kMessageNoReferenceView);
    }
}

// SetOutputWidth returns no error for these views, so the refusal has to come from CheckOutputSize
// afterwards. A focal that is not a number needs its own row, since it compares false with
// everything and would slip past a plain "focal <= 0". In the last row the aspect is 200000 / 1,
// and 100 / 200000 is far less than one pixel.
TEST(OutputWidth, CheckOutputSizeRefusesWhatCannotBeRendered) {
    struct Case {
        const char* label;
        int32_t refWidth, refHeight;
        double refFocal;
        int32_t width;
        int32_t refusal;  // the message id, 0 for none
    } cases[] = {
        {"sound", 800, 600, 700.0, 2000, 0},
        {"reference width 0", 0, 600, 700.0, 2000, kMessageNoReferenceView},
        {"reference height 0", 800, 0, 700.0, 2000, kMessageNoReferenceView},
        {"focal 0", 800, 600, 0.0, 2000, kMessageNoReferenceView},
        {"focal not a number", 800, 600, std::nan(""), 2000, kMessageNoReferenceView},
        // A panoramic strip 100 wide and 200000 high would be 0 high at width 100.
        {"height below 1", 200000, 1, 700.0, 100, kMessageOutputTooLow},
    };
    for (const Case& c : cases) {
        CqdMerivaneRenderParams s = Settings(5, 2);
        s.referenceWidth = c.refWidth;
        s.referenceHeight = c.refHeight;
        s.referenceFocal = c.refFocal;
        SetOutputWidth(s, c.width);
        EXPECT_EQ(CheckOutputSize(s), c.refusal) << c.label;
    }
}

// An aspect of 0 marks a projection that has none, here 0 and 5. Only projections 1 and 2 look at
// the reference view; 3 is square and 4 is twice as wide as high.
TEST(OutputAspect, ByProjection) {
    CqdMerivaneRenderParams s = Settings(5, 2);
    const std::pair<int32_t, double> cases[] = {{1, 800.0 / 600.0}, {3, 1.0}, {4, 2.0}, {0, 0.0}, {5, 0.0}};
    for (const auto& [projection, aspect] : cases) {
        s.projection = projection;
        EXPECT_DOUBLE_EQ(GetOutputAspect(s), aspect) << projection;
    }
    s.projection = 2;
    // About 46.4 degrees, so the full circle is some 7.76 times as wide as the picture is high.
    const double vertical = 2.0 * std::atan(300.0 / 700.0) * 180.0 / std::numbers::pi;
    EXPECT_DOUBLE_EQ(GetOutputAspect(s), 360.0 / vertical);
}

// The scale is not linear: half way gives 2686, not 5050, which leaves finer steps at the small
// end. Widths are whole pixels, so the way back is allowed 0.01 of a percent. A width above the
// slider's 10000 maps past 100 and is not clamped.
TEST(SizeSlider, MapsPercentToWidthAndBack) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 100}, {25, 1064}, {50, 2686}, {75, 5413}, {100, 10000}};
    for (const auto& [percent, width] : cases) {
        EXPECT_EQ(SizePercentToWidth(percent), width) << percent;
        EXPECT_NEAR(WidthToSizePercent(width), percent, 0.01) << width;
    }
    EXPECT_GT(WidthToSizePercent(20000), 100.0);
}

TEST(NormalizeRenderSettings, SetsProjectionFormatAndSize) {
    const std::pair<int32_t, int32_t> projections[] = {{1, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 1}, {6, 3}, {7, 4}, {8, 2}};
    for (const auto& [type, projection] : projections) {
        CqdMerivaneRenderParams s = Settings(type, 3);
        s.projection = 0;
        // Below the minimum of 100, so that the passage through the width rules shows in the
        // result.
        s.outputWidth = 50;
        NormalizeRenderSettings(s);
        EXPECT_EQ(s.projection, projection) << type;
        EXPECT_EQ(s.outputWidth, type == 1 ? 120 : 100) << type;
        // Only a VRML background changes the format: it can name JPEG or PNG faces only.
        EXPECT_EQ(s.imageFormat, type == 4 ? 2 : 3) << type;
    }
    CqdMerivaneRenderParams png = Settings(4, 4);
    NormalizeRenderSettings(png);
    EXPECT_EQ(png.imageFormat, 4);

    // For a type outside 1 to 8 nothing may change. A width of 51 is both odd and too small, so
    // any pass through the width rules would alter it.
    for (const int32_t type : {0, 9, -1}) {
        CqdMerivaneRenderParams s = Settings(type, 3);
        s.projection = 1;
        s.outputWidth = 51;
        NormalizeRenderSettings(s);
        EXPECT_EQ(s.projection, 1);
        EXPECT_EQ(s.outputWidth, 51);
    }
}

TEST(ReferenceCamera, CopiesTheCameraAndItsFocal) {
    CqdMerivaneRenderParams s;
    CqdCameraParameters camera;
    camera.focal = 1234.5;
    camera.distortion = 0.01;
    camera.principalPointX = 320.0;
    // The matrix is not symmetric: element (1, 0) is -1 and (0, 1) is 1, so a transposed copy
    // would fail the last check.
    camera.rotation = CqdMatrix33(0, 1, 0, -1, 0, 0, 0, 0, 1);
    SetReferenceCamera(s, 640, 480, camera);
    EXPECT_EQ(s.referenceWidth, 640);
    EXPECT_EQ(s.referenceHeight, 480);
    EXPECT_DOUBLE_EQ(s.referenceFocal, 1234.5);
    EXPECT_DOUBLE_EQ(s.viewingCamera.distortion, 0.01);
    EXPECT_DOUBLE_EQ(s.viewingCamera.principalPointX, 320.0);
    EXPECT_DOUBLE_EQ(s.viewingCamera.rotation(1, 0), -1.0);
}

// The order of the list is checked too: the main file first, then the faces as _f, _r, _b, _l, _u,
// _d. A cube movie (type 2) is one file although its faces can be named singly, and type 6 has
// faces but no main file. No export type or an empty name gives an empty list.
TEST(ExportOutputFiles, ListsWhatEachTypeWrites) {
    struct Case {
        int32_t type;
        std::vector<std::string> files;
    } cases[] = {
        {1, {"/out/pano.mov"}},
        {2, {"/out/pano.mov"}},
        {3, {"/out/pano.w3d"}},
        {4,
         {"/out/pano.wrl", "/out/pano_f.jpg", "/out/pano_r.jpg", "/out/pano_b.jpg", "/out/pano_l.jpg",
          "/out/pano_u.jpg", "/out/pano_d.jpg"}},
        {5, {"/out/pano.jpg"}},
        {6,
         {"/out/pano_f.jpg", "/out/pano_r.jpg", "/out/pano_b.jpg", "/out/pano_l.jpg", "/out/pano_u.jpg",
          "/out/pano_d.jpg"}},
        {7, {"/out/pano.jpg"}},
        {8, {"/out/pano.jpg"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        CqdMerivaneRenderParams s = Settings(c.type, 2);
        s.projection = 0;  // faces are named as a cube's before the settings are normalised
        std::vector<std::string> files;
        for (const CqdString& f : GetExportOutputFiles(s)) files.push_back(f.GetMultiByte());
        EXPECT_EQ(files, c.files) << c.type;
    }
    EXPECT_TRUE(GetExportOutputFiles(Settings(6, 2, "/out", "")).empty());
}

}  // namespace
