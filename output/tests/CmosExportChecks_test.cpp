#include "output/CmosExportChecks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdSubscriber.h"
#include "output/CmosOutputSettings.h"
#include "platform/tests/MvQtTestSupport.h"

namespace {

using namespace CmosOutput;
namespace fs = std::filesystem;

// Answers the overwrite question as told and records every question and message.
class User : public CqdSubscriber {
public:
    bool overwrite = true;
    std::vector<std::string> questions;
    std::vector<std::string> messages;

    User() {
        SubscribeType(CqdPromptOverwriteFileNotifier::kTypeId);
        SubscribeType(CqdMessagePromptNotifier::TypeId);
    }
    void OnNotify(CqdNotifier& notifier) override {
        if (auto* question = dynamic_cast<CqdPromptOverwriteFileNotifier*>(&notifier)) {
            EXPECT_FALSE(question->GetAnswer());
            questions.push_back(question->GetPath().GetMultiByte());
            question->SetAnswer(overwrite);
        } else if (auto* prompt = dynamic_cast<CqdMessagePromptNotifier*>(&notifier)) {
            messages.push_back(prompt->GetText().GetMultiByte());
        }
    }
};

class ExportChecks : public mvqt_test::ScratchFolder {
protected:
    void SetUp() override {
        mvqt_test::ScratchFolder::SetUp();
        CmvRegisterDefaultMessages();
    }
    CqdMerivaneRenderParams Settings(int32_t type) const {
        CqdMerivaneRenderParams s;
        s.exportType = type;
        s.projection = ExportProjection(type);
        s.imageFormat = 2;
        s.outputDirectory = CqdString(m_dir.string().c_str());
        s.outputName = CqdString("room");
        return s;
    }
    void Touch(const std::string& name) { mvqt_test::WriteFile(Path(name), {'o', 'l', 'd'}); }
    CqdString P(const std::string& name) const { return CqdString(Path(name).c_str()); }
};

TEST_F(ExportChecks, AbsentFileNeedsNoQuestionAndLeavesNothing) {
    User user;
    bool asked = false;
    EXPECT_TRUE(ConfirmOverwrite(P("room.jpg"), asked));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(user.questions.empty());
    EXPECT_TRUE(Files().empty());
}

// The old file is the user's panorama until its replacement is complete: agreeing to overwrite it
// leaves it as it is for the export to replace.
TEST_F(ExportChecks, ExistingFileIsAskedAboutAndKept) {
    User user;
    Touch("room.jpg");
    user.overwrite = false;
    bool asked = false;
    EXPECT_FALSE(ConfirmOverwrite(P("room.jpg"), asked));
    EXPECT_FALSE(asked);
    EXPECT_EQ(Files(), std::vector<std::string>{"room.jpg"});

    user.overwrite = true;
    EXPECT_TRUE(ConfirmOverwrite(P("room.jpg"), asked));
    EXPECT_TRUE(asked);
    EXPECT_EQ(Files(), std::vector<std::string>{"room.jpg"});
    EXPECT_EQ(mvqt_test::ReadFile(Path("room.jpg")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(user.questions.size(), 2u);
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(ExportChecks, TargetThatCannotBeWrittenIsReportedAndKept) {
    User user;
    // Root may write any file, so the unwritable target is a folder of the output's name.
    fs::create_directory(Path("room.jpg"));
    bool asked = false;
    EXPECT_FALSE(ConfirmOverwrite(P("room.jpg"), asked));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0], Path("room.jpg") + " is not writable.");
    EXPECT_EQ(user.questions.size(), 1u);  // the question comes first
    EXPECT_TRUE(fs::is_directory(Path("room.jpg")));

    // A named pipe in the output's place is refused too, at once: opened, it would wait for a
    // reader forever.
    ASSERT_EQ(::mkfifo(Path("pipe.jpg").c_str(), 0600), 0);
    asked = false;
    EXPECT_FALSE(ConfirmOverwrite(P("pipe.jpg"), asked));
    EXPECT_EQ(user.messages.back(), Path("pipe.jpg") + " is not writable.");
    EXPECT_EQ(user.questions.size(), 2u);
    EXPECT_TRUE(fs::is_fifo(Path("pipe.jpg")));

    if (geteuid() != 0) {
        Touch("ro.jpg");
        fs::permissions(Path("ro.jpg"), fs::perms::owner_read);
        asked = false;
        EXPECT_FALSE(ConfirmOverwrite(P("ro.jpg"), asked));
        EXPECT_EQ(user.messages.back(), Path("ro.jpg") + " is not writable.");
        EXPECT_TRUE(fs::exists(Path("ro.jpg")));
    }
}

// Where the output cannot be written whatever the file: the refusal says so by its cause, before
// anything is rendered, and hands the caller the text it showed.
TEST_F(ExportChecks, AFolderThatCannotTakeTheOutputIsNamedWithTheCause) {
    User user;
    bool asked = false;
    CqdString refusal;
    EXPECT_FALSE(ConfirmOverwrite(P("missing/room.jpg"), asked, &refusal));
    EXPECT_EQ(refusal, "The folder " + Path("missing/") + " does not exist.");
    EXPECT_EQ(user.messages, std::vector<std::string>{refusal.GetMultiByte()});
    EXPECT_TRUE(user.questions.empty());
    EXPECT_FALSE(fs::exists(Path("missing")));

    // A file where the folder should be is there, but is no folder: said so, not that it is missing.
    // A folder inside that file is missing.
    Touch("plain");
    EXPECT_FALSE(ConfirmOverwrite(P("plain/room.jpg"), asked, &refusal));
    EXPECT_EQ(refusal, Path("plain/room.jpg") + " cannot be written: Not a directory");
    EXPECT_FALSE(ConfirmOverwrite(P("plain/inner/room.jpg"), asked, &refusal));
    EXPECT_EQ(refusal, "The folder " + Path("plain/inner/") + " does not exist.");
    EXPECT_EQ(Files(), (std::vector<std::string>{"plain"}));

    if (geteuid() != 0) {
        // A read-only folder holding a writable old file: the file could be opened, but its
        // replacement cannot be made beside it.
        fs::create_directory(Path("locked"));
        mvqt_test::WriteFile(Path("locked/room.jpg"), {'o', 'l', 'd'});
        fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        asked = true;
        EXPECT_FALSE(ConfirmOverwrite(P("locked/room.jpg"), asked, &refusal));
        fs::permissions(Path("locked"), fs::perms::owner_all);
        EXPECT_EQ(refusal, Path("locked/room.jpg") + " cannot be written: a temporary file cannot be made beside \"" +
                               Path("locked/room.jpg") + "\": Permission denied");
        EXPECT_EQ(Files(), (std::vector<std::string>{"locked"}));
        EXPECT_EQ(mvqt_test::ReadFile(Path("locked/room.jpg")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

TEST_F(ExportChecks, AVrmlExportAsksOnceForItsSevenFiles) {
    for (const char* name : {"room.wrl", "room_f.jpg", "room_b.jpg", "room_d.jpg", "room.cam"}) Touch(name);
    {
        User user;
        user.overwrite = false;
        EXPECT_FALSE(ConfirmExportOutputs(Settings(kExportVrml)));
        EXPECT_EQ(user.questions, std::vector<std::string>{Path("room.wrl")});
        EXPECT_EQ(Files().size(), 5u);
    }
    User user;
    EXPECT_TRUE(ConfirmExportOutputs(Settings(kExportVrml)));
    EXPECT_EQ(user.questions, std::vector<std::string>{Path("room.wrl")});
    // The old outputs stay until the new ones replace them; the faces not there leave nothing.
    EXPECT_EQ(Files(), (std::vector<std::string>{"room.cam", "room.wrl", "room_b.jpg", "room_d.jpg", "room_f.jpg"}));
}

// A movie is written to "name.mov" also without the add-extension flag: that is the file asked
// about, and the one a refusal names.
TEST_F(ExportChecks, AMovieIsCheckedUnderTheNameItIsWrittenTo) {
    Touch("room.mov");
    for (const int32_t type : {kExportCylinderMovie, kExportCubeMovie}) {
        for (const bool addExtension : {false, true}) {
            CqdMerivaneRenderParams s = Settings(type);
            s.addExtension = addExtension;
            EXPECT_EQ(GetExportOutputFiles(s), std::vector<CqdString>{P("room.mov")}) << type << addExtension;
            User user;
            EXPECT_TRUE(ConfirmExportOutputs(s));
            EXPECT_EQ(user.questions, std::vector<std::string>{Path("room.mov")}) << type << addExtension;
        }
    }
    // A name that is already the movie's own keeps it, in any case.
    CqdMerivaneRenderParams s = Settings(kExportCubeMovie);
    s.addExtension = false;
    s.outputName = CqdString("room.MOV");
    EXPECT_EQ(GetExportOutputFiles(s), std::vector<CqdString>{P("room.MOV")});
}

TEST_F(ExportChecks, RenderErrorsBecomeTheirMessages) {
    const std::pair<int32_t, int32_t> results[] = {{0, kExportWriteOk},         {-108, kRenderOutOfMemory},
                                                   {-4960, kRenderOutOfMemory}, {-128, kRenderCancelled},
                                                   {-50, kRenderFailed},        {-2003, kRenderFailed}};
    for (const auto& [result, error] : results) EXPECT_EQ(MovieResultToRenderError(result), error) << result;

    User user;
    EXPECT_EQ(PublishRenderError(kRenderCancelled, kExportSphere), "");
    EXPECT_TRUE(user.messages.empty());
    // Memory runs out as a QuickTime export only for the two movies.
    const struct {
        int32_t error;
        int32_t type;
        const char* message;
    } cases[] = {
        {kRenderFailed, kExportSphere, "Error during file save (possible error is out of disk space)."},
        {kRenderOutOfMemory, kExportCylinderMovie, "Insufficient memory. QuickTime export failed."},
        {kRenderOutOfMemory, kExportCubeMovie, "Insufficient memory. QuickTime export failed."},
        {kRenderOutOfMemory, kExportSphere, "Insufficient memory. The panorama could not be rendered."},
        {kRenderOutOfMemory, kExportPlane, "Insufficient memory. The panorama could not be rendered."},
        {kRenderOutOfMemory, kExportShockwave, "Insufficient memory. The panorama could not be rendered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(PublishRenderError(c.error, c.type), c.message);
        EXPECT_EQ(user.messages.back(), c.message);
    }
    EXPECT_EQ(user.messages.size(), std::size(cases));
}

}  // namespace
