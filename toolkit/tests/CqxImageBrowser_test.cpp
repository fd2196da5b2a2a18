/*
 * Drives the image browser without a window and checks the texts, boxes and preview rectangle it
 * sends to its view. The fixture writes small PNG files to a temporary folder, and Open follows
 * the order of a dialog: attach the view, initialise, then pass the preview area and the first
 * path. From there the tests call the handlers for selection, end frame, preview and field mode,
 * and compare what the view recorded with the browser's getters. Series detection and preview
 * fitting are static and are also tested on their own.
 */
#include "toolkit/CqxImageBrowser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "image/CqdImageSaver.h"
#include "toolkit/tests/TestApplication.h"

namespace {

// The panel as the browser drives it.
class RecordingView : public CqxImageBrowserView {
public:
    // Only the last value for each control is kept, so a test sees the final state and not how
    // often it was written.
    void SetItemText(int id, const CqdString& text) override { texts[id] = text.GetMultiByte(); }
    void SetItemChecked(int id, bool checked) override { this->checked[id] = checked; }
    void ShowItem(int id, bool shown) override { this->shown[id] = shown; }
    void SetFieldModes(const std::vector<CqdString>& names) override {
        // Each call replaces the list, so a browser that is initialised twice does not show its
        // modes twice.
        modes.clear();
        for (const CqdString& name : names) modes.push_back(name.GetMultiByte());
    }
    void MovePreview(const CqdRect& rect) override { preview = rect; }
    // A count rather than a flag lets a test see whether a repaint was asked for after a certain
    // point.
    void InvalidatePreview() override { ++invalidated; }

    // A control that was never written reads "<never set>", which keeps it apart from one that the
    // browser cleared to an empty text.
    std::string Text(int id) const {
        auto it = texts.find(id);
        return it == texts.end() ? std::string("<never set>") : it->second;
    }

    std::map<int, std::string> texts;
    std::map<int, bool> checked;
    std::map<int, bool> shown;
    std::vector<std::string> modes;
    CqdRect preview;
    int invalidated = 0;
};

using B = CqxImageBrowser;

// A folder of small RGB images, and the browser's shared preview setting restored afterwards.
class ImageBrowser : public ::testing::Test {
protected:
    // The setting is static and outlasts a browser. It is read here before the body switches it
    // on, so the destructor can restore what was there.
    ImageBrowser() : m_showPreview(B::GetShowPreview()) {
        CmvRegisterDefaultMessages();
        B::SetShowPreview(true);
    }
    ~ImageBrowser() override { B::SetShowPreview(m_showPreview); }

    // Writes a w x h PNG image named name; its path.
    CqdString Image(const std::string& name, int width, int height) {
        CqdImageRGB8 image(width, height, true);
        const std::string path = folder / name;
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one.
        EXPECT_TRUE(CreateImageSaver(ImageFormatPNG)->Save(image, path)) << path;
        return CqdString(path);
    }
    // The series shot10.png to shot19.png, 8 x 4 pixels each.
    void Series() {
        for (int n = 10; n <= 19; ++n) Image("shot" + std::to_string(n) + ".png", 8, 4);
    }
    CqdString Path(const std::string& name) const { return CqdString(folder / name); }
    // A browser on the recording view, set up as the dialog does when it opens.
    void Open(B& browser, const CqdString& path) {
        // The view comes first because OnInitDialog already writes to it, for instance the list of
        // field modes.
        browser.AttachView(&view);
        browser.OnInitDialog();
        browser.OnInitDone(kArea, path);
    }

    const CqdRect kArea{10, 20, 170, 140};  // 160 x 120
    apptest::TempDir folder;
    RecordingView view;

private:
    bool m_showPreview;
};

TEST_F(ImageBrowser, ASeriesShowsItsFramesAndTheEndFrameStaysWithinThem) {
    Series();
    B browser(false);
    Open(browser, Path("shot12.png"));
    // Choosing one frame shows the whole series: 19 - 10 + 1 = 10 frames. The bits text is 8 for
    // an RGB8 image, the depth of one channel.
    EXPECT_EQ(view.Text(B::kFramesText), "10");
    EXPECT_EQ(view.Text(B::kWidthText), "8");
    EXPECT_EQ(view.Text(B::kHeightText), "4");
    EXPECT_EQ(view.Text(B::kBitsText), "8");
    EXPECT_EQ(view.Text(B::kEndFrameEdit), "19");
    EXPECT_EQ(view.Text(B::kFramesLabel), "# Frames");
    EXPECT_EQ(browser.GetFirstFrame(), 10);
    EXPECT_EQ(browser.GetLastFrame(), 19);

    struct Step {
        const char* label;
        const char* typed;  // null: the "Set end" box is checked instead
        const char* edit;
        const char* frames;
    };
    // The steps run in order on one browser, and the first leaves the box checked. An end inside
    // the series counts from frame 10, so 15 gives 15 - 10 + 1 = 6. A number outside it on either
    // side, or a text that is no number, goes back to the last frame: 9 becomes 19, not the nearer
    // 10.
    const Step steps[] = {
        {"Set end checked", nullptr, "19", "10"},
        {"end frame 15", "15", "15", "6"},
        {"past the last frame: the last one again", "25", "19", "10"},
        {"end frame 10", "10", "10", "1"},
        {"before the first frame", "9", "19", "10"},
        {"no number", "end", "19", "10"},
    };
    for (const Step& step : steps) {
        if (step.typed) {
            // The typed text is put into the view first, as an edit box would hold it. A different
            // text afterwards must therefore come from the browser's correction.
            view.texts[B::kEndFrameEdit] = step.typed;
            browser.OnEndFrameEdited(CqdString(step.typed));
        } else {
            browser.OnSetEndClicked(true);
        }
        EXPECT_EQ(view.Text(B::kEndFrameEdit), step.edit) << step.label;
        EXPECT_EQ(view.Text(B::kFramesText), step.frames) << step.label;
    }

    browser.OnEndFrameEdited(CqdString("15"));
    EXPECT_EQ(browser.GetEndFrame(), 15);
    // Unchecking the box shows all ten frames again but does not forget the 15, which the next
    // check brings back.
    browser.OnSetEndClicked(false);
    EXPECT_EQ(view.Text(B::kFramesText), "10");
    // Another file of the same series keeps the chosen end.
    browser.OnSetEndClicked(true);
    // Frame 17 lies past the chosen end, yet the count still runs from the first frame to 15 and
    // stays 6.
    browser.OnSelectionChanged(Path("shot17.png"));
    EXPECT_EQ(view.Text(B::kFramesText), "6");
    EXPECT_EQ(browser.GetEndFrame(), 15);
}

TEST_F(ImageBrowser, TheSeriesRunsAsFarAsItsNumbersGoWithoutAGap) {
    for (const char* name : {"pan_005.png", "pan_007.png", "pan_008.png", "pan_009.png", "pan_011.png"})
        Image(name, 2, 2);
    // This is the only file numbered 10. If its four digits were accepted, the run below would
    // reach from 7 to 11.
    Image("pan_0010.png", 2, 2);  // another width: not of the series
    int first = -1;
    int last = -1;
    // The search goes both ways from 8. It finds 7 and 9 and stops at the missing 006 and 010, so
    // 5 and 11 stay outside although their files exist. Each digit of the number becomes one # in
    // the pattern.
    const CqdString pattern = B::DetectSeries(Path("pan_008.png"), first, last);
    EXPECT_EQ(std::string(pattern.GetMultiByte()), std::string(Path("pan_###.png").GetMultiByte()));
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 9);

    // Both numbers still hold 7 and 9 from the call above, so the zeros show that they are written
    // for a missing file too.
    B::DetectSeries(Path("missing_3.png"), first, last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    Image("photo.png", 2, 2);
    EXPECT_EQ(std::string(B::DetectSeries(Path("photo.png"), first, last).GetMultiByte()),
              std::string(Path("photo.png").GetMultiByte()));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
}

TEST_F(ImageBrowser, WithThePreviewOffNothingIsShown) {
    Series();
    B::SetShowPreview(false);
    B browser(false);
    Open(browser, Path("shot12.png"));
    // An empty text rather than "<never set>" shows that the browser cleared these fields itself.
    for (int id : {B::kWidthText, B::kHeightText, B::kBitsText, B::kFramesText}) EXPECT_EQ(view.Text(id), "") << id;
    EXPECT_EQ(view.preview, kArea);
    EXPECT_EQ(browser.GetPreviewImage(), nullptr);
    // The at() call throws if the box was never set, so this also checks that the view was told
    // about it.
    EXPECT_FALSE(view.checked.at(B::kShowPreviewCheck));

    // Switched on, the selection is shown; switched off again, it goes.
    browser.OnShowPreviewClicked(true, Path("shot12.png"));
    EXPECT_EQ(view.Text(B::kFramesText), "10");
    ASSERT_NE(browser.GetPreviewImage(), nullptr);
    EXPECT_EQ(browser.GetPreviewImage()->GetType(), ImageTypeRGB8);
    EXPECT_TRUE(B::GetShowPreview());
    browser.OnShowPreviewClicked(false, Path("shot12.png"));
    EXPECT_EQ(view.Text(B::kFramesText), "");
    EXPECT_EQ(browser.GetPreviewImage(), nullptr);
    EXPECT_EQ(view.preview, kArea);
    // Setting the end shows no count for a selection that is not shown.
    browser.OnSetEndClicked(true);
    EXPECT_EQ(view.Text(B::kFramesText), "");
}

TEST_F(ImageBrowser, TheImageFillsThePreviewAreaAlongItsLongerSide) {
    struct Case {
        const char* label;
        CqdRect area;
        int width, height;
        CqdRect fitted;
    };
    // The image is scaled up or down until one side fills the area, then centred along the other.
    // For 3 x 1 in 160 x 120 the height is 160 / 3 = 53.3 and the margin (120 - 53.3) / 2 = 33.3,
    // which gives 33 and 86. An image with a width of 0 has no proportions to keep and gets the
    // area unchanged.
    const Case cases[] = {
        {"square image in a wide area: centred, full height", {0, 0, 200, 100}, 50, 50, {50, 0, 150, 100}},
        {"wide image in a square area: centred, full width", {0, 0, 100, 100}, 400, 100, {0, 37, 100, 62}},
        {"same shape: the whole area", {5, 5, 165, 125}, 640, 480, {5, 5, 165, 125}},
        {"offsets truncated toward zero", {0, 0, 160, 120}, 3, 1, {0, 33, 160, 86}},
        {"tall image", {10, 20, 170, 140}, 4, 8, {60, 20, 120, 140}},
        {"no pixels: the area", {0, 0, 160, 120}, 0, 10, {0, 0, 160, 120}},
    };
    for (const Case& c : cases) {
        const CqdRect fitted = B::FitPreview(c.area, c.width, c.height);
        EXPECT_TRUE(fitted == c.fitted) << c.label << ": " << fitted.left << "," << fitted.top << "," << fitted.right
                                        << "," << fitted.bottom;
    }

    Image("wide.png", 16, 4);
    B browser(true);
    Open(browser, Path("wide.png"));
    // 16 x 4 grows tenfold to 160 x 40. Half of the remaining 80 rows goes above it, so the top is
    // 20 + 40 = 60.
    EXPECT_TRUE(view.preview == CqdRect(10, 60, 170, 100));
    // Laid out again lower: the area and the next fit move with it.
    browser.OnPreviewTopMoved(40);
    // Only the top moves from 20 to 40. The height of 120 is kept, so the bottom goes from 140 to
    // 160.
    EXPECT_TRUE(browser.GetPreviewRect() == CqdRect(10, 40, 170, 160));
}

TEST_F(ImageBrowser, InMultipleFileModeEveryFileIsOneImage) {
    Series();
    B browser(true);
    EXPECT_TRUE(browser.GetMultipleSelection());
    Open(browser, Path("shot12.png"));
    for (int id : {B::kSetEndCheck, B::kEndFrameEdit, B::kFramesText, B::kFramesLabel})
        EXPECT_FALSE(view.shown.at(id)) << id;
    EXPECT_EQ(view.Text(B::kWidthText), "8");
    EXPECT_EQ(view.Text(B::kEndFrameEdit), "<never set>");
    // The file belongs to a series of ten, but the sequence covers the single frame 0.
    EXPECT_EQ(browser.GetSequence().GetFirstFrame(), 0);
    EXPECT_EQ(browser.GetSequence().GetLastFrame(), 0);
}

TEST_F(ImageBrowser, AnUnreadableFileShowsNothingOfTheFileBefore) {
    Series();
    // The name ends in .png but the content is plain text, so the failure comes from reading the
    // file and not from its extension.
    std::FILE* text = std::fopen((folder / "notes.png").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("not an image", text);
    std::fclose(text);
    B browser(false);
    // A good image is shown first, so that anything left over from it would be noticed.
    Open(browser, Path("shot12.png"));
    ASSERT_NE(browser.GetPreviewImage(), nullptr);
    const int invalidated = view.invalidated;
    browser.OnSelectionChanged(Path("notes.png"));
    for (int id : {B::kWidthText, B::kHeightText, B::kBitsText, B::kFramesText}) EXPECT_EQ(view.Text(id), "") << id;
    EXPECT_EQ(view.preview, kArea);
    EXPECT_GT(view.invalidated, invalidated);
    EXPECT_EQ(browser.GetPreviewImage(), nullptr);

    browser.OnSelectionChanged(CqdString());
    EXPECT_EQ(view.preview, kArea);
}

TEST_F(ImageBrowser, TheInterlaceListStartsOnNoneAndItsChoiceIsTheFieldMode) {
    Series();
    B browser(false);
    Open(browser, Path("shot12.png"));
    EXPECT_EQ(view.modes, (std::vector<std::string>{"None", "Even", "Odd"}));
    EXPECT_EQ(browser.GetFieldMode(), 0);
    for (int mode : {1, 2, 0}) {
        browser.OnFieldModeChanged(mode, Path("shot12.png"));
        EXPECT_EQ(browser.GetFieldMode(), mode);
        // The mode has to reach the sequence as well as the browser, and changing it leaves the
        // selection and its frame count in place.
        EXPECT_EQ(browser.GetSequence().GetFieldMode(), mode);
        EXPECT_EQ(view.Text(B::kFramesText), "10");
    }
    browser.OnFieldModeChanged(2, Path("shot12.png"));
    // Opened again, the list shows "None" again, and so is the mode.
    browser.OnInitDialog();
    EXPECT_EQ(browser.GetFieldMode(), 0);
}

}  // namespace
