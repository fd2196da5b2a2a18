// Exports of a small stitched scene from render to files, for every image type and format: the
// test plays the export driver's part (normalised settings, one output buffer, one render per
// image or face) and hands every rendered image to the export writer, then reads the files with
// outside tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/CqdLoaderRegistry.h"
#include "output/CmosExportWriter.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"
#include "platform/tests/MvQtTestSupport.h"
#include "stitch/tests/RenderTestSupport.h"

namespace {

using namespace CmosOutput;
using mvqt_test::RunTool;

// Plays the driver for one scene: Prepare turns a request into normalised settings, and Export
// renders and writes them into the scratch folder. Settings must go through Prepare first, since
// Export branches on the projection, which Prepare starts as a plane and leaves to normalising.
class ExportEndToEnd : public mvqt_test::ScratchFolder {
protected:
    // The renderer tests' ring of three shots.
    void SetUp() override {
        // This override replaces the base's set-up, which would not run without the call.
        mvqt_test::ScratchFolder::SetUp();
        AddShotRing(shots, mosaic, computation);
    }

    // What the export's preparation makes of the project's settings.
    CqdMerivaneRenderParams Prepare(int32_t type, int32_t format, int32_t width, int32_t naming, bool sixteenBits) {
        CqdMerivaneRenderParams s = MakeSettings(kProjectionPlane, width, width);
        s.exportType = type;
        s.imageFormat = format;
        s.faceNaming = naming;
        s.outputDirectory = CqdString(m_dir.string().c_str());
        s.outputName = CqdString("room");
        SetReferenceCamera(s, 160, 120, MakeCameraRecord(0.0, 0.1, 80, 160, 120));
        s.bitsPerChannel = sixteenBits ? 16 : 8;
        const bool movie = type == kExportCylinderMovie || type == kExportCubeMovie;
        s.channelCount = movie ? 4 : 3;
        s.outputOrientation = movie ? 5 : 0;
        s.outputWidth = width;
        // Normalising may change the requested width and works out the height: a plane of 201
        // becomes 200x150, a sphere of 407 becomes 408x204. Callers must therefore take sizes from
        // the returned settings, not from the request.
        NormalizeRenderSettings(s);
        // EXPECT rather than ASSERT, as a fatal assertion needs a function that returns void.
        EXPECT_EQ(CheckOutputSize(s), 0);
        return s;
    }

    // Renders and writes the whole export; the first error, or kExportWriteOk.
    // With cancelAtFace, the user cancels as that cube face starts rendering.
    int32_t Export(CqdMerivaneRenderParams& s, CqtPrefsKernel* quickTime = nullptr, int32_t cancelAtFace = 0) {
        RenderWorkingSet work;
        // One working set serves all the faces. A failure here returns before there is a writer to
        // abort.
        if (!work.Reset(s)) return kRenderOutOfMemory;
        CmosExportWriter writer(s, nullptr, quickTime);
        int32_t error = writer.Begin();
        if (s.projection == kProjectionCube) {
            for (int32_t face = kCubeFaceFront; face <= kCubeFaceBottom && error == kExportWriteOk; ++face) {
                s.cubeFace = face;
                // The limit becomes the number of checks made so far, so the faces before this one
                // render undisturbed. The default 0 matches no face of the loop.
                if (face == cancelAtFace) computation.cancelAfter = computation.checks;
                error =
                    computation.RenderAs(mosaic, s, work) ? writer.Write(*work.outputImage, face) : kRenderCancelled;
            }
            s.cubeFace = 0;
        } else if (error == kExportWriteOk) {
            error = computation.RenderAs(mosaic, s, work) ? writer.Write(*work.outputImage, 0) : kRenderCancelled;
        }
        // Each step runs only if those before it succeeded: Finish after the last image, then
        // Commit, which puts the outputs in place. An error from Begin onwards ends in Abort.
        if (error == kExportWriteOk) error = writer.Finish();
        if (error == kExportWriteOk) error = writer.Commit();
        if (error != kExportWriteOk) writer.Abort(error);
        return error;
    }

    // Declared first and so destroyed last, after the mosaic and the computation that were set up
    // with it.
    std::vector<std::unique_ptr<SyntheticShot>> shots;
    CqdMosaic mosaic;
    TestComputation computation;
};

TEST_F(ExportEndToEnd, EveryImageTypeAndFormat) {
    const struct {
        const char* label;
        int32_t type, format, width, naming;
        bool sixteenBits;
        // In name order, as Files() lists them, not in face order: the first of the lettered set,
        // the one given to identify, is the back face.
        std::vector<std::string> files;
        // Null for IFF and PIC, which are read back by the program's own loader alone.
        const char* identify;  // of the first file: format, size, depth, compression
    } cases[] = {
        {"plane JPEG", 5, 2, 201, 0, false, {"room.jpg"}, "JPEG 200x150 8"},
        {"plane PPM", 5, 5, 300, 0, false, {"room.ppm"}, "PPM 300x224 8"},
        {"cylinder PNG", 8, 4, 200, 0, false, {"room.png"}, "PNG 200x40 8"},
        {"cylinder SGI", 8, 6, 200, 0, false, {"room.sgi"}, "SGI 200x40 8"},
        {"sphere TIFF 16 bits", 7, 8, 402, 0, true, {"room.tif"}, "TIFF 400x200 16 None"},
        {"sphere PNG 16 bits", 7, 4, 407, 0, true, {"room.png"}, "PNG 408x204 16"},
        {"cube faces lettered TGA",
         6,
         7,
         101,
         0,
         false,
         {"room_b.tga", "room_d.tga", "room_f.tga", "room_l.tga", "room_r.tga", "room_u.tga"},
         "TGA 100x100 8 None"},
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
        {"plane PIC", 5, 3, 100, 0, false, {"room.pic"}, nullptr},
    };
    for (const auto& c : cases) {
        // Files left by the case before would show up in Files() and fail the comparison.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) std::filesystem::remove(entry.path());
        CqdMerivaneRenderParams s = Prepare(c.type, c.format, c.width, c.naming, c.sixteenBits);
        ASSERT_EQ(Export(s), kExportWriteOk) << c.label;
        EXPECT_EQ(Files(), c.files) << c.label;
        for (const std::string& file : c.files) {
            std::unique_ptr<CqdImage> back = CqdLoaderRegistry::Instance().Load(Path(file));
            ASSERT_TRUE(back) << c.label << ": " << file;
            EXPECT_EQ(back->width, s.outputWidth) << c.label;
            EXPECT_EQ(back->height, s.outputHeight) << c.label;
        }
        if (c.identify) {
            // Compression is asked for only with TIFF (8) and TGA (7), whose expected text ends in
            // None; for the others a fourth field would break the exact match.
            const std::string query = c.format == 8 || c.format == 7 ? "%m %wx%h %z %C" : "%m %wx%h %z";
            EXPECT_EQ(RunTool("identify -format '" + query + "' '" + Path(c.files[0]) + "'").output, c.identify)
                << c.label;
        }
    }
}

TEST_F(ExportEndToEnd, VrmlBackgroundWithItsFaces) {
    CqdMerivaneRenderParams s = Prepare(kExportVrml, 3, 100, 0, false);  // PIC becomes JPEG
    ASSERT_EQ(s.imageFormat, 2);
    ASSERT_EQ(Export(s), kExportWriteOk);
    EXPECT_EQ(Files(), (std::vector<std::string>{"room.wrl", "room_b.jpg", "room_d.jpg", "room_f.jpg", "room_l.jpg",
                                                 "room_r.jpg", "room_u.jpg"}));
    // An outside reader has to parse the background to convert it; a warning fails the test as
    // much as a bad status.
    const mvqt_test::ToolResult r = RunTool("tovrmlx3d --encoding=classic '" + Path("room.wrl") + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("room_u.jpg"), std::string::npos) << r.output;
}

// A project of 16-bit shots renders its movies at 16 bits per channel, as its images.
TEST_F(ExportEndToEnd, QuickTimeMovies) {
    CqtPrefsKernel quickTime;
    const struct {
        // The cylinder's 250 is normalised to 240, while the cube's 128 stays as it is.
        int32_t type, width, movieWidth;
        bool sixteenBits;
    } cases[] = {{kExportCylinderMovie, 250, 240, false},
                 {kExportCubeMovie, 128, 128, false},
                 {kExportCylinderMovie, 250, 240, true},
                 {kExportCubeMovie, 128, 128, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sixteenBits ? "16 bits" : "8 bits");
        // Without this, a movie left by the case before could pass for this one's. On the first
        // pass nothing is there, and remove then just answers false.
        std::filesystem::remove(Path("room.mov"));
        CqdMerivaneRenderParams s = Prepare(c.type, 2, c.width, 0, c.sixteenBits);
        EXPECT_EQ(s.outputWidth, c.movieWidth);
        ASSERT_EQ(Export(s, &quickTime), kExportWriteOk) << c.type;
        EXPECT_EQ(Files(), std::vector<std::string>{"room.mov"});
        const mvqt_test::ToolResult probe =
            RunTool("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + Path("room.mov") + "'");
        EXPECT_EQ(probe.status, 0) << probe.output;
        // ffprobe lists the type of each stream, so this asks for at least one video track and
        // says nothing of the others.
        EXPECT_NE(probe.output.find("video"), std::string::npos) << probe.output;
    }
}

TEST_F(ExportEndToEnd, ACancelledRenderLeavesOnlyTheCameraFile) {
    CqdMerivaneRenderParams s = Prepare(kExportCubeFaces, 2, 100, 0, false);
    s.writeCameraFile = true;
    // Written by the test itself before the writer exists, so Abort has to leave it alone.
    ASSERT_TRUE(WriteCameraFile(s, CqdString("Merivane"), 0.0));
    // The left face is the fourth, so three faces already written are discarded with the export.
    EXPECT_EQ(Export(s, nullptr, kCubeFaceLeft), kRenderCancelled);
    EXPECT_EQ(Files(), std::vector<std::string>{"room.cam"});
    EXPECT_EQ(RunTool("xmllint --noout '" + Path("room.cam") + "'").status, 0);
}

}  // namespace
