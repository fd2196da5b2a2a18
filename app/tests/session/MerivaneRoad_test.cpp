// A photographer's road through Merivane, from an empty project to the reopened result, on a row
// of six 1024 by 768 shots around the horizon (90 degrees wide, 60 degrees apart, each exposed
// its own way): Load Images; each shot dragged from the image strip to near its place on the
// sphere and stitched with Enter in the strip; Equalize All; Render Setup with the format's
// Options; a sphere and a cube rendered (a drop arriving meanwhile refused); the cubic and the
// planar previews; About; Help; a colour of the Preferences changed; the project saved and
// reopened. And the road of a template: Create Template for a ring of twelve 1024 by 768 shots,
// Open Template on the shots, the strip looked through, the window closed. Every step is checked
// as the user sees it (the view, the strip, titles, menu states, windows, files read back by
// ImageMagick); screenshots of the steps stay in the run's folder.
#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/Cmv2DView.h"
#include "app/Cmv3DView.h"
#include "app/CmvApp.h"
#include "app/CmvDialogs.h"
#include "app/CmvDropTarget.h"
#include "app/CmvPlaneView.h"
#include "app/CmvSheets.h"
#include "app/CqdSplashScreen.h"
#include "app/tests/DialogInput.h"
#include "app/tests/ProgressProbe.h"
#include "app/tests/session/Session.h"
#include "core/CqdPreferences.h"
#include "geometry/CqdDisto1Camera.h"
#include "kernels/CmvkKernel.h"
#include "project/CqdDatabase.h"
#include "project/CqdShot.h"
#include "project/CqdStitch.h"
#include "stitch/tests/ShotSetGenerator.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/CqdThumbnail.h"
#include "toolkit/CtkApplication.h"
#include "toolkit/CtkResources.h"
#include "toolkit/wx/CmvGLView.h"
#include "toolkit/wx/CqdFormatOptionsDlg.h"
#include "toolkit/wx/CtkViewContainer.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

namespace fs = std::filesystem;
using namespace session;
using namespace session::ids;

constexpr int kNewCommand = 57600;
constexpr int kAdjustAll = 32008;
constexpr int kCreateTemplate = 32071;
constexpr int kOpenTemplate = 32070;
constexpr int kArrangeIcons = 32015;
// Control ids of the dialogs the road goes through.
constexpr int kOptionsButton = 32019;
constexpr int kTemplateFocalEdit = 1065;
constexpr int kTemplateHeightEdit = 1010;
constexpr int kTemplateWidthEdit = 1012;
constexpr int kTemplateRowsList = 1081;
constexpr int kTemplateOrderList = 20110;
constexpr int kTemplateFirstRowCountEdit = 1017;
constexpr int kTemplateFirstRowTiltEdit = 1018;
constexpr int kTemplateFileEdit = 1087;
constexpr int kTemplateImageEdit = 1036;
constexpr int kTemplateProjectEdit = 1037;
constexpr int kPngCompressionEdit = 20301;
constexpr int k3DColourButton = 1035;
constexpr int kFieldOfViewEdit = 1063;

// How far from its place a shot is dropped, and where the stitch must put it.
constexpr double kDropTolerance = 15;
constexpr double kStitchTolerance = 1;

// Where the viewing camera shows the middle of a shot, in the view's client coordinates.
CqdVect2<double> ShownAt(Program& program, CqdShot& shot) {
    return program.View3D().GetViewingCamera().ToDisto1Camera().RayToPixel(Axis(CameraOf(shot)));
}

void NeedPng() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
}

// Whether a picture file shows something: not one colour all over.
bool ShowsSomething(const std::string& path) {
    NeedPng();
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) return false;
    const unsigned char* p = image.GetData();
    int differing = 0;
    for (int i = 3; i < image.GetWidth() * image.GetHeight() * 3; i += 3 * 97)
        differing += p[i] != p[0] || p[i + 1] != p[1] || p[i + 2] != p[2];
    return differing > 20;
}

// The cursors of the tools side by side, on the stitching window's colour and on white, as the
// pointer shows them (a screenshot of the display has no pointer in it).
bool SaveCursorSheet(const std::string& path) {
    const CtkResources& resources = CtkApplication::GetRunning()->GetResources();
    const int ids[] = {10004, 10000, 10002, 10005, 204, 108, 109, 10017};
    constexpr int kCell = 40;
    wxImage sheet(kCell * static_cast<int>(std::size(ids)), 2 * kCell);
    const CqdColor view = CqdApplication::GetPreferences()->Get3DBkColor();
    sheet.SetRGB(wxRect(0, 0, sheet.GetWidth(), kCell), view.r, view.g, view.b);
    sheet.SetRGB(wxRect(0, kCell, sheet.GetWidth(), kCell), 255, 255, 255);
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        const CtkCursorResource* cursor = resources.FindCursor(ids[i]);
        if (cursor == nullptr) return false;
        const wxImage picture(cursor->xpm);
        for (int row = 0; row < 2; ++row) sheet.Paste(picture, static_cast<int>(i) * kCell + 4, row * kCell + 4);
    }
    NeedPng();
    return sheet.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// The thumbnails of the strip that have no picture.
int ThumbnailsWithoutPicture(Program& program) {
    int missing = 0;
    for (const auto& [name, shot] : Shots(program.Kernel())) {
        const CqdThumbnail* thumbnail = program.Strip().GetThumbnail(shot->GetElementId());
        missing += thumbnail == nullptr || thumbnail->GetImage() == nullptr;
    }
    return missing;
}

// A render through "Render Setup" as the user fills it in; preview: the Preview button instead of
// Render.
void RenderSetup(Program& program, const std::string& type, const std::string& folder, const std::string& name,
                 int width, bool preview) {
    program.Answer<CmvRenderSetupDlg>([=](CmvRenderSetupDlg& dialog) {
        EXPECT_TRUE(apptest::Choose(dialog, kRenderType, type)) << type;
        EXPECT_TRUE(apptest::Choose(dialog, kRenderFormat, "PNG"));
        apptest::Type(dialog, kRenderFolder, folder);
        apptest::Type(dialog, kRenderName, name);
        apptest::Type(dialog, kRenderWidth, std::to_string(width));
        apptest::Click(dialog, preview ? static_cast<int>(CmvRenderSetupDlg::kPreviewButton) : wxID_OK);
    });
    program.Command(kRender);
}

// The set's shots at the size photographers shoot, 1024 by 768, written into the folder.
testing::AssertionResult GenerateShots(ShotSetKind kind, const std::string& folder, GeneratedShotSet& set) {
    std::string why;
    ShotSetOptions options;
    options.width = 1024;
    options.height = 768;
    if (!GenerateShotSet(kind, options, folder, set, &why)) return testing::AssertionFailure() << why;
    return testing::AssertionSuccess();
}

TEST(MerivaneRoad, APhotographerStitchesARowOfSixShotsRendersAndSavesThem) {
    const std::string folder = RunFolder("road");
    const std::string out = folder + "/out";
    const std::string saved = folder + "/row.qdm";
    GeneratedShotSet set;
    ASSERT_TRUE(GenerateShots(ShotSetKind::kGains6, folder, set));
    ASSERT_EQ(set.shots.size(), 6u);
    // Another project, which the user drops on the window while it renders.
    for (const char* file : {"tiny.qdm", "left.png", "right.png"})
        fs::copy_file(fs::path(MV_SOURCE_DIR) / "app/tests/data" / file,
                      fs::path(folder) / (file == std::string("tiny.qdm") ? "other.qdm" : file));

    Start start(folder);
    start.script = [&](Program& program) {
        CmvkKernel& kernel = program.Kernel();
        program.DismissSplash();

        // A new project.
        program.Command(kNewCommand);
        EXPECT_EQ(program.Title(), "Untitled - Merivane");

        // Load Images, shot by shot: each shows in the strip with its picture.
        for (const GeneratedShot& shot : set.shots) {
            AnswerImageBrowser(program, shot.path);
            program.Command(kLoadImages);
        }
        ASSERT_EQ(Shots(kernel).size(), 6u);
        EXPECT_EQ(ThumbnailsWithoutPicture(program), 0);
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 0) << "loaded shots wait in the strip";
        std::vector<CqdShot*> shots;
        for (const GeneratedShot& shot : set.shots) shots.push_back(Shots(kernel)[fs::path(shot.path).stem().string()]);

        // The first shot into the empty stitch: the view turns to face it, and it is stitched.
        program.Click(program.StripWindow(), Thumbnail(program, *shots[0]));
        EXPECT_FALSE(program.IsEnabled(kStitchImage)) << "a shot not on the sphere cannot be stitched yet";
        DropIntoView(program, *shots[0], Middle(program.View3DWindow()) + CqdPoint(30, 20));
        EXPECT_EQ(StitchedCount(kernel), 1);

        // The lens, in the properties of the stitch: its vertical field of view.
        program.Command(kProperties);
        CmvPropertySheet* properties = program.Frame().GetPropertySheet();
        ASSERT_NE(properties, nullptr);
        auto* lens = dynamic_cast<wxWindow*>(properties->GetPage(0));
        ASSERT_NE(lens, nullptr);
        const double fieldOfView = Degrees(2 * std::atan(set.height / 2.0 / set.focal));
        apptest::Type(*lens, kFieldOfViewEdit, std::to_string(fieldOfView));
        properties->Hide();
        EXPECT_NEAR(CameraOf(*shots[0]).focal, set.focal, 0.5);
        // A wider view, with the "-" key: ten pixels of focal length a press.
        const double closeUp = program.View3D().GetViewingCamera().focal;
        for (int press = 0; press < 35; ++press) program.Key(program.View3DWindow(), '-');
        EXPECT_NEAR(program.View3D().GetViewingCamera().focal, closeUp - 350, 1e-6);
        EXPECT_TRUE(program.Screenshot(folder + "/road-1-first-shot.png"));
        EXPECT_TRUE(SaveCursorSheet(folder + "/road-cursors.png"));

        // The others: the view turned towards each one's place, the shot dropped a little off it,
        // where it lands under the pointer, then Enter in the strip, where it is selected.
        const CqdMatrix33 first = set.shots[0].rotation;
        for (std::size_t k = 1; k < shots.size(); ++k) {
            SCOPED_TRACE("shot " + std::to_string(k + 1));
            CqdShot& shot = *shots[k];
            // In the world of the first shot's camera, where the stitch stands.
            const CqdMatrix33 place = Matrix33Multiply(set.shots[k].rotation, first.Transpose());
            CqdCameraParameters where = CameraOf(shot);
            where.rotation = place;
            TurnViewTowards(program, Axis(where));
            // About five degrees right and four up, whatever the view's zoom.
            const double zoom = program.View3D().GetViewingCamera().focal;
            const CqdPoint drop = Middle(program.View3DWindow()) +
                                  CqdPoint(static_cast<int>(0.09 * zoom), -static_cast<int>(0.07 * zoom));
            DropIntoView(program, shot, drop);
            ASSERT_TRUE(Stitch(kernel).HasShot(&shot));
            const CqdVect2<double> landed = ShownAt(program, shot);
            EXPECT_NEAR(landed.x, drop.x, 1.0) << "the shot did not land where it was dropped";
            EXPECT_NEAR(landed.y, drop.y, 1.0);
            const double dropped = AngleBetween(CameraOf(shot).rotation, place);
            EXPECT_LT(dropped, kDropTolerance);
            EXPECT_GT(dropped, 1.0) << "dropped exactly in place: the stitch would have nothing to find";
            program.Click(program.StripWindow(), Thumbnail(program, shot));
            EXPECT_TRUE(program.IsEnabled(kStitchImage));
            program.Key(program.StripWindow(), WXK_RETURN);
            EXPECT_NE(shot.GetStitchIndex(), 0) << "Enter in the strip did not stitch the shot";
            EXPECT_LT(AngleBetween(CameraOf(shot).rotation, place), dropped) << "the stitch did not improve the drop";
        }
        EXPECT_EQ(StitchedCount(kernel), 6);
        // Adjust All Images, then the row as a whole against the truth (a panorama may stand
        // turned as a whole).
        const auto worstError = [&] {
            std::map<int32_t, CqdMatrix33> solved;
            for (std::size_t k = 0; k < shots.size(); ++k) solved[set.shots[k].id] = CameraOf(*shots[k]).rotation;
            return CompareWithTruth(set, solved, Stitch(kernel).GetFocal(), CameraOf(*shots[0]).distortion)
                .worstRotationDegrees;
        };
        const double stitched = worstError();
        EXPECT_TRUE(program.IsEnabled(kAdjustAll));
        program.Command(kAdjustAll);
        EXPECT_LT(worstError(), kStitchTolerance) << "shot by shot the row was " << stitched << " degrees off";
        EXPECT_TRUE(program.Screenshot(folder + "/road-2-stitched.png"));

        // Equalize All Images.
        program.Command(kEqualizeAll);
        for (CqdShot* shot : shots) EXPECT_NE(shot->GetEqualizationFunction(), nullptr);

        // Render Setup: PNG, and its Options (compression 9), then a sphere; a project dropped on
        // the window while it renders is refused.
        program.Answer<CmvRenderSetupDlg>([&](CmvRenderSetupDlg& dialog) {
            EXPECT_TRUE(apptest::Choose(dialog, kRenderType, "Spherical"));
            EXPECT_TRUE(apptest::Choose(dialog, kRenderFormat, "PNG"));
            program.Answer<CqdPNGOptionsDlg>([](CqdPNGOptionsDlg& options) {
                apptest::Type(options, kPngCompressionEdit, "9");
                apptest::Click(options, wxID_OK);
            });
            apptest::Click(dialog, kOptionsButton);
            EXPECT_EQ(program.PendingAnswers(), 0u) << "Options... opened no dialog";
            apptest::Type(dialog, kRenderFolder, out);
            apptest::Type(dialog, kRenderName, "sphere");
            apptest::Type(dialog, kRenderWidth, "1024");
            apptest::Click(dialog, wxID_OK);
        });
        int refused = 0, taken = 0;
        {
            const wxString other = wxString::FromUTF8(folder + "/other.qdm");
            ProgressProbe dropWhileRendering([&] {
                CmvDropTarget& target = *program.Frame().GetFileDropTarget();
                if (target.OnEnter(5, 5, wxDragCopy) == wxDragNone &&
                    !target.OnDropFiles(5, 5, wxArrayString(1, &other)))
                    ++refused;
                else
                    ++taken;
            });
            program.Command(kRender);
        }
        EXPECT_GT(refused, 0);
        EXPECT_EQ(taken, 0);
        EXPECT_EQ(CqdApplication::GetPreferences()->GetPngCompression(), 9);
        EXPECT_EQ(program.Title(), "Untitled - Merivane") << "the drop reached the project";
        EXPECT_EQ(Shots(kernel).size(), 6u);
        RenderSetup(program, "Cubical", out, "cube", 512, false);

        // The previews: the cube and the plane show what was rendered.
        RenderSetup(program, "Cubical", out, "cube", 512, true);
        CtkViewContainerWnd* cubic = program.Frame().GetCubicPreviewWindow();
        ASSERT_NE(cubic, nullptr);
        ASSERT_TRUE(guitest::PumpUntil([&] { return cubic->GetWindow()->IsShownOnScreen(); }));
        guitest::Pump();
        EXPECT_TRUE(program.Screenshot(*cubic->GetWindow(), folder + "/road-3-cubic-preview.png"));
        EXPECT_TRUE(ShowsSomething(folder + "/road-3-cubic-preview.png")) << "the cubic preview is blank";
        RenderSetup(program, "Planar", out, "plane", 800, true);
        CtkViewContainerWnd* planar = program.Frame().GetPlanePreviewWindow();
        ASSERT_NE(planar, nullptr);
        auto* plane = dynamic_cast<CmvPlaneView*>(planar->GetView());
        ASSERT_NE(plane, nullptr);
        EXPECT_NE(plane->GetRenderedImage(), nullptr);
        ASSERT_TRUE(guitest::PumpUntil([&] { return planar->GetWindow()->IsShownOnScreen(); }));
        EXPECT_TRUE(program.Screenshot(*planar->GetWindow(), folder + "/road-4-planar-preview.png"));
        EXPECT_TRUE(ShowsSomething(folder + "/road-4-planar-preview.png")) << "the planar preview is blank";

        // About: the picture at its size, closed by a key, the pointer free again.
        program.Command(kAbout);
        CqdSplashScreen* about = program.ShownSplash();
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->GetScreenRect().GetSize(), wxSize(420, 340));
        EXPECT_TRUE(program.Screenshot(*about, folder + "/road-5-about.png"));
        program.Key(*about, WXK_ESCAPE);
        EXPECT_FALSE(about->IsSplashShown());
        EXPECT_EQ(wxWindow::GetCapture(), nullptr);

        // Help: the help page, beside the program.
        const std::size_t boxes = program.BoxTexts().size();
        program.Command(kHelp);
        ASSERT_EQ(program.Opened().size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(program.Opened().front())) << program.Opened().front();
        EXPECT_EQ(program.BoxTexts().size(), boxes) << "the help page was not found";

        // Preferences: the stitching window's colour, through the colour dialog.
        const CqdColor chosen(40, 90, 60);
        program.Answer<CmvPreferenceSheet>([&](CmvPreferenceSheet& sheet) {
            auto* colours = dynamic_cast<wxWindow*>(sheet.GetPage(1));
            ASSERT_NE(colours, nullptr);
            program.AnswerAtOnce<wxColourDialog>([&](wxColourDialog& dialog) {
                guitest::PickColour(dialog, wxColour(chosen.r, chosen.g, chosen.b));
                return static_cast<int>(wxID_OK);
            });
            wxWindow* button = colours->FindWindow(k3DColourButton);
            ASSERT_NE(button, nullptr);
            program.Key(*button, WXK_SPACE);
            EXPECT_EQ(program.PendingAnswers(), 0u) << "the colour button opened no colour dialog";
            sheet.OnOK();
        });
        program.Command(kPreferences);
        EXPECT_EQ(CqdApplication::GetPreferences()->Get3DBkColor(), chosen);
        program.Command(kLookAt);
        EXPECT_TRUE(program.Screenshot(folder + "/road-6-new-colour.png"));

        // Save, then the end: nothing is left to ask about.
        program.ChooseFiles({saved});
        program.Command(kFileSaveAs);
        EXPECT_EQ(program.Title(), "row.qdm - Merivane");
        EXPECT_FALSE(kernel.GetDatabase()->IsModified());
        const std::size_t before = program.BoxTexts().size();
        EXPECT_TRUE(program.Exit());
        EXPECT_EQ(program.BoxTexts().size(), before) << "asked to save a saved project";
    };
    ASSERT_EQ(session::Run(start), 0);

    EXPECT_EQ(Identify(out + "/sphere.png"), "PNG 1024 512");
    for (const char* face : {"_f", "_r", "_b", "_l", "_u", "_d"})
        EXPECT_EQ(Identify(out + "/cube" + face + ".png"), "PNG 512 512") << face;

    // Reopened: the six stitched shots, each with its picture in the strip.
    Start reopen(folder, {saved});
    reopen.script = [&](Program& program) {
        CmvkKernel& kernel = program.Kernel();
        EXPECT_EQ(program.Title(), "row.qdm - Merivane");
        EXPECT_EQ(Stitch(kernel).GetShotCount(), 6);
        EXPECT_EQ(StitchedCount(kernel), 6);
        EXPECT_EQ(ThumbnailsWithoutPicture(program), 0);
        EXPECT_TRUE(program.Screenshot(folder + "/road-7-reopened.png"));
        EXPECT_TRUE(program.Exit());
    };
    ASSERT_EQ(session::Run(reopen), 0);
}

// Whether the shot's thumbnail with its caption lies within the strip's window as it is scrolled.
bool InSight(Program& program, const CqdShot& shot) {
    Cmv2DView& strip = program.Strip();
    CqdRect rect;
    if (!strip.GetThumbnailRect(shot.GetElementId(), rect)) return false;
    CqdPoint origin;
    strip.GetOrigin(origin);
    const wxSize client = strip.GetClientSize();
    return rect.left >= origin.x && rect.top >= origin.y && rect.right <= origin.x + client.x &&
           rect.bottom + strip.GetCaptionHeight() <= origin.y + client.y;
}

TEST(MerivaneRoad, APhotographerMakesATemplateForARingOfTwelveAndOpensItOnTheShots) {
    const std::string folder = RunFolder("road-template");
    const std::string rig = folder + "/ring.qdt";
    const std::string project = folder + "/ring.qdm";
    GeneratedShotSet set;
    ASSERT_TRUE(GenerateShots(ShotSetKind::kRing12, folder, set));
    ASSERT_EQ(set.shots.size(), 12u);

    Start start(folder);
    start.script = [&](Program& program) {
        CmvkKernel& kernel = program.Kernel();
        program.DismissSplash();

        // Create Template: the rig of the ring, twelve shots in one level row turning right to
        // left, the lens in millimetres on a 35 mm film back.
        program.Answer<CmvCreateTemplateDlg>([&](CmvCreateTemplateDlg& dialog) {
            EXPECT_EQ(dialog.GetTitle().utf8_string(), "Create Template");
            apptest::Type(dialog, kTemplateFocalEdit, std::to_string(set.focal * 36.0 / set.width));
            apptest::Type(dialog, kTemplateWidthEdit, std::to_string(set.width));
            apptest::Type(dialog, kTemplateHeightEdit, std::to_string(set.height));
            EXPECT_TRUE(apptest::Choose(dialog, kTemplateRowsList, "1"));
            EXPECT_TRUE(apptest::Choose(dialog, kTemplateOrderList, "Right to Left"));
            apptest::Type(dialog, kTemplateFirstRowCountEdit, "12");
            apptest::Type(dialog, kTemplateFirstRowTiltEdit, "0");
            apptest::Click(dialog, wxID_OK);
        });
        program.ChooseFiles({rig});
        program.Command(kCreateTemplate);
        ASSERT_TRUE(fs::is_regular_file(rig)) << "no template was written";

        // Open Template: the template, the first shot of the series and the project to make.
        program.Answer<CmvUseTemplateDlg>([&](CmvUseTemplateDlg& dialog) {
            apptest::TypeLive(dialog, kTemplateFileEdit, rig);
            apptest::TypeLive(dialog, kTemplateImageEdit, set.shots.front().path);
            apptest::TypeLive(dialog, kTemplateProjectEdit, project);
            EXPECT_TRUE(apptest::OkEnabled(dialog));
            apptest::Click(dialog, wxID_OK);
        });
        // The progress dialog's bar shows the kernel's overall percentage. While the shots are stitched
        // it moves on from the preparation's share to near its end: every pair matched is a step, and
        // the steps counted are those of the passes the stitch makes with the template's fixed lens.
        int highest = 0;
        {
            ProgressProbe bar([&] { highest = std::max(highest, int(program.Kernel().GetTotalPercent())); });
            program.Command(kOpenTemplate);
        }
        EXPECT_GE(highest, 80) << "the bar stopped short while the shots were stitched";
        EXPECT_EQ(program.Title(), "ring.qdm - Merivane");
        ASSERT_EQ(Shots(kernel).size(), 12u);
        EXPECT_EQ(StitchedCount(kernel), 12);
        std::vector<CqdShot*> shots;
        std::map<int32_t, CqdMatrix33> solved;
        for (const GeneratedShot& shot : set.shots) {
            CqdShot* opened = Shots(kernel)[fs::path(shot.path).stem().string()];
            ASSERT_NE(opened, nullptr) << shot.path;
            shots.push_back(opened);
            solved[shot.id] = CameraOf(*opened).rotation;
        }
        EXPECT_LT(CompareWithTruth(set, solved, Stitch(kernel).GetFocal(), CameraOf(*shots[0]).distortion)
                      .worstRotationDegrees,
                  kStitchTolerance)
            << "the shots are not aligned";

        // The strip shows the first shot, and every other one comes into sight with its scroll bar.
        EXPECT_EQ(ThumbnailsWithoutPicture(program), 0);
        EXPECT_TRUE(InSight(program, *shots[0])) << "the opened strip does not show the first shot";
        EXPECT_TRUE(program.Screenshot(program.StripWindow(), folder + "/road-template-1-strip.png"));
        for (CqdShot* shot : shots) {
            Thumbnail(program, *shot);
            EXPECT_TRUE(InSight(program, *shot)) << shot->GetPattern().GetMultiByte();
        }
        // Arranged anew, the strip starts again from the first shot.
        program.Command(kArrangeIcons);
        EXPECT_TRUE(InSight(program, *shots[0])) << "Arrange Icons does not show the first shot";
        EXPECT_TRUE(program.Screenshot(program.StripWindow(), folder + "/road-template-2-arranged.png"));

        // The file holds the template's cameras, the window the aligned ones: closing asks to save.
        EXPECT_TRUE(kernel.GetDatabase()->IsModified());
        program.Box().answers.push_back(CqxBoxResult::No);
        EXPECT_TRUE(program.Exit());
        EXPECT_EQ(program.BoxTexts(), std::vector<std::string>{"Save changes to ring.qdm?"});
    };
    ASSERT_EQ(session::Run(start), 0);
}

}  // namespace
