// The texture registry on a fake OpenGL: what is uploaded, at which size, with which scale, and
// how long a texture lives.
#include "toolkit/CoglListSpace.h"

#include <gtest/gtest.h>

#include "image/CqdImage.h"
#include "toolkit/tests/FakeGL.h"

namespace {

using Upload = FakeDriver::Upload;

class CoglListSpaceTest : public ::testing::Test {
protected:
    // Declared before the registry because space is built on it. Members are destroyed in reverse
    // order, so the driver is still there when the registry ends.
    FakeDriver driver;
    CoglListSpace space{driver};
};

TEST_F(CoglListSpaceTest, AnImageLargerThanAPowerOfTwoFillsThePartTheTextureMatrixSelects) {
    CqdImageRGB8 image(300, 200, true);
    const std::uint32_t name = space.LoadTexture(7, image);
    ASSERT_NE(name, 0u);
    // 300 x 200 goes up to the next powers of two, 512 x 256. The first upload makes the texture
    // at that size without pixels, the second puts the image into its corner.
    EXPECT_EQ(driver.uploads,
              (std::vector<Upload>{{false, 3, 512, 256, cogl::kBGR, false}, {true, 0, 300, 200, cogl::kBGR, true}}));
    // Texture coordinates run from 0 to 1 over the whole texture. Scaled by 300/512 and 200/256, a
    // 1 lands on the image's edge instead of in the unfilled rest.
    EXPECT_DOUBLE_EQ(driver.sScale, 300.0 / 512);
    EXPECT_DOUBLE_EQ(driver.tScale, 200.0 / 256);
    EXPECT_EQ(driver.bound, name);
    EXPECT_EQ(driver.wrap, cogl::kRepeat);
    EXPECT_EQ(driver.filter, cogl::kNearest);
    EXPECT_EQ(space.GetTexture(7), name);
}

TEST_F(CoglListSpaceTest, ImageKindsAndTheirLayouts) {
    struct Case {
        const char* name;
        std::unique_ptr<CqdImage> image;
        Upload upload;
    };
    // Sides that are powers of two already need no padding: one upload makes the texture and
    // carries the pixels, and both scales stay 1.
    Case cases[] = {
        {"grey", std::make_unique<CqdImageGray8>(256, 256, true), {false, 1, 256, 256, cogl::kLuminance, true}},
        {"RGB", std::make_unique<CqdImageRGB8>(64, 32, true), {false, 3, 64, 32, cogl::kBGR, true}},
        {"RGBA", std::make_unique<CqdImageRGBA8>(16, 16, true), {false, 4, 16, 16, cogl::kBGRA, true}},
    };
    // Each case takes a new key, since loading a known key just binds its texture and would record
    // no upload.
    std::uint32_t key = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.uploads.clear();
        ASSERT_NE(space.LoadTexture(key++, *c.image), 0u);
        EXPECT_EQ(driver.uploads, std::vector<Upload>{c.upload});
        EXPECT_DOUBLE_EQ(driver.sScale, 1.0);
        EXPECT_DOUBLE_EQ(driver.tScale, 1.0);
    }
}

TEST_F(CoglListSpaceTest, OtherImageKindsMakeNoTexture) {
    CqdImageGray16 deep(16, 16, true);
    CqdImageGrayF floating(16, 16, true);
    EXPECT_EQ(space.LoadTexture(1, deep), 0u);
    EXPECT_EQ(space.LoadTexture(2, floating), 0u);
    // The kind is turned down before a texture name is asked for, so there is nothing to delete
    // afterwards.
    EXPECT_EQ(driver.lastTexture, 0u);
    EXPECT_TRUE(space.GetTextureRecords().empty());
}

TEST_F(CoglListSpaceTest, AnImageLargerThanTheLargestTextureIsResampledOnce) {
    // 3000 would round up to 4096 but is held at 1024, so the width is resampled to 1024. The
    // height of 500 fits into 512 and keeps its pixels, hence the scales 1 and 500/512.
    driver.maxTextureSize = 1024;
    CqdImageRGB8 image(3000, 500, true);
    ASSERT_NE(space.LoadTexture(1, image), 0u);
    EXPECT_EQ(driver.uploads,
              (std::vector<Upload>{{false, 3, 1024, 512, cogl::kBGR, false}, {true, 0, 1024, 500, cogl::kBGR, true}}));
    EXPECT_DOUBLE_EQ(driver.sScale, 1.0);
    EXPECT_DOUBLE_EQ(driver.tScale, 500.0 / 512);
}

TEST_F(CoglListSpaceTest, EveryLoadNeedsItsRelease) {
    CqdImageRGB8 image(8, 8, true);
    const std::uint32_t name = space.LoadTexture(5, image);
    // The count for key 5 is now 2.
    EXPECT_EQ(space.LoadTexture(5, image), name);
    EXPECT_EQ(driver.uploads.size(), 1u) << "the second load only binds";
    EXPECT_TRUE(space.ReleaseTexture(5));
    // The first release takes the count from 2 to 1 and the texture stays. The second takes it to
    // 0, which deletes the texture and forgets the key.
    EXPECT_TRUE(driver.IsTexture(name));
    EXPECT_TRUE(space.ReleaseTexture(5));
    EXPECT_EQ(driver.deletedTextures, std::vector<std::uint32_t>{name});
    EXPECT_EQ(space.GetTexture(5), 0u);
    EXPECT_FALSE(space.ReleaseTexture(5));
}

TEST_F(CoglListSpaceTest, BindingLoadsTheTextureMatrixAndSetsTheParameters) {
    // An unknown key gives 0 and leaves the texture matrix alone.
    EXPECT_EQ(space.BindTexture(3, cogl::kRepeat, cogl::kLinear), 0u);
    EXPECT_EQ(driver.matrixLoads, 0);

    CqdImageRGB8 image(300, 200, true);
    const std::uint32_t name = space.LoadTexture(3, image);
    // Loading has bound the texture and set the scales already. Wiping them shows that BindTexture
    // sets them itself.
    driver.sScale = driver.tScale = 0;
    driver.bound = 0;
    EXPECT_EQ(space.BindTexture(3, cogl::kClamp, cogl::kLinear), name);
    EXPECT_EQ(driver.bound, name);
    EXPECT_EQ(driver.wrap, cogl::kClamp);
    EXPECT_EQ(driver.filter, cogl::kLinear);
    EXPECT_DOUBLE_EQ(driver.sScale, 300.0 / 512);
    EXPECT_EQ(space.GetTextureRecords().at(3).refCount, 1u) << "binding counts no use";
}

TEST_F(CoglListSpaceTest, ATextureNameThatWentAwayIsNoTextureButItsKeyStaysKnown) {
    CqdImageRGB8 image(8, 8, true);
    const std::uint32_t name = space.LoadTexture(9, image);
    // Takes the name from the driver behind the registry's back, so that its record for key 9
    // points at a texture that no longer exists.
    driver.textures.erase(name);
    EXPECT_EQ(space.GetTexture(9), 0u);
    driver.uploads.clear();
    // The record still counts as loaded, so this load takes the binding path and hands back the
    // old name without an upload.
    EXPECT_EQ(space.LoadTexture(9, image), name);
    EXPECT_TRUE(driver.uploads.empty());
    EXPECT_EQ(driver.bound, name);
}

}  // namespace
