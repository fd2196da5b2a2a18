/*
 * Binds each kind of control to values of a test kernel, then compares what the control shows and
 * what the kernel's log recorded. Bind connects a widget to an id and refreshes it, which brings
 * the served value to the screen. User actions are played either by moving the keyboard focus or
 * by building the event a control would receive. The log is the evidence for what was sent, so
 * tests that repeat an action clear it or compare its whole contents.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "toolkit/CqdColorChooser.h"
#include "toolkit/wx/CqxButton.h"
#include "toolkit/wx/CqxColorButton.h"
#include "toolkit/wx/CqxComboBox.h"
#include "toolkit/wx/CqxEdit.h"
#include "toolkit/wx/CqxProgressCtrl.h"
#include "toolkit/wx/CqxSlider.h"
#include "toolkit/wx/CqxStatic.h"
#include "toolkit/wx/CtkIconButton.h"
#include "toolkit/wx/CtkWxText.h"
#include "toolkit/wx/tests/GuiTest.h"
#include "toolkit/wx/tests/TestKernel.h"

namespace {

using WidgetsLog = std::vector<std::string>;
using WidgetsKind = guitest::Kernel::Kind;

constexpr int32_t kValueId = 6000100;
constexpr int32_t kListId = 6000101;
constexpr int32_t kWidgetsGroupId = 6000199;

// Controls on a shown frame, bound by the test to the kernel's ids.
class WidgetsOnScreen : public ::testing::Test {
protected:
    WidgetsOnScreen() : kernel(guitest::TheApplication()) {
        // Edits send when they lose the focus, so there must be another control to take it. It
        // stands to the right, clear of the controls under test.
        other = new wxTextCtrl(frame.panel, wxID_ANY, "", wxPoint(400, 10));
        // The frame holds the keyboard focus of the display from here on.
        guitest::Focus(other);
    }

    CqdWidgetServer& Server() { return guitest::TheApplication(); }
    // Binds and shows the widget's served value.
    void Bind(CqdWidget& widget, int controlId, int32_t dataId, int32_t param = -1, int32_t secondary = -1,
              int32_t group = -1) {
        // BindWidget takes group, secondary id and parameter in that order, while Bind takes them
        // the other way round. The parameter comes first here because tests need it most.
        Server().BindWidget(&widget, controlId, dataId, group, secondary, param);
        widget.Refresh(kRefreshStandard);
    }
    static void Focus(wxWindow* window) { guitest::Focus(window); }
    static std::string Text(const wxTextCtrl* edit) { return edit->GetValue().utf8_string(); }

    guitest::Frame frame;
    guitest::Kernel kernel;
    wxTextCtrl* other;
};

template <class Edit>
Edit* MakeEdit(wxWindow* parent, int id, long style = 0) {
    auto* edit = new Edit;
    // The row follows from the id, so edits with neighbouring ids do not overlap: 1001 % 8 is 1,
    // which gives y = 50.
    edit->Create(parent, id, wxPoint(10, 10 + 40 * (id % 8)), wxSize(120, -1), style);
    return edit;
}

TEST_F(WidgetsOnScreen, AnEditSendsOnceWhenLeftChangedAndNothingWhenLeftAsShown) {
    kernel.Serve(kValueId, WidgetsKind::Int, 640);
    auto* edit = MakeEdit<CqxIntegerEdit>(frame.panel, 1001);
    Bind(*edit, 1001, kValueId, 3);
    EXPECT_EQ(Text(edit), "640");

    // Entering and leaving without a change must not send, or merely tabbing through a form would
    // write every value.
    Focus(edit);
    Focus(other);
    EXPECT_TRUE(kernel.Log("set").empty());

    Focus(edit);
    // Only the leading number counts, so "800px" is sent as 800 and the unit is ignored.
    edit->SetValue("800px");
    Focus(other);
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 800 param 3"}));
    // The kernel showed its new value: leaving again sends nothing more.
    Focus(edit);
    Focus(other);
    EXPECT_EQ(kernel.Log("set").size(), 1u);
    EXPECT_EQ(Text(edit), "800");
}

TEST_F(WidgetsOnScreen, ARealEditShowsItsDecimalsAndReadsWhatAtofReads) {
    kernel.Serve(kValueId, WidgetsKind::Double).real = 1.5;
    auto* edit = MakeEdit<CqxDoubleEdit>(frame.panel, 1002);
    EXPECT_EQ(edit->GetDecimals(), 3);
    // A negative number of decimals is refused and the former setting of 3 stays.
    edit->SetDecimals(-1);
    EXPECT_EQ(edit->GetDecimals(), 3);
    edit->SetDecimals(2);
    Bind(*edit, 1002, kValueId);
    EXPECT_EQ(Text(edit), "1.50");

    // The cases build on one another. "abc" reads as 0 and is sent, so the refused texts after it
    // fall back to "0.00", the value the kernel then holds. "-1e999" overflows to minus infinity
    // and is refused like "inf".
    struct Case {
        const char* typed;
        WidgetsLog sent;
        const char* shownAfter;
    } cases[] = {
        {"1e3", {"set 6000100 1000 param -1"}, "1000.00"},
        {"2.5 mm", {"set 6000100 2.5 param -1"}, "2.50"},
        {"abc", {"set 6000100 0 param -1"}, "0.00"},
        {"nan", {}, "0.00"},
        {"inf", {}, "0.00"},
        {"-1e999", {}, "0.00"},
    };
    for (const Case& c : cases) {
        kernel.log.clear();
        edit->SetValue(c.typed);
        // Calling the handler directly commits the text without moving the real keyboard focus.
        edit->OnFocusLeaving(nullptr);
        EXPECT_EQ(kernel.Log("set"), c.sent) << c.typed;
        EXPECT_EQ(Text(edit), c.shownAfter) << c.typed;
    }
    // A refused text comes back selected, ready to be typed over.
    edit->SetValue("nan");
    edit->OnFocusLeaving(nullptr);
    long from = 0;
    long to = 0;
    edit->GetSelection(&from, &to);
    // The selection spans the whole text, from 0 to the last position.
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, edit->GetLastPosition());
}

TEST_F(WidgetsOnScreen, AnIntegerTooLargeForItsTypeIsRefused) {
    kernel.Serve(kValueId, WidgetsKind::Int, 7);
    auto* edit = MakeEdit<CqxIntegerEdit>(frame.panel, 1003);
    Bind(*edit, 1003, kValueId);
    // The number is beyond the largest 32-bit integer, 2147483647. Nothing is sent and the served
    // 7 returns, rather than a wrapped or cut value.
    edit->SetValue("99999999999");
    edit->OnFocusLeaving(nullptr);
    EXPECT_TRUE(kernel.Log("set").empty());
    EXPECT_EQ(Text(edit), "7");
}

TEST_F(WidgetsOnScreen, AReadOnlyEditNeverSends) {
    guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::String);
    value.text = CqdString("locked");
    value.readOnly = true;
    auto* edit = MakeEdit<CqxStringEdit>(frame.panel, 1004);
    // With live update on, both ways of sending are covered: on each change and on leaving.
    edit->SetLiveUpdate(true);
    Bind(*edit, 1004, kValueId);
    EXPECT_FALSE(edit->IsEditable());
    // SetValue works from code even on an edit the user cannot type in, so this reaches the
    // sending code that the editable state alone would keep out.
    edit->SetValue("typed anyway");
    edit->OnFocusLeaving(nullptr);
    EXPECT_TRUE(kernel.Log("set").empty());

    // Writable again once the kernel says so.
    value.readOnly = false;
    // wxWindow has a Refresh of its own that only repaints. The qualified name selects the one
    // that fetches the value and its read-only state again.
    edit->CqdWidget::Refresh(kRefreshStandard);
    EXPECT_TRUE(edit->IsEditable());
}

TEST_F(WidgetsOnScreen, LiveUpdateSendsEveryChange) {
    kernel.Serve(kValueId, WidgetsKind::String);
    auto* edit = MakeEdit<CqxStringEdit>(frame.panel, 1005);
    Bind(*edit, 1005, kValueId);
    edit->SetLiveUpdate(true);
    // SetValue raises a text event as typing does, which live update depends on; ChangeValue would
    // stay silent.
    edit->SetValue("a");
    edit->SetValue("ab");
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 a param -1", "set 6000100 ab param -1"}));
}

TEST_F(WidgetsOnScreen, AnUnservedEditIsEmptyAndDisabled) {
    auto* edit = MakeEdit<CqxIntegerEdit>(frame.panel, 1006);
    // Text is put in first, without a text event, so that the empty edit below proves it was
    // cleared.
    edit->ChangeValue("12");
    Bind(*edit, 1006, 6000999);
    EXPECT_EQ(Text(edit), "");
    EXPECT_FALSE(edit->IsEnabled());
}

TEST_F(WidgetsOnScreen, StaticTextsShowAndNeverSend) {
    kernel.Serve(kValueId, WidgetsKind::Int, 42);
    auto* number = new CqxStaticInteger;
    number->Create(frame.panel, 1010, wxPoint(10, 10));
    Bind(*number, 1010, kValueId);
    EXPECT_EQ(number->GetLabel().utf8_string(), "42");
    number->SendValue();
    EXPECT_TRUE(kernel.Log("set").empty());
    // A static text has nothing to type into and declines the focus. The call is qualified because
    // wxWindow has a SetFocus too.
    EXPECT_FALSE(number->CqdWidget::SetFocus());

    guitest::Kernel::Value& text = kernel.Serve(kListId, WidgetsKind::String);
    text.text = CqdString("Fish & Chips");
    auto* name = new CqxStaticString;
    name->Create(frame.panel, 1011, wxPoint(10, 50));
    Bind(*name, 1011, kListId);
    // An ampersand in a label normally marks a shortcut letter. GetLabelText strips such marks, so
    // the text survives only if the control escaped it.
    EXPECT_EQ(name->GetLabelText().utf8_string(), "Fish & Chips");
}

TEST_F(WidgetsOnScreen, SliderTicksFollowTheLimitsAndTheEndOfAMoveSends) {
    // The expected ticks match a tenth of the number of values within the limits: 10 to 209 holds
    // 200 values and gives 20, while the 6 values from 0 to 5 give 0.
    struct Case {
        int minimum, maximum, ticks;
    } cases[] = {{0, 99, 10}, {0, 5, 0}, {10, 209, 20}};
    for (const Case& c : cases) {
        guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::Int, c.minimum);
        value.limits = true;
        value.minimum = c.minimum;
        value.maximum = c.maximum;
        auto* slider = new CqxSlider;
        slider->Create(frame.panel, 1020, wxPoint(10, 10), wxSize(200, -1));
        Bind(*slider, 1020, kValueId);
        EXPECT_EQ(slider->GetTickFrequency(), c.ticks) << c.maximum;
        EXPECT_EQ(slider->GetMin(), c.minimum);
        EXPECT_EQ(slider->GetMax(), c.maximum);
        // The next round creates a slider with the same id, so this one has to go first.
        slider->Destroy();
    }

    guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::Int, 30);
    value.limits = true;
    value.maximum = 99;
    auto* slider = new CqxSlider;
    slider->Create(frame.panel, 1021, wxPoint(10, 10), wxSize(200, -1));
    Bind(*slider, 1021, kValueId);
    EXPECT_EQ(slider->GetValue(), 30);
    auto scroll = [slider](wxEventType type, int position) {
        // Setting the position from code raises no scroll event, so the matching event is built by
        // hand.
        slider->SetValue(position);
        wxScrollEvent event(type, slider->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->ProcessWindowEvent(event);
    };
    // Tracking is the middle of a move and sends nothing by default. Only the change event at its
    // end does, until live update is switched on.
    scroll(wxEVT_SCROLL_THUMBTRACK, 40);
    EXPECT_TRUE(kernel.Log("set").empty());
    scroll(wxEVT_SCROLL_CHANGED, 45);
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 45 param -1"}));
    slider->SetLiveUpdate(true);
    scroll(wxEVT_SCROLL_THUMBTRACK, 50);
    EXPECT_EQ(kernel.Log("set").back(), "set 6000100 50 param -1");
}

TEST_F(WidgetsOnScreen, AComboWithAListIdSelectsByKey) {
    guitest::Kernel::Value& list = kernel.Serve(kListId);
    // Each item pairs a key with its text. The served 20 is therefore a key that selects "Right",
    // not a position.
    list.items = {{10, CqdString("Front")}, {20, CqdString("Right")}};
    kernel.Serve(kValueId, WidgetsKind::Selected, 20);
    auto* combo = new CqxComboBox;
    combo->Create(frame.panel, 1030, wxPoint(10, 10));
    Bind(*combo, 1030, kValueId, -1, kListId);
    EXPECT_EQ(combo->GetStringSelection().utf8_string(), "Right");

    // The list grows in front of the selected item: the selection stays on its key.
    list.items = {{5, CqdString("Top")}, {10, CqdString("Front")}, {20, CqdString("Right")}};
    combo->CqdWidget::Refresh(kRefreshStandard);
    EXPECT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->GetStringSelection().utf8_string(), "Right");
    EXPECT_EQ(combo->GetIndexOfKey(20), 2);
    EXPECT_EQ(combo->GetIndexOfKey(30), -1);

    // Choosing sends the key; choosing the same item again sends nothing.
    auto choose = [combo](int index) {
        // SetSelection raises no event, so the choice event that a user's pick would cause follows
        // by hand.
        combo->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, combo->GetId());
        event.SetEventObject(combo);
        combo->ProcessWindowEvent(event);
    };
    choose(0);
    choose(0);
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 5 param -1"}));

    // A key the list does not hold selects nothing.
    kernel.At(kValueId).integer = 99;
    combo->CqdWidget::Refresh(kRefreshStandard);
    EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
}

TEST_F(WidgetsOnScreen, AComboWithoutAListIdSelectsByPositionAndAnEmptyListIsDisabled) {
    guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::Selected, 1);
    value.items = {{0, CqdString("JPEG")}, {1, CqdString("PNG")}, {2, CqdString("TIFF")}};
    auto* combo = new CqxComboBox;
    combo->Create(frame.panel, 1031, wxPoint(10, 10));
    // The value's own id also serves as the list id, so the combo takes its items from the value
    // itself.
    Server().BindWidget(combo, 1031, kValueId, -1, kValueId, -1);
    combo->CqdWidget::Refresh(kRefreshStandard);
    ASSERT_EQ(combo->GetCount(), 3u);

    auto* byPosition = new CqxComboBox;
    byPosition->Create(frame.panel, 1032, wxPoint(10, 50));
    // Without a list id the items are the program's own, and the served 1 is a position: the
    // second item.
    byPosition->Append("first");
    byPosition->Append("second");
    Bind(*byPosition, 1032, kValueId);
    EXPECT_EQ(byPosition->GetSelection(), 1);

    // An empty list leaves nothing to choose, so the combo is emptied and disabled, not left with
    // stale items.
    value.items.clear();
    combo->CqdWidget::Refresh(kRefreshStandard);
    EXPECT_EQ(combo->GetCount(), 0u);
    EXPECT_FALSE(combo->IsEnabled());
}

TEST_F(WidgetsOnScreen, RadioButtonsSendTheirParameterAndAllFollowTheChoice) {
    // All three buttons share one value and differ in their parameter. The one whose parameter
    // equals the value is on, here the second.
    kernel.Serve(kValueId, WidgetsKind::Choice, 1);
    CqxRadioButton* radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = new CqxRadioButton;
        // Only the first button opens a group and the others join it, so that switching one on
        // switches the rest off.
        radios[i]->Create(frame.panel, 1040 + i, wxString::Format("Mode %d", i), wxPoint(10, 10 + 30 * i),
                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        Bind(*radios[i], 1040 + i, kValueId, i);
    }
    EXPECT_FALSE(radios[0]->GetValue());
    EXPECT_TRUE(radios[1]->GetValue());

    radios[2]->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, radios[2]->GetId());
    click.SetEventObject(radios[2]);
    radios[2]->ProcessWindowEvent(click);
    // What is sent is the button's on state, 1, with the parameter telling which button it was.
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 1 param 2"}));

    // The kernel keeps choices as given: the parameter names the chosen mode.
    kernel.At(kValueId).integer = 0;
    // Refreshing the id reaches every button bound to it, so the one that loses the choice is
    // updated along with the one that gains it.
    Server().RefreshId(kValueId, kRefreshStandard);
    EXPECT_TRUE(radios[0]->GetValue());
    EXPECT_FALSE(radios[2]->GetValue());
}

TEST_F(WidgetsOnScreen, CheckBoxesShowAndSendThreeStates) {
    // 2 is the undetermined state, shown when the value is neither on nor off.
    guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::Choice, 2);
    auto* box = new CqxCheckBox;
    box->Create(frame.panel, 1050, "Blend", wxPoint(10, 10));
    Bind(*box, 1050, kValueId);
    EXPECT_EQ(box->GetCheckState(), 2);

    // The same box also serves a plain boolean, and then sends "false" instead of a number.
    value.kind = WidgetsKind::Bool;
    value.integer = 1;
    box->CqdWidget::Refresh(kRefreshStandard);
    EXPECT_EQ(box->GetCheckState(), 1);

    box->Set3StateValue(wxCHK_UNCHECKED);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    box->ProcessWindowEvent(click);
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 false param -1"}));
}

TEST_F(WidgetsOnScreen, AButtonSendsItsCommand) {
    kernel.Serve(kValueId);
    auto* button = new CqxButton;
    button->Create(frame.panel, 1060, "Reset", wxPoint(10, 10));
    Bind(*button, 1060, kValueId, 4);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    // A button has no value to offer, so 0 is sent and the parameter carries the meaning.
    EXPECT_EQ(kernel.Log("set"), (WidgetsLog{"set 6000100 0 param 4"}));
}

// Answers the colour chooser as scripted, and runs an action while it is open.
class ScriptedColors : public CqdColorChooser {
public:
    // The chooser in use before is kept and put back by the destructor, so the script applies only
    // within a test's scope and nested choosers must end in reverse order.
    ScriptedColors() : m_previous(SetCurrent(this)) {}
    ~ScriptedColors() override { SetCurrent(m_previous); }
    bool Choose(CqdColor& color) override {
        offered.push_back(color);
        if (whileOpen) whileOpen();
        // On a refusal the caller's colour is left untouched, as a cancelled chooser would leave
        // it.
        if (!answer) return false;
        color = chosen;
        return true;
    }

    bool answer = true;
    CqdColor chosen;
    std::vector<CqdColor> offered;
    std::function<void()> whileOpen;

private:
    CqdColorChooser* m_previous;
};

TEST_F(WidgetsOnScreen, AColourChosenWithOkIsSentOnceAndThePickerCommitsNothing) {
    guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::Color);
    value.color = CqdColor(0, 0, 255);
    // The group gives the button something to validate and apply, so that a commit at the wrong
    // moment would show in the log.
    kernel.AddGroup(kWidgetsGroupId);
    auto* button = new CqxColorButton;
    button->Create(frame.panel, 1070, wxPoint(10, 10), wxSize(40, 20));
    Bind(*button, 1070, kValueId, -1, -1, kWidgetsGroupId);
    EXPECT_EQ(button->GetColor(), CqdColor(0, 0, 255));

    ScriptedColors colors;
    colors.chosen = CqdColor(255, 128, 0);
    // The focus goes to the chooser's window while it is open: the group stays as it is.
    colors.whileOpen = [&] {
        EXPECT_TRUE(button->IsPickerOpen());
        button->OnFocusLeaving(nullptr);
    };
    button->Click();
    EXPECT_EQ(colors.offered, (std::vector<CqdColor>{CqdColor(0, 0, 255)}));
    // The whole log is compared, not only the "set" entries: a validate or apply caused by the
    // focus loss above would make it longer.
    EXPECT_EQ(kernel.log, (WidgetsLog{"set 6000100 #ff8000 param -1"}));
    EXPECT_EQ(button->GetColor(), CqdColor(255, 128, 0));
    EXPECT_FALSE(button->IsPickerOpen());

    // Leaving the button now commits its group.
    button->OnFocusLeaving(nullptr);
    EXPECT_EQ(kernel.Log("validate"), (WidgetsLog{"validate 6000199"}));
    EXPECT_EQ(kernel.Log("apply"), (WidgetsLog{"apply 6000199"}));

    kernel.log.clear();
    colors.answer = false;
    colors.whileOpen = nullptr;
    button->Click();
    // A cancelled choice sends nothing, and the button keeps the colour chosen before.
    EXPECT_TRUE(kernel.log.empty());
    EXPECT_EQ(button->GetColor(), CqdColor(255, 128, 0));
}

TEST_F(WidgetsOnScreen, AProgressBarShowsItsValueWithinItsLimits) {
    guitest::Kernel::Value& value = kernel.Serve(kValueId, WidgetsKind::Int, 60);
    value.limits = true;
    // The gauge counts from zero, so the limits are shifted: 50 to 150 becomes a range of 100, and
    // the value 60 becomes 10.
    value.minimum = 50;
    value.maximum = 150;
    auto* bar = new CqxProgressCtrl;
    bar->Create(frame.panel, 1080, wxPoint(10, 10), wxSize(200, 20));
    Bind(*bar, 1080, kValueId);
    EXPECT_EQ(bar->GetRange(), 100);
    EXPECT_EQ(bar->GetValue(), 10);
    // A progress bar only displays, so asking it to send has no effect.
    bar->SendValue();
    EXPECT_TRUE(kernel.Log("set").empty());

    CqdProgressCtrl& direct = *bar;
    direct.SetRange(0, 10);
    // A position beyond the range stops at its end: 20 becomes 10.
    direct.SetPos(20);
    EXPECT_EQ(bar->GetValue(), 10);
}

TEST_F(WidgetsOnScreen, AnIconButtonLightsUpUnderThePointerAndClicks) {
    auto* button = new CtkIconButton;
    // The button is 20 pixels square, so (5, 5) lies inside it and (50, 5) outside. Clicks are
    // reported to the parent under the id 10018.
    ASSERT_TRUE(button->Create(frame.panel, 10006, 10007, wxRect(10, 10, 20, 20), 10018));
    EXPECT_TRUE(button->GetShownIcon().IsOk());
    EXPECT_EQ(button->GetShownIcon().GetWidth(), 16);
    int clicks = 0;
    frame.panel->Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; }, 10018);

    auto mouse = [button](wxEventType type, int x, int y, bool left) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = left;
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    };
    mouse(wxEVT_MOTION, 5, 5, false);
    EXPECT_TRUE(button->IsHot());
    // The capture is taken as soon as the pointer is over the button, since only then does it
    // still receive the motion that leaves it.
    EXPECT_TRUE(button->HasCapture());
    mouse(wxEVT_MOTION, 50, 5, false);
    EXPECT_FALSE(button->IsHot());
    EXPECT_FALSE(button->HasCapture());

    mouse(wxEVT_MOTION, 5, 5, false);
    mouse(wxEVT_LEFT_DOWN, 5, 5, true);
    EXPECT_TRUE(button->IsPressed());
    mouse(wxEVT_LEFT_UP, 5, 5, false);
    EXPECT_EQ(clicks, 1);
    // Pressed inside, let go outside: no click.
    mouse(wxEVT_LEFT_DOWN, 5, 5, true);
    mouse(wxEVT_MOTION, 50, 5, true);
    mouse(wxEVT_LEFT_UP, 50, 5, false);
    EXPECT_EQ(clicks, 1);
    // wxWidgets requires that a window no longer holds the capture when it is destroyed, so a
    // capture still held after the outside release is given back.
    if (button->HasCapture()) button->ReleaseMouse();

    const wxBitmap up = button->GetShownIcon();
    button->SetDown(true);
    EXPECT_TRUE(button->IsDown());
    // IsSameAs tells whether two bitmaps share the same data, so this shows that the pressed state
    // uses another picture.
    EXPECT_FALSE(button->GetShownIcon().IsSameAs(up));
}

}  // namespace
