// The two preview views on the virtual display: the cube of rendered faces seen through the view's
// own camera, never wider than 120 degrees, and the planar view's copy of the last rendered image.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/image.h>

#include <cmath>
#include <memory>

#include "app/CmvCubicView.h"
#include "app/CmvPlaneView.h"
#include "app/tests/AppTestSupport.h"
#include "core/CqdPublisher.h"
#include "image/CqdImage.h"
#include "kernels/CmosKernelNotifiers.h"
#include "toolkit/wx/CqxGLCanvas.h"

namespace {

using apptest::PixelOf;
using guitest::Pixel;

// Differs from the pure red, green and blue of the test images, so one pixel tells whether a
// picture or the background was drawn.
constexpr CqdColor kPreviewViewsBackground(10, 20, 30);

// The picture is square with the given side. The caller owns it, and the notifiers are given its
// bare address, so it must live at least until Publish() has returned.
std::unique_ptr<CqdImageRGB8> Solid(const CqdColor& color, int size = 32) {
    auto image = std::make_unique<CqdImageRGB8>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image->At(x, y) = color;
    return image;
}

// The notifier exists just for this call. The tests look at the view directly after it without
// pumping, so delivery takes place inside Publish(), and a view has to take what it needs of the
// image there and then.
void Face(int code, const CqdImage* image, bool restart = false) {
    CmosCubeSideRenderedNotifier side(restart ? 1 : 0, code, image);
    CqdPublisher::Publish(side);
}

// Makes painting observable: after a successful Render() the last frame lies in picture, read back
// from the screen buffer.
class CubicView : public CmvCubicView {
public:
    // The order matters: the controller is set before the window exists, and EnsureAttached()
    // waits until both the view and its GL canvas are really on screen.
    CubicView(wxWindow* parent, CmvToolController& controller) {
        SetToolController(&controller);
        Create(parent, wxID_ANY, wxPoint(0, 0), wxSize(200, 150));
        guitest::PumpUntil([this] { return IsShownOnScreen() && GetGLCanvas()->IsShownOnScreen(); });
        EnsureAttached();
    }
    ~CubicView() override { Detach(); }
    // Asks for a repaint and pumps until the paint count has grown. True thus means that a Draw()
    // finished after this call, not that an older frame is still there; false means that none came
    // in time.
    bool Render() {
        const int before = paints;
        Redraw(nullptr);
        return guitest::PumpUntil([&] { return paints > before; });
    }
    // Three bytes a pixel, row by row. For a picture of 200 by 150 this is row 75, column 100,
    // which starts at byte (75 x 200 + 100) x 3 = 45300. Without an earlier Render() the buffer is
    // empty and may not be read.
    Pixel Centre() const {
        const std::uint8_t* p = &picture[(std::size_t(height / 2) * width + width / 2) * 3];
        return Pixel{p[0], p[1], p[2]};
    }
    int paints = 0;
    std::vector<std::uint8_t> picture;
    int width = 0, height = 0;

protected:
    // The frame is read after the base class has drawn it, and the count goes up last: Render()
    // waits for the count and would otherwise find an old picture.
    void Draw() override {
        CmvCubicView::Draw();
        guitest::ReadPicture(picture, width, height);
        ++paints;
    }
};

class Previews : public ::testing::Test {
protected:
    Previews() { preferences->Set3DBkColor(kPreviewViewsBackground); }

    // Members are destroyed in reverse order: the project first, then the frame, and the
    // preferences last, after everything that reads them.
    apptest::SavedPreferences preferences;
    guitest::Frame frame;
    apptest::Project project;
};

// The limit is applied while painting and written back to the camera. At 150 pixels high a focal
// length of 10 would mean 2 x atan(75 / 10), about 165 degrees; 120 degrees need 75 / tan(60),
// about 43.3.
TEST_F(Previews, TheCubicViewIsNeverWiderThan120Degrees) {
    auto* view = new CubicView(frame.panel, project.controller);
    view->GetViewingCamera().focal = 10;
    ASSERT_TRUE(view->Render());
    EXPECT_NEAR(view->GetFieldOfView(view->GetViewingCamera().focal), 120.0, 1e-9);
    EXPECT_NEAR(view->GetViewingCamera().focal, 150 / (2 * std::tan(M_PI / 3)), 1e-9);
    // Narrower views stay as they are.
    view->GetViewingCamera().focal = 400;
    ASSERT_TRUE(view->Render());
    // 400 pixels give about 21 degrees, well within the limit, so the value must be exactly the
    // same and not recomputed.
    EXPECT_EQ(view->GetViewingCamera().focal, 400);
    view->Destroy();
}

TEST_F(Previews, ARestartDropsEveryFaceAndFacesNotRenderedSinceShowUntextured) {
    auto* view = new CubicView(frame.panel, project.controller);
    // At 150 pixels high this is about 74 degrees, so the 120 degree limit doesn't alter the
    // camera during this test.
    view->GetViewingCamera().focal = 100;
    // Green marks the first render and red the second: a green centre after the restart would be a
    // texture that should be gone.
    const auto red = Solid(CqdColor(255, 0, 0)), green = Solid(CqdColor(0, 255, 0));
    for (int code = 2; code <= 7; ++code) Face(code, green.get());
    EXPECT_EQ(view->GetTextureTable().size(), 6u);
    // Turned to the left face (code 5): a quarter turn about the vertical.
    view->GetViewingCamera().rotation = apptest::Turned(-90);
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->Centre(), (Pixel{0, 255, 0}));

    // The restart comes without an image and empties the table at once. Two faces are then sent
    // again; the left one is not, and its texture name is 0.
    Face(0, nullptr, true);
    EXPECT_TRUE(view->GetTextureTable().empty());
    Face(2, red.get());
    Face(3, red.get());
    EXPECT_EQ(view->GetTextureTable().size(), 2u);
    EXPECT_NE(view->GetTextureName(2), 0u);
    EXPECT_EQ(view->GetTextureName(5), 0u);
    ASSERT_TRUE(view->Render());
    EXPECT_NE(view->Centre(), (Pixel{0, 255, 0})) << "the left face lost its texture";
    view->GetViewingCamera().rotation = CqdMatrix33();
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->Centre(), (Pixel{255, 0, 0})) << "the front face, rendered again";
    EXPECT_EQ(view->GetToolController(), &project.controller);
    std::vector<int> ids;
    EXPECT_EQ(view->Pick(CqdPoint(3, 4), ids), 1);
    view->Destroy();
}

TEST_F(Previews, WithoutASelectedStitchTheCubicViewShowsItsBackground) {
    auto* view = new CubicView(frame.panel, project.controller);
    // The face is sent while the stitch is still selected, so the view has something to show. The
    // background must win all the same once the selection is cleared.
    Face(2, Solid(CqdColor(255, 0, 0)).get());
    project.kernel.ClearSelectionOfType(2);
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->Centre(), PixelOf(kPreviewViewsBackground));
    view->Destroy();
}

TEST_F(Previews, ThePlanarViewKeepsItsCopyOfAnImageUntilTheNextArrives) {
    auto* view = new CmvPlaneView;
    view->SetToolController(&project.controller);
    view->Create(frame.panel, wxID_ANY, wxPoint(0, 0), wxSize(120, 90));
    guitest::Pump();
    {
        // The image lives in this block alone, so what the checks below it read can't be the
        // render's own picture.
        const auto first = Solid(CqdColor(255, 0, 0), 16);
        CmosImageRenderedNotifier rendered(first.get());
        CqdPublisher::Publish(rendered);
        ASSERT_NE(view->GetRenderedImage(), nullptr);
        EXPECT_NE(view->GetRenderedImage(), first.get()) << "a copy of its own";
        EXPECT_EQ(view->GetImage(), view->GetRenderedImage());
    }
    // The render's image is gone, other announcements come and go: the copy stays.
    Face(2, Solid(CqdColor(0, 255, 0)).get());
    CmosStitchNotifier changed;
    CqdPublisher::Publish(changed);
    const CqdImage* kept = view->GetRenderedImage();
    ASSERT_NE(kept, nullptr);
    // The published image was an RGB8 one, and the cast relies on the copy having kept that type.
    EXPECT_EQ(static_cast<const CqdImageRGB8*>(kept)->At(3, 3), CqdColor(255, 0, 0));

    // 8 pixels wide after 16: the width is enough to tell which of the two images the view now
    // holds.
    const auto second = Solid(CqdColor(0, 0, 255), 8);
    CmosImageRenderedNotifier next(second.get());
    CqdPublisher::Publish(next);
    ASSERT_NE(view->GetRenderedImage(), nullptr);
    EXPECT_EQ(view->GetRenderedImage()->width, 8);

    CmosImageRenderedNotifier none(nullptr);
    CqdPublisher::Publish(none);
    EXPECT_EQ(view->GetRenderedImage(), nullptr) << "an announcement without an image leaves the view empty";
    EXPECT_EQ(view->GetImage(), nullptr);

    // The empty view shows the stitching window's background.
    view->wxWindow::Refresh();
    // Refresh() just marks the window as needing a paint; Update() carries the paint out at once,
    // so the buffer read below is that of the empty view.
    view->wxWindow::Update();
    guitest::Pump();
    const wxImage picture = view->GetBufferPicture();
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(CqdColor(picture.GetRed(5, 5), picture.GetGreen(5, 5), picture.GetBlue(5, 5)), kPreviewViewsBackground);
    std::vector<int> ids;
    EXPECT_EQ(view->Pick(CqdPoint(5, 5), ids), -1);
    view->Destroy();
}

}  // namespace
