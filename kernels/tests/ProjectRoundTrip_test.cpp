// The road a user takes every day, through real files: shots prepared, stitched automatically and
// equalised, the project saved and opened again, one more shot stitched after the reopening and
// the project saved again. What opens must be what was saved, to the precision the file keeps,
// and the last save must be what one session that never closed would have saved. The one
// difference allowed: the shot stitched last is placed from its neighbours' cameras, which a
// reopened session has to six digits (an angle near 180 degrees to three decimals), and the engine
// may then place it elsewhere within its accuracy (seen: 0.11 degrees on the 1024 x 768 set). The
// same holds for a project made from a template of the first one, applied to a new series.
//
// Two generated sets: shots of 320 x 240 pixels, which have one resolution level (their coarse
// and fine feature points are stored without a level), and shots of 1024 x 768, which have three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "core/CqdPreferencesKernel.h"
#include "kernels/CmvkKernel.h"
#include "kernels/tests/KernelTestSupport.h"
#include "project/tests/ProjectTestSupport.h"
#include "stitch/tests/ShotSetGenerator.h"

namespace {

namespace fs = std::filesystem;

// Everything of a project that a save stores, by element id.
struct ShotState {
    std::string name;
    int32_t width = 0, height = 0, stitchIndex = 0, device = 0;
    CqdCameraParameters camera;
    bool hasRange = false;
    int32_t first = 0, last = 0;
    std::vector<int32_t> table;  // empty: none
    float coefficient = 0;
};
struct MarkerState {
    int32_t set, frame, shot, id;
    double x, y;
};
struct ProjectState {
    std::map<int32_t, ShotState> shots;
    std::vector<MarkerState> markers;
    std::map<int32_t, std::set<std::pair<int32_t, int32_t>>> links;  // the true ones
    std::map<int32_t, std::vector<int32_t>> members;
    std::map<int32_t, std::tuple<double, double, int32_t, int32_t>> stitches;  // focal, distortion, states
    std::map<int32_t, std::tuple<double, double, int32_t, int32_t>> devices;   // fov, distortion, size
};

ProjectState Capture(CqdDatabase& db) {
    ProjectState state;
    CqdMarkerDatabase& markers = db.GetMarkerDatabase();
    for (auto it = db.GetShotIterator(); !it.IsDone(); it.Next()) {
        CqdShot& shot = *it.GetValue();
        ShotState& s = state.shots[it.GetKey()];
        s.name = shot.GetName().GetMultiByte();
        s.width = shot.GetWidth();
        s.height = shot.GetHeight();
        s.stitchIndex = shot.GetStitchIndex();
        s.device = shot.GetCamera().GetDeviceId();
        EXPECT_TRUE(shot.GetCamera().GetParameters(s.camera, 0)) << s.name;
        s.hasRange = markers.GetShotIdRange(it.GetKey(), s.first, s.last);
        if (const CqdEqualizationFunction* table = shot.GetEqualizationFunction(); table && table->HasValues())
            s.table.assign(table->GetValues(), table->GetValues() + table->GetCount());
        s.coefficient = shot.GetCoefficient();
        for (int32_t set : {0, 4})
            for (CqdMarkerCursor c = markers.GetCursor(set, 0, it.GetKey(), INT32_MIN); c.IsValid(); c.Next())
                state.markers.push_back({set, 0, it.GetKey(), c.GetKey(kMarkerIdKey), c.GetValue().x, c.GetValue().y});
    }
    for (auto it = db.GetStitchIterator(); !it.IsDone(); it.Next()) {
        CqdStitch& stitch = *it.GetValue();
        for (const auto& [a, row] : stitch.GetLinks())
            for (const auto& [b, linked] : row)
                if (linked) state.links[it.GetKey()].emplace(a, b);
        for (const auto& [id, shot] : stitch.GetMembers()) state.members[it.GetKey()].push_back(id);
        state.stitches[it.GetKey()] = {stitch.GetFocal(), stitch.GetDistortion(), stitch.GetFocalState(),
                                       stitch.GetDistortionState()};
    }
    for (auto it = db.GetCameraDeviceIterator(); !it.IsDone(); it.Next())
        state.devices[it.GetKey()] = {it.GetValue()->GetFieldOfView(), it.GetValue()->GetDistortion(),
                                      it.GetValue()->GetSensorWidth(), it.GetValue()->GetSensorHeight()};
    return state;
}

// Reals are kept to six significant digits; cameras as fields of view and angles in degrees.
bool Written(double a, double b, double scale = 0) {
    return std::fabs(a - b) <= 1e-5 * std::max({std::fabs(a), std::fabs(b), scale}) + 1e-12;
}

// The angle between two rotations, in degrees.
double DegreesApart(const CqdMatrix33& a, const CqdMatrix33& b) {
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) trace += a(i, k) * b(i, k);
    return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 57.29577951308232;
}

void ExpectSameShot(const ShotState& s, const ShotState& o, bool fresh) {
    EXPECT_EQ(s.name, o.name);
    EXPECT_EQ(s.width, o.width) << s.name;
    EXPECT_EQ(s.height, o.height) << s.name;
    EXPECT_EQ(s.stitchIndex, o.stitchIndex) << s.name;
    EXPECT_EQ(s.device, o.device) << s.name;
    EXPECT_EQ(s.hasRange, o.hasRange) << s.name;
    EXPECT_EQ(s.first, o.first) << s.name;
    EXPECT_EQ(s.last, o.last) << s.name;
    EXPECT_EQ(s.table, o.table) << s.name;
    EXPECT_EQ(s.coefficient, o.coefficient) << s.name;
    const CqdCameraParameters& a = s.camera;
    const CqdCameraParameters& b = o.camera;
    EXPECT_TRUE(Written(a.focal, b.focal)) << s.name << " " << a.focal << " " << b.focal;
    EXPECT_TRUE(Written(a.distortion, b.distortion)) << s.name << " " << a.distortion << " " << b.distortion;
    EXPECT_TRUE(Written(a.aspect, b.aspect)) << s.name;
    EXPECT_TRUE(Written(a.principalPointX, b.principalPointX, s.width)) << s.name;
    EXPECT_TRUE(Written(a.principalPointY, b.principalPointY, s.height)) << s.name;
    EXPECT_EQ(a.cfFlag, b.cfFlag) << s.name;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Written(a.centre[i], b.centre[i])) << s.name;
    // An angle near 180 degrees keeps three decimals, and three angles make a rotation. A shot the engine has just
    // placed from its neighbours' stored cameras may land elsewhere within its accuracy.
    EXPECT_LT(DegreesApart(a.rotation, b.rotation), fresh ? 0.5 : 2e-3) << s.name;
}

// What two sessions hold, compared. `added` is a shot the engine placed last in both, from cameras
// kept to the file's precision in one of them: its orientation and the positions it matched on its
// neighbours (the markers of its ids on other shots) agree to the engine's accuracy, everything
// else to the file's precision.
void ExpectSameProject(const ProjectState& saved, const ProjectState& opened, int32_t added = 0) {
    ASSERT_EQ(saved.shots.size(), opened.shots.size());
    for (const auto& [id, s] : saved.shots) {
        ASSERT_EQ(opened.shots.count(id), 1u) << id;
        ExpectSameShot(s, opened.shots.at(id), id == added);
    }
    auto matchedFromAdded = [&](const MarkerState& m) {
        const ShotState* shot = added ? &saved.shots.at(added) : nullptr;
        return shot && m.shot != added && shot->hasRange && m.id >= shot->first && m.id <= shot->last;
    };
    std::vector<MarkerState> a, b;
    std::map<int32_t, int> matchedA, matchedB;  // by shot
    for (const MarkerState& m : saved.markers) matchedFromAdded(m) ? void(++matchedA[m.shot]) : a.push_back(m);
    for (const MarkerState& m : opened.markers) matchedFromAdded(m) ? void(++matchedB[m.shot]) : b.push_back(m);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(std::tie(a[i].set, a[i].frame, a[i].shot, a[i].id),
                  std::tie(b[i].set, b[i].frame, b[i].shot, b[i].id))
            << i;
        // Positions are kept to hundredths of a pixel.
        EXPECT_NEAR(a[i].x, b[i].x, 0.005 + 1e-5 * std::fabs(a[i].x)) << a[i].id;
        EXPECT_NEAR(a[i].y, b[i].y, 0.005 + 1e-5 * saved.shots.at(a[i].shot).height) << a[i].id;
    }
    // The same neighbours carry about as many of the added shot's points.
    ASSERT_EQ(matchedA.size(), matchedB.size());
    for (const auto& [shot, count] : matchedA) {
        ASSERT_EQ(matchedB.count(shot), 1u) << shot;
        EXPECT_LE(std::abs(count - matchedB.at(shot)), 2 + count / 10) << shot;
    }
    EXPECT_EQ(saved.links, opened.links);
    EXPECT_EQ(saved.members, opened.members);
    ASSERT_EQ(saved.stitches.size(), opened.stitches.size());
    for (const auto& [id, s] : saved.stitches) {
        const auto& o = opened.stitches.at(id);
        EXPECT_TRUE(Written(std::get<0>(s), std::get<0>(o))) << std::get<0>(s) << " " << std::get<0>(o);
        EXPECT_TRUE(Written(std::get<1>(s), std::get<1>(o))) << std::get<1>(s) << " " << std::get<1>(o);
        EXPECT_EQ(std::get<2>(s), std::get<2>(o));
        EXPECT_EQ(std::get<3>(s), std::get<3>(o));
    }
    // A saved camera device tells what the first stitch found: its focal length as a field of view
    // over the first shot's width, its distortion, and the first shot's size.
    ASSERT_EQ(saved.devices.size(), opened.devices.size());
    for (auto [id, s] : saved.devices) {
        if (!saved.stitches.empty() && !saved.shots.empty()) {
            const ShotState& shot = saved.shots.begin()->second;
            const auto& [focal, distortion, focalState, distortionState] = saved.stitches.begin()->second;
            s = {2 * std::atan(shot.width * 0.5 / focal) * 57.29577951308232, distortion, shot.width, shot.height};
        }
        ASSERT_EQ(opened.devices.count(id), 1u) << id;
        const auto& o = opened.devices.at(id);
        EXPECT_TRUE(Written(std::get<0>(s), std::get<0>(o))) << std::get<0>(s) << " " << std::get<0>(o);
        EXPECT_TRUE(Written(std::get<1>(s), std::get<1>(o)));
        EXPECT_EQ(std::get<2>(s), std::get<2>(o));
        EXPECT_EQ(std::get<3>(s), std::get<3>(o));
    }
}

// A project file read as it is, without the program's completion of its shots.
ProjectState CaptureFile(const std::string& path) {
    CqdDatabase db;
    EXPECT_TRUE(db.ReadProjectFile(CqdString(path))) << db.GetFileError().GetMultiByte();
    return Capture(db);
}

struct SetCase {
    const char* name;
    int width, height;
    int32_t levels;  // what the program gives shots of that size
};
void PrintTo(const SetCase& set, std::ostream* out) { *out << set.name; }

class ProjectRoundTrip : public ::testing::TestWithParam<SetCase> {
protected:
    void SetUp() override {
        ShotSetOptions options;
        options.width = GetParam().width;
        options.height = GetParam().height;
        std::string why;
        fs::create_directory(folder.Path() / "first");
        ASSERT_TRUE(GenerateShotSet(ShotSetKind::kGains6, options, (folder.Path() / "first").string(), set, &why))
            << why;
        ASSERT_EQ(ShotLevelCount(options.width, options.height), GetParam().levels);
    }

    CqdStitch* Stitch() { return kernel.GetSelectedStitch(); }
    CqdDatabase& Database() { return *kernel.GetDatabase(); }

    // The shot of the set's file: added, turned to the rig's rotation (as the user drags it), made
    // a member of the stitch. The first shots are given the lens the set was taken with; a shot
    // added later takes the stitch's focal length, as the program gives it.
    int32_t AddShot(const GeneratedShot& shot, bool lens = true) {
        const int32_t id = kernel.AddImageFile(CqdString(shot.path), 0, false);
        EXPECT_GT(id, 0) << shot.path;
        if (id <= 0) return id;
        CqdCameraParameters camera;
        EXPECT_TRUE(Database().FindShot(id)->GetCamera().GetParameters(camera, 0));
        camera.rotation = shot.nominal;
        if (lens) camera.focal = Stitch()->GetFocal() = set.focal;
        kernel.ChangeShotCamera(id, 0, camera);
        kernel.AddShotToStitch(Stitch(), id);
        return id;
    }

    // Prepared, stitched automatically and equalised, as the user does with every new project.
    void StitchAndEqualise() {
        ASSERT_NE(Stitch(), nullptr);
        ASSERT_TRUE(kernel.PrepareShots());
        ASSERT_EQ(kernel.AutoStitch(Stitch()), 1);
        for (const auto& [id, shot] : Stitch()->GetMembers()) ASSERT_NE(shot->GetStitchIndex(), 0) << id;
        kernel.EqualizeStitch(Stitch());
        for (const auto& [id, shot] : Stitch()->GetMembers()) ASSERT_NE(shot->GetEqualizationFunction(), nullptr) << id;
    }

    // Saves the project, reopens it and compares. Then stitches the set's last shot both in the
    // session that saved and in the one that reopened, and compares what each saves.
    void SaveReopenAndGoOn(const fs::path& where, const GeneratedShot& last) {
        const std::string first = (where / "first.qdm").string(), second = (where / "second.qdm").string();
        const std::string uninterrupted = (where / "uninterrupted.qdm").string();
        ASSERT_TRUE(kernel.SaveAs(CqdString(first)));
        const ProjectState saved = Capture(Database());
        for (const auto& [id, shot] : saved.shots)
            EXPECT_EQ(Database().FindShot(id)->GetLevelCount(), GetParam().levels);

        // The session goes on without closing.
        const int32_t added = AddShot(last, false);
        ASSERT_GT(added, 0);
        kernel.StitchShot(Stitch(), added);
        ASSERT_NE(Database().FindShot(added)->GetStitchIndex(), 0);
        ASSERT_TRUE(kernel.SaveAs(CqdString(uninterrupted)));

        // The project is opened again: it is what was saved. The same shot is stitched.
        KernelNotifierLog prompts({1000003});
        ASSERT_TRUE(kernel.Load(CqdString(first)));
        EXPECT_EQ(prompts.Count(1000003), 0);
        ExpectSameProject(saved, Capture(Database()));
        const int32_t again = AddShot(last, false);
        ASSERT_EQ(again, added);
        kernel.StitchShot(Stitch(), again);
        ASSERT_NE(Database().FindShot(again)->GetStitchIndex(), 0);
        ASSERT_TRUE(kernel.SaveAs(CqdString(second)));
        ExpectSameProject(CaptureFile(uninterrupted), CaptureFile(second), added);
    }

    // The program's texts are in place before its kernel is made.
    struct Texts {
        Texts() { CmvRegisterDefaultMessages(); }
    } texts;
    ScratchFolder folder;
    GeneratedShotSet set;
    CqdPreferencesKernel preferences;
    CmvkKernel kernel{&preferences};
};

TEST_P(ProjectRoundTrip, AProjectStitchedSavedAndReopenedGoesOnAsIfNeverClosed) {
    kernel.NewProject();
    for (size_t k = 0; k + 1 < set.shots.size(); ++k) ASSERT_GT(AddShot(set.shots[k]), 0);
    ASSERT_NO_FATAL_FAILURE(StitchAndEqualise());
    SaveReopenAndGoOn(folder.Path() / "first", set.shots.back());
}

// What a template carries does not depend on the level count, so one set serves.
class ProjectTemplateRoundTrip : public ProjectRoundTrip {};

TEST_P(ProjectTemplateRoundTrip, AProjectMadeFromItsTemplateGoesOnAsIfNeverClosed) {
    kernel.NewProject();
    for (size_t k = 0; k + 1 < set.shots.size(); ++k) ASSERT_GT(AddShot(set.shots[k]), 0);
    ASSERT_NO_FATAL_FAILURE(StitchAndEqualise());
    const std::string rig = (folder.Path() / "rig.qdt").string();
    ASSERT_TRUE(kernel.SaveAsTemplate(CqdString(rig)));

    // A new series taken with the same rig.
    const fs::path where = folder.Path() / "new";
    fs::create_directory(where);
    ShotSetOptions options;
    options.width = GetParam().width;
    options.height = GetParam().height;
    options.seed = 2;
    GeneratedShotSet series;
    std::string why;
    ASSERT_TRUE(GenerateShotSet(ShotSetKind::kGains6, options, where.string(), series, &why)) << why;
    const CqdString project((where / "applied.qdm").string());
    ASSERT_TRUE(kernel.ApplyTemplate(CqdString(rig), project, CqdString(series.shots.front().path)));
    ASSERT_TRUE(kernel.Load(project));
    ASSERT_EQ(Stitch()->GetShotCount(), int(series.shots.size()) - 1);
    ASSERT_NO_FATAL_FAILURE(StitchAndEqualise());
    SaveReopenAndGoOn(where, series.shots.back());
}

constexpr SetCase kOneLevel{"OneLevel320x240", 320, 240, 1};
constexpr SetCase kThreeLevels{"ThreeLevels1024x768", 1024, 768, 3};
std::string SetName(const ::testing::TestParamInfo<SetCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Sets, ProjectRoundTrip, ::testing::Values(kOneLevel, kThreeLevels), SetName);
INSTANTIATE_TEST_SUITE_P(Sets, ProjectTemplateRoundTrip, ::testing::Values(kOneLevel), SetName);

}  // namespace
