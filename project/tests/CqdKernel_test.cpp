/*
 * Tests the project kernel: loading, saving and starting projects, selections, renaming with undo,
 * the data and commands it serves, and the search for a loaded shot's image. Most tests run a
 * kernel on a scripted database, so that file access can succeed or fail on demand, while a
 * recorder subscribes to the kernel's notices and turns them into short texts. A test then
 * compares the list of texts, which checks the order of the notices as well as their content. The
 * recorder also plays the user, answering the questions about images that were not found. Tests of
 * the real reader and writer build their own kernel with its default database.
 */
#include "project/CqdKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPath.h"
#include "core/CqdProgressKernel.h"
#include "core/CqdSubscriber.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

// A database whose project files are scripted: reading runs the script (which calls the handlers
// as the reader does), writing fails with a chosen cause.
class ScriptedDatabase : public CqdDatabase {
public:
    // Checks the arguments the kernel passes with each load. Without a script the call goes on to
    // the real reader.
    bool ReadProjectFile(const CqdString& path, int32_t mode, CqdEntity* parent) override {
        reads.push_back(path);
        EXPECT_EQ(mode, -1);
        EXPECT_EQ(parent, nullptr);
        if (!script) return CqdDatabase::ReadProjectFile(path, mode, parent);
        return script(*this);
    }
    bool WriteProjectFile(const CqdString& path) override {
        writes.push_back(path);
        if (writeError == 0) return true;
        // Records the cause the way the real writer does, so that the kernel can build its prompt
        // from it.
        SetFileError(writeError, CqdString(writeErrorText));
        return false;
    }

    // Stands in for reading the file; its result is the result of the load.
    std::function<bool(CqdDatabase&)> script;
    // An errno value; 0 makes writing succeed.
    int writeError = 0;
    std::string writeErrorText;
    // The paths in order of call. An attempt is recorded before its outcome is decided, so failed
    // writes are listed too.
    std::vector<CqdString> reads, writes;
};

// Indexed by the notice's sub id, so the order must match the sub ids 0, 1 and 2. The recorder
// handles the name and shot-loaded notices first, as they have no entry here.
const char* const kDatabaseEvents[] = {"loaded", "emptied", "saved"};

// Everything the kernel publishes, in order, as short texts.
class Recorder : public CqdSubscriber {
public:
    explicit Recorder(CqdKernel& kernel) : m_kernel(kernel) {
        // A type that is missing here is never seen by OnNotify, whatever cases the switch has.
        for (int type : {1000000, 1000003, 1000004, 1000007, 1000010}) SubscribeType(type);
    }
    void OnNotify(CqdNotifier& n) override {
        switch (n.GetTypeId()) {
            case 1000000:
                // The name is read from the kernel during the notice, so the expected texts also
                // require the kernel to change its name before announcing it.
                if (n.GetSubId() == kDatabaseNameChanged)
                    events.push_back("name " + std::string(m_kernel.GetProjectName().GetMultiByte()));
                else if (n.GetSubId() == kDatabaseShotLoaded)
                    events.push_back("shot loaded " +
                                     std::to_string(static_cast<CqdDatabaseShotLoadedNotifier&>(n).GetShotId()));
                else
                    events.push_back(std::string("database ") + kDatabaseEvents[n.GetSubId()]);
                break;
            case 1000003:
                events.push_back("prompt " + std::string(static_cast<CqdMessagePromptNotifier&>(n).GetText()));
                break;
            case 1000004: {
                auto& s = static_cast<CqdSelectionChangeNotifier&>(n);
                events.push_back("selection " + std::to_string(s.GetCause()));
                // The notifier is copied, because the reference is good only during the call and
                // the selection test looks at it later.
                selections.push_back(s);
                break;
            }
            case 1000007: {
                auto& q = static_cast<CqdShotNotFoundNotifier&>(n);
                events.push_back("not found " + std::string(q.GetPath().GetMultiByte()));
                // Runs before the answer is given, so a test can change the files on disk while
                // the kernel is waiting.
                if (onQuestion) onQuestion();
                if (!answers.empty()) {
                    // An empty answer leaves the question unanswered but still uses up its place,
                    // so the next question gets the next answer. Once the list is empty, further
                    // questions stay unanswered.
                    if (!answers.front().empty()) {
                        q.SetPath(CqdString(answers.front()));
                        q.SetFound(true);
                    }
                    answers.erase(answers.begin());
                }
                break;
            }
            case 1000010:
                events.push_back("renamed " +
                                 std::to_string(static_cast<CqdElementRenamedNotifier&>(n).GetElementId()));
                break;
        }
    }
    std::vector<std::string> events;
    std::vector<CqdSelectionChangeNotifier> selections;
    // Paths given in answer to the shot-not-found questions, in order; "" leaves one unanswered.
    std::vector<std::string> answers;
    // Runs on each such question before it is answered.
    std::function<void()> onQuestion;

private:
    CqdKernel& m_kernel;
};

using Events = std::vector<std::string>;

// The order of the members matters: the server is built before the kernel and outlives it, and the
// recorder, which refers to the kernel, comes last and goes first.
class KernelTest : public testing::Test {
protected:
    // The kernel takes ownership of the database. The raw pointer is kept to reach the script and
    // the recorded paths, and is valid as long as the kernel keeps that database.
    KernelTest() : database(new ScriptedDatabase), kernel(std::unique_ptr<CqdDatabase>(database)), recorder(kernel) {}
    void SetUp() override {
        CmvRegisterDefaultMessages();
        // Connects the kernel to the server, which the tests of data and commands go through.
        kernel.Attach(&kernel, &server, nullptr);
    }
    // The message server is shared by the whole process, so its texts are removed before the next
    // test.
    void TearDown() override { CqdMessageServer::GetInstance().Clear(); }

    // Adds straight to the database, so it publishes nothing the recorder listens to and leaves no
    // undo step, but it does set the modified flag.
    int32_t AddShot(const char* name) {
        auto shot = std::make_unique<CqdShot>();
        shot->SetName(CqdString(name));
        return kernel.GetDatabase()->AddShot(shot);
    }
    // Asks for a value as a control in the interface would: prepare a control for the id, let the
    // server fill it in, and return it for inspection.
    CqdDataControl Serve(int32_t id, int32_t param = -1) {
        CqdDataControl control;
        control.Prepare(id, -1, param);
        server.ServeData(control);
        return control;
    }
    void Send(CqdDataControl& control) { server.SendData(control); }

    ScriptedDatabase* database;
    CqdDataServer server;
    CqdKernel kernel;
    Recorder recorder;
};

// ---- load, save, new project ----

// The prompt says why the file was refused, as the reader put it, and the kernel keeps it as its
// last error. A file that cannot begin a document (a picture given in the project's place) is said
// to be no project, whatever its bytes.
TEST(CqdKernelLoadTest, AFileThatCannotBeReadEmptiesTheProject) {
    CmvRegisterDefaultMessages();
    ScratchFolder folder;
    // The length is given because the bytes contain zeros; without it the string would end after
    // the fourth byte.
    std::ofstream(folder.File("picture.qdm"), std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    std::ofstream(folder.File("bom.qdm"), std::ios::binary) << "\xEF\xBB\xBF  \n<QDML v=\"1.1.0\">";
    // The byte-order mark is followed by text with no opening bracket, so this is turned away
    // before parsing.
    std::ofstream(folder.File("text.qdm"), std::ios::binary) << "\xEF\xBB\xBFQDML";
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/nowhere/broken.qdm",
         "broken.qdm: the file cannot be read: Cannot open /nowhere/broken.qdm: No such file or directory"},
        {folder.File("picture.qdm"), "picture.qdm: the file is not a project file"},
        {folder.File("text.qdm"), "text.qdm: the file is not a project file"},
        // A document cut short after its byte-order mark and blanks is one the parser reads as far as it goes.
        {folder.File("bom.qdm"),
         "bom.qdm: the file cannot be read: line 2: input ended before all started tags were ended; last tag "
         "started is 'QDML'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CqdKernel kernel;  // with the database's own reader
        Recorder recorder(kernel);
        auto shot = std::make_unique<CqdShot>();
        kernel.GetDatabase()->AddShot(shot);
        // Leaves an undo step that refers to a shot which is about to disappear, so the test can
        // see that a failed load clears the history too.
        kernel.RenameElementUndoable(0x01000001, CqdString("Renamed"));
        ASSERT_EQ(kernel.GetUndoCount(), 1);
        recorder.events.clear();

        EXPECT_FALSE(kernel.Load(CqdString(c.path)));
        const std::string prompt = "Error during file load. Reverting to an empty document.\n" + c.reason;
        // The new name is announced before reading starts and taken back on failure. The prompt
        // comes last, when the project is already empty and consistent.
        EXPECT_EQ(recorder.events,
                  (Events{"name " + c.path, "name ", "database emptied", "selection 6", "prompt " + prompt}));
        EXPECT_EQ(kernel.GetLastError(), prompt);
        EXPECT_TRUE(kernel.GetProjectName().IsEmpty());
        EXPECT_EQ(kernel.GetUndoCount(), 0);
        EXPECT_EQ(kernel.GetDatabase()->FindShot(-1), nullptr);
        EXPECT_FALSE(kernel.GetDatabase()->IsModified());
    }
    CqdMessageServer::GetInstance().Clear();
}

// A load polls for a cancel as a computation does, before each shot's images are looked for (the
// slow part of a large project): once cancelled it looks for no more, empties the project and
// says nothing, so that an interrupted batch run stops at once and reports only the interruption.
TEST(CqdKernelLoadTest, ACancelledLoadStopsAtTheNextShotAndEmptiesTheProject) {
    CmvRegisterDefaultMessages();
    ScratchFolder folder;
    ASSERT_TRUE(WritePicture(folder.File("shot.tif"), 16, 8));
    {
        CqdDatabase database;
        // Twenty shots on one picture, far more than the load should reach before it stops.
        for (int i = 0; i < 20; ++i) {
            auto shot = std::make_unique<CqdShot>();
            shot->SetImageSource(CqdString(folder.File("shot.tif")), kPlaneSource, 0, 0, 1);
            shot->SetImageSize(16, 8);
            shot->ResetCameraFrames();
            database.AddShot(shot);
        }
        ASSERT_TRUE(database.WriteProjectFile(CqdString(folder.File("many.qdm"))));
    }
    // Cancels from its third question on, as the batch program does once interrupted.
    class Canceller : public CqdSubscriber {
    public:
        Canceller() { SubscribeType(CqdProgressNotifier::kTypeId); }
        void OnNotify(CqdNotifier& n) override {
            // Goes on refusing after the third question, so a load that kept asking would show up
            // as a higher count.
            if (++questions >= 3) static_cast<CqdProgressNotifier&>(n).SetContinue(false);
        }
        int questions = 0;
    };
    CqdKernel kernel;
    Recorder recorder(kernel);
    Canceller canceller;
    EXPECT_FALSE(kernel.Load(CqdString(folder.File("many.qdm"))));
    // The question comes before each shot's search: two are answered with yes and load their
    // shots, and the third stops the load before shot three.
    EXPECT_EQ(canceller.questions, 3) << "no question after the cancel";
    // Finding the prefix at position 0 picks out the events that begin with it.
    EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                            [](const std::string& e) { return e.rfind("shot loaded", 0) == 0; }),
              2);
    EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                            [](const std::string& e) { return e.rfind("prompt", 0) == 0; }),
              0);
    EXPECT_TRUE(kernel.GetProjectName().IsEmpty());
    EXPECT_EQ(kernel.GetDatabase()->FindShot(-1), nullptr);
    CqdMessageServer::GetInstance().Clear();
}

TEST_F(KernelTest, ASuccessfulLoadLeavesTheProjectUnmodified) {
    database->script = [this](CqdDatabase& db) {
        // The kernel must have installed itself as handler before reading starts, because the
        // reader creates shots and reports them through these pointers.
        EXPECT_EQ(db.GetCreateShotHandler(), &kernel);
        EXPECT_EQ(db.GetShotLoadedHandler(), &kernel);
        EXPECT_EQ(db.GetDisplayMessageHandler(), &kernel);
        std::unique_ptr<CqdShot> shot = db.GetCreateShotHandler()->CreateShot();
        // The add sets the modified flag, so the load has to clear it after reading for the
        // project to count as unchanged.
        db.AddShot(shot);
        return true;
    };
    ASSERT_TRUE(kernel.Load(CqdString("/p/a.qdm")));
    EXPECT_EQ(recorder.events, (Events{"name /p/a.qdm", "database loaded", "selection 5"}));
    EXPECT_EQ(kernel.GetProjectName(), "/p/a.qdm");
    EXPECT_EQ(kernel.GetDatabase()->GetName(), "/p/a.qdm");
    EXPECT_FALSE(kernel.GetDatabase()->IsModified());
    ASSERT_NE(kernel.GetDatabase()->FindShot(0x01000001), nullptr);
    // The shot came from the kernel's CreateShot, which fills in the default pixel formats.
    EXPECT_EQ(kernel.GetDatabase()->FindShot(0x01000001)->GetMaskPixelFormat(), 10);
}

TEST_F(KernelTest, SaveAsThenSaveWriteToTheNewPath) {
    AddShot("A");
    kernel.SaveAs(CqdString("/p/new.qdm"));
    EXPECT_FALSE(kernel.GetDatabase()->IsModified());
    // Modifies the project again after SaveAs. The plain Save that follows must go to the path
    // SaveAs took over, and announces no new name.
    AddShot("B");
    EXPECT_TRUE(kernel.Save());
    EXPECT_EQ(database->writes, (std::vector<CqdString>{CqdString("/p/new.qdm"), CqdString("/p/new.qdm")}));
    EXPECT_EQ(recorder.events, (Events{"name /p/new.qdm", "database saved", "database saved"}));
}

TEST_F(KernelTest, AFailedSaveNamesItsCauseAndKeepsTheProjectModified) {
    const struct {
        int error;
        const char* text;
        const char* prompt;
    } rows[] = {
        {EACCES, "Permission denied",
         "x.qdm: This file exists with Read Only attributes. Please use another file name."},
        {EROFS, "Read-only file system",
         "x.qdm: This file exists with Read Only attributes. Please use another file name."},
        {ENOSPC, "No space left on device", "x.qdm could not be saved: No space left on device"},
        {ENOENT, "No such file or directory", "x.qdm could not be saved: No such file or directory"},
    };
    for (const auto& row : rows) {
        database->writeError = row.error;
        database->writeErrorText = row.text;
        recorder.events.clear();
        // Set afresh in each round so that the check below shows that neither failed call cleared
        // it.
        kernel.GetDatabase()->SetModified(true);
        EXPECT_FALSE(kernel.Write(CqdString("/p/x.qdm")));
        EXPECT_FALSE(kernel.SaveAs(CqdString("/p/x.qdm")));
        EXPECT_TRUE(kernel.GetDatabase()->IsModified()) << row.text;
        // Write leaves the project's name alone and only prompts. SaveAs announces the new name
        // first, fails, prompts, and then announces the old name, which is empty here.
        EXPECT_EQ(recorder.events, (Events{std::string("prompt ") + row.prompt, "name /p/x.qdm",
                                           std::string("prompt ") + row.prompt, "name "}))
            << row.text;
        EXPECT_EQ(kernel.GetLastError(), row.prompt) << row.text;
    }
}

TEST_F(KernelTest, AFailedSaveAsKeepsTheProjectItsNameAndItsModifiedFlag) {
    database->writeError = ENOENT;
    database->writeErrorText = "No such file or directory";
    const struct {
        const char* label;
        const char* name;
        bool modified;
    } rows[] = {
        {"a saved project", "/p/a.qdm", false},
        {"a changed project", "/p/a.qdm", true},
        {"a project never saved", "", true},
    };
    for (const auto& row : rows) {
        // Name and flag are set again for each row, since the successful Save of the row before
        // has changed the flag.
        kernel.SetProjectName(CqdString(row.name));
        kernel.GetDatabase()->SetModified(row.modified);
        EXPECT_FALSE(kernel.SaveAs(CqdString("/gone/x.qdm"))) << row.label;
        EXPECT_EQ(kernel.GetProjectName(), row.name) << row.label;
        EXPECT_EQ(kernel.GetDatabase()->GetName(), row.name) << row.label;
        // SaveAs must restore the flag as it was, not simply set it: the first row is unmodified
        // and has to stay so.
        EXPECT_EQ(kernel.GetDatabase()->IsModified(), row.modified) << row.label;
        // The next Save goes where the project came from.
        if (*row.name == '\0') continue;
        // Writing works for this one Save. The list is cleared because it still holds the failed
        // attempt, and the error is put back at the end for the next row.
        database->writeError = 0;
        database->writes.clear();
        EXPECT_TRUE(kernel.Save()) << row.label;
        EXPECT_EQ(database->writes, (std::vector<CqdString>{CqdString(row.name)})) << row.label;
        database->writeError = ENOENT;
    }
}

TEST(CqdKernelSaveTest, TheDatabasesOwnWriterReportsItsCause) {
    CmvRegisterDefaultMessages();
    CqdKernel kernel;
    Recorder recorder(kernel);
    EXPECT_FALSE(kernel.SaveAs(CqdString("/nowhere-at-all/p.qdm")));
    // Stops here if the count is wrong, as the lines below index into the list.
    ASSERT_EQ(recorder.events.size(), 3u);
    EXPECT_EQ(recorder.events[1],
              "prompt p.qdm could not be saved: Cannot create a temporary file beside /nowhere-at-all/p.qdm: No such "
              "file or directory");
    EXPECT_EQ(recorder.events[2], "name ") << "the project is the unnamed one it was";
    CqdMessageServer::GetInstance().Clear();
}

TEST_F(KernelTest, NewProjectResetsEverything) {
    AddShot("A");
    // Builds up one of each thing that has to go: a shot, a selection, an undo step and a name.
    // The events of this preparation are then dropped.
    kernel.SelectOnly(0x01000001);
    kernel.RenameElementUndoable(0x01000001, CqdString("B"));
    kernel.SetProjectName(CqdString("/p/a.qdm"));
    recorder.events.clear();
    kernel.NewProject();
    // Selection cause 6 is the same as after a failed load, since both end in an emptied project;
    // a successful load gives 5.
    EXPECT_EQ(recorder.events, (Events{"name ", "database emptied", "selection 6"}));
    EXPECT_EQ(kernel.GetDatabase()->FindShot(-1), nullptr);
    EXPECT_FALSE(kernel.HasSelection(kShotElement));
    EXPECT_EQ(kernel.GetUndoCount(), 0);
    EXPECT_TRUE(kernel.GetProjectName().IsEmpty());
    EXPECT_FALSE(kernel.GetDatabase()->IsModified());
    EXPECT_EQ(kernel.GetSelectionType(), kNoElementType);
}

TEST_F(KernelTest, VersionMessages) {
    // Message 0 shows nothing: three calls lead to two prompts.
    kernel.DisplayMessage(0);
    kernel.DisplayMessage(1);
    kernel.DisplayMessage(2);
    EXPECT_EQ(recorder.events,
              (Events{"prompt This file was written by a later version of the software. It should be compatible but "
                      "some data could be lost.",
                      "prompt This file was written by a later version of the software. It is unreadable by this "
                      "version of this software."}));
}

// ---- selection ----

TEST_F(KernelTest, EverySelectionChangeIsAnnouncedWithBeforeAndAfter) {
    const int32_t a = AddShot("A"), b = AddShot("B");
    // No stitch with this id exists; selecting works on ids alone, and its type byte is enough to
    // change the current type.
    const int32_t stitch = 0x02000001;
    using Ids = std::set<int32_t>;
    // The rows build on each other, so each one starts from the selection the row before left
    // behind. For example, "back to shots" adds A to a shot list that still holds B from before
    // the stitch was chosen, which gives both ids after, while the ids before are empty because no
    // type was current.
    const struct {
        const char* name;
        std::function<void()> change;
        int32_t typeBefore, typeAfter;
        Ids before, after;
    } rows[] = {
        {"select only", [&] { kernel.SelectOnly(a); }, 0, 1, {}, {a}},
        {"add", [&] { kernel.AddToSelection(b); }, 1, 1, {a}, {a, b}},
        {"toggle off", [&] { kernel.ToggleSelection(a); }, 1, 1, {a, b}, {b}},
        {"another type", [&] { kernel.AddToSelection(stitch); }, 1, 2, {b}, {stitch}},
        {"remove", [&] { kernel.RemoveFromSelection(stitch); }, 2, 2, {stitch}, {}},
        // Ids are those of the current type's list, and clearing the current type leaves none.
        {"clear a type", [&] { kernel.ClearSelectionOfType(kStitchElement); }, 2, 0, {}, {}},
        {"back to shots", [&] { kernel.AddToSelection(a); }, 0, 1, {}, {a, b}},
        {"clear all", [&] { kernel.ClearAllSelections(); }, 1, 0, {a, b}, {}},
    };
    for (const auto& row : rows) {
        recorder.selections.clear();
        row.change();
        // Exactly one notice per change; a second one would make listeners update twice.
        ASSERT_EQ(recorder.selections.size(), 1u) << row.name;
        const CqdSelectionChangeNotifier& n = recorder.selections[0];
        EXPECT_EQ(n.GetCause(), 0) << row.name;
        EXPECT_EQ(n.GetTypeBefore(), row.typeBefore) << row.name;
        EXPECT_EQ(n.GetTypeAfter(), row.typeAfter) << row.name;
        EXPECT_EQ(n.GetIdsBefore(), row.before) << row.name;
        EXPECT_EQ(n.GetIdsAfter(), row.after) << row.name;
    }
}

// ---- names and undo ----

TEST_F(KernelTest, ElementNames) {
    const int32_t a = AddShot("A");
    AddShot("B");
    // Starts with a text, so that the empty name below shows that a failed lookup clears the
    // output.
    CqdString name("unchanged");
    // Types 0 and 7, which have no registry, then -1, which is not taken as the smallest id here,
    // and a well-formed stitch id with no stitch behind it.
    for (int32_t id : {0x00000001, 0x07000001, -1, 0x02000001}) {
        EXPECT_FALSE(kernel.GetElementName(id, name)) << id;
        EXPECT_TRUE(name.IsEmpty()) << id;
    }
    // Adding the shots set the flag; it is cleared so that the later check can see the rename set
    // it.
    kernel.GetDatabase()->SetModified(false);
    // B is taken, so the shot becomes "B (2)", and its former name A is given back to the name
    // server.
    kernel.RenameElement(a, CqdString("B"));
    ASSERT_TRUE(kernel.GetElementName(a, name));
    EXPECT_EQ(name, "B (2)") << "a taken name gets a suffix";
    EXPECT_TRUE(kernel.GetDatabase()->IsModified()) << "a rename is a change to save";
    EXPECT_FALSE(kernel.GetDatabase()->GetNameServer().Contains(CqdString("A"))) << "the old name is released";
}

TEST_F(KernelTest, RenameIsUndoableAndRedoable) {
    const int32_t a = AddShot("A");
    kernel.RenameElementUndoable(a, CqdString("Street"));
    CqdString name;
    kernel.GetElementName(a, name);
    EXPECT_EQ(name, "Street");
    std::vector<CqdString> texts;
    kernel.GetActionManager()->GetUndoDescriptions(texts, -1);
    EXPECT_EQ(texts, std::vector<CqdString>{CqdString("Name Element")});

    kernel.Undo(1);
    kernel.GetElementName(a, name);
    EXPECT_EQ(name, "A");
    kernel.Redo(1);
    kernel.GetElementName(a, name);
    EXPECT_EQ(name, "Street");

    // Undoing the rename of an element deleted meanwhile leaves everything alone.
    kernel.GetDatabase()->RemoveShot(a);
    kernel.Undo(1);
    EXPECT_EQ(kernel.GetRedoCount(), 1);
}

TEST_F(KernelTest, TheSelectedElementsNameAsData) {
    const int32_t a = AddShot("A"), b = AddShot("B");
    kernel.SelectOnly(a);
    EXPECT_EQ(Serve(CqdKernel::kSelectedElementNameId).GetString(), "A");

    CqdDataControl rename;
    rename.Prepare(CqdKernel::kSelectedElementNameId, -1, -1);
    rename.SetString(CqdString("North"));
    recorder.events.clear();
    Send(rename);
    // One rename notice, carrying the element's id, and one undo step: setting the name as data
    // takes the undoable path.
    EXPECT_EQ(recorder.events, Events{"renamed " + std::to_string(a)});
    EXPECT_EQ(Serve(CqdKernel::kSelectedElementNameId).GetString(), "North");
    EXPECT_EQ(kernel.GetUndoCount(), 1);

    // With two shots selected there is no single name to show, so the control is disabled and
    // empty. Setting a value in that state must neither rename a shot nor add an undo step.
    kernel.AddToSelection(b);
    const CqdDataControl two = Serve(CqdKernel::kSelectedElementNameId);
    EXPECT_FALSE(two.IsEnabled());
    EXPECT_TRUE(two.GetString().IsEmpty());
    rename.SetString(CqdString("Both"));
    Send(rename);
    CqdString name;
    kernel.GetElementName(b, name);
    EXPECT_EQ(name, "B") << "with two selected a value changes nothing";
    EXPECT_EQ(kernel.GetUndoCount(), 1);
}

TEST_F(KernelTest, ProjectNameAsData) {
    CqdDataControl control;
    control.Prepare(CqdKernel::kProjectNameId, -1, -1);
    control.SetString(CqdString("/p/named.qdm"));
    Send(control);
    EXPECT_EQ(kernel.GetProjectName(), "/p/named.qdm");
    EXPECT_EQ(Serve(CqdKernel::kProjectNameReadOnlyId).GetString(), "/p/named.qdm");
    // The same control is prepared again for the read-only id. Sending to it is accepted without
    // effect, so the name stays as set above.
    control.Prepare(CqdKernel::kProjectNameReadOnlyId, -1, -1);
    control.SetString(CqdString("/elsewhere.qdm"));
    Send(control);
    EXPECT_EQ(kernel.GetProjectName(), "/p/named.qdm") << "the read-only copy takes no value";
}

TEST_F(KernelTest, UndoAndRedoThroughDataAndCommands) {
    const int32_t a = AddShot("A");
    EXPECT_FALSE(server.IsCommandEnabled(CqdKernel::kUndoCommand, -1)) << "nothing to undo in a new project";
    // Four steps take the name from A through B, C and D to E; the names checked below are
    // positions in this chain.
    for (const char* name : {"B", "C", "D", "E"}) kernel.RenameElementUndoable(a, CqdString(name));
    EXPECT_TRUE(server.IsCommandEnabled(CqdKernel::kUndoCommand, -1));
    EXPECT_FALSE(server.IsCommandEnabled(CqdKernel::kRedoCommand, -1));

    // The parameter chooses the list: 0 for the steps to undo, 1 for those to redo.
    const CqdDataControl history = Serve(CqdKernel::kUndoRedoHistoryId, 0);
    EXPECT_TRUE(history.IsEnabled());
    EXPECT_EQ(history.GetItemCount(), 4);
    EXPECT_EQ(Serve(CqdKernel::kUndoRedoHistoryId, 1).GetItemCount(), 0);
    EXPECT_EQ(Serve(CqdKernel::kUndoRedoCountId).GetInt(), 0);

    CqdDataControl undo;
    // Parameter 0 undoes and 1 redoes. The number of steps comes from the control's list of
    // integers, so a control with an empty list does nothing.
    undo.Prepare(CqdKernel::kUndoRedoCountId, -1, 0);
    Send(undo);
    EXPECT_EQ(kernel.GetUndoCount(), 4) << "an empty list undoes nothing";
    // Three steps back from E pass D and C and end at B, with one step left to undo.
    undo.AppendInt(3);
    Send(undo);
    CqdString name;
    kernel.GetElementName(a, name);
    EXPECT_EQ(name, "B");
    EXPECT_EQ(kernel.GetRedoCount(), 3);
    EXPECT_EQ(Serve(CqdKernel::kUndoRedoHistoryId, 1).GetItemCount(), 3);

    // One redo goes from B to C, then two undos go to B and A. With the undo list empty its
    // command turns itself off, while redo has four steps.
    server.RunCommand(CqdKernel::kRedoCommand, -1);
    kernel.GetElementName(a, name);
    EXPECT_EQ(name, "C");
    server.RunCommand(CqdKernel::kUndoCommand, -1);
    server.RunCommand(CqdKernel::kUndoCommand, -1);
    EXPECT_EQ(kernel.GetUndoCount(), 0);
    EXPECT_FALSE(server.IsCommandEnabled(CqdKernel::kUndoCommand, -1));
    EXPECT_TRUE(server.IsCommandEnabled(CqdKernel::kRedoCommand, -1));

    CqdDataControl redo;
    redo.Prepare(CqdKernel::kUndoRedoCountId, -1, 1);
    // Far more than the four steps available; the count is limited to what there is, and the name
    // ends at E again.
    redo.AppendInt(1000);
    Send(redo);
    EXPECT_EQ(kernel.GetRedoCount(), 0) << "more than there is redoes everything";
    kernel.GetElementName(a, name);
    EXPECT_EQ(name, "E");
}

TEST_F(KernelTest, MenuTextsNameTheNextGroup) {
    const int32_t a = AddShot("A");
    // The command texts are served only while this is on. The tab separates the text from its
    // shortcut, and the description of the next step goes before the tab.
    kernel.SetMenuTexts(true);
    EXPECT_EQ(Serve(CqdKernel::kUndoCommand).GetString(), "Undo\tCtrl+Z");
    kernel.RenameElementUndoable(a, CqdString("B"));
    EXPECT_EQ(Serve(CqdKernel::kUndoCommand).GetString(), "Undo Name Element\tCtrl+Z");
    EXPECT_EQ(Serve(CqdKernel::kRedoCommand).GetString(), "Redo\tCtrl+Y");
    kernel.SetMenuTexts(false);
    EXPECT_TRUE(Serve(CqdKernel::kUndoCommand).GetString().IsEmpty());
    // Accepts either outcome: the save command may be unserved or served as disabled.
    EXPECT_TRUE(Serve(CqdKernel::kSaveCommand).IsUnserved() || !Serve(CqdKernel::kSaveCommand).IsEnabled());
}

TEST(CqdKernelShotTest, NewShotsGetTheKernelsDefaults) {
    // CreateShot has to call PrepareNewShot virtually for the 7 to arrive. A plain kernel, as in
    // the line after, gives its own default of 10.
    struct SixteenBit : CqdKernel {
        void PrepareNewShot(CqdShot* shot) override { shot->SetPixelFormat(7); }
    } kernel;
    EXPECT_EQ(kernel.CreateShot()->GetPixelFormat(), 7) << "the overriding defaults apply";
    EXPECT_EQ(CqdKernel().CreateShot()->GetAuxPixelFormat(), 10);
}

// ---- finding a loaded shot's image ----

class ShotSearch : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        std::filesystem::create_directories(project.Path() / "img");
        std::filesystem::create_directories(old.Path() / "img");
        projectFile = CqdString(project.File("p.qdm"));
    }
    void TearDown() override {
        // The picture goes before the folder, because a folder can be removed only when empty. A
        // Tutorial folder that was already there is left in place.
        if (!tutorialFile.empty()) std::filesystem::remove(tutorialFile);
        if (madeTutorial) std::filesystem::remove(tutorialFolder);
        KernelTest::TearDown();
    }
    // Returns the full path, so a table row can create its file and name it in one expression.
    std::string Picture(const ScratchFolder& where, const std::string& name) {
        EXPECT_TRUE(WritePicture(where.File(name), 16, 8));
        return where.File(name);
    }
    // A shot as the reader leaves it before the image search: source kind, frames and size are
    // known, but it has no image yet.
    CqdShot* NewShot() {
        const int32_t id = AddShot("S");
        CqdShot* shot = kernel.GetDatabase()->FindShot(id);
        shot->SetSourceKind(kPlaneSource);
        shot->SetFrames(0, 0, 1);
        shot->SetImageSize(16, 8);
        return shot;
    }

    ScratchFolder project, old, elsewhere;
    CqdString projectFile;
    std::filesystem::path tutorialFolder;
    std::string tutorialFile;
    bool madeTutorial = false;
};

TEST_F(ShotSearch, CandidatesAreFoundWithoutAsking) {
    const std::string oldProject = old.File("old.qdm");
    // The pictures are created while the table is built, so they are all on disk before the first
    // search. The file names differ from row to row, so one row's picture cannot answer for
    // another.
    const struct {
        const char* name;
        std::string file;    // where the image really is
        std::string stored;  // the image path the project stored
        std::string storedProject;
    } rows[] = {
        {"stored absolute path", Picture(elsewhere, "a.tif"), elsewhere.File("a.tif"), oldProject},
        {"relative to the project file", Picture(project, "img/b.tif"), "img/b.tif", oldProject},
        {"relative to the stored project", Picture(old, "img/c.tif"), "img/c.tif", oldProject},
        {"Windows path, moved beside the project", Picture(project, "d.tif"), "C:\\photos\\d.tif", oldProject},
        {"moved beside the stored project", Picture(old, "e.tif"), "/D:/photos/e.tif", oldProject},
        {"another letter case", Picture(project, "f.tif"), "C:\\photos\\F.TIF", "/C:/old/old.qdm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CqdShot* shot = NewShot();
        recorder.events.clear();
        // A path in Windows form has no usable folder here, so its last part is looked for beside
        // the project: "C:\photos\d.tif" leads to d.tif. F.TIF finds f.tif because letter case is
        // ignored as a fallback.
        EXPECT_TRUE(kernel.ShotLoaded(shot, projectFile, CqdString(row.storedProject), CqdString(row.stored)));
        EXPECT_EQ(recorder.events, Events{"shot loaded " + std::to_string(shot->GetElementId())});
        // The shot takes the path of the file as it is on disk, not the one the project stored.
        EXPECT_EQ(shot->GetPattern(), CqdString(row.file));
        EXPECT_NE(shot->GetImage(-1), nullptr);
    }
}

// A project named from the working folder, as on a command line, is looked beside like one named in
// full: the picture beside it wins over the one left in the folder it was saved from.
TEST_F(ShotSearch, AProjectNamedFromTheWorkingFolderFindsThePicturesBesideIt) {
    const std::string beside = Picture(project, "img/b.tif");
    Picture(old, "img/b.tif");
    // Rewrites the project's path relative to the current folder; the assertion below makes sure
    // that it is not absolute, as the test would otherwise prove nothing.
    const CqdString relative(std::filesystem::relative(project.File("p.qdm")).string());
    ASSERT_FALSE(CqdIsAbsolutePath(relative)) << relative.GetMultiByte();
    CqdShot* shot = NewShot();
    EXPECT_TRUE(kernel.ShotLoaded(shot, relative, CqdString(old.File("old.qdm")), CqdString("img/b.tif")));
    EXPECT_EQ(shot->GetPattern(), CqdString(beside));
}

// The shot's cameras and points are in the pixels of the picture it was saved with: a picture of
// another size in its place is not taken for it. One of the project's size further down the search
// wins; without one, the other is kept but gives no frame, saying why, and the shot keeps its size.
TEST_F(ShotSearch, APictureOfAnotherSizeIsNotTakenForTheShots) {
    const struct {
        const char* name;
        std::string oldFolderPicture;  // beside the stored project; the project's own folder has 32 x 16
        std::string pattern;
        bool image;
    } rows[] = {
        {"only another size", "", project.File("img/i.tif"), false},
        {"the project's size in the folder it was saved from", old.File("img/i.tif"), old.File("img/i.tif"), true},
    };
    // The project's folder is searched first and holds a picture of the wrong size in both rows.
    ASSERT_TRUE(WritePicture(project.File("img/i.tif"), 32, 16));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The matching picture is written only for the second row, after the first has run without
        // it. The order of the rows therefore matters.
        if (!row.oldFolderPicture.empty()) {
            ASSERT_TRUE(WritePicture(row.oldFolderPicture, 16, 8));
        }
        CqdShot* shot = NewShot();
        recorder.events.clear();
        // The shot counts as loaded in both rows, even when only the wrong picture exists: it is
        // kept as the shot's path, without a question to the user.
        EXPECT_TRUE(kernel.ShotLoaded(shot, projectFile, CqdString(old.File("old.qdm")), CqdString("img/i.tif")));
        EXPECT_EQ(recorder.events, Events{"shot loaded " + std::to_string(shot->GetElementId())}) << "no question";
        EXPECT_EQ(shot->GetPattern(), CqdString(row.pattern));
        EXPECT_EQ(shot->GetWidth(), 16);
        EXPECT_EQ(shot->GetHeight(), 8);
        EXPECT_EQ(shot->GetImage(-1) != nullptr, row.image);
        // The sequence exists but refuses to give pixels and carries the reason as its message, so
        // callers must be ready for a null region.
        if (!row.image) {
            EXPECT_EQ(shot->GetImageSequence()->GetErrorMessage(),
                      "the picture is 32 x 16 pixels, where the project's shot is 16 x 8");
            EXPECT_EQ(shot->GetImageSequence()->GetFrameRegion(0, 0, 0, 4, 4), nullptr);
        }
    }
}

TEST_F(ShotSearch, ALoadFindsEveryShotInAnotherLetterCaseAndSeesFilesMovedWhileItAsks) {
    const std::string a = Picture(project, "A.TIF"), b = Picture(project, "B.TIF");
    const std::string answer = Picture(elsewhere, "m.tif");
    std::string c;
    // One answer is enough, as the first question already gets a path that exists.
    recorder.answers = {answer};
    // The user, asked about the missing shot, puts the last shot's image beside the project too.
    recorder.onQuestion = [&] { c = Picture(project, "C.TIF"); };
    std::vector<CqdShot*> shots;
    database->script = [&](CqdDatabase& db) {
        // The stored names are in lower case while the files beside the project are in upper case.
        // The folder C:\x does not exist, so finding them depends on the file name alone.
        for (const char* stored : {"C:\\x\\a.tif", "C:\\x\\b.tif", "C:\\x\\m.tif", "C:\\x\\c.tif"}) {
            shots.push_back(NewShot());
            db.GetShotLoadedHandler()->ShotLoaded(shots.back(), projectFile, CqdString(), CqdString(stored));
        }
        return true;
    };
    ASSERT_TRUE(kernel.Load(projectFile));
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_EQ(shots[0]->GetPattern(), CqdString(a));
    EXPECT_EQ(shots[1]->GetPattern(), CqdString(b));
    EXPECT_EQ(shots[2]->GetPattern(), CqdString(answer));
    EXPECT_EQ(shots[3]->GetPattern(), CqdString(c));
    for (CqdShot* shot : shots) EXPECT_NE(shot->GetImage(-1), nullptr);
}

TEST_F(ShotSearch, TheTutorialFolderBesideTheProgram) {
    const CqdString programFolder = CqdGetApplicationDirectory();
    ASSERT_FALSE(programFolder.IsEmpty());
    // The parent is taken twice. If the program's folder ends in a separator, the first step only
    // drops that separator, so the form of that path decides which folder is meant.
    tutorialFolder = std::filesystem::path(programFolder.GetMultiByte()).parent_path().parent_path() / "Tutorial";
    // Returns true only if a folder was created, which tells TearDown whether to remove it.
    madeTutorial = std::filesystem::create_directories(tutorialFolder);
    // This folder lies outside the scratch folders, so the process id keeps test runs at the same
    // time from touching each other's picture.
    const std::string name = "tutorial-" + std::to_string(getpid()) + ".tif";
    tutorialFile = (tutorialFolder / name).string();
    ASSERT_TRUE(WritePicture(tutorialFile, 16, 8));
    CqdShot* shot = NewShot();
    EXPECT_TRUE(kernel.ShotLoaded(shot, projectFile, CqdString(), CqdString("C:\\tutorial\\" + name)));
    EXPECT_EQ(shot->GetPattern(), CqdString(tutorialFile));
}

TEST_F(ShotSearch, TheUserIsAskedTwiceAndEachAnswerIsTried) {
    const std::string found = Picture(elsewhere, "g.tif");
    CqdShot* shot = NewShot();
    // The first answer names a file that does not exist, so the kernel has to ask again; the
    // second one is accepted. The questions name the file without its stored folder.
    recorder.answers = {elsewhere.File("wrong.tif"), found};
    EXPECT_TRUE(kernel.ShotLoaded(shot, projectFile, CqdString(), CqdString("img/g.tif")));
    EXPECT_EQ(recorder.events,
              (Events{"not found g.tif", "not found g.tif", "shot loaded " + std::to_string(shot->GetElementId())}));
    EXPECT_EQ(shot->GetPattern(), CqdString(found));
}

TEST_F(ShotSearch, AShotStoredWithoutAnImageIsNotLookedFor) {
    CqdShot* shot = NewShot();
    // This answer would be offered if a question were asked, so the empty event list shows that
    // none was.
    recorder.answers = {project.File("x.tif")};
    EXPECT_FALSE(kernel.ShotLoaded(shot, projectFile, CqdString(), CqdString()));
    EXPECT_TRUE(recorder.events.empty()) << "no question about a file without a name";
    EXPECT_EQ(shot->GetImageSequence(), nullptr);
}

TEST_F(ShotSearch, AShotFoundNowhereKeepsItsStoredPath) {
    // A relative path is kept as a full one in the project's folder, so it still makes sense when
    // the working folder changes. Absolute paths, Windows ones included, stay exactly as stored.
    const struct {
        const char* stored;
        std::string kept;
    } rows[] = {
        {"img/h.tif", project.File("img/h.tif")},
        {"C:\\photos\\h.tif", "C:\\photos\\h.tif"},
        {"/gone/h.tif", "/gone/h.tif"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        CqdShot* shot = NewShot();
        recorder.events.clear();
        // Set again for each row, because the questions use the answers up. The first question
        // gets none and the second a path with no file.
        recorder.answers = {"", project.File("not-there.tif")};
        EXPECT_FALSE(kernel.ShotLoaded(shot, projectFile, CqdString(old.File("old.qdm")), CqdString(row.stored)));
        EXPECT_EQ(recorder.events, (Events{"not found h.tif", "not found h.tif"})) << "no shot-loaded notice";
        // The search tries several paths on the shot, so it must put the stored one back at the
        // end; otherwise the next save would write a wrong path into the project.
        EXPECT_EQ(shot->GetPattern(), CqdString(row.kept)) << "not the last candidate tried";
        EXPECT_EQ(shot->GetImage(-1), nullptr);
        EXPECT_EQ(shot->GetWidth(), 16) << "the stored size stays";
        EXPECT_EQ(shot->GetSourceKind(), kPlaneSource);
    }
}

}  // namespace
