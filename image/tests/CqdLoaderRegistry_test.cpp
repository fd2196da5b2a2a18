#include "image/CqdLoaderRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "FileFormatTestSupport.h"
#include "core/CqdAtomicFile.h"
#include "core/CqdDiagnostics.h"
#include "image/CqdImageSaver.h"

namespace {

// A loader for test files that start with its two-letter tag; the rest of the file is one byte
// per pixel of a 4 x 3 gray8 image. It records what it was shown, as a test's own loader may.
class TagLoader : public CpqdLoader {
public:
    TagLoader(const char* tag, bool loadFails, std::vector<std::string>* log)
        : m_tag(tag), m_fails(loadFails), m_log(log) {}

    bool Probe(const Sniff& sniff) const override {
        m_log->push_back(std::string("probe ") + m_tag);
        std::memcpy(lastHeader, sniff.header, kHeaderSize);
        std::memcpy(lastTail, sniff.tail, kTailSize);
        lastSize = sniff.size;
        return std::memcmp(sniff.header, m_tag, 2) == 0;
    }
    std::unique_ptr<CqdImage> Load(CqdLoadFile& file) const override {
        m_log->push_back(std::string("load ") + m_tag);
        if (m_fails) return file.Fail("the tag loader was told to fail");
        std::fseek(file.stream, 2, SEEK_SET);
        auto image = std::make_unique<CqdImageGray8>(4, 3);
        for (int y = 0; y < 3; ++y)
            if (std::fread(image->rows[y], 1, 4, file.stream) != 4) return file.Fail(kTruncated);
        return image;
    }

    mutable uint8_t lastHeader[kHeaderSize];
    mutable uint8_t lastTail[kTailSize];
    mutable int64_t lastSize = 0;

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
    std::string why;
    EXPECT_EQ(f.registry->Load("", &why), nullptr);
    EXPECT_EQ(why, "no file name");
    EXPECT_EQ(f.registry->Load(dir / "missing.img", &why), nullptr);
    EXPECT_EQ(why, "the file cannot be opened: No such file or directory");
    EXPECT_EQ(f.registry->LoadRegion(dir / "missing.img", 0, 0, 1, 1), nullptr);
    // Nothing but a regular file is opened: a pipe nobody writes to would hold the load forever.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* why;
    } others[] = {
        {dir.Path(), "the file cannot be opened: it is a directory, not a file"},
        {dir / "pipe", "the file cannot be opened: it is a named pipe, not a file"},
        {"/dev/zero", "the file cannot be opened: it is a device, not a file"},
    };
    for (const auto& other : others) {
        EXPECT_EQ(f.registry->Load(other.path, &why), nullptr) << other.path;
        EXPECT_EQ(why, other.why);
        EXPECT_EQ(f.registry->LoadRegion(other.path, 0, 0, 1, 1, &why), nullptr) << other.path;
        EXPECT_EQ(why, other.why);
    }
    EXPECT_TRUE(f.log.empty());
}

// Probes decide from bytes read once: the start of the file (zeros past the end of a short one),
// its last bytes (zeros when it is shorter than those) and its size.
TEST(CqdLoaderRegistry, ProbesSeeTheStartTheEndAndTheSizeOfTheFile) {
    Fixture f;
    ScratchDir dir;
    WriteBytes(dir / "short", {'X', 'Y', 'Z'});
    std::string why;
    EXPECT_EQ(f.registry->Load(dir / "short", &why), nullptr);
    EXPECT_EQ(why, "no loader recognises the file's format");
    EXPECT_EQ(f.log, (std::vector<std::string>{"probe AB", "probe AB"}));
    EXPECT_EQ(f.first->lastHeader[2], 'Z');
    for (int i = 3; i < CpqdLoader::kHeaderSize; ++i) ASSERT_EQ(f.first->lastHeader[i], 0) << i;
    for (int i = 0; i < CpqdLoader::kTailSize; ++i) ASSERT_EQ(f.first->lastTail[i], 0) << i;
    EXPECT_EQ(f.first->lastSize, 3);

    // A file just long enough for its tail, and one whose tail lies past the header.
    for (size_t size : {size_t(CpqdLoader::kTailSize), size_t(1000)}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 1);
        WriteBytes(dir / "long", bytes);
        f.registry->Load(dir / "long");
        EXPECT_EQ(f.first->lastSize, int64_t(size));
        EXPECT_EQ(std::vector<uint8_t>(f.first->lastTail, f.first->lastTail + CpqdLoader::kTailSize),
                  std::vector<uint8_t>(bytes.end() - CpqdLoader::kTailSize, bytes.end()))
            << size;
    }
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

TEST(CqdLoaderRegistry, AFailingAcceptorEndsTheLoadWithItsReason) {
    Fixture f(/*firstFails=*/true);
    ScratchDir dir;
    WriteBytes(dir / "a.ab", TagFile());
    std::string why = "left from before";
    EXPECT_EQ(f.registry->Load(dir / "a.ab", &why), nullptr);
    EXPECT_EQ(f.log, (std::vector<std::string>{"probe AB", "load AB"}));
    EXPECT_EQ(why, "the tag loader was told to fail");

    Fixture good;
    EXPECT_NE(good.registry->Load(dir / "a.ab", &why), nullptr);
    EXPECT_EQ(why, "");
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

// A loader without a header reader of its own is asked for the whole picture, which is measured.
TEST(CqdLoaderRegistry, BaseHeaderReadLoadsAndMeasures) {
    ScratchDir dir;
    WriteBytes(dir / "a.ab", TagFile());
    Fixture f;
    CqdImageInfo info;
    std::string why = "left from before";
    ASSERT_TRUE(f.registry->ReadInfo(dir / "a.ab", info, &why));
    EXPECT_EQ(f.log, (std::vector<std::string>{"probe AB", "load AB"}));
    EXPECT_EQ(why, "");
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.type, ImageTypeGray8);

    Fixture failing(/*firstFails=*/true);
    EXPECT_FALSE(failing.registry->ReadInfo(dir / "a.ab", info, &why));
    EXPECT_EQ(why, "the tag loader was told to fail");
    EXPECT_FALSE(f.registry->ReadInfo(dir / "none", info, &why));
    EXPECT_THAT(why, testing::StartsWith("the file cannot be opened: "));
}

TEST(CqdLoaderRegistry, LoaderExceptionsStayInsideTheLoad) {
    struct Throwing : CpqdLoader {
        bool Probe(const Sniff&) const override { return true; }
        std::unique_ptr<CqdImage> Load(CqdLoadFile&) const override { throw std::bad_alloc(); }
    };
    std::vector<std::unique_ptr<CpqdLoader>> loaders;
    loaders.push_back(std::make_unique<Throwing>());
    CqdLoaderRegistry registry(std::move(loaders));
    ScratchDir dir;
    WriteBytes(dir / "any", {1, 2, 3});
    std::string why;
    EXPECT_EQ(registry.Load(dir / "any", &why), nullptr);
    EXPECT_EQ(why, "not enough memory to load the picture");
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
        // A writer that names its files by extension gets a temporary that ends in it.
        CqdAtomicFile file(target, ".mov");
        ASSERT_TRUE(file.IsReady());
        EXPECT_EQ(file.TempName().substr(file.TempName().size() - 4), ".mov");
        EXPECT_EQ(file.TempName().rfind(std::string(dir / ".out.bin."), 0), 0u) << file.TempName();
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
            ASSERT_NE(region, nullptr) << file << ", " << r.name;
            EXPECT_EQ(int64_t(region->width) * region->height, 0) << file << ", " << r.name;
        }
    }
}

// Every format the system writes, in every pixel type it keeps, files other tools wrote and a file
// only the platform's importer reads: the header read tells the size and type the load gives.
TEST(CqdLoaderRegistry, HeaderReadTellsWhatEveryFormatLoadsAs) {
    ScratchDir dir;
    std::vector<std::string> names;
    const ImageTypeCode types[] = {ImageTypeGray8,  ImageTypeRGB8,  ImageTypeRGBA8,
                                   ImageTypeGray16, ImageTypeRGB16, ImageTypeRGBA16};
    for (int format = ImageFormatIFF; format <= ImageFormatTIFF; ++format)
        for (ImageTypeCode type : types) {
            const std::string name = dir / ("t" + std::to_string(type) + std::string(ImageFormatExtension(format)));
            if (CreateImageSaver(format)->Save(*MakePattern(type, 29, 17), name)) names.push_back(name);
        }
    for (const char* file :
         {"rgb.tga", "rle.tga", "rgb.sgi", "rle.sgi", "rgb.ppm", "rgb.jpg", "rgb.png", "rgb.tif", "rgb.bmp"})
        names.push_back(std::string(MV_TEST_DATA_DIR) + "/" + file);
    WriteNetpbm(*MakePattern(ImageTypeRGB8, 13, 11), dir / "in.ppm");
    ASSERT_TRUE(RunTool("convert " + (dir / "in.ppm") + " -colors 16 " + (dir / "p.gif")));
    names.push_back(dir / "p.gif");
    ASSERT_GE(names.size(), 40u);
    for (const std::string& name : names) {
        std::string why;
        const std::unique_ptr<CqdImage> loaded = CqdLoaderRegistry::Instance().Load(name, &why);
        ASSERT_NE(loaded, nullptr) << name << ": " << why;
        EXPECT_TRUE(HeaderTellsWhatLoads(name, *loaded)) << name;
    }
}

namespace {

// One picture in every format the system writes, plus files only the platform's importer reads and
// damaged ones, so that concurrent loads go through every loader and through failures.
struct MixedFiles {
    ScratchDir dir;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<CqdImage>> whole, regions;
    std::vector<std::string> reasons;

    MixedFiles() {
        auto picture = MakePattern(ImageTypeRGB8, 61, 37);
        for (int format = ImageFormatIFF; format <= ImageFormatTIFF; ++format) {
            auto saver = CreateImageSaver(format);
            const std::string name = dir / (std::string("p") + ImageFormatExtension(format));
            if (saver->Save(*picture, name)) names.push_back(name);
        }
        WriteNetpbm(*picture, dir / "in.ppm");
        if (RunTool("convert " + (dir / "in.ppm") + " -colors 16 " + (dir / "p.gif"))) names.push_back(dir / "p.gif");
        names.push_back(std::string(MV_TEST_DATA_DIR) + "/rgb.bmp");
        WriteBytes(dir / "text.txt", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
        names.push_back(dir / "text.txt");
        std::vector<uint8_t> cut = ReadBytes(dir / "p.tif");
        cut.resize(cut.size() / 2);
        WriteBytes(dir / "cut.tif", cut);
        names.push_back(dir / "cut.tif");
        cut = ReadBytes(dir / "p.jpg");
        cut.resize(cut.size() / 2);
        WriteBytes(dir / "cut.jpg", cut);
        names.push_back(dir / "cut.jpg");
        // What one thread alone reads.
        for (const std::string& name : names) {
            std::string why;
            whole.push_back(CqdLoaderRegistry::Instance().Load(name, &why));
            regions.push_back(CqdLoaderRegistry::Instance().LoadRegion(name, 7, 5, 20, 11));
            reasons.push_back(why);
        }
    }
};

bool Same(const std::unique_ptr<CqdImage>& a, const std::unique_ptr<CqdImage>& b) {
    if (!a || !b) return !a && !b;
    return bool(SamePixels(*a, *b));
}

}  // namespace

// Loads share nothing but the stateless loaders: eight threads reading every format at once (each
// in its own order, whole and in part) get what one thread alone gets, pixels and reasons alike.
// Run under ThreadSanitizer, this is also the race check of the loaders and the libraries below.
TEST(CqdLoaderRegistryThreads, EightThreadsLoadingMixedFormatsGetWhatOneThreadGets) {
    MixedFiles files;
    ASSERT_GE(files.names.size(), 12u);
    for (size_t i = 0; i < 10; ++i) ASSERT_NE(files.whole[i], nullptr) << files.names[i] << ": " << files.reasons[i];
    for (size_t i = 10; i < files.names.size(); ++i) ASSERT_FALSE(files.reasons[i].empty()) << files.names[i];

    constexpr int kThreads = 8;
    std::atomic<int> loads{0}, mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const size_t count = files.names.size();
            for (int round = 0; round < 3; ++round)
                for (size_t k = 0; k < count; ++k) {
                    const size_t i = (k * size_t(2 * t + 1) + size_t(t)) % count;
                    std::string why;
                    auto whole = CqdLoaderRegistry::Instance().Load(files.names[i], &why);
                    auto region = CqdLoaderRegistry::Instance().LoadRegion(files.names[i], 7, 5, 20, 11);
                    if (!Same(whole, files.whole[i]) || !Same(region, files.regions[i]) || why != files.reasons[i])
                        ++mismatches;
                    ++loads;
                }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(loads.load(), kThreads * 3 * int(files.names.size()));
    EXPECT_EQ(mismatches.load(), 0);
}

// Headers of a few bytes claiming pictures of hundreds of megabytes: each load stops at the
// first row the file cannot supply, before the picture is made, with the reason. (Made whole,
// these took seconds and gigabytes; the JPEG one even loaded, its rows padded with grey.)
TEST(CqdLoaderRegistry, PicturesLargerThanTheirFilesFailBeforeTheyAreMade) {
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        // One JPEG strip of 1.4 KB for 10000 x 11523 grey pixels.
        {"tiff-jpeg-strip-short-for-its-rows.tif",
         "the TIFF file ends before the picture does: strips are too short for their rows"},
        // One LZW strip of 1.5 KB for 40000 x 11523 RGB pixels.
        {"tiff-lzw-strip-short-for-its-rows.tif",
         "the TIFF file ends before the picture does: strips are too short for their rows"},
        // Deflate strips of 20000 x 11523 RGB 16-bit pixels, all lying past the end of the file.
        {"tiff-strips-past-the-end.tif", "the TIFF file ends before the picture does: strips are missing"},
        // Run-length 2053 x 64004 RGBA pixels whose scanline tables alone would take 2 MB.
        {"sgi-rle-tables-cut-short.sgi", "the SGI scanline tables are cut short"},
        // Verbatim 2053 x 64004 RGBA pixels in 400 bytes.
        {"sgi-verbatim-cut-short.sgi", "the file ends before the picture does"},
        // Run-length 65535 x 60 RGBA pixels whose scanlines all start past the end.
        {"sgi-rle-scanlines-past-the-end.sgi",
         "the file ends before the picture does: an SGI scanline lies past its end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(MV_SOURCE_DIR "/fuzz/corpus/image_loader/") + c.file;
        CqdDiagnosticCapture warnings;
        std::string why;
        EXPECT_EQ(CqdLoaderRegistry::Instance().Load(path, &why), nullptr);
        EXPECT_EQ(why, c.reason);
        EXPECT_EQ(CqdLoaderRegistry::Instance().LoadRegion(path, 0, 0, 16, 16, &why), nullptr);
        EXPECT_EQ(why, c.reason);
        CqdImageInfo info;
        EXPECT_FALSE(CqdLoaderRegistry::Instance().ReadInfo(path, info, &why));
        EXPECT_EQ(why, c.reason);
        EXPECT_TRUE(warnings.Text().empty()) << warnings.Text();
    }
}

// Every failure says what is wrong, in the words of the loader that found it or of its library.
TEST(CqdLoaderRegistry, FailedLoadsNameTheirReason) {
    ScratchDir dir;
    auto picture = MakePattern(ImageTypeRGB8, 30, 20);
    auto save = [&](int format, const std::string& name) {
        EXPECT_TRUE(CreateImageSaver(format)->Save(*picture, dir / name));
        return ReadBytes(dir / name);
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        return bytes;
    };
    auto patched = [](std::vector<uint8_t> bytes, size_t at, std::initializer_list<uint8_t> with) {
        std::copy(with.begin(), with.end(), bytes.begin() + long(at));
        return bytes;
    };
    const std::vector<uint8_t> sgi = save(ImageFormatSGI, "a.sgi"), pnm = save(ImageFormatPNM, "a.ppm");
    const std::vector<uint8_t> jpeg = save(ImageFormatJPEG, "a.jpg"), png = save(ImageFormatPNG, "a.png");
    const std::vector<uint8_t> tiff = save(ImageFormatTIFF, "a.tif"), tga = save(ImageFormatTGA, "a.tga");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // the whole reason, or with a trailing '*' its start
        bool headerReads;    // the damage lies in the pixel data, which the header read does not decode
    };
    const Case cases[] = {
        {"SGI cut in its pixels", cut(sgi, 1000), "the file ends before the picture does", false},
        {"SGI of 5 channels", patched(sgi, 10, {0, 5}),
         "an SGI layout that is not read (storage 0, 1 bytes a sample, dimension 3, 5 channels)", false},
        {"PNM of no width",
         {'P', '6', ' ', '0', ' ', '2', ' ', '2', '5', '5', '\n', 0, 0, 0},
         "the picture's size, 0 x 2 pixels, is outside what is loaded (1 to 1048576 pixels a side, at most "
         "1073741824 in all)",
         false},
        {"PNM cut in its pixels", cut(pnm, 100), "the file ends before the picture does", false},
        {"JPEG cut in its scan", cut(jpeg, jpeg.size() / 2), "JPEG: Premature end of JPEG file", false},
        {"JPEG cut before its end", cut(jpeg, jpeg.size() - 8), "JPEG: Premature end of JPEG file", true},
        {"JPEG without its frame", cut(jpeg, 20), "JPEG: *", false},
        {"PNG cut in its data", cut(png, png.size() / 2), "PNG: *", true},
        {"TIFF cut in its directory", cut(tiff, tiff.size() - 40), "TIFF: *", false},
        {"TGA colour map entries of 7 bits", patched(patched(tga, 1, {1, 1, 0, 0, 2, 0, 7}), 16, {8}),
         "a TGA colour map that is empty or of an entry size that is not read", false},
        {"TGA of 12-bit pixels", patched(tga, 16, {12}),
         "a TGA layout that is not read (image type 2, 12 bits a pixel)", false},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "bad", c.bytes);
        std::string why;
        CqdDiagnosticCapture warnings;  // the libraries' warnings about the file are no reason
        EXPECT_EQ(CqdLoaderRegistry::Instance().Load(dir / "bad", &why), nullptr) << c.name;
        const std::string reason = c.reason;
        if (reason.back() == '*')
            EXPECT_THAT(why, testing::StartsWith(reason.substr(0, reason.size() - 1))) << c.name;
        else
            EXPECT_EQ(why, reason) << c.name;
        CqdImageInfo info;
        std::string headerWhy;
        EXPECT_EQ(CqdLoaderRegistry::Instance().ReadInfo(dir / "bad", info, &headerWhy), c.headerReads) << c.name;
        if (!c.headerReads) {
            EXPECT_EQ(headerWhy, why) << c.name;
        }
        EXPECT_GT(why.size(), 6u) << c.name;
    }
    std::string why;
    EXPECT_EQ(CqdLoaderRegistry::Instance().LoadRegion(dir / "a.ppm", 25, 0, 10, 5, &why), nullptr);
    EXPECT_EQ(why, "the rectangle of 10 x 5 pixels at (25, 0) is not inside the 30 x 20 picture");
}
