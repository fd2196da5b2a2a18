/*
 * Puts up message boxes from numeric icon, button and default codes, and checks both the look of
 * the box and the number Prompt returns. One test lets wx's modal expectation answer in place of
 * the dialog, copying out its style and texts. The other needs a live dialog, so a modal hook
 * queues an action that runs inside the box's own event loop, tries to dismiss it and then clicks
 * a button.
 */
#include "toolkit/wx/CqxWxMessageBox.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

// A button label without its mnemonic mark ("&" as given, "_" as the toolkit keeps it).
std::string Plain(const wxString& label) {
    std::string text = label.utf8_string();
    std::erase(text, '&');
    std::erase(text, '_');
    return text;
}

struct SeenBox {
    long style = 0;
    wxString message, caption, ok, yes, no, cancel;
};

// Answers the message box with a button and remembers how it looked.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(int button, SeenBox* seen) : m_button(button), m_seen(seen) {}

protected:
    // The method is const, so the findings leave through the pointer, whose target must outlive
    // the call.
    int OnInvoked(wxMessageDialog* dialog) const override {
        *m_seen = {dialog->GetMessageDialogStyle(), dialog->GetMessage(), dialog->GetTitle(),      dialog->GetOKLabel(),
                   dialog->GetYesLabel(),           dialog->GetNoLabel(), dialog->GetCancelLabel()};
        // Becomes the result of ShowModal, as if that button had been pressed.
        return m_button;
    }
    wxString GetDefaultDescription() const override { return "message box"; }

private:
    int m_button;
    SeenBox* m_seen;
};

TEST(WxMessageBox, PromptShowsTheBoxItsCodesAskFor) {
    // In the third row icon 3, buttons 2 and default 2 must give a question box with Yes and No,
    // No being the default, and pressing No must return 4. The fifth row's box shows Retry on the
    // OK button, so wxID_OK has to come back as 6, not 1. The last row's codes must give a lone OK
    // button and no icon.
    struct Case {
        int icon, buttons, defaultButton;
        int pressed;
        int answer;
        long style;
        const char* firstLabel;  // for our own labels; the toolkit's stock labels are its own
    } cases[] = {
        {0, 0, 1, wxID_OK, 1, wxOK | wxICON_ERROR, nullptr},
        {1, 1, 2, wxID_CANCEL, 2, wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING, nullptr},
        {3, 2, 2, wxID_NO, 4, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr},
        {2, 3, 3, wxID_YES, 3, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_INFORMATION, nullptr},
        {3, 4, 2, wxID_OK, 6, wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_QUESTION, "Retry"},
        {9, 9, 9, wxID_OK, 1, wxOK | wxICON_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SeenBox seen;
        int answer = -1;
        wxTEST_DIALOG(answer = CqxMessagePrompter().Prompt(CqdString("Go on?"), c.icon, c.buttons, c.defaultButton, -1),
                      ExpectBox(c.pressed, &seen));
        EXPECT_EQ(answer, c.answer) << c.buttons << "/" << c.defaultButton;
        EXPECT_EQ(seen.style & ~wxCENTRE, c.style) << c.buttons << "/" << c.defaultButton;
        EXPECT_EQ(seen.message, "Go on?");
        EXPECT_EQ(seen.caption, "Merivane");
        if (c.firstLabel) {
            EXPECT_EQ(Plain((c.style & wxYES_NO) ? seen.yes : seen.ok), c.firstLabel) << c.buttons;
        }
    }
}

// Answers the next modal dialog as the user does, once it is on screen.
class UserAtTheDialog : public wxModalDialogHook {
public:
    explicit UserAtTheDialog(std::function<void(wxDialog&)> act) : m_act(std::move(act)) { Register(); }
    ~UserAtTheDialog() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        // Enter runs before the dialog is shown, so the action is queued for the modal loop. The
        // hook and the dialog must both still exist when it runs.
        dialog->CallAfter([this, dialog] { m_act(*dialog); });
        // Lets the dialog go on to run; another value would be taken as its answer and it would
        // not show.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog&)> m_act;
};

void Press(wxDialog& dialog, int buttonId) {
    auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(buttonId));
    ASSERT_NE(button, nullptr) << buttonId;
    wxCommandEvent click(wxEVT_BUTTON, buttonId);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

TEST(WxMessageBox, AbortRetryIgnoreCannotBeEscapedIntoIgnore) {
    struct Case {
        int button;
        int answer;
    } cases[] = {{wxID_ABORT, 5}, {wxID_RETRY, 6}, {wxID_IGNORE, 7}};
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        bool stayed = false;
        UserAtTheDialog user([&](wxDialog& dialog) {
            for (int id : {wxID_ABORT, wxID_RETRY, wxID_IGNORE})
                if (wxWindow* button = dialog.FindWindow(id)) labels.push_back(Plain(button->GetLabel()));
            // Escape, then the window's close button: the box stays, waiting for an answer.
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(&dialog);
            dialog.ProcessWindowEvent(escape);
            dialog.Close();
            // Lets a close that was merely queued take effect before the state is read.
            guitest::Pump();
            stayed = dialog.IsModal() && dialog.IsShown();
            Press(dialog, c.button);
        });
        const int answer = CqxMessagePrompter().Prompt(CqdString("Disk?"), 0, 5, 1, -1);
        EXPECT_EQ(labels, (std::vector<std::string>{"Abort", "Retry", "Ignore"}));
        EXPECT_TRUE(stayed) << "Escape or the close button answered the box";
        EXPECT_EQ(answer, c.answer) << c.button;
    }
}

}  // namespace
