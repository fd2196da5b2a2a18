/*
 * Checks the preferences record and the table of keys that describes its fields. Some tests go
 * through the record's own getters and setters: defaults, copying of codec buffers, colour byte
 * order. Others hold the table to fixed lists of names, groups, scene items and data ids, and
 * check which size replaces one that is not allowed. The two sides meet in the reset test, where
 * keys write and compare fields without naming them. Each test builds its own records, so none
 * depends on another having run.
 */
#include "core/CqdPreferences.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Kind = CqdPreferenceKey::Kind;

// Gives every field of the record a value different from its default.
void ChangeEveryField(CqdPreferences& preferences) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    for (const CqdPreferenceKey& key : CqdPreferences::GetKeys()) {
        // A Boolean is flipped rather than set, so a field reached through two keys would end at
        // its default again.
        if (key.IsAlias()) continue;
        switch (key.GetKind()) {
            case Kind::Color:
                // The constants used here must differ from the defaults. If a default became equal
                // to one, the reset test would prove nothing for a field that is reset and would
                // fail for one that is kept.
                key.Of<CqdColor>(preferences) = CqdColor(1, 2, 3);
                break;
            case Kind::Integer:
                key.Of<int32_t>(preferences) = 4242;
                break;
            case Kind::Boolean:
                key.Of<bool>(preferences) = !key.Of<bool>(preferences);
                break;
            case Kind::Real:
                key.Of<double>(preferences) = 12.5;
                break;
            case Kind::Text:
                key.Of<CqdString>(preferences) = CqdString("changed");
                break;
            case Kind::Bytes:
                key.Of<CqtCodecSettings>(preferences).Set(bytes, 5);
                break;
        }
    }
}

TEST(CqdPreferences, NewRecordAnswersTheDefaults) {
    CqdPreferences preferences;
    EXPECT_DOUBLE_EQ(preferences.GetBlending(), 0.65);
    EXPECT_EQ(preferences.Get3DTextureSize(), 512);
    EXPECT_EQ(preferences.Get2DTextureSize(), 128);
    EXPECT_DOUBLE_EQ(preferences.GetQtTiltMinimum(), -90.0);
    const CqdColor multiAxis = preferences.GetMultiAxisColor();
    EXPECT_EQ(multiAxis.r, 0);
    EXPECT_EQ(multiAxis.g, 148);
    EXPECT_EQ(multiAxis.b, 228);
    // Correct r, g and b members do not prove the layout, so the raw bytes are read as well: for
    // (0, 148, 228) the first byte has to be 228.
    const uint8_t* memory = reinterpret_cast<const uint8_t*>(&multiAxis);
    EXPECT_EQ(memory[0], 228);  // blue first, as in a bitmap pixel
    EXPECT_EQ(preferences.GetQtCodecType(), 1785750887);
    EXPECT_EQ(preferences.GetQtPreviewCodecType(), 1785750887);
    EXPECT_EQ(preferences.GetQtPreviewCodecQuality(), 1);
    EXPECT_FALSE(preferences.GetQtOptimalDefFov());
    EXPECT_TRUE(preferences.GetQtMakePreview());
    EXPECT_TRUE(preferences.GetAnnotationSoftware() == "Quandor Software");
    EXPECT_TRUE(preferences.GetTmpDir() == "/tmp");
    // Both outputs start with values that are wrong for empty settings, so a getter that left
    // either one untouched would fail.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
    int32_t length = -1;
    preferences.GetQtCodecSettings(data, length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(CqdPreferences, ResetToDefaultsKeepsOnlyTheUsersOwnWork) {
    // These nine keys survive a reset. A new key whose field should also survive must be added
    // here, because the loop below expects a reset value for every name not in this set.
    const std::set<std::string> kept{"QT-CodecSettings",          "QT-PreviewCodecSettings",  "QT-PreviewFile",
                                     "QD-AnnotationArtist",       "QD-AnnotationAuthor",      "QD-AnnotationCopyright",
                                     "QD-AnnotationCreationDate", "QD-AnnotationDescription", "QD-AnnotationFullName"};
    const CqdPreferences defaults;
    CqdPreferences preferences;
    ChangeEveryField(preferences);
    preferences.ResetToDefaults();
    for (const CqdPreferenceKey& key : CqdPreferences::GetKeys()) {
        SCOPED_TRACE(key.GetName());
        const bool isKept = kept.count(key.GetName()) != 0;
        // Checks both directions at once: a kept field must still differ from a fresh record, and
        // any other field must equal it again.
        EXPECT_EQ(key.Same(preferences, defaults), !isKept);
    }
}

TEST(CqdPreferences, CopiesShareNoCodecSettings) {
    const uint8_t first[] = {9, 8, 7};
    const uint8_t second[] = {1};
    auto source = std::make_unique<CqdPreferences>();
    source->SetQtCodecSettings(first, 3);
    CqdPreferences copy;
    copy = *source;
    // Writing to the copy after the assignment is what exposes sharing: with a common buffer the
    // source would no longer answer 3 bytes ending in 7.
    copy.SetQtCodecSettings(second, 1);

    const uint8_t* data = nullptr;
    int32_t length = 0;
    source->GetQtCodecSettings(data, length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(data[2], 7);

    CqdPreferences constructed(*source);
    // Destroying the source first means a constructor that copied only the pointer would leave the
    // new record reading released memory.
    source.reset();
    constructed.GetQtCodecSettings(data, length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(data[0], 9);

    constructed = *&constructed;  // self-assignment keeps the value
    constructed.GetQtCodecSettings(data, length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(data[1], 8);

    // The pointer passed here is the one the getter just returned, not null, so it is the length
    // alone that empties the settings. The getter then answers null and 0.
    constructed.SetQtCodecSettings(data, 0);  // length 0 empties
    constructed.GetQtCodecSettings(data, length);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(CqdPreferences, CodecSettingsMayBeSetFromTheirOwnBuffer) {
    const uint8_t bytes[] = {5, 6, 7, 8};
    CqdPreferences preferences;
    preferences.SetQtPreviewCodecSettings(bytes, 4);
    const uint8_t* data = nullptr;
    int32_t length = 0;
    preferences.GetQtPreviewCodecSettings(data, length);
    // Source and destination overlap here. From 5, 6, 7, 8 the two bytes starting at offset 1 are
    // 6 and 7; a setter that released or cleared its old buffer before copying would lose them.
    // The pointer is fetched again afterwards because the set may have replaced the buffer.
    preferences.SetQtPreviewCodecSettings(data + 1, 2);
    preferences.GetQtPreviewCodecSettings(data, length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(data[0], 6);
    EXPECT_EQ(data[1], 7);
}

TEST(CqdPreferences, ColourSetterKeepsTheByteOrder) {
    CqdPreferences preferences;
    // Only one channel is set, so swapping red and blue on the way in or out would show up as r =
    // 255. The zeros expected below also rely on a new colour starting black.
    CqdColor blue;
    blue.b = 255;
    preferences.SetHighlightColor(blue);
    const CqdColor got = preferences.GetHighlightColor();
    EXPECT_EQ(got.b, 255);
    EXPECT_EQ(got.g, 0);
    EXPECT_EQ(got.r, 0);
}

// The groups a load in mode 1 keeps, per application kind, and the scene-graph item numbers, as
// the kernel's clients know them.
TEST(CqdPreferenceKeys, GroupsAndSceneItemsNameTheRightKeys) {
    const std::vector<std::string> kind0{
        "HN-ActiveHandleColor", "HN-CameraColor",     "HN-LocatorColor",   "HN-MarkerColor",
        "HN-ToolColor",         "QD-XAxisColor",      "QD-YAxisColor",     "QD-ZAxisColor",
        "HN-WireframeColor",    "HN-MagnifierEnable", "HN-MagnifierSize",  "HN-MagnifierZoom",
        "HN-HighResidual",      "HN-LowResidual",     "QD-ImageEditor",    "QD-TmpDir",
        "QD-ManipSize",         "QD-ManipLineWidth",  "QD-BkgTextureSize", "HN-UnfoldTextureUsed",
        "HN-DegreesPerTexture", "HN-EdgeAngle"};
    const std::vector<std::string> kind2{
        "MV-2DTextureSize",     "MV-3DTextureSize", "MV-BorderSize",   "MV-Blending", "MV-Equalization",
        "MV-DisplayDistortion", "MV-MoveAsFrame",   "MV-DisplayGrid",  "MV-GridStep", "MV-CloseColor",
        "MV-GridColor",         "MV-SelectedColor", "MV-StitchedColor"};
    const std::vector<std::string> kind5{"WB-ObjectTextureSize", "WB-HighlightColor", "WB-VerticalPolygonColor"};
    // The position in this list is the expected scene item number, so the order matters:
    // HN-ActiveHandleColor is 0 and HN-MagnifierEnable is 10. The names are those of kind 0 plus
    // QD-MultiAxisColor at 9, which shifts everything after it by one.
    const std::vector<std::string> sceneItems{"HN-ActiveHandleColor", "HN-CameraColor",     "HN-LocatorColor",
                                              "HN-MarkerColor",       "HN-ToolColor",       "QD-XAxisColor",
                                              "QD-YAxisColor",        "QD-ZAxisColor",      "HN-WireframeColor",
                                              "QD-MultiAxisColor",    "HN-MagnifierEnable", "HN-MagnifierSize",
                                              "HN-MagnifierZoom",     "HN-HighResidual",    "HN-LowResidual",
                                              "QD-ImageEditor",       "QD-TmpDir",          "QD-ManipSize",
                                              "QD-ManipLineWidth",    "QD-BkgTextureSize",  "HN-UnfoldTextureUsed",
                                              "HN-DegreesPerTexture", "HN-EdgeAngle"};

    struct Group {
        const char* name;
        int32_t kind;
        const std::vector<std::string>& keys;
    };
    for (const Group& group : {Group{"kind 0", 0, kind0}, Group{"kind 2", 2, kind2}, Group{"kind 5", 5, kind5}}) {
        SCOPED_TRACE(group.name);
        std::set<std::string> inTable;
        for (const CqdPreferenceKey& key : CqdPreferences::GetKeys())
            if (key.GetApplicationKind() == group.kind) inTable.insert(key.GetName());
        // Comparing whole sets catches a key missing from the group as well as an extra one, while
        // the order in the table does not matter.
        EXPECT_EQ(inTable, std::set<std::string>(group.keys.begin(), group.keys.end()));
    }
    for (size_t item = 0; item < sceneItems.size(); ++item) {
        const CqdPreferenceKey* key = CqdPreferences::FindKey(sceneItems[item].c_str());
        ASSERT_NE(key, nullptr) << sceneItems[item];
        EXPECT_EQ(key->GetSceneItem(), static_cast<int32_t>(item)) << sceneItems[item];
    }
}

TEST(CqdPreferenceKeys, DataIdsAreUniqueAndInTheKernelsRange) {
    std::set<int32_t> ids;
    for (const CqdPreferenceKey& key : CqdPreferences::GetKeys()) {
        // 0 stands for a key without a data id, and several keys may have it, so it is left out of
        // the uniqueness check.
        if (key.GetDataId() == 0) continue;
        // Both bounds are exclusive: the ids allowed are 2000009 to 2000092.
        EXPECT_GT(key.GetDataId(), 2000008) << key.GetName();
        EXPECT_LT(key.GetDataId(), 2000093) << key.GetName();
        EXPECT_TRUE(ids.insert(key.GetDataId()).second) << key.GetName();
        // Compares addresses, so the lookup must return the very entry iterated here. That holds
        // only while GetKeys gives access to one lasting table rather than a fresh copy.
        EXPECT_EQ(CqdPreferences::FindDataId(key.GetDataId()), &key);
    }
}

TEST(CqdPreferenceKeys, SizesThatFeedALogarithmFallBackToAnAllowedValue) {
    // In-range values go to the closest size: 700 is 188 away from 512 but 324 from 1024, so it
    // becomes 512. For MV-3DTextureSize, 0 and -64 give 512 and not the smallest size, whereas 1
    // for MV-2DTextureSize gives 64. HN-MagnifierSize shows a key that leaves even -5 unchanged.
    struct Case {
        const char* key;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {"MV-3DTextureSize", 512, 512},   {"MV-3DTextureSize", 100, 128},  {"MV-3DTextureSize", 0, 512},
        {"MV-3DTextureSize", -64, 512},   {"MV-3DTextureSize", 700, 512},  {"MV-3DTextureSize", 2147483647, 1024},
        {"MV-2DTextureSize", 64, 64},     {"MV-2DTextureSize", 4096, 256}, {"MV-2DTextureSize", 1, 64},
        {"WB-ObjectTextureSize", 3, 128}, {"QD-BkgTextureSize", 4, 4},     {"QD-BkgTextureSize", -3, 0},
        {"QD-BkgTextureSize", 99, 4},     {"HN-MagnifierSize", -5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        const CqdPreferenceKey* key = CqdPreferences::FindKey(c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Nearest(c.value), c.expected);
        // Ties the two methods together: a value is allowed exactly when Nearest returns it
        // unchanged.
        EXPECT_EQ(key->IsAllowed(c.value), c.value == c.expected);
    }
}

}  // namespace
