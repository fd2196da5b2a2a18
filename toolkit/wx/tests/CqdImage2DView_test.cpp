// The zoomable image view on screen: a small image is drawn centred, and a click on its top-left
// pixel is logical (0, 0); fitting and zooming to a rectangle go through the view's client size.
#include "toolkit/wx/CqdImage2DView.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include "image/CqdImage.h"
#include "toolkit/CqxCommandUI.h"
#include "toolkit/CtkCmdTarget.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

class ImageView : public ::testing::Test {
protected:
    ImageView() : image(40, 30, true) {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                uint8_t* pixel = image.rows[y] + 3 * x;
                pixel[0] = 10;                // blue
                pixel[1] = uint8_t(100 + y);  // green
                pixel[2] = uint8_t(100 + x);  // red
            }
        view = new CqdImage2DView;
        view->Create(frame.panel, wxID_ANY, wxPoint(0, 0), wxSize(200, 150));
        view->GetDraw().SetBackgroundColor(CqdColor(0, 0, 200));
        view->SetImage(&image);
        guitest::Pump();
    }
    ~ImageView() override { view->Destroy(); }

    wxImage Painted() {
        view->wxWindow::Refresh();
        view->wxWindow::Update();
        guitest::Pump();
        return view->GetBufferPicture();
    }

    guitest::Frame frame;
    CqdImageRGB8 image;
    CqdImage2DView* view = nullptr;
};

TEST_F(ImageView, SmallImagesAreDrawnCentredAndClicksAreImageRelative) {
    CqdRect client;
    view->GetClientRect(client);
    const int left = (client.Width() - 40) / 2;
    const int top = (client.Height() - 30) / 2;
    CqdPoint click(left, top);
    view->PaneToParent(click);
    EXPECT_EQ(click, CqdPoint(0, 0));

    const wxImage picture = Painted();
    ASSERT_TRUE(picture.IsOk());
    EXPECT_EQ(picture.GetRed(left, top), 100);
    EXPECT_EQ(picture.GetGreen(left, top), 100);
    EXPECT_EQ(picture.GetRed(left + 39, top + 29), 139);
    EXPECT_EQ(picture.GetBlue(left - 1, top), 200);  // background around the image
    EXPECT_EQ(picture.GetBlue(left, top + 30), 200);
}

TEST_F(ImageView, FitAndRectangleZoomsUseTheClient) {
    CqdRect client;
    view->GetClientRect(client);
    view->ZoomToFit();
    const double fit = std::min(client.Width() / 40.0, client.Height() / 30.0);
    EXPECT_LE(view->GetZoom().GetZoom(), fit);
    EXPECT_GT(view->GetZoom().GetZoom(), fit - 1);
    view->ZoomOne();
    EXPECT_EQ(view->GetZoom().GetZoom(), 1.0);
    // A rectangle dragged backwards a quarter of the client wide zooms in about four times.
    view->SelectInRect(CqdRect(client.Width() / 4, client.Height() / 4, 0, 0));
    EXPECT_GE(view->GetZoom().GetZoom(), 4.0);
}

class MenuItem : public CqxCommandUI {
public:
    void Enable(bool on) override { enabled = on; }
    void SetCheck(bool) override {}
    void SetRadio(bool) override {}
    void SetText(const CqdString&) override {}
    int enabled = -1;
};

TEST_F(ImageView, CommandsOfItemZeroFitAndOfItemOneShowTheActualSize) {
    // No kernel serves the data id: the view answers both itself, and leaves other items alone.
    constexpr int kFit = 32001, kOne = 32002, kOther = 32003;
    view->AddCommand(kFit, 9000001, CqdImage2DView::kZoomToFitItem);
    view->AddCommand(kOne, 9000001, CqdImage2DView::kZoomOneItem);
    view->AddCommand(kOther, 9000001, 2);
    for (int id : {kFit, kOne, kOther}) {
        MenuItem item;
        EXPECT_TRUE(view->RouteCmdMsg(id, CtkCmdTarget::kUpdateCommandUi, &item, nullptr)) << id;
        EXPECT_EQ(item.enabled, id == kOther ? 0 : 1) << id;
    }
    view->RouteCmdMsg(kFit, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_GT(view->GetZoom().GetZoom(), 1.0);
    view->RouteCmdMsg(kOne, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_EQ(view->GetZoom().GetZoom(), 1.0);
    view->RouteCmdMsg(kOther, CtkCmdTarget::kCommand, nullptr, nullptr);
    EXPECT_EQ(view->GetZoom().GetZoom(), 1.0);
}

}  // namespace
