#include "toolkit/wx/CqxWxMessageBox.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <string>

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
    int OnInvoked(wxMessageDialog* dialog) const override {
        *m_seen = {dialog->GetMessageDialogStyle(), dialog->GetMessage(), dialog->GetTitle(),      dialog->GetOKLabel(),
                   dialog->GetYesLabel(),           dialog->GetNoLabel(), dialog->GetCancelLabel()};
        return m_button;
    }
    wxString GetDefaultDescription() const override { return "message box"; }

private:
    int m_button;
    SeenBox* m_seen;
};

TEST(WxMessageBox, PromptShowsTheBoxItsCodesAskFor) {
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
        {0, 5, 2, wxID_NO, 6, wxYES_NO | wxCANCEL | wxNO_DEFAULT | wxICON_ERROR, "Abort"},
        {0, 5, 3, wxID_CANCEL, 7, wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_ERROR, "Abort"},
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

TEST(WxMessageBox, AbortRetryIgnoreLabelsAllThreeButtons) {
    SeenBox seen;
    wxTEST_DIALOG(CqxMessagePrompter().Prompt(CqdString("Disk?"), 0, 5, 1, -1), ExpectBox(wxID_YES, &seen));
    EXPECT_EQ(Plain(seen.yes), "Abort");
    EXPECT_EQ(Plain(seen.no), "Retry");
    EXPECT_EQ(Plain(seen.cancel), "Ignore");
}

}  // namespace
