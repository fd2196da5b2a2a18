#include "toolkit/wx/CqxWxMessageBox.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <string>

#include "toolkit/CqxMessagePrompter.h"
#include "toolkit/wx/CqdWxFileChooser.h"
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

struct SeenFiles {
    long style = 0;
    wxString title, wildcard, directory, name;
};

// Looks at the file dialog and cancels it: what the toolkit's own dialog hands back when the user
// chooses is its business.
class ExpectFiles : public wxExpectModalBase<wxFileDialog, ExpectFiles> {
public:
    explicit ExpectFiles(SeenFiles* seen) : m_seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        const long style = dialog->GetWindowStyle();
        *m_seen = {style, dialog->GetMessage(), dialog->GetWildcard(), dialog->GetDirectory(),
                   (style & wxFD_MULTIPLE) ? wxString() : dialog->GetFilename()};
        return wxID_CANCEL;
    }
    wxString GetDefaultDescription() const override { return "file dialog"; }

private:
    SeenFiles* m_seen;
};

TEST(WxFileChooser, RequestBecomesTheDialog) {
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Save;
    request.title = CqdString("Choose a file to save the preferences...");
    request.filters = {{CqdString("Quandor Preferences"), CqdString("*.ini")},
                       {CqdString("All Files"), CqdString("*.*")}};
    request.fileName = CqdString("/tmp/Merivane.ini");
    SeenFiles seen;
    std::vector<CqdString> chosen;
    bool ok = true;
    wxTEST_DIALOG(ok = CqdWxFileChooser().Choose(request, chosen), ExpectFiles(&seen));
    EXPECT_FALSE(ok) << "cancelled";
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(seen.title, "Choose a file to save the preferences...");
    EXPECT_EQ(seen.wildcard, "Quandor Preferences|*.ini|All Files|*") << "every file, also without a dot";
    EXPECT_EQ(seen.name, "Merivane.ini");

    request.kind = CqdFileRequest::Kind::Image;
    request.multiple = true;
    request.filters.clear();
    wxTEST_DIALOG(ok = CqdWxFileChooser().Choose(request, chosen), ExpectFiles(&seen));
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_MULTIPLE);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
    EXPECT_EQ(seen.wildcard, "*");
}

TEST(WxFileChooser, SeveralPatternsOfOneFilter) {
    EXPECT_EQ(CqdWxFileChooser::Wildcard({{CqdString("Images"), CqdString("*.jpg;*.*;*.tif")}}),
              "Images|*.jpg;*;*.tif");
}

}  // namespace
