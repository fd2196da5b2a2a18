/*
 * Runs preference sheets and property sheets on screen against a test kernel that serves a few
 * values, and checks when their groups are validated, applied and reset. Each page binds one edit
 * to a value of a group; the kernel logs what happens to the group, and a group put in its invalid
 * set is refused. Preference sheets are modal, so their steps are queued before DoModal and must
 * end with OnOK or OnCancel, or DoModal would not return. Property sheets are modeless and are
 * driven directly, then destroyed.
 */
#include "toolkit/wx/CqxPageContainer.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/notebook.h>

#include <string>
#include <vector>

#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CqxPage.h"
#include "toolkit/wx/CtkIconButton.h"
#include "toolkit/wx/tests/GuiTest.h"
#include "toolkit/wx/tests/TestKernel.h"

namespace {

using PageContainerLog = std::vector<std::string>;
using PageContainerKind = guitest::Kernel::Kind;

// The kernel's log writes groups as plain numbers, so "apply 2000001" below refers to kPrefsGroup
// and "apply 4000100" to kShotGroup. Changing a constant means changing those texts.
constexpr int32_t kPrefsGroup = 2000001;
constexpr int32_t kBlendingId = 2000019;
constexpr int32_t kGridStepId = 2000029;
constexpr int32_t kShotGroup = 4000100;
constexpr int32_t kPageContainerFocalId = 4000101;
constexpr int kEditControl = 1201;

int Count(const PageContainerLog& log, const std::string& entry) {
    int n = 0;
    for (const std::string& e : log) n += e == entry;
    return n;
}

// A preference page of one edit; pages may share their group.
class PrefsPage : public CqxPreferencePage {
public:
    // The group is what the page reports as its data id, while dataId is the single value its edit
    // shows. Two pages can thus share a group and still edit different values.
    PrefsPage(int32_t group, int32_t dataId, const char* title) : m_group(group), m_dataId(dataId) { SetTitle(title); }
    int32_t GetDataId() override { return m_group; }
    void CreateControls() override {
        edit = new CqxIntegerEdit;
        edit->Create(this, kEditControl, wxPoint(10, 10), wxSize(100, -1));
    }
    // The edit is named only by its control id, so CreateControls must have created it with the
    // same id.
    void BindWidgets() override { AddWidget(kEditControl, m_dataId, -1); }

    // Null until CreateControls has run, so tests may use it only once the sheet is open.
    CqxIntegerEdit* edit = nullptr;

private:
    int32_t m_group;
    int32_t m_dataId;
};

// A property page whose edit commits its group when the focus leaves it.
class ShotPage : public CqxPropertyPage {
public:
    explicit ShotPage(const char* title) { SetTitle(title); }
    void CreateControls() override {
        edit = new CqxDoubleEdit;
        edit->Create(this, kEditControl, wxPoint(10, 10), wxSize(100, -1));
    }
    void BindWidgets() override {
        // Widgets added between PushGroup and PopGroup belong to that group, so the pair must stay
        // balanced around the edit.
        PushGroup(kShotGroup, true);
        AddWidget(kEditControl, kPageContainerFocalId, -1);
        PopGroup();
    }
    // Keeps the whole history and not just the last state, so a test can also see a surplus or
    // missing notification.
    void OnActivate(bool active) override { activations.push_back(active); }

    CqxDoubleEdit* edit = nullptr;
    std::vector<bool> activations;
};

class SheetsOnScreen : public ::testing::Test {
protected:
    SheetsOnScreen() : kernel(guitest::TheApplication()) {
        kernel.Serve(kBlendingId, PageContainerKind::Int, 50);
        kernel.Serve(kGridStepId, PageContainerKind::Int, 10);
        // Serve returns the stored entry, through which the real value is set. At gives access to
        // it again later.
        kernel.Serve(kPageContainerFocalId, PageContainerKind::Double).real = 35.0;
        kernel.AddGroup(kPrefsGroup);
        kernel.AddGroup(kShotGroup);
    }

    guitest::Frame frame;
    guitest::Kernel kernel;
};

TEST_F(SheetsOnScreen, PagesSharingAGroupApplyItOncePerOkAndOncePerApplyNow) {
    struct Case {
        const char* name;
        int applyNowPresses;
        // Each press applies once and OK applies once more, so two presses and OK make 3. Two
        // pages share the group, so applying per page would give 6.
        int applies;
    } cases[] = {{"OK", 0, 1}, {"Apply Now twice, then OK", 2, 3}};
    for (const Case& c : cases) {
        kernel.log.clear();
        CqxPreferenceSheet sheet(CqdString("Preferences"), 0);
        sheet.AddPage(new PrefsPage(kPrefsGroup, kBlendingId, "Display"));
        sheet.AddPage(new PrefsPage(kPrefsGroup, kGridStepId, "Grid"));
        // The call is queued on the application and runs inside DoModal's event loop. The sheet
        // can be captured by reference because DoModal returns before it goes out of scope.
        wxTheApp->CallAfter([&sheet, presses = c.applyNowPresses] {
            for (int i = 0; i < presses; ++i) sheet.OnApplyNow();
            sheet.OnOK();
        });
        EXPECT_EQ(sheet.DoModal(frame.frame), wxID_OK) << c.name;
        EXPECT_EQ(Count(kernel.log, "apply 2000001"), c.applies) << c.name;
    }
    // Nothing stays held or suspended once the sheet is gone.
    CqdWidgetServer& server = guitest::TheApplication();
    // Both pages held the same group, so a lock released for only one of them would still show
    // here.
    EXPECT_FALSE(server.IsGroupApplyLocked(kPrefsGroup));
    EXPECT_FALSE(server.IsGroupResetLocked(kPrefsGroup));
}

TEST_F(SheetsOnScreen, AnOpenPreferenceSheetKeepsItsEditedValuesThroughRefreshes) {
    CqxPreferenceSheet sheet(CqdString("Preferences"), 0);
    auto* page = new PrefsPage(kPrefsGroup, kBlendingId, "Display");
    sheet.AddPage(page);
    wxTheApp->CallAfter([&] {
        // Opening the sheet may itself log entries, so the log is emptied to count only what the
        // refresh causes.
        kernel.log.clear();
        guitest::TheApplication().UpdateGroup(kPrefsGroup, kRefreshStandard);
        EXPECT_EQ(Count(kernel.log, "reset 2000001"), 0);
        // The edited value marks the page, and Apply Now follows.
        EXPECT_FALSE(sheet.GetApplyButton()->IsEnabled());
        guitest::Focus(page->edit);
        page->edit->SetValue("60");
        // The focus handler is called directly, which commits the 60 without moving the focus to
        // another window.
        page->edit->OnFocusLeaving(nullptr);
        EXPECT_TRUE(page->IsModified());
        EXPECT_TRUE(sheet.GetApplyButton()->IsEnabled());
        sheet.OnApplyNow();
        EXPECT_FALSE(sheet.GetApplyButton()->IsEnabled());
        sheet.OnCancel();
    });
    EXPECT_EQ(sheet.DoModal(frame.frame), wxID_CANCEL);
}

TEST_F(SheetsOnScreen, APreferencePageWithAnInvalidGroupCannotBeLeft) {
    CqxPreferenceSheet sheet(CqdString("Preferences"), 0);
    sheet.AddPage(new PrefsPage(kPrefsGroup, kBlendingId, "Display"));
    // The second page has a group of its own, so marking kPrefsGroup invalid blocks leaving the
    // first page only.
    sheet.AddPage(new PrefsPage(kPrefsGroup + 1, kGridStepId, "Grid"));
    wxTheApp->CallAfter([&] {
        kernel.invalid.insert(kPrefsGroup);
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetNotebook()->GetSelection(), 0);
        // OK asks the shown page first: the sheet stays.
        sheet.OnOK();
        EXPECT_TRUE(sheet.IsShown());
        // With the group valid again the same page change succeeds, which shows that the refusal
        // left the sheet usable.
        kernel.invalid.clear();
        EXPECT_TRUE(sheet.SetActivePage(1));
        sheet.OnCancel();
    });
    sheet.DoModal(frame.frame);
}

TEST_F(SheetsOnScreen, APropertyPageCannotBeLeftWhileItsLastCommittedGroupIsInvalid) {
    auto* sheet = new CqxPropertySheet(CqdString("Properties"), 0);
    auto* first = new ShotPage("Camera");
    auto* second = new ShotPage("Image");
    sheet->AddPage(first);
    sheet->AddPage(second);
    ASSERT_TRUE(sheet->CreateModeless(frame.frame));
    // CreateModeless builds the pages but leaves the sheet hidden until Show.
    EXPECT_FALSE(sheet->IsShown());
    sheet->Show();
    ASSERT_TRUE(guitest::PumpUntil([sheet] { return sheet->IsShownOnScreen(); }));
    EXPECT_EQ(first->edit->GetValue().utf8_string(), "35.000");

    // The edit must really have the focus, because changing the page takes it away and that is
    // what commits the group.
    ASSERT_TRUE(guitest::Focus(first->edit));
    first->edit->SetValue("0");
    kernel.invalid.insert(kShotGroup);
    EXPECT_FALSE(sheet->SetActivePage(1));
    EXPECT_EQ(sheet->GetNotebook()->GetSelection(), 0);
    // One attempt validates exactly once: the commit and the page change must not each ask the
    // kernel.
    EXPECT_EQ(Count(kernel.log, "validate 4000100"), 1);
    // The page is told of its deactivation during the attempt although it stays selected, and no
    // second true follows.
    EXPECT_EQ(first->activations, (std::vector<bool>{true, false}));

    kernel.invalid.clear();
    first->edit->SetValue("28");
    EXPECT_TRUE(sheet->SetActivePage(1));
    // A count of 1 covers both attempts, so the refused value 0 was never applied and only 28 was.
    EXPECT_EQ(Count(kernel.log, "apply 4000100"), 1);
    sheet->Destroy();
}

TEST_F(SheetsOnScreen, ClosingTheFloatingSheetHidesItAndReArmsAutoHide) {
    auto* sheet = new CqxPropertySheet(CqdString("Properties"), 0);
    auto* page = new ShotPage("Camera");
    sheet->AddPage(page);
    ASSERT_TRUE(sheet->CreateModeless(frame.frame));
    ASSERT_NE(sheet->GetPin(), nullptr);
    EXPECT_TRUE(sheet->IsAutoHide());
    EXPECT_FALSE(sheet->GetPin()->IsDown());
    sheet->Show();

    // A click on the pin keeps the sheet up.
    wxCommandEvent pin(wxEVT_BUTTON, CqxPropertySheet::kPinCommand);
    // The event names the pin as its sender and is processed at once, just as a real click would
    // be handled.
    pin.SetEventObject(sheet->GetPin());
    sheet->GetPin()->ProcessWindowEvent(pin);
    EXPECT_FALSE(sheet->IsAutoHide());
    EXPECT_TRUE(sheet->GetPin()->IsDown());

    // Close only hides this sheet, so the pointer stays valid and the same object can be shown
    // again. Only Destroy below ends it.
    sheet->Close();
    EXPECT_FALSE(sheet->IsShown());
    EXPECT_TRUE(sheet->IsAutoHide());
    EXPECT_FALSE(sheet->GetPin()->IsDown());

    // Shown again: the same pages, the values refreshed.
    kernel.At(kPageContainerFocalId).real = 50.0;
    sheet->Show();
    EXPECT_EQ(sheet->GetActivePage(), page);
    EXPECT_EQ(page->edit->GetValue().utf8_string(), "50.000");
    sheet->Destroy();
}

TEST_F(SheetsOnScreen, PagesOfASheetThatNeverOpenedAreDeletedWithIt) {
    // The second argument is the index of the starting page. It holds before any window exists, so
    // page 1 is already the active one.
    auto* sheet = new CqxPreferenceSheet(CqdString("Preferences"), 1);
    sheet->AddPage(new PrefsPage(kPrefsGroup, kBlendingId, "Display"));
    sheet->AddPage(new PrefsPage(kPrefsGroup, kGridStepId, "Grid"));
    EXPECT_EQ(sheet->GetPageCount(), 2);
    EXPECT_EQ(sheet->GetActivePage(), sheet->GetPage(1));
    sheet->RemovePage(0);
    EXPECT_EQ(sheet->GetPageCount(), 1);
    // No window was ever created, so the sheet is deleted directly. It still owns the remaining
    // page and must delete it as well.
    delete sheet;  // the leak checker sees the pages go
}

}  // namespace
