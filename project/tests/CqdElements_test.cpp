/*
 * Tests the small project elements one by one, outside any database: the camera device, entities
 * and their properties, locators, markers, the calibration manipulator and the name server. The
 * binary forms are checked by writing an object to bytes, reading them into a fresh one, and then
 * offering shortened input, which must be refused without leaving values behind. The name server
 * tests replay a sequence of requests on one server, so each expected name depends on the steps
 * before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "project/CqdCameraDevice.h"
#include "project/CqdEntity.h"
#include "project/CqdLocator.h"
#include "project/CqdMarker.h"
#include "project/CqdNameServer.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

TEST(CqdCameraDeviceTest, DefaultsAndFocalInPixels) {
    CqdCameraDevice device;
    EXPECT_EQ(device.GetFilmBackState(), 0);
    EXPECT_EQ(device.GetFilmBackWidth(), 36);
    EXPECT_EQ(device.GetFilmBackHeight(), 24);
    EXPECT_EQ(device.GetFilmBackAspect(), 1.5);
    EXPECT_EQ(device.GetFieldOfViewState(), 2);
    EXPECT_EQ(device.GetFieldOfView(), 50);
    double x = 0, y = 0;
    device.GetPrincipalPoint(x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(device.GetSensorWidth(), 0);
    EXPECT_EQ(device.GetSensorHeight(), 0);

    device.SetSensorSize(1000, 750);
    // The field of view spans the sensor's width: half of 1000 pixels over the tangent of half of
    // 50 degrees is 500 / 0.4663, about 1072.25. The sensor size must be set first, since it
    // starts at 0.
    EXPECT_NEAR(device.GetFocalInPixels(), 1000 * 0.5 / std::tan(25 * M_PI / 180), 1e-9);
    EXPECT_NEAR(device.GetFocalInPixels(), 1072.25, 0.005);
}

TEST(CqdCameraDeviceTest, BinaryFormKeepsStatesAndValuesButNotThePrincipalPoint) {
    CqdCameraDevice device;
    device.SetFilmBack(1, 24, 16);
    device.SetFieldOfView(0, 63.5);
    device.SetDistortion(2, -0.02);
    // Set to a state and a position other than the defaults, so that state 0 in the copy shows the
    // principal point was not written.
    device.SetPrincipalPoint(1, 0.4, 0.6);
    const std::string bytes = WrittenBytes(device);
    ASSERT_EQ(bytes.size(), 48u);

    CqdCameraDevice copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    EXPECT_EQ(copy.GetFilmBackState(), 1);
    EXPECT_EQ(copy.GetFilmBackHeight(), 16);
    EXPECT_EQ(copy.GetFieldOfView(), 63.5);
    EXPECT_EQ(copy.GetDistortionState(), 2);
    EXPECT_EQ(copy.GetDistortion(), -0.02);
    EXPECT_EQ(copy.GetPrincipalPointState(), 0);

    // Tries each prefix, including the empty one. A refused read must leave the device writing the
    // same bytes as a new one, so values may be stored only after the whole record has been read.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CqdCameraDevice target;
        ASSERT_FALSE(ReadFromBytes(target, bytes.substr(0, cut))) << cut;
        ASSERT_EQ(WrittenBytes(target), WrittenBytes(CqdCameraDevice())) << "nothing read from " << cut << " bytes";
    }
    std::string version2 = bytes;
    // The first byte belongs to the version; any change of the form needs a new number, and this
    // reader refuses 2.
    version2[0] = 2;
    EXPECT_FALSE(ReadFromBytes(copy, version2));
}

TEST(CqdEntityTest, FlagsAndProperties) {
    CqdEntity entity;
    // The three flags, bits 0 to 2, start out set. Bit 3 does not exist: it reads as false and
    // setting it is ignored.
    for (int bit = 0; bit < 3; ++bit) EXPECT_TRUE(entity.TestFlag(bit)) << bit;
    EXPECT_FALSE(entity.TestFlag(3));
    entity.SetFlag(3, true);  // no such flag: nothing happens
    entity.SetFlag(kEntityBelongsToProject, false);
    EXPECT_FALSE(entity.TestFlag(kEntityBelongsToProject));

    auto alpha = std::make_unique<CqdIntProperty>(CqdString("Alpha"));
    alpha->SetValue(3);
    // The entity takes ownership of the property. The second argument is its saved flag, which is
    // why property 0 reports that it is not saved.
    entity.AddProperty(std::move(alpha), false);
    entity.AddProperty(std::make_unique<CqdStringProperty>(CqdString("Beta")), true);
    EXPECT_EQ(entity.IndexOfOwnProperty(CqdString("Beta")), 1);
    // A name that is not found gives the property count, here 2, and not -1. Callers must compare
    // with the count before using the index; GetOwnProperty returns null for it.
    EXPECT_EQ(entity.IndexOfOwnProperty(CqdString("beta")), 2) << "names are case-sensitive";
    EXPECT_EQ(entity.FindOwnProperty(CqdString("beta")), nullptr);
    EXPECT_EQ(entity.GetOwnProperty(2), nullptr);
    EXPECT_EQ(entity.GetOwnProperty(-1), nullptr);
    EXPECT_FALSE(entity.GetOwnProperty(0)->IsSaved());
    EXPECT_EQ(static_cast<CqdIntProperty*>(entity.FindOwnProperty(CqdString("Alpha")))->GetValue(), 3);

    CqdDoubleProperty transform(CqdString("xf"));
    // Registered by address: the property lives on the test's stack, so the entity must not free
    // it, unlike the ones handed to AddProperty. Ids below kFirstEntityPropertyId, such as 0, find
    // nothing.
    entity.RegisterProperty(kFirstEntityPropertyId, &transform);
    EXPECT_EQ(entity.GetRegisteredProperty(kFirstEntityPropertyId), &transform);
    EXPECT_EQ(entity.GetRegisteredProperty(kFirstEntityPropertyId + 1), nullptr);
    EXPECT_EQ(entity.GetRegisteredProperty(0), nullptr);

    CqdEntity copy;
    entity.SetElementId(0x04000003);
    entity.SetName(CqdString("Node"));
    // Copies the id, the name and the flags. The id is duplicated as it stands, so the copy cannot
    // be entered beside the original under it.
    copy.CopyFrom(entity);
    EXPECT_EQ(copy.GetElementId(), 0x04000003);
    EXPECT_EQ(copy.GetName(), "Node");
    EXPECT_FALSE(copy.TestFlag(kEntityBelongsToProject));
    EXPECT_EQ(copy.GetOwnPropertyCount(), 0) << "properties are not copied";
}

TEST(CqdPropertyTest, NewPropertiesAreEmptyAndSaved) {
    CqdStringProperty text;
    EXPECT_TRUE(text.GetValue().IsEmpty());
    EXPECT_TRUE(text.IsSaved());
    EXPECT_EQ(CqdIntProperty().GetValue(), 0);
    EXPECT_FALSE(CqdBoolProperty().GetValue());
}

TEST(CqdSmallElementsTest, BinaryForms) {
    CqdLocator locator;
    EXPECT_TRUE(WrittenBytes(locator).empty()) << "a locator has no binary form";
    // Refused even with plenty of input, since there is no locator record to read.
    EXPECT_FALSE(ReadFromBytes(locator, std::string(64, '\0')));

    const int32_t ids[6] = {0x05000001, 0x05000002, 3, 4, 5, -6};
    const CqdMonoCalibrationManip manip(ids);
    const std::string bytes = WrittenBytes(manip);
    // Six 32-bit ids take 24 bytes, which leaves 4 for the rest of the record.
    ASSERT_EQ(bytes.size(), 28u);
    CqdMonoCalibrationManip copy;
    ASSERT_TRUE(ReadFromBytes(copy, bytes));
    int32_t back[6];
    copy.GetLocators(back);
    EXPECT_TRUE(std::equal(back, back + 6, ids));
    CqdMonoCalibrationManip target;
    EXPECT_FALSE(ReadFromBytes(target, bytes.substr(0, 27)));
    // The array still holds -6 in its last place from the copy above, so reading 0 here proves
    // that the target kept its initial ids after the short read.
    target.GetLocators(back);
    EXPECT_EQ(back[5], 0);

    CqdMarker marker(12.5, -3.25);
    marker.data1 = 7;
    CqdMarker read;
    ASSERT_TRUE(ReadFromBytes(read, WrittenBytes(marker)));
    EXPECT_EQ(read, marker);
    EXPECT_FALSE(ReadFromBytes(read, WrittenBytes(marker).substr(0, 23)));
}

TEST(CqdNameServerTest, SuffixesAreBuiltOnTheNameAskedFor) {
    CqdNameServer names;
    struct Step {
        const char* asked;
        const char* registered;
    } steps[] = {
        {"Shot", "Shot"}, {"Shot", "Shot (2)"}, {"Shot (2)", "Shot (2) (2)"}, {"Shot", "Shot (3)"}, {"", ""},
        {"", " (2)"},     {"shot", "shot"},
    };
    // The order of the steps matters, as each name is registered on top of the earlier ones. The
    // fourth step gets "Shot (3)" because "Shot (2)" is taken, and "shot" stays as it is because
    // case counts.
    for (const Step& s : steps) EXPECT_EQ(names.Register(CqdString(s.asked)), s.registered) << s.asked;
    EXPECT_TRUE(names.Release(CqdString("Shot")));
    EXPECT_FALSE(names.Release(CqdString("Shot")));
    EXPECT_EQ(names.Register(CqdString("Shot")), "Shot");
    // The second argument is the number to start from, so 5 is given although lower numbers may be
    // free.
    EXPECT_EQ(names.MakeUnique(CqdString("Shot"), 5), "Shot (5)");
    EXPECT_FALSE(names.Contains(CqdString("Shot (5)"))) << "MakeUnique registers nothing";
}

TEST(CqdNameServerTest, TheFirstFreeSuffixIsGivenAfterNamesComeAndGo) {
    // Steps: "+name" registers (expecting the name given back), "-name" releases.
    struct Step {
        const char* step;
        const char* registered;
    } steps[] = {
        {"+Shot", "Shot"},
        {"+Shot", "Shot (2)"},
        {"+Shot", "Shot (3)"},
        {"+Shot", "Shot (4)"},
        {"-Shot (2)", ""},
        {"+Shot", "Shot (2)"},
        {"+Shot", "Shot (5)"},
        {"-Shot (4)", ""},
        {"-Shot (3)", ""},
        {"+Shot", "Shot (3)"},
        {"+Shot", "Shot (4)"},
        {"+Shot", "Shot (6)"},
        // Registered under its own name, a suffixed form is skipped like any other taken one.
        {"+Shot (7)", "Shot (7)"},
        {"+Shot", "Shot (8)"},
        // Not the form a suffix is made in: releasing these frees no number of "Shot".
        {"+Shot (09)", "Shot (09)"},
        {"-Shot (09)", ""},
        {"+Shot", "Shot (9)"},
        {"-Shot", ""},
        {"+Shot", "Shot"},
        {"+Shot", "Shot (10)"},
        // A suffixed form of another name frees nothing of this one.
        {"+Shot (2)", "Shot (2) (2)"},
        {"-Shot (2) (2)", ""},
        {"+Shot", "Shot (11)"},
        {"+Shot (2)", "Shot (2) (2)"},
    };
    CqdNameServer names;
    for (const Step& s : steps) {
        // Skips the sign in front of the name.
        const CqdString name(s.step + 1);
        if (s.step[0] == '+')
            EXPECT_EQ(names.Register(name), s.registered) << s.step;
        else
            EXPECT_TRUE(names.Release(name)) << s.step;
    }
    // By now "Shot" and the numbers 2 to 11 are taken, so a search from 2 ends at 12. From 30 or
    // from 1 the starting number is itself free and is used unchanged, even the 1 that Register
    // does not give out.
    EXPECT_EQ(names.MakeUnique(CqdString("Shot"), 2), "Shot (12)");
    EXPECT_EQ(names.MakeUnique(CqdString("Shot"), 30), "Shot (30)");
    EXPECT_EQ(names.MakeUnique(CqdString("Shot"), 1), "Shot (1)");
}

}  // namespace
