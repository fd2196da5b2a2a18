// Materials and file textures.
#include "scene/CsgMaterial.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "image/CqdImage.h"
#include "image/PNGLoader.h"
#include "image/tests/ImageTestSupport.h"
#include "project/CqdShot.h"
#include "scene/CqdFace.h"
#include "scene/CsgTexture.h"

namespace {

// White is set by the material and not by the colour type: a CqdTexturableColor made alone starts
// black. The transparency of 0.7 is read twice, through the getter and through the registered
// property, because both must show the same value.
TEST(CsgMaterial, NewTextureColorMaterial) {
    CsgTexturableColorMaterial material;
    EXPECT_EQ(material.GetName(), CqdString("Texture/Color Material"));
    EXPECT_EQ(material.GetTexturableColor().GetColor(), CqdColor(255, 255, 255));
    EXPECT_FALSE(material.GetTexturableColor().HasTexture());
    EXPECT_DOUBLE_EQ(material.GetTransparency(), 0.7);
    const auto* transparency = dynamic_cast<const CqdDoubleProperty*>(material.GetRegisteredProperty(15000000));
    ASSERT_NE(transparency, nullptr);
    EXPECT_EQ(transparency->GetName(), CqdString("Transparency"));
    EXPECT_DOUBLE_EQ(transparency->GetValue(), 0.7);
    EXPECT_EQ(CqdTexturableColor().GetColor(), CqdColor(0, 0, 0));

    // A colour takes the texture out of use; the pointer stays.
    CsgFileTexture texture;
    // The material gets the plain address of a local object, so it must not delete the texture.
    // HasTexture tells whether the texture is in use, not whether a pointer is set: after SetColor
    // it answers false while GetTexture still returns the address.
    material.SetTexture(&texture);
    EXPECT_TRUE(material.GetTexturableColor().HasTexture());
    material.SetColor(CqdColor(10, 20, 30));
    EXPECT_FALSE(material.GetTexturableColor().HasTexture());
    EXPECT_EQ(material.GetTexturableColor().GetTexture(), &texture);
    EXPECT_EQ(material.GetTexturableColor().GetColor().r, 10);
}

// A face keeps 7 for the material id 0x04000007, and the material comparisons work on that short
// form. The default material is matched by the absence of others as well as by its listed id, so
// its answer can change when another material is added or removed.
TEST(CsgMaterial, FacesCarryTheSerialOfTheMaterialId) {
    CsgTexturableColorMaterial wood;
    wood.SetElementId(0x04000007);
    CsgDefaultMaterial standard;
    standard.SetElementId(0x04000002);
    CqdFace bare, painted;
    painted.AddMaterial(wood);
    EXPECT_EQ(painted.GetMaterialIds().GetAt(0), 7);
    EXPECT_TRUE(painted.HasMaterial(wood));
    // The default material is on every face without a material of its own.
    EXPECT_TRUE(bare.HasMaterial(standard));
    EXPECT_FALSE(painted.HasMaterial(standard));
    // Added by hand, the default material is listed beside wood, so it now counts although the
    // face has a material of its own.
    painted.AddMaterial(standard);
    EXPECT_TRUE(painted.HasMaterial(standard));
    EXPECT_FALSE(bare.HasMaterial(wood));
    // The answer tells whether an entry was taken out, so the second removal of the same material
    // is false.
    EXPECT_TRUE(painted.RemoveMaterial(wood));
    EXPECT_FALSE(painted.RemoveMaterial(wood));
}

// The collection holds bare pointers, so the shots have to outlive it.
CqdCollection<CqdShot*> MakeShots(std::initializer_list<CqdShot*> shots) {
    CqdCollection<CqdShot*> list;
    for (CqdShot* s : shots) list.Append(s);
    return list;
}

// A small RGB picture saved as PNG at path.
std::unique_ptr<CqdImage> WritePicture(const std::string& path, ImageTypeCode type = ImageTypeRGB8) {
    std::unique_ptr<CqdImage> picture = MakePattern(type, 6, 4);
    CqdPNGSaver saver;
    // An EXPECT is used because the ASSERT macros return without a value, which a function
    // returning a picture does not allow.
    EXPECT_TRUE(saver.Save(*picture, path));
    return picture;
}

// GetImage loads on demand: the colour picture appears after SetFileName alone, with no call to
// LoadImage. Textures outside a database already have ids, negative and different from each other.
TEST(CsgFileTexture, LoadsOnlyColourPictures) {
    ScratchDir dir;
    CsgFileTexture none;
    EXPECT_EQ(none.GetImage(), nullptr);
    EXPECT_LT(none.GetElementId(), 0);
    CsgFileTexture other;
    EXPECT_NE(other.GetElementId(), none.GetElementId());

    const auto colour = WritePicture(dir / "colour.png");
    WritePicture(dir / "grey.png", ImageTypeGray8);
    CsgFileTexture texture;
    texture.SetFileName(CqdString(dir / "colour.png"));
    ASSERT_NE(texture.GetImage(), nullptr);
    EXPECT_TRUE(SamePixels(*texture.GetImage(), *colour));
    texture.SetFileName(CqdString(dir / "grey.png"));
    // LoadImage is called outright because a new file name does not drop the picture already held.
    // The failed load does drop it, so GetImage must not go on showing the colour picture under
    // the grey file's name.
    EXPECT_FALSE(texture.LoadImage());
    EXPECT_EQ(texture.GetImage(), nullptr);
    texture.SetFileName(CqdString(dir / "missing.png"));
    EXPECT_EQ(texture.GetImage(), nullptr);
}

TEST(CsgFileTexture, SavesItsPictureBesideTheProject) {
    ScratchDir dir;
    const auto colour = WritePicture(dir / "source.png");
    // A texture whose picture was never loaded: the picture is read from where it is before
    // the file takes the material's name.
    CsgFileTexture texture;
    texture.SetFileName(CqdString(dir / "source.png"));
    CqdString saved;
    ASSERT_TRUE(texture.SaveImageAs(CqdString(dir / "wood"), saved));
    EXPECT_EQ(saved, CqdString(dir / "wood.png"));
    // SaveImageAs takes a path without extension and the texture keeps it that way, while the path
    // really written, with ".png", comes back in saved. Whoever wants to read the file again has
    // to use saved, as reread does.
    EXPECT_EQ(texture.GetFileName(), CqdString(dir / "wood"));
    // The slash binds tighter than the plus, so the full path is built first and then joined to
    // the command.
    EXPECT_TRUE(RunTool("pngcheck -q " + dir / "wood.png"));
    CsgFileTexture reread;
    reread.SetFileName(saved);
    ASSERT_NE(reread.GetImage(), nullptr);
    EXPECT_TRUE(SamePixels(*reread.GetImage(), *colour));

    // SaveImage writes the picture it holds under the file name with ".png" added.
    CqdString direct;
    texture.SetFileName(CqdString(dir / "oak"));
    ASSERT_TRUE(texture.SaveImage(direct));
    EXPECT_EQ(direct, CqdString(dir / "oak.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "oak.png"));

    // Without a picture nothing is renamed or written, so the project keeps the original file.
    CsgFileTexture lost;
    lost.SetFileName(CqdString(dir / "gone.png"));
    EXPECT_FALSE(lost.SaveImageAs(CqdString(dir / "stone"), saved));
    EXPECT_EQ(lost.GetFileName(), CqdString(dir / "gone.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "stone.png"));
    // A folder that cannot be written to fails the save.
    CsgFileTexture blocked;
    // The picture is copied because colour still owns it. The static cast holds since WritePicture
    // made it with its default type, RGB8.
    blocked.SetImage(std::make_unique<CsgFileTexture::Image>(*static_cast<CsgFileTexture::Image*>(colour.get())));
    blocked.SetFileName(CqdString(dir / "memory"));
    EXPECT_FALSE(blocked.SaveImageAs(CqdString(dir / "no-such-folder/wood"), saved));
    // The name is unchanged after a failed write, so the texture does not point at a file that was
    // not made.
    EXPECT_EQ(blocked.GetFileName(), CqdString(dir / "memory"));
}

TEST(CsgFileTexture, ExtractedTextureKnowsItsShots) {
    CqdShot first, second;
    first.SetElementId(0x01000003);
    second.SetElementId(0x01000001);
    CsgFileTextureExtracted texture;
    texture.SetSourceShots(MakeShots({&first, &second}));
    CqdCollection<std::int32_t> ids;
    // The stray 99 shows that the getter empties the collection before filling it. The ids come in
    // the order the shots were given, 3 before 1, not sorted, and the cursor stands at the first.
    ids.Append(99);
    texture.GetSourceShotIds(ids);
    ASSERT_EQ(ids.Count(), 2);
    EXPECT_EQ(ids.GetAt(0), 0x01000003);
    EXPECT_EQ(ids.GetAt(1), 0x01000001);
    EXPECT_EQ(ids.GetCursor(), 0);
    CqdCollection<CqdShot*> shots;
    texture.GetSourceShots(shots);
    EXPECT_EQ(shots.Count(), 2);
}

TEST(CsgFileTexture, TextureFileNamesAreSafeAndUnique) {
    // Dots are replaced just at the start of a name: in "../../etc/passwd" the first two dots and
    // each slash become underscores, and the later pair of dots stays. The accented literal is
    // split before "cor" because a hex escape would take the following c as one more digit.
    const struct {
        const char* name;
        const char* material;
        const char* base;
    } cases[] = {
        {"plain", "Wood", "Wood"},
        {"separators", "walls/brick\\red", "walls_brick_red"},
        {"climbing out of the folder", "../../etc/passwd", "___.._etc_passwd"},
        {"a dot alone", ".", "_"},
        {"hidden file", ".hidden", "_hidden"},
        {"empty", "", "Texture"},
        {"characters other systems refuse", "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"control characters", "tab\there", "tab_here"},
        {"non-ASCII kept",
         "Bois d\xc3\xa9"
         "cor",
         "Bois d\xc3\xa9"
         "cor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case keeps the names of earlier cases from adding a number.
        std::set<std::string> taken;
        EXPECT_EQ(CsgFileTexture::TextureFileBase(CqdString(c.material), taken), c.base);
    }
    std::set<std::string> taken;
    EXPECT_EQ(CsgFileTexture::TextureFileBase(CqdString("Wood"), taken), "Wood");
    EXPECT_EQ(CsgFileTexture::TextureFileBase(CqdString("wood"), taken), "wood (2)");
    // Names are compared without regard to case, as some file systems do. "WOOD" meets "Wood",
    // "WOOD (2)" meets "wood (2)", so 3 is the first free number.
    EXPECT_EQ(CsgFileTexture::TextureFileBase(CqdString("WOOD"), taken), "WOOD (3)");
    const std::string longName = CsgFileTexture::TextureFileBase(CqdString(std::string(300, 'x')), taken);
    EXPECT_LE(longName.size(), 120u);
    // A cut never splits a character.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xc3\xa9";
    const std::string cut = CsgFileTexture::TextureFileBase(CqdString(accents), taken);
    // The input is 100 characters of two bytes each, 200 bytes, and has to be cut. An odd length
    // would mean that half a character was left at the end.
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_FALSE(CqdString(cut).IsEmpty());
}

}  // namespace
