/*
 * Checks how the six pictures of a cube are recognised by file name, loaded into six slots, or cut
 * out of one spherical picture. The fixture writes small tagged PNGs into a scratch folder; a test
 * hands one path to the tested functions and reads pixels back, whose colour tells which file
 * landed in which slot and which way up. Slots are reused across calls, so the tests also see a
 * later call replace or clear them.
 */
#include "output/CmosCubeFaceFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "image/CqdImageSaver.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace CmosOutput;

class CubeFaceFiles : public mvqt_test::ScratchFolder {
protected:
    // A PNG whose every pixel is (tag, 0, 0), except the top row, which is (0, tag, 0).
    void WriteFace(const std::string& name, uint8_t tag, int size = 8) {
        CqdImageRGB8 image(size, size, true);
        // The odd top row makes a vertical flip visible: at size 8 green is read at row 0 as
        // saved, and at row 7 once the rows are reversed.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) image.At(x, y) = y == 0 ? CqdColor(0, tag, 0) : CqdColor(tag, 0, 0);
        ASSERT_TRUE(CreateImageSaver(ImageFormatPNG)->Save(image, Path(name)));
    }
    void WriteSet(const char* const names[6]) {
        // Tags are 10, 20 up to 60 in the order of the names, so slot i must read back 10 * (i +
        // 1).
        for (int i = 0; i < 6; ++i) WriteFace(names[i], static_cast<uint8_t>(10 * (i + 1)));
    }
    CqdString P(const std::string& name) const { return CqdString(Path(name).c_str()); }
};

const char* const kLettered[6] = {"room_f.png", "room_r.png", "room_b.png", "room_l.png", "room_u.png", "room_d.png"};
const char* const kNumbered[6] = {"room1.png", "room2.png", "room3.png", "room4.png", "room5.png", "room6.png"};

TEST_F(CubeFaceFiles, DetectsSetsOnlyWhenAllSixFilesExist) {
    WriteSet(kLettered);
    WriteSet(kNumbered);
    // Three files that fit no set: a title of one character, a digit past the six faces, and a
    // letter after "_" whose set is not there.
    WriteFace("a.png", 1);
    WriteFace("room7.png", 1);
    WriteFace("x_q.png", 1);
    const std::pair<const char*, FaceFileSetKind> cases[] = {
        {"room_f.png", kLetteredFaceSet},
        {"room_d.png", kLetteredFaceSet},
        // Any character after "_" names the set it belongs to.
        {"room_x.png", kLetteredFaceSet},
        {"room3.png", kNumberedFaceSet},
        {"room1.png", kNumberedFaceSet},
        {"room7.png", kNoFaceSet},
        {"a.png", kNoFaceSet},
        {"x_q.png", kNoFaceSet},
        {"missing.png", kNoFaceSet},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(DetectFaceFileSet(P(name)), kind) << name;

    // One absent face is enough to refuse the set, even when asked through a face that exists; the
    // complete numbered set beside it is not taken instead.
    std::filesystem::remove(Path("room_u.png"));
    EXPECT_EQ(DetectFaceFileSet(P("room_f.png")), kNoFaceSet);
    // The name alone still says which set it would belong to.
    EXPECT_EQ(NamedFaceFileSet(P("room_f.png")), kLetteredFaceSet);
    // No such file exists, so the name is judged without the disk. Below, 7 is past the six faces
    // and 3.png has nothing before its digit.
    EXPECT_EQ(NamedFaceFileSet(P("missing3.png")), kNumberedFaceSet);
    EXPECT_EQ(NamedFaceFileSet(P("room7.png")), kNoFaceSet);
    EXPECT_EQ(NamedFaceFileSet(P("3.png")), kNoFaceSet);
}

TEST(CubeFaceFileName, ReplacesTheLastCharacterOfTheTitle) {
    // Faces count from 2, so face - 2 is the position in the lists above: face 4 gives position 2,
    // which is "b". With no set kind the letters are used, face 9 leaves the name as it is, and
    // the dot in the folder p.d must not be taken for the start of an extension.
    const struct {
        const char* path;
        int32_t face, kind;
        const char* expected;
    } cases[] = {
        {"/p/room_f.jpg", 4, kLetteredFaceSet, "/p/room_b.jpg"},
        {"/p/room_f.jpg", 6, kLetteredFaceSet, "/p/room_u.jpg"},
        {"/p/room_f.jpg", 7, kNoFaceSet, "/p/room_d.jpg"},
        {"/p/room3.jpg", 2, kNumberedFaceSet, "/p/room1.jpg"},
        {"/p/room3.jpg", 7, kNumberedFaceSet, "/p/room6.jpg"},
        {"C:\\p.d\\room3", 5, kNumberedFaceSet, "C:\\p.d\\room4"},
        {"/p/room_f.jpg", 9, kLetteredFaceSet, "/p/room_f.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(MakeFaceFileName(CqdString(c.path), c.face, c.kind).GetMultiByte()), c.expected)
            << c.path << " face " << c.face;
}

TEST_F(CubeFaceFiles, LoadsTheSixFacesIntoTheirSlots) {
    for (const auto* names : {kLettered, kNumbered}) {
        WriteSet(names);
        CubeFaceSlots slots;
        int32_t kind = -1;
        ASSERT_TRUE(LoadCubeFaces(P(names[2]), slots, &kind, false));
        // Compares addresses, not text: names points at one of the two arrays.
        EXPECT_EQ(kind, names == kLettered ? kLetteredFaceSet : kNumberedFaceSet);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(slots[i]);
            ASSERT_EQ(slots[i]->GetType(), ImageTypeRGB8);
            const auto& face = static_cast<const CqdImageRGB8&>(*slots[i]);
            EXPECT_EQ(face.At(3, 4).r, 10 * (i + 1)) << "slot " << i;
            EXPECT_EQ(face.At(3, 0).g, 10 * (i + 1)) << "slot " << i;
        }

        // For the movie maker: RGBA with the rows reversed.
        ASSERT_TRUE(LoadCubeFaces(P(names[0]), slots, nullptr, true));
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(slots[i]->GetType(), ImageTypeRGBA8);
            const auto& face = static_cast<const CqdImageRGBA8&>(*slots[i]);
            // Row y now holds the source's row 7 - y, so the green top row is at 7 and a red one
            // at 0.
            EXPECT_EQ(face.At(3, 7).g, 10 * (i + 1)) << "slot " << i;
            EXPECT_EQ(face.At(3, 0).r, 10 * (i + 1)) << "slot " << i;
        }
    }
}

TEST_F(CubeFaceFiles, AFaceThatDoesNotLoadFailsTheWholeSet) {
    WriteSet(kLettered);
    // The file exists, so the set is still complete by name and the failure comes from reading it;
    // the error must name this file, not the one asked for.
    mvqt_test::WriteFile(Path("room_l.png"), {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    CubeFaceSlots slots;
    std::string error;
    EXPECT_FALSE(LoadCubeFaces(P("room_f.png"), slots, nullptr, true, &error));
    EXPECT_NE(error.find("room_l.png"), std::string::npos) << error;
    for (const auto& slot : slots) EXPECT_FALSE(slot);
    EXPECT_FALSE(LoadCubeFaces(P("nothing.png"), slots, nullptr, false));
}

TEST_F(CubeFaceFiles, ResamplesASphericalImageIntoSquareFaces) {
    // 252 wide: radius 40 pixels, faces 80 square. Left half red, right half blue, so the front
    // (the middle column) is split and the back (the seam) is too, while right and left are plain.
    CqdImageRGB8 sphere(252, 126, true);
    // The front is at column 126 and a quarter turn is 63 columns, so the right face is centred on
    // column 189 and spans about 157 to 220, all blue; the left one is centred on column 63, all
    // red.
    for (int y = 0; y < 126; ++y)
        for (int x = 0; x < 252; ++x) sphere.At(x, y) = x < 126 ? CqdColor(200, 0, 0) : CqdColor(0, 0, 200);
    ASSERT_TRUE(CreateImageSaver(ImageFormatPNG)->Save(sphere, Path("sphere.png")));

    CubeFaceSlots slots;
    int32_t kind = -1;
    ASSERT_TRUE(LoadCubeFaces(P("sphere.png"), slots, &kind, false));
    // Success without a set kind is how one spherical picture is told from six face files.
    EXPECT_EQ(kind, kNoFaceSet);
    for (const auto& slot : slots) {
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->width, 80);
        EXPECT_EQ(slot->height, 80);
    }
    // Slot 1 is the right face (blue half of the panorama), slot 3 the left face (red half).
    const auto& right = static_cast<const CqdImageRGB8&>(*slots[1]);
    const auto& left = static_cast<const CqdImageRGB8&>(*slots[3]);
    EXPECT_GT(right.At(40, 40).b, 150);
    EXPECT_GT(left.At(40, 40).r, 150);

    // The same panorama in hand, cut into faces of a side the caller names, in the same slots,
    // ready for a movie.
    std::unique_ptr<CqdImage> held = sphere.CloneImage();
    ASSERT_TRUE(CutSphereIntoFaces(held, slots, true, 63));
    for (const auto& slot : slots) {
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->width, 63);
        EXPECT_EQ(slot->GetType(), ImageTypeRGBA8);
    }
    EXPECT_GT(static_cast<const CqdImageRGBA8&>(*slots[1]).At(31, 31).b, 150);
    EXPECT_GT(static_cast<const CqdImageRGBA8&>(*slots[3]).At(31, 31).r, 150);
    std::string error;
    // The slots are full from the cut above, so finding them empty afterwards shows that a refused
    // size clears the earlier faces too.
    EXPECT_FALSE(CutSphereIntoFaces(held, slots, false, 100000, &error));
    EXPECT_EQ(error, "the faces are too large");
    for (const auto& slot : slots) EXPECT_FALSE(slot);
}

}  // namespace
