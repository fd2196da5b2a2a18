// The image strip in a real window: thumbnails, captions and the selection on the grey of the
// preferences, and a move by the selection tool through the window's own paints.
#include "toolkit/wx/CqdImageStripView.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdlib>

#include "core/CqdPreferencesKernel.h"
#include "core/CqdToolEvent.h"
#include "project/CqdKernel.h"
#include "project/tests/ProjectTestSupport.h"
#include "toolkit/CqdImageStripToolSelect.h"
#include "toolkit/CtkSystemSettings.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

class Select : public CqdImageStripToolSelect {
public:
    explicit Select(CqdKernel* kernel) : CqdImageStripToolSelect(true), kernel(kernel) {}
    CqdKernel* GetKernel() override { return kernel; }
    CqdKernel* kernel;
};

class StripView : public CqdImageStripView {
public:
    StripView(CqdKernel* kernel, CqdPreferencesKernel* preferences) : kernel(kernel), preferences(preferences) {}
    CqdKernel* GetKernel() override { return kernel; }
    CqdPreferencesKernel* GetPreferencesKernel() override { return preferences; }
    CqdTool* GetTool() override { return tool; }
    CqdKernel* kernel;
    CqdPreferencesKernel* preferences;
    CqdTool* tool = nullptr;
};

class StripWindow : public ::testing::Test {
protected:
    StripWindow() {
        preferences.GetPreferences()->Set2DBkColor(CqdColor(120, 130, 140));
        for (int i = 0; i < 2; ++i) {
            const std::string path = folder.File("shot" + std::to_string(i) + ".tif");
            WritePicture(path, 256, 256);
            auto shot = std::make_unique<CqdShot>();
            shot->SetImageSource(CqdString(path), kPlaneSource, 0, 0, 1);
            ids[i] = kernel.GetDatabase()->AddShot(shot);
        }
        view = new StripView(&kernel, &preferences);
        view->Create(frame.panel, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        guitest::Pump();
        view->AddAllShots();
    }
    ~StripWindow() override { view->Destroy(); }

    wxImage Painted() {
        view->wxWindow::Refresh();
        view->wxWindow::Update();
        guitest::Pump();
        return view->GetBufferPicture();
    }
    static wxColour At(const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    // The picture's pixel (x, y, x + y) at half size, give or take the resampling's rounding.
    static bool Shows(const wxImage& image, int x, int y, int sourceX, int sourceY) {
        const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
        return near(image.GetRed(x, y), sourceX) && near(image.GetGreen(x, y), sourceY) &&
               near(image.GetBlue(x, y), sourceX + sourceY);
    }

    ScratchFolder folder;
    CqdKernel kernel;
    CqdPreferencesKernel preferences;
    int32_t ids[2] = {};
    guitest::Frame frame;
    StripView* view = nullptr;
};

TEST_F(StripWindow, ThumbnailsAndCaptionsAreDrawnOnTheBackgroundOfThePreferences) {
    kernel.SelectOnly(ids[1]);
    const wxImage picture = Painted();
    ASSERT_TRUE(picture.IsOk());
    const int caption = view->GetCaptionHeight();
    EXPECT_GT(caption, 5);
    // The pictures carry their own coordinates, halved in the thumbnail: (x, y, x + y).
    EXPECT_TRUE(Shows(picture, 14 + 10, 14 + 20, 20, 40));
    EXPECT_EQ(At(picture, 5, 5), wxColour(120, 130, 140));
    EXPECT_EQ(At(picture, 148, 60), wxColour(120, 130, 140));
    // An unselected caption is white, a selected one (and its frame) in the highlight colour.
    const CqdColor highlight = CtkSystemSettings::GetCurrent().GetColor(CtkSystemColor::Highlight);
    EXPECT_EQ(At(picture, 16, 144), wxColour(255, 255, 255));
    EXPECT_EQ(At(picture, 158, 144), wxColour(highlight.r, highlight.g, highlight.b));
    EXPECT_EQ(At(picture, 156, 60), wxColour(highlight.r, highlight.g, highlight.b));
}

TEST_F(StripWindow, TheSelectionToolMovesAThumbnailThroughTheWindowsPaints) {
    Select tool(&kernel);
    view->tool = &tool;
    tool.OnButtonDown(CqdToolEvent(view, ToolEventLeftButton, CqdPoint(30, 30)));
    EXPECT_TRUE(kernel.IsSelected(ids[0]));
    const CqdPoint press(30, 30);
    tool.OnDrag(CqdToolEvent(view, ToolEventLeftButton, CqdPoint(60, 110), press, press));
    guitest::Pump();
    // The outline is drawn over the strip as it is: the thumbnail has not moved yet.
    const wxImage moving = view->GetBufferPicture();
    const CqdColor highlight = CtkSystemSettings::GetCurrent().GetColor(CtkSystemColor::Highlight);
    EXPECT_EQ(At(moving, 44, 94), wxColour(highlight.r, highlight.g, highlight.b));
    EXPECT_TRUE(Shows(moving, 14 + 10, 14 + 20, 20, 40));
    // The release paints the strip whole at once.
    tool.OnButtonUp(CqdToolEvent(view, 0, CqdPoint(60, 110), press, press));
    CqdRect moved;
    ASSERT_TRUE(view->GetThumbnailRect(ids[0], moved));
    EXPECT_EQ(moved, CqdRect(44, 94, 172, 222));
    const wxImage after = view->GetBufferPicture();
    EXPECT_TRUE(Shows(after, 44 + 10, 94 + 20, 20, 40));
    EXPECT_EQ(At(after, 20, 20), wxColour(120, 130, 140));
}

}  // namespace
