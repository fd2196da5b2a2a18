#include "image/CqdLoaderRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "core/CqdAtomicFile.h"

namespace {

// A loader for test files that start with its two-letter tag; the rest of the file is one byte
// per pixel of a 4 x 3 gray8 image.
class TagLoader : public CpqdLoader {
public:
    TagLoader(const char* tag, bool loadFails, std::vector<std::string>* log)
        : m_tag(tag), m_fails(loadFails), m_log(log) {}

    bool Probe(std::FILE*, const uint8_t* header, const std::string&) override {
        m_log->push_back(std::string("probe ") + m_tag);
        std::memcpy(m_lastHeader, header, kHeaderSize);
        return std::memcmp(header, m_tag, 2) == 0;
    }
    std::unique_ptr<CqdImage> Load(std::FILE* stream) override {
        m_log->push_back(std::string("load ") + m_tag);
        if (m_fails) return nullptr;
        std::fseek(stream, 2, SEEK_SET);
        auto image = std::make_unique<CqdImageGray8>(4, 3);
        for (int y = 0; y < 3; ++y)
            if (std::fread(image->rows[y], 1, 4, stream) != 4) return nullptr;
        return image;
    }

    uint8_t m_lastHeader[kHeaderSize];

private:
    const char* m_tag;
    bool m_fails;
    std::vector<std::string>* m_log;
};

struct Fixture {
    std::vector<std::string> log;
    TagLoader* first;
    TagLoader* second;
    std::unique_ptr<CqdLoaderRegistry> registry;

    explicit Fixture(bool firstFails = false) {
        auto a = std::make_unique<TagLoader>("AB", firstFails, &log);
        auto b = std::make_unique<TagLoader>("AB", false, &log);
        first = a.get();
        second = b.get();
        std::vector<std::unique_ptr<CpqdLoader>> loaders;
        loaders.push_back(std::move(a));
        loaders.push_back(std::move(b));
        registry = std::make_unique<CqdLoaderRegistry>(std::move(loaders));
    }
};

std::vector<uint8_t> TagFile() {
    std::vector<uint8_t> bytes = {'A', 'B'};
    for (int i = 0; i < 12; ++i) bytes.push_back(uint8_t(10 * i));
    return bytes;
}

TEST(CqdLoaderRegistry, NoNameOrNoFileGivesNullWithoutProbing) {
    Fixture f;
    ScratchDir dir;
    EXPECT_EQ(f.registry->Load(""), nullptr);
    EXPECT_EQ(f.registry->Load(dir / "missing.img"), nullptr);
    EXPECT_EQ(f.registry->LoadRegion(dir / "missing.img", 0, 0, 1, 1), nullptr);
    EXPECT_TRUE(f.log.empty());
}

TEST(CqdLoaderRegistry, ShortFileIsProbedWithZerosPastItsEnd) {
    Fixture f;
    ScratchDir dir;
    WriteBytes(dir / "short", {'X', 'Y', 'Z'});
    EXPECT_EQ(f.registry->Load(dir / "short"), nullptr);
    EXPECT_EQ(f.log, (std::vector<std::string>{"probe AB", "probe AB"}));
    EXPECT_EQ(f.first->m_lastHeader[2], 'Z');
    for (int i = 3; i < CpqdLoader::kHeaderSize; ++i) ASSERT_EQ(f.first->m_lastHeader[i], 0) << i;
}

TEST(CqdLoaderRegistry, FirstAcceptingLoaderReadsTheFile) {
    Fixture f;
    ScratchDir dir;
    WriteBytes(dir / "a.ab", TagFile());
    auto image = f.registry->Load(dir / "a.ab");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(f.log, (std::vector<std::string>{"probe AB", "load AB"}));
    EXPECT_EQ(image->rows[2][3], 110);
}

TEST(CqdLoaderRegistry, AFailingAcceptorEndsTheLoad) {
    Fixture f(/*firstFails=*/true);
    ScratchDir dir;
    WriteBytes(dir / "a.ab", TagFile());
    EXPECT_EQ(f.registry->Load(dir / "a.ab"), nullptr);
    EXPECT_EQ(f.log, (std::vector<std::string>{"probe AB", "load AB"}));
}

TEST(CqdLoaderRegistry, BaseRegionLoadCropsTheWholeImage) {
    Fixture f;
    ScratchDir dir;
    WriteBytes(dir / "a.ab", TagFile());
    auto region = f.registry->LoadRegion(dir / "a.ab", 1, 1, 2, 2);
    ASSERT_NE(region, nullptr);
    ASSERT_EQ(region->width, 2);
    EXPECT_EQ(region->rows[0][0], 50);
    EXPECT_EQ(region->rows[1][1], 100);
    // Outside the image: the empty image of a failed crop, not null.
    auto outside = f.registry->LoadRegion(dir / "a.ab", 3, 0, 2, 1);
    ASSERT_NE(outside, nullptr);
    EXPECT_TRUE(outside->IsEmpty());
}

TEST(CqdLoaderRegistry, LoaderExceptionsStayInsideTheLoad) {
    struct Throwing : CpqdLoader {
        bool Probe(std::FILE*, const uint8_t*, const std::string&) override { return true; }
        std::unique_ptr<CqdImage> Load(std::FILE*) override { throw std::bad_alloc(); }
    };
    std::vector<std::unique_ptr<CpqdLoader>> loaders;
    loaders.push_back(std::make_unique<Throwing>());
    CqdLoaderRegistry registry(std::move(loaders));
    ScratchDir dir;
    WriteBytes(dir / "any", {1, 2, 3});
    EXPECT_EQ(registry.Load(dir / "any"), nullptr);
}

TEST(CpqdLoader, SizeAllowedKeepsHeadersFromAskingForAbsurdMemory) {
    EXPECT_TRUE(CpqdLoader::SizeAllowed(1, 1));
    EXPECT_TRUE(CpqdLoader::SizeAllowed(60000, 10000));
    EXPECT_FALSE(CpqdLoader::SizeAllowed(0, 10));
    EXPECT_FALSE(CpqdLoader::SizeAllowed(10, -1));
    EXPECT_FALSE(CpqdLoader::SizeAllowed(int64_t{1} << 21, 1));
    EXPECT_FALSE(CpqdLoader::SizeAllowed(65500, 65500));
}

TEST(CqdAtomicFile, ReplacesTheTargetOnlyOnCommit) {
    ScratchDir dir;
    const std::string target = dir / "out.bin";
    WriteBytes(target, {1, 2, 3});
    {
        CqdAtomicFile file(target);
        ASSERT_TRUE(file.IsReady());
        WriteBytes(file.TempName(), {9});
        // Given up: the old content stays and the temporary goes.
    }
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.bin"});
    {
        CqdAtomicFile file(target);
        WriteBytes(file.TempName(), {9});
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>{9});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.bin"});
}

TEST(CqdAtomicFile, MissingFolderIsNotReady) {
    ScratchDir dir;
    CqdAtomicFile file(dir / "no/such/folder/out.bin");
    EXPECT_FALSE(file.IsReady());
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(CqdAtomicFile("").IsReady());
}

}  // namespace

// Files of every format the registry reads, written by ImageMagick (see tests/data/README.md),
// asked for rectangles with no width or no height: loaders with region readers of their own
// must not touch rows of an image that has none.
TEST(CqdLoaderRegistryRegions, AnEmptyRectangleGivesNoPixelsInEveryFormat) {
    const char* files[] = {"rgb.tga", "rle.tga", "rgb.sgi", "rle.sgi", "rgb.ppm",
                           "rgb.jpg", "rgb.png", "rgb.tif", "rgb.bmp"};
    struct Rectangle {
        const char* name;
        int x, y, w, h;
    };
    const Rectangle rectangles[] = {{"no width", 1, 1, 0, 2}, {"no height", 1, 1, 2, 0}, {"nothing", 0, 0, 0, 0}};
    for (const char* file : files) {
        const std::string path = std::string(MV_TEST_DATA_DIR) + "/" + file;
        ASSERT_NE(CqdLoaderRegistry::Instance().Load(path), nullptr) << file;
        for (const Rectangle& r : rectangles) {
            auto region = CqdLoaderRegistry::Instance().LoadRegion(path, r.x, r.y, r.w, r.h);
            if (region) {
                EXPECT_EQ(int64_t(region->width) * region->height, 0) << file << ", " << r.name;
            }
        }
    }
}
