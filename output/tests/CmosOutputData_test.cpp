/*
 * Checks both directions between the output dialog's controls and the render settings:
 * FillOutputData turns settings into values, lists, limits and enabled states, and ApplyOutputData
 * writes a control back and returns the ids to refresh. The tests share a fixture whose settings
 * start normalised and whose context points at the fixture's own preferences and conversion
 * source. A setting assigned directly stays as given until NormalizeRenderSettings or
 * ApplyOutputData runs, so the order of those calls decides what Fill shows.
 */
#include "output/CmosOutputData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdImageFormatSetupNotifier.h"
#include "core/CqdPreferencesKernel.h"
#include "core/CqdSubscriber.h"
#include "output/CmosOutputSettings.h"
#include "output/CqtPrefsKernel.h"

namespace {

using namespace CmosOutput;

class OutputData : public ::testing::Test {
protected:
    // The 800 by 600 reference view gives the 4:3 ratio that the size tests count on. Normalising
    // comes last because it derives dependent values from the settings above it.
    void SetUp() override {
        CmvRegisterDefaultMessages();
        dialog.exportType = kExportPlane;
        dialog.imageFormat = 2;
        dialog.referenceWidth = 800;
        dialog.referenceHeight = 600;
        dialog.referenceFocal = 700.0;
        dialog.outputDirectory = CqdString("/out");
        dialog.outputName = CqdString("room");
        NormalizeRenderSettings(dialog);
        context.preferences = &preferences;
        context.conversionSource = &source;
    }
    // Acts as one dialog refresh: a new control gets the id and flags, then is filled from the
    // current dialog and context. Nothing is kept between calls, so a test can change a setting
    // and simply call again.
    CqdDataControl Fill(int32_t id, uint32_t flags = 0) {
        CqdDataControl control;
        control.Prepare(id, 0, 0);
        control.SetRequestFlags(flags);
        FillOutputData(dialog, control, context);
        return control;
    }
    static std::vector<int32_t> Keys(const CqdDataControl& control) {
        std::vector<int32_t> keys;
        for (const auto& item : control.GetItems()) keys.push_back(item.first);
        return keys;
    }

    CqdMerivaneRenderParams dialog;
    CqdPreferencesKernel preferences;
    CqdString source;
    OutputDataContext context;
};

// The sizes are assigned without normalising, so 2686 and 1000 need not keep the 4:3 ratio;
// filling reports them as they stand. Limits come along only with kRefreshLimits, as the last
// check shows for the same width id.
TEST_F(OutputData, SizesFillWithTheirLimits) {
    dialog.outputWidth = 2686;
    dialog.outputHeight = 1000;
    CqdDataControl width = Fill(kOutputWidthId, kRefreshLimits);
    EXPECT_EQ(width.GetInt(), 2686);
    int32_t low = 0, high = 0;
    ASSERT_TRUE(width.GetIntRange(low, high));
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 1000000);
    CqdDataControl percent = Fill(kSizePercentId, kRefreshLimits);
    EXPECT_EQ(percent.GetInt(), 50);
    ASSERT_TRUE(percent.GetIntRange(low, high));
    EXPECT_EQ(high, 100);
    EXPECT_EQ(Fill(kOutputHeightId).GetInt(), 1000);
    EXPECT_FALSE(Fill(kOutputWidthId).HasLimits());
}

// Types 1 and 2, the movies, drop out of both lists without QuickTime, while the other types keep
// their numbers, so an id means the same either way.
TEST_F(OutputData, ListsFollowQuickTimeAndTheExportType) {
    CqtPrefsKernel noQuickTime(false);
    context.quickTime = &noQuickTime;
    EXPECT_EQ(Keys(Fill(kExportTypeListId)), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Keys(Fill(kConversionTypeListId)), (std::vector<int32_t>{3, 4, 6}));
    EXPECT_EQ(std::string(Fill(kExportTypeListId).GetItemText(6)->GetMultiByte()), "Cubical");

    CqtPrefsKernel quickTime;
    ASSERT_TRUE(quickTime.IsQuickTimeAvailable());
    context.quickTime = &quickTime;
    EXPECT_EQ(Keys(Fill(kExportTypeListId)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Keys(Fill(kConversionTypeListId)), (std::vector<int32_t>{1, 2, 3, 4, 6}));
    EXPECT_EQ(std::string(Fill(kConversionTypeListId).GetItemText(3)->GetMultiByte()), "Shockwave 3D");

    // Types 1 to 3 offer the single entry 0, shown as "N/A", and select it although
    // dialog.imageFormat is still 2. Type 4 offers only JPEG (2) and PNG (4).
    const struct {
        int32_t type;
        std::vector<int32_t> formats;
        bool formatEnabled;
        int32_t selected;
        bool faceNaming;
    } cases[] = {
        {1, {0}, false, 0, false},
        {2, {0}, false, 0, false},
        {3, {0}, false, 0, false},
        {4, {2, 4}, true, 2, true},
        {5, {1, 2, 3, 4, 5, 6, 7, 8}, true, 2, false},
        {6, {1, 2, 3, 4, 5, 6, 7, 8}, true, 2, true},
    };
    for (const auto& c : cases) {
        dialog.exportType = c.type;
        EXPECT_EQ(Keys(Fill(kImageFormatListId)), c.formats) << c.type;
        const CqdDataControl format = Fill(kImageFormatId);
        EXPECT_EQ(format.IsEnabled(), c.formatEnabled) << c.type;
        EXPECT_EQ(format.GetSelectedItem(), c.selected) << c.type;
        EXPECT_EQ(Fill(kFaceNamingId).IsEnabled(), c.faceNaming) << c.type;
    }
    dialog.exportType = 1;
    EXPECT_EQ(std::string(Fill(kImageFormatListId).GetItemText(0)->GetMultiByte()), "N/A");
}

TEST_F(OutputData, ResultingNameAndOptionsFollowTheType) {
    // Options depend on the file finally written: types 1 and 3 have them even with format 3
    // chosen, while format 3 (PIC) or 5 (PPM) written as an image has none. Type 6 shows the name
    // of its front face, hence "room_f.tga".
    const struct {
        int32_t type, format;
        const char* name;
        bool options;
    } cases[] = {
        {1, 3, "/out/room.mov", true}, {3, 3, "/out/room.w3d", true},  {4, 2, "/out/room.wrl", true},
        {5, 2, "/out/room.jpg", true}, {5, 3, "/out/room.pic", false}, {6, 7, "/out/room_f.tga", true},
        {7, 8, "/out/room.tif", true}, {8, 5, "/out/room.ppm", false}, {5, 4, "/out/room.png", true},
    };
    for (const auto& c : cases) {
        dialog.exportType = c.type;
        dialog.imageFormat = c.format;
        NormalizeRenderSettings(dialog);
        const CqdDataControl name = Fill(kResultingFileNameId);
        EXPECT_EQ(std::string(name.GetString().GetMultiByte()), c.name);
        EXPECT_FALSE(name.IsEnabled());
        const CqdDataControl options = Fill(kFormatOptionsId);
        EXPECT_EQ(options.IsEnabled(), c.options) << c.name;
        EXPECT_EQ(options.GetBool(), c.options) << c.name;
        EXPECT_FALSE(options.IsUnserved());
        EXPECT_TRUE(Fill(kOptionsSummaryId).IsVisible());
    }
    // Without the extension a movie is still written to "room.mov", and that is the name shown.
    dialog.addExtension = false;
    for (const auto& [type, name] : {std::pair{1, "/out/room.mov"}, {2, "/out/room.mov"}, {5, "/out/room"}}) {
        dialog.exportType = type;
        NormalizeRenderSettings(dialog);
        EXPECT_EQ(std::string(Fill(kResultingFileNameId).GetString().GetMultiByte()), name) << type;
    }
    dialog.addExtension = true;
    // The summary has to follow the preferences as they are when the control is filled, so the
    // compression changes before Fill.
    preferences.GetPreferences()->SetPngCompression(9);
    dialog.exportType = 5;
    dialog.imageFormat = 4;
    EXPECT_EQ(Fill(kOptionsSummaryId).GetString(), preferences.DescribePngOptions());
    EXPECT_FALSE(Fill(kOptionsSummaryId).GetString().IsEmpty());
}

TEST_F(OutputData, ApplyingTheTypeNormalisesTheDialogSettings) {
    dialog.imageFormat = 3;  // PIC, which a VRML background cannot name
    CqdDataControl control;
    control.Prepare(kExportTypeId, 0, 0);
    control.SetSelectedItem(kExportVrml);
    // One choice moves several settings at once, format, projection and height among them, so the
    // whole id range from first to last comes back for refreshing.
    const std::vector<int32_t> refreshed = ApplyOutputData(dialog, control, context);
    EXPECT_EQ(dialog.exportType, kExportVrml);
    EXPECT_EQ(dialog.imageFormat, 2);
    EXPECT_EQ(dialog.projection, kProjectionCube);
    EXPECT_EQ(dialog.outputHeight, dialog.outputWidth);
    ASSERT_EQ(refreshed.size(), 21u);
    EXPECT_EQ(refreshed.front(), kFirstOutputDataId);
    EXPECT_EQ(refreshed.back(), kLastOutputDataId);
}

TEST_F(OutputData, ApplyingASizeRefreshesTheSizesOnly) {
    // Sizes come out even and in 4:3: 1001 becomes 1000, and a width of 100 gives 75, lowered to
    // 74. Widths are held between 100 and 1000000. A height of 2000000000 would ask for a width of
    // about 2666666667, more than int32_t holds, and must still end at 1000000 by 750000. The
    // cases share one dialog, but each result rests on the reference ratio, not on the size left
    // by the case before.
    const struct {
        int32_t id, value, width, height;
    } cases[] = {
        {kOutputWidthId, 1001, 1000, 750},
        {kOutputWidthId, 5, 100, 74},
        {kSizePercentId, 50, 2686, 2014},
        {kOutputHeightId, 600, 800, 600},
        {kOutputHeightId, 2000000000, 1000000, 750000},
    };
    for (const auto& c : cases) {
        CqdDataControl control;
        control.Prepare(c.id, 0, 0);
        control.SetInt(c.value);
        EXPECT_EQ(ApplyOutputData(dialog, control, context),
                  (std::vector<int32_t>{kOutputWidthId, kSizePercentId, kOutputHeightId}));
        EXPECT_EQ(dialog.outputWidth, c.width) << c.id << " " << c.value;
        EXPECT_EQ(dialog.outputHeight, c.height) << c.id << " " << c.value;
    }
}

TEST_F(OutputData, ApplyingTextsFlagsAndNaming) {
    CqdDataControl control;
    control.Prepare(kOutputNameId, 0, 0);
    control.SetString(CqdString("hall"));
    ApplyOutputData(dialog, control, context);
    control.Prepare(kOutputDirectoryId, 0, 0);
    control.SetString(CqdString("/pano"));
    ApplyOutputData(dialog, control, context);
    control.Prepare(kCameraFileId, 0, 0);
    control.SetBool(true);
    ApplyOutputData(dialog, control, context);
    control.Prepare(kAddExtensionId, 0, 0);
    control.SetBool(false);
    ApplyOutputData(dialog, control, context);
    // The third argument of Prepare carries the choice here, so no SetSelectedItem follows.
    control.Prepare(kFaceNamingId, 0, 1);
    ApplyOutputData(dialog, control, context);
    // This text goes to the string that the context points to, not into the render settings, and
    // Fill reads it back from there.
    control.Prepare(kConversionSourceId, 0, 0);
    control.SetString(CqdString("/in/room_f.jpg"));
    ApplyOutputData(dialog, control, context);
    EXPECT_EQ(std::string(dialog.outputName.GetMultiByte()), "hall");
    EXPECT_EQ(std::string(dialog.outputDirectory.GetMultiByte()), "/pano");
    EXPECT_TRUE(dialog.writeCameraFile);
    EXPECT_FALSE(dialog.addExtension);
    EXPECT_EQ(dialog.faceNaming, 1);
    EXPECT_EQ(std::string(source.GetMultiByte()), "/in/room_f.jpg");
    EXPECT_EQ(std::string(Fill(kConversionSourceId).GetString().GetMultiByte()), "/in/room_f.jpg");

    control.Prepare(5000030, 0, 0);
    EXPECT_TRUE(ApplyOutputData(dialog, control, context).empty());
}

// Records the format number of each setup request. It subscribes to a single notifier type, which
// is what makes the static_cast in OnNotify valid; subscribing to another type would need a check
// there first.
class SetupRequests : public CqdSubscriber {
public:
    std::vector<int32_t> formats;
    SetupRequests() { SubscribeType(CqdImageFormatSetupNotifier::kTypeId); }
    void OnNotify(CqdNotifier& notifier) override {
        formats.push_back(static_cast<CqdImageFormatSetupNotifier&>(notifier).GetFormat());
    }
};

TEST_F(OutputData, TheOptionsCommandOpensTheFormatsDialog) {
    // The recorded numbers are not image format ids: PNG is format 4 but is requested as 3, TGA 7
    // as 4 and TIFF 8 as 5. Types 1 and 2 ask for 1 and type 3 for 6, although their format is 5.
    // {5, 3} and {5, 1} ask for nothing, so ten commands leave eight records.
    const std::pair<int32_t, int32_t> settings[] = {{1, 5}, {2, 5}, {3, 5}, {5, 2}, {6, 4},
                                                    {7, 7}, {8, 8}, {5, 3}, {5, 1}, {4, 4}};
    SetupRequests requests;
    for (const auto& [type, format] : settings) {
        dialog.exportType = type;
        dialog.imageFormat = format;
        CqdDataControl control;
        control.Prepare(kFormatOptionsId, 0, 0);
        ApplyOutputData(dialog, control, context);
    }
    EXPECT_EQ(requests.formats, (std::vector<int32_t>{1, 1, 6, 2, 3, 4, 5, 3}));
}

}  // namespace
