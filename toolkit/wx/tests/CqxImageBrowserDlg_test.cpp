/*
 * Opens the image browser as a real modal dialog over PNG files written for each test, and checks
 * both what it displays and what the caller gets back. The fixture writes a numbered series of
 * pictures; a modal hook then queues a script that runs inside the dialog's own event loop, while
 * DoModalOpen blocks. The hook must therefore exist before DoModalOpen is called. Once the dialog
 * has closed, the results are read from the browser object. The preview setting is shared by all
 * browsers, so the fixture saves it and puts it back.
 */
#include "toolkit/wx/CqxImageBrowserDlg.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "image/CqdImageSaver.h"
#include "toolkit/tests/TestApplication.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

using B = CqxImageBrowser;

// Lets the next modal dialog show, runs the script on it once it is up, and cancels it when the
// script left it open.
class WhenShown : public wxModalDialogHook {
public:
    // The hook is active from construction to destruction. The queued call uses this object, so it
    // has to outlive the dialog.
    explicit WhenShown(std::function<void(CqxImageBrowserDlg&)> script) : m_script(std::move(script)) { Register(); }
    ~WhenShown() override { Unregister(); }

    int Enter(wxDialog* dialog) override {
        // Enter runs before the dialog is shown, so the script is queued and starts only once the
        // modal loop handles events.
        dialog->CallAfter([this, dialog] {
            auto* browser = dynamic_cast<CqxImageBrowserDlg*>(dialog);
            ASSERT_NE(browser, nullptr);
            m_script(*browser);
            // A script that accepted the dialog has already ended the modal loop. One that
            // returned early from a failed ASSERT has not, and without this cancel DoModalOpen
            // would never return.
            if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
        });
        // wxID_NONE lets the dialog open normally; any other value would be returned as its result
        // without showing it.
        return wxID_NONE;
    }

private:
    std::function<void(CqxImageBrowserDlg&)> m_script;
};

std::string Label(wxWindow& dialog, int id) {
    wxWindow* item = dialog.FindWindow(id);
    if (auto* edit = dynamic_cast<wxTextCtrl*>(item)) return edit->GetValue().utf8_string();
    return item ? item->GetLabel().utf8_string() : std::string("<none>");
}

// A folder of real image files: the series shot10.png to shot19.png, 64 x 32 red pictures.
class ImageBrowserOnScreen : public ::testing::Test {
protected:
    ImageBrowserOnScreen() : m_showPreview(B::GetShowPreview()) {
        CqdImageRGB8 red(64, 32);
        for (int y = 0; y < red.height; ++y)
            for (int x = 0; x < red.width; ++x) red.At(x, y) = CqdColor(255, 0, 0);
        // Path needs the folder, which is ready here because members are initialised before the
        // constructor's body runs.
        for (int n = 10; n <= 19; ++n) EXPECT_TRUE(CreateImageSaver(ImageFormatPNG)->Save(red, Path(n).GetMultiByte()));
    }
    ~ImageBrowserOnScreen() override { B::SetShowPreview(m_showPreview); }

    CqdString Path(int n) const { return CqdString(folder / ("shot" + std::to_string(n) + ".png")); }

    apptest::TempDir folder;
    guitest::Frame frame;

private:
    bool m_showPreview;
};

TEST_F(ImageBrowserOnScreen, OpensOnTheImagesPreviewsTheSelectedOneAndFindsItsSeries) {
    B::SetShowPreview(true);
    B browser(false);
    browser.SetInitialFileName(Path(12));
    bool ran = false;
    WhenShown script([&](CqxImageBrowserDlg& dialog) {
        ran = true;
        // The texts are filled in some time after the dialog appears, so the test polls for the
        // frame count. Files 10 to 19 make 10 frames.
        ASSERT_TRUE(guitest::PumpUntil([&] { return Label(dialog, B::kFramesText) == "10"; }))
            << "frames: " << Label(dialog, B::kFramesText) << ", selected: " << dialog.GetCurrentPath().GetMultiByte();
        EXPECT_EQ(std::string(dialog.GetCurrentPath().GetMultiByte()), std::string(Path(12).GetMultiByte()));
        EXPECT_EQ(Label(dialog, B::kWidthText), "64");
        EXPECT_EQ(Label(dialog, B::kHeightText), "32");
        EXPECT_EQ(Label(dialog, B::kBitsText), "8");
        EXPECT_EQ(Label(dialog, B::kEndFrameEdit), "19");
        EXPECT_EQ(Label(dialog, B::kFramesLabel), "# Frames");
        EXPECT_TRUE(dynamic_cast<wxCheckBox*>(dialog.FindWindow(B::kShowPreviewCheck))->GetValue());
        EXPECT_TRUE(dialog.FindWindow(B::kSetEndCheck)->IsShown());

        // The wide picture fills the width of the area, centred from top to bottom.
        wxWindow* area = dialog.FindWindow(B::kPreviewArea);
        // The 64 x 32 picture is scaled by 160 / 64 = 2.5 to 160 x 80. In the area 120 high that
        // leaves 40, split into 20 above and 20 below.
        EXPECT_EQ(area->GetPosition(), wxPoint(0, 20));
        EXPECT_EQ(area->GetSize(), wxSize(160, 80));
        const CqdImage* preview = dialog.GetBrowser().GetPreviewImage();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->width, 64);
        EXPECT_EQ(preview->GetType(), ImageTypeRGB8);
        wxBitmap drawn(area->GetSize());
        {
            // The inner scope ends the memory DC, which releases the bitmap before it is
            // converted.
            wxMemoryDC dc(drawn);
            CqxImageBrowserDlg::DrawPreview(dc, area->GetSize(), preview);
        }
        const wxImage pixels = drawn.ConvertToImage();
        EXPECT_EQ(pixels.GetRed(80, 40), 255);
        EXPECT_EQ(pixels.GetGreen(80, 40), 0);
        // Blue is 0 near the corner too, so the picture reaches there and no white background
        // shows.
        EXPECT_EQ(pixels.GetBlue(5, 5), 0);

        // Another file of the series is the same series.
        dialog.SelectFile(Path(15));
        EXPECT_TRUE(guitest::PumpUntil([&] { return dialog.GetCurrentPath() == Path(15); }));
        EXPECT_EQ(Label(dialog, B::kFramesText), "10");
        EXPECT_TRUE(dialog.Accept());
    });
    ASSERT_TRUE(browser.DoModalOpen());
    EXPECT_TRUE(ran);
    // The result is the file selected last, 15, and not the initial 12. The frame range still
    // spans the whole series, 10 to 19.
    EXPECT_EQ(std::string(browser.GetFileName(0).GetMultiByte()), std::string(Path(15).GetMultiByte()));
    EXPECT_TRUE(browser.GetFileName(1).IsEmpty());
    EXPECT_EQ(browser.GetFirstFrame(), 10);
    EXPECT_EQ(browser.GetLastFrame(), 19);
    EXPECT_EQ(browser.GetFieldMode(), 0);
}

TEST_F(ImageBrowserOnScreen, WithThePreviewOffAndSeveralFilesNothingIsShownAndCancelChoosesNothing) {
    B::SetShowPreview(false);
    B browser(true);
    browser.SetInitialFileName(Path(12));
    bool ran = false;
    WhenShown script([&](CqxImageBrowserDlg& dialog) {
        ran = true;
        ASSERT_TRUE(guitest::PumpUntil([&] { return dialog.GetCurrentPath() == Path(12); }));
        // A preview that was wrongly started would arrive with the pending events, so these are
        // run before its absence is checked.
        guitest::Pump();
        for (int id : {B::kWidthText, B::kHeightText, B::kBitsText, B::kFramesText})
            EXPECT_EQ(Label(dialog, id), "") << id;
        for (int id : {B::kSetEndCheck, B::kEndFrameEdit, B::kFramesText, B::kFramesLabel})
            EXPECT_FALSE(dialog.FindWindow(id)->IsShown()) << id;
        EXPECT_EQ(dialog.FindWindow(B::kPreviewArea)->GetSize(), wxSize(160, 120));
        EXPECT_EQ(dialog.GetBrowser().GetPreviewImage(), nullptr);
        EXPECT_TRUE(dialog.GetFileCtrl()->HasMultipleFileSelection());
    });
    // The script leaves the dialog open, so the hook cancels it. The initial file name must not
    // then come back as a choice.
    EXPECT_FALSE(browser.DoModalOpen());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(browser.GetFileName(0).IsEmpty());
}

}  // namespace
