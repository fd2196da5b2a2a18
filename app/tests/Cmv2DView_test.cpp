// The image strip of the program on the virtual display: lines between the thumbnails of shots
// of the selected stitch that overlap or are linked, status squares, the pictures of a scrolled
// strip, and the answers to the kernels' notifiers.
#include "app/Cmv2DView.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cmath>
#include <vector>

#include "app/tests/AppTestSupport.h"
#include "core/CqdPublisher.h"
#include "kernels/CmosKernelNotifiers.h"
#include "kernels/CqdShotNotifier.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"

namespace {

using apptest::ShotSpec;

// The colours of this palette differ from one another, so one pixel tells background, join, square
// and picture apart.
constexpr CqdColor kBackground(120, 130, 140);
constexpr CqdColor kSelected(0, 200, 0);
constexpr CqdColor kStitched(200, 0, 200);
constexpr CqdColor kShot(250, 250, 250);

// The yaw between two 100 x 100 shots of focal length 400 at which the second covers the given
// share of the first: its edge lies at (1 - share) of the width.
double YawForShare(double share) {
    // Measured from the picture's centre, where the second shot's left edge falls in the first:
    // share 0.20 gives 0.8 * 100 - 50 = 30. The yaw adds the second shot's own half angle to it:
    // atan(50 / 400) + atan(30 / 400) = 7.13° + 4.29° = 11.41°. A share of 0.5 puts the edge at 0
    // and leaves 7.13°.
    const double edge = (1 - share) * 100 - 50;
    return (std::atan(50.0 / 400) + std::atan(edge / 400)) * 180 / M_PI;
}

class StripView : public Cmv2DView {
public:
    void Invalidate() override {
        ++invalidations;
        Cmv2DView::Invalidate();
    }
    int invalidations = 0;
};

class ProgramStrip : public ::testing::Test {
protected:
    // The preferences and the controller are set before Create, so the first paint already uses
    // them. Pump then lets the pending window events run before a test begins.
    ProgramStrip() {
        preferences->Set2DBkColor(kBackground);
        preferences->Set2DTextureSize(64);
        preferences->SetSelectedColor(kSelected);
        preferences->SetStitchedShotColor(kStitched);
        view = new StripView;
        view->SetToolController(&project.controller);
        view->Create(frame.panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 200));
        guitest::Pump();
    }
    // The body runs before the members are destroyed, so the view goes while its controller and
    // parent panel still exist.
    ~ProgramStrip() override { view->Destroy(); }

    // Refresh marks the window dirty and Update paints it at once, so the buffer read afterwards
    // shows the present state. The qualified calls reach wxWindow's versions even where a class
    // below declares the same names.
    wxImage Painted() {
        view->wxWindow::Refresh();
        view->wxWindow::Update();
        guitest::Pump();
        return view->GetBufferPicture();
    }
    static CqdColor At(const wxImage& image, int x, int y) {
        return CqdColor(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    // The picture between two thumbnails side by side, on the line through their centres.
    CqdColor Between(const wxImage& image, std::int32_t a, std::int32_t b) {
        // Thumbnail rectangles serve here directly as picture coordinates, which holds while the
        // strip is not scrolled. Shot a must stand left of b in the same row, otherwise the
        // midpoint falls outside the gap.
        CqdRect left, right;
        EXPECT_TRUE(view->GetThumbnailRect(a, left));
        EXPECT_TRUE(view->GetThumbnailRect(b, right));
        EXPECT_EQ(left.top, right.top) << "side by side";
        return At(image, (left.right + right.left) / 2, (left.top + left.bottom) / 2);
    }
    // Tests that add or move shots directly publish this before they ask IsOverlapLink, whose
    // answer comes from the last measurement.
    void StitchChanged() {
        CmosStitchNotifier changed;
        CqdPublisher::Publish(changed);
    }

    apptest::SavedPreferences preferences;
    guitest::Frame frame;
    apptest::Project project;
    StripView* view = nullptr;
};

TEST_F(ProgramStrip, OverlappingShotsAreJoinedInTheSelectedColourThenInTheStitchedColourOnceLinked) {
    // The share at which a join appears lies between these two cases; the test does not pin it
    // more closely.
    const struct {
        const char* name;
        double share;
        bool line;
    } cases[] = {{"20 %", 0.20, true}, {"10 %", 0.10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A project per case keeps the first pair of shots out of the second measurement.
        // RemoveAll clears the strip before the new shots arrive.
        apptest::Project local;
        view->SetToolController(&local.controller);
        view->RemoveAll();
        const std::int32_t a = local.AddShot({.color = kShot});
        const std::int32_t b = local.AddShot({.color = kShot, .yaw = YawForShare(c.share)});
        // The overlap is an area in pixels: 20 % of 100 x 100 is 2000, accepted within 1 % of the
        // whole picture, which is 100.
        EXPECT_NEAR(local.kernel.GetShotOverlap(a, b), c.share * 100 * 100, 100 * 100 * 0.01);
        StitchChanged();
        EXPECT_EQ(view->IsOverlapLink(a, b), c.line);
        EXPECT_EQ(view->IsOverlapLink(b, a), c.line);
        wxImage picture = Painted();
        EXPECT_EQ(Between(picture, a, b), c.line ? kSelected : kBackground);

        local.Stitch()->SetLink(a, b, true);
        picture = Painted();
        EXPECT_EQ(Between(picture, a, b), kStitched) << "a linked pair is joined whatever its overlap";
        // The view goes back to the fixture's controller before `local` ends with this pass, or it
        // would keep a pointer to a destroyed one.
        view->SetToolController(&project.controller);
        view->RemoveAll();
    }
}

TEST_F(ProgramStrip, ShotsOfTheStitchAndStitchedShotsGetSquaresOverlaysBlueOnes) {
    // One shot for each case: in the stitch, outside it but with a stitch index, in it as an
    // overlay, and neither in it nor stitched.
    const std::int32_t member = project.AddShot({.color = kShot});
    const std::int32_t stitched = project.AddShot({.color = kShot, .inStitch = false, .stitchIndex = 1});
    const std::int32_t overlay = project.AddShot({.color = kShot, .maskMode = 2});
    const std::int32_t outside = project.AddShot({.color = kShot, .inStitch = false});
    const wxImage picture = Painted();
    const auto corner = [&](std::int32_t id) {
        CqdRect rect;
        EXPECT_TRUE(view->GetThumbnailRect(id, rect));
        // The middle of the status square, which sits in the thumbnail's top right corner.
        return At(picture, rect.right - Cmv2DView::kSquare / 2, rect.top + Cmv2DView::kSquare / 2);
    };
    EXPECT_EQ(corner(member), kSelected);
    EXPECT_EQ(corner(stitched), kStitched);
    EXPECT_EQ(corner(overlay), CqdColor(0, 0, 255));
    EXPECT_EQ(corner(outside), kShot) << "never stitched and not in the stitch: no square";

    // Without a selected stitch no square is drawn.
    project.kernel.ClearSelectionOfType(2);
    CqdRect rect;
    ASSERT_TRUE(view->GetThumbnailRect(overlay, rect));
    const wxImage plain = Painted();
    // This thumbnail showed a blue square a moment ago, so the shot's own colour here proves that
    // the square went.
    EXPECT_EQ(At(plain, rect.right - 5, rect.top + 5), kShot);
}

TEST_F(ProgramStrip, AScrolledStripShowsThePicturesInSightNotOnlyTheirCaptions) {
    // Three rows of thumbnails in a strip two rows high: adding them scrolls down to the last.
    std::vector<std::int32_t> ids;
    for (int k = 0; k < 15; ++k) ids.push_back(project.AddShot({.color = kShot}));
    const struct {
        const char* name;
        CqdRect moveLastTo;  // empty: where it was placed
    } cases[] = {{"scrolled down to the last row", CqdRect()},
                 {"scrolled right to a far thumbnail", CqdRect(1000, 14, 1064, 78)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.moveLastTo.IsEmpty()) {
            // The far place lies beyond the 400-pixel window, so EnsureVisible has to scroll
            // sideways. This case starts from the scroll position the first one left.
            ASSERT_TRUE(view->MoveThumbnail(ids.back(), c.moveLastTo));
            view->EnsureVisible(*view->GetThumbnail(ids.back()));
        }
        CqdPoint origin;
        view->GetOrigin(origin);
        EXPECT_NE(origin, CqdPoint(0, 0)) << "the strip is scrolled";
        const wxImage picture = Painted();
        int inSight = 0;
        for (std::int32_t id : ids) {
            CqdRect rect;
            ASSERT_TRUE(view->GetThumbnailRect(id, rect));
            // Rectangles are in strip coordinates and the picture is in window coordinates, so the
            // origin is subtracted. Centres outside the picture are skipped, as they have no pixel
            // to read.
            const CqdPoint centre((rect.left + rect.right) / 2 - origin.x, (rect.top + rect.bottom) / 2 - origin.y);
            if (centre.x < 0 || centre.y < 0 || centre.x >= picture.GetWidth() || centre.y >= picture.GetHeight())
                continue;
            ++inSight;
            EXPECT_EQ(At(picture, centre.x, centre.y), kShot) << "shot " << id;
        }
        // Without this the test would pass with every thumbnail out of sight.
        EXPECT_GT(inSight, 0);
    }
}

TEST_F(ProgramStrip, AnAbortedLoadRemovesExactlyTheThumbnailsItNames) {
    const std::int32_t a = project.AddShot({.color = kShot});
    const std::int32_t b = project.AddShot({.color = kShot});
    ASSERT_NE(view->GetThumbnail(a), nullptr);
    // The list also names 999, to show that an id without a thumbnail does no harm: b stays and
    // the count is 1.
    CmvkLoadAbortedNotifier aborted({a, 999});
    CqdPublisher::Publish(aborted);
    EXPECT_EQ(view->GetThumbnail(a), nullptr);
    EXPECT_NE(view->GetThumbnail(b), nullptr);
    EXPECT_EQ(view->GetThumbnailCount(), 1);
}

TEST_F(ProgramStrip, OnlyACompletedCameraChangeMeasuresAgainOrRepaints) {
    const std::int32_t a = project.AddShot({.color = kShot});
    // Each shot reaches 7.13° to either side of its axis, so at 40° apart they share nothing.
    const std::int32_t b = project.AddShot({.color = kShot, .yaw = 40});
    StitchChanged();
    EXPECT_FALSE(view->IsOverlapLink(a, b));
    // The second shot is dragged over the first.
    CqdCameraParameters camera = project.Camera(b);
    camera.rotation = apptest::Turned(YawForShare(0.5));
    project.Shot(b)->GetCamera().SetParameters(camera, -1);

    // Read after the camera was moved, so that the comparisons below see just what the two
    // notifiers cause.
    const int before = view->invalidations;
    CqdShotCameraChangeNotifier dragging(false);
    CqdPublisher::Publish(dragging);
    EXPECT_EQ(view->invalidations, before) << "not even an invalidation while the change is dragged";
    EXPECT_FALSE(view->IsOverlapLink(a, b));

    CqdShotCameraChangeNotifier done(true);
    CqdPublisher::Publish(done);
    EXPECT_GT(view->invalidations, before);
    EXPECT_TRUE(view->IsOverlapLink(a, b));
}

TEST_F(ProgramStrip, TheStripWorksOnTheDocumentsKernelAndTheGlobalPreferences) {
    // The cast makes both sides pointers to the same base class before they are compared.
    EXPECT_EQ(view->GetKernel(), static_cast<CqdKernel*>(&project.kernel));
    EXPECT_EQ(view->GetToolController(), &project.controller);
    EXPECT_NE(view->GetPreferencesKernel(), nullptr);
    Cmv2DView orphan;
    EXPECT_EQ(orphan.GetKernel(), nullptr) << "no document, no kernel";
}

}  // namespace
