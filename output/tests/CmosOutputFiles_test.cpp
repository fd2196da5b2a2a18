/*
 * Writes real files into a scratch folder and examines what arrived: images, cube faces, cylinder
 * movies, VRML backgrounds and camera files. A test usually takes normalised settings from
 * Settings, passes them to SaveRenderedImage, WriteVrml or WriteCameraFile, and then has the
 * result read by an outside tool such as ImageMagick, ffprobe, tovrmlx3d or xmllint. Those tools
 * have to be installed for the tests to pass. Failure cases also check the folder's contents.
 */
#include "output/CmosOutputFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/CqdPreferencesKernel.h"
#include "image/CqdImageSaver.h"
#include "image/CqdLoaderRegistry.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace CmosOutput;
using mvqt_test::RunTool;

class OutputFiles : public mvqt_test::ScratchFolder {
protected:
    // The height is not set here, since normalising derives it from the type: a width of 120 gives
    // 90 for a plane at the 4:3 reference ratio and 60 for a sphere.
    CqdMerivaneRenderParams Settings(int32_t type, int32_t format, const char* name = "pano") const {
        CqdMerivaneRenderParams s;
        s.exportType = type;
        s.imageFormat = format;
        s.outputDirectory = CqdString(m_dir.string().c_str());
        s.outputName = CqdString(name);
        s.referenceWidth = 800;
        s.referenceHeight = 600;
        s.referenceFocal = 700.0;
        s.outputWidth = 120;
        NormalizeRenderSettings(s);
        return s;
    }
    // Uses EXPECT because a fatal ASSERT returns without a value, which a function returning a
    // string does not allow. Both arguments go to the shell in single quotes, so neither may
    // contain one.
    std::string Identify(const std::string& format, const std::string& path) const {
        const mvqt_test::ToolResult r = RunTool("identify -format '" + format + "' '" + path + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
};

// Gives each channel its own pattern. With 8-bit channels the cast wraps, so red at x = 86 is 258
// - 256 = 2; with 16-bit channels the same formula keeps 258. Blue is masked to stay at or below
// 127.
template <typename Image>
std::unique_ptr<Image> Gradient(int w, int h) {
    auto image = std::make_unique<Image>(w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto& p = image->At(x, y);
            p.r = static_cast<decltype(p.r)>(x * 3);
            p.g = static_cast<decltype(p.g)>(y * 5);
            p.b = static_cast<decltype(p.b)>((x ^ y) & 0x7F);
        }
    return image;
}

TEST_F(OutputFiles, EveryFormatWritesItsFileAtTheImagePath) {
    const auto image = Gradient<CqdImageRGB8>(120, 90);
    const struct {
        int32_t format;
        const char* file;
        const char* magick;  // what ImageMagick calls it; null where it reads no such file
    } cases[] = {
        {1, "pano.iff", nullptr}, {2, "pano.jpg", "JPEG"}, {3, "pano.pic", nullptr}, {4, "pano.png", "PNG"},
        {5, "pano.ppm", "PPM"},   {6, "pano.sgi", "SGI"},  {7, "pano.tga", "TGA"},   {8, "pano.tif", "TIFF"},
    };
    for (const auto& c : cases) {
        const CqdMerivaneRenderParams s = Settings(kExportPlane, c.format);
        ASSERT_EQ(s.outputHeight, 90);
        std::string error;
        ASSERT_TRUE(SaveRenderedImage(*image, s, nullptr, nullptr, &error)) << c.file << ": " << error;
        const std::string path = Path(c.file);
        if (c.magick) {
            EXPECT_EQ(Identify("%m %w %h", path), std::string(c.magick) + " 120 90") << c.file;
        }
        // Reading back through the program's own loaders also covers IFF and PIC, for which the
        // table gives no ImageMagick name.
        const std::unique_ptr<CqdImage> back = CqdLoaderRegistry::Instance().Load(path);
        ASSERT_TRUE(back) << c.file;
        EXPECT_EQ(back->width, 120);
        EXPECT_EQ(back->height, 90);
    }
}

TEST_F(OutputFiles, CubeFacesAreWrittenUnderTheirFaceNames) {
    const auto face = Gradient<CqdImageRGB8>(120, 120);
    CqdMerivaneRenderParams s = Settings(kExportCubeFaces, ImageFormatPNG);
    s.faceNaming = kFacesNumbered;
    // The image is the same each time and only cubeFace changes, so six separate files show that
    // the face number alone keeps one face from overwriting another.
    for (int32_t f = kCubeFaceFront; f <= kCubeFaceBottom; ++f) {
        s.cubeFace = f;
        ASSERT_TRUE(SaveRenderedImage(*face, s, nullptr, nullptr));
    }
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"pano1.png", "pano2.png", "pano3.png", "pano4.png", "pano5.png", "pano6.png"}));
    EXPECT_EQ(Identify("%w %h", Path("pano4.png")), "120 120");
}

TEST_F(OutputFiles, SavedFileOptionsComeFromThePreferences) {
    const auto image = Gradient<CqdImageRGB8>(120, 90);
    CqdPreferencesKernel preferences;
    CqdPreferences& record = *preferences.GetPreferences();
    record.SetJpegQuality(40);
    record.SetPngCompression(9);
    record.SetTgaCompression(true);
    record.SetTiffCompression(1);

    // The zlib stream of the first IDAT chunk says in its header which level class made it.
    const auto pngLevelClass = [](const std::string& path) {
        // Walks the PNG chunks, starting after the 8-byte signature. A chunk is a 4-byte
        // big-endian length, a 4-byte type, the data and a 4-byte CRC, so the next one lies 12 +
        // length further on: the 13-byte IHDR at 8 leads to 33. In IDAT the data begins at i + 8
        // with the zlib header, whose second byte holds the level class in its top two bits; 0x9C
        // gives 2 and 0xDA gives 3. The loop bound keeps i + 9 readable, and -1 means no IDAT was
        // found.
        const std::vector<uint8_t> bytes = mvqt_test::ReadFile(path);
        for (size_t i = 8; i + 10 < bytes.size();) {
            const uint32_t length = uint32_t(bytes[i]) << 24 | bytes[i + 1] << 16 | bytes[i + 2] << 8 | bytes[i + 3];
            if (std::string(bytes.begin() + i + 4, bytes.begin() + i + 8) == "IDAT") return bytes[i + 9] >> 6;
            i += 12 + length;
        }
        return -1;
    };

    const struct {
        int32_t format;
        const char* file;
        const char* query;
        const char* defaults;
        const char* preferred;
    } cases[] = {
        {ImageFormatJPEG, "pano.jpg", "%Q", "85", "40"},
        {ImageFormatTGA, "pano.tga", "%C", "None", "RLE"},
        {ImageFormatTIFF, "pano.tif", "%C", "None", "LZW"},
    };
    // Each format is saved twice to the same path, first with null preferences for the built-in
    // defaults, then with the kernel. The second query therefore also shows that the earlier file
    // was replaced.
    for (const auto& c : cases) {
        const CqdMerivaneRenderParams s = Settings(kExportPlane, c.format);
        ASSERT_TRUE(SaveRenderedImage(*image, s, nullptr, nullptr));
        EXPECT_EQ(Identify(c.query, Path(c.file)), c.defaults) << c.file;
        ASSERT_TRUE(SaveRenderedImage(*image, s, &preferences, nullptr));
        EXPECT_EQ(Identify(c.query, Path(c.file)), c.preferred) << c.file;
    }
    const CqdMerivaneRenderParams png = Settings(kExportPlane, ImageFormatPNG);
    ASSERT_TRUE(SaveRenderedImage(*image, png, nullptr, nullptr));
    EXPECT_EQ(pngLevelClass(Path("pano.png")), 2);  // level 6, the default class
    ASSERT_TRUE(SaveRenderedImage(*image, png, &preferences, nullptr));
    EXPECT_EQ(pngLevelClass(Path("pano.png")), 3);  // level 9, the maximum class
}

TEST_F(OutputFiles, SixteenBitImagesKeepTheirDepth) {
    const auto image = Gradient<CqdImageRGB16>(120, 60);
    // PNG and TIFF are both asked for their bit depth, since a saver that went through 8-bit
    // pixels would still produce the right size.
    for (const auto& [format, file] : {std::pair{ImageFormatPNG, "pano.png"}, std::pair{ImageFormatTIFF, "pano.tif"}}) {
        const CqdMerivaneRenderParams s = Settings(kExportSphere, format);
        ASSERT_EQ(s.outputHeight, 60);
        ASSERT_TRUE(SaveRenderedImage(*image, s, nullptr, nullptr));
        EXPECT_EQ(Identify("%z %w %h", Path(file)), "16 120 60") << file;
    }
}

TEST_F(OutputFiles, FormatsWithoutASaverAndUnwritablePathsFail) {
    const auto image = Gradient<CqdImageRGB8>(120, 90);
    std::string error;
    // Numbers just outside the range 1 to 8, and a negative one, must end in a failure with a
    // message, not in a file of some other format.
    for (const int32_t format : {0, 9, -3}) {
        EXPECT_FALSE(SaveRenderedImage(*image, Settings(kExportPlane, format), nullptr, nullptr, &error)) << format;
        EXPECT_FALSE(error.empty());
    }
    CqdMerivaneRenderParams s = Settings(kExportPlane, ImageFormatJPEG);
    s.outputDirectory = CqdString((m_dir / "no such folder").string().c_str());
    EXPECT_FALSE(SaveRenderedImage(*image, s, nullptr, nullptr, &error));
    // Covers all the failed saves above: no partial file remains, and the absent folder was not
    // created on the way.
    EXPECT_TRUE(Files().empty());
}

TEST_F(OutputFiles, CylinderMovieExportMakesTheMovieFromTheImage) {
    // The image is 480 by 96 although Settings asks for a width of 120, so the movie has to be
    // made without the two agreeing. The listing must hold the movie alone, with no intermediate
    // image beside it.
    const auto image = Gradient<CqdImageRGBA8>(480, 96);
    CqtPrefsKernel quickTime;
    const CqdMerivaneRenderParams s = Settings(kExportCylinderMovie, ImageFormatJPEG);
    ASSERT_TRUE(SaveRenderedImage(*image, s, nullptr, &quickTime));
    EXPECT_EQ(Files(), std::vector<std::string>{"pano.mov"});
    const mvqt_test::ToolResult probe =
        RunTool("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + Path("pano.mov") + "'");
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("video"), std::string::npos) << probe.output;
}

// The Cinepak compressor works through the video library. Where that cannot be loaded (here, in a
// fresh copy of this program, a file of its name that is no library comes first along the search
// path), the movie fails saying which library and why, and the file of its name stays as it was.
TEST_F(OutputFiles, CinepakMovieWithoutTheVideoLibraryFailsNamingItAndKeepsTheOldFile) {
    // The threadsafe style starts the program anew for the child instead of only forking. That
    // matters because the dynamic loader takes LD_LIBRARY_PATH at process start, so the variable
    // must also be set before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string soname = MV_VIDEO_CODEC_SONAME;
    std::filesystem::create_directory(Path("lib"));
    // Three bytes are fewer than an ELF header, which is what brings the loader's "file too short"
    // into the expected message.
    mvqt_test::WriteFile(Path("lib/" + soname), {'n', 'o', '\n'});
    const char* searchPath = std::getenv("LD_LIBRARY_PATH");
    // Copied before setenv, which may invalidate the text getenv returned. Afterwards searchPath
    // serves only to tell whether the variable was set at all.
    const std::string kept = searchPath ? searchPath : "";
    setenv("LD_LIBRARY_PATH", Path("lib").c_str(), 1);
    // The child reports through one line on stderr, which the pattern below checks for the error,
    // the listing and the old movie's single byte. std::_Exit skips the fixture's clean-up, so the
    // child removes its folder itself, after the line has been composed. The "[^;]*" parts let the
    // folder path vary without running into the next field.
    EXPECT_EXIT(
        {
            const auto image = Gradient<CqdImageRGBA8>(480, 96);
            mvqt_test::WriteFile(Path("pano.mov"), {7});
            CqtPrefsKernel quickTime;
            quickTime.SelectCodecByType(true, MvQt::kCinepakCodecType);
            std::string error;
            const bool saved =
                SaveRenderedImage(*image, Settings(kExportCylinderMovie, ImageFormatJPEG), nullptr, &quickTime, &error);
            std::string files;
            for (const std::string& name : Files()) files += " " + name;
            std::fprintf(stderr, "%s: %s; files:%s; old movie %s\n", saved ? "saved" : "failed", error.c_str(),
                         files.c_str(),
                         mvqt_test::ReadFile(Path("pano.mov")) == std::vector<uint8_t>{7} ? "kept" : "changed");
            std::filesystem::remove_all(m_dir);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "failed: [^;]*/pano.mov: the movie could not be made \\(the video library " + soname +
            " cannot be loaded: [^;]*" + soname + ": file too short\\); files: lib pano.mov; old movie kept");
    // Later tests in this process start tools that inherit the environment, so the variable goes
    // back to its old value, or is removed if it was not set before.
    if (searchPath)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
}

TEST_F(OutputFiles, VrmlBackgroundNamesTheSixFaces) {
    CqdMerivaneRenderParams s = Settings(kExportVrml, ImageFormatJPEG, "room");
    ASSERT_TRUE(WriteVrml(s));
    const std::vector<uint8_t> bytes = mvqt_test::ReadFile(Path("room.wrl"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "#VRML V2.0 utf8\n"
              "\n"
              "# Produced by Quandor Merivane(c) VRML exporter\n"
              "\n"
              "DEF Panorama Background {\n"
              "\tfrontUrl \"room_f.jpg\"\n"
              "\trightUrl \"room_r.jpg\"\n"
              "\tbackUrl \"room_b.jpg\"\n"
              "\tleftUrl \"room_l.jpg\"\n"
              "\ttopUrl \"room_u.jpg\"\n"
              "\tbottomUrl \"room_d.jpg\"\n"
              "}\n");

    // Numbering follows the order of the lines above, front as 1 to bottom as 6. Without the
    // extension both the face names and the VRML file lose theirs, so the second file is "room",
    // beside the earlier "room.wrl".
    s.faceNaming = kFacesNumbered;
    s.addExtension = false;
    const std::string numbered = FormatVrml(s);
    EXPECT_NE(numbered.find("\tfrontUrl \"room1\"\n"), std::string::npos) << numbered;
    EXPECT_NE(numbered.find("\tbottomUrl \"room6\"\n"), std::string::npos) << numbered;
    ASSERT_TRUE(WriteVrml(s));
    EXPECT_TRUE(std::filesystem::exists(Path("room")));
}

TEST_F(OutputFiles, VrmlNamesWithQuotesBackslashesAndAccentsStayValid) {
    // Inside a VRML string a quote or backslash needs a backslash before it, so h\i becomes h\\i
    // in the text, while the file on disk keeps the raw name. The two UTF-8 bytes of the accented
    // letter pass unchanged in both.
    const CqdMerivaneRenderParams s = Settings(kExportVrml, ImageFormatPNG, "say \"h\\i\" caf\xc3\xa9");
    const std::string text = FormatVrml(s);
    EXPECT_NE(text.find("\tfrontUrl \"say \\\"h\\\\i\\\" caf\xc3\xa9_f.png\"\n"), std::string::npos) << text;
    ASSERT_TRUE(WriteVrml(s));
    const std::string wrl = Path("say \"h\\i\" caf\xc3\xa9.wrl");
    ASSERT_TRUE(std::filesystem::exists(wrl));

    // An independent reader parses both files without complaint and keeps the face names.
    for (const std::string& name : {wrl}) {
        // The copy gives the tool a path with no quotes, backslashes or accents from the name, so
        // its result depends on the file's contents alone.
        std::filesystem::copy_file(name, Path("check.wrl"), std::filesystem::copy_options::overwrite_existing);
        const mvqt_test::ToolResult r = RunTool("tovrmlx3d --encoding=classic '" + Path("check.wrl") + "'");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("caf\xc3\xa9_u.png"), std::string::npos) << r.output;
    }
}

TEST_F(OutputFiles, PlainVrmlIsReadByAnIndependentReader) {
    ASSERT_TRUE(WriteVrml(Settings(kExportVrml, ImageFormatJPEG, "room")));
    const mvqt_test::ToolResult r = RunTool("tovrmlx3d --encoding=classic '" + Path("room.wrl") + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Background"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("room_d.jpg"), std::string::npos) << r.output;
}

TEST_F(OutputFiles, VrmlThatCannotBeWrittenLeavesNothing) {
    CqdMerivaneRenderParams s = Settings(kExportVrml, ImageFormatJPEG, "room");
    // The parent folder does not exist, so opening the file fails; the final listing also shows
    // that the folder was not created. The second call leaves out the error string, which is
    // optional.
    s.outputDirectory = CqdString((m_dir / "missing").string().c_str());
    std::string error;
    EXPECT_FALSE(WriteVrml(s, &error));
    EXPECT_FALSE(error.empty());
    s.outputName.Empty();
    EXPECT_FALSE(WriteVrml(s));
    EXPECT_TRUE(Files().empty());
}

// One panorama and the texts its camera file must contain. All six entries of expected have to be
// filled, because the loop passes each one to find, which must not get a null pointer. A filmBack
// of 0 leaves the choice to the writer: the expected values fit a width of 36, so a 2:1 sphere
// gets a height of 18.
struct CameraCase {
    const char* label;
    int32_t type;
    int32_t width;
    int32_t naming;
    double filmBack;
    const char* expected[6];  // attribute texts the file must hold
};

TEST_F(OutputFiles, CameraFileDescribesThePanorama) {
    const CameraCase cases[] = {
        {"cylinder 8000 x 1000",
         kExportCylinder,
         8000,
         0,
         0.0,
         {"sw=\"8000\"", "sh=\"1000\"", "fovx=\"360\"", "k=\"cyl\"", "img=\"room.jpg\"", "fbw=\"36\""}},
        {"cube lettered",
         kExportCubeFaces,
         1024,
         0,
         30.0,
         {"sw=\"1024\"", "sh=\"1024\"", "fovx=\"90\"", "k=\"cube\"", "img=\"room_[flbrud].jpg\"", "fbh=\"30\""}},
        {"cube numbered",
         kExportVrml,
         1024,
         1,
         0.0,
         {"img=\"room[123456].jpg\"", "fovs=\"k\"", "ci=\"1\"", "w=\"1024\"", "h=\"1024\"", "i=\"1\""}},
        {"sphere",
         kExportSphere,
         4000,
         0,
         0.0,
         {"sw=\"4000\"", "sh=\"2000\"", "fovx=\"360\"", "k=\"sph\"", "fbh=\"18\"", "app=\"Merivane 3.1\""}},
    };
    for (const CameraCase& c : cases) {
        CqdMerivaneRenderParams s = Settings(c.type, ImageFormatJPEG, "room");
        s.faceNaming = c.naming;
        if (c.type == kExportCylinder) {
            // A reference view 45 degrees high makes the cylinder 8 times as wide as high.
            s.referenceHeight = 300;
            s.referenceFocal = 150.0 / std::tan(22.5 * std::numbers::pi / 180.0);
        }
        // Comes after the reference view is changed, because it works out the height from it: 360
        // / 45 = 8, so a cylinder 8000 wide becomes 1000 high.
        SetOutputWidth(s, c.width);
        if (c.type == kExportCylinder) {
            ASSERT_EQ(s.outputHeight, 1000);
        }
        ASSERT_TRUE(WriteCameraFile(s, CqdString("Merivane 3.1"), c.filmBack)) << c.label;
        const std::string path = Path("room.cam");
        const std::vector<uint8_t> bytes = mvqt_test::ReadFile(path);
        const std::string text(bytes.begin(), bytes.end());
        for (const char* attribute : c.expected)
            EXPECT_NE(text.find(attribute), std::string::npos) << c.label << ": " << attribute << "\n" << text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The two header lines end in CRLF.
        EXPECT_EQ(
            text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE QDML SYSTEM \".dtd\">\r\n", 0), 0u)
            << text;
        EXPECT_NE(text.find("path=\"" + m_dir.string() + "/room.cam\""), std::string::npos) << text;
        // With --noout the tool prints nothing for well-formed XML, so any output counts as a
        // failure along with the exit status.
        const mvqt_test::ToolResult lint = RunTool("xmllint --noout '" + path + "'");
        EXPECT_EQ(lint.status, 0) << lint.output;
        EXPECT_TRUE(lint.output.empty()) << lint.output;
    }
}

TEST_F(OutputFiles, PlanarCameraFileTakesItsFieldOfViewFromTheFocalLength) {
    CqdMerivaneRenderParams s = Settings(kExportPlane, ImageFormatTIFF, "room");
    // Half the width equals the focal length, so the horizontal field of view is 2 * atan(1000 /
    // 1000) = 90 degrees. The output is as wide as the reference, which keeps the focal length at
    // 1000. The film back of 0 gives 36 * 1000 / 2000 = 18 for the height.
    s.referenceWidth = 2000;
    s.referenceHeight = 1000;
    s.referenceFocal = 1000.0;
    SetOutputWidth(s, 2000);
    ASSERT_DOUBLE_EQ(s.viewingCamera.focal, 1000.0);
    const std::string text = FormatCameraFile(s, CqdString("Merivane"), 0.0);
    EXPECT_NE(text.find("fovx=\"90\""), std::string::npos) << text;
    EXPECT_EQ(text.find(" k=\""), std::string::npos) << text;  // the plane is the element's default
    EXPECT_NE(text.find("img=\"room.tif\""), std::string::npos) << text;
    EXPECT_NE(text.find("fbh=\"18\""), std::string::npos) << text;
}

TEST_F(OutputFiles, CameraFileWithoutANameIsNotWritten) {
    // The folder exists and the film back is given, so the empty name is what makes the call fail.
    CqdMerivaneRenderParams s = Settings(kExportPlane, ImageFormatJPEG, "");
    EXPECT_FALSE(WriteCameraFile(s, CqdString("Merivane"), 36.0));
    EXPECT_TRUE(Files().empty());
}

}  // namespace
