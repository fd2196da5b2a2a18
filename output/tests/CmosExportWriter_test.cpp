#include "output/CmosExportWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdSubscriber.h"
#include "image/CqdImageSaver.h"
#include "output/CmosExportChecks.h"
#include "output/CmosOutputFiles.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace CmosOutput;
using mvqt_test::RunTool;

class Messages : public CqdSubscriber {
public:
    std::vector<std::string> texts;
    Messages() { SubscribeType(CqdMessagePromptNotifier::TypeId); }
    void OnNotify(CqdNotifier& notifier) override {
        texts.push_back(static_cast<CqdMessagePromptNotifier&>(notifier).GetText().GetMultiByte());
    }
};

template <typename Image>
std::unique_ptr<Image> Face(int size, uint8_t tag) {
    auto image = std::make_unique<Image>(size, size, true);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            auto& p = image->At(x, y);
            p.r = tag;
            p.g = static_cast<uint8_t>(x * 2);
            p.b = static_cast<uint8_t>(y * 2);
            if constexpr (std::is_same_v<Image, CqdImageRGBA8>) p.a = 255;
        }
    return image;
}

class ExportWriter : public mvqt_test::ScratchFolder {
protected:
    void SetUp() override {
        mvqt_test::ScratchFolder::SetUp();
        CmvRegisterDefaultMessages();
    }
    CqdMerivaneRenderParams Settings(int32_t type, int32_t format = ImageFormatJPEG) const {
        CqdMerivaneRenderParams s;
        s.exportType = type;
        s.imageFormat = format;
        s.outputDirectory = CqdString(m_dir.string().c_str());
        s.outputName = CqdString("room");
        s.referenceWidth = 800;
        s.referenceHeight = 600;
        s.referenceFocal = 700.0;
        s.outputWidth = 128;
        NormalizeRenderSettings(s);
        return s;
    }
    // Begin, the six faces (or the one image), Finish and Commit, as the driver runs an export;
    // the first error, or kExportWriteOk. A cancel comes before face `stopBefore` (8: after the
    // last, before the outputs are put in place).
    int32_t WriteAll(CmosExportWriter& writer, const CqdImage& face, int32_t stopBefore = 9, bool single = false) {
        int32_t error = writer.Begin();
        for (int32_t f = single ? 0 : kCubeFaceFront; f <= (single ? 0 : kCubeFaceBottom) && error == kExportWriteOk;
             ++f) {
            if (f == stopBefore) return kRenderCancelled;
            error = writer.Write(face, f);
        }
        if (error == kExportWriteOk) error = writer.Finish();
        if (error == kExportWriteOk && stopBefore == 8) return kRenderCancelled;
        return error == kExportWriteOk ? writer.Commit() : error;
    }
    int32_t WriteCube(CmosExportWriter& writer, const CqdImage& face, int32_t stopBefore = 9) {
        return WriteAll(writer, face, stopBefore);
    }
};

TEST_F(ExportWriter, CubeFacesAndVrmlBackgroundAreWrittenInFull) {
    const auto face = Face<CqdImageRGB8>(128, 40);
    for (const int32_t type : {kExportCubeFaces, kExportVrml}) {
        CmosExportWriter writer(Settings(type, ImageFormatPNG), nullptr, nullptr);
        ASSERT_EQ(WriteCube(writer, *face), kExportWriteOk) << writer.GetError();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"room.wrl", "room_b.png", "room_d.png", "room_f.png", "room_l.png",
                                                 "room_r.png", "room_u.png"}));
    EXPECT_EQ(RunTool("identify -format '%w %h ' '" + Path("room_u.png") + "'").output, "128 128 ");
}

// Whatever ends an export before its outputs are put in place, every file of an output's name is
// as it was (the user's earlier panorama), and nothing the export wrote remains.
TEST_F(ExportWriter, AnExportThatEndsEarlyLeavesTheEarlierOutputsAsTheyWere) {
    CqtPrefsKernel quickTime;
    const auto rgb = Face<CqdImageRGB8>(128, 40);
    const auto rgba = Face<CqdImageRGBA8>(128, 40);
    const auto wide = Face<CqdImageRGBA8>(240, 40);
    const struct {
        const char* name;
        int32_t type;
        int32_t stopBefore;  // a face, 8 after Finish
    } cases[] = {
        {"cube faces, fourth face", kExportCubeFaces, kCubeFaceLeft},
        {"cube faces, after the last", kExportCubeFaces, 8},
        {"vrml, after the last", kExportVrml, 8},
        {"plane, after the image", kExportPlane, 8},
        {"cylindrical movie, after the image", kExportCylinderMovie, 8},
        {"cubic movie, second face", kExportCubeMovie, kCubeFaceRight},
        {"cubic movie, after the last", kExportCubeMovie, 8},
        {"shockwave, after the last", kExportShockwave, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        CqdMerivaneRenderParams s = Settings(c.type);
        if (c.type == kExportCylinderMovie) s.outputWidth = 240;
        const std::vector<CqdString> outputs = GetExportOutputFiles(s);
        ASSERT_FALSE(outputs.empty());
        for (const CqdString& output : outputs) mvqt_test::WriteFile(output.GetMultiByte(), {'o', 'l', 'd'});
        const std::vector<std::string> before = Files();

        Messages messages;
        CmosExportWriter writer(s, nullptr, &quickTime);
        const bool single = c.type == kExportPlane || c.type == kExportCylinderMovie;
        const CqdImage& image = c.type == kExportCylinderMovie ? static_cast<const CqdImage&>(*wide)
                                : c.type == kExportCubeMovie   ? static_cast<const CqdImage&>(*rgba)
                                                               : static_cast<const CqdImage&>(*rgb);
        ASSERT_EQ(WriteAll(writer, image, c.stopBefore, single), kRenderCancelled) << writer.GetError();
        writer.Abort(kRenderCancelled);
        EXPECT_EQ(Files(), before);
        for (const CqdString& output : outputs)
            EXPECT_EQ(mvqt_test::ReadFile(output.GetMultiByte()), (std::vector<uint8_t>{'o', 'l', 'd'}))
                << output.GetMultiByte();
        EXPECT_TRUE(messages.texts.empty());

        // Run to the end, the same export replaces every one of them.
        CmosExportWriter complete(s, nullptr, &quickTime);
        ASSERT_EQ(WriteAll(complete, image, 9, single), kExportWriteOk) << complete.GetError();
        EXPECT_EQ(Files(), before);
        for (const CqdString& output : outputs)
            EXPECT_NE(mvqt_test::ReadFile(output.GetMultiByte()), (std::vector<uint8_t>{'o', 'l', 'd'}))
                << output.GetMultiByte();
    }
}

TEST_F(ExportWriter, AFailedWriteIsASaveErrorThatPutsNothingInPlace) {
    const auto face = Face<CqdImageRGB8>(128, 40);
    Messages messages;
    // The VRML background cannot be put where a folder of its name stands: its faces are written,
    // then the export fails, and none of them takes its place.
    std::filesystem::create_directory(Path("room.wrl"));
    CmosExportWriter writer(Settings(kExportVrml), nullptr, nullptr);
    const int32_t error = WriteCube(writer, *face);
    ASSERT_EQ(error, kRenderFailed);
    EXPECT_FALSE(writer.GetError().empty());
    writer.Abort(error);
    EXPECT_EQ(Files(), std::vector<std::string>{"room.wrl"});
    EXPECT_TRUE(std::filesystem::is_directory(Path("room.wrl")));
    // The message says which file could not be put in place, and why.
    EXPECT_EQ(messages.texts,
              std::vector<std::string>{"Error during file save (possible error is out of disk space).\n" +
                                       Path("room.wrl") + " is a folder, not a file"});

    // An image format without a saver fails at the first image.
    CmosExportWriter noSaver(Settings(kExportPlane, 9), nullptr, nullptr);
    EXPECT_EQ(noSaver.Begin(), kExportWriteOk);
    EXPECT_EQ(noSaver.Write(*face, 0), kRenderFailed);
}

TEST_F(ExportWriter, ShockwaveCubeIsWrittenWholeOrNotAtAll) {
    const auto face = Face<CqdImageRGB8>(64, 40);
    {
        CmosExportWriter writer(Settings(kExportShockwave), nullptr, nullptr);
        ASSERT_EQ(WriteCube(writer, *face), kExportWriteOk) << writer.GetError();
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"room.w3d"});
    const mvqt_test::ToolResult check = RunTool(std::string(MV_W3DCHECK) + " '" + Path("room.w3d") + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    std::filesystem::remove(Path("room.w3d"));

    // Where the file cannot be put, the faces go in but the write fails, and nothing is left.
    Messages messages;
    std::filesystem::create_directory(Path("room.w3d"));
    CmosExportWriter blocked(Settings(kExportShockwave), nullptr, nullptr);
    const int32_t error = WriteCube(blocked, *face);
    ASSERT_EQ(error, kRenderFailed);
    EXPECT_NE(blocked.GetError().find(Path("room.w3d")), std::string::npos) << blocked.GetError();
    blocked.Abort(error);
    EXPECT_EQ(Files(), std::vector<std::string>{"room.w3d"});
    EXPECT_TRUE(std::filesystem::is_directory(Path("room.w3d")));
    EXPECT_EQ(messages.texts.size(), 1u);

    // A cancel after three faces writes nothing.
    std::filesystem::remove(Path("room.w3d"));
    CmosExportWriter cancelled(Settings(kExportShockwave), nullptr, nullptr);
    ASSERT_EQ(WriteCube(cancelled, *face, kCubeFaceLeft), kRenderCancelled);
    cancelled.Abort(kRenderCancelled);
    EXPECT_TRUE(Files().empty());
}

TEST_F(ExportWriter, CubicMovieIsMadeFromTheSixFacesWithAPreviewFromFile) {
    // A spherical preview picture, which the writer cuts into six preview faces.
    const auto sphere = std::make_unique<CqdImageRGB8>(252, 126, true);
    ASSERT_TRUE(CreateImageSaver(ImageFormatPNG)->Save(*sphere, Path("preview.png")));
    CqdPreferencesKernel preferences;
    preferences.GetPreferences()->SetQtMakePreview(true);
    preferences.GetPreferences()->SetQtPreviewSource(1);
    preferences.GetPreferences()->SetQtPreviewFile(CqdString(Path("preview.png").c_str()));
    CqtPrefsKernel quickTime;

    const auto face = Face<CqdImageRGBA8>(128, 90);
    CmosExportWriter writer(Settings(kExportCubeMovie), &preferences, &quickTime);
    ASSERT_EQ(WriteCube(writer, *face), kExportWriteOk) << writer.GetError();
    EXPECT_EQ(Files(), (std::vector<std::string>{"preview.png", "room.mov"}));
    const mvqt_test::ToolResult probe =
        RunTool("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + Path("room.mov") + "'");
    EXPECT_EQ(probe.status, 0) << probe.output;
    EXPECT_NE(probe.output.find("video"), std::string::npos) << probe.output;

    // A writer told to take no preview faces from a file does not read it.
    CmosExportWriter withoutFile(Settings(kExportCubeMovie), &preferences, &quickTime);
    withoutFile.SetPreviewFacesFromFile(false);
    EXPECT_EQ(withoutFile.Begin(), kExportWriteOk) << withoutFile.GetError();
    withoutFile.Abort(kRenderCancelled);
}

// A preview picture that cannot be read fails either movie before anything is rendered, and the
// user is told which file and why, not that the disk may be full.
TEST_F(ExportWriter, APreviewThatCannotBeReadFailsBothMoviesAlikeAndSaysWhy) {
    CqdPreferencesKernel preferences;
    preferences.GetPreferences()->SetQtMakePreview(true);
    preferences.GetPreferences()->SetQtPreviewSource(1);
    mvqt_test::WriteFile(Path("broken.png"), {'n', 'o', 't', ' ', 'p', 'n', 'g'});
    CqtPrefsKernel quickTime;
    for (const char* preview : {"none.png", "broken.png"}) {
        for (const int32_t type : {kExportCylinderMovie, kExportCubeMovie}) {
            SCOPED_TRACE(std::string(preview) + " " + std::to_string(type));
            preferences.GetPreferences()->SetQtPreviewFile(CqdString(Path(preview).c_str()));
            Messages messages;
            CmosExportWriter writer(Settings(type), &preferences, &quickTime);
            const int32_t error = writer.Begin();
            ASSERT_EQ(error, kRenderFailed);
            writer.Abort(error);
            ASSERT_EQ(messages.texts.size(), 1u);
            const std::string prefix = "The QuickTime preview could not be read: " + Path(preview) + ": ";
            EXPECT_EQ(messages.texts[0].substr(0, prefix.size()), prefix) << messages.texts[0];
            EXPECT_GT(messages.texts[0].size(), prefix.size()) << "the reason follows";
        }
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"broken.png"}));
}

TEST_F(ExportWriter, AnAbortedMovieLeavesNoFiles) {
    CqtPrefsKernel quickTime;
    const auto face = Face<CqdImageRGBA8>(128, 90);
    Messages messages;
    CmosExportWriter writer(Settings(kExportCubeMovie), nullptr, &quickTime);
    ASSERT_EQ(writer.Begin(), kExportWriteOk) << writer.GetError();
    ASSERT_EQ(writer.Write(*face, kCubeFaceFront), kExportWriteOk);
    // A face of the wrong size is refused by the movie maker: a failed save.
    const auto small = Face<CqdImageRGBA8>(64, 90);
    const int32_t error = writer.Write(*small, kCubeFaceRight);
    ASSERT_EQ(error, kRenderFailed);
    writer.Abort(error);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(messages.texts.size(), 1u);
}

}  // namespace
