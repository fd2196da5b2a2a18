/*
 * Checks an application's life from start to failure: where the preferences file lies, what the
 * version reads, and what happens when the main loop throws. Initialize comes first, as it fixes
 * the application name and the rescue file that Run later uses in its message. A failing loop
 * should lead to a beep, one error box, a save of the active document and the status -1, in that
 * order. The box and the document write into one shared event list, which is how the tests see the
 * order.
 */
#include "toolkit/CqxApplication.h"

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdPreferencesKernel.h"
#include "toolkit/CqxDocument.h"
#include "toolkit/CtkProfile.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/tests/TestApplication.h"

namespace {

using Strings = std::vector<std::string>;

// Notes the save before it throws or writes, so that a failed attempt is seen too. The file it
// writes lets a test check that the folder existed. The event list is borrowed and must outlive
// the document.
class RescuedDocument : public CqxDocument {
public:
    explicit RescuedDocument(Strings& events) : m_events(events) {}
    void SaveTo(const CqdString& path) override {
        m_events.push_back(std::string("save ") + path.GetMultiByte());
        if (fail) throw std::runtime_error("disk full");
        std::ofstream(path.GetMultiByte()) << "<QDML/>";
    }
    bool fail = false;

private:
    Strings& m_events;
};

// Lends out its one document without owning it; the tests keep the documents on the stack.
class Template : public CtkDocTemplate {
public:
    explicit Template(CtkDocument* document) : m_document(document) {}
    CtkDocument* GetFirstDocument() override { return m_document; }

private:
    CtkDocument* m_document;
};

class Application : public ::testing::Test {
protected:
    Application() {
        CmvRegisterDefaultMessages();
        // Showing a box enters the same list as the saves, so their order can be compared. A test
        // may replace this hook.
        box.onShow = [this] { events.push_back("box"); };
    }

    std::string ProfileDirectory() const { return app.config.path + "/Quandor/Test/1.0/"; }
    std::string ProfileValue(const std::string& name) const {
        return CtkProfile(ProfileDirectory() + "profile.ini").GetString("", name, "<none>");
    }

    apptest::Application app;
    scripted::Box box;
    Strings events;
};

// With nothing recorded, the file is named after the application, Merivane.ini, and placed in the
// profile folder. The same path must reach the application, the profile and the preferences
// kernel.
TEST_F(Application, EmptyProfileGivesThePreferencesFileInTheProfileFolderAndRecordsIt) {
    EXPECT_TRUE(app.Initialize(CqdString("Merivane"), CqdString("rescue.qdm")));
    const std::string expected = ProfileDirectory() + "Merivane.ini";
    EXPECT_EQ(std::string(app.GetPreferencesFile().GetMultiByte()), expected);
    EXPECT_EQ(ProfileValue("Preferences File"), expected);
    EXPECT_EQ(std::string(CqdApplication::GetPreferencesKernel()->GetFileName().GetMultiByte()), expected);
    EXPECT_TRUE(app.GetStopwatch().running);
    EXPECT_EQ(app.GetApplicationName(), CqdString("Merivane"));
}

TEST_F(Application, RecordedPreferencesFileIsKept) {
    const std::string chosen = app.config / "elsewhere.ini";
    // Has to be written before Initialize, which looks for a recorded path before it makes up its
    // own.
    app.WriteProfileString(CqdString(), CqdString("Preferences File"), CqdString(chosen));
    app.Initialize(CqdString("Merivane"), CqdString("rescue.qdm"));
    EXPECT_EQ(std::string(app.GetPreferencesFile().GetMultiByte()), chosen);
}

TEST_F(Application, SettingThePreferencesFileWritesTheProfileAtOnce) {
    app.SetPreferencesFile(CqdString("/data/prefs.ini"));
    EXPECT_EQ(ProfileValue("Preferences File"), "/data/prefs.ini");
}

TEST_F(Application, VersionComesFromTheVersionRecord) {
    EXPECT_EQ(app.GetVersionText(), CqdString("0.0")) << "no version record";
    app.SetVersionResource({3, 14, 1, 59});
    // Of 3, 14, 1, 59 the text takes the first two numbers, and the last is the build. The build
    // format is handed out as a pattern, still unfilled.
    EXPECT_EQ(app.GetVersionText(), CqdString("3.14"));
    EXPECT_EQ(app.GetVersion().build, 59);
    EXPECT_EQ(app.GetBuildFormat(), CqdString("%d.%d.%d (Build %d)"));
}

TEST_F(Application, LoopEndingNormallyReturnsItsStatus) {
    app.host.loop = [] { return 3; };
    EXPECT_EQ(app.Run(), 3);
    EXPECT_TRUE(box.shown.empty());
}

// Each row makes the loop fail in its own way. Memory failures get their own sentence, all others
// the internal error one, and the part about saving appears only when there is both a document and
// a rescue file name.
TEST_F(Application, FailureLeavingTheLoopIsReportedRescuedAndEndsWithMinusOne) {
    struct Case {
        const char* name;
        std::function<int()> loop;
        bool document;
        const char* rescueFile;
        const char* text;  // %R stands for the rescue path
    } cases[] = {
        {"memory, with a document", []() -> int { throw std::bad_alloc(); }, true, "rescue.qdm",
         "Merivane has run out of memory. Aborting. Saving current project to %R."},
        {"the handler itself",
         [] {
             // The handler must not come back: if it did, the loop would return 0 and Run would
             // not end with -1.
             CqxApplication::OnOutOfMemory();
             return 0;
         },
         true, "rescue.qdm", "Merivane has run out of memory. Aborting. Saving current project to %R."},
        {"any other failure",
         [] {
             // The return after the throw gives the lambda the result type int; without it the
             // type would be void, which does not fit the loop's type.
             throw std::runtime_error("bug");
             return 0;
         },
         true, "rescue.qdm", "Merivane internal error. Aborting. Saving current project to %R."},
        {"no document",
         [] {
             // An int is no std::exception, so this row passes only if Run catches whatever is
             // thrown.
             throw 42;
             return 0;
         },
         false, "rescue.qdm", "Merivane internal error. Aborting."},
        {"no rescue file", []() -> int { throw std::bad_alloc(); }, true, "",
         "Merivane has run out of memory. Aborting."},
    };
    for (const Case& c : cases) {
        apptest::Application a;
        scripted::Box b;
        Strings log;
        b.onShow = [&] { log.push_back("box"); };
        RescuedDocument document(log);
        apptest::MainWindow frame;
        frame.active = c.document ? &document : nullptr;
        a.mainWindow = &frame;
        a.Initialize(CqdString("Merivane"), CqdString(c.rescueFile));
        a.host.loop = c.loop;
        // Taken before Run, to check below that Run puts back the new handler it found even when
        // the loop throws.
        const std::new_handler before = std::get_new_handler();

        EXPECT_EQ(a.Run(), -1) << c.name;

        // A rescue name without a folder is placed in the profile folder.
        const std::string rescue = a.config.path + "/Quandor/Test/1.0/rescue.qdm";
        std::string text = c.text;
        if (auto at = text.find("%R"); at != std::string::npos) text.replace(at, 2, rescue);
        ASSERT_EQ(b.shown.size(), 1u) << c.name;
        EXPECT_EQ(std::string(b.shown[0].text.GetMultiByte()), text) << c.name;
        EXPECT_EQ(b.shown[0].style, (CqxBoxStyle{CqxBoxIcon::Error, CqxBoxButtons::Ok, 0})) << c.name;
        EXPECT_EQ(b.shown[0].helpId, -1);
        EXPECT_EQ(b.events.front(), "beep");
        // The expected text decides: a message that promises a save demands the file and the event
        // order box, then save; any other demands that no file was written.
        const bool rescued = text.find("Saving") != std::string::npos;
        EXPECT_EQ(log, rescued ? (Strings{"box", "save " + rescue}) : Strings{"box"}) << c.name;
        EXPECT_EQ(std::filesystem::exists(rescue), rescued) << c.name;
        EXPECT_EQ(std::get_new_handler(), before) << c.name;
    }
}

TEST_F(Application, FailingRescueSaveStillEndsTheRun) {
    RescuedDocument document(events);
    document.fail = true;
    apptest::MainWindow frame;
    frame.active = &document;
    app.mainWindow = &frame;
    app.Initialize(CqdString("Merivane"), CqdString("rescue.qdm"));
    app.host.loop = []() -> int { throw std::bad_alloc(); };
    EXPECT_EQ(app.Run(), -1);
    // The box and the attempted save; the exception from the save must not get out of Run.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(Application, MessageThatCannotBeShownStillLeavesTheRescue) {
    RescuedDocument document(events);
    apptest::MainWindow frame;
    frame.active = &document;
    app.mainWindow = &frame;
    app.Initialize(CqdString("Merivane"), CqdString("rescue.qdm"));
    // Replaces the hook that logs the box, so the save is the one event left. The save must not
    // depend on the message having been shown.
    box.onShow = [] { throw std::bad_alloc(); };
    app.host.loop = []() -> int { throw std::bad_alloc(); };
    EXPECT_EQ(app.Run(), -1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("save ", 0), 0u);
}

TEST_F(Application, NameIsShownAsItIsNeverReadAsAFormat) {
    // If the name were used as a format, %s and %n would be read as conversions. With no rescue
    // file and no document, the message ends after Aborting.
    app.Initialize(CqdString("Pano%s%n"), CqdString());
    app.host.loop = []() -> int { throw std::runtime_error("bug"); };
    EXPECT_EQ(app.Run(), -1);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()), "Pano%s%n internal error. Aborting.");
}

TEST_F(Application, AbsoluteRescueFileIsUsedAsItIs) {
    RescuedDocument document(events);
    app.AddDocTemplate(std::make_unique<Template>(&document));
    // The folder saved does not exist yet, and the document's file stream would not create it, so
    // the application has to do so before saving.
    const std::string rescue = app.config / "saved/mine.qdm";
    app.Initialize(CqdString("Merivane"), CqdString(rescue));
    app.host.loop = []() -> int { throw std::logic_error("bug"); };
    EXPECT_EQ(app.Run(), -1);
    EXPECT_EQ(events.back(), "save " + rescue);
    EXPECT_TRUE(std::filesystem::exists(rescue)) << "a missing folder of the rescue file is made";
}

TEST_F(Application, ActiveDocumentIsTheFramesElseTheFirstTemplates) {
    RescuedDocument inFrame(events), inTemplate(events);
    CtkDocument notOurs;
    apptest::MainWindow frame;
    EXPECT_EQ(app.GetActiveDocument(), nullptr);

    // inTemplate is added first, so it is the answer whenever the frame offers nothing usable;
    // inFrame can then be returned only by way of the frame.
    app.AddDocTemplate(std::make_unique<Template>(&inTemplate));
    app.AddDocTemplate(std::make_unique<Template>(&inFrame));
    EXPECT_EQ(app.GetActiveDocument(), &inTemplate) << "no main window";

    app.mainWindow = &frame;
    EXPECT_EQ(app.GetActiveDocument(), &inTemplate) << "a frame without an active document";
    frame.active = &notOurs;
    EXPECT_EQ(app.GetActiveDocument(), &inTemplate) << "a frame whose document is no CqxDocument";
    frame.active = &inFrame;
    EXPECT_EQ(app.GetActiveDocument(), &inFrame);
}

// No Initialize here: the application can be found from its construction on, under each of its
// base types.
TEST_F(Application, RunningApplicationIsFoundFromAnywhere) {
    EXPECT_EQ(CqdApplication::GetApplication(), &app);
    EXPECT_EQ(CtkApplication::GetRunning(), &app);
    EXPECT_EQ(CqxCommandWidget::GetRunningWidgetServer(), &app);
    EXPECT_TRUE(app.RequestAttention(CqdString("now"), 1));
}

}  // namespace
