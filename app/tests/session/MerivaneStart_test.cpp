// Starts of Merivane on what a user may have lying around: a damaged project, a project one of
// whose images has gone, a project whose output folder refuses writing, and a damaged preferences
// file. Each start says what it must and leaves a program that works and ends normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CmvDialogs.h"
#include "app/CmvSheets.h"
#include "app/tests/session/Session.h"
#include "core/CqdPreferences.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "qdml/CqdPreferencesFile.h"
#include "toolkit/wx/CqxImageBrowserDlg.h"

namespace {

namespace fs = std::filesystem;
using session::Program;

using namespace session::ids;

int ShotCount(Program& program) { return program.Kernel().GetDatabase()->GetShotIterator().GetCount(); }

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// File > Exit, saying No if the program asks to save the project.
void ExitWithoutSaving(Program& program) {
    if (program.Kernel().GetDatabase()->IsModified()) program.Box().answers.push_back(CqxBoxResult::No);
    EXPECT_TRUE(program.Exit());
}

TEST(MerivaneStart, ADamagedProjectIsToldAndLeavesAnEmptyDocument) {
    const std::string folder = session::SampleFolder("damaged-project");
    // The project cut off in the middle of its first shot's points.
    const std::string whole = ReadBytes(folder + "/sample.qdm");
    WriteFile(folder + "/damaged.qdm", whole.substr(0, whole.size() / 10));
    session::Start start(folder, {folder + "/damaged.qdm"});
    start.script = [&](Program& program) {
        // The box says where the reading stopped (the line depends on the length of the folder's path).
        const std::vector<std::string> texts = program.BoxTexts();
        EXPECT_EQ(texts.size(), 1u);
        for (const std::string& text : texts)
            EXPECT_EQ(text.rfind("Error during file load. Reverting to an empty document.\n"
                                 "damaged.qdm: the file cannot be read: line ",
                                 0),
                      0u)
                << text;
        EXPECT_EQ(program.Title(), "Untitled - Merivane");
        EXPECT_EQ(ShotCount(program), 0);
        // The program goes on: the sample project opens.
        program.ChooseFiles({folder + "/sample.qdm"});
        program.Command(kFileOpen);
        EXPECT_EQ(program.Title(), "sample.qdm - Merivane");
        EXPECT_EQ(ShotCount(program), 6);
        ExitWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
}

TEST(MerivaneStart, AMissingImageIsLookedForThenTheProjectOpensWithoutIt) {
    const std::string folder = session::SampleFolder("missing-image");
    fs::remove(folder + "/gains6_3.jpg");
    session::Start start(folder, {folder + "/sample.qdm"});
    // The user is asked twice where the image is, and gives up both times.
    start.beforeStart = [](Program& program) {
        for (int question = 0; question < 2; ++question)
            program.Answer<CqxImageBrowserDlg>([](CqxImageBrowserDlg& browser) {
                EXPECT_EQ(browser.GetTitle().utf8_string(), "Looking for file gains6_3.jpg");
                apptest::Click(browser, wxID_CANCEL);
            });
    };
    start.script = [&](Program& program) {
        EXPECT_EQ(program.Title(), "sample.qdm - Merivane");
        EXPECT_TRUE(program.BoxTexts().empty());
        ASSERT_EQ(ShotCount(program), 6);
        for (auto it = program.Kernel().GetDatabase()->GetShotIterator(); !it.IsDone(); it.Next()) {
            const bool missing = fs::path(it.GetValue()->GetPattern().GetMultiByte()).filename() == "gains6_3.jpg";
            EXPECT_EQ(it.GetValue()->GetImage(-1) == nullptr, missing) << it.GetValue()->GetPattern().GetMultiByte();
        }
        // The other shots still render.
        session::AnswerRenderSetup(program, "Spherical", folder + "/out", "without", 512);
        program.Command(kRender);
        ExitWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
    EXPECT_EQ(session::Identify(folder + "/out/without.png"), "PNG 512 256");
}

TEST(MerivaneStart, AnOutputFolderThatRefusesWritingIsToldAndAnotherOneWorks) {
    const std::string folder = session::SampleFolder("read-only-output");
    // Tests run with every right: a file where the folder should be refuses the write for real.
    fs::remove(folder + "/out");
    WriteFile(folder + "/out", "not a folder");
    // The sample project, set to render its cube into that folder.
    std::string project = ReadBytes(folder + "/sample.qdm");
    project.insert(project.rfind("</MOSAIC>"),
                   "<PAN pf=\"cube\" if=\"png\" path=\"out/pano\" w=\"256\" h=\"256\"/>\r\n");
    WriteFile(folder + "/blocked.qdm", project);
    fs::create_directory(folder + "/elsewhere");

    session::Start start(folder, {folder + "/blocked.qdm"});
    start.script = [&](Program& program) {
        EXPECT_EQ(program.Title(), "blocked.qdm - Merivane");
        program.Answer<CmvRenderSetupDlg>([&](CmvRenderSetupDlg& dialog) {
            EXPECT_EQ(apptest::Control<CqxEdit>(dialog, kRenderFolder)->GetValue().utf8_string(), folder + "/out/");
            apptest::Click(dialog, wxID_OK);
        });
        program.Command(kRender);
        // The export looks for the folder before it renders: a file stands where it should be.
        EXPECT_EQ(program.BoxTexts(),
                  std::vector<std::string>{folder + "/out/pano_f.png cannot be written: Not a directory"});
        // The program goes on: the same render into another folder.
        program.Answer<CmvRenderSetupDlg>([&](CmvRenderSetupDlg& dialog) {
            apptest::Type(dialog, kRenderFolder, folder + "/elsewhere");
            apptest::Click(dialog, wxID_OK);
        });
        program.Command(kRender);
        EXPECT_EQ(program.BoxTexts().size(), 1u);
        ExitWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
    for (const char* face : {"_f", "_r", "_b", "_l", "_u", "_d"})
        EXPECT_EQ(session::Identify(folder + "/elsewhere/pano" + face + ".png"), "PNG 256 256") << face;
}

TEST(MerivaneStart, ADamagedPreferencesFileLeavesTheDefaultsAndIsWrittenWholeAtTheEnd) {
    const std::string folder = session::SampleFolder("damaged-preferences");
    const std::string settings = session::ProfileFolder(folder);
    fs::create_directories(settings);
    // A preferences file with one value changed, cut off half way.
    const std::string preferencesFile = settings + "/Merivane.ini";
    CqdPreferences changed;
    changed.SetGridStep(7);
    ASSERT_TRUE(CqdSavePreferencesFile(changed, CqdString(preferencesFile)));
    const std::string whole = ReadBytes(preferencesFile);
    WriteFile(preferencesFile, whole.substr(0, whole.size() / 2));

    session::Start start(folder, {folder + "/sample.qdm"});
    start.script = [&](Program& program) {
        EXPECT_EQ(program.Title(), "sample.qdm - Merivane");
        EXPECT_TRUE(program.BoxTexts().empty());
        // The preferences show the defaults, not what the damaged file held.
        program.Answer<CmvPreferenceSheet>([](CmvPreferenceSheet& sheet) {
            auto* display = dynamic_cast<wxWindow*>(sheet.GetPage(0));
            ASSERT_NE(display, nullptr);
            EXPECT_EQ(apptest::Control<CqxEdit>(*display, 1048)->GetValue().utf8_string(),
                      std::to_string(CqdPreferences().GetGridStep()));
            sheet.OnCancel();
        });
        program.Command(kPreferences);
        ExitWithoutSaving(program);
    };
    EXPECT_EQ(session::Run(start), 0);
    CqdPreferences read;
    read.SetGridStep(0);
    EXPECT_TRUE(CqdLoadPreferencesFile(read, CqdString(preferencesFile))) << "the file was not written whole again";
    EXPECT_EQ(read.GetGridStep(), CqdPreferences().GetGridStep());
    EXPECT_NE(ReadBytes(settings + "/profile.ini").find("Preferences File=" + preferencesFile), std::string::npos);
}

}  // namespace
