/*
 * Exercises the texture side of the library through its interfaces: the manager that hands out
 * textures, the texture with its single image source slot and its property set, and the image
 * source that stores, converts, codes and decodes pixels. A typical test gets the manager, creates
 * a texture and an image source on it, then passes an image in with SetImage and reads it back
 * with GetImage or as data blocks. Compression also needs the source to be initialised with core
 * services first. The fixture swaps in fake image tools, so that codings can be counted and blocks
 * compared as text, while the last test runs the real ones. GetImage hands out a buffer that the
 * tests release with IFXDeallocate.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "w3d/CIFXCoreServices.h"
#include "w3d/CIFXTextureImageSource.h"
#include "w3d/CIFXTextureManager.h"
#include "w3d/CIFXTextureObject.h"
#include "w3d/IFXMemory.h"
#include "w3d/IFXPropertySet.h"
#include "w3d/IFXTexture.h"
#include "w3d/tests/W3dFakes.h"
#include "w3d/tests/W3dScene.h"

namespace {

// EXPECT is used because gtest's ASSERT macros only work in functions returning void. A failed
// creation is therefore recorded, but the calling test carries on with whatever pointer comes
// back.
IFXPtr<IFXTextureManager> Manager() {
    IFXPtr<IFXTextureManager> manager;
    EXPECT_EQ(IFXCreate(CLSID_CIFXTextureManager, manager), IFX_OK);
    return manager;
}

IFXPtr<IFXTextureObject> Texture(IFXTextureManager* manager) {
    IFXPtr<IFXTextureObject> texture;
    EXPECT_EQ(manager->CreateTextureObject(texture.Receive()), IFX_OK);
    return texture;
}

W3dImageDescriptor Describe(const char* name, uint32_t width, uint32_t height, uint8_t format) {
    W3dImageDescriptor d;
    d.name.Assign(name);
    d.width = width;
    d.height = height;
    d.format = format;
    d.size = width * height * format;
    d.quality = 75;
    return d;
}

// Each byte is 7 times its index, modulo 256: index 36 holds 252 and index 37 holds 3. As 7 is
// odd, no value repeats within 256 bytes, so a shifted or swapped pixel shows up in a comparison.
std::vector<uint8_t> Ramp(size_t size) {
    std::vector<uint8_t> pixels(size);
    for (size_t i = 0; i < size; ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    return pixels;
}

// While one manager is alive, creating another yields the same object, so a and b share their tick
// state.
TEST(CIFXTextureManagerTest, OneManagerAtATime) {
    IFXPtr<IFXTextureManager> a = Manager(), b = Manager();
    EXPECT_EQ(a.Get(), b.Get());
    a->SetTickPeriod(2);
    auto* concrete = static_cast<CIFXTextureManager*>(a.Get());
    // With a period of 2 the counter reaches the period itself before it wraps, so a full cycle
    // takes three ticks: 1, 2, 0, then 1 again. The first value also relies on the counter
    // standing at 0 before the loop.
    for (uint32_t expected : {1u, 2u, 0u, 1u}) {
        a->Tick();
        EXPECT_EQ(concrete->GetTickCounter(), expected);
    }
}

// A texture has one slot for an image source, and CreateImageSource accepts kind 5 here. The
// refusals come first because the successful call fills the slot, and from then on the lack of
// room is reported.
TEST(CIFXTextureManagerTest, ImageSourcesOfTheOneKindOnePerTexture) {
    IFXPtr<IFXTextureManager> manager = Manager();
    IFXPtr<IFXTextureObject> texture = Texture(manager.Get());
    IFXPtr<IFXTextureImage> source;
    EXPECT_EQ(manager->CreateImageSource(nullptr, 5, source.Receive()), IFX_E_NULL_TEXTURE);
    EXPECT_EQ(manager->CreateImageSource(texture.Get(), 5, nullptr), IFX_E_INVALID_POINTER);
    // The slot is still empty at this point, so the kind is the only thing wrong with these two
    // calls.
    EXPECT_EQ(manager->CreateImageSource(texture.Get(), 4, source.Receive()), IFX_E_IMAGE_SOURCE_KIND);
    EXPECT_EQ(manager->CreateOtherImageSource(texture.Get(), 4, source.Receive()), IFX_E_IMAGE_SOURCE_KIND);
    ASSERT_EQ(manager->CreateImageSource(texture.Get(), 5, source.Receive()), IFX_OK);
    IFXPtr<IFXTextureImage> second;
    EXPECT_EQ(manager->CreateImageSource(texture.Get(), 5, second.Receive()), IFX_E_NO_ROOM_FOR_SOURCE);
    // Kind 4 was refused for its kind while the slot was empty. Now the same call reports the full
    // slot, which shows that room is checked before kind. The next call shows that a null texture
    // is likewise noticed before the kind.
    EXPECT_EQ(manager->CreateOtherImageSource(texture.Get(), 4, second.Receive()), IFX_E_NO_ROOM_FOR_SOURCE);
    EXPECT_EQ(manager->CreateOtherImageSource(nullptr, 4, second.Receive()), IFX_E_NULL_TEXTURE);

    uint32_t count = 0;
    texture->GetImageSourceCount(&count);
    EXPECT_EQ(count, 1u);
    IFXPtr<IFXTextureImage> held;
    // With a single slot, 0 is the only valid index.
    EXPECT_EQ(texture->GetImageSource(1, held.Receive()), IFX_E_SOURCE_INDEX);
    EXPECT_EQ(texture->GetImageSource(0, nullptr), IFX_E_NULL_SOURCE_OUT);
    ASSERT_EQ(texture->GetImageSource(0, held.Receive()), IFX_OK);
    EXPECT_EQ(held.Get(), source.Get());
    EXPECT_EQ(texture->SetImageSource(1, source.Get()), IFX_E_SOURCE_INDEX);
    EXPECT_EQ(texture->SetImageSource(0, nullptr), IFX_E_NULL_SOURCE);
    // A filled slot is not overwritten, even with the source it already holds; it has to be
    // released first.
    EXPECT_EQ(texture->SetImageSource(0, source.Get()), IFX_E_SOURCE_PRESENT);
    // Releasing empties the slot but does not remove it: index 0 stays in range, and the error is
    // IFX_E_NO_SOURCE instead of IFX_E_SOURCE_INDEX.
    texture->ReleaseImageSources();
    EXPECT_EQ(texture->GetImageSource(0, held.Receive()), IFX_E_NO_SOURCE);
}

// Callers may address properties by bare number, so the ids, sizes, types and defaults are pinned
// here. Changing the order of the names would break such callers.
TEST(CIFXTextureObjectTest, PropertiesHaveFixedIdsSizesAndTypes) {
    IFXPtr<IFXTextureManager> manager = Manager();
    IFXPtr<IFXTextureObject> texture = Texture(manager.Get());
    IFXPtr<IFXPropertySet> properties;
    ASSERT_EQ(IFXQuery(texture.Get(), properties), IFX_OK);
    const char* names[] = {"width",   "height",    "animated", "format",       "magmode",          "minmode",
                           "mipmode", "moasource", "memberID", "renderformat", "keepDecompressed", "colour"};
    uint32_t ids[12];
    // An unknown name does not fail the lookup. The call returns IFX_OK and puts 0 in that name's
    // place, which cannot clash with a real id because those start at 1.
    ASSERT_EQ(properties->GetPropertyIds(names, 12, ids), IFX_OK);
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(ids[i], i + 1) << names[i];
    EXPECT_EQ(ids[11], 0u);
    uint32_t count = 0;
    properties->GetPropertyCount(&count);
    EXPECT_EQ(count, 11u);

    struct Case {
        uint32_t id, size, type, value;
    };
    // Columns are id, size in bytes, type and default value.
    const Case defaults[] = {{1, 4, 8, 0}, {4, 4, 8, 4}, {5, 4, 8, 1}, {8, 1, 6, 1}, {10, 1, 6, 0}, {11, 4, 1, 0}};
    for (const Case& c : defaults) {
        // The value starts at 0 because properties 8 and 10 are one byte long but are read into
        // four. Any byte the call leaves alone must already be zero for the comparison to hold.
        // The read also shows that a buffer larger than the property is accepted.
        uint32_t size = 0, type = 0, value = 0;
        properties->GetPropertySize(c.id, &size);
        properties->GetPropertyType(c.id, &type);
        EXPECT_EQ(properties->GetProperty(c.id, sizeof value, &value), IFX_OK);
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(value, c.value) << c.id;
    }
    // Property 1 takes four bytes, so two are refused rather than widened.
    const uint16_t two = 2;
    EXPECT_EQ(properties->SetProperty(1, sizeof two, &two), IFX_E_PROPERTY_SIZE);
    const uint32_t wide = 256;
    EXPECT_EQ(properties->SetProperty(99, sizeof wide, &wide), IFX_E_UNKNOWN_PROPERTY);
    EXPECT_EQ(properties->SetProperty(1, sizeof wide, &wide), IFX_OK);
    uint8_t tooSmall[2];
    EXPECT_EQ(properties->GetProperty(1, sizeof tooSmall, tooSmall), IFX_E_PROPERTY_SIZE);

    // The text property is set with 10 characters and no terminator, yet its reported size is 11:
    // reading adds the terminating zero. A 10-byte buffer is therefore refused, and one of 11
    // bytes gets a complete C string.
    const char member[] = "cube-front";
    ASSERT_EQ(properties->SetProperty(9, 10, member), IFX_OK);
    uint32_t size = 0;
    properties->GetPropertySize(9, &size);
    EXPECT_EQ(size, 11u);
    char back[11];
    EXPECT_EQ(properties->GetProperty(9, 10, back), IFX_E_PROPERTY_SIZE);
    ASSERT_EQ(properties->GetProperty(9, sizeof back, back), IFX_OK);
    EXPECT_STREQ(back, "cube-front");
    uint32_t id = 0;
    // Indexes count from 0 while ids count from 1, so the 11 properties have indexes 0 to 10, and
    // 11 is the first one out of range.
    EXPECT_EQ(properties->GetPropertyIdByIndex(11, &id), IFX_E_INVALID_RANGE);
}

// A texture and its image source are marked separately, each with a priority of its own: creating
// the source on the texture does not pass on the texture's 1024.
TEST(CIFXTextureObjectTest, TexturesComeAfterTheDefaultPriority) {
    IFXPtr<IFXTextureManager> manager = Manager();
    IFXPtr<IFXTextureObject> texture = Texture(manager.Get());
    IFXPtr<IFXTextureImage> source;
    ASSERT_EQ(manager->CreateImageSource(texture.Get(), 5, source.Receive()), IFX_OK);
    IFXPtr<IFXMarkable> markable;
    IFXQuery(texture.Get(), markable);
    EXPECT_EQ(markable->GetPriority(), 1024u);
    IFXQuery(source.Get(), markable);
    EXPECT_EQ(markable->GetPriority(), 256u);
}

// SetImage compares the declared size with width x height x format. The accepted case has to stay
// first in the table, because the checks after the loop expect its image to have survived all the
// refusals.
TEST(CIFXTextureImageSourceTest, ADeclaredSizeMustMatchTheImage) {
    IFXPtr<IFXTextureManager> manager = Manager();
    IFXPtr<IFXTextureObject> texture = Texture(manager.Get());
    IFXPtr<IFXTextureImage> source;
    ASSERT_EQ(manager->CreateImageSource(texture.Get(), 5, source.Receive()), IFX_OK);
    // 64 bytes cover the largest size declared by the small cases, so even a SetImage that took
    // one of them would not read past the buffer.
    const std::vector<uint8_t> pixels = Ramp(64);
    struct Case {
        uint32_t width, height;
        uint8_t format;
        uint32_t size;
        IFXResultCode rc;
    };
    // Apart from the two size mismatches, each refused case declares a size that agrees with the
    // 32-bit product, so the size alone cannot explain the refusal. 4x4x2 does give 32, and 65536
    // x 65536 wraps to 0. 40000 x 40000 x 3 is 4800000000, and taking away 2^32 leaves 505032704.
    // A comparison made in 32 bits would let both large images through.
    const Case cases[] = {
        {4, 4, 3, 48, IFX_OK},
        {4, 4, 3, 64, IFX_E_INVALID_RANGE},  // more bytes than the image holds
        {4, 4, 4, 48, IFX_E_INVALID_RANGE},  // fewer
        {4, 4, 2, 32, IFX_E_PIXEL_FORMAT},
        {0, 4, 3, 0, IFX_E_ZERO_IMAGE_SIZE},
        {65536, 65536, 1, 0, IFX_E_INVALID_RANGE},           // 2^32 bytes: beyond any 32-bit size
        {40000, 40000, 3, 505032704u, IFX_E_INVALID_RANGE},  // the 32-bit product wrapped
    };
    for (const Case& c : cases) {
        W3dImageDescriptor d = Describe("Texture Front", c.width, c.height, c.format);
        d.size = c.size;
        EXPECT_EQ(source->SetImage(&d, pixels.data()), c.rc) << c.width << "x" << c.height << "x" << int(c.format);
    }
    // The refusals left the first image in place.
    W3dImageDescriptor got;
    // GetImage allocates the buffer and the caller owns it, hence the IFXDeallocate after the
    // comparison.
    uint8_t* copy = nullptr;
    ASSERT_EQ(source->GetImage(&got, &copy), IFX_OK);
    EXPECT_EQ(got.width, 4u);
    EXPECT_EQ(got.size, 48u);
    EXPECT_EQ(got.name.ToString(), "Texture Front");
    EXPECT_EQ(std::memcmp(copy, pixels.data(), 48), 0);
    IFXDeallocate(copy);
    EXPECT_EQ(source->SetImage(nullptr, pixels.data()), IFX_E_INVALID_POINTER);
}

// Writing a shape property of the image source changes the stored image at once, so a later
// GetImage returns pixels that are already converted. The ids belong to the image source's own
// set: 3 is the one-byte format here, whereas the texture object has "animated" under that number.
TEST(CIFXTextureImageSourceTest, ChangingTheShapePropertiesConvertsThePixels) {
    IFXPtr<IFXTextureManager> manager = Manager();
    IFXPtr<IFXTextureObject> texture = Texture(manager.Get());
    IFXPtr<IFXTextureImage> source;
    ASSERT_EQ(manager->CreateImageSource(texture.Get(), 5, source.Receive()), IFX_OK);
    // Red, green, blue and white in a row.
    const uint8_t pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    W3dImageDescriptor d = Describe("Row", 4, 1, 3);
    ASSERT_EQ(source->SetImage(&d, pixels), IFX_OK);
    IFXPtr<IFXPropertySet> properties;
    ASSERT_EQ(IFXQuery(source.Get(), properties), IFX_OK);
    const uint8_t grey = 1;
    // The image turns grey first, at its full width of four pixels, and is then narrowed to two.
    ASSERT_EQ(properties->SetProperty(3, sizeof grey, &grey), IFX_OK);
    const uint32_t two = 2;
    ASSERT_EQ(properties->SetProperty(1, sizeof two, &two), IFX_OK);
    W3dImageDescriptor got;
    uint8_t* copy = nullptr;
    ASSERT_EQ(source->GetImage(&got, &copy), IFX_OK);
    EXPECT_EQ(got.format, 1u);
    EXPECT_EQ(got.width, 2u);
    ASSERT_EQ(got.size, 2u);
    // Every other pixel, as luminance: red and blue.
    EXPECT_EQ(copy[0], 76);
    // Red becomes 255 x 0.299, about 76, and blue 255 x 0.114, about 29. Halving the width keeps
    // pixels 0 and 2; an average of neighbours would have mixed in green and white.
    EXPECT_EQ(copy[1], 29);
    IFXDeallocate(copy);
    // Property 4 still reads 4, the width given to SetImage, although the current width is now 2.
    uint32_t original = 0;
    properties->GetProperty(4, sizeof original, &original);
    EXPECT_EQ(original, 4u);
}

// A texture with an image source on core services whose tools are the fakes.
struct TextureFixture : ::testing::Test {
    // The creator is set before Initialize, so that the services already have it when they set
    // themselves up. The image source has a creator of its own and needs the same function. If an
    // ASSERT fails here, gtest skips the test body, so the tests can rely on these members being
    // set.
    void SetUp() override {
        ASSERT_EQ(IFXCreate(CLSID_CIFXCoreServices, services), IFX_OK);
        static_cast<CIFXCoreServices*>(services.Get())->SetComponentCreator(creator.Function());
        ASSERT_EQ(services->Initialize(), IFX_OK);
        manager = Manager();
        texture = Texture(manager.Get());
        ASSERT_EQ(manager->CreateImageSource(texture.Get(), 5, source.Receive()), IFX_OK);
        concrete = static_cast<CIFXTextureImageSource*>(source.Get());
        concrete->SetComponentCreator(creator.Function());
    }
    // Reads one full round of blocks as text. The block is taken before the result code is
    // examined, because the call that answers IFX_W_LAST_BLOCK may carry a block too; testing the
    // code first would lose it. Any other code than that warning ends the loop as a failure.
    std::vector<std::string> DrainBlocks() {
        IFXPtr<IFXBlockSource> blocks;
        EXPECT_EQ(IFXQuery(source.Get(), blocks), IFX_OK);
        std::vector<std::string> texts;
        for (;;) {
            IFXPtr<IFXDataBlock> block;
            const IFXResultCode rc = blocks->GetNextBlock(block.Receive());
            if (block) texts.push_back(BlockText(block.Get()));
            if (rc != IFX_OK) {
                EXPECT_EQ(rc, IFX_W_LAST_BLOCK);
                break;
            }
        }
        return texts;
    }

    // Declared first and so destroyed last: the creator outlives the pointers to the services and
    // the source that were given its function.
    FakeCreator creator;
    IFXPtr<IFXCoreServices> services;
    IFXPtr<IFXTextureManager> manager;
    IFXPtr<IFXTextureObject> texture;
    IFXPtr<IFXTextureImage> source;
    // A plain pointer to the object that source refers to, for calls that are not on the
    // interface. It keeps nothing alive.
    CIFXTextureImageSource* concrete = nullptr;
};

TEST_F(TextureFixture, CompressingCodesOnceAndDropsTheRawPixels) {
    IFXPtr<IFXServicesInit> init;
    ASSERT_EQ(IFXQuery(source.Get(), init), IFX_OK);
    // Compressing needs the core services, so it is refused until the source has been initialised.
    EXPECT_EQ(source->SetCompressed(1), IFX_E_NOT_INITIALIZED);
    ASSERT_EQ(init->Initialize(services.Get()), IFX_OK);
    EXPECT_EQ(init->Initialize(services.Get()), IFX_E_ALREADY_INITIALIZED);
    const std::vector<uint8_t> pixels = Ramp(2 * 3 * 3);
    W3dImageDescriptor d = Describe("Texture Front", 2, 3, 3);
    ASSERT_EQ(source->SetImage(&d, pixels.data()), IFX_OK);
    // The counter is static and shared by all tests in the process, so it has to be reset before
    // it can be compared.
    FakeImageTools::compressions = 0;
    ASSERT_EQ(source->SetCompressed(1), IFX_OK);
    EXPECT_EQ(FakeImageTools::compressions, 1);
    uint32_t compressed = 0;
    source->IsCompressed(&compressed);
    EXPECT_EQ(compressed, 1u);
    // What is kept of the raw pixels is a single grey one.
    IFXTextureMap* map = concrete->GetTextureMap();
    uint32_t width = 0, height = 0, format = 0;
    map->GetWidth(&width);
    map->GetHeight(&height);
    map->GetFormat(&format);
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(height, 1u);
    EXPECT_EQ(format, 1u);
    // The image comes back from the coded blocks, and the source stays compressed.
    W3dImageDescriptor out;
    uint8_t* copy = nullptr;
    ASSERT_EQ(source->GetImage(&out, &copy), IFX_OK);
    // The pixels match exactly because the fake tools keep them as they are in the second block;
    // real JPEG coding would only come close.
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + out.size), pixels);
    EXPECT_EQ(out.name.ToString(), "Texture Front");
    // Checks both dimensions at once: 2 x 10 + 3 is 23, while swapped sides would give 32.
    EXPECT_EQ(out.width * 10 + out.height, 23u);
    IFXDeallocate(copy);
    // The width is read again to show that GetImage decoded into the caller's buffer and did not
    // restore the full image in the texture map.
    map->GetWidth(&width);
    EXPECT_EQ(width, 1u);

    // Every write of the file gets the same blocks, coded once.
    const std::vector<std::string> first = DrainBlocks();
    // Draining a second time starts again from the first block, so a scene can be written
    // repeatedly without coding its textures anew.
    const std::vector<std::string> second = DrainBlocks();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "Texture Front 2x3x3");
    EXPECT_EQ(first[1], std::string(pixels.begin(), pixels.end()));
    EXPECT_EQ(second, first);
    // Still one coding, after a GetImage and two complete rounds of blocks.
    EXPECT_EQ(FakeImageTools::compressions, 1);
    uint32_t done = 0;
    IFXPtr<IFXBlockSource> blocks;
    IFXQuery(source.Get(), blocks);
    EXPECT_EQ(blocks->IsDone(&done), IFX_OK);
    EXPECT_EQ(done, 1u);
}

// Blocks kept from an earlier write must not outlive the image they were coded from: after the
// second SetImage the drain has to show B and its pixel, not A.
TEST_F(TextureFixture, WithoutCompressingEachNewImageIsCodedForTheNextWrite) {
    IFXPtr<IFXServicesInit> init;
    IFXQuery(source.Get(), init);
    ASSERT_EQ(init->Initialize(services.Get()), IFX_OK);
    W3dImageDescriptor d = Describe("A", 1, 1, 1);
    const uint8_t grey = 200;
    ASSERT_EQ(source->SetImage(&d, &grey), IFX_OK);
    // Not compressed: the blocks are coded straight for the write.
    std::vector<std::string> blocks = DrainBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "A 1x1x1");
    const uint8_t darker = 20;
    // Only the name changes; the descriptor's size of 1 still fits the 1x1 grey image.
    d.name.Assign("B");
    ASSERT_EQ(source->SetImage(&d, &darker), IFX_OK);
    blocks = DrainBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "B 1x1x1");
    EXPECT_EQ(blocks[1], std::string(1, static_cast<char>(darker)));
}

TEST_F(TextureFixture, AnExportsSceneReleasedInItsOrderLeavesNothingBehind) {
    // The export names the texture in the scene graph of the core services and initialises its
    // image source on the same core services; releasing the root first must free everything.
    IFXPtr<IFXSceneGraph> sceneGraph;
    ASSERT_EQ(services->GetSceneGraph(IFXSceneGraph::kIID, sceneGraph.ReceiveAny()), IFX_OK);
    IFXPtr<IFXPalette> textures = PaletteOf(sceneGraph.Get(), IFX_PALETTE_TEXTURE);
    IFXPtr<IFXMarkable> markable;
    IFXQuery(texture.Get(), markable);
    markable->SetSceneGraph(sceneGraph.Get());
    IFXPtr<IFXServicesInit> init;
    IFXQuery(source.Get(), init);
    ASSERT_EQ(init->Initialize(services.Get()), IFX_OK);
    const std::vector<uint8_t> pixels = Ramp(12);
    W3dImageDescriptor d = Describe("Texture Front", 2, 2, 3);
    ASSERT_EQ(source->SetImage(&d, pixels.data()), IFX_OK);
    ASSERT_EQ(source->SetCompressed(1), IFX_OK);
    uint32_t id = 0;
    ASSERT_EQ(textures->AddName("Texture Front", &id), IFX_OK);
    ASSERT_EQ(textures->SetResource(id, texture.Get()), IFX_OK);
    // After these four releases the test still holds the scene graph, its palette and the
    // interfaces queried above. The texture has to remain reachable through the palette, and its
    // image source through the texture.
    source = nullptr;
    texture = nullptr;
    manager = nullptr;
    services = nullptr;
    // The scene graph, kept by the caller, still writes the texture's blocks.
    IFXPtr<IFXTextureObject> named;
    ASSERT_EQ(IFXGetResourceAs(textures.Get(), id, named), IFX_OK);
    IFXPtr<IFXTextureImage> image;
    ASSERT_EQ(named->GetImageSource(0, image.Receive()), IFX_OK);
    IFXPtr<IFXBlockSource> blocks;
    ASSERT_EQ(IFXQuery(image.Get(), blocks), IFX_OK);
    IFXPtr<IFXDataBlock> block;
    // One block is taken and more follow, so the result is IFX_OK and not the last-block warning.
    EXPECT_EQ(blocks->GetNextBlock(block.Receive()), IFX_OK);
}

// With the real image tools: once compressed, the image comes back from its JPEG and zlib blocks in
// the layout it was given (bottom row first, red first), grey and alpha exactly, colour closely;
// switching compression off puts it back into the texture map, and the blocks stay those written.
TEST(CIFXTextureImageSourceTest, ACompressedImageIsDecodedFromItsBlocks) {
    // No component creator is set in this test, so the services use their own tools. Each format
    // gets new services and a new source, so no coded blocks carry over from one round to the
    // next.
    for (uint8_t format : {uint8_t{1}, uint8_t{3}, uint8_t{4}}) {
        SCOPED_TRACE(int{format});
        IFXPtr<IFXCoreServices> services;
        ASSERT_EQ(IFXCreate(CLSID_CIFXCoreServices, services), IFX_OK);
        ASSERT_EQ(services->Initialize(), IFX_OK);
        IFXPtr<IFXTextureManager> manager = Manager();
        IFXPtr<IFXTextureObject> texture = Texture(manager.Get());
        IFXPtr<IFXTextureImage> source;
        ASSERT_EQ(manager->CreateImageSource(texture.Get(), 5, source.Receive()), IFX_OK);
        IFXPtr<IFXServicesInit> init;
        IFXQuery(source.Get(), init);
        ASSERT_EQ(init->Initialize(services.Get()), IFX_OK);
        // Smooth ramps in each channel, and an alpha that differs from pixel to pixel.
        const uint32_t width = 24, height = 16;
        std::vector<uint8_t> pixels(size_t{width} * height * format);
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(size_t{row} * width + x) * format];
                // The largest values are 10 x 23 = 230 and 15 x 15 = 225, so the colour ramps
                // never wrap and JPEG meets no sharp edges. Alpha does wrap, for instance 9 x 31 =
                // 279 becomes 23 in row 0, which is harmless because alpha has to come back
                // exactly.
                p[0] = static_cast<uint8_t>(10 * x);
                if (format >= 3) p[1] = static_cast<uint8_t>(15 * row), p[2] = 60;
                if (format == 4) p[3] = static_cast<uint8_t>(x * 31 + row);
            }
        W3dImageDescriptor d = Describe("Texture Top", width, height, format);
        // Replaces the 75 from Describe: the higher quality keeps colours within the tolerance
        // below, and the unusual value shows that the quality is returned with the image.
        d.quality = 95;
        ASSERT_EQ(source->SetImage(&d, pixels.data()), IFX_OK);
        ASSERT_EQ(source->SetCompressed(1), IFX_OK);
        IFXPtr<IFXBlockSource> blocks;
        IFXQuery(source.Get(), blocks);
        const auto drain = [&] {
            std::vector<std::string> texts;
            for (IFXResultCode rc = IFX_OK; rc == IFX_OK;) {
                IFXPtr<IFXDataBlock> block;
                rc = blocks->GetNextBlock(block.Receive());
                if (block) texts.push_back(BlockText(block.Get()));
            }
            return texts;
        };
        // Taken before any decoding, as the reference for the comparison at the end.
        const std::vector<std::string> written = drain();

        // An ASSERT in here leaves only the lambda, not the test. Its size checks protect the
        // loop, which reads pixels.size() bytes from copy.
        const auto expectImage = [&](const W3dImageDescriptor& out, const uint8_t* copy) {
            ASSERT_EQ(out.width, width);
            ASSERT_EQ(out.height, height);
            ASSERT_EQ(out.format, format);
            ASSERT_EQ(out.size, pixels.size());
            EXPECT_EQ(out.quality, 95);
            EXPECT_EQ(out.name.ToString(), "Texture Top");
            for (size_t i = 0; i < pixels.size(); ++i) {
                // Grey bytes and every fourth byte of format 4, the alpha, must match exactly;
                // colour bytes may differ by up to 12.
                const bool exact = format == 1 || (format == 4 && i % 4 == 3);
                ASSERT_NEAR(copy[i], pixels[i], exact ? 0 : 12) << "byte " << i;
            }
        };
        W3dImageDescriptor out;
        uint8_t* copy = nullptr;
        ASSERT_EQ(source->GetImage(&out, &copy), IFX_OK);
        expectImage(out, copy);
        IFXDeallocate(copy);

        ASSERT_EQ(source->SetCompressed(0), IFX_OK);
        uint32_t mapWidth = 0;
        static_cast<CIFXTextureImageSource*>(source.Get())->GetTextureMap()->GetWidth(&mapWidth);
        // The map is back at 24 pixels wide, not the single pixel left by compressing.
        EXPECT_EQ(mapWidth, width);
        W3dImageDescriptor again;
        ASSERT_EQ(source->GetImage(&again, &copy), IFX_OK);
        expectImage(again, copy);
        IFXDeallocate(copy);
        // Coding the decoded pixels again could give different JPEG bytes, so equality shows that
        // the first blocks were kept.
        EXPECT_EQ(drain(), written);
    }
}

}  // namespace
