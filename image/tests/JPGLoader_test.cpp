/*
 * Checks the JPEG loader and saver against outside programs: cjpeg and djpeg make and decode
 * files, and ImageMagick compares pixels and reads settings back. Loading goes through the shared
 * registry, while saving calls CqdJPGSaver directly. JPEG is lossy, so decoded pixels are compared
 * with another decoder's output for the same file and not with the source pattern.
 */
#include "image/JPGLoader.h"

#include <gtest/gtest.h>

#include "FileFormatTestSupport.h"
#include "image/CqdImageConversion.h"
#include "image/CqdLoaderRegistry.h"

namespace {

CqdLoaderRegistry& Registry() { return CqdLoaderRegistry::Instance(); }

// A colour and a grey JPEG written by cjpeg from the same test pattern, with djpeg's decoding of
// each as the reference.
struct JpegFiles {
    // dir has to be declared before the two paths: members are initialised in declaration order,
    // and the paths are built from it.
    ScratchDir dir;
    std::string colour = dir / "colour.jpg", grey = dir / "grey.jpg";
    std::unique_ptr<CqdImage> colourRef, greyRef;

    // Runs the tools in the order they depend on each other: pattern to PNM, PNM to JPEG, JPEG
    // back to PNM, then into memory. EXPECT is used because gtest's ASSERT macros return from the
    // function, which does not compile in a constructor; a failing tool marks the test failed but
    // lets it run on.
    JpegFiles() {
        WriteNetpbm(*MakePattern(ImageTypeRGB8, 61, 37), dir / "colour.ppm");
        WriteNetpbm(*MakePattern(ImageTypeGray8, 61, 37), dir / "grey.pgm");
        EXPECT_TRUE(RunTool("cjpeg -quality 80 -outfile " + colour + " " + dir / "colour.ppm"));
        EXPECT_TRUE(RunTool("cjpeg -grayscale -outfile " + grey + " " + dir / "grey.pgm"));
        EXPECT_TRUE(RunTool("djpeg -outfile " + dir / "colour_ref.ppm " + colour));
        EXPECT_TRUE(RunTool("djpeg -outfile " + dir / "grey_ref.pgm " + grey));
        colourRef = ReadNetpbm(dir / "colour_ref.ppm");
        greyRef = ReadNetpbm(dir / "grey_ref.pgm");
    }
};

TEST(JPGLoader, DecodesLikeTheLibraryToolsInBlueFirstOrder) {
    JpegFiles files;
    auto colour = Registry().Load(files.colour);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetType(), ImageTypeRGB8);
    EXPECT_TRUE(SamePixels(*colour, *files.colourRef));  // ReadNetpbm stores blue first too

    auto grey = Registry().Load(files.grey);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->GetType(), ImageTypeGray8);
    EXPECT_TRUE(SamePixels(*grey, *files.greyRef));
}

TEST(JPGLoader, ImageMagickAgreesOnTheColourFile) {
    JpegFiles files;
    ASSERT_TRUE(WriteNetpbm(*Registry().Load(files.colour), files.dir / "ours.ppm"));
    ASSERT_TRUE(RunTool("convert " + files.colour + " " + files.dir / "im.ppm"));
    // compare prints the count of differing pixels on stderr and exits 0 only when it is 0.
    EXPECT_TRUE(RunTool("compare -metric AE " + files.dir / "ours.ppm " + files.dir / "im.ppm null:"));
}

TEST(JPGLoader, RegionEqualsTheCropOfTheWholeImage) {
    JpegFiles files;
    auto whole = Registry().Load(files.colour);
    // The whole picture, an inner part, the last pixel alone and a full-width strip. In a 61 x 37
    // picture {60, 36, 1, 1} ends exactly on both edges.
    struct {
        int x, y, w, h;
    } regions[] = {{0, 0, 61, 37}, {5, 3, 20, 11}, {60, 36, 1, 1}, {0, 20, 61, 5}};
    for (const auto& r : regions) {
        auto region = Registry().LoadRegion(files.colour, r.x, r.y, r.w, r.h);
        ASSERT_NE(region, nullptr);
        EXPECT_TRUE(SamePixels(*region, *whole->Crop(r.x, r.y, r.w, r.h, nullptr)))
            << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // This asks for columns 50 to 61 where 60 is the last, and is refused with null instead of
    // being cut down. The next call starts left of the picture.
    EXPECT_EQ(Registry().LoadRegion(files.colour, 50, 0, 12, 1), nullptr);
    EXPECT_EQ(Registry().LoadRegion(files.colour, -1, 0, 2, 2), nullptr);
}

TEST(JPGLoader, RefusesCmyk) {
    JpegFiles files;
    ASSERT_TRUE(RunTool("convert " + files.dir / "colour.ppm -colorspace CMYK " + files.dir / "cmyk.jpg"));
    EXPECT_EQ(Registry().Load(files.dir / "cmyk.jpg"), nullptr);
}

TEST(JPGLoader, TruncatedOrOversizedFilesFailCleanly) {
    ScratchDir dir;
    WriteNetpbm(*MakePattern(ImageTypeRGB8, 16, 8), dir / "small.ppm");
    ASSERT_TRUE(RunTool("cjpeg -outfile " + dir / "small.jpg " + dir / "small.ppm"));
    const std::vector<uint8_t> bytes = ReadBytes(dir / "small.jpg");
    // The whole file must load first, or the refusals below would prove nothing about cutting or
    // altering it.
    ASSERT_NE(Registry().Load(dir / "small.jpg"), nullptr);
    EXPECT_EQ(PrefixesThatLoad(bytes, dir / "cut.jpg", 16, 8), std::vector<size_t>{});

    // Frame header claiming 65500 x 65500 pixels.
    std::vector<uint8_t> huge = bytes;
    // After the marker FF C0 come two bytes of length and one of precision, so the height is at i
    // + 5 and the width at i + 7, high byte first: FF DC is 65500. The bound on i + 8 keeps the
    // last write inside the vector.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFF;
            huge[i + 6] = huge[i + 8] = 0xDC;
            break;
        }
    }
    WriteBytes(dir / "huge.jpg", huge);
    EXPECT_EQ(Registry().Load(dir / "huge.jpg"), nullptr);
}

TEST(CqdJPGSaver, SavesWhatTheToolsRead) {
    ScratchDir dir;
    struct {
        const char* name;
        ImageTypeCode type;
        int components;
    } cases[] = {
        {"gray8", ImageTypeGray8, 1},   {"rgb8", ImageTypeRGB8, 3},   {"rgba8", ImageTypeRGBA8, 3},
        {"gray16", ImageTypeGray16, 1}, {"rgb16", ImageTypeRGB16, 3}, {"rgba16", ImageTypeRGBA16, 3},
    };
    for (const auto& c : cases) {
        auto image = MakePattern(c.type, 40, 30);
        // Types such as rgba16 have to be reduced for the file; the copy shows that this happens
        // outside the caller's pixels.
        auto before = image->CloneImage();
        CqdJPGSaver saver;
        const std::string file = dir / (std::string(c.name) + ".jpg");
        ASSERT_TRUE(saver.Save(*image, file)) << c.name;
        EXPECT_TRUE(SamePixels(*image, *before)) << c.name << ": the caller's image must not change";
        auto back = CqdLoaderRegistry::Instance().Load(file);
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->GetChannelCount(), c.components) << c.name;
        // What djpeg decodes is what we load.
        EXPECT_TRUE(ToolReadsAs("djpeg -outfile " + file + ".pnm " + file, file + ".pnm", *back)) << c.name;
    }
}

TEST(CqdJPGSaver, OptionsReachTheFile) {
    ScratchDir dir;
    auto image = MakePattern(ImageTypeRGB8, 64, 48);
    CqdJPGSaver saver;
    ASSERT_TRUE(saver.Save(*image, dir / "default.jpg"));
    saver.quality = 40;
    saver.progressive = true;
    saver.optimize = true;
    // libjpeg's own smoothing factor ends at 100. The save has to succeed with 250 and leave the
    // field at that value, as the clone shows further down.
    saver.smoothing = 250;
    ASSERT_TRUE(saver.Save(*image, dir / "tuned.jpg"));
    auto query = [](const std::string& file) { return ToolOutput("identify -format '%Q %[interlace]' " + file); };
    EXPECT_EQ(query(dir / "default.jpg"), "85 None");
    EXPECT_EQ(query(dir / "tuned.jpg"), "40 JPEG");
    auto back = CqdLoaderRegistry::Instance().Load(dir / "tuned.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 64);

    auto clone = saver.Clone();
    auto* copy = dynamic_cast<CqdJPGSaver*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->quality, 40);
    EXPECT_TRUE(copy->progressive && copy->optimize);
    EXPECT_EQ(copy->smoothing, 250);
}

TEST(CqdJPGSaver, FailedSaveCreatesNothing) {
    ScratchDir dir;
    CqdJPGSaver saver;
    EXPECT_FALSE(saver.Save(*MakePattern(ImageTypeRGB8, 8, 8), dir / "no/such/dir/x.jpg"));
    CqdImageFloat floatImage(4, 4, true);
    EXPECT_FALSE(saver.Save(floatImage, dir / "float.jpg"));
    // One look at the directory covers both failures: the path whose folder does not exist and the
    // float image, which is refused without leaving an empty file behind.
    EXPECT_TRUE(dir.List().empty());
}

}  // namespace
