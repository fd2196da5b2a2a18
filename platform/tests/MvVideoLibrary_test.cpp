/*
 * Checks that the video library is loaded at run time, on first use, and that a failed load
 * explains itself. The first test calls Load directly, in this process, with one library name
 * altered. The other two need a process that has mapped none of the libraries, so they work in
 * death tests: the child reads or writes a movie, prints what happened to standard error and
 * exits, and the parent matches that text against a pattern.
 */
#include "platform/MvVideoLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/MvAviReader.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace mvqt_test;
using namespace MvVideoLibrary;

// The video libraries mapped into this process, in loading order; "none" when none is.
std::string MappedVideoLibraries() {
    std::ifstream in("/proc/self/maps");
    const std::string maps{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string names;
    // This list fixes the order of the names in the result, whatever order the maps have. The
    // slash ties a match to the start of a file name, and a version suffix may follow it.
    for (const char* name : {"libavutil.so", "libswscale.so", "libavcodec.so", "libavformat.so"})
        if (maps.find(std::string("/") + name) != std::string::npos)
            names += (names.empty() ? "" : " ") + std::string(name);
    return names.empty() ? "none" : names;
}

// Compresses a small picture with the compressor that works through the video library.
OSErr CompressCinepakTile() {
    Picture picture(16, 16);
    PixMap map = picture.Map();
    int64_t capacity = 0;
    OSErr error =
        GetMaxCompressionSize(&map, map.bounds, 0, kCodecNormalQuality, kCinepakCodecType, nullptr, &capacity);
    if (error != kNoErr) return error;
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
    Handle description = NewHandle(0);
    error = FCompressImage(&map, map.bounds, 0, kCodecNormalQuality, kCinepakCodecType, nullptr, description,
                           buffer.data(), capacity);
    DisposeHandle(description);
    return error;
}

TEST(VideoLibrary, AFailedLoadNamesTheLibraryAndWhyAndALaterLoadStillWorks) {
    struct Case {
        const char* name;
        Library library;
        const char* soname;
        std::vector<std::string> inError;
    };
    const Case cases[] = {
        {"a library that is not installed",
         kAvcodec,
         "libavcodec.so.0.missing",
         {"the video library libavcodec.so.0.missing cannot be loaded: ", "cannot open shared object file"}},
        {"a library without the functions",
         kAvformat,
         "libz.so.1",
         {"the video library libz.so.1 has no function av_find_input_format: ",
          "undefined symbol: av_find_input_format"}},
    };
    for (const Case& c : cases) {
        Sonames sonames = BuiltSonames();
        // One name is replaced and the rest stay as built. libz.so.1 opens but lacks the function,
        // so that case fails at the symbol lookup and not at opening.
        sonames[c.library] = c.soname;
        std::string error;
        EXPECT_EQ(Load(sonames, error), nullptr) << c.name;
        for (const std::string& part : c.inError)
            EXPECT_NE(error.find(part), std::string::npos) << c.name << ": " << error;

        // Starts non-empty, so the check for an empty string proves that a successful Load clears
        // it.
        std::string none = "not cleared";
        const std::unique_ptr<Functions> good = Load(BuiltSonames(), none);
        ASSERT_NE(good, nullptr) << c.name << ": " << none;
        EXPECT_EQ(none, "") << c.name;
        const AVCodec* cinepak = good->avcodec_find_encoder(AV_CODEC_ID_CINEPAK);
        ASSERT_NE(cinepak, nullptr) << c.name;
        EXPECT_STREQ(cinepak->name, "cinepak") << c.name;
    }
}

// Each case runs in a fresh copy of this program, which starts with nothing of the video library
// whatever the other tests here have done.
class VideoLibraryInAFreshProcess : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        // This style starts the program again and runs the test up to its death test, so the child
        // goes through SetUp too and gets a folder of its own.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // Ends the copy once it has reported, leaving no scratch folder of its own behind.
    [[noreturn]] void ExitChild() {
        // _Exit skips destructors and TearDown, so the folder has to go here. Standard error is
        // unbuffered, so the report is already out.
        fs::remove_all(m_dir);
        std::_Exit(0);
    }
};

TEST_F(VideoLibraryInAFreshProcess, IsLoadedByTheFirstMovieReadOrWrittenAndNotBefore) {
    const std::string movie = Path("clip.avi");
    ASSERT_EQ(
        RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=16x8:rate=5 -frames:v 2 -c:v rawvideo '" + movie + "'")
            .status,
        0);
    struct Case {
        const char* name;
        std::function<bool()> use;
    };
    const Case cases[] = {
        {"write", [] { return CompressCinepakTile() == kNoErr; }},
        {"read",
         [&] {
             std::vector<uint8_t> frame;
             const std::unique_ptr<MvAviReader> reader = MvAviReader::Open(movie);
             return reader && reader->GetFrame(1, frame);
         }},
    };
    // The statement inside EXPECT_EXIT runs in the child, so the second case also begins with
    // nothing mapped, although the first has loaded the libraries in its own child.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                const std::string before = MappedVideoLibraries();
                const bool done = c.use();
                std::fprintf(stderr, "before: %s; %s; after: %s\n", before.c_str(), done ? "done" : "failed",
                             MappedVideoLibraries().c_str());
                ExitChild();
            },
            ::testing::ExitedWithCode(0),
            "before: none; done; after: libavutil.so libswscale.so libavcodec.so libavformat.so")
            << c.name;
    }
}

TEST_F(VideoLibraryInAFreshProcess, WithoutItAMovieReadOrWrittenFailsNamingTheLibraryAndWhy) {
    // A file of the codec library's name that is no library, found first along the search path.
    const std::string soname = BuiltSonames()[kAvcodec];
    fs::create_directory(Path("lib"));
    // These fourteen bytes are shorter than an ELF header, which the loader reports as "file too
    // short".
    std::ofstream(Path("lib/" + soname)) << "not a library\n";
    const std::string movie = Path("clip.avi");
    std::ofstream(movie) << "RIFF";
    const char* searchPath = std::getenv("LD_LIBRARY_PATH");
    // Copied because setenv may invalidate the pointer. Afterwards the pointer only tells whether
    // the variable was set, so that unset and empty are restored differently.
    const std::string kept = searchPath ? searchPath : "";
    // The dynamic loader reads this variable when a program starts, so the change acts on the
    // child started below and not on this process. The child repeats this line with its own
    // folder, but its loader already holds the parent's path.
    setenv("LD_LIBRARY_PATH", Path("lib").c_str(), 1);
    EXPECT_EXIT(
        {
            const OSErr written = CompressCinepakTile();
            const std::string writeError = GetCodecLibraryError();
            std::string readError;
            const bool opened = MvAviReader::Open(movie, &readError) != nullptr;
            std::fprintf(stderr, "write %d: %s\nread %s: %s\n", written, writeError.c_str(),
                         opened ? "opened" : "refused", readError.c_str());
            ExitChild();
        },
        ::testing::ExitedWithCode(0),
        "write -8961: the video library " + soname + " cannot be loaded: [^\n]*" + soname +
            ": file too short\nread refused: the video library " + soname + " cannot be loaded: [^\n]*" + soname +
            ": file too short\n");
    if (searchPath)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
