#include "ControlPointCheck.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "geometry/CqdCameraParameters.h"
#include "geometry/CqdDisto1Camera.h"
#include "geometry/CqdRotation.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "stitch/CmvWarper.h"

namespace {

constexpr double kDegree = M_PI / 180.0;
constexpr int kWidth = 1200, kHeight = 900;
constexpr double kFocal = 900;

class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mv_cpcheck_XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ImageName(int k) { return "shot_" + std::to_string(k + 1) + ".jpg"; }

// An open row of six shots 35 degrees apart, each a little off the level, through one lens.
std::vector<CqdCameraParameters> RowOfSix(double distortion) {
    std::vector<CqdCameraParameters> cameras;
    for (int k = 0; k < 6; ++k) {
        CqdCameraParameters c;
        c.focal = kFocal;
        c.distortion = distortion;
        c.principalPointX = kWidth / 2.0;
        c.principalPointY = kHeight / 2.0;
        c.rotation = Matrix33Multiply(
            RotationAboutZ((k % 3 - 1) * kDegree),
            Matrix33Multiply(RotationAboutX((k % 2 ? 2 : -1.5) * kDegree), RotationAboutY(35.0 * k * kDegree)));
        cameras.push_back(c);
    }
    return cameras;
}

// Control points made from the truth: a grid over each shot, carried into every later shot that
// sees it.
std::vector<PeerControlPoint> TruePoints(const std::vector<CqdCameraParameters>& cameras) {
    std::vector<PeerControlPoint> points;
    for (size_t a = 0; a < cameras.size(); ++a)
        for (size_t b = a + 1; b < cameras.size(); ++b) {
            const CqdDisto1Camera ca = cameras[a].ToDisto1Camera(), cb = cameras[b].ToDisto1Camera();
            for (int y = 30; y < kHeight; y += 60)
                for (int x = 30; x < kWidth; x += 60) {
                    CqdVect2<double> q;
                    if (ShotPixelOfDirection(cb, CameraPixelToWorldRay(ca, {double(x), double(y)}), q) && q.x >= 0 &&
                        q.y >= 0 && q.x <= kWidth - 1 && q.y <= kHeight - 1)
                        points.push_back({int(a), int(b), {double(x), double(y)}, q});
                }
        }
    return points;
}

// A peer project of the cameras (no distortion: the peer's polynomial is not our lens) and the
// points.
void WritePeerProject(const std::string& path, const std::vector<CqdCameraParameters>& cameras,
                      const std::vector<PeerControlPoint>& points) {
    std::ofstream out(path);
    out.precision(15);
    out << "p f2 w3600 h1800 v360 n\"TIFF_m\"\nm i0\n";
    for (size_t k = 0; k < cameras.size(); ++k) {
        double yaw, pitch, roll;
        PeerAnglesFromRotation(cameras[k].rotation, yaw, pitch, roll);
        out << "i w" << kWidth << " h" << kHeight << " f0 v"
            << 2 * std::atan(kWidth / 2.0 / cameras[k].focal) / kDegree
            // The peer's centre lies at (w - 1) / 2 + d: onto our principal point w / 2.
            << " a0 b0 c0 d0.5 e0.5 Ra0 Eev0 r" << roll << " p" << pitch << " y" << yaw << " TrX0 Vm5 n\""
            << ImageName(int(k)) << "\"\n";
    }
    for (const PeerControlPoint& p : points)
        out << "c n" << p.imageA << " N" << p.imageB << " x" << p.first.x << " y" << p.first.y << " X" << p.second.x
            << " Y" << p.second.y << " t0\n";
}

// Our saved project of the cameras: the shots of each group in `groups` (indices of cameras)
// stitched and linked in a chain, the others in the stitch but not stitched.
bool WriteOurProject(const std::string& path, const std::vector<CqdCameraParameters>& cameras,
                     const std::vector<std::vector<int>>& groups) {
    CqdDatabase database;
    auto device = std::make_unique<CqdCameraDevice>();
    device->SetFilmBack(2, 36.0, 27.0);
    device->SetFieldOfView(1, 2 * std::atan(kWidth / 2.0 / cameras[0].focal) / kDegree);
    device->SetDistortion(1, cameras[0].distortion);
    device->SetSensorSize(kWidth, kHeight);
    const int32_t deviceId = database.AddCameraDevice(device);
    auto stitch = std::make_unique<CqdStitch>();
    stitch->GetFocal() = cameras[0].focal;
    stitch->GetDistortion() = cameras[0].distortion;
    std::vector<int32_t> ids;
    for (size_t k = 0; k < cameras.size(); ++k) {
        auto shot = std::make_unique<CqdShot>();
        // The files are not there: the shot keeps the size it is given.
        shot->SetImageSource(CqdString("/no/such/folder/" + ImageName(int(k))), kPlaneSource, 0, 0, 1);
        shot->SetImageSize(kWidth, kHeight);
        shot->ResetCameraFrames();
        shot->GetCamera().SetParameters(cameras[k], 0);
        shot->GetCamera().SetDeviceId(deviceId);
        CqdShot* added = shot.get();
        ids.push_back(database.AddShot(shot));
        stitch->AddShot(added);
    }
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].size(); ++i) {
            database.FindShot(ids[size_t(groups[g][i])])->SetStitchIndex(int32_t(g + 1));
            if (i == 0) continue;
            stitch->SetLink(ids[size_t(groups[g][i - 1])], ids[size_t(groups[g][i])], true);
            stitch->SetLink(ids[size_t(groups[g][i])], ids[size_t(groups[g][i - 1])], true);
        }
    stitch->GetViewingCamera() = cameras[0];
    database.SetSelection(database.AddStitch(stitch));
    return database.WriteProjectFile(CqdString(path));
}

// The measure on cameras whose errors are known: control points made from the truth lie where
// they belong under the truth, read back from our project file or the peer's; a shot turned by a
// tenth of a degree moves its points f·tan(0.1°) in its two pairs and no others, as the measure
// pair by pair shows too; shots a solution did not place, or placed apart from the largest group,
// count in no point.
TEST(ControlPointCheck, MeasuresSolutionsWithKnownErrors) {
    const double tenth = kFocal * std::tan(0.1 * kDegree);
    struct Case {
        const char* name;
        bool ours;
        std::function<void(std::vector<CqdCameraParameters>&, std::vector<PeerControlPoint>&)> edit;
        std::vector<std::vector<int>> groups;  // ours: the stitched groups
        int placed;
        int leftOut;        // a shot whose points do not count (-1: none)
        int turned;         // the shot turned a tenth of a degree (-1: none)
        int leftOutBefore;  // ... and every shot before this one
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5};
    auto none = [](std::vector<CqdCameraParameters>&, std::vector<PeerControlPoint>&) {};
    auto turnThird = [](std::vector<CqdCameraParameters>& cameras, std::vector<PeerControlPoint>&) {
        cameras[2].rotation = Matrix33Multiply(RotationAboutX(0.1 * kDegree), cameras[2].rotation);
    };
    auto isolateLast = [](std::vector<CqdCameraParameters>&, std::vector<PeerControlPoint>& points) {
        std::erase_if(points, [](const PeerControlPoint& p) { return p.imageA == 5 || p.imageB == 5; });
    };
    const Case cases[] = {
        {"our project of the truth", true, none, {all}, 6, -1, -1, 0},
        {"our project, the third shot a tenth of a degree off", true, turnThird, {all}, 6, -1, 2, 0},
        {"our project without the last shot stitched", true, none, {{0, 1, 2, 3, 4}}, 5, 5, -1, 0},
        {"our project in two groups", true, none, {{0, 1}, {2, 3, 4, 5}}, 4, -1, -1, 2},
        {"the peer's project of the truth", false, none, {}, 6, -1, -1, 0},
        {"the peer's project, the third image a tenth of a degree off", false, turnThird, {}, 6, -1, 2, 0},
        {"the peer's project, the last image without points", false, isolateLast, {}, 5, 5, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        // Our lens has a barrel term; the peer's project is written without one.
        std::vector<CqdCameraParameters> truth = RowOfSix(c.ours ? 0.04 : 0.0);
        PeerProject points;
        points.points = TruePoints(truth);
        std::vector<CqdCameraParameters> solved = truth;
        c.edit(solved, points.points);
        WritePeerProject(scratch / "points.pto", truth, points.points);
        std::string why;
        ASSERT_TRUE(ReadPeerProject(scratch / "points.pto", points, &why)) << why;
        ShotSetSolution solution;
        if (c.ours) {
            ASSERT_TRUE(WriteOurProject(scratch / "solved.qdm", solved, c.groups));
            ASSERT_TRUE(ProjectSolution(scratch / "solved.qdm", points, solution, &why)) << why;
        } else {
            WritePeerProject(scratch / "solved.pto", solved, {});
            PeerProject peer;
            ASSERT_TRUE(ReadPeerProject(scratch / "solved.pto", peer, &why)) << why;
            solution = PeerSolution(peer);
            KeepLargestControlPointGroup(points, solution);
        }
        // What the measure should find: the points it counts, and the share of them the turn moves.
        int counted = 0, moved = 0;
        for (const PeerControlPoint& p : points.points) {
            if (p.imageA == c.leftOut || p.imageB == c.leftOut || p.imageA < c.leftOutBefore) continue;
            ++counted;
            moved += p.imageA == c.turned || p.imageB == c.turned;
        }
        ASSERT_GT(counted, 100);
        const ControlPointDistances d = MeasureControlPoints(points, solution);
        EXPECT_EQ(d.placed, c.placed);
        EXPECT_EQ(d.points, counted);
        // Pair by pair, the turn shows in the turned shot's two pairs and nowhere else.
        int inPairs = 0;
        for (const auto& [pair, p] : MeasureControlPointsByPair(points, solution)) {
            SCOPED_TRACE(std::to_string(pair.first) + "-" + std::to_string(pair.second));
            inPairs += p.points;
            if (pair.first == c.turned || pair.second == c.turned)
                EXPECT_GT(p.median, 0.9 * tenth);
            else
                EXPECT_LT(p.worst, 0.02);
        }
        EXPECT_EQ(inPairs, counted);
        if (c.turned < 0) {
            EXPECT_LT(d.rms, 0.01);
            EXPECT_LT(d.worst, 0.02);
            continue;
        }
        // Fewer than half the points are in the turned shot's pairs; those move f·tan(0.1°) on the
        // middle row of the turned shot and up to (1 + (r / f)²) times that at its corners, r the
        // corner's distance from the centre (1.35 at 1200 x 900 and f 900).
        ASSERT_LT(2 * moved, counted);
        EXPECT_LT(d.median, 0.01);
        EXPECT_GT(d.worst, tenth);
        EXPECT_LT(d.worst, 1.45 * tenth);
        const double rms = tenth * std::sqrt(double(moved) / counted);
        EXPECT_GT(d.rms, rms);
        EXPECT_LT(d.rms, 1.35 * rms);
    }
}

// A point carried far outside the picture counts as far as the picture's diagonal, as one the
// solution cannot carry does: a shot turned by 60 degrees carries its points further than that.
TEST(ControlPointCheck, NoPointCountsAsFurtherThanThePicturesDiagonal) {
    Scratch scratch;
    const std::vector<CqdCameraParameters> truth = RowOfSix(0.0);
    PeerProject points;
    points.points = TruePoints(truth);
    WritePeerProject(scratch / "points.pto", truth, points.points);
    std::string why;
    ASSERT_TRUE(ReadPeerProject(scratch / "points.pto", points, &why)) << why;
    std::vector<CqdCameraParameters> solved = truth;
    solved[2].rotation = Matrix33Multiply(RotationAboutY(60 * kDegree), solved[2].rotation);
    WritePeerProject(scratch / "solved.pto", solved, {});
    PeerProject peer;
    ASSERT_TRUE(ReadPeerProject(scratch / "solved.pto", peer, &why)) << why;
    const ControlPointDistances d = MeasureControlPoints(points, PeerSolution(peer));
    EXPECT_DOUBLE_EQ(d.worst, std::hypot(kWidth, kHeight));
    EXPECT_LT(d.median, 0.01);
}

// The peer's camera model is the one its own tools use: a point carried from one image into
// another through it lands where the peer's pano_trafo puts it, with a lens of every kind of
// term (polynomial, shifted centre) and all three angles.
TEST(ControlPointCheck, PeerModelAgreesWithThePeersOwnTransform) {
    if (std::system("command -v pano_trafo >/dev/null 2>&1") != 0) GTEST_SKIP() << "pano_trafo is not installed";
    Scratch scratch;
    {
        std::ofstream out(scratch / "lens.pto");
        out << "p f2 w3600 h1800 v360 E0 R0 n\"TIFF_m\"\nm i0\n"
               "i w1200 h900 f0 v70 a0.01 b-0.03 c0.02 d3.5 e-2.25 r2 p5 y10 n\"a.jpg\"\n"
               "i w1200 h900 f0 v=0 a=0 b=0 c=0 d=0 e=0 r-3 p-4 y50 n\"b.jpg\"\n";
    }
    std::vector<CqdVect2<double>> pixels;
    {
        std::ofstream out(scratch / "in.txt");
        out.precision(10);
        for (int y = 50; y < 900; y += 100)
            for (int x = 700; x < 1200; x += 100) {
                pixels.push_back({x + 0.25, y + 0.5});
                out << pixels.back().x << ' ' << pixels.back().y << '\n';
            }
    }
    const std::string command = "pano_trafo " + (scratch / "lens.pto") + " 0 <" + (scratch / "in.txt") + " >" +
                                (scratch / "pano.txt") + " && pano_trafo -r " + (scratch / "lens.pto") + " 1 <" +
                                (scratch / "pano.txt") + " >" + (scratch / "out.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    PeerProject project;
    std::string why;
    ASSERT_TRUE(ReadPeerProject(scratch / "lens.pto", project, &why)) << why;
    const ShotSetSolution solution = PeerSolution(project);
    std::ifstream in(scratch / "out.txt");
    for (const CqdVect2<double>& p : pixels) {
        CqdVect2<double> theirs, ours;
        ASSERT_TRUE(in >> theirs.x >> theirs.y);
        ASSERT_TRUE(solution.rayToPixel(2, solution.pixelToRay(1, p), ours));
        EXPECT_NEAR(ours.x, theirs.x, 0.002) << p.x << ", " << p.y;
        EXPECT_NEAR(ours.y, theirs.y, 0.002) << p.x << ", " << p.y;
    }
}

// A project file is read whole or refused with a reason: a name may hold spaces, values may link
// to another image's; a line that names what is not there, or a value that is no number, refuses it.
TEST(ControlPointCheck, ReadsPeerProjectsWholeOrNotAtAll) {
    const std::string image = "i w1200 h900 f0 v70 a0 b-0.01 c0 d0 e0 r0 p0 y0 n\"my shot.jpg\"\n";
    const std::string linked = "i w1200 h900 f0 v=0 a=0 b=0 c=0 d=0 e=0 r0 p0 y40 n\"other.jpg\"\n";
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {"two images and a point", image + linked + "c n0 N1 x10 y20.5 X30 Y40 t0\n", true},
        {"no image", "c n0 N1 x10 y20 X30 Y40 t0\n", false},
        {"a point naming a third image", image + linked + "c n0 N2 x10 y20 X30 Y40 t0\n", false},
        {"a point without its second position", image + linked + "c n0 N1 x10 y20 t0\n", false},
        {"a position that is no number", image + linked + "c n0 N1 x10 y2e999 X30 Y40 t0\n", false},
        {"a link to an image that is not there", image + "i w1200 h900 f0 v=7 n\"other.jpg\"\n", false},
        {"a fisheye image", "i w1200 h900 f3 v120 n\"a.jpg\"\n", false},
        {"an image without a size", "i f0 v70 n\"a.jpg\"\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        std::ofstream(scratch / "p.pto") << c.text;
        PeerProject project;
        std::string why;
        EXPECT_EQ(ReadPeerProject(scratch / "p.pto", project, &why), c.read) << why;
        if (!c.read) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ASSERT_EQ(project.images.size(), 2u);
        EXPECT_EQ(project.images[0].file, "my shot.jpg");
        EXPECT_EQ(project.images[1].fov, 70);
        EXPECT_EQ(project.images[1].b, -0.01);
        EXPECT_EQ(project.images[1].yaw, 40);
        ASSERT_EQ(project.points.size(), 1u);
        EXPECT_EQ(project.points[0].imageB, 1);
        EXPECT_EQ(project.points[0].first.y, 20.5);
    }
}

}  // namespace
