/*
 * Drives the output format dialogs with synthetic wx events and compares what their controls show
 * with what the data server serves, what the preferences hold and what the preferences file
 * contains. The fixture connects the server to the application and both kernels before a dialog
 * opens, because the dialogs take their values from it. Helpers then open a dialog, find controls
 * by id and click, type or drag. Edits stay with the dialog until OK, which is what the JPEG tests
 * check from several sides. The preferences kernel is shared by the whole program, so the fixture
 * detaches it and reloads its former file at the end.
 */
#include "toolkit/wx/CqdFormatOptionsDlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/CqdDataControl.h"
#include "core/CqdDataServer.h"
#include "core/CqdPreferencesKernel.h"
#include "output/CqtPrefsKernel.h"
#include "toolkit/CqdApplication.h"
#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/tests/TestApplication.h"
#include "toolkit/wx/CqxBrowserButton.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CqxStatic.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

// A missing file reads as an empty string, so a test that compares two readings must first make
// sure the first one is not empty.
std::string Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The program's preferences kernel and a QuickTime settings kernel without QuickTime, served to
// the test application's widgets; the preferences start at their defaults in a file of the
// test's own.
class FormatOptions : public ::testing::Test {
protected:
    // The preferences are a reference to the application's own kernel, while the QuickTime kernel
    // lives and dies with the test.
    FormatOptions() : preferences(*CqdApplication::GetPreferencesKernel()), quickTime(false) {
        guitest::TheApplication().SetDataServer(&server);
        server.AttachHandler(&preferences);
        quickTime.Attach(&quickTime, &server, &preferences);
        // Has to be read before SetFileName replaces it, since the destructor needs it to go back.
        m_previousFile = preferences.GetFileName();
        preferences.GetPreferences()->ResetToDefaults();
        preferences.SetFileName(CqdString(File()));
    }
    // The application and the preferences kernel outlive the server, a member of this fixture, so
    // both let go of it before the members are destroyed.
    ~FormatOptions() override {
        guitest::TheApplication().SetDataServer(nullptr);
        preferences.SetDataServer(nullptr);
        preferences.LoadWithMode(m_previousFile, 0);
    }

    std::string File() const { return folder / "Merivane.ini"; }
    template <class Dialog>
    Dialog* Open() {
        // The caller gets a dialog that is shown but not modal, so the test keeps running, and
        // ends it with Destroy.
        auto* dialog = new Dialog(frame.frame);
        dialog->Show();
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(guitest::PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
        return dialog;
    }
    // What the kernels serve for an id now.
    CqdDataControl Served(int32_t id) {
        // A fresh control for each question, so the answer cannot be left over from an earlier
        // one.
        CqdDataControl control;
        server.QueryData(control, id, -1);
        return control;
    }
    template <class Window>
    static Window* Item(wxWindow* dialog, int id) {
        // The result is null both for an id that is not in the dialog and for a control of another
        // class. Either way the failure is recorded with the id.
        auto* item = dynamic_cast<Window*>(dialog->FindWindow(id));
        EXPECT_NE(item, nullptr) << id;
        return item;
    }
    static std::string Text(wxWindow* dialog, int id) { return Item<wxTextCtrl>(dialog, id)->GetValue().utf8_string(); }
    static void Click(wxWindow* dialog, int id) {
        auto* button = Item<wxButton>(dialog, id);
        // The event goes straight to the button and its handlers have run when this returns. A
        // disabled button gets it too, which lets the QuickTime test check the handler itself.
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    // Types into the edit and leaves it, as the user does.
    static void Type(wxWindow* dialog, int id, const char* text) {
        auto* edit = Item<CqxEdit>(dialog, id);
        ASSERT_TRUE(guitest::Focus(edit));
        edit->SetValue(text);
        // Setting the text is not enough: the value is checked when the edit loses the focus, so
        // that step is called directly.
        edit->OnFocusLeaving(nullptr);
    }
    static void Drag(wxWindow* dialog, int id, int position) {
        auto* slider = Item<wxSlider>(dialog, id);
        // A slider moved by the program sends no scroll event, so one is built by hand. It is the
        // event of a thumb still being dragged, not of its release.
        slider->SetValue(position);
        wxScrollEvent step(wxEVT_SCROLL_THUMBTRACK, id, position, wxHORIZONTAL);
        step.SetEventObject(slider);
        slider->ProcessWindowEvent(step);
    }

    apptest::TempDir folder;
    guitest::Frame frame;
    scripted::Box box;
    // Declared before the QuickTime kernel that is attached to it. Members are destroyed in
    // reverse order, so the server outlives that kernel.
    CqdDataServer server;
    CqdPreferencesKernel& preferences;
    CqtPrefsKernel quickTime;

private:
    CqdString m_previousFile;
};

constexpr int kQualityEdit = 20203;
constexpr int kSmoothingEdit = 20205;
constexpr int kQualitySlider = 20202;
constexpr int kJpegDefault = 20201;

TEST_F(FormatOptions, AJpegQualityOf120IsRefusedWithItsMessageAndTheKeptValueComesBack) {
    auto* dialog = Open<CqdJPEGOptionsDlg>();
    EXPECT_EQ(Text(dialog, kQualityEdit), "85");
    Type(dialog, kQualityEdit, "120");
    // One message exactly: putting the kept value back must not start a second check. It is an
    // ASSERT because the next line reads the first entry.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()),
              "JPEG Image Quality must be an integer between 0 and 100.");
    EXPECT_EQ(Text(dialog, kQualityEdit), "85");
    EXPECT_EQ(Item<wxSlider>(dialog, kQualitySlider)->GetValue(), 85);
    EXPECT_EQ(Served(2000060).GetInt(), 85);
    dialog->Destroy();
}

TEST_F(FormatOptions, DraggingTheQualitySliderUpdatesTheEditAsItGoes) {
    auto* dialog = Open<CqdJPEGOptionsDlg>();
    auto* slider = Item<wxSlider>(dialog, kQualitySlider);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 100);
    // Two neighbouring positions and a distant one, each checked right after its event, so an edit
    // updated only at the end of a drag would fail.
    for (int position : {40, 41, 97}) {
        Drag(dialog, kQualitySlider, position);
        EXPECT_EQ(Text(dialog, kQualityEdit), std::to_string(position));
    }
    EXPECT_EQ(preferences.GetPreferences()->GetJpegQuality(), 85) << "nothing applied before OK";
    dialog->Destroy();
}

TEST_F(FormatOptions, DefaultIsEnabledOnlyOffTheDefaultsAndPutsThemBack) {
    auto* dialog = Open<CqdJPEGOptionsDlg>();
    auto* button = Item<wxButton>(dialog, kJpegDefault);
    EXPECT_FALSE(button->IsEnabled());
    Type(dialog, kSmoothingEdit, "10");
    EXPECT_TRUE(button->IsEnabled());
    // The quality is moved as well, so the button has to put back two settings, one of them shown
    // in both a slider and an edit.
    Drag(dialog, kQualitySlider, 60);
    Click(dialog, kJpegDefault);
    EXPECT_EQ(Text(dialog, kQualityEdit), "85");
    EXPECT_EQ(Text(dialog, kSmoothingEdit), "0");
    EXPECT_EQ(Item<wxSlider>(dialog, kQualitySlider)->GetValue(), 85);
    EXPECT_FALSE(button->IsEnabled());
    dialog->Destroy();
}

TEST_F(FormatOptions, CancelLeavesThePreferencesFileAsItWasAndOkWritesIt) {
    const std::string before = Bytes(File());
    // Without this the comparison after Cancel could pass on a file that never existed.
    ASSERT_FALSE(before.empty());
    auto* dialog = Open<CqdJPEGOptionsDlg>();
    Drag(dialog, kQualitySlider, 40);
    Type(dialog, kSmoothingEdit, "10");
    Click(dialog, wxID_CANCEL);
    EXPECT_FALSE(dialog->IsShown());
    // Both the file and the preferences in memory are checked, since either could change without
    // the other.
    EXPECT_EQ(Bytes(File()), before);
    EXPECT_EQ(preferences.GetPreferences()->GetJpegQuality(), 85);
    EXPECT_EQ(preferences.GetPreferences()->GetJpegSmoothing(), 0);

    // Shown again, it starts from the settings, not from the values cancelled.
    dialog->ShowModeless(true);
    EXPECT_EQ(Text(dialog, kQualityEdit), "85");
    // The same value that was cancelled before, so only the button pressed makes the difference.
    Drag(dialog, kQualitySlider, 40);
    Click(dialog, wxID_OK);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(preferences.GetPreferences()->GetJpegQuality(), 40);
    EXPECT_NE(Bytes(File()), before);
    EXPECT_NE(Bytes(File()).find("JPEG-Quality"), std::string::npos);
    dialog->Destroy();
}

TEST_F(FormatOptions, ChoosingLzwSendsOne) {
    auto* dialog = Open<CqdTIFFOptionsDlg>();
    EXPECT_TRUE(Item<wxRadioButton>(dialog, 20502)->GetValue());
    auto* lzw = Item<wxRadioButton>(dialog, 20503);
    // Selecting by program changes the button but sends no event, so the dialog learns of the
    // choice only from the click that follows.
    lzw->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, 20503);
    click.SetEventObject(lzw);
    lzw->ProcessWindowEvent(click);
    // The new choice is served at once, without OK, as the index of the button in its group: 0 for
    // the first, 1 for LZW.
    EXPECT_EQ(Served(2000067).GetSelectedItem(), 1);
    EXPECT_FALSE(Item<wxRadioButton>(dialog, 20502)->GetValue());
    EXPECT_TRUE(Item<wxButton>(dialog, 20501)->IsEnabled());
    dialog->Destroy();
}

TEST_F(FormatOptions, EachFormatCodeOpensItsDialog) {
    struct Case {
        int format;
        const char* title;
        int templateId;
        int32_t group;
    };
    // Codes 0 and 1 share a title and a data group and differ only in their template, so the
    // template id is what tells them apart.
    const Case cases[] = {
        {0, "QuickTime Output Setup", 20600, 9000001},
        {1, "QuickTime Output Setup", 21200, 9000001},
        {2, "JPEG Options", 20200, 2000002},
        {3, "PNG Options", 20300, 2000003},
        {4, "TGA Options", 20400, 2000004},
        {5, "TIFF Options", 20500, 2000005},
        {6, "Shockwave 3D Options", 20900, 2000006},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CqxTemplateDialog> dialog = CqdMakeFormatOptionsDlg(c.format, nullptr);
        ASSERT_NE(dialog, nullptr) << c.format;
        EXPECT_EQ(dialog->GetTitle().utf8_string(), c.title);
        EXPECT_EQ(dialog->GetTemplateId(), c.templateId);
        EXPECT_EQ(dialog->GetDataId(), c.group);
        // The two sides must agree: the dialog of format 0 is not a validater and the other six
        // are.
        EXPECT_EQ(dynamic_cast<CqdDataValidater*>(dialog.get()) != nullptr, c.format != 0) << c.format;
    }
    // The codes just beyond both ends of the range give no dialog.
    EXPECT_EQ(CqdMakeFormatOptionsDlg(7, nullptr), nullptr);
    EXPECT_EQ(CqdMakeFormatOptionsDlg(-1, nullptr), nullptr);
}

TEST_F(FormatOptions, EveryOptionDialogShowsItsServedValues) {
    // Set in the preferences directly and before the dialog opens, so the 3 can reach the edit
    // only through the server. The 75 of the other case is a default the fixture put back.
    preferences.GetPreferences()->SetPngCompression(3);
    struct Case {
        int format;
        int control;
        const char* shown;
    };
    const Case cases[] = {{3, 20301, "3"}, {6, 20901, "75"}};
    for (const Case& c : cases) {
        // Owned by the pointer and deleted at the end of each round, unlike the dialogs from Open.
        std::unique_ptr<CqxTemplateDialog> dialog = CqdMakeFormatOptionsDlg(c.format, frame.frame);
        dialog->Show();
        ASSERT_TRUE(guitest::PumpUntil([&dialog] { return dialog->IsShownOnScreen(); }));
        EXPECT_EQ(Text(dialog.get(), c.control), c.shown) << c.format;
    }
}

TEST_F(FormatOptions, QuickTimeOptionsDoNothingWithoutQuickTime) {
    auto* dialog = Open<CqdQTVROptionsDlg>();
    auto* options = Item<wxButton>(dialog, 20602);
    EXPECT_FALSE(options->IsEnabled());
    const int32_t level = Served(CqtPrefsKernel::kMovieQualityId).GetInt();
    {
        // No dialog of any kind opens: the hook fails the test at one.
        wxTestingModalHook noDialog(__FILE__, __LINE__);
        // The button is disabled, but the event is delivered all the same, so the handler has to
        // do nothing by itself.
        Click(dialog, 20602);
        noDialog.CheckUnmetExpectations();
    }
    // The hook sees modal dialogs and the scripted box sees messages, so both are needed to show
    // that nothing appeared.
    EXPECT_TRUE(box.shown.empty());
    EXPECT_EQ(Served(CqtPrefsKernel::kMovieQualityId).GetInt(), level);
    EXPECT_EQ(Item<CqxStatic>(dialog, 20604)->GetShownText().IsEmpty(), false);
    dialog->Destroy();
}

TEST_F(FormatOptions, TheQuickTimeVrDialogOpensThePreviewAndAnnotationsDialogs) {
    auto* dialog = Open<CqdQTVROptionsDlg>();
    // The hook answers in place of the user, so the modal dialog does not block the test. The
    // macro fails if the click opens no dialog or one of another class.
    wxTEST_DIALOG(Click(dialog, CqdQTVROptionsDlg::kPreviewButton),
                  wxExpectDismissableModal<CqdQTPreviewOptionsDlg>(wxID_CANCEL));
    wxTEST_DIALOG(Click(dialog, CqdQTVROptionsDlg::kAnnotationsButton),
                  wxExpectDismissableModal<CqdQTAnnotationsDlg>(wxID_OK));
    dialog->Destroy();

    // Opened a second time on its own, not modal, because the one behind the button is dismissed
    // before its controls could be looked at.
    auto* preview = Open<CqdQTPreviewOptionsDlg>();
    auto* browse = Item<CqxBrowserButton>(preview, 21114);
    EXPECT_EQ(browse->GetBrowseKind(), CqdBrowserButton::BrowseImageFile);
    EXPECT_FALSE(browse->ShowsNameOnly());
    EXPECT_EQ(browse->GetDataId(), CqtPrefsKernel::kPreviewFileId);
    preview->Destroy();
}

}  // namespace
