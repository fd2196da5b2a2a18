/*
 * Checks how the kernel writes camera rig templates, binds them to numbered picture series and
 * saves a project as a template. Layout values are sent to the controls and applied, the template
 * is written, and ApplyTemplate then turns it into a project by counting up from the first
 * picture's name. The written files are parsed again on their own, and some are also run through
 * xmllint and loaded back into the kernel, so writer and reader are checked against each other.
 * Failures are judged by their exact message and by the files that must not appear or change. Each
 * series lives in a scratch folder, so its gaps are exactly those the test leaves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdPreferencesKernel.h"
#include "geometry/CqdRotation.h"
#include "kernels/CmvkKernel.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/CqdProjectFile.h"
#include "project/CqdShot.h"
#include "project/tests/ProjectTestSupport.h"
#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlParser.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlShot.h"
#include "qdml/QdmlEnumerations.h"

namespace {

namespace fs = std::filesystem;

class TemplateTest : public ::testing::Test {
protected:
    TemplateTest() {
        CmvRegisterDefaultMessages();
        kernel.NewProject();
    }

    // One row of `images` shots, written as a template by Create Template.
    std::string RigTemplate(int images, const std::string& name = "rig.qdt") {
        SendItem(kernel, 6000027, 1);
        SendInt(kernel, 6000033, images);
        // Commits the two edits. Without it the layout in force would keep its former values and
        // the template would have another number of shots.
        kernel.ApplyGroup(6000001);
        const std::string path = folder.File(name);
        EXPECT_TRUE(kernel.CreateTemplate(CqdString(path)));
        return path;
    }
    // ASSERT works here because the function returns nothing, but it leaves this helper alone: the
    // calling test goes on after a failed write.
    void Pictures(const std::string& prefix, int first, int last, int digits = 4, const std::string& suffix = ".tif") {
        for (int n = first; n <= last; ++n) {
            char number[32];
            // The star takes the width from `digits`: 1 with two digits gives "01". A number
            // longer than the width is written in full and not cut.
            std::snprintf(number, sizeof number, "%0*d", digits, n);
            ASSERT_TRUE(WriteImage(folder.File(prefix + number + suffix), 40, 30));
        }
    }
    // The image names the project's shots are bound to, in order.
    static std::vector<std::string> BoundImages(const CqdmlDocument& document) {
        std::vector<std::string> names;
        const CqdmlProject* project = document.GetProject();
        // A document without a project gives an empty list. Each shot, however, must have an image
        // plane, since it is used without a check.
        for (size_t i = 0; project && i < project->GetShotCount(); ++i)
            names.push_back(project->GetShot(i)->GetImagePlane()->GetImagePath());
        return names;
    }
    static std::vector<std::string> Series(const std::string& prefix, std::initializer_list<int> numbers,
                                           const std::string& suffix = ".tif") {
        std::vector<std::string> names;
        for (int n : numbers) {
            char number[32];
            std::snprintf(number, sizeof number, "%04d", n);
            names.push_back(prefix + number + suffix);
        }
        return names;
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The empty braces make the end iterator. A file that cannot be opened reads as an empty
        // string, so comparisons need another check that the file exists.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Parse(const std::string& path, CqdmlDocument& document) {
        CqdmlParser parser;
        // A well-formed file without a project counts as a failure, which lets callers use
        // GetProject() without a check for null.
        return parser.Parse(path, document) && document.GetProject();
    }

    ScratchFolder folder;
    CqdPreferencesKernel preferences;
    CmvkKernel kernel{&preferences};
};

TEST_F(TemplateTest, CreateTemplateWithTheDefaultsWritesOneShotOfA40MillimetreLens) {
    const std::string path = folder.File("default.qdt");
    ASSERT_TRUE(kernel.CreateTemplate(CqdString(path)));
    CqdmlDocument document;
    ASSERT_TRUE(Parse(path, document));
    const CqdmlProject& project = *document.GetProject();
    EXPECT_EQ(project.GetVersion(), "1.1.0");
    EXPECT_EQ(project.GetPath(), path);
    ASSERT_EQ(project.GetCameraInfoCount(), 1u);
    const CqdmlCameraInfo& info = *project.GetCameraInfo(0);
    EXPECT_EQ(info.GetFilmBackWidth(), 36);
    // The film back takes the shape of the default 640 x 480 picture: 36 * 480 / 640 = 27.
    EXPECT_DOUBLE_EQ(info.GetFilmBackHeight(), 27);
    EXPECT_EQ(info.GetImageWidth(), 640u);
    EXPECT_EQ(info.GetImageHeight(), 480u);
    // 0.45 is half the 36 mm film back over the 40 mm focal length, 18 / 40.
    EXPECT_NEAR(info.GetFovX(), 2 * std::atan(0.45) * kRadiansToDegrees, 1e-4);  // six digits written
    // The same angle as a plain number, so that a mistake in the formula above cannot hide one in
    // the template.
    EXPECT_NEAR(info.GetFovX(), 48.46, 5e-3);
    ASSERT_EQ(project.GetShotCount(), 1u);
    // A template has no pictures yet, so its shots carry numbered placeholder names that start at
    // 1.
    EXPECT_EQ(project.GetShot(0)->GetImagePlane()->GetImagePath(), "image_001");
    ASSERT_NE(project.GetMosaic(), nullptr);
    EXPECT_NEAR(project.GetMosaic()->GetCameraFrame()->GetFovX(), 53.30, 5e-3);
    EXPECT_EQ(project.GetMosaic()->GetShotIdCount(), 1u);
    // xmllint prints nothing for a good file, and the echo runs only when it succeeds. No schema
    // or DTD check is asked for, so "valid" here means well-formed.
    EXPECT_EQ(ToolOutput("xmllint --noout '" + path + "' && echo valid"), "valid\n");

    // Loaded back through the project reader: no version question, the device keeps Initialized
    // and Fixed where they were written, and the shot looks down the rig's axis.
    KernelNotifierLog log({1000003});
    ASSERT_TRUE(kernel.Load(CqdString(path)));
    EXPECT_EQ(log.Count(1000003), 0);
    CqdDatabase* db = kernel.GetDatabase();
    const CqdCameraDevice* device = db->FindCameraDevice(-1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetFilmBackState(), 1);
    EXPECT_EQ(device->GetFieldOfViewState(), 2);
    EXPECT_EQ(device->GetDistortionState(), 2);
    // The states are compared one by one because they differ within the same device; a reader that
    // set them all alike would fail here.
    EXPECT_EQ(device->GetPrincipalPointState(), 0);
    const CqdMatrix33 rotation = db->FindShot(-1)->GetCamera().GetFirstRotation();
    // Looking down the rig's axis means the identity matrix: ones on the diagonal and zeros
    // elsewhere.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rotation(i, j), i == j ? 1 : 0, 1e-12);
}

TEST_F(TemplateTest, ThreeRowsOfEightTwelveAndEightGiveTwentyEightShotsPannedAroundTheRig) {
    SendItem(kernel, 6000027, 3);
    const int counts[3] = {8, 12, 8};
    const double tilts[3] = {30, 0, -30};
    for (int row = 0; row < 3; ++row) {
        // The ids of one kind of value follow each other row by row, so the row number is simply
        // added to the id of the first row.
        SendInt(kernel, 6000033 + row, counts[row]);
        SendDouble(kernel, 6000040 + row, tilts[row]);
    }
    SendItem(kernel, 6000031, 1);  // 90° CW
    kernel.ApplyGroup(6000001);
    const std::string path = folder.File("rows.qdt");
    ASSERT_TRUE(kernel.CreateTemplate(CqdString(path)));
    CqdmlDocument document;
    ASSERT_TRUE(Parse(path, document));
    const CqdmlProject& project = *document.GetProject();
    ASSERT_EQ(project.GetShotCount(), 28u);
    EXPECT_EQ(project.GetMosaic()->GetShotIdCount(), 28u);
    // Runs on across the rows, since ids and image names are numbered through the whole rig: the
    // first shot of the second row is number 9.
    int shot = 0;
    for (int row = 0; row < 3; ++row) {
        for (int j = 0; j < counts[row]; ++j, ++shot) {
            const CqdmlShot& element = *project.GetShot(size_t(shot));
            EXPECT_EQ(element.GetId(), uint32_t(shot + 1));
            char name[32];
            std::snprintf(name, sizeof name, "image_%03d", shot + 1);
            EXPECT_EQ(element.GetImagePlane()->GetImagePath(), name);
            // Left to right: the pan of image j is -j * 360 / n degrees.
            const double pan = -j * 360.0 / counts[row];
            // The picture's quarter turn, the tilt and the pan are multiplied in this order.
            // Another order gives other rotations as soon as the tilt is not 0, which is why two
            // of the three rows are tilted.
            const CqdMatrix33 expected =
                Matrix33Multiply(Matrix33Multiply(RotationAboutZ(-90 * kDegreesToRadians),
                                                  RotationAboutX(-tilts[row] * kDegreesToRadians)),
                                 RotationAboutY(pan * kDegreesToRadians));
            const CqdmlRotation* r = element.GetCameraFrame(0)->GetRotation();
            ASSERT_NE(r, nullptr);
            // Matrices are compared and not angles, because different sets of three angles can
            // describe the same rotation.
            const CqdMatrix33 read = RotationFromProjectAngles(r->GetX(), r->GetY(), r->GetZ());
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    EXPECT_NEAR(read(a, b), expected(a, b), 1e-5) << shot;  // angles are written to 6 digits
        }
    }
    EXPECT_EQ(ToolOutput("xmllint --noout '" + path + "' && echo valid"), "valid\n");
    ASSERT_TRUE(kernel.Load(CqdString(path)));
    EXPECT_EQ(kernel.GetDatabase()->GetShotIterator().GetCount(), 28);
}

TEST_F(TemplateTest, ApplyingBindsTheSeriesInOrderAndSkipsMissingNumbers) {
    const std::string rig = RigTemplate(12);
    struct Case {
        const char* name;
        // The numbers that have a file. The series starts at 101, and a shot whose number is
        // missing tries the next ones, up to six numbers in all.
        std::vector<int> present;
        // Five missing numbers in a row are passed over: after 101 the second shot tries 102 to
        // 106 and takes 107. With six missing, 102 to 107 all fail and no project is written.
        bool written;
        // A skipped number shifts all later shots by one: without 0104, shot 4 takes 0105 and the
        // twelfth shot needs 0113. If the series ends at 0112, that shot tries 0113 to 0118 and
        // fails.
        std::vector<std::string> bound;
        // The message names the range that was tried for the failing shot and any numbers skipped
        // before it, since the real gap may lie much earlier than the shot that ran out of
        // pictures.
        std::string reason = "";  // under the message of a failure
    } cases[] = {
        {"the whole series",
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112},
         true,
         Series("IMG_", {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112})},
        {"0104 missing shifts the later shots",
         {101, 102, 103, 105, 106, 107, 108, 109, 110, 111, 112, 113},
         true,
         Series("IMG_", {101, 102, 103, 105, 106, 107, 108, 109, 110, 111, 112, 113})},
        {"0104 missing and the series ends at 0112",
         {101, 102, 103, 105, 106, 107, 108, 109, 110, 111, 112},
         false,
         {},
         "shot 12 of 12 has no picture: IMG_0113.tif to IMG_0118.tif cannot be opened "
         "(IMG_0113.tif: No such file or directory); IMG_0104.tif was skipped (No such file or directory), "
         "and every later shot took the next picture"},
        {"six missing before a shot",
         {101, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118},
         false,
         {},
         "shot 2 of 12 has no picture: IMG_0102.tif to IMG_0107.tif cannot be opened "
         "(IMG_0102.tif: No such file or directory)"},
        {"five missing are skipped",
         {101, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},
         true,
         Series("IMG_", {101, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, or the pictures of an earlier case would fill the gaps of
        // this one.
        ScratchFolder series;
        for (int n : c.present) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.tif", n);
            ASSERT_TRUE(WriteImage((series.Path() / name).string(), 40, 30));
        }
        const std::string project = (series.Path() / "new.qdm").string();
        KernelNotifierLog log({1000003});
        const bool applied = kernel.ApplyTemplate(CqdString(rig), CqdString(project),
                                                  CqdString((series.Path() / "IMG_0101.tif").string()));
        EXPECT_EQ(applied, c.written);
        // The project must not exist at all after a failure; a half-bound one could be mistaken
        // for a result.
        EXPECT_EQ(fs::exists(project), c.written);
        if (!c.written) {
            EXPECT_EQ(log.Texts(1000003),
                      std::vector<std::string>{"Image missing or not enough images to use template.\n" + c.reason});
            // There is no project to look into after a failure, and the rest of the loop would
            // stop at the parser.
            continue;
        }
        EXPECT_EQ(log.Count(1000003), 0);
        CqdmlDocument document;
        ASSERT_TRUE(Parse(project, document));
        // Names relative to the project file, sizes of the series' first image.
        EXPECT_EQ(BoundImages(document), c.bound);
        // The template says 640 x 480. The pictures are 40 x 30, so finding 40 shows that the
        // template's size was replaced.
        EXPECT_EQ(document.GetProject()->GetShot(0)->GetWidth(), 40u);
        EXPECT_EQ(document.GetProject()->GetCameraInfo(0)->GetImageHeight(), 30u);
        ASSERT_EQ(document.GetProject()->GetMosaic()->GetStitchingCount(), 1u);
        EXPECT_EQ(document.GetProject()->GetMosaic()->GetStitching(0)->GetFirstShotId(), 1u);
        EXPECT_EQ(ToolOutput("xmllint --noout '" + project + "' && echo valid"), "valid\n");
        // The project loads with every image found.
        ASSERT_TRUE(kernel.Load(CqdString(project)));
        CqdDatabase* db = kernel.GetDatabase();
        EXPECT_EQ(db->GetShotIterator().GetCount(), 12);
        // The project file holds bare file names, so each picture is found only if they are
        // resolved against the project's own folder.
        for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
            EXPECT_NE(it.GetValue()->GetImage(-1), nullptr) << it.GetValue()->GetPattern().ToUtf8();
    }
}

// A number whose file is there but cannot be read is no gap in the series: the shot keeps that
// file, for the run to say why its picture is left out, and the later shots keep their own.
TEST_F(TemplateTest, AFileThatCannotBeReadKeepsItsPlaceInTheSeries) {
    const std::string rig = RigTemplate(4);
    struct Case {
        const char* name;
        // Turns a good picture into one that is there but cannot be read. It is called after the
        // whole series was written.
        std::function<void(const fs::path&)> spoil;
        bool heldToPermissions;  // permissions do not stop the superuser
    } cases[] = {
        {"a folder named as the picture",
         [](const fs::path& path) {
             // The picture has to go first, because a folder cannot be created under the name of
             // an existing file.
             fs::remove(path);
             fs::create_directory(path);
         },
         false},
        {"a picture nobody may read", [](const fs::path& path) { ::chmod(path.c_str(), 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The superuser can still read a file with mode 0, so the picture would not be spoiled and
        // the case would prove nothing.
        if (c.heldToPermissions && geteuid() == 0) continue;
        ScratchFolder series;
        // Five pictures for four shots. If the third were taken for a gap, the shots would be
        // bound to 1, 2, 4 and 5; the spare fifth lets that mistake show in the names and not as a
        // lack of pictures.
        for (int n = 1; n <= 5; ++n)
            ASSERT_TRUE(WriteImage((series.Path() / ("IMG_000" + std::to_string(n) + ".tif")).string(), 40, 30));
        c.spoil(series.Path() / "IMG_0003.tif");
        const std::string project = (series.Path() / "new.qdm").string();
        ASSERT_TRUE(kernel.ApplyTemplate(CqdString(rig), CqdString(project),
                                         CqdString((series.Path() / "IMG_0001.tif").string())));
        CqdmlDocument document;
        ASSERT_TRUE(Parse(project, document));
        EXPECT_EQ(BoundImages(document), Series("IMG_", {1, 2, 3, 4}));
    }
}

// A series may mix landscape and portrait shots, and smaller copies: every shot keeps the shape
// of its own picture, and its lens is the template's, scaled with the picture's longer side.
TEST_F(TemplateTest, EachShotKeepsItsOwnPictureAndTheTemplatesLens) {
    const std::string rig = RigTemplate(3);
    CqdmlDocument made;
    ASSERT_TRUE(Parse(rig, made));
    // The angle is read back from the written template, so its rounding to six digits is already
    // in the expected focal.
    const double fov = made.GetProject()->GetShot(0)->GetCameraFrame(0)->GetFovX();
    // Half the width over the tangent of half the angle. M_PI / 360 halves the angle and turns it
    // into radians in one step; with the default lens this gives 320 / 0.45, about 711 pixels.
    const double focal = 320 / std::tan(fov * M_PI / 360);  // the template's 640 pixels wide
    struct Picture {
        int width, height;
        // The two small pictures both have a longer side of 320, half of 640, and so half the
        // focal. For the portrait one the longer side is its height; scaling by its width of 240
        // would give 0.375 instead.
        double focal;  // the shot's, in its own pixels
    } const pictures[] = {{640, 480, focal}, {240, 320, focal / 2}, {320, 240, focal / 2}};
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(
            WriteImage(folder.File("IMG_000" + std::to_string(n + 1) + ".tif"), pictures[n].width, pictures[n].height));
    const std::string project = folder.File("mixed.qdm");
    ASSERT_TRUE(kernel.ApplyTemplate(CqdString(rig), CqdString(project), CqdString(folder.File("IMG_0001.tif"))));
    ASSERT_TRUE(kernel.Load(CqdString(project)));
    CqdDatabase* db = kernel.GetDatabase();
    int n = 0;
    for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next(), ++n) {
        SCOPED_TRACE(n);
        // Stops before the index runs past the three pictures if the project holds more shots than
        // expected.
        ASSERT_LT(n, 3);
        CqdShot& shot = *it.GetValue();
        EXPECT_EQ(shot.GetWidth(), pictures[n].width);
        EXPECT_EQ(shot.GetHeight(), pictures[n].height);
        // The tolerance is a thousandth of the template's focal, about 0.7 pixels.
        EXPECT_NEAR(shot.GetCamera().GetFirstFocal(), pictures[n].focal, 1e-3 * focal);
    }
    // Without this, a project with too few shots would pass, as the loop would simply end early.
    EXPECT_EQ(n, 3);
}

TEST_F(TemplateTest, ImageNamesAreBuiltFromTheDigitRunNeverFromTheNameAsAFormat) {
    const std::string rig = RigTemplate(3);
    struct Case {
        const char* first;
        // The last run of digits is counted up, so the 50 in "50%_001" stays as it is. Leading
        // zeros keep the width, 099 becomes 100, and a run without them may grow, 9 becomes 10. A
        // name without digits is used again for each shot. Characters such as % and * must come
        // through unchanged.
        std::vector<std::string> files;
    } cases[] = {
        {"50%_001.tif", {"50%_001.tif", "50%_002.tif", "50%_003.tif"}},
        {"a#b*%s_7.tif", {"a#b*%s_7.tif", "a#b*%s_8.tif", "a#b*%s_9.tif"}},
        {"pano_9.tif", {"pano_9.tif", "pano_10.tif", "pano_11.tif"}},
        {"run_099.tif", {"run_099.tif", "run_100.tif", "run_101.tif"}},
        {"photo.tif", {"photo.tif", "photo.tif", "photo.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ScratchFolder series;
        for (const std::string& file : c.files) ASSERT_TRUE(WriteImage((series.Path() / file).string(), 40, 30));
        const std::string project = (series.Path() / "p.qdm").string();
        ASSERT_TRUE(
            kernel.ApplyTemplate(CqdString(rig), CqdString(project), CqdString((series.Path() / c.first).string())));
        CqdmlDocument document;
        ASSERT_TRUE(Parse(project, document));
        EXPECT_EQ(BoundImages(document), c.files);
    }
    // A digit run too long for a number cannot be a series.
    KernelNotifierLog log({1000003});
    // Twenty nines are more than a 64-bit integer can hold. This is told with the general message
    // and not as a missing image.
    EXPECT_FALSE(kernel.ApplyTemplate(CqdString(rig), CqdString(folder.File("x.qdm")),
                                      CqdString(folder.File("img_99999999999999999999.tif"))));
    EXPECT_EQ(log.Texts(1000003), std::vector<std::string>{"Error when applying template."});
}

// Each failure says why where it can, as a project that cannot be loaded does: the template that
// cannot be read by the line and what is wrong there, the project that cannot be written by the
// writer's reason. The kernel keeps the text it showed as its last error.
TEST_F(TemplateTest, BadTemplatesAndUnwritableProjectsFailWithoutAFile) {
    const std::string rig = RigTemplate(2);
    Pictures("s_", 1, 2, 2);
    const std::string first = folder.File("s_01.tif");
    const std::string notXml = folder.File("broken.qdt");
    std::ofstream(notXml) << "<QDML v=\"1.1.0\">\n<SHOT i=\"1\">\n  <IPLN img=\"a.tif\"/>\n</QDML>\n";
    const std::string otherRoot = folder.File("other.qdt");
    // Well-formed XML with another root, so the parser itself has nothing to complain about and
    // the root has to be checked separately.
    std::ofstream(otherRoot) << "<?xml version=\"1.0\"?><OTHER/>";
    const std::string blocker = folder.File("file");
    // An ordinary file is used as if it were a folder below. The system refuses that to every
    // user, the superuser included, unlike a folder that is merely write-protected.
    std::ofstream(blocker) << "x";
    const std::string rigBefore = Contents(rig);
    struct Case {
        const char* name;
        std::string templ, project;
        std::string reason;  // on the line after "Error when applying template."; none when empty
    } cases[] = {
        {"a missing template", folder.File("none.qdt"), folder.File("a.qdm"),
         "none.qdt: the file cannot be read: Cannot open " + folder.File("none.qdt") + ": No such file or directory"},
        {"a template that is not well-formed", notXml, folder.File("b.qdm"),
         "broken.qdt: the file cannot be read: line 4: expected end of tag 'SHOT'"},
        {"a template without a QDML root", otherRoot, folder.File("c.qdm"),
         "other.qdt: the file is not a project file"},
        {"a picture given as the template", first, folder.File("p.qdm"), "s_01.tif: the file is not a project file"},
        {"the project over its own template", rig, rig, ""},
        {"a project in a folder that cannot be made", rig, blocker + "/d.qdm",
         "Cannot create a temporary file beside " + blocker + "/d.qdm: Not a directory"},
        {"the project over a picture of the series", rig, folder.File("s_02.tif"),
         "s_02.tif: the project would be written over a picture of the series"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases name a file that is already there, the template and a picture of the series.
        // For these the test is that the content stays, not that the file is absent.
        const bool existed = fs::exists(c.project);
        const std::string before = existed ? Contents(c.project) : std::string();
        KernelNotifierLog log({1000003});
        // Otherwise the text of the previous case could still be there and hide that this one set
        // none.
        kernel.ClearLastError();
        EXPECT_FALSE(kernel.ApplyTemplate(CqdString(c.templ), CqdString(c.project), CqdString(first)));
        const std::string text = "Error when applying template." + (c.reason.empty() ? "" : "\n" + c.reason);
        EXPECT_EQ(log.Texts(1000003), std::vector<std::string>{text});
        EXPECT_EQ(kernel.GetLastError(), text);
        // Nothing is written: no new project, and a file that was there keeps its content.
        EXPECT_EQ(fs::exists(c.project), existed);
        if (existed) {
            EXPECT_EQ(Contents(c.project), before);
        }
    }
    EXPECT_EQ(Contents(rig), rigBefore);
    if (geteuid() != 0) {
        // Permissions do not stop the superuser, so this case runs only for other users.
        const fs::path locked = folder.Path() / "locked";
        // Read and search permission are left but writing is not, so the folder can be looked into
        // while neither a project nor a temporary file can be made in it.
        fs::create_directory(locked);
        ::chmod(locked.c_str(), 0555);
        // EXPECT and not ASSERT, so that the permissions are given back below even when the check
        // fails.
        EXPECT_FALSE(kernel.ApplyTemplate(CqdString(rig), CqdString((locked / "e.qdm").string()), CqdString(first)));
        // An empty folder rules out a leftover temporary file as well as the project, since the
        // writer puts its temporary file beside the target.
        EXPECT_TRUE(fs::is_empty(locked));
        ::chmod(locked.c_str(), 0755);
    }
}

// Create Template is given its file after the layout was checked: a file that cannot be written
// there is told with the writer's reason, never passed over in silence.
TEST_F(TemplateTest, CreateTemplateWhereNoFileCanBeWrittenSaysWhy) {
    const std::string blocker = folder.File("file");
    std::ofstream(blocker) << "x";
    struct Case {
        const char* name;
        std::string path;
        // The template is named without its folder, and the writer's reason then gives the full
        // path it tried.
        std::string text;
    } cases[] = {
        {"a folder that is a file", blocker + "/rig.qdt",
         "rig.qdt could not be saved: Cannot create a temporary file beside " + blocker + "/rig.qdt: Not a directory"},
        {"a folder that is not there", folder.File("none") + "/rig.qdt",
         "rig.qdt could not be saved: Cannot create a temporary file beside " + folder.File("none") +
             "/rig.qdt: No such file or directory"},
    };
    // The layout is made valid first, so that the path is the one thing that can fail.
    SendItem(kernel, 6000027, 1);
    SendInt(kernel, 6000033, 6);
    kernel.ApplyGroup(6000001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KernelNotifierLog log({1000003});
        // Both cases start without a last error, so the text compared below must come from the
        // call under test.
        kernel.ClearLastError();
        EXPECT_FALSE(kernel.CreateTemplate(CqdString(c.path)));
        EXPECT_EQ(log.Texts(1000003), std::vector<std::string>{c.text});
        EXPECT_EQ(kernel.GetLastError(), c.text);
        EXPECT_FALSE(fs::exists(c.path));
    }
}

TEST_F(TemplateTest, WithoutAnImageSizeNoProjectIsWritten) {
    const std::string rig = RigTemplate(2);
    // Only s_02 is a real picture. The size has to come from the first file of the series, and a
    // good second picture must not stand in for it.
    Pictures("s_", 2, 2, 2);
    // The first file of the series is there but is no picture, and no project gives a size.
    std::ofstream(folder.File("s_01.tif")) << "not a picture";
    struct Case {
        const char* name;
        std::string image;
        // The two reasons keep a file that is there but is no picture apart from one that cannot
        // be opened. An empty path has no file to name, so the message stands alone.
        std::string reason;  // on the line after the message; none when empty
    } cases[] = {
        {"an image that cannot be read", folder.File("s_01.tif"), "s_01.tif: no loader recognises the file's format"},
        {"an image that is not there", folder.File("t_01.tif"),
         "t_01.tif: the file cannot be opened: No such file or directory"},
        {"no image", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share this path, which works because none of them may create the file.
        const std::string project = folder.File("p.qdm");
        KernelNotifierLog log({1000003});
        EXPECT_FALSE(kernel.ApplyTemplate(CqdString(rig), CqdString(project), CqdString(c.image)));
        EXPECT_EQ(log.Texts(1000003), std::vector<std::string>{"Image missing or not enough images to use template." +
                                                               (c.reason.empty() ? "" : "\n" + c.reason)});
        EXPECT_FALSE(fs::exists(project));
    }
}

TEST_F(TemplateTest, SaveAsTemplateKeepsTheProjectAndLeavesNoTemporaryFile) {
    const fs::path temporary = folder.Path() / "tmp";
    fs::create_directory(temporary);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied before setenv runs, since the string getenv points to may change with it. Afterwards
    // the old pointer is used only to tell whether the variable was set.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    // Sends temporary files to an empty folder of the test's own, where anything left behind can
    // be seen.
    setenv("TMPDIR", temporary.c_str(), 1);

    Pictures("p_", 1, 2, 2);
    kernel.AddImageFiles({CqdString(folder.File("p_01.tif")), CqdString(folder.File("p_02.tif"))}, 0, false);
    const std::string projectPath = folder.File("project.qdm");
    ASSERT_TRUE(kernel.SaveAs(CqdString(projectPath)));
    // Saving as a template is then tried on a project without unsaved changes.
    kernel.GetDatabase()->SetModified(false);
    const std::string templatePath = folder.File("saved.qdt");
    EXPECT_TRUE(kernel.SaveAsTemplate(CqdString(templatePath)));
    // Unlike SaveAs, this must not make the template the current project, or the next save would
    // go into the template.
    EXPECT_EQ(kernel.GetProjectName().ToUtf8(), projectPath);
    EXPECT_TRUE(fs::is_empty(temporary));
    CqdmlDocument document;
    ASSERT_TRUE(Parse(templatePath, document));
    // The picture names are emptied, but the shots and their sizes stay, so the template can be
    // bound to another series.
    EXPECT_EQ(BoundImages(document), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(document.GetProject()->GetShot(1)->GetWidth(), 40u);
    EXPECT_EQ(kernel.GetDatabase()->GetShotIterator().GetCount(), 2);

    // Over the project itself: refused, and the project file stays as it was.
    const std::string before = Contents(projectPath);
    KernelNotifierLog log({1000003});
    EXPECT_FALSE(kernel.SaveAsTemplate(CqdString(projectPath)));
    EXPECT_EQ(log.Texts(1000003), std::vector<std::string>{"Error when applying template."});
    EXPECT_EQ(Contents(projectPath), before);
    EXPECT_TRUE(fs::is_empty(temporary));

    // A variable that was not set has to be removed again: setting it to an empty string would not
    // be the same for the tests that follow.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
