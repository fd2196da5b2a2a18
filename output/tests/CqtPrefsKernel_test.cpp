/*
 * Checks a settings kernel that sits between dialog controls and stored preferences, driving it by
 * numeric id through a data server. A value that passes its checks goes into the kernel's working
 * copy and triggers refreshes, while a refused one raises a notification that the fixture records.
 * Resetting a group loads the working values from the preferences and applying it writes them
 * back, so edits don't reach the preferences in between. Several tables are sequences rather than
 * independent cases: each case starts from the state the one before it left, so reordering rows
 * changes what they prove.
 */
#include "output/CqtPrefsKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdDataControl.h"
#include "core/CqdDataRejectedNotifier.h"
#include "core/CqdDataServer.h"
#include "core/CqdMessageServer.h"
#include "core/CqdPreferences.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdSubscriber.h"

namespace {

using K = CqtPrefsKernel;
using Ids = std::vector<int32_t>;

// Records the data ids the kernel refreshes, in order.
class LoggingKernel : public CqtPrefsKernel {
public:
    using CqtPrefsKernel::CqtPrefsKernel;
    Ids refreshes;
    void RefreshData(int32_t id, uint32_t flags) override {
        // A non-fatal check, so a refresh with other flags fails the test but is still logged and
        // carried out.
        EXPECT_EQ(flags, 31u);
        refreshes.push_back(id);
        // Forwarding to the base keeps the real refresh running, so logging doesn't alter the
        // behaviour under test.
        CqtPrefsKernel::RefreshData(id, flags);
    }
};

// Collects the text of each refusal. It subscribes in its constructor, so it listens from the
// moment the fixture is built.
class Rejections : public CqdSubscriber {
public:
    std::vector<std::string> messages;
    Rejections() { SubscribeType(CqdDataRejectedNotifier::kTypeId); }
    void OnNotify(CqdNotifier& notifier) override {
        // The cast needs no type check because the constructor subscribes to this one notifier
        // type. Subscribing to a second type here would make it invalid.
        messages.push_back(static_cast<CqdDataRejectedNotifier&>(notifier).GetMessage().GetMultiByte());
    }
};

// Wires a server, a preferences kernel and the kernel under test together, then loads both groups
// so that each test starts from the default settings with an empty refresh log.
class SettingsKernel : public ::testing::Test {
protected:
    // The flag lets a derived fixture run the same setup with the movie layer switched off.
    explicit SettingsKernel(bool useMovieLayer = true) : kernel(useMovieLayer) {}
    void SetUp() override {
        // The message server is a singleton that outlives a single test, so it is emptied before
        // the default messages are registered again. The refusal texts compared below depend on
        // these messages.
        CqdMessageServer::GetInstance().Clear();
        CmvRegisterDefaultMessages();
        // The preferences are attached before the kernel that reads them, and both share one
        // server, so queries by id can reach either.
        preferences.Attach(&preferences, &server, &preferences);
        kernel.Attach(&preferences, &server, &preferences);
        // Until a group is reset the kernel has not loaded its working values. The log is cleared
        // last so that nothing from this loading counts as a test's own refresh.
        server.ResetGroup(K::kMovieGroup);
        server.ResetGroup(K::kPreviewGroup);
        kernel.refreshes.clear();
    }

    // Gives direct access to the stored values. Writing through it bypasses the kernel's checks,
    // which is how tests plant values that a dialog would refuse, and the kernel's working copy
    // doesn't change until a reset or a fill.
    CqdPreferences& Stored() { return *preferences.GetPreferences(); }
    // Asks the server for a control's current state, as a dialog would. The result may be
    // unserved, so callers that care must test IsUnserved themselves. Querying logs no refresh,
    // which the exact log comparisons rely on.
    CqdDataControl Query(int32_t id, uint32_t flags = kRefreshStandard) {
        CqdDataControl control;
        control.Prepare(id, -1, -1);
        control.SetRequestFlags(flags);
        server.ServeData(control);
        return control;
    }
    // Plays the part of a control sending its value: fill writes the value after Prepare has set
    // the ids and before the server passes it on. Some controls carry their choice in param
    // instead and leave fill empty, as the preview source does.
    void Send(int32_t id, const std::function<void(CqdDataControl&)>& fill, int32_t param = -1) {
        CqdDataControl control;
        control.Prepare(id, -1, param);
        fill(control);
        server.SendData(control);
    }
    void SendDouble(int32_t id, double v) {
        Send(id, [v](CqdDataControl& c) { c.SetDouble(v); });
    }
    void SendInt(int32_t id, int32_t v) {
        Send(id, [v](CqdDataControl& c) { c.SetInt(v); });
    }
    void SendBool(int32_t id, bool v) {
        Send(id, [v](CqdDataControl& c) { c.SetBool(v); });
    }
    void SendItem(int32_t id, int32_t key) {
        Send(id, [key](CqdDataControl& c) { c.SetSelectedItem(key); });
    }

    // Declaration order matters here: members are destroyed in reverse, so both kernels are gone
    // before the server they are attached to.
    CqdDataServer server;
    CqdPreferencesKernel preferences;
    LoggingKernel kernel;
    Rejections rejections;
};

// Levels 0 to 3 step by 256, so level 3 gives 768, but 4 gives 1023 and 5 gives 1024, keeping the
// top two apart by one. Levels outside 0 to 5, such as -1 or 6, fall back to 512, the same as
// level 2.
TEST(CodecQuality, LevelsMapToCodecQualities) {
    const std::pair<int32_t, MvQt::CodecQ> cases[] = {{0, 0},    {1, 256}, {2, 512}, {3, 768}, {4, 1023},
                                                      {5, 1024}, {6, 512}, {7, 512}, {-1, 512}};
    for (const auto& [level, quality] : cases) EXPECT_EQ(CodecQualityFromLevel(level), quality) << level;
}

TEST_F(SettingsKernel, RegistersItsIdRanges) {
    EXPECT_TRUE(kernel.IsQuickTimeAvailable());
    // Both ends are inclusive. The ids just outside, 9000004 and 9000046, must have no handler,
    // which catches a range registered one too wide.
    for (int32_t id = 9000005; id <= 9000045; ++id) EXPECT_EQ(server.GetHandler(id), &kernel) << id;
    EXPECT_EQ(server.GetHandler(9000004), nullptr);
    EXPECT_EQ(server.GetHandler(9000046), nullptr);
    EXPECT_EQ(server.GetGroupHandler(K::kMovieGroup), &kernel);
    EXPECT_EQ(server.GetGroupHandler(K::kPreviewGroup), &kernel);
    EXPECT_EQ(server.GetGroupHandler(9000003), nullptr);
}

// A reset serves the preference defaults; the codec list offers "Default Component" first.
TEST_F(SettingsKernel, ServesThePreferenceDefaults) {
    // Pairs an id with a check of the right value type. The helpers below return closures that
    // hold the expected value by copy; text holds only the pointer, which is enough because it is
    // given string literals.
    struct Case {
        int32_t id;
        std::function<void(const CqdDataControl&)> check;
    };
    auto real = [](double v) { return [v](const CqdDataControl& c) { EXPECT_EQ(c.GetDouble(), v); }; };
    auto integer = [](int32_t v) { return [v](const CqdDataControl& c) { EXPECT_EQ(c.GetInt(), v); }; };
    auto flag = [](bool v) { return [v](const CqdDataControl& c) { EXPECT_EQ(c.GetBool(), v); }; };
    auto item = [](int32_t v) { return [v](const CqdDataControl& c) { EXPECT_EQ(c.GetSelectedItem(), v); }; };
    auto text = [](const char* v) {
        return [v](const CqdDataControl& c) { EXPECT_STREQ(c.GetString().GetMultiByte(), v); };
    };
    // Several rows depend on one another: quality level 3 is named "High" and level 1 "Low", and
    // codec item 2 is "Photo - JPEG" in the list checked further down.
    const Case cases[] = {
        {K::kMovieCodecId, item(2)},
        {K::kMovieQualityId, integer(3)},
        {K::kMovieQualityNameId, text("High")},
        {K::kStaticRenderQualityId, item(3)},
        {K::kMotionRenderQualityId, item(2)},
        {K::kPanMinimumId, real(0)},
        {K::kPanMaximumId, real(360)},
        {K::kPanDefaultId, real(0)},
        {K::kTiltMinimumId, real(-90)},
        {K::kTiltMaximumId, real(90)},
        {K::kTiltDefaultId, real(0)},
        {K::kFovMinimumId, real(5)},
        {K::kFovMaximumId, real(120)},
        {K::kFovDefaultId, real(45)},
        {K::kOptimalMinFovId, flag(false)},
        {K::kOptimalDefFovId, flag(false)},
        {K::kMinZoomId, real(2)},
        {K::kDefZoomId, real(1)},
        {K::kWindowWidthId, integer(640)},
        {K::kWindowHeightId, integer(480)},
        {K::kTileColumnsId, integer(1)},
        {K::kTileRowsId, integer(1)},
        {K::kAutoTilingId, flag(false)},
        {K::kAutoTileSizeId, integer(400)},
        {K::kMakePreviewId, flag(true)},
        {K::kPreviewSourceId, item(0)},
        {K::kPreviewFileId, text("")},
        {K::kPreviewSizeId, integer(90)},
        {K::kBlurPreviewId, flag(true)},
        {K::kGreyPreviewId, flag(true)},
        {K::kPreviewCodecId, item(2)},
        {K::kPreviewQualityId, integer(1)},
        {K::kPreviewQualityNameId, text("Low")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CqdDataControl control = Query(c.id);
        EXPECT_FALSE(control.IsUnserved());
        c.check(control);
    }
    const CqdDataControl list = Query(K::kCodecListId);
    // Fatal on a wrong count, because the lines after it dereference the item texts by key.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_STREQ(list.GetItemText(0)->GetMultiByte(), "Default Component");
    EXPECT_STREQ(list.GetItemText(1)->GetMultiByte(), "Cinepak");
    EXPECT_STREQ(list.GetItemText(2)->GetMultiByte(), "Photo - JPEG");
    const CqdDataControl choices = Query(K::kRenderQualityChoicesId);
    // Items are looked up by key, not by position: the two choices have keys 2 and 3, the same
    // values that the render quality defaults use.
    ASSERT_EQ(choices.GetItemCount(), 2);
    EXPECT_STREQ(choices.GetItemText(2)->GetMultiByte(), "Normal (50%)");
    EXPECT_STREQ(choices.GetItemText(3)->GetMultiByte(), "High (75%)");
    // Limits are served only when the request asks for them; the plain query further down must
    // come back without any.
    CqdDataControl limits = Query(K::kMovieQualityId, kRefreshStandard | kRefreshLimits);
    // Starting at -1 makes sure that the 0 and 5 checked below were really written by GetIntRange.
    int32_t low = -1, high = -1;
    ASSERT_TRUE(limits.GetIntRange(low, high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 5);
    EXPECT_FALSE(Query(K::kMovieQualityId).HasLimits());
    // No codec has a settings dialog: its button is unchecked, disabled, and still served.
    const CqdDataControl options = Query(K::kMovieCodecOptionsId);
    EXPECT_FALSE(options.IsUnserved());
    EXPECT_FALSE(options.GetBool());
    EXPECT_FALSE(options.IsEnabled());
    // This id lies inside the registered range, so the kernel handles it, yet it leaves the
    // control unserved. Having a handler doesn't mean that a value comes back.
    EXPECT_TRUE(Query(9000032).IsUnserved());
    EXPECT_EQ(kernel.GetCodec(true).type, MvQt::kJpegCodecType);
    EXPECT_NE(kernel.GetCodec(true).instance, nullptr);
    // The description joins the codec name and the level name, here for the default codec and
    // level 3.
    EXPECT_EQ(kernel.GetCodecDescription(), CqdString("Photo - JPEG - High Quality"));
}

// Every checked value at and beyond its bounds, with the message a refusal shows; a refused value
// is neither stored nor refreshed.
TEST_F(SettingsKernel, ValuesAreCheckedBeforeTheyAreStored) {
    // The value is kept as a double for both kinds of control; isInteger picks how it is sent and
    // read back.
    struct Case {
        const char* name;
        int32_t id;
        double value;
        bool isInteger;
        const char* message;  // null: accepted
    };
    // The fixed range is tested before the comparison with neighbouring values. A default pan of
    // 360.5 breaks both its range and the maximum of 360, and gets the range message; a minimum
    // pan of 0.001 is in range but above the default of 0, so it gets the comparison message.
    // Equality is accepted, as with a minimum equal to the default. NaN compares false with every
    // number, so a check that only looked for "too low" or "too high" would let it through; it
    // must be refused as out of range.
    const Case cases[] = {
        {"minimum pan equal to default", K::kPanMinimumId, 0, false, nullptr},
        {"minimum pan above default", K::kPanMinimumId, 0.001, false,
         "Minimum Pan Angle cannot be greater than Default Pan Angle"},
        {"minimum pan out of range", K::kPanMinimumId, -1, false, "Minimum Pan Angle must be between 0 and 360."},
        {"maximum pan out of range", K::kPanMaximumId, -0.5, false, "Maximum Pan Angle must be between 0 and 360."},
        {"maximum pan at its bound", K::kPanMaximumId, 360, false, nullptr},
        {"default pan above maximum", K::kPanDefaultId, 360.5, false, "Default Pan Angle must be between 0 and 360."},
        {"maximum tilt below default", K::kTiltMaximumId, -1, false,
         "Maximum Tilt Angle cannot be lower than Default Tilt Angle"},
        {"default tilt at the minimum", K::kTiltDefaultId, -90, false, nullptr},
        {"minimum tilt above default", K::kTiltMinimumId, 90, false,
         "Minimum Tilt Angle cannot be greater than Default Tilt Angle"},
        {"minimum field of view below 5", K::kFovMinimumId, 4.9, false, "Minimum FOV Angle must be between 5 and 180."},
        {"maximum field of view below default", K::kFovMaximumId, 5, false,
         "Maximum FOV Angle cannot be lower than Default FOV Angle"},
        {"default field of view above maximum", K::kFovDefaultId, 121, false,
         "Default FOV Angle cannot be greater than Maximum FOV Angle"},
        {"not a number", K::kFovMaximumId, NAN, false, "Maximum FOV Angle must be between 5 and 180."},
        {"zoom of 0", K::kMinZoomId, 0, false, "Minimum Pixel Zooming must be greater than 0."},
        {"small zoom", K::kMinZoomId, 0.0001, false, nullptr},
        {"negative default zoom", K::kDefZoomId, -2, false, "Default Pixel Zooming must be greater than 0."},
        {"window width 0", K::kWindowWidthId, 0, true, "Window Width must be an integer greater or equal to 1."},
        {"window height 1", K::kWindowHeightId, 1, true, nullptr},
        {"no tile columns", K::kTileColumnsId, 0, true, "Tile Width must be an integer greater or equal to 1."},
        {"no tile rows", K::kTileRowsId, -3, true, "Tile Height must be an integer greater or equal to 1."},
        {"auto-tile size 0", K::kAutoTileSizeId, 0, true, "Auto-tile Size must be an integer greater or equal to 1."},
        {"largest preview", K::kPreviewSizeId, 1000000, true, nullptr},
        {"preview too large", K::kPreviewSizeId, 1000001, true,
         "Preview Width must be an integer between 1 and 1000000."},
        {"preview of 0", K::kPreviewSizeId, 0, true, "Preview Width must be an integer between 1 and 1000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting before each case makes the rows independent, since an accepted value would
        // otherwise shift the bounds that later rows are compared with.
        server.ResetGroup(K::kMovieGroup);
        server.ResetGroup(K::kPreviewGroup);
        kernel.refreshes.clear();
        rejections.messages.clear();
        const CqdDataControl before = Query(c.id);
        // Only whole-number rows reach the integer cast; converting the NaN row would be
        // undefined.
        if (c.isInteger) {
            SendInt(c.id, int32_t(c.value));
        } else {
            SendDouble(c.id, c.value);
        }
        const CqdDataControl after = Query(c.id);
        if (c.message) {
            // Exactly one message is expected, so a value that breaks two rules must still be
            // reported once.
            EXPECT_EQ(rejections.messages, std::vector<std::string>{c.message});
            EXPECT_TRUE(kernel.refreshes.empty());
            // Both getters are compared with the earlier query, so the check holds whichever type
            // the control carries.
            EXPECT_EQ(after.GetDouble(), before.GetDouble());
            EXPECT_EQ(after.GetInt(), before.GetInt());
        } else {
            EXPECT_TRUE(rejections.messages.empty());
            // Just the sent control refreshes: none of the accepted rows changes what another
            // control shows.
            EXPECT_EQ(kernel.refreshes, Ids{c.id});
            EXPECT_EQ(c.isInteger ? double(after.GetInt()) : after.GetDouble(), c.value);
        }
    }
}

// Taking a value refreshes its own control, then those that show what it changed.
TEST_F(SettingsKernel, TakenValuesRefreshTheControlsTheyChange) {
    // These twelve ids, 9000033 to 9000044, refresh as a block when a switch affects the whole
    // preview part.
    Ids previewDialog;
    for (int32_t id = 9000033; id <= 9000044; ++id) previewDialog.push_back(id);
    // Puts the sending control in front of the block, even if the block contains it too. The list
    // is taken by value, so previewDialog stays intact for the next row.
    auto then = [](int32_t first, Ids rest) {
        rest.insert(rest.begin(), first);
        return rest;
    };
    struct Case {
        const char* name;
        std::function<void()> send;
        Ids refreshes;
    };
    // Order inside each expected list counts, as vectors compare element by element. The last two
    // rows send to controls that only display something, so nothing is taken and nothing
    // refreshes. Controls without a value, such as the buttons, still refresh themselves.
    const Case cases[] = {
        {"movie codec", [&] { SendItem(K::kMovieCodecId, 1); }, {K::kMovieCodecId, K::kMovieCodecOptionsId}},
        {"preview codec", [&] { SendItem(K::kPreviewCodecId, 0); }, {K::kPreviewCodecId, K::kPreviewCodecOptionsId}},
        {"movie quality", [&] { SendInt(K::kMovieQualityId, 4); }, {K::kMovieQualityId, K::kMovieQualityNameId}},
        {"preview quality",
         [&] { SendInt(K::kPreviewQualityId, 0); },
         {K::kPreviewQualityId, K::kPreviewQualityNameId}},
        {"optimal minimum",
         [&] { SendBool(K::kOptimalMinFovId, true); },
         {K::kOptimalMinFovId, K::kFovMinimumId, K::kMinZoomId}},
        {"optimal default",
         [&] { SendBool(K::kOptimalDefFovId, true); },
         {K::kOptimalDefFovId, K::kFovDefaultId, K::kDefZoomId}},
        {"auto tiling",
         [&] { SendBool(K::kAutoTilingId, true); },
         {K::kAutoTilingId, K::kTileColumnsId, K::kTileRowsId, K::kAutoTileSizeId}},
        {"make preview", [&] { SendBool(K::kMakePreviewId, false); }, then(K::kMakePreviewId, previewDialog)},
        {"preview from a file",
         [&] {
             Send(
                 K::kPreviewSourceId, [](CqdDataControl&) {}, 1);
         },
         then(K::kPreviewSourceId, previewDialog)},
        {"static render quality", [&] { SendItem(K::kStaticRenderQualityId, 2); }, {K::kStaticRenderQualityId}},
        {"preview file",
         [&] { Send(K::kPreviewFileId, [](CqdDataControl& c) { c.SetString("p.jpg"); }); },
         {K::kPreviewFileId}},
        {"browse button", [&] { Send(K::kPreviewFileBrowseId, [](CqdDataControl&) {}); }, {K::kPreviewFileBrowseId}},
        {"codec options", [&] { Send(K::kMovieCodecOptionsId, [](CqdDataControl&) {}); }, {K::kMovieCodecOptionsId}},
        {"end of a range", [&] { Send(9000045, [](CqdDataControl&) {}); }, {9000045}},
        {"quality name", [&] { Send(K::kMovieQualityNameId, [](CqdDataControl& c) { c.SetString("x"); }); }, {}},
        {"codec list", [&] { SendItem(K::kCodecListId, 1); }, {}},
    };
    // Only the log is cleared between rows, not the settings. The checks after the loop read what
    // the rows left behind, for example source 1 from the file row, which was taken although the
    // row before it had switched the preview off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel.refreshes.clear();
        c.send();
        EXPECT_EQ(kernel.refreshes, c.refreshes);
    }
    EXPECT_EQ(kernel.GetParametersPreview().source, 1);
    EXPECT_STREQ(kernel.GetParametersPreview().fileName.GetMultiByte(), "p.jpg");
    EXPECT_EQ(kernel.GetParametersQTVR().staticRenderQuality, 2);
}

// The switches build up from row to row. The file row needs the preview still on from the
// defaults, and the last row turns it off while the source is still the file, so the file name,
// enabled one row earlier, must now be disabled.
TEST_F(SettingsKernel, EnabledStatesFollowTheSwitches) {
    struct Case {
        const char* name;
        std::function<void()> change;
        Ids enabled;
        Ids disabled;
    };
    // By default the browse button is enabled although the file name field is not, and it stays
    // enabled when the source becomes a file. The preview codec's options button is disabled in
    // the first row as well as the last.
    const Case cases[] = {
        {"defaults",
         [] {},
         {K::kFovMinimumId, K::kFovDefaultId, K::kTileColumnsId, K::kTileRowsId, K::kPreviewSourceId,
          K::kPreviewFileBrowseId, K::kPreviewSizeId, K::kBlurPreviewId, K::kGreyPreviewId, K::kPreviewCodecLabelId,
          K::kPreviewCodecId, K::kPreviewQualityId, K::kPreviewQualityNameId},
         {K::kMinZoomId, K::kDefZoomId, K::kAutoTileSizeId, K::kPreviewFileId, K::kPreviewCodecOptionsId}},
        {"auto tiling and optimal fields of view",
         [&] {
             SendBool(K::kAutoTilingId, true);
             SendBool(K::kOptimalMinFovId, true);
             SendBool(K::kOptimalDefFovId, true);
         },
         {K::kAutoTileSizeId, K::kMinZoomId, K::kDefZoomId},
         {K::kTileColumnsId, K::kTileRowsId, K::kFovMinimumId, K::kFovDefaultId}},
        {"preview from a file",
         [&] {
             Send(
                 K::kPreviewSourceId, [](CqdDataControl&) {}, 1);
         },
         {K::kPreviewFileId, K::kPreviewFileBrowseId, K::kPreviewCodecId},
         {K::kPreviewSizeId, K::kBlurPreviewId, K::kGreyPreviewId}},
        {"no preview",
         [&] { SendBool(K::kMakePreviewId, false); },
         {K::kMakePreviewId},
         {K::kPreviewSourceId, K::kPreviewFileId, K::kPreviewFileBrowseId, K::kPreviewSizeId, K::kBlurPreviewId,
          K::kGreyPreviewId, K::kPreviewCodecLabelId, K::kPreviewCodecId, K::kPreviewQualityId,
          K::kPreviewQualityNameId, K::kPreviewCodecOptionsId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        for (int32_t id : c.enabled) {
            // Enabled controls must also have been served, so that an untouched control can't pass
            // as enabled.
            const CqdDataControl control = Query(id);
            EXPECT_TRUE(control.IsEnabled()) << id;
            EXPECT_FALSE(control.IsUnserved()) << id;
        }
        for (int32_t id : c.disabled) EXPECT_FALSE(Query(id).IsEnabled()) << id;
    }
}

// Codec choices by list key and by stored type, and their odd pair: the default choice in a
// dialog is Cinepak, a stored type 0 is JPEG.
TEST_F(SettingsKernel, CodecsAreChosenByKeyOrType) {
    // type and key are checked separately because different choices can share one: Cinepak is
    // reached by key 0 and key 1, but only key 1 opens a compressor instance.
    struct Case {
        const char* name;
        std::function<bool()> select;
        bool result;
        const char* type;
        int32_t key;
        bool instance;
    };
    // Refused rows show that a failed selection changes nothing: after key 2 selects JPEG, keys 3
    // and -1 return false and leave JPEG with its instance in place. In the same way, the unknown
    // type leaves Cinepak selected. Type 0 gives JPEG, but under key 0 and without an instance.
    const Case cases[] = {
        {"key 0", [&] { return kernel.SelectCodecByKey(true, 0); }, true, "cvid", 0, false},
        {"key 2", [&] { return kernel.SelectCodecByKey(true, 2); }, true, "jpeg", 2, true},
        {"key past the list", [&] { return kernel.SelectCodecByKey(true, 3); }, false, "jpeg", 2, true},
        {"negative key", [&] { return kernel.SelectCodecByKey(true, -1); }, false, "jpeg", 2, true},
        {"key 1", [&] { return kernel.SelectCodecByKey(true, 1); }, true, "cvid", 1, true},
        {"type 0", [&] { return kernel.SelectCodecByType(true, 0); }, true, "jpeg", 0, false},
        {"type cvid", [&] { return kernel.SelectCodecByType(true, MvQt::kCinepakCodecType); }, true, "cvid", 1, true},
        {"unknown type", [&] { return kernel.SelectCodecByType(true, MvQt::FourCC("SVQ3")); }, false, "cvid", 1, true},
    };
    // Every replaced compressor instance is closed (LeakSanitizer reports one left open).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.select(), c.result);
        const K::CodecSelection& codec = kernel.GetCodec(true);
        EXPECT_EQ(MvQt::FourCCText(codec.type), c.type);
        EXPECT_EQ(codec.key, c.key);
        EXPECT_EQ(codec.instance != nullptr, c.instance);
        // Component and instance are set or absent together.
        EXPECT_EQ(codec.component != nullptr, c.instance);
        EXPECT_EQ(Query(K::kMovieCodecId).GetSelectedItem(), c.key);
    }
    // The preview codec is chosen on its own.
    EXPECT_EQ(kernel.GetCodec(false).type, MvQt::kJpegCodecType);

    struct Description {
        int32_t key;
        int32_t level;
        const char* text;
    };
    // Key 0 is described by the codec it resolves to, "Cinepak", not by its list text. Level 9
    // lies past the control's upper limit of 5 and is described with the highest name.
    const Description descriptions[] = {{0, 3, "Cinepak - High Quality"},
                                        {2, 0, "Photo - JPEG - Minimum Quality"},
                                        {2, 9, "Photo - JPEG - Lossless Quality"}};
    for (const Description& d : descriptions) {
        SendItem(K::kMovieCodecId, d.key);
        SendInt(K::kMovieQualityId, d.level);
        EXPECT_EQ(kernel.GetCodecDescription(), CqdString(d.text));
    }
}

// Applying a group writes the working values to the preferences, resetting drops unapplied
// edits, and a stored codec-settings block survives both byte for byte.
TEST_F(SettingsKernel, GroupsRoundTripThroughThePreferences) {
    // The zero in the middle would cut the block short if it were handled as a string.
    const uint8_t blob[] = {9, 0, 0xFF, 7};
    Stored().SetQtCodecSettings(blob, sizeof blob);
    // Loads the block into the kernel before the codec changes, so that the change has something
    // to drop.
    server.ResetGroup(K::kMovieGroup);
    SendItem(K::kMovieCodecId, 1);
    SendInt(K::kMovieQualityId, 5);
    SendDouble(K::kPanMaximumId, 180);
    SendInt(K::kTileColumnsId, 4);
    SendBool(K::kMakePreviewId, false);
    SendInt(K::kPreviewSizeId, 120);
    // The stored maximum is still 360 while the working one is 180, because nothing has been
    // applied.
    EXPECT_EQ(Stored().GetQtPanMaximum(), 360);

    server.ApplyGroup(K::kPreviewGroup);
    EXPECT_FALSE(Stored().GetQtMakePreview());
    EXPECT_EQ(Stored().GetQtPreviewSize(), 120);
    EXPECT_EQ(Stored().GetQtCodecQuality(), 3);  // the movie group is not applied yet

    // The new codec has no settings of its own: the block goes with the old one.
    server.ApplyGroup(K::kMovieGroup);
    EXPECT_EQ(Stored().GetQtCodecType(), int32_t(MvQt::kCinepakCodecType));
    EXPECT_EQ(Stored().GetQtCodecQuality(), 5);
    EXPECT_EQ(Stored().GetQtPanMaximum(), 180);
    EXPECT_EQ(Stored().GetQtTileWidth(), 4);
    const uint8_t* data = nullptr;
    // Starts at -1 so that the expected 0 must come from the call itself.
    int32_t size = -1;
    Stored().GetQtCodecSettings(data, size);
    EXPECT_EQ(size, 0);

    // A block the codec was given comes back unchanged through reset and apply.
    Stored().SetQtCodecSettings(blob, sizeof blob);
    server.ResetGroup(K::kMovieGroup);
    server.ApplyGroup(K::kMovieGroup);
    // Fetched again because applying has written the block since the last read.
    Stored().GetQtCodecSettings(data, size);
    // Fatal on a mismatch, because the next line reads size bytes from data.
    ASSERT_EQ(size, int32_t(sizeof blob));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), std::vector<uint8_t>(blob, blob + sizeof blob));

    // 90 is accepted but never applied, so the reset returns to 180, the value that the earlier
    // apply stored.
    SendDouble(K::kPanMaximumId, 90);
    server.ResetGroup(K::kMovieGroup);
    EXPECT_EQ(Query(K::kPanMaximumId).GetDouble(), 180);
}

// Tile counts, the auto-tile size and the preview size read from a preferences file are brought
// back to what the movie maker can divide by and the dialog accepts.
TEST_F(SettingsKernel, StoredSizesAreRevalidated) {
    // Written straight to the preferences, since the kernel would refuse these values from a
    // control.
    Stored().SetQtTileWidth(0);
    Stored().SetQtTileHeight(-3);
    Stored().SetQtAutoTileSize(0);
    Stored().SetQtPreviewSize(0);
    server.ResetGroup(K::kMovieGroup);
    server.ResetGroup(K::kPreviewGroup);
    EXPECT_EQ(kernel.GetParametersQTVR().tileColumns, 1);
    EXPECT_EQ(kernel.GetParametersQTVR().tileRows, 1);
    EXPECT_EQ(kernel.GetParametersQTVR().autoTileSize, 1);
    EXPECT_EQ(kernel.GetParametersPreview().size, 1);
    CqtMovieSettings settings;
    // Set after the last reset, so the limit checked below must be enforced by the fill itself and
    // not left over from the earlier load.
    Stored().SetQtPreviewSize(2000000);
    kernel.FillMovieSettings(settings);
    EXPECT_EQ(settings.qtvr.tileColumns, 1);
    EXPECT_EQ(settings.qtvr.tileRows, 1);
    EXPECT_EQ(settings.qtvr.autoTileSize, 1);
    EXPECT_EQ(settings.preview.size, CqtParametersPreview::kMaximumSize);
}

// A movie maker gets the stored settings, not unapplied dialog edits, and the kernel's
// compressors.
TEST_F(SettingsKernel, FillsMovieMakersFromTheStoredSettings) {
    Stored().SetQtCodecQuality(7);
    Stored().SetQtPreviewCodecType(int32_t(MvQt::kCinepakCodecType));
    Stored().SetQtFovDefault(60);
    Stored().SetAnnotationArtist("A. Painter");
    // An unapplied edit that competes with the stored 60. The fill must deliver 60, and the query
    // afterwards shows that it has also replaced the working value of 50.
    SendDouble(K::kFovDefaultId, 50);
    CqtMovieSettings settings;
    // Fresh settings start out with Cinepak, so finding JPEG after the fill proves that the codec
    // was overwritten.
    EXPECT_EQ(settings.movieCodec.type, MvQt::kCinepakCodecType);
    kernel.FillMovieSettings(settings);
    EXPECT_EQ(settings.movieCodec.type, MvQt::kJpegCodecType);
    EXPECT_EQ(settings.movieCodec.quality, 512u);  // level 7 is no level
    // The settings receive the kernel's own instance pointer, not a second compressor.
    EXPECT_EQ(settings.movieCodec.instance, kernel.GetCodec(true).instance);
    EXPECT_NE(settings.movieCodec.instance, nullptr);
    EXPECT_EQ(settings.previewCodec.type, MvQt::kCinepakCodecType);
    // The preview quality is still at its default level 1, which maps to 256.
    EXPECT_EQ(settings.previewCodec.quality, 256u);
    EXPECT_EQ(settings.previewCodec.component, kernel.GetCodec(false).component);
    EXPECT_EQ(settings.qtvr.fovDefault, 60);
    EXPECT_EQ(Query(K::kFovDefaultId).GetDouble(), 60);
    EXPECT_TRUE(settings.preview.makePreview);
    EXPECT_STREQ(settings.annotations.artist.GetMultiByte(), "A. Painter");
    EXPECT_STREQ(settings.annotations.software.GetMultiByte(), "Quandor Software");
    // A level of 7 shows as the highest name.
    EXPECT_STREQ(Query(K::kMovieQualityNameId).GetString().GetMultiByte(), "Lossless");
}

class WithoutMovieLayer : public SettingsKernel {
protected:
    WithoutMovieLayer() : SettingsKernel(false) {}
};

// Without the movie layer, codec calls fail instead of crashing. Key 0 and type 0, which both
// succeed with the layer, are refused here, and the list shrinks to its first entry.
TEST_F(WithoutMovieLayer, NothingIsOffered) {
    EXPECT_FALSE(kernel.IsQuickTimeAvailable());
    const CqdDataControl list = Query(K::kCodecListId);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_STREQ(list.GetItemText(0)->GetMultiByte(), "Default Component");
    const CqdDataControl options = Query(K::kMovieCodecOptionsId);
    EXPECT_FALSE(options.GetBool());
    EXPECT_FALSE(options.IsEnabled());
    EXPECT_FALSE(kernel.SelectCodecByKey(true, 0));
    EXPECT_FALSE(kernel.SelectCodecByType(true, 0));
    const uint8_t blob[] = {1};
    EXPECT_FALSE(kernel.SetCodecSettings(true, blob, 1));
    // Filled beforehand to show that a failed read leaves the caller's bytes alone.
    std::vector<uint8_t> bytes{5};
    EXPECT_FALSE(kernel.GetCodecSettings(true, bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>{5});
    // The quality part still comes from the preferences; only the codec name is unknown.
    EXPECT_EQ(kernel.GetCodecDescription(), CqdString("Unknown codec - High Quality"));
    // The rest of the settings are still served.
    EXPECT_EQ(Query(K::kWindowWidthId).GetInt(), 640);
}

// With no preferences attached, reset, apply and fill must all return without effect: the settings
// keep the Cinepak type they were built with, and the kernel has type 0 and no instance.
TEST(SettingsKernelAlone, DoesNothingWithoutPreferences) {
    CqdDataServer server;
    CqtPrefsKernel kernel;
    kernel.Attach(&kernel, &server, nullptr);
    server.ResetGroup(K::kMovieGroup);
    server.ApplyGroup(K::kPreviewGroup);
    CqtMovieSettings settings;
    kernel.FillMovieSettings(settings);
    EXPECT_EQ(settings.movieCodec.type, MvQt::kCinepakCodecType);
    EXPECT_EQ(kernel.GetCodec(true).type, 0u);
    EXPECT_EQ(kernel.GetCodec(true).instance, nullptr);
}

}  // namespace
