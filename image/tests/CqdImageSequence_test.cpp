/*
 * Tests image sequences made from numbered still files and from movies, along with the helpers
 * that detect and convert name patterns. Each fixture test writes its own frames into a scratch
 * folder, opens a sequence over them and compares pixels, messages and file names. Frames live in
 * one process-wide cache, so several tests look at the cache as well as at the sequence, and the
 * order of writing a file, asking for its frame and flushing decides which version is seen. Movie
 * tests add an external encoder whose own decoding serves as the reference.
 */
#include "image/CqdImageSequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ImageTestSupport.h"
#include "core/CqdCacheManager.h"
#include "image/CqdImageOperations.h"
#include "image/CqdImageSaver.h"

namespace {

// Frame files are TIFF, written by an outside tool from a netpbm file of ours. The tool reads "%" in names as
// its own placeholders, so it writes a plain name that is then renamed.
bool WriteFrame(const std::string& path, const CqdImage& image) {
    // When the path has no slash, rfind gives npos and adding 1 wraps to 0, which leaves the
    // folder empty and the names relative.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::string pnm = folder + "frame.pnm", written = folder + "frame.out";
    if (!WriteNetpbm(image, pnm)) return false;
    // The "tiff:" prefix fixes the output format, since the extension of the temporary name says
    // nothing about it. Single quotes keep the shell from touching the paths.
    const bool ok = RunTool("convert '" + pnm + "' -depth 8 -type Grayscale 'tiff:" + written + "'");
    std::remove(pnm.c_str());
    // The rename replaces a file already at the path, which the tests that change a frame behind
    // an open sequence rely on. It is skipped when the conversion failed.
    return ok && std::rename(written.c_str(), path.c_str()) == 0;
}

// A 4 x 10 grey frame with every pixel `value`.
std::unique_ptr<CqdImageGray8> Flat(int value) {
    auto image = std::make_unique<CqdImageGray8>(4, 10);
    image->Fill(CqdGrayT<unsigned char>(static_cast<unsigned char>(value)));
    return image;
}

// Reads the first byte of a row. A missing frame gives -1, which no pixel byte can equal, so one
// comparison covers both the value and the absence of a frame.
int Value(const CqdImage* frame, int y = 0) { return frame ? int(frame->rows[y][0]) : -1; }

// googletest builds a new fixture for each test, so files from one test are not seen by another.
// Within a test all cases share the folder, and their file names must not collide by accident.
class SequenceFiles : public ::testing::Test {
protected:
    // Writes the frame file `name` (in the scratch folder) filled with value.
    void Frame(const std::string& name, int value) { ASSERT_TRUE(WriteFrame(m_dir / name, *Flat(value))) << name; }
    std::string Path(const std::string& name) const { return m_dir / name; }

    // Being a fixture member, it outlives the sequences declared in a test body, so the files
    // remain while those sequences are in use.
    ScratchDir m_dir;
};

TEST_F(SequenceFiles, PatternsNameTheirFrames) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, int>> files;  // file name and its value
        const char* pattern;
        int first, last, step;
        std::vector<std::pair<int, int>> frames;  // frame number and its value, -1 for none
    };
    // Some unavailable frames do have a file: img_004.tif lies past the last frame, and s3.tif
    // lies off the step of five. In a bracket list the frame number is an index from 0, so 1 picks
    // "b"; numbers 3 and 5 are within the range but past the three entries.
    const Case cases[] = {
        {"zero-filled run",
         {{"img_001.tif", 10}, {"img_002.tif", 20}, {"img_003.tif", 30}, {"img_004.tif", 40}},
         "img_###.tif",
         1,
         3,
         1,
         {{2, 20}, {1, 10}, {3, 30}, {0, -1}, {4, -1}}},
        {"unfilled run", {{"img_10.tif", 10}, {"img_12.tif", 12}}, "img_*.tif", 10, 12, 2, {{12, 12}, {11, -1}}},
        {"step of five",
         {{"s0.tif", 1}, {"s3.tif", 3}, {"s5.tif", 5}, {"s10.tif", 10}},
         "s*.tif",
         0,
         10,
         5,
         {{0, 1}, {5, 5}, {10, 10}, {3, -1}, {15, -1}}},
        {"only the first run counts", {{"r7_#.tif", 7}}, "r*_#.tif", 7, 7, 1, {{7, 7}}},
        {"bracket list",
         {{"face_f.tif", 1}, {"face_b.tif", 2}, {"face_l.tif", 3}},
         "face_[fbl].tif",
         0,
         5,
         1,
         {{1, 2}, {2, 3}, {0, 1}, {3, -1}, {5, -1}}},
        {"percent in the name", {{"50%d_%s_01.tif", 9}}, "50%d_%s_##.tif", 1, 1, 1, {{1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& [name, value] : c.files) Frame(name, value);
        CqdImageSequence sequence;
        ASSERT_EQ(sequence.OpenPattern(CqdString(Path(c.pattern)), c.first, c.last, c.step, 0), 0);
        EXPECT_EQ(sequence.GetWidth(), 4);
        EXPECT_EQ(sequence.GetHeight(), 10);
        // Frames are asked for in the order listed, which is often not ascending, so a result
        // cannot depend on reading them one after another.
        for (const auto& [n, value] : c.frames) EXPECT_EQ(Value(sequence.GetFrame(n)), value) << "frame " << n;
    }
}

TEST_F(SequenceFiles, FrameFileNames) {
    Frame("img_002.tif", 1);
    Frame("face_b.tif", 1);
    Frame("100%_7.tif", 1);
    struct Case {
        const char* pattern;
        int first, last, step, n;
        const char* name;  // relative to the scratch folder; empty for none
    };
    // Names are computed from the pattern without looking for the file: frame 4 has a name
    // although only img_002.tif exists. A number off the step, past the last frame or past the end
    // of a bracket list gives an empty name.
    const Case cases[] = {
        {"img_###.tif", 2, 4, 1, 2, "img_002.tif"},
        {"img_###.tif", 2, 4, 1, 4, "img_004.tif"},
        {"img_###.tif", 2, 4, 2, 3, ""},
        {"img_###.tif", 2, 4, 1, 5, ""},
        {"face_[fb].tif", 1, 1, 1, 1, "face_b.tif"},
        {"face_[fb].tif", 1, 9, 1, 2, ""},
        {"100%_*.tif", 7, 7, 1, 7, "100%_7.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " frame " + std::to_string(c.n));
        CqdImageSequence sequence;
        ASSERT_EQ(sequence.OpenPattern(CqdString(Path(c.pattern)), c.first, c.last, c.step, 0), 0);
        EXPECT_EQ(std::string(sequence.GetFrameFileName(c.n).GetMultiByte()), *c.name ? Path(c.name) : "");
    }
}

// A failed open says why, and so does every frame asked of the sequence it left closed: a caller
// that asks for a frame later learns what is wrong with the file.
TEST_F(SequenceFiles, OpeningFailsAndLeavesItClosed) {
    Frame("img_001.tif", 10);
    Frame("single.tif", 50);
    std::filesystem::create_directory(Path("folder.tif"));
    struct Case {
        const char* label;
        const char* name;
        int first, last, step;
        std::string reason;  // when it is not only the loader's
    };
    // An empty reason means the text comes from the loader and is only required to be non-empty.
    // In the first case img_001.tif exists, but the range starts at 0, and a missing first frame
    // is enough to fail the open.
    const Case cases[] = {
        {"first frame missing", "img_###.tif", 0, 3, 1, ""},
        {"step of zero", "img_###.tif", 1, 3, 0, "a frame step below 1"},
        {"negative step", "img_###.tif", 1, 3, -1, "a frame step below 1"},
        {"plain name over a range", "single.tif", 1, 3, 1,
         "\"" + Path("single.tif") + "\" is neither a readable file nor a numbered pattern"},
        {"plain name that is no file", "nothing.tif", 1, 1, 1,
         "\"" + Path("nothing.tif") + "\": No such file or directory"},
        {"plain name that is a folder", "folder.tif", 1, 1, 1,
         "\"" + Path("folder.tif") + "\": it is a directory, not a file"},
        {"bracket list never closed", "img_00[123.tif", 1, 3, 1, ""},
        {"empty name", "", 0, 0, 1, "no file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A working sequence is opened first, so the checks below show that a failed reopen clears
        // earlier state and not merely that a new object starts out empty.
        CqdImageSequence sequence(CqdString(Path("img_###.tif")), 1, 1, 1, 0, 3);
        ASSERT_TRUE(sequence.IsOpen());
        // Joining an empty name to the folder would give the folder's own path, so the empty name
        // is passed on as it is.
        const CqdString name = *c.name ? CqdString(Path(c.name)) : CqdString();
        EXPECT_EQ(sequence.OpenPattern(name, c.first, c.last, c.step, 0), -1);
        // Copied now because the later requests may set the message again; each of them must leave
        // it equal to this first reason.
        const std::string why = sequence.GetErrorMessage();
        EXPECT_FALSE(why.empty());
        if (!c.reason.empty()) {
            EXPECT_EQ(why, c.reason);
        }
        // Nothing of the sequence that was open before survives a failed reopen.
        EXPECT_FALSE(sequence.IsOpen());
        EXPECT_TRUE(sequence.GetPattern().IsEmpty());
        EXPECT_EQ(sequence.GetWidth(), 0);
        EXPECT_EQ(sequence.GetFrame(1), nullptr);
        EXPECT_EQ(sequence.GetErrorMessage(), why);
        EXPECT_FALSE(sequence.PinFrameRegion(1, 0, 0, 1, 1));
        EXPECT_EQ(sequence.GetErrorMessage(), why);
        // Close reports -1 when nothing is open.
        EXPECT_EQ(sequence.Close(), -1);
    }
}

// A name without a pattern is accepted when first and last are the same. The file then answers to
// that one number, here 4, and its file name is the name itself.
TEST_F(SequenceFiles, SingleFileOpensWithOneFrame) {
    Frame("single.tif", 50);
    CqdImageSequence sequence(CqdString(Path("single.tif")), 4, 4, 1, 0, 3);
    ASSERT_TRUE(sequence.IsOpen());
    EXPECT_EQ(Value(sequence.GetFrame(4)), 50);
    EXPECT_EQ(sequence.GetFrame(5), nullptr);
    EXPECT_EQ(std::string(sequence.GetFrameFileName(4).GetMultiByte()), Path("single.tif"));
}

TEST_F(SequenceFiles, ReopeningDropsTheOldFrames) {
    Frame("a_1.tif", 11);
    Frame("b_1.tif", 22);
    CqdImageSequence sequence(CqdString(Path("a_*.tif")), 1, 1, 1, 0, 3);
    CqdImage* old = sequence.GetFrame(1);
    ASSERT_NE(old, nullptr);
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    // Makes sure the old frame really was cached. Both sequences use number 1, so a frame kept
    // across the reopen would show up below as 11 where 22 is expected.
    ASSERT_NE(cache.FindHandle(old), CqdCacheManager::kNoHandle);
    ASSERT_EQ(sequence.OpenPattern(CqdString(Path("b_*.tif")), 1, 1, 1, 0), 0);
    EXPECT_EQ(Value(sequence.GetFrame(1)), 22);
    EXPECT_EQ(sequence.GetFrameFileName(1), CqdString(Path("b_1.tif")));
}

TEST_F(SequenceFiles, CachedFramesStayUntilFlushed) {
    Frame("img_1.tif", 10);
    Frame("img_2.tif", 20);
    CqdImageSequence sequence(CqdString(Path("img_*.tif")), 1, 2, 1, 0, 3);
    CqdImage* first = sequence.GetFrame(2);
    ASSERT_NE(first, nullptr);
    // The same pointer, not just equal pixels, shows that the second request was answered from the
    // cache.
    EXPECT_EQ(sequence.GetFrame(2), first);

    // A changed file is not read again while its frame stays cached ...
    Frame("img_2.tif", 99);
    EXPECT_EQ(Value(sequence.GetFrame(2)), 20);
    // ... nor after asking for the mask the sequence already has ...
    EXPECT_TRUE(sequence.SetTypeMask(3));
    EXPECT_TRUE(sequence.SetFieldMode(0));
    EXPECT_EQ(sequence.GetFrame(2), first);
    // ... but after flushing it is.
    EXPECT_TRUE(sequence.FlushFrames());
    EXPECT_EQ(Value(sequence.GetFrame(2)), 99);

    Frame("img_2.tif", 77);
    EXPECT_TRUE(sequence.FlushFrame(2));
    // Frame 3 is outside the range of 1 to 2, so there is nothing to flush and the call reports
    // false.
    EXPECT_FALSE(sequence.FlushFrame(3));
    EXPECT_EQ(Value(sequence.GetFrame(2)), 77);

    // A frame the cache evicted on its own is read again.
    Frame("img_1.tif", 55);
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    // The inner GetFrame loads the frame so that there is a handle to remove. Removal goes
    // straight to the cache, and the sequence has to find out by itself that its frame is gone.
    ASSERT_TRUE(cache.Remove(cache.FindHandle(sequence.GetFrame(1))));
    EXPECT_EQ(Value(sequence.GetFrame(1)), 55);
}

// A caller that keeps a frame while other objects come into the cache holds it through a pin: the
// cache may empty itself of everything else, the pinned frame stays.
TEST_F(SequenceFiles, APinnedFrameStaysWhileTheCacheLetsEverythingElseGo) {
    Frame("img_1.tif", 10);
    Frame("img_2.tif", 20);
    CqdImageSequence sequence(CqdString(Path("img_*.tif")), 1, 2, 1, 0, 3);
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    CqdCachePin<CqdImage> pinned = sequence.PinFrame(2);
    ASSERT_TRUE(pinned);
    // The handle is taken while the pin holds it, because it is needed after Release to see that
    // the lock has gone.
    const CqdCacheManager::Handle handle = pinned.GetHandle();
    EXPECT_TRUE(cache.IsLocked(handle));
    // The flush succeeds even though a locked entry stays behind.
    EXPECT_TRUE(cache.Flush());
    EXPECT_EQ(Value(pinned.Get()), 20);
    EXPECT_EQ(sequence.GetFrame(2), pinned.Get());  // still the cached frame, not a reload
    pinned.Release();
    EXPECT_FALSE(cache.IsLocked(handle));

    // The arguments are frame, x, y, width and height: columns 1 to 2 and rows 3 to 7 of a 4 x 10
    // frame. The pin locks the cache entry of the region it returns.
    CqdCachePin<CqdImage> region = sequence.PinFrameRegion(1, 1, 3, 2, 5);
    ASSERT_TRUE(region) << sequence.GetErrorMessage();
    EXPECT_EQ(region->width, 2);
    EXPECT_TRUE(cache.IsLocked(region.GetHandle()));
}

TEST_F(SequenceFiles, FramesThatCannotBeHadSayWhy) {
    Frame("img_1.tif", 10);
    // The range 1 to 3 in steps of 2 holds frames 1 and 3. Frame 2 fails because of its number,
    // frame 3 because its file is absent; the open itself succeeds, since only the first frame has
    // to be there.
    CqdImageSequence sequence(CqdString(Path("img_*.tif")), 1, 3, 2, 0, 3);
    ASSERT_TRUE(sequence.IsOpen());
    EXPECT_EQ(sequence.GetFrame(2), nullptr);
    EXPECT_EQ(sequence.GetErrorMessage(), "frame 2 is not one of the sequence");
    EXPECT_EQ(sequence.GetFrame(3), nullptr);
    EXPECT_EQ(sequence.GetErrorMessage(), "the file cannot be opened: No such file or directory");
    EXPECT_NE(sequence.GetFrame(1), nullptr);
    // A successful request clears the message of the failed one before it, so a message always
    // belongs to the latest request here.
    EXPECT_EQ(sequence.GetErrorMessage(), "");
    // Read from the file (a cached frame would be cropped, giving the empty image outside it).
    EXPECT_TRUE(sequence.FlushFrames());
    EXPECT_FALSE(sequence.PinFrameRegion(1, 4, 0, 1, 1));  // the frame is 4 wide
    EXPECT_EQ(sequence.GetErrorMessage(), "the rectangle of 1 x 1 pixels at (4, 0) is not inside the 4 x 10 picture");

    // A constructor cannot return the -1 of OpenPattern, so failure is read from IsOpen and the
    // message.
    CqdImageSequence missing(CqdString(Path("none_*.tif")), 1, 1, 1, 0, 3);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.GetErrorMessage(), "the file cannot be opened: No such file or directory");
}

// Opening reads the first frame's header alone: the size and the type frames will come in are known, nothing
// is decoded or cached, and a file whose pixels are damaged past its header opens and fails when a frame is
// asked for.
TEST_F(SequenceFiles, OpeningReadsOnlyTheFirstFramesHeader) {
    ASSERT_TRUE(CreateImageSaver(ImageFormatPNG)->Save(*MakePattern(ImageTypeRGB16, 6, 5), Path("deep_1.png")));
    ASSERT_TRUE(CreateImageSaver(ImageFormatJPEG)->Save(*MakePattern(ImageTypeRGB8, 40, 30), Path("whole_1.jpg")));
    std::vector<uint8_t> cut = ReadBytes(Path("whole_1.jpg"));
    // Dropping the last 8 bytes removes the end marker and some coded pixel data, while the header
    // with the size stays intact.
    cut.resize(cut.size() - 8);
    WriteBytes(Path("cut_1.jpg"), cut);
    Frame("grey_1.tif", 10);
    struct Case {
        const char* label;
        const char* pattern;
        int typeMask;
        int width, height;
        ImageTypeCode type;
        bool decodes;
    };
    // The mask is a bitwise combination of the type codes a caller accepts, and the stored type is
    // converted when it is not among them. The same 16-bit file therefore comes out as RGB16 or as
    // RGB8, depending on the mask alone.
    const Case cases[] = {
        {"16-bit picture kept deep", "deep_*.png", ImageTypeRGB8 | ImageTypeRGB16, 6, 5, ImageTypeRGB16, true},
        {"16-bit picture brought to 8 bits", "deep_*.png", 3, 6, 5, ImageTypeRGB8, true},
        {"grey picture made colour", "grey_*.tif", ImageTypeRGB8, 4, 10, ImageTypeRGB8, true},
        {"pixels damaged past the header", "cut_*.jpg", 3, 40, 30, ImageTypeRGB8, false},
    };
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cache is shared by the whole process and may hold frames from elsewhere, so growth
        // is measured against this starting total and not against zero.
        const int64_t before = cache.GetTotal();
        CqdImageSequence sequence(CqdString(Path(c.pattern)), 1, 1, 1, 0, c.typeMask);
        ASSERT_TRUE(sequence.IsOpen()) << sequence.GetErrorMessage();
        EXPECT_EQ(cache.GetTotal(), before);
        EXPECT_EQ(sequence.GetWidth(), c.width);
        EXPECT_EQ(sequence.GetHeight(), c.height);
        // Asked before any frame is decoded, so the type has to come from the header and the mask;
        // the decoded frame is compared with the same value below.
        EXPECT_EQ(sequence.GetFrameType(), c.type);
        const CqdImage* frame = sequence.GetFrame(1);
        ASSERT_EQ(frame != nullptr, c.decodes) << sequence.GetErrorMessage();
        if (frame) {
            EXPECT_EQ(frame->GetType(), c.type);
            EXPECT_GT(cache.GetTotal(), before);
        } else {
            EXPECT_EQ(sequence.GetErrorMessage(), "JPEG: Premature end of JPEG file");
        }
    }
    // A sequence that was never opened reports the float type.
    EXPECT_EQ(CqdImageSequence().GetFrameType(), ImageTypeFloat);
}

// A frame file that changed its size, or went, after the sequence was opened is refused with the reason, and
// one that is back as it was is read again.
TEST_F(SequenceFiles, APictureChangedOrGoneSinceOpeningIsRefused) {
    Frame("img_1.tif", 10);
    Frame("img_2.tif", 20);
    CqdImageSequence sequence(CqdString(Path("img_*.tif")), 1, 2, 1, 0, 3);
    ASSERT_TRUE(sequence.IsOpen());

    // Only the width differs, 5 against 4, and that is enough for a refusal.
    auto wider = std::make_unique<CqdImageGray8>(5, 10);
    wider->Fill(CqdGrayT<unsigned char>(30));
    ASSERT_TRUE(WriteFrame(Path("img_2.tif"), *wider));
    EXPECT_EQ(sequence.GetFrame(2), nullptr);
    EXPECT_EQ(sequence.GetErrorMessage(),
              "the picture is 5 x 10 pixels, no longer 4 x 10 as when its sequence was opened");

    // Frame 1 has not been requested yet, so it is not cached and the missing file is noticed. A
    // cached frame would still be handed out.
    ASSERT_EQ(std::remove(Path("img_1.tif").c_str()), 0);
    EXPECT_EQ(sequence.GetFrame(1), nullptr);
    EXPECT_EQ(sequence.GetErrorMessage(), "the file cannot be opened: No such file or directory");
    Frame("img_1.tif", 11);
    // The earlier failure is not remembered, and the value 11 shows that the new file was read.
    // Changed pixels are accepted as long as the size is unchanged.
    EXPECT_EQ(Value(sequence.GetFrame(1)), 11);
}

// Threads asking one sequence for its frames at once (as the computations' workers and the views do) wait for
// one decode of each frame and share it; with frames flushed meanwhile, every thread still gets its frame's
// pixels. Run under ThreadSanitizer, this is the race check of the frame map.
TEST_F(SequenceFiles, FramesAskedForOnSeveralThreadsAreDecodedOnceAndShared) {
    // With more threads than frames, several threads want the same frame at the same time, which
    // is what puts the sharing of a decode to the test.
    constexpr int kFrames = 3, kThreads = 8;
    for (int n = 1; n <= kFrames; ++n) Frame("t_" + std::to_string(n) + ".tif", 10 * n);
    CqdImageSequence sequence(CqdString(Path("t_*.tif")), 1, kFrames, 1, 0, 3);
    ASSERT_TRUE(sequence.IsOpen());

    // The kept pass runs first, while no frame has been decoded, so its first round makes the
    // threads compete for the initial load.
    for (const bool flushing : {false, true}) {
        SCOPED_TRACE(flushing ? "flushed meanwhile" : "kept");
        // Each thread appends only to its own inner vector and the outer one is sized beforehand,
        // so no lock is needed.
        std::vector<std::vector<const CqdImage*>> seen(kThreads);
        // The threads only count mismatches here, and the check is made once on the main thread
        // after they have joined.
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 20; ++round)
                    for (int k = 0; k < kFrames; ++k) {
                        // Threads start at different frames: thread 0 goes 1, 2, 3 and thread 1
                        // goes 2, 3, 1. Different frames are thus loaded at once while each one is
                        // still wanted by several threads.
                        const int n = 1 + (k + t) % kFrames;
                        if (flushing && t == 0) sequence.FlushFrame(n);
                        // The pin has to live until the pixel has been read, because thread 0 may
                        // flush this very frame in between. A bare pointer from GetFrame would
                        // give no such hold.
                        const CqdCachePin<CqdImage> frame = sequence.PinFrame(n);
                        if (Value(frame.Get()) != 10 * n) ++wrong;
                        if (!flushing && round == 0) seen[size_t(t)].push_back(frame.Get());
                    }
            });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0);
        // After flushes a frame may have been decoded again at another address, so comparing
        // pointers means something only in the kept pass.
        if (flushing) continue;
        for (int t = 0; t < kThreads; ++t)
            for (int k = 0; k < kFrames; ++k) {
                // Repeats the workers' formula, so that entry k of thread t is matched with the
                // frame that thread asked for at that position.
                const int n = 1 + (k + t) % kFrames;
                EXPECT_EQ(seen[size_t(t)][size_t(k)], sequence.GetFrame(n)) << "thread " << t << ", frame " << n;
            }
    }
}

TEST_F(SequenceFiles, TypeMaskChangeConvertsAgain) {
    Frame("img_1.tif", 10);
    CqdImageSequence sequence(CqdString(Path("img_*.tif")), 1, 1, 1, 0, 3);
    ASSERT_NE(sequence.GetFrame(1), nullptr);
    EXPECT_EQ(sequence.GetFrame(1)->GetType(), ImageTypeGray8);
    EXPECT_TRUE(sequence.SetTypeMask(ImageTypeRGB8));
    // The frame is fetched anew because the mask change drops the grey one; pointers obtained
    // before it must not be used afterwards. Grey 10 becomes 10 in each colour channel.
    CqdImage* colour = sequence.GetFrame(1);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetType(), ImageTypeRGB8);
    EXPECT_EQ(static_cast<CqdImageRGB8*>(colour)->At(3, 9), CqdColor(10, 10, 10));
    EXPECT_EQ(sequence.GetTypeMask(), ImageTypeRGB8);
}

// Rows of an interlaced frame: the even field holds a ramp (20 per row), the odd field garbage (255).
std::unique_ptr<CqdImageGray8> Interlaced() {
    auto image = std::make_unique<CqdImageGray8>(4, 10);
    // The ramp ends at 20 * 8 = 160, so it fits in a byte, and 4 is the frame's width. Garbage of
    // 255 lies above the whole ramp, so any of it leaking into a rebuilt row stands out.
    for (int y = 0; y < 10; ++y) std::memset(image->rows[y], y % 2 ? 255 : 20 * y, 4);
    return image;
}

std::vector<int> ImageSequenceColumn(const CqdImage* image) {
    std::vector<int> values;
    // A missing image gives an empty list, so the comparison fails with a readable message and no
    // null pointer is followed.
    for (int y = 0; image && y < image->height; ++y) values.push_back(image->rows[y][0]);
    return values;
}

TEST_F(SequenceFiles, FieldModeRebuildsTheOtherField) {
    ASSERT_TRUE(WriteFrame(Path("f_1.tif"), *Interlaced()));
    ASSERT_TRUE(WriteFrame(Path("f_2.tif"), *Interlaced()));
    CqdImageSequence sequence(CqdString(Path("f_*.tif")), 1, 2, 1, 1, 3);
    // Mode 1 keeps the even rows: row 1 is (0 + 40) / 2 = 20, and row 9, with nothing below it,
    // copies 160 from row 8.
    EXPECT_EQ(ImageSequenceColumn(sequence.GetFrame(1)),
              (std::vector<int>{0, 20, 40, 60, 80, 100, 120, 140, 160, 160}));

    // Regions read from the file: a region's row 0 lies in the frame's even field only when y is even.
    struct Case {
        int y;
        std::vector<int> rows;
    };
    // From y = 3 the file rows are 255, 80, 255, 120, 255, 160, so the region's odd rows are the
    // ones to keep: row 0 copies 80 and row 2 is (80 + 120) / 2 = 100. From y = 2 the even rows
    // are kept, and the last row copies 120.
    const Case cases[] = {
        {3, {80, 80, 100, 120, 140, 160}},
        {2, {40, 60, 80, 100, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // Frame 2 is used because it has not been requested whole, so the region is read from the
        // file and rebuilt from its own rows alone.
        EXPECT_EQ(ImageSequenceColumn(sequence.GetFrameRegion(2, 0, c.y, 4, 6)), c.rows);
    }
    // A cached frame gives its crop instead.
    EXPECT_EQ(ImageSequenceColumn(sequence.GetFrameRegion(1, 0, 3, 4, 6)),
              (std::vector<int>{60, 80, 100, 120, 140, 160}));
    EXPECT_EQ(sequence.GetFrameRegion(3, 0, 0, 4, 6), nullptr);

    // Mode 2 keeps the odd field.
    EXPECT_TRUE(sequence.SetFieldMode(2));
    // The cached frame was rebuilt from the even field, so the change of mode must drop it. The
    // odd field is 255 throughout, and so is each row rebuilt from it.
    EXPECT_EQ(ImageSequenceColumn(sequence.GetFrame(1)), (std::vector<int>(10, 255)));
}

TEST(ImageSequenceText, DescribesItself) {
    CqdImageSequence closed;
    std::ostringstream out;
    // Printing needs no open sequence: the name comes out as empty quotes and the line is still
    // complete, with its newline.
    out << closed;
    EXPECT_EQ(out.str(), "\t0\t0\tf( \"\" )\tb( 0 0 1 )\t\n");
}

TEST(ImageSequencePatterns, WildcardRunsBecomeOneConversion) {
    struct Case {
        const char* name;
        const char* pattern;
    };
    // Only the first run of wildcards is converted: "###" gives the padded width 3, while a run of
    // stars gives one plain %d however long it is. Later wildcards stay literal. A percent sign
    // already in the name is doubled so that formatting prints it unchanged, and names without
    // wildcards, bracket lists included, pass through.
    const Case cases[] = {
        {"img_###.tif", "img_%03d.tif"}, {"img_*.tif", "img_%d.tif"},         {"a**b#.tif", "a%db#.tif"},
        {"a#b***.tif", "a%01db***.tif"}, {"50%/x_##.tif", "50%%/x_%02d.tif"}, {"plain.tif", "plain.tif"},
        {"f_[abc].tif", "f_[abc].tif"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ConvertWildcardPattern(CqdString(c.name)).GetMultiByte()), c.pattern) << c.name;
}

TEST_F(SequenceFiles, DetectsTheSeriesAroundAFile) {
    // The extra "0" keeps the numbers three digits wide, from pan_005 to pan_012. One byte of
    // content is enough, because detection goes by names.
    for (int n = 5; n <= 12; ++n)
        WriteBytes(Path("pan_0" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".jpg"), {1});
    // Leaves a gap at 013, which ends the run at 12.
    WriteBytes(Path("pan_014.jpg"), {1});
    WriteBytes(Path("pan_1000.jpg"), {1});  // not of the series' width
    WriteBytes(Path("pan_abc.jpg"), {1});
    for (const char* name : {"pic9.png", "pic10.png", "pic11.png", "pic012.png", "pic13b.png"})
        WriteBytes(Path(name), {1});

    struct Case {
        std::string file;
        bool scan;
        std::string pattern;
        int first, last;
    };
    // A scan starts at the given file when it exists, so pan_007 gives 7 to 12 and not 5 to 12;
    // for the absent pan_003 it falls back to the run starting at 5. Without a scan both ends are
    // the file's own number. A leading zero fixes the width as "#" signs, while pic10 gives a star
    // and so excludes pic012. Digits in folder names are not taken for frame numbers.
    const Case cases[] = {
        {Path("pan_007.jpg"), true, Path("pan_###.jpg"), 7, 12},
        {Path("pan_003.jpg"), true, Path("pan_###.jpg"), 5, 12},
        {Path("pan_014.jpg"), true, Path("pan_###.jpg"), 14, 14},
        {Path("pan_007.jpg"), false, Path("pan_###.jpg"), 7, 7},
        {Path("pic10.png"), true, Path("pic*.png"), 10, 11},
        {Path("pic10.png"), false, Path("pic*.png"), 10, 10},
        {Path("none_07.tif"), true, Path("none_##.tif"), 0, 0},
        {"pic10.png", false, "pic*.png", 10, 10},
        {"C:\\shots2\\photo.jpg", true, "C:\\shots2\\photo.jpg", 0, 0},
        {"/data/run7/photo.jpg", false, "/data/run7/photo.jpg", 0, 0},
        {"0.tif", false, "*.tif", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.scan ? " scanned" : ""));
        // Started at -1, so that an expected 0 proves the function wrote both values.
        int first = -1, last = -1;
        const CqdString pattern = DetectSequenceFromFile(CqdString(c.file), c.scan, first, last);
        EXPECT_EQ(std::string(pattern.GetMultiByte()), c.pattern);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// The signature is "RIFF", four bytes of size, then "AVI " at offset 8. A wave file shares the
// first part only, and the ten-byte file ends inside the second, so both are turned down, as is a
// missing file.
TEST_F(SequenceFiles, AviSignature) {
    WriteBytes(Path("movie.avi"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
    WriteBytes(Path("sound.wav"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    WriteBytes(Path("short.avi"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V'});
    EXPECT_TRUE(IsAviFile(CqdString(Path("movie.avi"))));
    EXPECT_FALSE(IsAviFile(CqdString(Path("sound.wav"))));
    EXPECT_FALSE(IsAviFile(CqdString(Path("short.avi"))));
    EXPECT_FALSE(IsAviFile(CqdString(Path("missing.avi"))));
}

// Movies written by the encoder at test time: 16 x 8, three frames of its test picture.
class SequenceMovies : public SequenceFiles {
protected:
    std::string Movie(const std::string& name, const std::string& codecArgs) {
        const std::string path = Path(name);
        // EXPECT is used because googletest's fatal assertions work only in functions returning
        // void, and this one returns the path. A failed encoding therefore surfaces again when the
        // movie is opened.
        EXPECT_TRUE(RunTool("ffmpeg -v error -y -f lavfi -i testsrc=size=16x8:rate=5 -frames:v 3 " + codecArgs + " '" +
                            path + "'"));
        return path;
    }
    // Frame n as the encoder's own tool decodes it, as top-down rows of the given pixel format.
    std::vector<uint8_t> Reference(const std::string& movie, int n, const char* pixelFormat) {
        const std::string raw = movie + "." + std::to_string(n) + ".raw";
        // The filter counts frames from 0, as the sequence does for movies. The backslash keeps
        // the comma inside eq() from ending the filter.
        EXPECT_TRUE(RunTool("ffmpeg -v error -y -i '" + movie + "' -vf 'select=eq(n\\," + std::to_string(n) +
                            ")' -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " '" + raw + "'"));
        return ReadBytes(raw);
    }
    // Copies width times channels bytes from each row, so padding after a row would not enter the
    // comparison. This suits types with one byte per channel.
    static std::vector<uint8_t> Pixels(const CqdImage& image) {
        std::vector<uint8_t> bytes;
        const size_t row = size_t(image.width) * size_t(image.GetChannelCount());
        for (int y = 0; y < image.height; ++y) bytes.insert(bytes.end(), image.rows[y], image.rows[y] + row);
        return bytes;
    }
};

TEST_F(SequenceMovies, RawFramesEqualTheDecodedReference) {
    struct Case {
        const char* label;
        const char* args;
        int typeMask;
        ImageTypeCode type;
        const char* referenceFormat;
    };
    // Palette frames are expected as full colour, so their reference is bgr24 too. The mask of 7
    // admits RGBA8, which lets the last movie keep its fourth channel; the reference formats list
    // blue first, the order in which the pixels lie in memory.
    const Case cases[] = {
        {"bgr24", "-c:v rawvideo -pix_fmt bgr24", 3, ImageTypeRGB8, "bgr24"},
        {"pal8", "-c:v rawvideo -pix_fmt pal8", 3, ImageTypeRGB8, "bgr24"},
        {"bgra", "-c:v rawvideo -pix_fmt bgra", 7, ImageTypeRGBA8, "bgra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string movie = Movie(std::string(c.label) + ".avi", c.args);
        ASSERT_TRUE(IsAviFile(CqdString(movie)));
        CqdImageSequence sequence(CqdString(movie), 0, c.typeMask);
        ASSERT_TRUE(sequence.IsOpen());
        EXPECT_TRUE(sequence.IsMovie());
        EXPECT_EQ(sequence.GetWidth(), 16);
        EXPECT_EQ(sequence.GetHeight(), 8);
        EXPECT_EQ(sequence.GetFirstFrame(), 0);
        EXPECT_EQ(sequence.GetLastFrame(), 2);
        EXPECT_EQ(sequence.GetFrameType(), c.type);
        // Going from the last frame back to the first and then forward again requires real
        // seeking, which reading in order would not.
        for (int n : {2, 0, 1}) {
            CqdImage* frame = sequence.GetFrame(n);
            ASSERT_NE(frame, nullptr) << n;
            EXPECT_EQ(frame->GetType(), c.type);
            EXPECT_EQ(Pixels(*frame), Reference(movie, n, c.referenceFormat)) << "frame " << n;
        }
        EXPECT_EQ(sequence.GetFrame(3), nullptr);
        EXPECT_EQ(sequence.GetFrame(-1), nullptr);

        // A region of a movie frame is the frame's crop.
        CqdImage* region = sequence.GetFrameRegion(1, 2, 3, 5, 4);
        // The rectangle at (2, 3) of 5 x 4 pixels lies inside 16 x 8, and the expected crop is cut
        // from the whole frame with the same numbers.
        ASSERT_NE(region, nullptr);
        auto crop = sequence.GetFrame(1)->Crop(2, 3, 5, 4, nullptr);
        EXPECT_TRUE(SamePixels(*region, *crop));
        // Closing an open movie returns 0, and after that no frame can be had from it.
        EXPECT_EQ(sequence.Close(), 0);
        EXPECT_EQ(sequence.GetFrame(0), nullptr);
    }
}

TEST_F(SequenceMovies, CompressedFramesAreCloseToTheDecodedReference) {
    const std::string movie = Movie("mjpeg.avi", "-c:v mjpeg");
    CqdImageSequence sequence(CqdString(movie), 0, 3);
    ASSERT_TRUE(sequence.IsOpen());
    for (int n = 0; n < 3; ++n) {
        CqdImage* frame = sequence.GetFrame(n);
        ASSERT_NE(frame, nullptr);
        const std::vector<uint8_t> ours = Pixels(*frame), reference = Reference(movie, n, "bgr24");
        // Fatal on purpose, because the loop below indexes both lists by the length of the first.
        ASSERT_EQ(ours.size(), reference.size());
        // The same decoder; only the colour conversion's rounding may differ.
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_NEAR(ours[i], reference[i], 3) << "frame " << n << " byte " << i;
    }
}

TEST_F(SequenceMovies, FieldModeAppliesToMovieFrames) {
    const std::string movie = Movie("raw.avi", "-c:v rawvideo -pix_fmt bgr24");
    CqdImageSequence whole(CqdString(movie), 0, 3);
    CqdImageSequence even(CqdString(movie), 1, 3);
    ASSERT_TRUE(whole.IsOpen() && even.IsOpen());
    // Works on a clone so that the frame held by the cache is not altered. The expected picture
    // then comes from keeping the even field with plain averaging, which is what mode 1 has to
    // match on a movie.
    auto expected = whole.GetFrame(1)->CloneImage();
    DeInterlaceFields(*expected, true, true);
    EXPECT_TRUE(SamePixels(*even.GetFrame(1), *expected));
}

TEST_F(SequenceMovies, DamagedMoviesFailCleanly) {
    const std::string movie = Movie("good.avi", "-c:v rawvideo -pix_fmt bgr24");
    const std::vector<uint8_t> bytes = ReadBytes(movie);
    ASSERT_GT(bytes.size(), 1000u);
    // Where the movie data start, and the chunk of the last frame ("00db" or "00dc").
    const std::string text(bytes.begin(), bytes.end());
    const size_t movi = text.find("movi");
    // The index after the movie data repeats the chunk names, so the backward search starts at
    // "idx1" to find the last real chunk and not an index entry.
    const size_t last = text.rfind("00d", text.find("idx1"));
    ASSERT_NE(movi, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    struct Cut {
        const char* name;
        size_t keep;
        int delivered;  // frames read back; -1: the movie does not open
    };
    // The first cut ends inside the headers. In the second, 200 bytes remain from the last chunk:
    // 8 of chunk header and 192 of pixels, half of the 16 x 8 x 3 = 384 a frame needs, so two
    // frames remain whole.
    const Cut cuts[] = {{"before the movie data", movi - 20, -1}, {"in the last frame", last + 200, 2}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("cut.avi"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.keep)));
        CqdImageSequence cut;
        if (c.delivered < 0) {
            EXPECT_EQ(cut.OpenMovie(CqdString(Path("cut.avi")), 0), -1);
            EXPECT_FALSE(cut.GetErrorMessage().empty());
            continue;
        }
        ASSERT_EQ(cut.OpenMovie(CqdString(Path("cut.avi")), 0), 0);
        int delivered = 0;
        // Goes by the range the movie reports, so the count holds whether the cut frame is still
        // listed and fails to read or is left out of the range altogether.
        for (int n = cut.GetFirstFrame(); n <= cut.GetLastFrame(); ++n) {
            CqdImage* frame = cut.GetFrame(n);
            if (!frame) {
                EXPECT_EQ(cut.GetErrorMessage(), "frame " + std::to_string(n) + " of the movie cannot be read");
                continue;
            }
            ++delivered;
            EXPECT_EQ(frame->width, 16);
            EXPECT_EQ(frame->height, 8);
        }
        EXPECT_EQ(delivered, c.delivered);
    }

    CqdImageSequence sequence;
    EXPECT_EQ(sequence.OpenMovie(CqdString(Path("missing.avi")), 0), -1);
    EXPECT_EQ(sequence.OpenMovie(CqdString(), 0), -1);
    // These twelve bytes carry the full signature but no header or frames, so recognising the
    // signature is not enough for the movie to open.
    WriteBytes(Path("fake.avi"), {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
    EXPECT_EQ(sequence.OpenMovie(CqdString(Path("fake.avi")), 0), -1);
    // The same object has now failed three times in a row and must still be closed, with no frame
    // to give and no pattern.
    EXPECT_FALSE(sequence.IsOpen());
    EXPECT_EQ(sequence.GetFrame(0), nullptr);
    EXPECT_TRUE(sequence.GetPattern().IsEmpty());
}

}  // namespace
