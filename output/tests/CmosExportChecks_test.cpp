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

TEST_F(ExportChecks, ExistingFileIsRemovedOnlyWhenTheUserAgrees) {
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
    EXPECT_TRUE(Files().empty());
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
    // Every old output is gone before the render, so a cancelled one leaves none behind; the
    // camera description is not an output the export checks.
    EXPECT_EQ(Files(), std::vector<std::string>{"room.cam"});
}

TEST_F(ExportChecks, AFailedCubeExportDeletesEveryFaceButKeepsTheCameraFile) {
    for (const char* name : {"room_f.jpg", "room_r.jpg", "room_b.jpg", "room.cam", "other.jpg"}) Touch(name);
    DeleteExportOutputs(Settings(kExportCubeFaces));
    EXPECT_EQ(Files(), (std::vector<std::string>{"other.jpg", "room.cam"}));

    Touch("room.mov");
    DeleteExportOutputs(Settings(kExportCubeMovie));
    EXPECT_EQ(Files(), (std::vector<std::string>{"other.jpg", "room.cam"}));
}

TEST_F(ExportChecks, RenderErrorsBecomeTheirMessages) {
    const std::pair<int32_t, int32_t> results[] = {{0, kExportWriteOk},         {-108, kRenderOutOfMemory},
                                                   {-4960, kRenderOutOfMemory}, {-128, kRenderCancelled},
                                                   {-50, kRenderFailed},        {-2003, kRenderFailed}};
    for (const auto& [result, error] : results) EXPECT_EQ(MovieResultToRenderError(result), error) << result;

    User user;
    PublishRenderError(kRenderCancelled);
    EXPECT_TRUE(user.messages.empty());
    PublishRenderError(kRenderFailed);
    PublishRenderError(kRenderOutOfMemory);
    EXPECT_EQ(user.messages, (std::vector<std::string>{"Error during file save (possible error is out of disk space).",
                                                       "Insufficient memory. QuickTime export failed."}));
}

}  // namespace
