// The export driver end to end: a stitched project of three shots rendered through PrepareExport
// and RenderAndExport into every export type and image format, read back with outside tools; the
// overwrite question, refusals, failures and cancels with what they leave on disk; previews.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/CqdCacheManager.h"
#include "core/CqdPreferencesKernel.h"
#include "image/CqdLoaderRegistry.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/tests/MosaicKernelTestSupport.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"
#include "output/tests/QtvrTestSupport.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

namespace fs = std::filesystem;
using mvqt_test::RunTool;

// What the previews hand to the user interface.
class PreviewLog : public CqdSubscriber {
public:
    // Both kinds of picture notifier arrive under this one type id, the whole image and the single
    // cube side, so one subscription is enough and OnNotify tells them apart by sub id.
    PreviewLog() { SubscribeType(CmosImageRenderedNotifier::kTypeId); }
    void OnNotify(CqdNotifier& n) override {
        // Whatever does not carry the whole image's sub id is cast to the cube side notifier
        // without a further check, so another notifier kind under the same type id would need a
        // branch of its own here.
        const CqdImage* image = n.GetSubId() == CmosImageRenderedNotifier::kSubId
                                    ? static_cast<CmosImageRenderedNotifier&>(n).GetImage()
                                    : static_cast<CmosCubeSideRenderedNotifier&>(n).GetImage();
        if (image)
            images.push_back(std::to_string(image->width) + "x" + std::to_string(image->height) + "x" +
                             std::to_string(image->GetBitsPerChannel()));
    }
    // One entry per picture received, in order of arrival, as width x height x bits per channel:
    // an 8-bit plane of 100 by 74 is "100x74x8".
    std::vector<std::string> images;
};

// Builds a small project that can be exported at once, and gives the tests a way to choose an
// output, run it and look at the folder it wrote to. Tests that need to look between the two
// halves call PrepareExport and RenderAndExport themselves instead of Export.
class ExportTest : public MosaicKernelTest {
protected:
    ExportTest() {
        kernel.Attach(&main, &server, &preferences);
        kernel.SetQtPrefsKernel(&quickTime);
        std::vector<int32_t> shots;
        // The first camera argument runs -0.8, 0, 0.8, so the middle shot has the same camera
        // record as the reference camera set below.
        for (int k = 0; k < 3; ++k)
            shots.push_back(AddShot(MakeCameraRecord(0.8 * (k - 1), 0.1, 80, 160, 120), 160, 120,
                                    "shot" + std::to_string(k) + ".tif"));
        stitch = AddStitch(shots, {1, 1, 1});
        stitch->GetFocal() = 80;
        // The links form a chain, first to second and second to third; the outer two shots are
        // joined only through the middle one.
        stitch->SetLink(shots[0], shots[1], true);
        stitch->SetLink(shots[1], shots[2], true);
        // The 160 by 120 reference view gives plane outputs their 4:3 shape, which is why a width
        // of 200 is expected to come out 150 high.
        kernel.SetReferenceCamera(160, 120, MakeCameraRecord(0, 0.1, 80, 160, 120));
        // Outputs get a folder of their own, so that Files() lists what an export left there and
        // not the shots or the project beside it.
        fs::create_directory(Path("out"));
        CqdMerivaneRenderParams& s = Settings();
        s.outputDirectory = CqdString(Path("out").c_str());
        s.outputName = CqdString("room");
        s.addExtension = true;
        s.warpMode = 0;
        // The project's file name also fixes its folder, which is where an export with an empty
        // output directory has to go.
        Database().SetName(CqdString(Path("tour.qdm").c_str()));
        // An odd share, different from the 40 the destructor sets, so that an export which put
        // back some fixed number instead of the share it found would be noticed.
        CqdCacheManager::GetInstance().SetMemoryPercentage(37);
    }
    // The cache manager is one object for the whole process, so the share set here would otherwise
    // carry over into the tests that run next.
    ~ExportTest() override { CqdCacheManager::GetInstance().SetMemoryPercentage(40); }

    CqdMerivaneRenderParams& Settings() { return Database().GetRenderParams(); }
    // While an export is prepared, the cache keeps decoded pictures within its share of memory (37 per cent
    // here) less what the output image takes.
    void ExpectCacheBesideTheOutput() {
        // This holds only between PrepareExport and RenderAndExport, because the output image is
        // gone once the export has ended. The ASSERT leaves just this helper; the calling test
        // goes on.
        const CqdCacheManager& cache = CqdCacheManager::GetInstance();
        const CqdImage* output = kernel.GetRenderWorkingSet().outputImage.get();
        ASSERT_NE(output, nullptr);
        EXPECT_GT(cache.GetBudget(), 0);
        // A separate manager built with 37 per cent supplies the full budget to compare with, so
        // the shared one is read but not changed.
        EXPECT_LE(cache.GetBudget() + output->GetMemorySize(), CqdCacheManager(37).GetBudget());
    }
    // Normalising comes last because it works on the fields set just before it. Tests that need a
    // value exactly as given, such as a missing folder or a zero reference width, therefore set it
    // after this call.
    void Choose(int32_t type, int32_t format, int32_t width, int32_t naming = 0) {
        CqdMerivaneRenderParams& s = Settings();
        s.exportType = type;
        s.imageFormat = format;
        s.faceNaming = naming;
        s.outputWidth = width;
        CmosOutput::NormalizeRenderSettings(s);
    }
    // Both halves as the programs run them; the projection the export ends with.
    int32_t Export(bool preview = false) {
        // A projection of 0 after the preparation means the export was refused, and the second
        // half is then skipped. A result of 0 from the whole call covers refusals, failures and
        // cancels alike.
        kernel.PrepareExport(preview);
        if (kernel.GetRenderProjection() != 0) kernel.RenderAndExport(preview);
        // These three checks run however the export ended: the busy flag is down, the output image
        // is released and the cache has its 37 per cent back.
        EXPECT_FALSE(kernel.IsBusyRendering());
        EXPECT_EQ(kernel.GetRenderWorkingSet().outputImage, nullptr);
        EXPECT_EQ(CqdCacheManager::GetInstance().GetMemoryPercentage(), 37);
        return kernel.GetRenderProjection();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path("out"))) names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted; expected lists in
        // the tests must be in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }
    void ClearOutputs() {
        // remove_all also takes away a folder standing in a file's place, which a plain remove
        // would refuse if it held anything.
        for (const auto& entry : fs::directory_iterator(Path("out"))) fs::remove_all(entry.path());
    }
    std::string Out(const std::string& name) const { return Path("out/" + name); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(Out(name)) << text; }
    // A missing file reads as an empty string, which also differs from "old". Tests that expect
    // new contents therefore check Files() as well.
    std::string Read(const std::string& name) {
        std::ifstream in(Out(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CqdPreferencesKernel preferences;
    CqtPrefsKernel quickTime;
    CqdStitch* stitch = nullptr;
};

TEST_F(ExportTest, EveryTypeAndFormatIsRenderedAndWritten) {
    const std::vector<std::string> faces = {"room_b.tga", "room_d.tga", "room_f.tga",
                                            "room_l.tga", "room_r.tga", "room_u.tga"};
    // Several widths are off the steps an output may have, so the adjustment is tested too: a
    // sphere of 402 becomes 400x200 and one of 407 becomes 408x204. A plane of 300 would be 225
    // high in 4:3 and comes out as 224.
    const struct {
        const char* label;
        int32_t type, format, width, naming;
        bool sixteenBits;
        std::vector<std::string> files;
        const char* identify;  // of the first file: format, size, depth (and compression)
    } cases[] = {
        {"plane JPEG", 5, 2, 201, 0, false, {"room.jpg"}, "JPEG 200x150 8"},
        {"plane PPM", 5, 5, 300, 0, false, {"room.ppm"}, "PPM 300x224 8"},
        {"plane PIC", 5, 3, 100, 0, false, {"room.pic"}, nullptr},
        {"cylinder PNG", 8, 4, 200, 0, false, {"room.png"}, "PNG 200x40 8"},
        {"cylinder SGI", 8, 6, 200, 0, false, {"room.sgi"}, "SGI 200x40 8"},
        {"sphere TIFF, 16-bit project", 7, 8, 402, 0, true, {"room.tif"}, "TIFF 400x200 16 None"},
        {"sphere PNG, 16-bit project", 7, 4, 407, 0, true, {"room.png"}, "PNG 408x204 16"},
        {"cube faces lettered TGA", 6, 7, 101, 0, false, faces, "TGA 100x100 8 None"},
        {"cube faces numbered JPEG",
         6,
         2,
         120,
         1,
         false,
         {"room1.jpg", "room2.jpg", "room3.jpg", "room4.jpg", "room5.jpg", "room6.jpg"},
         "JPEG 120x120 8"},
        {"cube faces IFF",
         6,
         1,
         100,
         1,
         false,
         {"room1.iff", "room2.iff", "room3.iff", "room4.iff", "room5.iff", "room6.iff"},
         nullptr},
    };
    for (const auto& c : cases) {
        ClearOutputs();
        kernel.sixteenBits = c.sixteenBits;
        Choose(c.type, c.format, c.width, c.naming);
        EXPECT_NE(Export(), 0) << c.label;
        EXPECT_EQ(Files(), c.files) << c.label;
        // Each file is read back through the program's own loaders and measured against the
        // settings the export really used, not against the width that was asked for. For PIC and
        // IFF, which have no identify text, this is the only check of the contents.
        for (const std::string& file : c.files) {
            std::unique_ptr<CqdImage> back = CqdLoaderRegistry::Instance().Load(Out(file));
            ASSERT_TRUE(back) << c.label << ": " << file;
            EXPECT_EQ(back->width, kernel.GetExportSettings().outputWidth) << c.label;
            EXPECT_EQ(back->height, kernel.GetExportSettings().outputHeight) << c.label;
        }
        if (c.identify) {
            // Compression is asked for only with TIFF and TGA, whose expected text ends in "None";
            // the other formats would print a further word that their entries do not have.
            const std::string query = c.format == 8 || c.format == 7 ? "%m %wx%h %z %C" : "%m %wx%h %z";
            EXPECT_EQ(RunTool("identify -format '" + query + "' '" + Out(c.files[0]) + "'").output, c.identify)
                << c.label;
        }
    }
}

TEST_F(ExportTest, AVrmlBackgroundNamesItsFaces) {
    Choose(4, 3, 100);  // PIC becomes JPEG
    ASSERT_NE(Export(), 0);
    EXPECT_EQ(Files(), (std::vector<std::string>{"room.wrl", "room_b.jpg", "room_d.jpg", "room_f.jpg", "room_l.jpg",
                                                 "room_r.jpg", "room_u.jpg"}));
    const mvqt_test::ToolResult r = RunTool("tovrmlx3d --encoding=classic '" + Out("room.wrl") + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    // Warnings are searched for apart from the exit status, so a scene that converts but draws a
    // complaint still fails.
    EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
}

// These types pack all their pictures into a single file, so the folder must hold that one name
// and no loose faces. An outside reader then has to accept it: the Shockwave checker for type 3,
// ffprobe for the movies.
TEST_F(ExportTest, QuickTimeMoviesAndTheShockwaveCube) {
    const struct {
        int32_t type;
        const char* file;
        int32_t width;
    } cases[] = {{1, "room.mov", 250}, {2, "room.mov", 128}, {3, "room.w3d", 128}};
    for (const auto& c : cases) {
        ClearOutputs();
        Choose(c.type, 2, c.width);
        ASSERT_NE(Export(), 0) << c.type;
        EXPECT_EQ(Files(), std::vector<std::string>{c.file}) << c.type;
        const mvqt_test::ToolResult check =
            c.type == 3 ? RunTool(std::string(MV_W3DCHECK) + " '" + Out(c.file) + "'")
                        : RunTool("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + Out(c.file) + "'");
        EXPECT_EQ(check.status, 0) << check.output;
    }
}

// Rendered on one thread or on several, with the writer taking the rows as they are completed,
// every output kind gives the same bytes: the image files, the VRML background, the Shockwave
// scene, and the pictures of the movies (whose headers hold the time they were made).
TEST_F(ExportTest, EveryOutputIsTheSameOnOneThreadAndOnMany) {
    const struct {
        const char* label;
        int32_t type, format, width;
        bool sixteenBits;
    } cases[] = {
        {"plane JPEG", 5, 2, 401, false},
        {"cylinder PNG", 8, 4, 400, false},
        {"sphere TIFF, 16-bit project", 7, 8, 402, true},
        {"sphere JPEG", 7, 2, 402, false},
        {"cube faces PPM", 6, 5, 160, false},
        {"VRML", 4, 2, 160, false},
        {"cylindrical movie", 1, 2, 400, false},
        {"cubic movie", 2, 2, 160, false},
        {"Shockwave cube", 3, 2, 128, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One map per run, from file name to blocks of bytes. An ordinary file is a single block,
        // while a movie gives one block per sample, in track and sample order.
        std::map<std::string, std::vector<std::vector<uint8_t>>> outputs[2];
        const int32_t threads[2] = {1, 4};
        for (int run = 0; run < 2; ++run) {
            ClearOutputs();
            kernel.sixteenBits = c.sixteenBits;
            // The thread count sits in the working set, outside the export settings, so Choose
            // does not touch it and the same choice can be run with 1 and then 4 threads.
            kernel.GetRenderWorkingSet().renderThreads = threads[run];
            Choose(c.type, c.format, c.width);
            ASSERT_NE(Export(), 0);
            for (const std::string& file : Files()) {
                // Only the samples of a movie are compared, since its headers hold the creation
                // time and would differ between two runs that drew the same pictures.
                if (file.ends_with(".mov")) {
                    for (const qtvr_test::FileTrack& track : qtvr_test::ParseMovie(Out(file)).tracks)
                        for (const qtvr_test::FileSample& sample : track.samples)
                            outputs[run][file].emplace_back(sample.bytes.begin(), sample.bytes.end());
                } else {
                    outputs[run][file].push_back(mvqt_test::ReadFile(Out(file)));
                }
            }
        }
        // Two runs that wrote nothing would also compare equal, so the first must have produced
        // something.
        EXPECT_FALSE(outputs[0].empty());
        // The comparison is made inside EXPECT_TRUE, which keeps the bytes of the files out of the
        // failure message.
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
}

TEST_F(ExportTest, PreparationSetsUpTheRender) {
    preferences.GetPreferences()->SetRenderMethod(1);
    kernel.sixteenBits = true;
    Choose(1, 2, 250);
    // Copied by value before the preparation, so that the turned camera can be compared with the
    // one the project had.
    CqdCameraParameters camera = Settings().viewingCamera;
    kernel.PrepareExport(false);
    const CqdMerivaneRenderParams& s = kernel.GetExportSettings();
    EXPECT_EQ(s.projection, kProjectionCylinder);
    EXPECT_EQ(s.outputWidth, 240);
    EXPECT_EQ(s.renderMethod, 1);
    EXPECT_EQ(s.channelCount, 4);  // movie tiles carry alpha
    EXPECT_EQ(s.bitsPerChannel, 16);
    EXPECT_EQ(s.outputOrientation, 5);
    // The movie's panorama is turned by half a turn about the vertical axis.
    for (int column = 0; column < 3; ++column) {
        // Half a turn has cosine -1 and sine 0, so applied from the left it is diag(-1, 1, -1):
        // rows 0 and 2 change sign and row 1 stays as it was.
        EXPECT_DOUBLE_EQ(s.viewingCamera.rotation.m[0][column], -camera.rotation.m[0][column]);
        EXPECT_DOUBLE_EQ(s.viewingCamera.rotation.m[1][column], camera.rotation.m[1][column]);
        EXPECT_DOUBLE_EQ(s.viewingCamera.rotation.m[2][column], -camera.rotation.m[2][column]);
    }
    // The kernel stays busy from the end of the preparation until RenderAndExport is done, and the
    // output image and the reduced cache budget live for the same time.
    EXPECT_TRUE(kernel.IsBusyRendering());
    ExpectCacheBesideTheOutput();
    ASSERT_TRUE(kernel.GetRenderWorkingSet().outputImage);
    EXPECT_EQ(kernel.GetRenderWorkingSet().outputImage->GetType(), ImageTypeRGBA16);
    // The second half is run even though its file is not looked at, because it is what releases
    // the image and gives the cache its share back.
    kernel.RenderAndExport(false);
    EXPECT_EQ(CqdCacheManager::GetInstance().GetMemoryPercentage(), 37);

    preferences.GetPreferences()->SetRenderMethod(7);  // not a method: the morph
    kernel.PrepareExport(true);
    EXPECT_EQ(kernel.GetExportSettings().renderMethod, 0);
    EXPECT_EQ(kernel.GetExportSettings().exportType, 8);  // a preview shows the movie's cylinder
    // The project is still at 16 bits per channel here; the preview is rendered at 8 all the same.
    EXPECT_EQ(kernel.GetExportSettings().bitsPerChannel, 8);
    kernel.RenderAndExport(true);
}

TEST_F(ExportTest, PreviewsPublishTheirImagesAndWriteNothing) {
    kernel.sixteenBits = true;
    const struct {
        int32_t type;
        // Expected pictures in order. The sphere is previewed as six cube faces, just like the
        // cubic movie and the Shockwave cube, while the cylindrical movie shows one strip, its
        // width of 250 brought to 240.
        std::vector<std::string> images;
    } cases[] = {
        {5, {"100x74x8"}},
        {1, {"240x48x8"}},
        {2, std::vector<std::string>(6, "100x100x8")},
        {7, std::vector<std::string>(6, "100x100x8")},
        {3, std::vector<std::string>(6, "100x100x8")},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, so the pictures of the case before are not counted again.
        PreviewLog previews;
        log.Clear();
        Choose(c.type, 2, c.type == 1 ? 250 : 100);
        EXPECT_NE(Export(true), 0) << c.type;
        EXPECT_EQ(previews.images, c.images) << c.type;
        // Cube faces have the ids 2 to 7, so the first and the last being announced once each
        // stands for the full round; single pictures announce no side.
        EXPECT_EQ(log.Count("side 2"), c.images.size() == 6 ? 1 : 0);
        EXPECT_EQ(log.Count("side 7"), c.images.size() == 6 ? 1 : 0);
        EXPECT_TRUE(Files().empty()) << c.type;
    }
    // A preview needs no output name.
    Settings().outputName = CqdString();
    PreviewLog previews;
    Choose(5, 2, 100);
    EXPECT_NE(Export(true), 0);
    EXPECT_EQ(previews.images.size(), 1u);
}

TEST_F(ExportTest, AnExportWithoutANameDoesNothing) {
    Settings().outputName = CqdString();
    Choose(5, 2, 100);
    // Unlike the other refusals this one is silent: the projection is 0, but no prompt appears.
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(log.Count("prompt"), 0);
    EXPECT_EQ(log.Count("status Rendering"), 0);
    EXPECT_TRUE(Files().empty());
}

// The three shots look forwards, about level, and span about 160 degrees across: they cover most
// of the front face (not its top and bottom edges), part of each side face, and nothing behind. A
// face that did not reach its render would draw the same view six times.
TEST_F(ExportTest, EachCubeFaceShowsItsOwnDirection) {
    // PPM keeps pixel values exactly, so background stays at 0. JPEG could leave faint values
    // beside the drawn area and spoil the count, most of all for the back face, which must be
    // exactly 0.
    Choose(6, 5, 100);
    ASSERT_NE(Export(), 0);
    // The share of a face's pixels that some shot drew (the background is black).
    auto covered = [&](const std::string& file) {
        std::unique_ptr<CqdImage> face = CqdLoaderRegistry::Instance().Load(Out(file));
        EXPECT_TRUE(face && face->GetBitsPerChannel() == 8 && face->rows) << file;
        // A lambda that returns a number cannot use ASSERT, so a face that cannot be read returns
        // -1, which fails each of the comparisons below.
        if (!face || face->GetBitsPerChannel() != 8 || !face->rows) return -1.0;
        const int channels = face->GetChannelCount();
        int64_t drawn = 0;
        for (int32_t y = 0; y < face->height; ++y)
            for (int32_t x = 0; x < face->width; ++x) {
                const uint8_t* p = face->rows[y] + int64_t(x) * channels;
                // A pixel counts once if at least one of its channels is not zero; the bool adds 1
                // or 0.
                drawn += std::any_of(p, p + channels, [](uint8_t v) { return v != 0; });
            }
        return double(drawn) / (double(face->width) * face->height);
    };
    const double front = covered("room_f.ppm"), right = covered("room_r.ppm"), left = covered("room_l.ppm");
    EXPECT_GT(front, 0.7);
    for (const double side : {right, left}) {
        EXPECT_GT(side, 0.1);
        EXPECT_LT(side, front);
    }
    EXPECT_EQ(covered("room_b.ppm"), 0.0);
}

TEST_F(ExportTest, StatusFollowsTheFaces) {
    Choose(6, 2, 100);
    ASSERT_NE(Export(), 0);
    std::vector<std::string> status;
    // The log holds other events as well, so only the status lines are kept, in the order they
    // came.
    for (const std::string& e : log.events)
        if (e.rfind("status", 0) == 0) status.push_back(e);
    EXPECT_EQ(status,
              (std::vector<std::string>{"status Preparing...", "status Rendering cube / Front side",
                                        "status Rendering cube / Right side", "status Rendering cube / Back side",
                                        "status Rendering cube / Left side", "status Rendering cube / Top side",
                                        "status Rendering cube / Bottom side", "status Cleaning up"}));
    // Stages are numbered from 1 in the order of the faces, one less than the face ids; the cancel
    // test relies on this to stop at the left face.
    EXPECT_EQ(kernel.stages, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(kernel.endedStages, 6);
}

TEST_F(ExportTest, TheOverwriteQuestionIsAskedOncePerExport) {
    Choose(4, 2, 100);
    // Three of the seven outputs already exist, in two kinds, yet only one question may come.
    for (const char* name : {"room.wrl", "room_f.jpg", "room_d.jpg"}) Write(name, "old");
    log.overwrite = false;
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(log.Count("overwrite?"), 1);
    EXPECT_EQ(Read("room_f.jpg"), "old");
    EXPECT_EQ(log.Count("status Rendering"), 0);

    log.Clear();
    log.overwrite = true;
    EXPECT_NE(Export(), 0);
    EXPECT_EQ(log.Count("overwrite?"), 1);
    EXPECT_NE(Read("room_f.jpg"), "old");
    // The scene and its six faces make seven: the three old files were replaced, not joined by
    // others.
    EXPECT_EQ(Files().size(), 7u);
}

// Without the add-extension flag a movie is still written to "room.mov": that is the file the
// question names, and a declined question keeps it.
TEST_F(ExportTest, AMovieWithoutTheExtensionIsAskedAboutUnderTheNameItIsWrittenTo) {
    // Cleared before Choose, so that the settings are normalised with the flag already off.
    Settings().addExtension = false;
    for (const int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        ClearOutputs();
        log.Clear();
        Choose(type, 2, 120);
        Write("room.mov", "old");
        log.overwrite = false;
        EXPECT_EQ(Export(), 0);
        EXPECT_EQ(log.Count("overwrite? " + Out("room.mov")), 1);
        EXPECT_EQ(Read("room.mov"), "old");
        log.overwrite = true;
        EXPECT_NE(Export(), 0);
        EXPECT_EQ(Files(), std::vector<std::string>{"room.mov"});
        EXPECT_NE(Read("room.mov"), "old");
    }
}

TEST_F(ExportTest, ATargetThatCannotBeWrittenIsRefusedAndKept) {
    Choose(5, 2, 100);
    Write("room.jpg", "old");
    ::chmod(Out("room.jpg").c_str(), 0444);
    // Permissions do not bind every user; a folder in the file's place binds all.
    if (::access(Out("room.jpg").c_str(), W_OK) == 0) {
        fs::remove(Out("room.jpg"));
        fs::create_directory(Out("room.jpg"));
    }
    EXPECT_EQ(Export(), 0);
    // The question about the existing target and the refusal each appear once, and the stored
    // error is the prompt's text without the log's "prompt " in front.
    EXPECT_EQ(log.Count("overwrite?"), 1);
    EXPECT_EQ(log.Count("prompt " + Out("room.jpg") + " is not writable."), 1);
    EXPECT_EQ(kernel.GetLastError(), Out("room.jpg") + " is not writable.");
    EXPECT_EQ(log.Count("status Rendering"), 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"room.jpg"});
    // Where a folder had to stand in for the file there are no contents to compare.
    if (fs::is_regular_file(Out("room.jpg"))) {
        EXPECT_EQ(Read("room.jpg"), "old");
    }
}

// The folder is the user's to make: an export into one that is not there is refused with that
// reason before anything is rendered, and the reason stays with the kernel.
TEST_F(ExportTest, AnOutputFolderThatIsNotThereIsRefusedByName) {
    Choose(5, 2, 100);
    // The closing slash is part of the setting and comes back unchanged in the message.
    const std::string folder = Path("out/missing/");
    Settings().outputDirectory = CqdString(folder.c_str());
    EXPECT_EQ(Export(), 0);
    const std::string reason = "The folder " + folder + " does not exist.";
    EXPECT_EQ(log.Count("prompt " + reason), 1);
    EXPECT_EQ(kernel.GetLastError(), reason);
    EXPECT_EQ(log.Count("status Rendering"), 0);
    EXPECT_FALSE(fs::exists(folder));
}

// An earlier export's files are the user's panorama until this export has all of its own: a
// cancel during the render, or after it but before the outputs are put in place, leaves them as
// they were, and nothing of the new ones. The camera description of the earlier export (made at
// another width) is one of them.
TEST_F(ExportTest, ACancelledExportKeepsTheOldOutputsAndTheCameraFile) {
    // A value of -1 switches that kind of cancel off, so each case uses exactly one. The left face
    // is the fourth drawn, and its stage is its id less one.
    const struct {
        const char* name;
        int32_t type;
        int cancelAtStage;     // as the stage opens
        int cancelAfterStage;  // once that many have ended
    } cases[] = {
        {"cube faces, fourth face", 6, kCubeFaceLeft - 1, -1},
        {"cube faces, after the last", 6, -1, 6},
        {"vrml, after the last face", 4, -1, 6},
        {"plane, after the image", 5, -1, 1},
        {"cylindrical movie, after the image", 1, -1, 1},
        {"cubic movie, after the last face", 2, -1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearOutputs();
        // The cancel settings of the case before are still in the kernel and would stop the first
        // export, which has to succeed to leave a real camera file.
        kernel.cancelAfter = kernel.cancelAtStage = kernel.cancelAfterStage = -1;
        Choose(c.type, 2, 100);
        Settings().writeCameraFile = true;
        ASSERT_NE(Export(), 0);
        const std::string oldCamera = Read("room.cam");
        log.Clear();
        Choose(c.type, 2, 120);
        // The list of export outputs does not include the camera file, so it is added by hand. The
        // pictures just written are then overwritten with "old", which makes the slightest
        // replacement visible.
        std::vector<std::string> old{"room.cam"};
        for (const CqdString& output : CmosOutput::GetExportOutputFiles(Settings())) {
            old.push_back(fs::path(output.GetMultiByte()).filename().string());
            Write(old.back(), "old");
        }
        std::sort(old.begin(), old.end());
        kernel.cancelAfter = -1;
        // The first export has already ended stages of its own, so counting starts afresh for the
        // one that is to be cancelled.
        kernel.endedStages = 0;
        kernel.cancelAtStage = c.cancelAtStage;
        kernel.cancelAfterStage = c.cancelAfterStage;
        EXPECT_EQ(Export(), 0);
        // The comparison is with the whole folder, so temporary files left behind by the cancelled
        // export would fail it too.
        EXPECT_EQ(Files(), old);
        for (const std::string& name : old) EXPECT_EQ(Read(name), name == "room.cam" ? oldCamera : "old") << name;
        // A cancel is the user's own choice and is not reported as an error.
        EXPECT_EQ(log.Count("prompt"), 0);
        // The top face follows the left one, so it must not have been started.
        if (c.cancelAtStage > 0) {
            EXPECT_EQ(log.Count("status Rendering cube / Top side"), 0);
        }
        EXPECT_EQ(RunTool("xmllint --noout '" + Out("room.cam") + "'").status, 0);
    }
}

TEST_F(ExportTest, AFailedWriteKeepsTheOldOutputsAndSaysSo) {
    // This format adds no extension to the names, so the old files are plain "room_f" and
    // "room_d".
    Choose(6, 9, 100);  // a format without a saver
    for (const char* name : {"room_f", "room_d"}) Write(name, "old");
    Settings().writeCameraFile = true;
    EXPECT_EQ(Export(), 0);
    const std::string failed =
        "Error during file save (possible error is out of disk space).\nNo image format is chosen for the output";
    EXPECT_EQ(log.Count("prompt " + failed), 1);
    EXPECT_EQ(kernel.GetLastError(), failed);
    // The camera file was asked for as well, but it must not appear when the pictures could not be
    // saved.
    EXPECT_EQ(Files(), (std::vector<std::string>{"room_d", "room_f"}));
    EXPECT_EQ(Read("room_f"), "old");
}

TEST_F(ExportTest, AProjectWithoutAReferenceViewIsRefusedBeforeAnythingIsTouched) {
    Choose(5, 2, 100);
    Write("room.jpg", "old");
    // Set to zero after Choose, so it is the preparation, not the normalising, that meets it.
    Settings().referenceWidth = 0;
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(log.Count("prompt The panorama has no reference view to size the output from."), 1);
    EXPECT_EQ(kernel.GetLastError(), "The panorama has no reference view to size the output from.");
    EXPECT_EQ(log.Count("overwrite?"), 0);
    EXPECT_EQ(Read("room.jpg"), "old");
}

TEST_F(ExportTest, AFailedRenderPreparationEndsTheExport) {
    Choose(5, 2, 100);
    kernel.failPreparation = true;
    // The first half is called alone: with no RenderAndExport to follow, the preparation has to
    // clear the busy flag, the image and the cache share by itself.
    kernel.PrepareExport(false);
    EXPECT_EQ(kernel.GetRenderProjection(), 0);
    EXPECT_FALSE(kernel.IsBusyRendering());
    EXPECT_EQ(log.Count("prompt The panorama could not be prepared for rendering."), 1);
    EXPECT_EQ(kernel.GetRenderWorkingSet().outputImage, nullptr);
    EXPECT_EQ(CqdCacheManager::GetInstance().GetMemoryPercentage(), 37);
}

// Only a movie's export is a QuickTime export that failed.
TEST_F(ExportTest, AnOutputTooLargeForMemoryIsRenderError2) {
    const struct {
        int32_t type;
        const char* message;
    } cases[] = {
        {7, "Insufficient memory. The panorama could not be rendered."},  // 100000 x 50000: more than one buffer holds
        {2, "Insufficient memory. QuickTime export failed."},             // six faces of 100000 x 100000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(c.type, 2, 100000);
        EXPECT_EQ(kernel.GetRenderWorkingSet().outputImage, nullptr);
        EXPECT_EQ(Export(), 0);
        // The log is not cleared between the cases; the count of one holds because the two
        // messages differ.
        EXPECT_EQ(log.Count(std::string("prompt ") + c.message), 1);
        EXPECT_EQ(kernel.GetLastError(), c.message);
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(ExportTest, RenderingWithoutAPreparationDeletesNothing) {
    Choose(5, 2, 100);
    Write("room.jpg", "old");
    log.overwrite = false;
    kernel.PrepareExport(false);
    ASSERT_EQ(kernel.GetRenderProjection(), 0);
    // Export would skip this call after a refusal, so it is made directly. It must leave the old
    // file alone although the settings still name it as the target.
    kernel.RenderAndExport(false);
    EXPECT_EQ(Read("room.jpg"), "old");
}

TEST_F(ExportTest, AnEmptyOutputDirectoryIsTheProjectsFolder) {
    Settings().outputDirectory = CqdString();
    Choose(5, 2, 100);
    EXPECT_NE(Export(), 0);
    EXPECT_TRUE(fs::is_regular_file(Path("room.jpg")));
}

TEST_F(ExportTest, RenderCostsPerFaceOrImage) {
    // The 42 is a marker: with no stitch selected the costs are left as they were, neither cleared
    // nor filled.
    std::vector<int64_t> costs = {42};
    Database().ClearSelection(kStitchElement);
    kernel.ComputeRenderCosts(costs);
    EXPECT_EQ(costs, std::vector<int64_t>{42});
    Database().AddToSelection(stitch->GetElementId());

    Choose(6, 2, 100);
    kernel.PrepareExport(false);
    kernel.ComputeRenderCosts(costs);
    ASSERT_EQ(costs.size(), 6u);
    // Faces that no shot reaches, such as the back one, still carry a cost of at least 1000. Six
    // entries also show that the earlier 42 was replaced, not added to.
    for (int64_t cost : costs) EXPECT_GE(cost, 1000);
    // Working out the cost of each face must not leave one of them chosen in the export settings.
    EXPECT_EQ(kernel.GetExportSettings().cubeFace, 0);
    kernel.RenderAndExport(false);

    Choose(5, 2, 100);
    kernel.PrepareExport(false);
    kernel.ComputeRenderCosts(costs);
    ASSERT_EQ(costs.size(), 1u);
    EXPECT_GT(costs[0], 0);
    kernel.RenderAndExport(false);
}

TEST_F(ExportTest, APreparationRunTwiceRestoresTheCacheAsItFoundIt) {
    Choose(5, 2, 100);
    kernel.PrepareExport(true);
    // The second preparation finds the cache already reduced by the first. Taking that for the
    // user's share would restore the wrong value at the end, so the original 37 has to survive
    // both.
    kernel.PrepareExport(true);
    ExpectCacheBesideTheOutput();
    kernel.RenderAndExport(true);
    EXPECT_EQ(CqdCacheManager::GetInstance().GetMemoryPercentage(), 37);
}

// An output of several tiles: the render holds each picture from the first tile that needs it to the
// last, so every picture is decoded once, whether or not the cache has memory to keep it; the
// panorama is the same to the byte either way.
TEST_F(ExportTest, TilesShareThePicturesTheCacheKeepsAndRenderTheSameWithoutThem) {
    CqdCacheManager& cache = CqdCacheManager::GetInstance();
    Choose(7, 4, 1600);
    // The cache is shared by the whole process, so it is emptied first; otherwise pictures decoded
    // earlier could hide a decode.
    cache.Flush();
    ASSERT_EQ(Export(), kProjectionSphere);
    const std::string kept = Read("room.png");
    ASSERT_FALSE(kept.empty());
    ASSERT_EQ(kernel.delivered.size(), 3u);
    // The kernel notes under each shot the different picture handles it was given; a single handle
    // means the shot was decoded once for all the tiles.
    for (const auto& [shot, handles] : kernel.delivered) EXPECT_EQ(handles.size(), 1u) << "shot " << shot;

    ClearOutputs();
    cache.Flush();
    kernel.delivered.clear();
    cache.SetMemoryPercentage(0);
    // The halves are called directly because Export expects the share to be 37 afterwards, while
    // here it was set to 0. The fixture's destructor sets it again.
    kernel.PrepareExport(false);
    EXPECT_EQ(cache.GetBudget(), 0);
    kernel.RenderAndExport(false);
    size_t decodes = 0;
    for (const auto& [shot, handles] : kernel.delivered) decodes += handles.size();
    EXPECT_EQ(decodes, 3u);
    EXPECT_EQ(Read("room.png"), kept);
}

TEST_F(ExportTest, TheCommandsRunBothHalves) {
    Choose(5, 2, 100);
    // The first command prepares the export and leaves the kernel busy, and 5000052 renders and
    // writes it; 5000050 and 5000051 are the same pair for a preview.
    Run(5000049);
    EXPECT_TRUE(kernel.IsBusyRendering());
    Run(5000052);
    EXPECT_FALSE(kernel.IsBusyRendering());
    EXPECT_EQ(Files(), std::vector<std::string>{"room.jpg"});
    PreviewLog previews;
    Run(5000050);
    Run(5000051);
    EXPECT_EQ(previews.images.size(), 1u);
}

}  // namespace
