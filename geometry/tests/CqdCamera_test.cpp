/*
 * Checks the per-frame camera record and the camera that maps frame numbers to such records, above
 * all their binary form. Written captures what a Write call produces, DoubleAt and IntAt pick
 * values out of those bytes at fixed offsets, and ReadFrom plays bytes back into a Read call, so
 * the layout is checked separately from the round trip. The remaining tests cover lookup by frame
 * number, and reads that fail part-way and must leave their target as it was.
 */
#include "geometry/CqdCamera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/CqdRotation.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The binary form of whatever `write` puts into a stream.
template <typename F>
Bytes Written(F write) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    EXPECT_TRUE(write(f));
    // Closing the stream flushes it and makes buffer and size final, so the copy has to come after
    // this. The buffer then belongs to the caller, who frees it.
    std::fclose(f);
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Reads from a seekable stream holding exactly `bytes`.
template <typename F>
bool ReadFrom(const Bytes& bytes, F read) {
    FILE* f = std::tmpfile();
    // An empty vector may have a null data pointer, so nothing is written for it; the truncation
    // test does pass zero bytes.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Returns to the start, and also provides the repositioning that C requires between writing
    // and reading on one stream.
    std::rewind(f);
    const bool ok = read(f);
    std::fclose(f);
    return ok;
}

// Assembles the value from its lowest byte upwards, so the expected file order is little-endian
// whatever the host uses.
double DoubleAt(const Bytes& b, size_t offset) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(b[offset + i]) << (8 * i);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// Works like DoubleAt for four bytes. The shifts are done unsigned, and the bytes FE FF FF FF come
// out as -2.
int32_t IntAt(const Bytes& b, size_t offset) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(b[offset + i]) << (8 * i);
    return int32_t(u);
}

// Distortion, aspect, rotation, centre and flag all differ from their defaults, so a field lost on
// the way through a stream shows up. The focal length tells the frames apart.
CqdCameraParameters Record(double focal) {
    CqdCameraParameters r;
    r.focal = focal;
    r.distortion = -0.05;
    r.aspect = 1.1;
    r.rotation = RotationFromAnglesZYX(0.1, 0.2, 0.3);
    r.centre = {1, 2, 3};
    r.principalPointX = 320;
    r.principalPointY = 240;
    r.cfFlag = 1;
    return r;
}

TEST(CqdCameraParameters, DefaultsAndBinaryLayout) {
    const CqdCameraParameters d;
    EXPECT_EQ(d.focal, 622.222);
    EXPECT_EQ(d.distortion, 0.0);
    EXPECT_EQ(d.aspect, 1.0);
    EXPECT_EQ(d.rotation, CqdMatrix33());
    EXPECT_EQ(d.centre, CqdVect3<double>());
    EXPECT_EQ(d.cfFlag, 0);
    // 17 doubles and one flag byte: focal, distortion and aspect, 9 rotation entries, 3 for the
    // centre and 2 for the principal point, so 17 x 8 + 1 = 137.
    EXPECT_EQ(Written([&](FILE* f) { return d.Write(f); }).size(), 137u);

    const CqdCameraParameters r = Record(1000);
    const Bytes b = Written([&](FILE* f) { return r.Write(f); });
    ASSERT_EQ(b.size(), 137u);
    EXPECT_EQ(DoubleAt(b, 0), 1000.0);
    EXPECT_EQ(DoubleAt(b, 8), -0.05);
    EXPECT_EQ(DoubleAt(b, 16), 1.1);
    // The rotation starts at byte 24 and is stored row by row, so entry 5 is row 1, column 2.
    EXPECT_EQ(DoubleAt(b, 24 + 8 * 5), r.rotation(1, 2));
    EXPECT_EQ(DoubleAt(b, 96), 1.0);
    EXPECT_EQ(DoubleAt(b, 112), 3.0);
    EXPECT_EQ(DoubleAt(b, 120), 320.0);
    EXPECT_EQ(DoubleAt(b, 128), 240.0);
    EXPECT_EQ(b[136], 1);

    CqdCameraParameters back;
    ASSERT_TRUE(ReadFrom(b, [&](FILE* f) { return back.Read(f); }));
    EXPECT_EQ(back, r);
}

TEST(CqdCameraParameters, ShortReadLeavesTheRecordUnchanged) {
    Bytes b = Written([&](FILE* f) { return Record(1000).Write(f); });
    // The cut falls inside the centre, which occupies bytes 96 to 119. The focal length and the
    // rotation are complete by then, yet none of them may reach the target.
    b.resize(100);
    CqdCameraParameters target;
    EXPECT_FALSE(ReadFrom(b, [&](FILE* f) { return target.Read(f); }));
    EXPECT_EQ(target, CqdCameraParameters());
}

TEST(CqdCameraParameters, EqualityLooksAtEveryField) {
    const CqdCameraParameters base = Record(800);
    struct Change {
        const char* name;
        void (*apply)(CqdCameraParameters&);
    };
    const Change changes[] = {
        {"focal", [](CqdCameraParameters& r) { r.focal += 1; }},
        {"distortion", [](CqdCameraParameters& r) { r.distortion = 0; }},
        {"aspect", [](CqdCameraParameters& r) { r.aspect = 1; }},
        {"rotation", [](CqdCameraParameters& r) { r.rotation(2, 1) += 1e-12; }},
        {"centre", [](CqdCameraParameters& r) { r.centre.z = 0; }},
        {"principal point", [](CqdCameraParameters& r) { r.principalPointY = 0; }},
        {"cf flag", [](CqdCameraParameters& r) { r.cfFlag = 0; }},
    };
    EXPECT_EQ(base, Record(800));
    for (const Change& c : changes) {
        CqdCameraParameters other = base;
        c.apply(other);
        EXPECT_NE(base, other) << c.name;
    }
}

TEST(CqdCameraParameters, ToDisto1Camera) {
    CqdCameraParameters r = Record(1000);
    const CqdDisto1Camera camera = r.ToDisto1Camera();
    const CqdMatrix23 k = camera.GetIntrinsics();
    EXPECT_EQ(k.m[0][0], 1000.0);
    EXPECT_EQ(k.m[0][1], 0.0);
    EXPECT_EQ(k.m[0][2], 320.0);
    EXPECT_EQ(k.m[1][0], 0.0);
    // The vertical focal length is focal times aspect, 1000 x 1.1, which may be off by rounding.
    EXPECT_NEAR(k.m[1][1], 1100.0, 1e-12);
    EXPECT_EQ(k.m[1][2], 240.0);
    EXPECT_EQ(camera.GetDistortionCoefficient(), -0.05);
    // The pose is [R | -R c], which sends the camera centre c to the origin.
    const CqdMatrix34 expected(r.rotation, r.rotation.MultiplyVector(r.centre).Scale(-1));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(camera.GetPose().m[i][j], expected.m[i][j], 1e-12);
}

TEST(CqdCamera, FrameLookupWithFirstFrameAndMisses) {
    CqdCamera camera;
    EXPECT_EQ(camera.GetFirstRotation(), CqdMatrix33());
    // Without frames the focal length reads as 0, not as the 622.222 of a default record.
    EXPECT_EQ(camera.GetFirstFocal(), 0.0);
    EXPECT_EQ(camera.GetFirstPrincipalPoint(), CqdVect2<double>());
    EXPECT_FALSE(camera.SeekFrame(-1));

    camera.Set(5, Record(500));
    camera.Set(2, Record(200));
    double focal = -1;
    // Frame -1 asks for the first frame, meaning the lowest number: 2 here, although 5 was
    // inserted earlier.
    EXPECT_TRUE(camera.GetFocal(focal, -1));
    EXPECT_EQ(focal, 200.0);
    focal = -1;
    EXPECT_FALSE(camera.GetFocal(focal, 3));
    EXPECT_EQ(focal, -1.0);
    // Setting a value on a missing frame fails and does not create the frame, so the count stays
    // at 2.
    EXPECT_FALSE(camera.SetFocal(1.0, 3));
    EXPECT_EQ(camera.GetCount(), 2u);

    EXPECT_TRUE(camera.SetFocal(555, 5));
    EXPECT_TRUE(camera.SetPrincipalPoint(1, 2, 5));
    EXPECT_TRUE(camera.SetCfFlag(0, 5));
    CqdCameraParameters five;
    ASSERT_TRUE(camera.GetParameters(five, 5));
    EXPECT_EQ(five.focal, 555.0);
    EXPECT_EQ(five.principalPointY, 2.0);
    EXPECT_EQ(five.cfFlag, 0);
    EXPECT_EQ(camera.GetFirstFocal(), 200.0);
    EXPECT_EQ(camera.GetFirstCfFlag(), 1);
    EXPECT_EQ(camera.GetFirstPosition(), CqdVect3<double>(1, 2, 3));

    CqdDisto1Camera model;
    ASSERT_TRUE(camera.GetDisto1Camera(model, 5));
    EXPECT_EQ(model.GetIntrinsics().m[0][0], 555.0);
    CqdDisto1Camera untouched;
    EXPECT_FALSE(camera.GetDisto1Camera(untouched, 4));
    // A default model has focal length 1, so this shows that the failed lookup wrote nothing.
    EXPECT_EQ(untouched.GetIntrinsics().m[0][0], 1.0);
}

TEST(CqdCamera, BinaryFormOfTwoFrames) {
    CqdCamera camera;
    camera.Set(0, Record(100));
    camera.Set(7, Record(700));
    camera.SetDeviceId(42);
    const Bytes b = Written([&](FILE* f) { return camera.Write(f); });
    // A 4-byte count, two frames of a 4-byte number plus a 137-byte record, and a 4-byte device
    // id: 4 + 2 x 141 + 4 = 290. The second frame therefore starts at 145 and the id at 286.
    ASSERT_EQ(b.size(), 290u);
    EXPECT_EQ(IntAt(b, 0), 2);
    EXPECT_EQ(IntAt(b, 4), 0);
    EXPECT_EQ(DoubleAt(b, 8), 100.0);
    EXPECT_EQ(IntAt(b, 145), 7);
    EXPECT_EQ(DoubleAt(b, 149), 700.0);
    EXPECT_EQ(IntAt(b, 286), 42);

    // Reading merges: frames the stream does not name are kept, named ones overwritten.
    CqdCamera target;
    target.Set(7, Record(7777));
    target.Set(9, Record(900));
    ASSERT_TRUE(ReadFrom(b, [&](FILE* f) { return target.Read(f); }));
    EXPECT_EQ(target.GetCount(), 3u);
    double focal = 0;
    EXPECT_TRUE(target.GetFocal(focal, 0));
    EXPECT_EQ(focal, 100.0);
    EXPECT_TRUE(target.GetFocal(focal, 7));
    EXPECT_EQ(focal, 700.0);
    EXPECT_TRUE(target.GetFocal(focal, 9));
    EXPECT_EQ(focal, 900.0);
    EXPECT_EQ(target.GetDeviceId(), 42);
}

TEST(CqdCamera, HostileStreamsFailAndChangeNothing) {
    CqdCamera source;
    source.Set(0, Record(100));
    source.Set(7, Record(700));
    source.SetDeviceId(42);
    const Bytes good = Written([&](FILE* f) { return source.Write(f); });

    // Tries each proper prefix, from no bytes up to one short of the full stream. Even when both
    // frames are complete and only the device id is cut, neither the frames nor the id may change,
    // so nothing can be stored before the last byte is read.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        CqdCamera target;
        target.Set(3, Record(300));
        target.SetDeviceId(5);
        const Bytes truncated(good.begin(), good.begin() + cut);
        EXPECT_FALSE(ReadFrom(truncated, [&](FILE* f) { return target.Read(f); })) << "cut at " << cut;
        EXPECT_EQ(target.GetCount(), 1u) << "cut at " << cut;
        EXPECT_EQ(target.GetDeviceId(), 5) << "cut at " << cut;
    }

    Bytes huge = good;
    // Sets the count to 2147483647 while the data still holds two frames, so reading must end in
    // failure when the bytes run out.
    huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F;
    CqdCamera target;
    EXPECT_FALSE(ReadFrom(huge, [&](FILE* f) { return target.Read(f); }));
    EXPECT_EQ(target.GetCount(), 0u);

    // A count of 0 or less names no frame; the device id still follows.
    const Bytes negative{0xFE, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0};
    EXPECT_TRUE(ReadFrom(negative, [&](FILE* f) { return target.Read(f); }));
    EXPECT_EQ(target.GetCount(), 0u);
    EXPECT_EQ(target.GetDeviceId(), 9);
}

}  // namespace
