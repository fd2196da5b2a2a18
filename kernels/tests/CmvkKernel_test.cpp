/*
 * Exercises one kernel object that joins several id-serving parts, checking how ids reach their
 * part, which state the parts share and how pictures are fetched for computations. The picture
 * tests write real files into a scratch folder, add them through the kernel, and save and load
 * projects over them. Pictures are locked through the kernel but live in an image cache shared by
 * the whole process, so tests that depend on a fresh read flush it first. A successful lock needs
 * its own release, and a failed one returns null and records the reason for the shot.
 */
#include "kernels/CmvkKernel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdCacheManager.h"
#include "core/CqdPreferencesKernel.h"
#include "core/tests/XmlTestFiles.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

namespace fs = std::filesystem;

class CompositeKernelTest : public ::testing::Test {
protected:
    CompositeKernelTest() { CmvRegisterDefaultMessages(); }

    // Must be declared before the kernel, which takes its address. Members are destroyed in
    // reverse order, so the composite can still detach from it on its way out.
    CqdPreferencesKernel preferences;
    CmvkKernel kernel{&preferences};
};

// The part of the composite that registered an id, as the data server sees it.
struct Block {
    const char* name;
    // Both bounds of a range are exclusive: data 1000002 to 1000008 stands for the ids 1000003 to
    // 1000007. A pair of zeros means that the part has no such ids, and the loop from 1 to below 0
    // does not run.
    int32_t groupLow, groupHigh, dataLow, dataHigh, commandLow, commandHigh;
    // The casts in the table go through the class of the part, which says which of the composite's
    // bases is meant. The comparison with the handler can then tell the parts of one object apart.
    CqdDataServerPart* part;
};

TEST_F(CompositeKernelTest, EveryIdBlockIsServedByExactlyOnePart) {
    const Block blocks[] = {
        {"main", 1000000, 1000001, 1000002, 1000008, 1000009, 1000013, static_cast<CqdKernel*>(&kernel)},
        {"progress", 0, 0, 3000002, 3000012, 0, 0, static_cast<CqdProgressKernel*>(&kernel)},
        {"shot", 4000000, 4000007, 4000008, 4000064, 4000065, 4000076, static_cast<CshotKernel*>(&kernel)},
        {"mosaic", 5000000, 5000002, 5000003, 5000032, 5000033, 5000055, static_cast<CmosKernel*>(&kernel)},
        {"application", 6000000, 6000003, 6000004, 6000056, 6000057, 6000060,
         static_cast<CmvkMerivaneKernel*>(&kernel)},
        {"QuickTime settings", 9000000, 9000003, 9000004, 9000046, 0, 0, static_cast<CqtPrefsKernel*>(&kernel)},
    };
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        // Checks the kind along with the handler, so an id registered with the right part but as a
        // command instead of data would fail too.
        for (int32_t id = block.dataLow + 1; id < block.dataHigh; ++id) {
            CqdDataServer::IdKind kind;
            EXPECT_EQ(kernel.GetHandler(id, &kind), block.part) << id;
            EXPECT_EQ(kind, CqdDataServer::kDataId) << id;
        }
        for (int32_t id = block.commandLow + 1; id < block.commandHigh; ++id) {
            CqdDataServer::IdKind kind;
            EXPECT_EQ(kernel.GetHandler(id, &kind), block.part) << id;
            EXPECT_EQ(kind, CqdDataServer::kCommandId) << id;
        }
        for (int32_t id = block.groupLow + 1; id < block.groupHigh; ++id)
            EXPECT_EQ(kernel.GetGroupHandler(id), block.part) << id;
        // Nothing beyond the block's bounds.
        EXPECT_EQ(kernel.GetHandler(block.dataLow), nullptr);
    }
    // The global preferences kernel is attached first, with this composite as its data server.
    EXPECT_EQ(kernel.GetHandler(2000009), &preferences);
    EXPECT_EQ(preferences.GetDataServer(), static_cast<CqdDataServer*>(&kernel));
    // The owner is the sub-kernel within the main part, and the cast by way of CqdKernel picks
    // that one.
    EXPECT_EQ(preferences.GetOwner(), static_cast<CqdSubKernel*>(static_cast<CqdKernel*>(&kernel)));
}

// Compares addresses, not contents: the parts must work on the same database object, otherwise an
// edit made through one would be missing in another. The history must likewise report to the
// composite itself.
TEST_F(CompositeKernelTest, EveryPartSharesTheOneDatabaseHistoryAndActionHandler) {
    CqdDatabase* database = kernel.GetDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(static_cast<CshotKernel&>(kernel).GetDatabase(), database);
    EXPECT_EQ(static_cast<CmosKernel&>(kernel).GetDatabase(), database);
    EXPECT_EQ(static_cast<CmvkMerivaneKernel&>(kernel).GetDatabase(), database);
    // The mosaic part finds its QuickTime settings in the same composite, so nobody has to set the
    // pointer from outside.
    EXPECT_EQ(static_cast<CmosKernel&>(kernel).GetQtPrefsKernel(), static_cast<CqtPrefsKernel*>(&kernel));
    EXPECT_EQ(kernel.GetActionManager()->GetOwner(), static_cast<CqdActionHandler*>(&kernel));
    EXPECT_EQ(database->GetCurrentFrame(), 0);
    // A command sent by id reaches the kernel of its block without other routing.
    EXPECT_EQ(kernel.GetHandler(CmosKernel::kStitchShotsCommand), static_cast<CmosKernel*>(&kernel));
}

// Written without the fixture because it needs to end the life of one composite while the
// preferences kernel lives on. Destroying the first composite must clear both the attachment and
// the data server, which would otherwise point to a dead object.
TEST(CompositeKernelLifeTest, ThePreferencesKernelOutlivesItsCompositeUnattached) {
    CqdPreferencesKernel preferences;
    {
        CmvkKernel first(&preferences);
        EXPECT_TRUE(preferences.IsAttached());
    }
    EXPECT_FALSE(preferences.IsAttached());
    EXPECT_FALSE(preferences.HasDataServer());
    // A second composite takes it over again.
    CmvkKernel second(&preferences);
    EXPECT_EQ(second.GetHandler(2000009), &preferences);
}

// A project of shots over picture files, made through the composite's own operations.
class CompositeProjectTest : public CompositeKernelTest {
protected:
    CompositeProjectTest() { kernel.NewProject(); }
    // Writes a picture and adds it as a shot, returning the shot's id. Callers check that it is
    // above zero. A failed write is reported with EXPECT, since the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    int32_t AddPicture(const std::string& name, int w, int h, bool deep = false) {
        const std::string path = folder.File(name);
        EXPECT_TRUE(WriteImage(path, w, h, deep));
        return kernel.AddImageFile(CqdString(path), 0, false);
    }
    // Asks the cache directly, by way of the image's handle, because the kernel's own calls do not
    // reveal whether a lock is left.
    static bool Locked(CqdImage* image) {
        CqdCacheManager& cache = CqdCacheManager::GetInstance();
        return cache.IsLocked(cache.FindHandle(image));
    }

    ScratchFolder folder;
};

TEST_F(CompositeProjectTest, ShotImagesStayLockedUntilEveryLockIsReleased) {
    const int32_t id = AddPicture("lock.tif", 64, 48);
    ASSERT_GT(id, 0);
    CqdImage* image = kernel.LockShotImage(id, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    // A second lock gives the same image and counts separately: after one release it is still
    // locked, after two it is free.
    EXPECT_EQ(kernel.LockShotImage(id, 0), image);
    kernel.ReleaseShotImage(image);
    EXPECT_TRUE(Locked(image));
    kernel.ReleaseShotImage(image);
    EXPECT_FALSE(Locked(image));
    // A release too many changes nothing: the next lock is one lock again.
    kernel.ReleaseShotImage(image);
    // Had the surplus release taken the count to -1, this lock would bring it to 0 and the image
    // would not count as locked.
    EXPECT_EQ(kernel.LockShotImage(id, 0), image);
    EXPECT_TRUE(Locked(image));
    kernel.ReleaseShotImage(image);
    EXPECT_FALSE(Locked(image));

    // An unknown shot and a shot whose file is gone give null.
    EXPECT_EQ(kernel.LockShotImage(id + 100, 0), nullptr);
    // Puts the shot straight into the database, so a shot can exist whose file was never there.
    auto lost = std::make_unique<CqdShot>();
    lost->SetImageSource(CqdString(folder.File("gone.tif")), kPlaneSource, 0, 0, 1);
    const int32_t lostId = kernel.GetDatabase()->AddShot(lost);
    EXPECT_EQ(kernel.LockShotImage(lostId, 0), nullptr);
    // Releasing null is allowed, which lets callers hand back the result of a lock without testing
    // it.
    kernel.ReleaseShotImage(nullptr);
}

// A picture that a computation cannot have leaves its shot out of what is computed: the kernel
// names each such shot once with the reason, until the next project.
TEST_F(CompositeProjectTest, ShotsWhosePictureCannotBeHadAreNamedWithTheReason) {
    ASSERT_TRUE(WriteImage(folder.File("cut.tif"), 64, 48));
    const std::string whole = ReadBytes(folder.File("cut.tif"));
    // Keeps the first half of the file. Its start still identifies it as TIFF, but the directory
    // can no longer be read, so the reason comes from the TIFF library instead of the format
    // check.
    std::ofstream(folder.File("cut.tif"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(folder.File("empty.tif")).flush();
    std::ofstream(folder.File("words.tif")) << "these are words, not pixels";
    fs::create_directory(folder.File("folder.tif"));
    // Opening a named pipe for reading normally blocks until a writer turns up. The kind of file
    // therefore has to be found out beforehand, or the test would hang here.
    ASSERT_EQ(::mkfifo(folder.File("pipe.tif").c_str(), 0600), 0);
    const struct {
        const char* file;
        std::string reason;
    } cases[] = {
        {"gone.tif", "\"" + folder.File("gone.tif") + "\": No such file or directory"},
        {"folder.tif", "\"" + folder.File("folder.tif") + "\": it is a directory, not a file"},
        {"pipe.tif", "\"" + folder.File("pipe.tif") + "\": it is a named pipe, not a file"},
        {"empty.tif", "the file is empty"},
        {"words.tif", "no loader recognises the file's format"},
        {"cut.tif", "TIFF: TIFFFetchDirectory: Can not read TIFF directory count"},
    };
    std::map<int32_t, std::string> expected;
    for (const auto& c : cases) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetImageSource(CqdString(folder.File(c.file)), kPlaneSource, 0, 0, 1);
        const int32_t id = kernel.GetDatabase()->AddShot(shot);
        expected[id] = c.reason;
        // Asked for twice, named once.
        EXPECT_EQ(kernel.LockShotImage(id, 0), nullptr) << c.file;
        EXPECT_EQ(kernel.LockShotImage(id, 0), nullptr) << c.file;
    }
    const int32_t readable = AddPicture("fine.tif", 64, 48);
    // A picture that can be read must not show up in the list, so the map still has to equal the
    // six failures exactly.
    kernel.ReleaseShotImage(kernel.LockShotImage(readable, 0));
    EXPECT_EQ(kernel.GetUnreadableShots(), expected);
    // The reasons belong to the shots of one project, so a new project has to start with an empty
    // list.
    kernel.NewProject();
    EXPECT_TRUE(kernel.GetUnreadableShots().empty());
}

TEST_F(CompositeProjectTest, ShotImagesAreLockedFromSeveralThreadsAtOnce) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(AddPicture(NumberedName("t", i, ".tif"), 32, 24));
    // Empties the cache so that the threads meet pictures that still have to be loaded, and not
    // just finished entries.
    CqdCacheManager::GetInstance().Flush();
    std::vector<std::thread> workers;
    std::vector<CqdImage*> seen(ids.size() * 4, nullptr);
    for (size_t t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (size_t i = 0; i < ids.size(); ++i) {
                    // The threads start at different pictures: thread 1 goes through 1, 2, 3, 0.
                    // They compete for the cache while mostly asking for different images.
                    CqdImage* image = kernel.LockShotImage(ids[(i + t) % ids.size()], 0);
                    // Four threads with four pictures use 16 slots. Thread t writes the four from
                    // t * 4 onwards, so no two threads share a slot and the vector needs no mutex.
                    if (image) seen[t * ids.size() + (i + t) % ids.size()] = image;
                    kernel.ReleaseShotImage(image);
                }
        });
    for (std::thread& worker : workers) worker.join();
    for (size_t i = 0; i < ids.size(); ++i) {
        CqdImage* image = kernel.LockShotImage(ids[i], 0);
        ASSERT_NE(image, nullptr);
        kernel.ReleaseShotImage(image);
        // One lock and one release must leave the image free. A lock left over from a worker would
        // keep it locked here.
        EXPECT_FALSE(Locked(image));
    }
    for (CqdImage* image : seen) EXPECT_NE(image, nullptr);
}

// Opening a project reads its pictures' headers only: the shots get their sizes, level counts and the 16-bit
// flag, the image cache gets nothing, and a picture is decoded when a computation locks it.
TEST_F(CompositeProjectTest, AProjectOpensWithoutDecodingItsPictures) {
    const int32_t deep = AddPicture("deep.tif", 1400, 900, true);
    const int32_t second = AddPicture("second.tif", 1400, 900, true);
    ASSERT_GT(deep, 0);
    ASSERT_GT(second, 0);
    const std::string path = folder.File("pictures.qdm");
    ASSERT_TRUE(kernel.SaveAs(CqdString(path)));
    // Drops the shots and then flushes the cache, so that whatever the cache holds after loading
    // was put there by the load.
    kernel.NewProject();
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    cache.Flush();
    // Measured rather than taken as zero, because the cache is shared with everything else in the
    // process.
    const int64_t before = cache.GetTotal();

    ASSERT_TRUE(kernel.Load(CqdString(path)));
    EXPECT_EQ(cache.GetTotal(), before);
    for (const int32_t id : {deep, second}) {
        const CqdShot* shot = kernel.GetDatabase()->FindShot(id);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->GetWidth(), 1400);
        EXPECT_EQ(shot->GetHeight(), 900);
        EXPECT_EQ(shot->GetLevelCount(), 4);
    }
    // The flag is already set although no pixel has been decoded, so it comes from the headers.
    EXPECT_TRUE(kernel.Is16BitAllowed());
    EXPECT_EQ(cache.GetTotal(), before);

    CqdImage* image = kernel.LockShotImage(second, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1400);
    EXPECT_EQ(image->GetType(), ImageTypeRGB16);
    // The total grows by the size of this one image. The other picture of the same size has still
    // not been decoded.
    EXPECT_EQ(cache.GetTotal(), before + image->GetMemorySize());
    kernel.ReleaseShotImage(image);
}

// A picture that went, or changed its size, after the project was opened is no image for the computations,
// which leave its shot out: the kernel names it with the reason. Back as it was, it is used again.
TEST_F(CompositeProjectTest, APictureGoneOrChangedSinceOpeningIsNoImageAndIsNamed) {
    const int32_t id = AddPicture("moving.tif", 64, 48);
    ASSERT_GT(id, 0);
    const std::string path = folder.File("moving.qdm");
    ASSERT_TRUE(kernel.SaveAs(CqdString(path)));
    const std::string picture = folder.File("moving.tif");
    struct Case {
        const char* label;
        int width;  // of the picture written in its place; 0 for none
        const char* reason;
    };
    const Case cases[] = {
        {"gone", 0, "the file cannot be opened: No such file or directory"},
        {"wider", 80, "the picture is 80 x 48 pixels, no longer 64 x 48 as when its sequence was opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts the original picture back first, so that the project opens with 64 x 48 and the
        // change happens afterwards. The flush after loading makes sure that a cached copy cannot
        // answer the lock.
        ASSERT_TRUE(WriteImage(picture, 64, 48));
        ASSERT_TRUE(kernel.Load(CqdString(path)));
        CqdCacheManager::GetInstance().Flush();
        std::remove(picture.c_str());
        if (c.width) {
            ASSERT_TRUE(WriteImage(picture, c.width, 48));
        }
        EXPECT_EQ(kernel.LockShotImage(id, 0), nullptr);
        // The list must hold this shot alone with the reason of the present round, so nothing from
        // the round before may remain.
        EXPECT_EQ(kernel.GetUnreadableShots(), (std::map<int32_t, std::string>{{id, c.reason}}));
        EXPECT_EQ(kernel.ShotImageProblem(id), c.reason);
    }
    // The file returns without the project being loaded again, and the next lock must succeed. A
    // failure is thus not remembered as final.
    ASSERT_TRUE(WriteImage(picture, 64, 48));
    CqdImage* image = kernel.LockShotImage(id, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    kernel.ReleaseShotImage(image);
    // A stitch that fails now does not blame the picture.
    EXPECT_EQ(kernel.ShotImageProblem(id), "");
}

// Two flags with different lives: a new project clears the refined flag and the 16-bit flag, while
// loading a project clears just the first.
TEST_F(CompositeProjectTest, ANewProjectClearsBothFlagsALoadOnlyTheRefinedOne) {
    ASSERT_GT(AddPicture("deep.tif", 64, 48, true), 0);
    EXPECT_TRUE(kernel.Is16BitAllowed());
    kernel.SetRefined(true);
    kernel.NewProject();
    EXPECT_FALSE(kernel.IsRefined());
    EXPECT_FALSE(kernel.Is16BitAllowed());

    ASSERT_GT(AddPicture("flat.tif", 64, 48), 0);
    const std::string path = folder.File("flat.qdm");
    ASSERT_TRUE(kernel.SaveAs(CqdString(path)));
    kernel.NewProject();
    // Sets the 16-bit flag again before loading a project whose one picture was written without
    // the deep option. The flag must still be set afterwards, and the refined flag must not.
    ASSERT_GT(AddPicture("deep2.tif", 64, 48, true), 0);
    kernel.SetRefined(true);
    ASSERT_TRUE(kernel.Load(CqdString(path)));
    EXPECT_FALSE(kernel.IsRefined());
    EXPECT_TRUE(kernel.Is16BitAllowed());
}

TEST_F(CompositeProjectTest, LoadedShotsAreCompletedByTheApplicationKernel) {
    // A value that differs from a plain default is put into the preferences, so that finding 0.75
    // as the loaded shot's coefficient shows where it came from.
    preferences.GetPreferences()->SetEqualization(0.75);
    const int32_t id = AddPicture("big.tif", 1400, 900, true);
    ASSERT_GT(id, 0);
    const std::string path = folder.File("loaded.qdm");
    ASSERT_TRUE(kernel.SaveAs(CqdString(path)));
    kernel.NewProject();
    // Created after the picture was added and the project saved, so the log counts the
    // announcements of the load alone.
    KernelNotifierLog log({1000000});
    ASSERT_TRUE(kernel.Load(CqdString(path)));
    // Announced by the main kernel once its image is found, and again once it is complete.
    EXPECT_EQ(log.Count(1000000, 4), 2);
    CqdShot* shot = kernel.GetDatabase()->FindShot(-1);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetLevelCount(), 4);
    EXPECT_FLOAT_EQ(shot->GetCoefficient(), 0.75f);
    EXPECT_EQ(shot->GetPixelFormat(), 7);
    EXPECT_EQ(shot->GetMaskPixelFormat(), 8);
    EXPECT_TRUE(kernel.Is16BitAllowed());
    // Filling in levels, coefficient and pixel formats during the load is not an edit, so a
    // project that was just opened must not count as modified.
    EXPECT_FALSE(kernel.GetDatabase()->IsModified());
}

}  // namespace
