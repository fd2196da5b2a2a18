/*
 * Drives a preferences kernel through a data server, as a dialog would, and checks the stored
 * values, the refreshes and the notifiers that follow. Two records matter throughout: the current
 * one, reached with GetPreferences, and a working copy that sent values edit. ResetGroup copies
 * the current record into the working copy, and ApplyGroup carries the edits back. An in-memory
 * store stands behind the kernel, while a logging subclass and a subscriber keep ordered logs that
 * the tests compare whole. Because of that, a test clears the logs after its preparation and
 * before the step it measures.
 */
#include "core/CqdPreferencesKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferencesNotifiers.h"
#include "core/CqdPreferencesStore_Itf.h"
#include "core/CqdSubscriber.h"

namespace {

// A store that keeps its files in memory: what a load finds, and the paths that cannot be written.
struct FakeFiles : CqdPreferencesStore_Itf {
    // Keyed by the multibyte form of the path. A test may put a record here to be loaded, or read
    // one back after a save.
    std::map<std::string, CqdPreferences> files;
    std::set<std::string> unwritable;
    // Every attempted path in order, failed attempts included, so a test can count retries as well
    // as successful writes.
    std::vector<std::string> saves;

    bool SaveFile(const CqdPreferences& preferences, const CqdString& path) override {
        // Logged before the unwritable check; otherwise a refused save would leave no trace and
        // the retry sequence could not be checked.
        saves.push_back(path.GetMultiByte());
        if (unwritable.count(path.GetMultiByte())) return false;
        files[path.GetMultiByte()] = preferences;
        return true;
    }
    bool LoadFile(CqdPreferences& preferences, const CqdString& path) override {
        auto found = files.find(path.GetMultiByte());
        // A missing file returns false and leaves the caller's record untouched, so whatever
        // values remain after a failed load are the kernel's doing.
        if (found == files.end()) return false;
        preferences = found->second;
        return true;
    }
};

// Records the refreshes the kernel announces, in order: "d<id>" for data, "c<id>" for commands.
class LoggingKernel : public CqdPreferencesKernel {
public:
    std::vector<std::string> refreshes;
    void RefreshData(int32_t id, uint32_t flags) override {
        // Logged before the base class runs, so a refresh that sets off further ones appears ahead
        // of them. The base call must stay, because the kernel under test is still expected to do
        // its normal work.
        refreshes.push_back("d" + std::to_string(id));
        CqdPreferencesKernel::RefreshData(id, flags);
    }
    void RefreshCommand(int32_t id, uint32_t flags) override {
        refreshes.push_back("c" + std::to_string(id));
        CqdPreferencesKernel::RefreshCommand(id, flags);
    }
};

// Records every preferences and data-rejected notifier as "<sub id>" (rejections as "rejected").
class PreferencesKernelListener : public CqdSubscriber {
public:
    // Holds both kinds of notifier in one list, so a comparison also proves how rejections and
    // preference changes are ordered, and that nothing extra arrived.
    std::vector<std::string> received;
    std::string lastMessage;
    // Overwritten by each scene graph notifier and otherwise left alone. A test that expects no
    // items has to clear it first, or it sees the set from an earlier step.
    std::set<int32_t> sceneItems;
    // Optional hook that lets a test answer a failed save by changing the notifier while it is
    // being delivered. When empty, the notifier is recorded and goes back unchanged.
    std::function<void(CqdPreferencesSaveImpossibleNotifier&)> onSaveImpossible;

    // Subscribes by notifier type and not to a particular kernel, so the listener needs no link to
    // the fixture's kernel.
    PreferencesKernelListener() {
        SubscribeType(kPreferencesTypeId);
        SubscribeType(CqdDataRejectedNotifier::kTypeId);
    }
    void OnNotify(CqdNotifier& notifier) override {
        // Rejections are told apart by type and return early, because the sub ids compared further
        // down belong to the preferences type. The casts there rely on the sub id naming the
        // concrete notifier class.
        if (notifier.GetTypeId() == CqdDataRejectedNotifier::kTypeId) {
            received.push_back("rejected");
            lastMessage = static_cast<CqdDataRejectedNotifier&>(notifier).GetMessage().GetMultiByte();
            return;
        }
        received.push_back(std::to_string(notifier.GetSubId()));
        if (notifier.GetSubId() == kPreferencesSceneGraphChanged)
            sceneItems = static_cast<CqdSgPrefsChangeNotifier&>(notifier).GetItems();
        if (notifier.GetSubId() == kPreferencesSaveImpossible && onSaveImpossible)
            onSaveImpossible(static_cast<CqdPreferencesSaveImpossibleNotifier&>(notifier));
    }
};

// Members are built in the order files, server, kernel, listener and destroyed in reverse. The
// kernel is handed pointers to the store and the server, so both must be declared before it to
// outlive it.
class PreferencesKernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The message server is a singleton that outlives each fixture, so it is emptied and given
        // the default messages again before every test.
        CqdMessageServer::GetInstance().Clear();
        CmvRegisterDefaultMessages();
        kernel.SetStore(&files);
        kernel.Attach(&kernel, &server, &kernel);
        // Fills the working values of all six groups before a test starts. The logs are still
        // empty after this: the loading test compares them whole without clearing them first.
        for (int32_t group = 2000001; group <= 2000006; ++group) server.ResetGroup(group);
    }

    // Plays the part of a widget sending its value. The fill callback runs on a control already
    // prepared with the id and parameter; an empty callback sends the parameter alone, which is
    // how choices such as the render method are set.
    void Send(int32_t id, int32_t param, const std::function<void(CqdDataControl&)>& fill) {
        CqdDataControl control;
        control.Prepare(id, -1, param);
        fill(control);
        server.SendData(control);
    }
    // Asks the server to fill a control as it would for display. Limits come back only when
    // kRefreshLimits is among the flags, so the default flags are not enough to test them.
    CqdDataControl Query(int32_t id, int32_t param = -1, uint32_t flags = kRefreshStandard) {
        CqdDataControl control;
        control.Prepare(id, -1, param);
        control.SetRequestFlags(flags);
        server.ServeData(control);
        return control;
    }
    // Returns a reference to the live working copy, so a later send or reset shows through it.
    const CqdPreferences& Working() const { return kernel.GetWorkingCopy(); }
    // Empties the refresh and notifier logs only. The listener's sceneItems and the store's saves
    // are left as they are, and tests that depend on them clear them separately.
    void Clear() {
        kernel.refreshes.clear();
        listener.received.clear();
        listener.lastMessage.clear();
    }

    FakeFiles files;
    CqdDataServer server;
    LoggingKernel kernel;
    PreferencesKernelListener listener;
};

using Strings = std::vector<std::string>;
// The five command refreshes that follow an accepted option value, whichever option was changed.
// Their order counts, since the logs are compared as sequences.
const Strings kCommandRefreshes{"c2000095", "c2000096", "c2000097", "c2000098", "c2000099"};
// Builds the log of an accepted option value: the id, the five commands, then the id again. For
// d2000060 that is seven entries, d2000060, c2000095 to c2000099, d2000060. A rejected option
// value gives the id just once.
Strings OptionRefreshes(const std::string& id) {
    Strings all{id};
    all.insert(all.end(), kCommandRefreshes.begin(), kCommandRefreshes.end());
    all.push_back(id);
    return all;
}

// A value sent for each data id with a rule of its own: what is stored, which message rejects
// it, and the refreshes that follow, in order.
TEST_F(PreferencesKernelTest, SettingAValueStoresClampsOrRejectsIt) {
    // One row sends one value. The stored predicate takes the whole kernel because some rows check
    // the load mode, the file name or the current record and not the working copy.
    struct Case {
        const char* name;
        int32_t id;
        // Stays -1 when the value travels inside the control; rows with another number send their
        // choice through the parameter.
        int32_t param;
        std::function<void(CqdDataControl&)> fill;
        std::function<bool(const CqdPreferencesKernel&)> stored;
        const char* message;  // the rejection, or null
        Strings refreshes;
    };
    // Adapts a predicate on preferences to one on the kernel by handing it the working copy. The
    // predicate is captured by value, so the returned function can be kept in the table.
    auto working = [](auto check) {
        return [check](const CqdPreferencesKernel& k) { return check(k.GetWorkingCopy()); };
    };
    // Out-of-range input is treated in two ways. Border, blending, equalisation and grid step
    // reject it, keep the old value and refresh nothing; angles and list items are clamped, so 200
    // degrees becomes 180 and 3D item 40 becomes the last size, 1024. NaN needs its own row
    // because it compares false with both bounds, so a test for below 0 or above 1 alone would let
    // it through. The accepted JPEG row expects 85 in the current record, since option edits wait
    // for ApplyGroup.
    const Case cases[] = {
        {"border 100 accepted",
         2000024,
         -1,
         [](auto& c) { c.SetInt(100); },
         working([](auto& p) { return p.GetBorderSize() == 100; }),
         nullptr,
         {"d2000024"}},
        {"border 101 rejected",
         2000024,
         -1,
         [](auto& c) { c.SetInt(101); },
         working([](auto& p) { return p.GetBorderSize() == 0; }),
         "Border must be an integer between 0 and 100.",
         {}},
        {"border -1 rejected",
         2000024,
         -1,
         [](auto& c) { c.SetInt(-1); },
         working([](auto& p) { return p.GetBorderSize() == 0; }),
         "Border must be an integer between 0 and 100.",
         {}},
        {"blending 0 accepted",
         2000019,
         -1,
         [](auto& c) { c.SetDouble(0.0); },
         working([](auto& p) { return p.GetBlending() == 0.0; }),
         nullptr,
         {"d2000019"}},
        {"blending 1 accepted",
         2000019,
         -1,
         [](auto& c) { c.SetDouble(1.0); },
         working([](auto& p) { return p.GetBlending() == 1.0; }),
         nullptr,
         {"d2000019"}},
        {"blending 1.5 rejected",
         2000019,
         -1,
         [](auto& c) { c.SetDouble(1.5); },
         working([](auto& p) { return p.GetBlending() == 0.65; }),
         "Blending factor must be between 0 and 1.",
         {}},
        {"blending NaN rejected",
         2000019,
         -1,
         [](auto& c) { c.SetDouble(std::nan("")); },
         working([](auto& p) { return p.GetBlending() == 0.65; }),
         "Blending factor must be between 0 and 1.",
         {}},
        {"equalisation -0.1 rejected",
         2000025,
         -1,
         [](auto& c) { c.SetDouble(-0.1); },
         working([](auto& p) { return p.GetEqualization() == 0.7; }),
         "Equalization must be between 0 and 1.",
         {}},
        {"grid step 0 rejected",
         2000029,
         -1,
         [](auto& c) { c.SetInt(0); },
         working([](auto& p) { return p.GetGridStep() == 10; }),
         "Grid step must be an integer greater or equal to 1.",
         {}},
        {"grid step 1 accepted",
         2000029,
         -1,
         [](auto& c) { c.SetInt(1); },
         working([](auto& p) { return p.GetGridStep() == 1; }),
         nullptr,
         {"d2000029"}},
        {"degrees 200 clamped",
         2000055,
         -1,
         [](auto& c) { c.SetInt(200); },
         working([](auto& p) { return p.GetDegreesPerTexture() == 180; }),
         nullptr,
         {"d2000055"}},
        {"degrees -5 clamped",
         2000055,
         -1,
         [](auto& c) { c.SetInt(-5); },
         working([](auto& p) { return p.GetDegreesPerTexture() == 0; }),
         nullptr,
         {"d2000055"}},
        {"edge angle 400 clamped",
         2000056,
         -1,
         [](auto& c) { c.SetInt(400); },
         working([](auto& p) { return p.GetEdgeAngle() == 359; }),
         nullptr,
         {"d2000056"}},
        {"3D texture item 2",
         2000020,
         -1,
         [](auto& c) { c.SetSelectedItem(2); },
         working([](auto& p) { return p.Get3DTextureSize() == 512; }),
         nullptr,
         {"d2000020"}},
        {"3D texture item 3",
         2000020,
         -1,
         [](auto& c) { c.SetSelectedItem(3); },
         working([](auto& p) { return p.Get3DTextureSize() == 1024; }),
         nullptr,
         {"d2000020"}},
        {"3D texture item 40 stays in the list",
         2000020,
         -1,
         [](auto& c) { c.SetSelectedItem(40); },
         working([](auto& p) { return p.Get3DTextureSize() == 1024; }),
         nullptr,
         {"d2000020"}},
        {"2D texture item 0",
         2000022,
         -1,
         [](auto& c) { c.SetSelectedItem(0); },
         working([](auto& p) { return p.Get2DTextureSize() == 64; }),
         nullptr,
         {"d2000022"}},
        {"2D texture no item",
         2000022,
         -1,
         [](auto& c) { c.SetSelectedItem(-1); },
         working([](auto& p) { return p.Get2DTextureSize() == 64; }),
         nullptr,
         {"d2000022"}},
        {"object texture item 1",
         2000076,
         -1,
         [](auto& c) { c.SetSelectedItem(1); },
         working([](auto& p) { return p.GetObjectTextureSize() == 256; }),
         nullptr,
         {"d2000076"}},
        {"background texture item 3",
         2000052,
         -1,
         [](auto& c) { c.SetSelectedItem(3); },
         working([](auto& p) { return p.GetBkgTextureSize() == 3; }),
         nullptr,
         {"d2000052"}},
        {"background texture item 9",
         2000052,
         -1,
         [](auto& c) { c.SetSelectedItem(9); },
         working([](auto& p) { return p.GetBkgTextureSize() == 4; }),
         nullptr,
         {"d2000052"}},
        {"render method by parameter",
         2000032,
         1,
         [](auto&) {},
         working([](auto& p) { return p.GetRenderMethod() == 1; }),
         nullptr,
         {"d2000032"}},
        {"manipulator size by parameter",
         2000051,
         2,
         [](auto&) {},
         working([](auto& p) { return p.GetManipSize() == 2; }),
         nullptr,
         {"d2000051"}},
        {"line width by parameter",
         2000050,
         3,
         [](auto&) {},
         working([](auto& p) { return p.GetManipLineWidth() == 3; }),
         nullptr,
         {"d2000050"}},
        {"residual unchecked",
         2000044,
         -1,
         [](auto& c) { c.SetInt(-70); },
         working([](auto& p) { return p.GetHighResidual() == -70; }),
         nullptr,
         {"d2000044"}},
        {"colour",
         2000078,
         -1,
         [](auto& c) { c.SetColor(CqdColor(1, 2, 3)); },
         working([](auto& p) { return p.GetHighlightColor() == CqdColor(1, 2, 3); }),
         nullptr,
         {"d2000078"}},
        {"text",
         2000049,
         -1,
         [](auto& c) { c.SetString(CqdString("/var/tmp")); },
         working([](auto& p) { return p.GetTmpDir() == "/var/tmp"; }),
         nullptr,
         {"d2000049"}},
        {"flag",
         2000028,
         -1,
         [](auto& c) { c.SetBool(true); },
         working([](auto& p) { return p.GetDisplayGrid(); }),
         nullptr,
         {"d2000028"}},
        {"annotation by id",
         2000085,
         -1,
         [](auto& c) { c.SetString(CqdString("me")); },
         working([](auto& p) { return p.GetAnnotationAuthor() == "me"; }),
         nullptr,
         {"d2000085"}},
        {"load mode", 2000010, 2, [](auto&) {}, [](auto& k) { return k.GetLoadMode() == 2; }, nullptr, {"d2000010"}},
        {"selected annotation",
         2000081,
         -1,
         [](auto& c) { c.SetSelectedItem(6); },
         [](auto&) { return true; },
         nullptr,
         {"d2000083", "d2000081"}},
        {"file name is read-only",
         2000009,
         -1,
         [](auto& c) { c.SetString(CqdString("/x")); },
         [](auto& k) { return k.GetFileName().IsEmpty(); },
         nullptr,
         {"d2000009"}},
        {"unlisted id only refreshes",
         2000080,
         -1,
         [](auto& c) { c.SetInt(5); },
         [](auto&) { return true; },
         nullptr,
         {"d2000080"}},
        {"JPEG quality accepted", 2000060, -1, [](auto& c) { c.SetInt(100); },
         [](auto& k) { return k.GetPreferences()->GetJpegQuality() == 85; }, nullptr, OptionRefreshes("d2000060")},
        {"JPEG quality 150 rejected",
         2000060,
         -1,
         [](auto& c) { c.SetInt(150); },
         [](auto&) { return true; },
         "JPEG Image Quality must be an integer between 0 and 100.",
         {"d2000060"}},
        {"JPEG smoothing rejected",
         2000063,
         -1,
         [](auto& c) { c.SetInt(-1); },
         [](auto&) { return true; },
         "JPEG Smoothing must be an integer between 0 and 100.",
         {"d2000063"}},
        {"PNG compression 10 rejected",
         2000064,
         -1,
         [](auto& c) { c.SetInt(10); },
         [](auto&) { return true; },
         "PNG Compression Factor must be an integer between 0 and 9.",
         {"d2000064"}},
        {"SW3D quality rejected",
         2000068,
         -1,
         [](auto& c) { c.SetInt(101); },
         [](auto&) { return true; },
         "SW3D Textures Compression Factor must be an integer between 0 and 100.",
         {"d2000068"}},
        {"SW3D geometry rejected",
         2000069,
         -1,
         [](auto& c) { c.SetInt(101); },
         [](auto&) { return true; },
         "SW3D Geometry Compression Factor must be an integer between 0 and 100.",
         {"d2000069"}},
        {"TIFF parameter 7 clamped", 2000067, 7, [](auto&) {}, [](auto&) { return true; }, nullptr,
         OptionRefreshes("d2000067")},
        {"unlisted option id", 2000070, -1, [](auto&) {}, [](auto&) { return true; }, nullptr,
         OptionRefreshes("d2000070")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the working values back to the current record, which no row applies to. Each row
        // therefore starts from the defaults, and a rejected one can be checked against them, such
        // as 0 for the border or 0.65 for blending.
        server.ResetGroup(2000001);
        for (int32_t group = 2000002; group <= 2000006; ++group) server.ResetGroup(group);
        Clear();
        Send(c.id, c.param, c.fill);
        EXPECT_TRUE(c.stored(kernel));
        EXPECT_EQ(kernel.refreshes, c.refreshes);
        // An accepted value must leave the listener's log empty: sending only edits, and change
        // notifiers are expected when a group is applied.
        if (c.message) {
            EXPECT_EQ(listener.received, Strings{"rejected"});
            EXPECT_EQ(listener.lastMessage, c.message);
        } else {
            EXPECT_TRUE(listener.received.empty());
        }
    }
}

// Walks the key table itself, so a key added with a data id is covered without a new case. There
// is no reset between keys; values sent earlier stay in place while later ones are tested.
TEST_F(PreferencesKernelTest, EveryKeyServedByIdReadsBackWhatWasSent) {
    for (const CqdPreferenceKey& key : CqdPreferences::GetKeys()) {
        // A data id of 0 marks a key that is not served by id, so there is nothing to send or
        // query.
        if (key.GetDataId() == 0) continue;
        SCOPED_TRACE(key.GetName());
        CqdDataControl sent;
        sent.Prepare(key.GetDataId(), -1, 1);
        switch (key.GetKind()) {
            case CqdPreferenceKey::Kind::Color:
                sent.SetColor(CqdColor(7, 8, 9));
                break;
            case CqdPreferenceKey::Kind::Boolean:
                // The opposite of the default is sent, so a handler that ignores the value cannot
                // pass. std::get throws if a Boolean key's default holds another type, which would
                // also fail the test.
                sent.SetBool(!std::get<bool>(key.GetDefault()));
                break;
            case CqdPreferenceKey::Kind::Real:
                // 0.25 lies within the 0 to 1 range that blending and equalisation demand, and it
                // is exact in binary, so the value can be compared with plain equality.
                sent.SetDouble(0.25);
                break;
            case CqdPreferenceKey::Kind::Text:
                // The key's own name serves as the text, so two text keys mixed up with each other
                // would be noticed.
                sent.SetString(CqdString(key.GetName()));
                break;
            default:
                // Other kinds may read the integer, the selected item or the parameter, so all
                // three carry 1. Whichever one is used, the answer is expected in the integer.
                sent.SetInt(1);
                sent.SetSelectedItem(1);
                break;
        }
        server.SendData(sent);
        const CqdDataControl got = Query(key.GetDataId(), 1);
        EXPECT_FALSE(got.IsUnserved());
        switch (key.GetKind()) {
            case CqdPreferenceKey::Kind::Color:
                EXPECT_TRUE(got.GetColor() == CqdColor(7, 8, 9));
                break;
            case CqdPreferenceKey::Kind::Boolean:
                EXPECT_EQ(got.GetBool(), !std::get<bool>(key.GetDefault()));
                break;
            case CqdPreferenceKey::Kind::Real:
                EXPECT_EQ(got.GetDouble(), 0.25);
                break;
            case CqdPreferenceKey::Kind::Text:
                EXPECT_EQ(std::string(got.GetString().GetMultiByte()), key.GetName());
                break;
            default:
                EXPECT_EQ(got.GetInt(), 1);
                break;
        }
    }
}

TEST_F(PreferencesKernelTest, GettingAValueFillsTheControlAsTheWidgetShowsIt) {
    // Pairs a texture size with the list item that should show it. Item 0 stands for 128 and each
    // step doubles it, so 512 is item 2. The size 100, no power of two, still shows as item 0,
    // while 64, zero and negative sizes give -1.
    struct SizeCase {
        int32_t size;
        int32_t item;
    };
    for (const SizeCase& c :
         {SizeCase{512, 2}, SizeCase{128, 0}, SizeCase{100, 0}, SizeCase{64, -1}, SizeCase{0, -1}, SizeCase{-8, -1}}) {
        SCOPED_TRACE(c.size);
        CqdDataControl control;
        control.Prepare(2000020, -1, -1);
        control.SetSelectedItem(c.size);
        // Put the size straight into the working copy through the current record.
        kernel.GetPreferences()->Set3DTextureSize(c.size);
        // The size was written to the current record, but queries are answered from the working
        // copy, so without this reset the old size would be served.
        server.ResetGroup(2000001);
        EXPECT_EQ(Query(2000020).GetSelectedItem(), c.item);
    }

    // Limits are reported only for ids that have them. JPEG quality gives 0 to 100, while the
    // border has none to report even when asked, although values outside 0 to 100 are rejected
    // there too.
    const CqdDataControl quality = Query(2000060, -1, kRefreshStandard | kRefreshLimits);
    EXPECT_EQ(quality.GetInt(), 85);
    EXPECT_EQ(quality.GetIntMin(), 0);
    EXPECT_EQ(quality.GetIntMax(), 100);
    EXPECT_FALSE(Query(2000024, -1, kRefreshStandard | kRefreshLimits).HasLimits());

    EXPECT_EQ(Query(2000021).GetItemCount(), 4);
    // Item indexes start at 0, so index 4 is the fifth entry. That agrees with the background
    // texture rows, where item 9 is clamped to 4.
    EXPECT_TRUE(*Query(2000023).GetItemText(2) == "Large");
    EXPECT_TRUE(*Query(2000053).GetItemText(4) == "4096");
    EXPECT_TRUE(*Query(2000077).GetItemText(3) == "Highest");
    EXPECT_TRUE(*Query(2000082).GetItemText(7) == "URL Link");

    // For the load mode, the enabled state depends on the parameter, one answer per choice. It
    // does not block sending: the load mode test sends 1 and the kernel then loads with that mode.
    EXPECT_TRUE(Query(2000010, 0).IsEnabled());
    EXPECT_FALSE(Query(2000010, 1).IsEnabled());
    EXPECT_TRUE(Query(2000010, 2).IsEnabled());
    EXPECT_FALSE(Query(2000009).IsEnabled());

    // An unlisted id of the range is served but carries nothing.
    const CqdDataControl unlisted = Query(2000057);
    EXPECT_FALSE(unlisted.HasInt() || unlisted.HasString() || unlisted.HasColor());

    // 2000081 selects which annotation 2000083 reads and writes. With item 6 selected, text sent
    // to 2000083 lands in the annotation software; with item 8 selected, 2000083 serves no string
    // at all.
    Send(2000081, -1, [](auto& c) { c.SetSelectedItem(6); });
    EXPECT_TRUE(Query(2000083).GetString() == "Quandor Software");
    Send(2000083, -1, [](auto& c) { c.SetString(CqdString("Merivane 1.0")); });
    EXPECT_TRUE(Working().GetAnnotationSoftware() == "Merivane 1.0");
    Send(2000081, -1, [](auto& c) { c.SetSelectedItem(8); });
    EXPECT_FALSE(Query(2000083).HasString());
}

TEST_F(PreferencesKernelTest, DefaultCommandsFollowTheOptionValues) {
    // A default command is enabled only while an option in its own group differs from the default.
    // Setting 2000062 enables 2000095 but leaves 2000096 disabled, and no ApplyGroup is needed for
    // it.
    EXPECT_FALSE(server.IsCommandEnabled(2000095, -1));
    Send(2000062, -1, [](auto& c) { c.SetBool(true); });
    EXPECT_TRUE(server.IsCommandEnabled(2000095, -1));
    EXPECT_FALSE(server.IsCommandEnabled(2000096, -1));
    Clear();
    // Running the command restores the JPEG options, refreshes those four ids and then only its
    // own command, not all five. Afterwards nothing differs from the defaults, so the command is
    // disabled again.
    server.RunCommand(2000095, -1);
    EXPECT_EQ(kernel.refreshes, (Strings{"d2000060", "d2000061", "d2000062", "d2000063", "c2000095"}));
    EXPECT_FALSE(server.IsCommandEnabled(2000095, -1));

    for (int32_t id : {2000064, 2000067, 2000068}) {
        SCOPED_TRACE(id);
        // The parameter and the integer both carry 1, because these ids do not all read the same
        // one. The value differs from the defaults, such as 6 for PNG compression and 75 for SW3D
        // quality.
        Send(id, 1, [](auto& c) { c.SetInt(1); });
        EXPECT_TRUE(server.IsCommandEnabled(id == 2000064 ? 2000096 : id == 2000067 ? 2000098 : 2000099, -1));
    }
    Send(2000066, -1, [](auto& c) { c.SetBool(true); });
    EXPECT_TRUE(server.IsCommandEnabled(2000097, -1));
}

TEST_F(PreferencesKernelTest, ApplyingAnOptionDialogWritesTheRecordAndSaves) {
    // Setting the file name saves straight away, which is why the logs and the list of saves are
    // cleared again before ApplyGroup.
    kernel.SetFileName(CqdString("/prefs/user.xml"));
    Send(2000060, -1, [](auto& c) { c.SetInt(40); });
    EXPECT_EQ(kernel.GetPreferences()->GetJpegQuality(), 85);
    Clear();
    files.saves.clear();
    server.ApplyGroup(2000002);
    EXPECT_EQ(kernel.GetPreferences()->GetJpegQuality(), 40);
    // Reads the stored record, not just the current one, to show that applying an option group
    // reaches the file. Subscribers hear nothing about it, unlike when group 2000001 is applied.
    EXPECT_EQ(files.files["/prefs/user.xml"].GetJpegQuality(), 40);
    EXPECT_TRUE(listener.received.empty());
    EXPECT_EQ(kernel.DescribeJpegOptions().GetMultiByte(), std::string("Quality 40 - Smoothing 0"));
}

TEST_F(PreferencesKernelTest, ConfirmingThePagesPublishesWhatChanged) {
    struct Case {
        const char* name;
        int32_t id;
        std::function<void(CqdDataControl&)> fill;
        Strings notifiers;
        std::set<int32_t> sceneItems;
    };
    // A specific notifier comes first, if there is one, and then 3 and 4 close each sequence.
    // Blending has no specific one, equalisation and 3D texture size share 6, and scene graph
    // changes send 7 with the item that changed, such as 2 for the locator colour.
    const Case cases[] = {
        {"blending", 2000019, [](auto& c) { c.SetDouble(0.3); }, {"3", "4"}, {}},
        {"equalisation", 2000025, [](auto& c) { c.SetDouble(0.3); }, {"6", "3", "4"}, {}},
        {"3D texture", 2000020, [](auto& c) { c.SetSelectedItem(0); }, {"6", "3", "4"}, {}},
        {"2D texture", 2000022, [](auto& c) { c.SetSelectedItem(2); }, {"5", "3", "4"}, {}},
        {"object texture", 2000076, [](auto& c) { c.SetSelectedItem(3); }, {"8", "3", "4"}, {}},
        {"locator colour", 2000036, [](auto& c) { c.SetColor(CqdColor(1, 1, 1)); }, {"7", "3", "4"}, {2}},
        {"edge angle", 2000056, [](auto& c) { c.SetInt(10); }, {"7", "3", "4"}, {22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applied values stay in the current record, so cases build on each other. The reset
        // brings the working copy level with that record, and only the value sent next counts as
        // changed.
        server.ResetGroup(2000001);
        Send(c.id, -1, c.fill);
        Clear();
        listener.sceneItems.clear();
        server.ApplyGroup(2000001);
        EXPECT_EQ(listener.received, c.notifiers);
        EXPECT_EQ(listener.sceneItems, c.sceneItems);
        EXPECT_TRUE(kernel.refreshes.empty());
    }
    // Blending was set in the first case, so finding 0.3 after six more applies shows that
    // confirming one change keeps the earlier ones.
    EXPECT_DOUBLE_EQ(kernel.GetPreferences()->GetBlending(), 0.3);
}

TEST_F(PreferencesKernelTest, LoadingAFileReplacesTheRecordAndAnnouncesIt) {
    CqdPreferences stored;
    stored.Set2DTextureSize(256);
    stored.SetCameraColor(CqdColor(9, 9, 9));
    stored.SetBlending(0.1);
    files.files["/a.xml"] = stored;
    // Loading replaces the contents of the record in place, so this pointer stays usable across
    // every load below.
    CqdPreferences* current = kernel.GetPreferences();

    kernel.Load(CqdString("/a.xml"));
    EXPECT_EQ(current->Get2DTextureSize(), 256);
    EXPECT_DOUBLE_EQ(Working().GetBlending(), 0.1);
    EXPECT_TRUE(kernel.GetFileName() == "/a.xml");
    // There is no 6 or 8 because the stored file differs from the defaults only in 2D texture
    // size, camera colour and blending. The scene graph notifier still lists 23 items although a
    // single colour changed.
    EXPECT_EQ(listener.received, (Strings{"1", "7", "5", "3", "4"}));
    EXPECT_EQ(listener.sceneItems.size(), 23u);
    EXPECT_EQ(kernel.refreshes.front(), "d2000009");
    EXPECT_EQ(kernel.refreshes.back(), "d2000056");
    EXPECT_EQ(kernel.refreshes.size(), 46u);
    EXPECT_TRUE(files.saves.empty());

    // The same path again does nothing at all.
    Clear();
    // The guard compares paths, not contents, so calling Load again with the current name does not
    // read the file a second time.
    kernel.Load(CqdString("/a.xml"));
    EXPECT_TRUE(listener.received.empty());
    EXPECT_TRUE(kernel.refreshes.empty());

    // A missing file leaves the defaults and still announces the load.
    Clear();
    // Two markers show what a missing file resets. The camera colour returns to its default, while
    // the annotation artist survives. The 2D size drops from 256 to 128, which is why 5 is
    // announced again.
    current->SetCameraColor(CqdColor(5, 5, 5));
    current->SetAnnotationArtist(CqdString("kept"));
    kernel.LoadWithMode(CqdString("/missing.xml"), 0);
    EXPECT_TRUE(current->GetCameraColor() == CqdColor(255, 0, 0));
    EXPECT_EQ(current->Get2DTextureSize(), 128);
    EXPECT_TRUE(current->GetAnnotationArtist() == "kept");
    EXPECT_EQ(listener.received, (Strings{"1", "7", "5", "3", "4"}));
}

TEST_F(PreferencesKernelTest, LoadModesKeepWhatTheyPromise) {
    CqdPreferences stored;
    stored.SetCameraColor(CqdColor(9, 9, 9));
    stored.SetBorderSize(40);
    files.files["/a.xml"] = stored;
    CqdPreferences* current = kernel.GetPreferences();

    // Mode 1 keeps the application kind's own group (kind 0: the sibling tool's keys).
    current->SetCameraColor(CqdColor(1, 2, 3));
    kernel.LoadWithMode(CqdString("/a.xml"), 1);
    EXPECT_TRUE(current->GetCameraColor() == CqdColor(1, 2, 3));
    EXPECT_EQ(current->GetBorderSize(), 40);

    // Mode 2 keeps every current value and writes it to the new file.
    Clear();
    current->SetBorderSize(7);
    // Nothing is stored under this path beforehand, so the 7 found there can only come from the
    // kernel's own write. As no value changed, 1 is the only notifier.
    kernel.LoadWithMode(CqdString("/b.xml"), 2);
    EXPECT_EQ(current->GetBorderSize(), 7);
    EXPECT_EQ(files.files["/b.xml"].GetBorderSize(), 7);
    EXPECT_EQ(listener.received, Strings{"1"});

    // Load uses the mode chosen through 2000010.
    Send(2000010, 1, [](auto&) {});
    kernel.SetApplicationKind(2);
    current->SetBorderSize(3);
    kernel.Load(CqdString("/a.xml"));
    EXPECT_EQ(current->GetBorderSize(), 3);
    EXPECT_TRUE(current->GetCameraColor() == CqdColor(9, 9, 9));
}

TEST_F(PreferencesKernelTest, AFailedSaveAsksForAnotherFileAndEnds) {
    // Nobody offers another file: one attempt, one notifier, the name stays.
    files.unwritable.insert("/ro/prefs.xml");
    kernel.SetFileName(CqdString("/ro/prefs.xml"));
    EXPECT_EQ(files.saves, Strings{"/ro/prefs.xml"});
    // 2 reports the failed save and 1 the new name. The name is announced and kept even though
    // nothing could be written under it.
    EXPECT_EQ(listener.received, (Strings{"2", "1"}));
    EXPECT_TRUE(kernel.GetFileName() == "/ro/prefs.xml");

    // A subscriber that names a writable file makes the kernel save there and announce it.
    Clear();
    files.saves.clear();
    files.unwritable.insert("/ro/second.xml");
    std::vector<std::string> offers{"/ro/second.xml", "/rw/prefs.xml"};
    // Leaving the path alone once the offers run out is what ends the retries. The offers are
    // captured by reference, so the hook must not be called after this test body has finished.
    listener.onSaveImpossible = [&](CqdPreferencesSaveImpossibleNotifier& notifier) {
        if (!offers.empty()) {
            notifier.path = CqdString(offers.front());
            offers.erase(offers.begin());
        }
    };
    // The current name fails and brings the first offer, that one fails and brings the second, and
    // the third write succeeds. Both 1 entries come after both 2 entries, so names are announced
    // only when the retries are over.
    kernel.Save();
    EXPECT_EQ(files.saves, (Strings{"/ro/prefs.xml", "/ro/second.xml", "/rw/prefs.xml"}));
    EXPECT_EQ(listener.received, (Strings{"2", "2", "1", "1"}));
    EXPECT_TRUE(kernel.GetFileName() == "/rw/prefs.xml");

    // An empty file name writes and publishes nothing.
    LoggingKernel fresh;
    Clear();
    files.saves.clear();
    fresh.Save();
    fresh.Load(CqdString(""));
    EXPECT_TRUE(files.saves.empty());
    EXPECT_TRUE(listener.received.empty());
}

TEST_F(PreferencesKernelTest, DirectChangesTouchOnlyTheCurrentRecord) {
    kernel.SetFileName(CqdString("/p.xml"));
    Clear();
    files.saves.clear();
    // A direct toggle changes the current record and publishes 3 and 4, but does not save even
    // though a file name is set. The working copy keeps the old value until its group is reset, so
    // an open page would not see the change before then.
    kernel.ToggleDisplayGrid();
    EXPECT_TRUE(kernel.GetPreferences()->GetDisplayGrid());
    EXPECT_FALSE(Working().GetDisplayGrid());
    EXPECT_EQ(listener.received, (Strings{"3", "4"}));
    EXPECT_TRUE(files.saves.empty());
    server.ResetGroup(2000001);
    EXPECT_TRUE(Working().GetDisplayGrid());

    Clear();
    // These two setters also go straight to the current record, but unlike the grid toggle they
    // publish nothing.
    kernel.ToggleLookAtAfterStitch();
    kernel.SetAnnotationSoftware(CqdString("Quandor Merivane 1.0"));
    EXPECT_FALSE(kernel.GetPreferences()->GetLookAtAfterStitch());
    EXPECT_TRUE(kernel.GetPreferences()->GetAnnotationSoftware() == "Quandor Merivane 1.0");
    EXPECT_TRUE(listener.received.empty());
    EXPECT_TRUE(files.saves.empty());
}

TEST_F(PreferencesKernelTest, SummariesDescribeTheFormatOptions) {
    // The summaries read the current record, so the options are set on it directly and no group
    // has to be applied.
    CqdPreferences* current = kernel.GetPreferences();
    EXPECT_EQ(std::string(kernel.DescribeJpegOptions().GetMultiByte()), "Quality 85 - Smoothing 0");
    current->SetJpegOptimize(true);
    current->SetJpegProgressive(true);
    // Optional parts are appended only when their flag is set, in a fixed order, each with its own
    // separator.
    EXPECT_EQ(std::string(kernel.DescribeJpegOptions().GetMultiByte()),
              "Quality 85 - Smoothing 0 - Optimized - Progressive");
    current->SetPngInterlace(true);
    EXPECT_EQ(std::string(kernel.DescribePngOptions().GetMultiByte()), "Compression 6 - Interlaced");
    EXPECT_EQ(std::string(kernel.DescribeTgaOptions().GetMultiByte()), "Uncompressed");
    current->SetTgaCompression(true);
    EXPECT_EQ(std::string(kernel.DescribeTgaOptions().GetMultiByte()), "Compressed");
    struct Tiff {
        int32_t code;
        const char* text;
    };
    // Codes 0 to 2 have names; 7 has none and is printed as a number. Writing to the record
    // directly skips the checks made on sent values, which is how 7 gets this far.
    for (const Tiff& t : {Tiff{0, "Compression: None"}, Tiff{1, "Compression: LZW"}, Tiff{2, "Compression: PackBits"},
                          Tiff{7, "Compression: 7"}}) {
        current->SetTiffCompression(t.code);
        EXPECT_EQ(std::string(kernel.DescribeTiffOptions().GetMultiByte()), t.text);
    }
    EXPECT_EQ(std::string(kernel.DescribeSw3dOptions().GetMultiByte()), "Quality 75");
}

}  // namespace
