// How images are fitted into power-of-two textures: the registry's rule and the GL views' rule.
#include "toolkit/CoglTextureSize.h"

#include <gtest/gtest.h>

namespace {

TEST(CoglTextureSize, PowersOfTwoAroundAValue) {
    struct Case {
        std::uint32_t n;
        int ceil;
        std::uint32_t floor;
    };
    // Zero is the special case: its ceiling is 1 and its floor 0. A power of two gives itself both
    // ways, and 257 lies between 256 and 512.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{2, 2, 2}, Case{3, 4, 2}, Case{255, 256, 128},
                          Case{256, 256, 256}, Case{257, 512, 256}, Case{3000, 4096, 2048}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(CoglPowerOfTwoCeil(int(c.n)), c.ceil);
        EXPECT_EQ(PowerOfTwoFloor(c.n), c.floor);
    }
    // The highest bit must be found without shifting past 32 bits. The ceiling of this value,
    // 2^32, would fit into neither int nor a 32-bit unsigned.
    EXPECT_EQ(PowerOfTwoFloor(0xFFFFFFFFu), 0x80000000u);
}

TEST(CoglTextureSize, TheRegistryKeepsTheWholeImageInTheLowerLeftOfTheTexture) {
    struct Case {
        const char* name;
        int width, height, max;
        // The texture's width and height come first, then the size the image takes inside it.
        CoglTextureFit fit;
    };
    // The sides are fitted one by one, so the proportions may change: 3000 is cut to 1024 while
    // 500 stays 500 inside 512. The scales make up for it when drawing.
    const Case cases[] = {
        {"300 x 200", 300, 200, 2048, {512, 256, 300, 200}},
        {"power of two", 256, 256, 2048, {256, 256, 256, 256}},
        {"larger than the largest texture", 3000, 500, 1024, {1024, 512, 1024, 500}},
        {"one pixel", 1, 1, 2048, {1, 1, 1, 1}},
        {"a line", 5, 1, 2048, {8, 1, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CoglTextureFit fit = CoglFitTexture(c.width, c.height, c.max);
        EXPECT_EQ(fit, c.fit);
    }
    const CoglTextureFit fit = CoglFitTexture(300, 200, 2048);
    EXPECT_DOUBLE_EQ(fit.SScale(), 300.0 / 512);
    EXPECT_DOUBLE_EQ(fit.TScale(), 200.0 / 256);
    EXPECT_DOUBLE_EQ(CoglFitTexture(3000, 500, 1024).TScale(), 500.0 / 512);
}

TEST(CoglTextureSize, AViewTextureHoldsEachSideUpToTheLimitTheUserChose) {
    struct Case {
        const char* name;
        // limit is the user's choice, max the largest texture the GL takes; the smaller one wins.
        int width, height, limit, max, textureWidth, textureHeight;
    };
    // Each side goes up to a power of two and is then capped by the limit, itself taken down to a
    // power of two. So 1000 becomes 1024, the limit 700 becomes 512, and the result is 512. Limits
    // below 1 are raised to 1 first.
    const Case cases[] = {
        {"the limit decides", 1600, 1200, 512, 2048, 512, 512},
        {"a small shot keeps its detail", 320, 240, 1024, 2048, 512, 256},
        {"a small shot under a small limit", 320, 240, 256, 2048, 256, 256},
        {"the smallest limit", 320, 240, 128, 2048, 128, 128},
        {"each side its own", 300, 800, 1024, 2048, 512, 1024},
        {"already a power of two", 256, 256, 512, 2048, 256, 256},
        {"the largest texture decides", 5000, 4000, 8192, 1024, 1024, 1024},
        {"a limit that is no power of two", 1000, 1000, 700, 2048, 512, 512},
        {"a limit of 0 counts as 1", 300, 300, 0, 2048, 1, 1},
        {"a negative limit counts as 1", 300, 300, -64, 2048, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CmvGLViewTextureSize(c.width, c.height, c.limit, c.max), CqdSize(c.textureWidth, c.textureHeight));
    }
    // One empty side empties both: the height of 100 gives no texture side of its own.
    EXPECT_EQ(CmvGLViewTextureSize(0, 100, 512, 2048), CqdSize(0, 0));
}

}  // namespace
