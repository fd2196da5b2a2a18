/*
 * Publishes notifiers through CqdPublisher while a main frame exists and checks how the frame
 * answers them. The frame's questions go to a scripted box and a scripted chooser, which hand out
 * prepared answers and record each request, so a test sets the answers, publishes, then reads both
 * the notifier and the records. No test calls the frame's handlers directly; the fixture only has
 * to keep the frame alive. The preferences tests reach it one step further away, through a kernel
 * whose save fails.
 */
#include "toolkit/CqdMainFrame.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdImageFormatSetupNotifier.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdPromptOverwriteFileNotifier.h"
#include "core/CqdPublisher.h"
#include "core/CqdShotNotFoundNotifier.h"
#include "qdml/CqdPreferencesFile.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/tests/ScriptedChooser.h"
#include "toolkit/tests/TestApplication.h"

namespace {

// BindCommands does nothing here, so the tests work on the frame through notifiers and its setters
// alone.
class Frame : public CqdMainFrame {
public:
    void BindCommands() override {}
};

class MainFrame : public ::testing::Test {
protected:
    // The body runs after the members are built, so the messages are registered once the frame
    // exists but before a test publishes anything.
    MainFrame() { CmvRegisterDefaultMessages(); }

    // at() throws when fewer boxes were shown, so a missing box fails the test instead of reading
    // past the end.
    std::string Text(std::size_t shown) const { return box.shown.at(shown).text.GetMultiByte(); }

    // Members are destroyed in reverse order, so the application, box and chooser outlive the
    // frame that uses them.
    apptest::Application app;
    scripted::Box box;
    scripted::Chooser chooser;
    Frame frame;
    apptest::TempDir dir;
};

TEST_F(MainFrame, OverwriteIsAskedUnlessTheFrameWasToldNotTo) {
    struct Case {
        const char* name;
        bool ask;
        CqxBoxResult reply;
        bool overwrite;
        std::size_t boxes;
    } cases[] = {
        {"not asking", false, CqxBoxResult::No, true, 0},
        {"yes", true, CqxBoxResult::Yes, true, 1},
        {"no", true, CqxBoxResult::No, false, 1},
    };
    for (const Case& c : cases) {
        // A new box for each case takes over from the fixture's box, so its record starts empty
        // and the counts do not add up over the cases.
        scripted::Box b;
        b.answers = {c.reply};
        frame.SetPromptOverwrite(c.ask);
        CqdPromptOverwriteFileNotifier notifier(CqdString("/out/pano/Panorama.jpg"));
        CqdPublisher::Publish(notifier);
        EXPECT_EQ(notifier.GetAnswer(), c.overwrite) << c.name;
        ASSERT_EQ(b.shown.size(), c.boxes) << c.name;
        // Without a box there is no shown[0] to look at.
        if (c.boxes == 0) continue;
        // The question names the file without its folder, although the notifier carries the full
        // path.
        EXPECT_EQ(std::string(b.shown[0].text.GetMultiByte()), "Panorama.jpg exists. Do you want to overwrite?");
        EXPECT_EQ(b.shown[0].style, (CqxBoxStyle{CqxBoxIcon::Question, CqxBoxButtons::YesNo, 0}));
    }
}

TEST_F(MainFrame, MessagePromptIsAnsweredWithTheBoxesButton) {
    // The reply differs from a plain confirmation, so the test can tell that the box's result is
    // translated back into the notifier's own answer codes.
    box.answers = {CqxBoxResult::No};
    CqdMessagePromptNotifier prompt;
    prompt.SetText(CqdString("Stitch the remaining shots?"));
    prompt.SetIcon(CqdMessagePromptNotifier::IconWarning);
    prompt.SetButtons(CqdMessagePromptNotifier::ButtonsYesNoCancel);
    CqdPublisher::Publish(prompt);
    EXPECT_EQ(prompt.GetAnswer(), CqdMessagePromptNotifier::AnswerNo);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(Text(0), "Stitch the remaining shots?");
    EXPECT_EQ(box.shown[0].style, (CqxBoxStyle{CqxBoxIcon::Warning, CqxBoxButtons::YesNoCancel, 0}));
}

// Stands for an application that cannot get the user's attention: it keeps the text it was asked
// to show and refuses.
class BusyApplication : public apptest::Application {
public:
    bool RequestAttention(const CqdString& text, int) override {
        asked = text.GetMultiByte();
        return false;
    }
    std::string asked;
};

TEST_F(MainFrame, PromptWaitsForTheApplicationsAttention) {
    BusyApplication busy;
    // The name given here is the one the attention text must begin with. This application is built
    // after the fixture's and is the one that gets asked.
    busy.Initialize(CqdString("Merivane"), CqdString());
    CqdMessagePromptNotifier prompt;
    // Set before publishing, so that an answer left alone can be told from one written by the
    // frame.
    prompt.SetAnswer(CqdMessagePromptNotifier::AnswerCancel);
    CqdPublisher::Publish(prompt);
    EXPECT_EQ(busy.asked, "Merivane requires your attention at this time. Please bring it to the front.");
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(prompt.GetAnswer(), CqdMessagePromptNotifier::AnswerCancel) << "the preset answer stands";
}

TEST_F(MainFrame, MissingShotsAreLookedForWhereTheUserLastFoundOne) {
    std::filesystem::create_directory(dir / "found");
    // The files must really exist, since the second shot is found by looking in the folder and not
    // by asking the chooser.
    for (const char* name : {"b.jpg", "c.jpg"}) std::ofstream(dir / "found/" + name) << "x";
    const CqdString b(dir / "found/b.jpg");
    // One answer only: the first request uses it up, and a later request counts as cancelled.
    chooser.answers = {{b}};

    CqdShotNotFoundNotifier first(CqdString("/old/place/b.jpg"));
    CqdPublisher::Publish(first);
    EXPECT_TRUE(first.IsFound());
    EXPECT_EQ(first.GetPath(), b);
    ASSERT_EQ(chooser.requests.size(), 1u);
    const CqdFileRequest& request = chooser.requests[0];
    EXPECT_EQ(request.kind, CqdFileRequest::Kind::Image);
    EXPECT_TRUE(request.multiple);
    EXPECT_EQ(request.title, CqdString("Looking for file b.jpg"));
    EXPECT_EQ(request.fileName, CqdString("b.jpg"));
    // The folder of the chosen file is kept, with its trailing slash, and is searched first for
    // the next missing shot.
    EXPECT_EQ(frame.GetSearchDirectory(), CqdString(dir / "found/"));

    // Stored by a Windows program: only the name counts.
    CqdShotNotFoundNotifier second(CqdString("C:\\shots\\c.jpg"));
    // The name c.jpg is cut off after the backslash and joined to the remembered folder, which
    // gives found/c.jpg.
    CqdPublisher::Publish(second);
    EXPECT_TRUE(second.IsFound());
    EXPECT_EQ(second.GetPath(), CqdString(dir / "found/c.jpg"));
    EXPECT_EQ(chooser.requests.size(), 1u) << "found without asking";

    CqdShotNotFoundNotifier third(CqdString("/old/place/d.jpg"));
    CqdPublisher::Publish(third);
    EXPECT_EQ(chooser.requests.size(), 2u) << "not in that folder either: the browser is asked";
    EXPECT_FALSE(third.IsFound()) << "and cancelled";
    EXPECT_EQ(third.GetPath(), CqdString("/old/place/d.jpg"));
    // A cancelled search changes neither the shot's path nor the remembered folder, so later shots
    // still profit from the earlier choice.
    EXPECT_EQ(frame.GetSearchDirectory(), CqdString(dir / "found/"));
}

TEST_F(MainFrame, FormatSetupRunsTheFormatsOptionDialog) {
    std::vector<int> ran;
    // Each dialog copies its format, because it runs long after the loop variable is gone; ran is
    // shared by reference so that all of them write to one list.
    for (int format = 0; format < CqdMainFrame::kFormatCount; ++format)
        frame.SetOptionsDialog(format, [&ran, format] { ran.push_back(format); });
    // Out of numerical order on purpose of the check: ran must follow the order of publishing.
    // Codes 0 and 6 are the two ends of the valid range.
    for (int format : {2, 6, 0}) {
        CqdImageFormatSetupNotifier setup(format);
        CqdPublisher::Publish(setup);
    }
    EXPECT_EQ(ran, (std::vector<int>{2, 6, 0}));

    // The codes just outside the range on both sides. They must be turned away before they are
    // used to pick a dialog.
    for (int format : {7, -1}) {
        CqdImageFormatSetupNotifier setup(format);
        CqdPublisher::Publish(setup);
        EXPECT_EQ(setup.GetFormat(), format);
    }
    EXPECT_EQ(ran.size(), 3u) << "unknown format codes show nothing";
}

TEST_F(MainFrame, FailedPreferencesSaveIsRetriedWhereTheUserChooses) {
    // A regular file stands where the path needs a folder, so creating file/prefs.ini fails
    // whatever the permissions are.
    std::ofstream(dir / "file") << "not a folder";
    const CqdString unwritable(dir / "file/prefs.ini");
    const CqdString chosen(dir / "prefs.ini");
    chooser.answers = {{chosen}};

    CqdPreferencesFile file;
    CqdPreferencesKernel kernel;
    kernel.SetStore(&file);
    // Setting the name is what starts the save, so the store has to be in place first. The
    // failure, the warning, the chooser and the second attempt all happen inside this call.
    kernel.SetFileName(unwritable);

    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(Text(0), "Error while saving preferences file. Please choose another location.");
    EXPECT_EQ(box.shown[0].style, (CqxBoxStyle{CqxBoxIcon::Warning, CqxBoxButtons::Ok, 0}));
    ASSERT_EQ(chooser.requests.size(), 1u);
    const CqdFileRequest& request = chooser.requests[0];
    EXPECT_EQ(request.kind, CqdFileRequest::Kind::Save);
    EXPECT_EQ(request.title, CqdString("Choose a file to save the preferences..."));
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].description, CqdString("Quandor Preferences"));
    EXPECT_EQ(request.filters[0].pattern, CqdString("*.ini"));
    EXPECT_EQ(request.filters[1].description, CqdString("All Files"));
    EXPECT_EQ(request.filters[1].pattern, CqdString("*.*"));
    // The chooser starts from the name that failed, so the user can correct it.
    EXPECT_EQ(request.fileName, unwritable);
    EXPECT_EQ(kernel.GetFileName(), chosen);
    // The new name alone would not prove a second attempt; the file on disk does.
    EXPECT_TRUE(std::filesystem::exists(chosen.GetMultiByte()));
}

TEST_F(MainFrame, CancelledPreferencesSaveEndsTheAttempt) {
    std::ofstream(dir / "file") << "not a folder";
    const CqdString unwritable(dir / "file/prefs.ini");
    CqdPreferencesFile file;
    CqdPreferencesKernel kernel;
    kernel.SetStore(&file);
    // The chooser has no answers, so the request is cancelled. The call must then return with the
    // save undone instead of warning and asking again.
    kernel.SetFileName(unwritable);
    EXPECT_EQ(chooser.requests.size(), 1u) << "asked once, not for ever";
    EXPECT_EQ(box.shown.size(), 1u);
}

}  // namespace
