// Project files: the conventions shared by reader and writer, the reader over small fixtures (each
// made by the test and checked well-formed with xmllint), the reader's refusal of hostile files,
// the writer's edge cases, and the round trip read -> write -> read.
#include "project/CqdProjectFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "project/CqdDatabase.h"
#include "project/CqdKernel.h"
#include "project/tests/ProjectTestSupport.h"

namespace {

// Builds a whole project text around body. rootAttributes is appended directly to the tag name, so
// it must bring its own leading blank, as in " v=..."; an empty string gives a root without a
// version, a case the reader's version test needs.
std::string Qdml(const std::string& rootAttributes, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n<QDML" + rootAttributes + ">" + body +
           "</QDML>\r\n";
}

// Binary mode keeps the carriage returns, which the writer tests compare byte for byte. A file
// that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the path held, so loops can reuse one name for all their rows. The stream
// closes on return, so a read that follows sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Needs xmllint on the search path: a missing tool gives a status other than 0, which counts as
// malformed. The quotes keep a path with blanks in one piece.
bool WellFormed(const std::string& path) { return std::system(("xmllint --noout '" + path + "'").c_str()) == 0; }

// Records what a load reports instead of showing it. One object serves both callbacks: codes holds
// the messages in order, loaded holds one text line per announced shot.
class Messages : public CqdDisplayMessageHandler, public CqdShotLoadedHandler {
public:
    void DisplayMessage(int code) override { codes.push_back(code); }
    bool ShotLoaded(CqdShot* shot, const CqdString& projectFile, const CqdString& stored,
                    const CqdString& image) override {
        // The fields are the decimal element id, the path the project was read from, the path
        // stored in the root, and the image name. A shot without an image leaves the last field
        // empty, so its line ends in a blank.
        loaded.push_back(std::to_string(shot->GetElementId()) + " " + projectFile.GetMultiByte() + " " +
                         stored.GetMultiByte() + " " + image.GetMultiByte());
        return true;
    }
    std::vector<int> codes;
    std::vector<std::string> loaded;
};

int CountShots(CqdDatabase& db) { return db.GetShotIterator().GetCount(); }

// A shot the writer can store: a size and a camera for frame 0.
CqdShot* AddPlainShot(CqdDatabase& db, int32_t w = 1000, int32_t h = 480) {
    auto shot = std::make_unique<CqdShot>();
    shot->SetImageSize(w, h);
    shot->SetSourceKind(kPlaneSource);
    // A shot needs both calls before it can be saved: without them it has no camera for its first
    // frame and the writer refuses it, as the first row of AFailedSaveLeavesTheOldFile shows. The
    // frame range is set before the camera frames are reset to it.
    shot->SetFrames(0, 0, 1);
    shot->ResetCameraFrames();
    // Taken before AddShot, which receives the unique pointer itself; shot is not relied on
    // afterwards.
    CqdShot* raw = shot.get();
    db.AddShot(shot);
    return raw;
}

// Gives each test its own scratch folder, empty project and recorder, so the id counters start
// from zero and an expected id such as 0x01000001 can be written out. WriterTest builds on it.
class ProjectFileTest : public ::testing::Test {
protected:
    // Writes the fixture, checks it is well-formed XML, and reads it into db.
    bool Load(const std::string& text, const std::string& name = "fixture.qdm") {
        const std::string path = folder.File(name);
        WriteText(path, text);
        // A malformed fixture shows up here as the test's own mistake instead of as a refusal by
        // the reader. EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(WellFormed(path)) << text;
        // Only the message handler is attached here. A test that wants the shot announcements must
        // attach that handler itself before it calls Load.
        db.SetDisplayMessageHandler(&messages);
        return db.ReadProjectFile(CqdString(path));
    }

    ScratchFolder folder;
    CqdDatabase db;
    Messages messages;
};

// A shot 1000 x 480 with a marker at y 10, a camera whose principal point y is 0.25 of the
// height, and a camera information whose principal point y is 0.25.
const std::string kFlipBody =
    "<CINF i=\"1\" ppy=\"0.25\" fovx=\"50\"/>"
    "<SHOT i=\"1\" ci=\"1\" w=\"1000\" h=\"480\"><CFRM fovx=\"90\" ppy=\"0.25\"/>"
    "<IPLN img=\"a.jpg\"><IFRM><M i=\"7\" x=\"5\" y=\"10\"/></IFRM></IPLN></SHOT>";

// ---- conventions ----

TEST(ProjectFileConventionTest, ZeroAnglesAreTheFlippedAxes) {
    // Three zero angles stand for a half turn about x, with y and z negated, not for the identity.
    // The comparison is exact in both directions, so not even the tiny residue of a computed sine
    // of 180 degrees may remain.
    EXPECT_EQ(RotationFromProjectAngles(0, 0, 0), CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1));
    const CqdVect3<double> angles = ProjectAnglesFromRotation(CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1));
    EXPECT_EQ(angles.x, 0.0);
    EXPECT_EQ(angles.y, 0.0);
    EXPECT_EQ(angles.z, 0.0);
}

TEST(ProjectFileConventionTest, AnglesTurnTheOppositeWayToTheirSign) {
    // 90 degrees about z in the file turns the camera by -90 degrees before the flip.
    const CqdMatrix33 r = RotationFromProjectAngles(0, 0, 90);
    // A turn by -90 degrees about z has the rows (0 1 0), (-1 0 0), (0 0 1); the flip then negates
    // the second and third rows, which gives this matrix. With the opposite sign, both ones would
    // be -1, so the test catches a swapped direction.
    const CqdMatrix33 expected(0, 1, 0, 1, 0, 0, 0, 0, -1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), expected(i, j), 1e-15) << i << j;
}

TEST(ProjectFileConventionTest, AnglesSurviveTheRotation) {
    // The y angle stays inside -90 to 90 in these rows, while x and z range almost to 180. At y =
    // 90 the turns about x and z would share one axis, and the three angles could no longer be
    // recovered separately.
    const double cases[][3] = {{10, 20, 30}, {-45, 80, 170}, {0, -89, 0}, {179, 1, -179}, {0, 0, 0}};
    for (const auto& c : cases) {
        const CqdVect3<double> back = ProjectAnglesFromRotation(RotationFromProjectAngles(c[0], c[1], c[2]));
        EXPECT_NEAR(back.x, c[0], 1e-9) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(back.y, c[1], 1e-9);
        EXPECT_NEAR(back.z, c[2], 1e-9);
    }
}

// Major and minor decide first: above 1.1 the file is unreadable. Within 1.1, a third number above
// 0, or a bare "1.1", means later; "1.1.0" and anything below it, or text without a leading
// number, means old. Exactly one flag is set in each row.
TEST(ProjectFileConventionTest, VersionRule) {
    // Two rows need care when the parsing changes. "99999999999.1" does not fit in 32 bits and
    // must still come out as too new instead of wrapping to a small number. " 1.1" with a leading
    // blank is old, although "1.1" is later.
    struct Row {
        const char* version;
        bool unreadable, later, old;
    } rows[] = {
        {"2.0", true, false, false},
        {"1.2", true, false, false},
        {"1.2.0", true, false, false},
        {"1.1", false, true, false},
        {"1.1.1", false, true, false},
        {"1.1.5", false, true, false},
        {"1.1.0", false, false, true},
        {"1.0", false, false, true},
        {"1", false, false, true},
        {"", false, false, true},
        {"abc", false, false, true},
        {"99999999999.1", true, false, false},
        {"1.1.1.1", false, true, false},
        {"0.9.9", false, false, true},
        // Read as "%d.%d.%d" reads them: blanks before a number and a sign belong to it.
        {" 2.0", true, false, false},
        {"+2.0", true, false, false},
        {"\t1.2", true, false, false},
        {"1. 2", true, false, false},
        {"1.+2.0", true, false, false},
        {"+1.1.1", false, true, false},
        {" 1.1", false, false, true},
        {"-1.5", false, false, true},
        {"1 .2", false, false, true},
        {"1.-1.5", false, false, true},
        {"+", false, false, true},
        {"1..2", false, false, true},
    };
    for (const Row& row : rows) {
        const CqdProjectFileVersion judged = JudgeProjectFileVersion(row.version);
        EXPECT_EQ(judged.unreadable, row.unreadable) << row.version;
        EXPECT_EQ(judged.later, row.later) << row.version;
        EXPECT_EQ(judged.old, row.old) << row.version;
    }
}

TEST(ProjectFileConventionTest, IdsCountOnFromTheRegistryAndWrapTo24Bits) {
    // An id holds the element kind in the top byte and a 24-bit serial below it. The serial is the
    // file's number plus the registry's count: 3 + 5 gives 8, and 0xFFFFFF + 2 = 0x1000001 keeps
    // its low 24 bits, 1. The kind byte is never disturbed by the carry.
    EXPECT_EQ(ProjectFileId(3, 0, kShotElement), 0x01000003);
    EXPECT_EQ(ProjectFileId(3, 5, kShotElement), 0x01000008);
    EXPECT_EQ(ProjectFileId(0xFFFFFF, 2, kLocatorElement), 0x05000001);
    EXPECT_EQ(ProjectFileId(0xFFFFFFFFu, 0, kShotElement), 0x01FFFFFF);
}

// ---- reader ----

TEST_F(ProjectFileTest, VersionRuleOfTheReader) {
    // Ties the version rule to what a load does. A refused file reports code 1, a later one is
    // read with code 0, and an old one is read silently with its y values flipped. A missing
    // version is read like "1.1", although JudgeProjectFileVersion calls an empty text old.
    struct Row {
        const char* attributes;
        bool read;
        std::vector<int> codes;
        bool flipped;
    } rows[] = {
        {" v=\"2.0\"", false, {1}, false},  {" v=\"1.2\"", false, {1}, false},  {" v=\"1.2.0\"", false, {1}, false},
        {" v=\"1.1\"", true, {0}, false},   {" v=\"1.1.1\"", true, {0}, false}, {"", true, {0}, false},
        {" v=\"1.1.5\"", true, {0}, false}, {" v=\"1.1.0\"", true, {}, true},   {" v=\"1.0\"", true, {}, true},
        {" v=\"1\"", true, {}, true},       {" v=\" 2.0\"", false, {1}, false}, {" v=\"+2.0\"", false, {1}, false},
    };
    for (const Row& row : rows) {
        // A new project for each row, because ids count on from the project's counters: in a
        // reused one the second file's shot 1 would become 0x01000002 and the lookups below would
        // miss it.
        CqdDatabase fresh;
        Messages seen;
        const std::string path = folder.File("version.qdm");
        WriteText(path, Qdml(row.attributes, kFlipBody));
        ASSERT_TRUE(WellFormed(path));
        fresh.SetDisplayMessageHandler(&seen);
        EXPECT_EQ(fresh.ReadProjectFile(CqdString(path)), row.read) << row.attributes;
        EXPECT_EQ(seen.codes, row.codes) << row.attributes;
        // A refused file must add nothing, neither its shot nor its camera information; there is
        // then nothing further to inspect.
        if (!row.read) {
            EXPECT_EQ(CountShots(fresh), 0) << row.attributes;
            EXPECT_EQ(fresh.GetCameraDeviceIterator().GetCount(), 0);
            continue;
        }
        CqdShot* shot = fresh.FindShot(0x01000001);
        ASSERT_NE(shot, nullptr);
        // The arguments are marker set, frame, shot and the lowest marker id wanted. Starting from
        // 0 finds the marker that the file numbers 7, without the test having to name it.
        CqdMarkerCursor marker = fresh.GetMarkerDatabase().GetCursor(4, 0, 0x01000001, 0);
        ASSERT_TRUE(marker.IsValid());
        // Old files measure y from the bottom edge: 480 - 10 = 470. Later files already count from
        // the top, so 10 stays as it is.
        EXPECT_EQ(marker.GetValue().y, row.flipped ? 470.0 : 10.0) << row.attributes;
        double x = 0, y = 0;
        ASSERT_TRUE(shot->GetCamera().GetPrincipalPoint(x, y, 0));
        EXPECT_EQ(x, 500.0);
        // The stored 0.25 is a fraction of the height: 0.25 x 480 = 120, or 480 - 120 = 360 when
        // flipped. The fixture has no ppx, so x above is the default half of the width, 500.
        EXPECT_EQ(y, row.flipped ? 360.0 : 120.0) << row.attributes;
        fresh.FindCameraDevice(0x03000001)->GetPrincipalPoint(x, y);
        // Camera information keeps the fraction itself instead of pixels, so its flip is 1 - 0.25
        // = 0.75.
        EXPECT_EQ(y, row.flipped ? 0.75 : 0.25) << row.attributes;
    }
}

TEST_F(ProjectFileTest, IdsOfTheFileCountOnFromTheProjectsCounters) {
    // The second shot has no number and takes the one after the highest so far: 4 in an empty
    // project. With five shots already present, both move up by five, 3 to 8 and 4 to 9.
    const std::string body =
        "<SHOT i=\"3\" w=\"10\" h=\"10\"><IPLN><IFRM><M i=\"2\" x=\"1\" y=\"1\"/></IFRM></IPLN></SHOT>"
        "<SHOT w=\"10\" h=\"10\"/>";
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"", body)));
    EXPECT_NE(db.FindShot(0x01000003), nullptr);
    EXPECT_NE(db.FindShot(0x01000004), nullptr);

    CqdDatabase busy;
    for (int i = 0; i < 5; ++i) AddPlainShot(busy, 10, 10);
    const std::string path = folder.File("busy.qdm");
    WriteText(path, Qdml(" v=\"1.1.0\"", body));
    ASSERT_TRUE(busy.ReadProjectFile(CqdString(path)));
    EXPECT_NE(busy.FindShot(0x01000008), nullptr);
    EXPECT_NE(busy.FindShot(0x01000009), nullptr);
    CqdMarkerCursor marker = busy.GetMarkerDatabase().GetCursor(4, 0, 0x01000008, 0);
    ASSERT_TRUE(marker.IsValid());
    // The marker keeps its number 2 although the shots moved by five, because markers count on
    // from the locators' counter, which is still 0 here.
    EXPECT_EQ(marker.GetKey(kMarkerIdKey), 2);
}

// A marker placed on a locator carries the locator's id; every other one is a point of the feature
// search, numbered as the database numbers them (the bare serial). Both count on from the
// locators' counter.
TEST_F(ProjectFileTest, MarkersOnLocatorsKeepTheLocatorsIds) {
    // The locator already in the project has taken serial 1, so numbers in the file move up by
    // one. Locator 2 and the marker with k="m" both become 0x05000003, which keeps them tied
    // together; the plain marker 3 becomes the bare number 4.
    CqdDatabase busy;
    auto locator = std::make_unique<CqdLocator>();
    busy.AddLocator(locator);
    const std::string path = folder.File("locators.qdm");
    WriteText(path, Qdml(" v=\"1.1.0\"",
                         "<L i=\"2\"/><SHOT i=\"1\" w=\"10\" h=\"10\"><IPLN><IFRM>"
                         "<M i=\"2\" k=\"m\"/><M i=\"3\"/></IFRM></IPLN></SHOT>"));
    ASSERT_TRUE(WellFormed(path));
    ASSERT_TRUE(busy.ReadProjectFile(CqdString(path))) << busy.GetFileError().GetMultiByte();
    std::vector<int32_t> ids;
    // Starting at the lowest possible id leaves out no marker. The bare serial comes first because
    // ids ascend and a locator's id carries its kind in the top byte.
    for (CqdMarkerCursor c = busy.GetMarkerDatabase().GetCursor(4, 0, 0x01000001, INT32_MIN); c.IsValid(); c.Next())
        ids.push_back(c.GetKey(kMarkerIdKey));
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 0x05000003}));
    EXPECT_NE(busy.FindLocator(0x05000003), nullptr);
    // The next point numbered does not take a number the file used.
    EXPECT_EQ(busy.AddMarker(CqdMarker(), 4, 0, 0x01000001), 5);
}

TEST_F(ProjectFileTest, CameraOfAShot) {
    // The shot is 1000 wide with a 90 degree field of view, so the focal length is 500 / tan(45) =
    // 500 pixels. It is computed and gets a tolerance; distortion and aspect are taken over as
    // stored and must match exactly.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<SHOT i=\"1\" w=\"1000\" h=\"500\"><CFRM fovx=\"90\" rd=\"0.1\" pr=\"1.5\" cf=\"1\">"
                          "<T x=\"1\" y=\"2\" z=\"3\"/><R x=\"0\" y=\"0\" z=\"0\"/></CFRM><IPLN/></SHOT>")));
    CqdCamera& camera = db.FindShot(0x01000001)->GetCamera();
    double value = 0;
    ASSERT_TRUE(camera.GetFocal(value, 0));
    EXPECT_NEAR(value, 500.0, 1e-9);
    camera.GetDistortion(value, 0);
    EXPECT_EQ(value, 0.1);
    camera.GetAspect(value, 0);
    EXPECT_EQ(value, 1.5);
    CqdMatrix33 rotation;
    camera.GetRotation(rotation, 0);
    // The zero angles in the file give the flipped axes, as in ZeroAnglesAreTheFlippedAxes. The
    // position, checked next, is not flipped: z stays 3.
    EXPECT_EQ(rotation, CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1));
    CqdVect3<double> centre;
    camera.GetPosition(centre, 0);
    EXPECT_EQ(centre.z, 3.0);
}

TEST_F(ProjectFileTest, AShotStoredWithoutCameraCanBeSavedAgain) {
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"10\" h=\"10\"><IPLN k=\"cube\"/></SHOT>")));
    CqdCameraParameters frame;
    // A cube has the frames 0 to 5, and both ends of that range must have received camera
    // parameters. If frame 0 had none, the save at the end would be refused.
    EXPECT_TRUE(db.FindShot(0x01000001)->GetCamera().GetParameters(frame, 0));
    EXPECT_TRUE(db.FindShot(0x01000001)->GetCamera().GetParameters(frame, 5));
    EXPECT_TRUE(db.WriteProjectFile(CqdString(folder.File("again.qdm"))));
}

TEST_F(ProjectFileTest, AShotWithoutImagePlaneTakesItsCameraAndCanBeSaved) {
    // The shot has no IPLN element, so its camera must not depend on an image plane being read.
    // The test then saves and reloads it, to show that the camera is complete enough to store.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<SHOT i=\"1\" w=\"1000\" h=\"500\"><CFRM fovx=\"90\" rd=\"0.1\" pr=\"1.5\" ppy=\"0.25\">"
                          "<R x=\"0\" y=\"0\" z=\"90\"/></CFRM></SHOT>")));
    CqdCameraParameters read;
    ASSERT_TRUE(db.FindShot(0x01000001)->GetCamera().GetParameters(read, 0));
    EXPECT_NEAR(read.focal, 500.0, 1e-9);
    EXPECT_EQ(read.distortion, 0.1);
    EXPECT_EQ(read.aspect, 1.5);
    // The stored fraction counts from the bottom edge: 500 - 0.25 x 500 = 375.
    EXPECT_EQ(read.principalPointY, 375.0);
    // This element is 1 for a turn of 90 degrees about z, the matrix worked out in
    // AnglesTurnTheOppositeWayToTheirSign.
    EXPECT_NEAR(read.rotation(0, 1), 1.0, 1e-15);
    const std::string path = folder.File("again.qdm");
    ASSERT_TRUE(db.WriteProjectFile(CqdString(path))) << db.GetFileError().GetMultiByte();
    CqdDatabase reread;
    ASSERT_TRUE(reread.ReadProjectFile(CqdString(path))) << reread.GetFileError().GetMultiByte();
    CqdCameraParameters saved;
    ASSERT_TRUE(reread.FindShot(0x01000001)->GetCamera().GetParameters(saved, 0));
    EXPECT_NEAR(saved.focal, read.focal, 1e-9);
    EXPECT_EQ(saved.distortion, read.distortion);
    EXPECT_EQ(saved.aspect, read.aspect);
    EXPECT_EQ(saved.principalPointY, read.principalPointY);
    EXPECT_NEAR(saved.rotation(0, 1), 1.0, 1e-15);
}

TEST_F(ProjectFileTest, ImageFramesChooseFrameAndMarkerSet) {
    // Each of the four image frames holds one marker, so its id tells where the frame went. Face
    // "r" is frame 3 and t="2" is frame 2, both in the fine set 4; rl="2" goes to the coarse set
    // 0, and rl="0" back to set 4.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<SHOT i=\"1\" w=\"10\" h=\"10\"><IPLN k=\"cube\">"
                          "<IFRM f=\"r\"><M i=\"1\" x=\"1\" y=\"1\"/></IFRM>"
                          "<IFRM t=\"2\"><M i=\"2\" x=\"1\" y=\"1\"/></IFRM>"
                          "<IFRM rl=\"2\"><M i=\"3\" x=\"1\" y=\"1\"/></IFRM>"
                          "<IFRM rl=\"0\"><M i=\"4\" x=\"1\" y=\"1\"/></IFRM></IPLN></SHOT>")));
    CqdMarkerDatabase& markers = db.GetMarkerDatabase();
    const int32_t shot = 0x01000001;
    EXPECT_TRUE(markers.GetCursor(4, 3, shot, 1).IsValid());
    EXPECT_EQ(markers.GetCursor(4, 3, shot, 0).GetKey(kMarkerIdKey), 1);
    EXPECT_EQ(markers.GetCursor(4, 2, shot, 0).GetKey(kMarkerIdKey), 2);
    EXPECT_EQ(markers.GetCursor(0, 0, shot, 0).GetKey(kMarkerIdKey), 3);
    EXPECT_EQ(markers.GetCursor(4, 0, shot, 0).GetKey(kMarkerIdKey), 4);
    // The highest level named is 2 and levels count from 0, so the shot has three.
    EXPECT_EQ(db.FindShot(shot)->GetLevelCount(), 3);
    EXPECT_EQ(db.FindShot(shot)->GetSourceKind(), kCubeSource);
    EXPECT_EQ(db.FindShot(shot)->GetLastFrame(), 5);
    int32_t first = 0, last = 0;
    // The id range of a shot spans its sets and frames together: 1 came from face r, 4 from the
    // last image frame.
    ASSERT_TRUE(markers.GetShotIdRange(shot, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 4);
}

// The empty frame with rl="1" is needed: it states the coarse level, so both frames after it are
// fine. Without it the first of the two would be taken as coarse, and markers of equal id would
// lie in different sets. Of the three markers the first is kept, with x = 1.
TEST_F(ProjectFileTest, AMarkerTwiceUnderTheSameKeysIsKeptOnce) {
    // Twice in one frame, and again in a later fine frame of the same picture.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN><IFRM rl=\"1\"/><IFRM><M i=\"1\" x=\"1\"/>"
                          "<M i=\"1\" x=\"2\"/></IFRM><IFRM><M i=\"1\" x=\"3\"/></IFRM></IPLN></SHOT>")));
    EXPECT_EQ(db.GetMarkerDatabase().GetCount(), 1);
    EXPECT_EQ(db.GetMarkerDatabase().GetCursor(4, 0, 0x01000001, 0).GetValue().x, 1.0);
}

// Coarse points are stored with "rl" = level count - 1, which a shot of one level leaves out; the
// fine frame of the same picture follows them. The first row is what every save of a prepared
// shot of one level has written, before this reading too.
TEST_F(ProjectFileTest, ImageFramesWithoutLevelTellCoarseFromFinePoints) {
    // The rows show the rule. When no frame of a picture states a coarse level and a second frame
    // follows, the first one is coarse, even if the second is empty. A frame on its own is fine,
    // and so are unlevelled frames beside one that has a coarse level. Face "f" is the same
    // picture as no face at all, whereas t="1" is another picture.
    struct Row {
        const char* name;
        const char* plane;
        std::vector<std::string> markers;  // "set frame id" in the order of the marker database
    } rows[] = {
        {"coarse then fine",
         "<IFRM><M i=\"1\"/><M i=\"2\"/></IFRM><IFRM><M i=\"3\"/></IFRM>",
         {"0 0 1", "0 0 2", "4 0 3"}},
        {"coarse then no fine point", "<IFRM><M i=\"1\"/></IFRM><IFRM/>", {"0 0 1"}},
        {"fine only", "<IFRM><M i=\"3\"/></IFRM>", {"4 0 3"}},
        {"levelled coarse, then two fine",
         "<IFRM><M i=\"3\"/></IFRM><IFRM rl=\"2\"><M i=\"1\"/></IFRM><IFRM><M i=\"4\"/></IFRM>",
         {"0 0 1", "4 0 3", "4 0 4"}},
        {"three frames",
         "<IFRM><M i=\"1\"/></IFRM><IFRM><M i=\"2\"/></IFRM><IFRM><M i=\"3\"/></IFRM>",
         {"0 0 1", "4 0 2", "4 0 3"}},
        {"cube: coarse on na, fine on f and r",
         "<IFRM><M i=\"1\"/></IFRM><IFRM f=\"f\"><M i=\"2\"/></IFRM><IFRM f=\"r\"><M i=\"3\"/></IFRM>",
         {"0 0 1", "4 0 2", "4 3 3"}},
        {"one frame of each picture", "<IFRM><M i=\"1\"/></IFRM><IFRM t=\"1\"><M i=\"2\"/></IFRM>", {"4 0 1", "4 1 2"}},
    };
    for (const Row& row : rows) {
        CqdDatabase fresh;
        const std::string path = folder.File("frames.qdm");
        WriteText(path, Qdml(" v=\"1.1.0\"", std::string("<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN k=\"cube\">") +
                                                 row.plane + "</IPLN></SHOT>"));
        ASSERT_TRUE(WellFormed(path)) << row.name;
        ASSERT_TRUE(fresh.ReadProjectFile(CqdString(path))) << row.name;
        std::vector<std::string> markers;
        CqdMarkerDatabase& database = fresh.GetMarkerDatabase();
        // Set 0 is listed before set 4 and frames ascend, which is the order the expected lists
        // are written in. The serial is stripped of any kind byte so that it can be compared with
        // the number in the file.
        for (int32_t set : {0, 4})
            for (int32_t frame = 0; frame < 6; ++frame)
                for (CqdMarkerCursor c = database.GetCursor(set, frame, 0x01000001, 0); c.IsValid(); c.Next())
                    markers.push_back(std::to_string(set) + " " + std::to_string(frame) + " " +
                                      std::to_string(ProjectFileSerial(c.GetKey(kMarkerIdKey))));
        EXPECT_EQ(markers, row.markers) << row.name;
    }
}

TEST_F(ProjectFileTest, ReferenceSystemsNeedAllSixLocators) {
    // Six locators are l0, the l1 of the axes x, y and z, and the l1 and l2 of a second x axis.
    // The first system has four and is dropped without failing the load; the second keeps its own
    // number 2. The file has no L elements, so the locators need not exist.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<RSYS i=\"1\" l0=\"1\"><RAXIS a=\"x\" l1=\"2\"/><RAXIS a=\"y\" l1=\"3\"/>"
                          "<RAXIS a=\"z\" l1=\"4\"/></RSYS>"
                          "<RSYS i=\"2\" l0=\"1\"><RAXIS a=\"x\" l1=\"2\"/><RAXIS a=\"y\" l1=\"3\"/>"
                          "<RAXIS a=\"z\" l1=\"4\"/><RAXIS a=\"x\" l1=\"5\" l2=\"6\"/></RSYS>")));
    EXPECT_EQ(db.FindMonoCalibrationManip(0x06000001), nullptr);
    CqdMonoCalibrationManip* manip = db.FindMonoCalibrationManip(0x06000002);
    ASSERT_NE(manip, nullptr);
    int32_t locators[6];
    manip->GetLocators(locators);
    // The order is fixed: origin, the three axis locators, then the pair from the last axis, here
    // 1 to 6.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(locators[i], 0x05000001 + i);
}

TEST_F(ProjectFileTest, StitchLinks) {
    // Two shots are in the project already: the file's ids count on from 2, also in STITCH.
    AddPlainShot(db);
    AddPlainShot(db);
    std::string shots;
    for (int i : {4, 7, 9}) shots += "<SHOT i=\"" + std::to_string(i) + "\" w=\"10\" h=\"10\"/>";
    // The third STITCH names shot 12, which is not in the file; it is passed over and the load
    // still succeeds.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"", shots + "<MOSAIC sl=\"4 7 9\"><STITCH s1=\"4\"/><STITCH s1=\"7\" s2=\"9\"/>"
                                                  "<STITCH s1=\"4\" s2=\"12\"/></MOSAIC>")));
    CqdStitch* stitch = db.FindStitch(-1);
    ASSERT_NE(stitch, nullptr);
    EXPECT_EQ(stitch->GetShotCount(), 3);
    // File numbers plus the two shots already present: 4 + 2 = 6, 7 + 2 = 9 and 9 + 2 = 11. A
    // missing s2 must not be shifted in the same way, because 0 + 2 would name the project's own
    // shot 2.
    const int32_t a = 0x01000006, b = 0x01000009, c = 0x0100000B;
    EXPECT_TRUE(stitch->IsLinked(b, c));
    EXPECT_TRUE(stitch->IsLinked(c, b));
    // Shot 4 alone is placed without a partner (and not linked to the project's shot 2).
    EXPECT_FALSE(stitch->IsLinked(a, 0x01000002));
    // An index other than 0 marks a shot as placed. Shot 4 is placed without being linked to
    // another shot, while linked shots share one index.
    EXPECT_NE(db.FindShot(a)->GetStitchIndex(), 0);
    EXPECT_NE(db.FindShot(b)->GetStitchIndex(), 0);
    EXPECT_EQ(db.FindShot(b)->GetStitchIndex(), db.FindShot(c)->GetStitchIndex());
    EXPECT_TRUE(db.IsSelected(stitch->GetElementId()));
}

TEST_F(ProjectFileTest, EqualisationTableHas256Entries) {
    // The counts lie above, below and exactly at the table size, and at nothing. Values past the
    // 256th are dropped and missing entries are filled with their own index: with 10 values, entry
    // 9 is read from the file and entry 10 is simply 10.
    struct Row {
        int bytes;
    } rows[] = {{300}, {10}, {256}, {0}};
    for (const Row& row : rows) {
        std::string values;
        // This pattern never equals the entry's own index, since 6i + 3 is odd and so no multiple
        // of 256. A stored value can therefore not be mistaken for the filler.
        for (int i = 0; i < row.bytes; ++i) values += std::to_string((i * 7 + 3) % 256) + " ";
        CqdDatabase fresh;
        const std::string path = folder.File("lut.qdm");
        WriteText(path, Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"10\" h=\"10\"><IPLN><LUT b=\"0.5\">" + values +
                                                 "</LUT></IPLN></SHOT>"));
        ASSERT_TRUE(fresh.ReadProjectFile(CqdString(path)));
        CqdShot* shot = fresh.FindShot(0x01000001);
        ASSERT_NE(shot->GetEqualizationFunction(), nullptr) << row.bytes;
        const CqdEqualizationFunction& table = *shot->GetEqualizationFunction();
        ASSERT_EQ(table.GetCount(), 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(table[i], i < row.bytes ? (i * 7 + 3) % 256 : i) << row.bytes << " entry " << i;
        EXPECT_EQ(shot->GetCoefficient(), 0.5f);
    }
}

TEST_F(ProjectFileTest, OnlyTheFirstMosaicIsRead) {
    // The second mosaic is skipped, not refused: the load succeeds and a single stitch, the first
    // by name, is left.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<SHOT i=\"1\" w=\"10\" h=\"10\"/><MOSAIC n=\"first\" sl=\"1\"/>"
                          "<MOSAIC n=\"second\" sl=\"1\"/>")));
    EXPECT_EQ(db.GetStitchIterator().GetCount(), 1);
    EXPECT_STREQ(db.FindStitch(-1)->GetName().GetMultiByte(), "first");
}

TEST_F(ProjectFileTest, MosaicCameraAndPanorama) {
    // The camera information and the mosaic's own camera carry different distortions, 0.2 and 0.3,
    // so a mix-up of the two sources shows. Both have a 90 degree field of view at a width of
    // 1000, which gives a focal length of 500.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\" path=\"/p/proj.qdm\"",
                          "<CINF i=\"1\" sw=\"1000\" sh=\"500\" fovs=\"v\" fovx=\"90\" ds=\"c\" rd=\"0.2\"/>"
                          "<SHOT i=\"1\" w=\"1000\" h=\"500\"/><MOSAIC sl=\"1\"><CFRM fovx=\"90\" rd=\"0.3\">"
                          "<R/></CFRM><PAN pf=\"cube\" if=\"png\" path=\"out/pano\" fx=\"0\" cx=\"num\" w=\"800\" "
                          "h=\"600\" cam=\"1\"/></MOSAIC>")));
    CqdStitch& stitch = *db.FindStitch(-1);
    EXPECT_NEAR(stitch.GetViewingCamera().focal, 500.0, 1e-9);
    EXPECT_EQ(stitch.GetViewingCamera().distortion, 0.3);
    EXPECT_EQ(stitch.GetViewingCamera().rotation, CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1));
    EXPECT_NEAR(stitch.GetFocal(), 500.0, 1e-9);
    // The states come from the letters in the camera information: "v" gives 0 and "c" gives 1.
    EXPECT_EQ(stitch.GetFocalState(), 0);
    EXPECT_EQ(stitch.GetDistortion(), 0.2);
    EXPECT_EQ(stitch.GetDistortionState(), 1);
    const CqdMerivaneRenderParams& params = db.GetRenderParams();
    EXPECT_EQ(params.exportType, 6);
    EXPECT_EQ(params.imageFormat, 4);
    // A relative output path is resolved against the folder of the path stored in the root, here
    // /p, not the folder the fixture was read from. The last part becomes the name, and the
    // directory keeps its closing slash.
    EXPECT_STREQ(params.outputDirectory.GetMultiByte(), "/p/out/");
    EXPECT_STREQ(params.outputName.GetMultiByte(), "pano");
    EXPECT_FALSE(params.addExtension);
    EXPECT_EQ(params.faceNaming, 1);
    EXPECT_EQ(params.outputWidth, 800);
    EXPECT_EQ(params.outputHeight, 600);
    EXPECT_TRUE(params.writeCameraFile);
}

TEST_F(ProjectFileTest, ShotsAreAnnouncedOnlyWhenTheLoadSucceeds) {
    // Attached before the load, since shots are announced in the course of it.
    db.SetShotLoadedHandler(&messages);
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\" path=\"/old/place/p.qdm\"",
                          "<SHOT i=\"1\" w=\"10\" h=\"10\"><IPLN img=\"img/a.jpg\"/></SHOT><SHOT i=\"2\" w=\"10\" "
                          "h=\"10\"/>"),
                     "p.qdm"));
    const std::string file = folder.File("p.qdm");
    EXPECT_EQ(messages.loaded,
              (std::vector<std::string>{std::to_string(0x01000001) + " " + file + " /old/place/p.qdm img/a.jpg",
                                        std::to_string(0x01000002) + " " + file + " /old/place/p.qdm "}));
    // The second file starts with a valid shot and fails on the repeated id after it. Nothing may
    // be announced, not even that first shot, so announcements have to wait until the whole file
    // has been accepted.
    messages.loaded.clear();
    EXPECT_FALSE(Load(Qdml(" v=\"1.1.0\"",
                           "<SHOT i=\"5\" w=\"10\" h=\"10\"><IPLN img=\"b.jpg\"/></SHOT><SHOT i=\"5\" "
                           "w=\"10\" h=\"10\"/>")));
    EXPECT_TRUE(messages.loaded.empty());
}

// Every hostile file is refused with a reason, and the project stays exactly as it was.
TEST_F(ProjectFileTest, HostileFilesLeaveTheProjectAsItWas) {
    // The rows cover repeated ids, sizes and angles out of range, values that are not numbers or
    // do not fit, references to absent elements, and texts that are no project at all. A new kind
    // of refusal belongs here, because the loop checks that the project is left alone as well as
    // the return value.
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"duplicate shot id", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"/><SHOT i=\"1\" w=\"9\" h=\"9\"/>")},
        {"duplicate camera id", Qdml(" v=\"1.1.0\"", "<CINF i=\"1\"/><CINF i=\"1\"/>")},
        {"duplicate locator id", Qdml(" v=\"1.1.0\"", "<L i=\"4\"/><L i=\"4\"/>")},
        {"width 0", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"0\" h=\"9\"/>")},
        {"negative height", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"-1\"/>")},
        {"fovx 0", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><CFRM fovx=\"0\"/></SHOT>")},
        {"fovx 180", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><CFRM fovx=\"180\"/></SHOT>")},
        {"fovx nan", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><CFRM fovx=\"nan\"/></SHOT>")},
        {"camera fovx 200", Qdml(" v=\"1.1.0\"", "<CINF i=\"1\" fovx=\"200\"/>")},
        {"rotation nan", Qdml(" v=\"1.1.0\"", "<SHOT w=\"9\" h=\"9\"><CFRM fovx=\"50\"><R x=\"nan\"/></CFRM></SHOT>")},
        {"huge level count",
         Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN><IFRM rl=\"4000000000\"/></IPLN></SHOT>")},
        {"negative frame",
         Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN><IFRM t=\"-1\"><M i=\"1\"/></IFRM></IPLN></SHOT>")},
        {"marker nan",
         Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN><IFRM><M i=\"1\" x=\"nan\"/></IFRM></IPLN></SHOT>")},
        {"equalisation strength nan",
         Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN><LUT b=\"nan\">1 2</LUT></IPLN></SHOT>")},
        {"equalisation strength beyond a float",
         Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"><IPLN><LUT b=\"1e300\">1 2</LUT></IPLN></SHOT>")},
        {"member missing", Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"/><MOSAIC sl=\"1 2\"/>")},
        {"mosaic camera without CINF",
         Qdml(" v=\"1.1.0\"", "<SHOT i=\"1\" w=\"9\" h=\"9\"/><MOSAIC sl=\"1\"><CFRM fovx=\"50\"/></MOSAIC>")},
        {"id wrapping onto 0", Qdml(" v=\"1.1.0\"", "<SHOT i=\"16777215\" w=\"9\" h=\"9\"/>")},
        {"not XML", "<QDML v=\"1.1.0\"><SHOT"},
        {"not a project", "<?xml version=\"1.0\"?><OTHER/>"},
    };
    for (const Row& row : rows) {
        CqdDatabase project;
        // The project is not empty, so both damage to old content and leftovers of the new can be
        // seen. It also matters for the wrapping row: 16777215 + 1 leaves 0 in the low 24 bits.
        AddPlainShot(project);
        const CqdMarker marker(1, 2);
        project.AddMarker(marker, 4, 0, 0x01000001);
        project.SetSelection(0x01000001);
        // Adding the shot and marker counts as a change; clearing the flag here makes the last
        // check tell whether the refused read touched it.
        project.SetModified(false);
        const std::string path = folder.File("hostile.qdm");
        // No WellFormed check here, since the row "not XML" has to fail at parsing.
        WriteText(path, row.text);
        EXPECT_FALSE(project.ReadProjectFile(CqdString(path))) << row.name;
        EXPECT_FALSE(project.GetFileError().IsEmpty()) << row.name;
        EXPECT_EQ(CountShots(project), 1) << row.name;
        EXPECT_EQ(project.GetCameraDeviceIterator().GetCount(), 0) << row.name;
        EXPECT_EQ(project.GetLocatorIterator().GetCount(), 0) << row.name;
        EXPECT_EQ(project.GetStitchIterator().GetCount(), 0) << row.name;
        EXPECT_EQ(project.GetMarkerDatabase().GetCount(), 1) << row.name;
        // The id counter must not have moved either, or a later load would number its shots
        // differently after a refusal.
        EXPECT_EQ(project.GetSerial(kShotElement), 1) << row.name;
        EXPECT_TRUE(project.IsSelected(0x01000001)) << row.name;
        EXPECT_FALSE(project.IsModified()) << row.name;
    }
}

TEST_F(ProjectFileTest, AMissingFileIsRefused) {
    EXPECT_FALSE(db.ReadProjectFile(CqdString(folder.File("absent.qdm"))));
    // The reason has to name the file, because the caller gets nothing but false.
    EXPECT_NE(std::string(db.GetFileError().GetMultiByte()).find("absent.qdm"), std::string::npos);
}

// ---- writer ----

namespace {

// Saves the project of the base fixture, filled by hand or through Load. The file stays in the
// scratch folder, so a test can open it again by name after calling Write.
class WriterTest : public ProjectFileTest {
protected:
    // Writes db and returns the file's text (empty when the write failed).
    std::string Write(const std::string& name = "out.qdm") {
        const std::string path = folder.File(name);
        if (!db.WriteProjectFile(CqdString(path))) return std::string();
        EXPECT_TRUE(WellFormed(path));
        return ReadAll(path);
    }
    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

}  // namespace

TEST_F(WriterTest, AnEmptyProjectIsARootAlone) {
    // The writer states version 1.1.0, which the reader treats as old. The two must stay paired: y
    // values are stored from the bottom edge and flipped back on reading. The stored path is the
    // one the file is saved under.
    const std::string text = Write();
    EXPECT_EQ(text,
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n<QDML v=\"1.1.0\" app=\"Quandor\" "
              "path=\"" +
                  folder.File("out.qdm") + "\"/>\r\n")
        << text;
}

TEST_F(WriterTest, ApplicationText) {
    struct Row {
        int32_t major, minor, release, build;
        const char* text;
    } rows[] = {{3, 1, 0, 0, "N 3.1"}, {0, 0, 0, 0, "N"}, {3, 1, 2, 0, "N 3.1.2"}, {3, 1, 0, 7, "N 3.1.0.7"}};
    for (const Row& row : rows) {
        db.SetWriterVersion(CqdString("N"), row.major, row.minor, row.release, row.build);
        EXPECT_STREQ(db.GetWriterText().GetMultiByte(), row.text);
    }
    db.SetWriterVersion(CqdString("N"), 3, 1, 0, 0);
    EXPECT_TRUE(Contains(Write(), "app=\"N 3.1\""));
}

TEST_F(WriterTest, ValuesAreStoredFromTheBottomEdgeAndAsFieldOfView) {
    CqdShot* shot = AddPlainShot(db, 1000, 480);
    // With half the width equal to the focal length, the field of view is 2 x atan(500 / 500) = 90
    // degrees.
    shot->GetCamera().SetFocal(500, 0);
    // Here y counts from the top: (480 - 120) / 480 = 0.75 in the file. The x value, 500 of 1000,
    // is the default 0.5 and is left out.
    shot->GetCamera().SetPrincipalPoint(500, 120, 0);
    shot->GetCamera().SetRotation(CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1), 0);
    const CqdMarker marker(5, 470);
    // The id is that of locator 3, so the file gets the serial 3 with k="m" to mark its kind. Its
    // y is stored as 480 - 470 = 10.
    db.AddMarkerWithId(marker, 4, 0, shot->GetElementId(), 0x05000003);
    const std::string text = Write();
    EXPECT_TRUE(Contains(text, "fovx=\"90\"")) << text;
    EXPECT_TRUE(Contains(text, "ppy=\"0.75\"")) << text;
    EXPECT_FALSE(Contains(text, "ppx=")) << text;  // 0.5, the default
    EXPECT_TRUE(Contains(text, "<M i=\"3\" k=\"m\" x=\"5\" y=\"10\"/>")) << text;
    // Zero angles are stored, so the frame's rotation is not left to the reader's default.
    EXPECT_TRUE(Contains(text, "<R/>")) << text;
}

TEST_F(WriterTest, ZeroAnglesSurviveASaveAndAReload) {
    CqdShot* shot = AddPlainShot(db);
    shot->GetCamera().SetRotation(CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1), 0);
    // The saved element carries no angles at all, and the reader has to take each missing one as
    // 0. The result is compared exactly, as in ZeroAnglesAreTheFlippedAxes.
    ASSERT_FALSE(Write().empty());
    CqdDatabase reread;
    ASSERT_TRUE(reread.ReadProjectFile(CqdString(folder.File("out.qdm"))));
    CqdMatrix33 rotation;
    ASSERT_TRUE(reread.FindShot(shot->GetElementId())->GetCamera().GetRotation(rotation, 0));
    EXPECT_EQ(rotation, CqdMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1));
}

TEST_F(WriterTest, ImageFramesOfCubeAndPlainShots) {
    CqdShot* cube = AddPlainShot(db, 100, 100);
    cube->SetSourceKind(kCubeSource);
    cube->SetFrames(0, 5, 1);
    cube->ResetCameraFrames();
    CqdShot* plain = AddPlainShot(db, 100, 100);
    plain->SetLevelCount(4);
    const CqdMarker marker(1, 1);
    // The order of these calls fixes the ids that the text below expects: the cube's marker is 1,
    // the plain shot's coarse one 2, and its two fine ones 3 and 4.
    db.AddMarker(marker, 4, 3, cube->GetElementId());
    db.AddMarker(marker, 0, 0, plain->GetElementId());
    db.AddMarker(marker, 4, 0, plain->GetElementId());
    const int32_t first = db.AddMarker(marker, 4, 0, plain->GetElementId());
    // The range holds marker 4 alone. Markers 2 and 3 of the same shot lie outside it and are
    // therefore written with k="m".
    db.GetMarkerDatabase().SetShotIdRange(plain->GetElementId(), first, first);
    const std::string text = Write();
    EXPECT_TRUE(Contains(text, "<IPLN k=\"cube\"")) << text;
    EXPECT_TRUE(Contains(text, "<IFRM f=\"r\">")) << text;
    // The first and last match are the same, so just one face was written; faces without markers
    // are left out.
    EXPECT_EQ(text.find("<IFRM f="), text.rfind("<IFRM f=")) << text;
    // Coarse points carry the level count less one, 4 - 1 = 3. The fine frame needs no rl.
    EXPECT_TRUE(Contains(text, "<IFRM rl=\"3\">\r\n<M i=\"2\" k=\"m\"")) << text;
    EXPECT_TRUE(Contains(text, "<M i=\"3\" k=\"m\" x=\"1\" y=\"99\"/>\r\n<M i=\"4\" x=\"1\" y=\"99\"/>")) << text;
}

TEST_F(WriterTest, StitchLinksAreWrittenOncePerPair) {
    CqdShot* shots[8];
    // The shots get the ids 1 to 8 in a new project, so shots[i - 1] is the shot the file calls i.
    for (auto& shot : shots) shot = AddPlainShot(db);
    auto stitch = std::make_unique<CqdStitch>();
    for (int i : {4, 7, 2, 5}) stitch->AddShot(shots[i - 1]);
    // The link is set in both directions on purpose; the file must still hold one element for the
    // pair, with the lower number first.
    stitch->SetLink(0x01000004, 0x01000007, true);
    stitch->SetLink(0x01000007, 0x01000004, true);
    shots[3]->SetStitchIndex(1);
    shots[6]->SetStitchIndex(1);
    shots[1]->SetStitchIndex(2);  // placed, matched with nothing
    db.AddStitch(stitch);         // shot 5 keeps index 0
    const std::string text = Write();
    // Members are listed in ascending order, not in the 4, 7, 2, 5 in which they were added. Shot
    // 5 is a member but has index 0, so it appears here and in no STITCH.
    EXPECT_TRUE(Contains(text, "sl=\"2 4 5 7\"")) << text;
    EXPECT_TRUE(Contains(text, "<STITCH s1=\"2\"/>\r\n<STITCH s1=\"4\" s2=\"7\"/>\r\n")) << text;
    // The two elements are known to be neighbours; this check makes them the first and the next
    // one makes them the last, so no third can exist.
    EXPECT_EQ(text.find("<STITCH s1=\"2\""), text.find("<STITCH")) << text;
    EXPECT_EQ(text.rfind("<STITCH s1=\"4\""), text.rfind("<STITCH")) << text;
}

TEST_F(WriterTest, AStitchWithoutCameraInformationCanBeOpenedAgain) {
    AddPlainShot(db);
    // No camera device is added, so the file has no CINF. The reader refuses a mosaic camera
    // without one, as the row "mosaic camera without CINF" shows, so the writer has to leave the
    // stitch's viewing camera out.
    auto stitch = std::make_unique<CqdStitch>();
    stitch->AddShot(db.FindShot(0x01000001));
    db.AddStitch(stitch);
    const std::string text = Write();
    // The shot's camera only.
    EXPECT_EQ(text.find("<CFRM"), text.rfind("<CFRM")) << text;
    CqdDatabase reread;
    EXPECT_TRUE(reread.ReadProjectFile(CqdString(folder.File("out.qdm")))) << reread.GetFileError().GetMultiByte();
    EXPECT_EQ(reread.GetStitchIterator().GetCount(), 1);
}

// Values at the edges of what a file can say are saved so that the file opens again.
TEST_F(WriterTest, EdgeValuesAreSavedReadably) {
    // A camera information without image width gives the stitch no focal length of its own.
    ASSERT_TRUE(Load(Qdml(" v=\"1.1.0\"",
                          "<CINF i=\"1\" fovx=\"60\"/><SHOT i=\"1\" ci=\"1\" w=\"1000\" h=\"500\">"
                          "<CFRM fovx=\"60\"/><IPLN/></SHOT><MOSAIC sl=\"1\"><CFRM fovx=\"70\"/></MOSAIC>")));
    // The file gives a field of view but no sw, and an angle cannot be turned into pixels without
    // a width. The stitch keeps its default instead.
    EXPECT_EQ(db.FindStitch(-1)->GetFocal(), CqdStitch::kDefaultFocal);
    // A focal length so short that its field of view prints as 180 degrees.
    db.FindShot(0x01000001)->GetCamera().SetFocal(1e-6, 0);
    const std::string text = Write();
    // At a width of 1000 the angle is within about 2e-7 degrees of 180. Rounded to 180 it would be
    // refused on reading, as the row "fovx 180" shows, so the writer stops at 179.999.
    EXPECT_TRUE(Contains(text, "fovx=\"179.999\"")) << text;
    CqdDatabase reread;
    EXPECT_TRUE(reread.ReadProjectFile(CqdString(folder.File("out.qdm")))) << reread.GetFileError().GetMultiByte();
}

TEST_F(WriterTest, CameraInformationTellsWhatTheStitchFound) {
    AddPlainShot(db, 1000, 500);
    // Two devices, since the stitch's values are written into both camera informations and not
    // just the first.
    for (int i = 0; i < 2; ++i) {
        auto device = std::make_unique<CqdCameraDevice>();
        db.AddCameraDevice(device);
    }
    auto stitch = std::make_unique<CqdStitch>();
    // These getters return references, so the values are assigned through them. At the shot's
    // width of 1000 a focal length of 500 is written as a field of view of 90 degrees.
    stitch->GetFocal() = 500;
    stitch->SetFocalState(1);
    stitch->GetDistortion() = 0.25;
    db.AddStitch(stitch);
    const std::string text = Write();
    // "c", the state of a fixed focal length, is the element's default and so is not written.
    const std::string expected = "sw=\"1000\" sh=\"500\" fbw=\"36\" fovx=\"90\" ds=\"v\" rd=\"0.25\"";
    const std::size_t at = text.find(expected);
    ASSERT_NE(at, std::string::npos) << text;
    // Searching on from just behind the first match finds the second device's element.
    EXPECT_NE(text.find(expected, at + 1), std::string::npos) << text;
}

TEST_F(WriterTest, ALongEqualisationTableIsReducedNotCut) {
    CqdShot* shot = AddPlainShot(db, 10, 10);
    // The table in the file has 256 entries and the reader drops what follows the 256th, so the
    // writer itself must bring the 65536 entries down to that number. The reloaded table has to
    // map each index to itself.
    auto table = std::make_unique<CqdEqualizationFunction>(65536, true, 0);
    shot->SetEqualizationFunction(std::move(table));
    ASSERT_FALSE(Write().empty());
    CqdDatabase reread;
    ASSERT_TRUE(reread.ReadProjectFile(CqdString(folder.File("out.qdm"))));
    const CqdEqualizationFunction& read = *reread.FindShot(shot->GetElementId())->GetEqualizationFunction();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(read[i], i);
}

// A save refused for one broken element names the element and the value to change, so that the
// user can mend it and save.
TEST_F(WriterTest, AFailedSaveLeavesTheOldFile) {
    const double nan = std::nan("");
    // Each row spoils one thing: the width, the missing camera frame, or whatever breakIt changes
    // once the shot is in the project. The cause is the complete message, so a change of wording
    // in the writer has to be repeated here.
    struct Row {
        int32_t width;
        bool cameraFrame;
        std::function<void(CqdDatabase&, CqdShot&)> breakIt;
        const char* cause;
    } rows[] = {
        {10, false, nullptr, "shot \"s\" has no camera for its first frame"},
        {-1, true, nullptr, "shot \"s\": its image size is -1 x 10; width and height must be above 0"},
        {10, true, [](CqdDatabase&, CqdShot& shot) { shot.GetCamera().SetFocal(0, 0); },
         "shot \"s\": its focal length is 0; it must be a number above 0"},
        {10, true, [nan](CqdDatabase&, CqdShot& shot) { shot.GetCamera().SetFocal(nan, 0); },
         "shot \"s\": its focal length is nan; it must be a number above 0"},
        {10, true, [nan](CqdDatabase&, CqdShot& shot) { shot.GetCamera().SetDistortion(nan, 0); },
         "shot \"s\": its distortion is nan; it must be a number"},
        {10, true,
         [nan](CqdDatabase&, CqdShot& shot) {
             shot.GetCamera().SetRotation(CqdMatrix33(nan, 0, 0, 0, 1, 0, 0, 0, 1), 0);
         },
         "shot \"s\": its rotation is nan; it must be a number"},
        {10, true,
         [](CqdDatabase& project, CqdShot&) {
             auto device = std::make_unique<CqdCameraDevice>();
             device->SetName(CqdString("rig"));
             device->SetFieldOfView(1, -5);
             project.AddCameraDevice(device);
         },
         "camera device \"rig\": its field of view is -5; it must be between 0 and 180 degrees"},
        {10, true,
         [nan](CqdDatabase& project, CqdShot&) {
             auto stitch = std::make_unique<CqdStitch>();
             stitch->SetName(CqdString("pano"));
             stitch->GetDistortion() = nan;
             project.AddStitch(stitch);
             // The stitch's distortion is written in the camera information, as
             // CameraInformationTellsWhatTheStitchFound shows. The device gives the broken value
             // an element to go into.
             auto device = std::make_unique<CqdCameraDevice>();
             project.AddCameraDevice(device);
         },
         "stitch \"pano\": its distortion is nan; it must be a number"},
    };
    for (const Row& row : rows) {
        CqdDatabase project;
        const std::string path = folder.File("old.qdm");
        WriteText(path, "old project");
        auto shot = std::make_unique<CqdShot>();
        shot->SetName(CqdString("s"));
        shot->SetImageSize(row.width, 10);
        if (row.cameraFrame) {
            shot->SetFrames(0, 0, 1);
            shot->ResetCameraFrames();
        }
        // Bound before AddShot receives the pointer, so that breakIt can still reach the shot
        // afterwards.
        CqdShot& added = *shot;
        project.AddShot(shot);
        // An empty function tests as false; in the first two rows the width or the missing camera
        // frame is already the whole defect.
        if (row.breakIt) row.breakIt(project, added);
        EXPECT_FALSE(project.WriteProjectFile(CqdString(path))) << row.cause;
        EXPECT_STREQ(project.GetFileError().GetMultiByte(), row.cause);
        // The refused save must not have opened the target for writing, which would have emptied
        // it.
        EXPECT_EQ(ReadAll(path), "old project");
        // No temporary is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    }
}

TEST_F(WriterTest, AMissingFolderIsNamed) {
    EXPECT_FALSE(db.WriteProjectFile(CqdString(folder.File("absent/p.qdm"))));
    // The system's error code reaches the caller unchanged, here for a folder that does not exist.
    EXPECT_EQ(db.GetFileErrorCode(), ENOENT);
}

TEST_F(WriterTest, AReadOnlyFileIsNotReplaced) {
    // Permission bits do not hold the superuser back, so under that account the save would succeed
    // and the test would say nothing.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    const std::string path = folder.File("locked.qdm");
    WriteText(path, "locked");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The folder itself is writable, so moving a new file over this one would work. The refusal
    // therefore has to come from the file's own mode.
    EXPECT_FALSE(db.WriteProjectFile(CqdString(path)));
    EXPECT_EQ(db.GetFileErrorCode(), EACCES);
    EXPECT_EQ(ReadAll(path), "locked");
}

// ---- round trip ----

namespace {

// A project with some of everything the format holds, mostly away from the defaults so that a
// dropped attribute shows after a round trip. Both images with a relative path and one with an
// absolute path occur, a short equalisation table, a shot without camera information, and marker
// 20 in two shots, which is allowed because marker ids are kept per shot.
const std::string kRichProject =
    Qdml(" v=\"1.1.0\" path=\"/p/rich.qdm\" app=\"Other 2.0\"",
         "<L i=\"1\" n=\"origin\" u=\"k\"><P x=\"0\" y=\"1\" z=\"2\"/><C r=\"10\" g=\"20\" b=\"30\"/></L>"
         "<L i=\"2\" u=\"a\"/><L i=\"3\"/><L i=\"4\"/><L i=\"5\"/><L i=\"6\"/>"
         "<RSYS i=\"1\" n=\"ref\" l0=\"1\"><RAXIS a=\"x\" l1=\"2\"/><RAXIS a=\"y\" l1=\"3\"/><RAXIS a=\"z\" l1=\"4\"/>"
         "<RAXIS a=\"x\" l1=\"5\" l2=\"6\"/></RSYS>"
         "<CINF i=\"2\" n=\"cam\" sw=\"1000\" sh=\"750\" fbs=\"c\" fbw=\"36\" fbh=\"24\" fovs=\"v\" fovx=\"61.9275\" "
         "ds=\"c\" rd=\"-0.012\" pps=\"k\" ppx=\"0.51\" ppy=\"0.48\"/>"
         "<SHOT i=\"3\" n=\"first\" ci=\"2\" w=\"1000\" h=\"750\" vup=\"r90cw\" z=\"2\" tf=\"0\" row=\"1.5\" col=\"2\">"
         "<CFRM fovx=\"61.9275\" rd=\"-0.012\" pr=\"1.01\" cf=\"1\" ppx=\"0.51\" ppy=\"0.48\"><T x=\"0.1\"/>"
         "<R x=\"10\" y=\"-20\" z=\"30\"/></CFRM>"
         "<IPLN k=\"pln\" img=\"img/first.jpg\" im=\"e\"><IFRM rl=\"2\"><M i=\"20\" x=\"12.25\" y=\"40.5\"/>"
         "<M i=\"21\" x=\"100\" y=\"200\"/></IFRM><IFRM><M i=\"22\" x=\"1\" y=\"2\" k=\"m\"/></IFRM>"
         "<LUT b=\"0.75\">0 1 2 3 5 8 13 21 34 55 89 144 233 255</LUT></IPLN></SHOT>"
         "<SHOT i=\"4\" n=\"second\" ci=\"2\" w=\"1000\" h=\"750\"><CFRM fovx=\"61.9275\">"
         "<R x=\"0.5\" y=\"45\" z=\"-1\"/></CFRM><IPLN k=\"cube\" img=\"/abs/cube.tif\">"
         "<IFRM f=\"l\"><M i=\"20\" x=\"3\" y=\"4\"/></IFRM></IPLN></SHOT>"
         "<SHOT i=\"5\" n=\"third\" w=\"640\" h=\"480\"><CFRM fovx=\"40\"/><IPLN img=\"c.jpg\"/></SHOT>"
         "<MOSAIC n=\"pano\" sl=\"3 4 5\"><STITCH s1=\"3\" s2=\"4\"/><STITCH s1=\"5\"/>"
         "<CFRM fovx=\"70\" rd=\"0.01\"><R x=\"1\" y=\"2\" z=\"3\"/></CFRM>"
         "<PAN pf=\"cyl\" if=\"tif\" path=\"out/pano\" fx=\"0\" cx=\"num\" w=\"4000\" h=\"1000\" cam=\"1\"/></MOSAIC>");

// Compares by looking up the entries of a in b, with the counts of shots and stitches checked
// first so that b holds no extra ones. A failed ASSERT leaves this function but not the calling
// test.
void ExpectSameDatabases(CqdDatabase& a, CqdDatabase& b) {
    ASSERT_EQ(a.GetShotIterator().GetCount(), b.GetShotIterator().GetCount());
    for (auto it = a.GetShotIterator(); !it.IsDone(); it.Next()) {
        CqdShot& x = *it.GetValue();
        CqdShot* y = b.FindShot(it.GetKey());
        ASSERT_NE(y, nullptr) << it.GetKey();
        EXPECT_STREQ(x.GetName().GetMultiByte(), y->GetName().GetMultiByte());
        EXPECT_EQ(x.GetWidth(), y->GetWidth());
        EXPECT_EQ(x.GetHeight(), y->GetHeight());
        EXPECT_EQ(x.GetViewUp(), y->GetViewUp());
        EXPECT_EQ(x.GetSourceKind(), y->GetSourceKind());
        EXPECT_EQ(x.GetFieldMode(), y->GetFieldMode());
        EXPECT_EQ(x.GetLevelCount(), y->GetLevelCount());
        EXPECT_EQ(x.GetStitchIndex(), y->GetStitchIndex());
        EXPECT_EQ(x.GetCamera().GetDeviceId(), y->GetCamera().GetDeviceId());
        CqdCameraParameters p, q;
        // Frame 0 alone is compared. The tolerances allow for the rounding of focal length to
        // field of view and of rotation to angles, which the file stores instead of the values in
        // memory.
        ASSERT_TRUE(x.GetCamera().GetParameters(p, 0));
        ASSERT_TRUE(y->GetCamera().GetParameters(q, 0));
        EXPECT_NEAR(p.focal, q.focal, 1e-9);
        EXPECT_NEAR(p.distortion, q.distortion, 1e-9);
        EXPECT_NEAR(p.aspect, q.aspect, 1e-9);
        EXPECT_NEAR(p.principalPointX, q.principalPointX, 1e-9);
        EXPECT_NEAR(p.principalPointY, q.principalPointY, 1e-9);
        EXPECT_EQ(p.cfFlag, q.cfFlag);
        EXPECT_NEAR(p.centre.x, q.centre.x, 1e-9);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(p.rotation(i, j), q.rotation(i, j), 1e-9);
        const CqdEqualizationFunction* s = x.GetEqualizationFunction();
        const CqdEqualizationFunction* t = y->GetEqualizationFunction();
        // Both shots must have a table or neither; after this, testing s alone is enough to read
        // both.
        ASSERT_EQ(s == nullptr, t == nullptr);
        if (s) {
            for (int i = 0; i < 256; ++i) EXPECT_EQ((*s)[i], (*t)[i]);
            EXPECT_EQ(x.GetCoefficient(), y->GetCoefficient());
        }
    }
    // Turns the markers of a project into text lines, so that a failure prints the differing
    // entries. Sets 0 and 4 and frames 0 to 5 are walked for each shot, and coordinates are
    // compared to six decimals, the precision of to_string.
    auto markersOf = [](CqdDatabase& db) {
        std::vector<std::string> list;
        CqdMarkerDatabase& markers = db.GetMarkerDatabase();
        markers.Sort();
        for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next())
            for (int set : {0, 4})
                for (int frame = 0; frame < 6; ++frame)
                    for (auto c = markers.GetCursor(set, frame, it.GetKey(), 0); c.IsValid(); c.Next())
                        list.push_back(std::to_string(set) + " " + std::to_string(frame) + " " +
                                       std::to_string(it.GetKey()) + " " + std::to_string(c.GetKey(kMarkerIdKey)) +
                                       " " + std::to_string(c.GetValue().x) + " " + std::to_string(c.GetValue().y));
        return list;
    };
    EXPECT_EQ(markersOf(a), markersOf(b));
    ASSERT_EQ(a.GetStitchIterator().GetCount(), b.GetStitchIterator().GetCount());
    for (auto it = a.GetStitchIterator(); !it.IsDone(); it.Next()) {
        CqdStitch& s = *it.GetValue();
        CqdStitch& t = *b.FindStitch(it.GetKey());
        // Links are compared exactly and members by number alone; the focal lengths and distortion
        // below get the same tolerance as the shots.
        EXPECT_EQ(s.GetLinks(), t.GetLinks());
        EXPECT_EQ(s.GetMembers().size(), t.GetMembers().size());
        EXPECT_NEAR(s.GetViewingCamera().focal, t.GetViewingCamera().focal, 1e-9);
        EXPECT_NEAR(s.GetFocal(), t.GetFocal(), 1e-9);
        EXPECT_NEAR(s.GetDistortion(), t.GetDistortion(), 1e-9);
    }
    for (auto it = a.GetCameraDeviceIterator(); !it.IsDone(); it.Next()) {
        CqdCameraDevice* d = b.FindCameraDevice(it.GetKey());
        ASSERT_NE(d, nullptr);
        EXPECT_NEAR(it.GetValue()->GetFieldOfView(), d->GetFieldOfView(), 1e-9);
        EXPECT_EQ(it.GetValue()->GetSensorWidth(), d->GetSensorWidth());
    }
    EXPECT_EQ(a.GetLocatorIterator().GetCount(), b.GetLocatorIterator().GetCount());
    EXPECT_EQ(a.GetMonoCalibrationManipIterator().GetCount(), b.GetMonoCalibrationManipIterator().GetCount());
    const CqdMerivaneRenderParams& p = a.GetRenderParams();
    const CqdMerivaneRenderParams& q = b.GetRenderParams();
    EXPECT_EQ(p.exportType, q.exportType);
    EXPECT_EQ(p.imageFormat, q.imageFormat);
    EXPECT_STREQ(p.outputDirectory.GetMultiByte(), q.outputDirectory.GetMultiByte());
    EXPECT_STREQ(p.outputName.GetMultiByte(), q.outputName.GetMultiByte());
    EXPECT_EQ(p.addExtension, q.addExtension);
    EXPECT_EQ(p.faceNaming, q.faceNaming);
    EXPECT_EQ(p.outputWidth, q.outputWidth);
    EXPECT_EQ(p.writeCameraFile, q.writeCameraFile);
}

}  // namespace

TEST_F(WriterTest, ReadWriteReadReproducesTheProject) {
    ASSERT_TRUE(Load(kRichProject));
    // Saved in the folder the file names, so relative paths keep their meaning.
    const std::string first = Write("rich.qdm");
    // Write gives an empty text when the save was refused, so the reason is printed here before
    // anything is compared.
    ASSERT_FALSE(first.empty()) << db.GetFileError().GetMultiByte();
    CqdDatabase reread;
    ASSERT_TRUE(reread.ReadProjectFile(CqdString(folder.File("rich.qdm"))));
    ExpectSameDatabases(db, reread);
    // ExpectSameDatabases compares just the number of locators and reference systems, so the
    // contents of one of each are checked here. The kind 1 comes from u="k".
    CqdLocator* origin = reread.FindLocator(0x05000001);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->GetKind(), 1);
    EXPECT_EQ(origin->GetColor(), CqdColor(10, 20, 30));
    EXPECT_EQ(origin->GetPosition().z, 2.0);
    int32_t locators[6];
    reread.FindMonoCalibrationManip(0x06000001)->GetLocators(locators);
    EXPECT_EQ(locators[5], 0x05000006);

    // The second save is the same bytes as the first.
    ASSERT_TRUE(reread.WriteProjectFile(CqdString(folder.File("rich.qdm"))));
    // Both saves use the same path on purpose: the root stores it, so another file name would
    // already change the bytes.
    EXPECT_EQ(ReadAll(folder.File("rich.qdm")), first);
}

// What the feature search gives a shot, its coarse points (set 0) and its fine points (set 4) under
// one range of ids, comes back from a save as it was, whatever the shot's level count.
TEST_F(WriterTest, CoarseAndFinePointsComeBackApart) {
    // The one-level rows are the delicate ones. Their coarse frame has no rl in the file, so the
    // reader must tell coarse from fine by the order of the frames, the rule tested in
    // ImageFramesWithoutLevelTellCoarseFromFinePoints.
    struct Row {
        const char* name;
        int32_t levels;
        bool cube;
        int coarse, fine;
    } rows[] = {
        {"one level", 1, false, 3, 4},        {"one level, no fine point", 1, false, 2, 0},
        {"three levels", 3, false, 3, 4},     {"one level, cube", 1, true, 2, 3},
        {"fine points only", 1, false, 0, 3},
    };
    for (const Row& row : rows) {
        CqdDatabase project;
        auto made = std::make_unique<CqdShot>();
        made->SetImageSize(320, 240);
        made->SetSourceKind(row.cube ? kCubeSource : kPlaneSource);
        made->SetFrames(0, row.cube ? 5 : 0, 1);
        made->ResetCameraFrames();
        made->SetLevelCount(row.levels);
        made->GetCamera().SetFocal(160, 0);  // a field of view of 90 degrees, which the file keeps exactly
        const int32_t shot = project.AddShot(made);
        // A point matched on another shot lies outside the range.
        project.AddMarkerWithId(CqdMarker(7, 8), 4, 0, shot, 0x100);
        // The value -1 means that no point has been added yet; first is then set once, by the
        // first point, while last follows each one.
        int32_t first = -1, last = -1;
        for (int i = 0; i < row.coarse + row.fine; ++i) {
            // The first points go to the coarse set and the rest to the fine set, so one unbroken
            // range of ids spans both. The quarter fractions are exact in binary, so flipping y at
            // height 240 loses nothing.
            const int32_t set = i < row.coarse ? 0 : 4;
            last = project.AddMarker(CqdMarker(10.5 + i, 20.25 + i), set, 0, shot);
            if (first == -1) first = last;
        }
        project.GetMarkerDatabase().SetShotIdRange(shot, first, last);
        const std::string path = folder.File("points.qdm");
        ASSERT_TRUE(project.WriteProjectFile(CqdString(path))) << row.name;
        CqdDatabase reread;
        ASSERT_TRUE(reread.ReadProjectFile(CqdString(path))) << row.name;
        ExpectSameDatabases(project, reread);
        int32_t readFirst = 0, readLast = 0;
        ASSERT_TRUE(reread.GetMarkerDatabase().GetShotIdRange(shot, readFirst, readLast)) << row.name;
        EXPECT_EQ(readFirst, first) << row.name;
        // The range must come back exactly. If the matched point 0x100 were counted into it, or a
        // point of the search left out, one end would move.
        EXPECT_EQ(readLast, last) << row.name;
        // The added 1 is the matched point. It lies in set 4, so even the row without fine points
        // has one entry there.
        EXPECT_EQ(reread.GetMarkerDatabase().GetCount(), 1 + row.coarse + row.fine) << row.name;
    }
}

// ---- the main kernel over real files ----

TEST(ProjectFileKernelTest, SaveAsThenLoadBringsTheProjectBack) {
    ScratchFolder folder;
    CqdKernel kernel;
    // The reference is used again after NewProject and Load, so the kernel must go on using the
    // same database object and refill it.
    CqdDatabase& db = *kernel.GetDatabase();
    AddPlainShot(db)->SetName(CqdString("first"));
    const CqdString path(folder.File("p.qdm"));
    ASSERT_TRUE(kernel.SaveAs(path));
    // Adding the shot had changed the project; a successful save clears the flag, and the load
    // further down must leave it clear too.
    EXPECT_FALSE(db.IsModified());
    kernel.NewProject();
    ASSERT_EQ(CountShots(db), 0);
    ASSERT_TRUE(kernel.Load(path));
    EXPECT_FALSE(db.IsModified());
    ASSERT_EQ(CountShots(db), 1);
    // The id is 0x01000001 once more, which also shows that NewProject resets the counters: with
    // the old count of 1 kept, the file's shot 1 would have become 0x01000002.
    EXPECT_STREQ(db.FindShot(0x01000001)->GetName().GetMultiByte(), "first");
}

}  // namespace
