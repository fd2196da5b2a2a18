/*
 * Checks how a toolkit file request turns into a wx dialog, filter string and final path. Choose
 * would block in a modal dialog, so the tests wrap it in wxTEST_DIALOG with a hook that copies
 * what the dialog was given and cancels it. Each such call therefore also shows that cancelling
 * returns false and chooses nothing. The filter and extension rules are tested without a dialog
 * through static methods, the filters by matching names and the extension against real files in a
 * temporary folder.
 */
#include "toolkit/wx/CqdWxFileChooser.h"

#include <fnmatch.h>
#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/testing.h>

#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "toolkit/tests/ScriptedBox.h"
#include "toolkit/tests/TestApplication.h"
#include "toolkit/wx/CqxImageBrowserDlg.h"
#include "toolkit/wx/tests/GuiTest.h"

namespace {

// Lets the test look at the dialog of type T that the chooser shows, then cancels it.
template <class T>
class Expect : public wxExpectModalBase<T, Expect<T>> {
public:
    explicit Expect(std::function<void(T&)> look) : m_look(std::move(look)) {}

protected:
    // Called by wx instead of showing the dialog, and the returned id becomes the result of
    // ShowModal.
    int OnInvoked(T* dialog) const override {
        m_look(*dialog);
        return wxID_CANCEL;
    }
    // The text wx puts in its message when the expected dialog does not appear. The type name is
    // in the compiler's own spelling.
    wxString GetDefaultDescription() const override { return typeid(T).name(); }

private:
    std::function<void(T&)> m_look;
};

// Holds copies, because the dialog is gone by the time Choose returns and the test compares.
struct SeenFiles {
    long style = 0;
    wxString title, wildcard, directory, name;
};

// The hook keeps only the pointer, so the target must live until Choose has returned.
Expect<wxFileDialog> ExpectFiles(SeenFiles* seen) {
    return Expect<wxFileDialog>([seen](wxFileDialog& dialog) {
        // The style is read first because wx does not allow GetFilename on a dialog with multiple
        // selection. The name stays empty in that case.
        const long style = dialog.GetWindowStyle();
        *seen = {style, dialog.GetMessage(), dialog.GetWildcard(), dialog.GetDirectory(),
                 (style & wxFD_MULTIPLE) ? wxString() : dialog.GetFilename()};
    });
}

TEST(WxFileChooser, ASaveRequestBecomesTheFileDialog) {
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Save;
    request.title = CqdString("Choose a file to save the preferences...");
    request.filters = {{CqdString("Quandor Preferences"), CqdString("*.ini")},
                       {CqdString("All Files"), CqdString("*.*")}};
    request.fileName = CqdString("/tmp/Merivane.ini");
    SeenFiles seen;
    std::vector<CqdString> chosen;
    // Starts as true, so the false checked below can only have come from Choose.
    bool ok = true;
    wxTEST_DIALOG(ok = CqdWxFileChooser().Choose(request, chosen), ExpectFiles(&seen));
    EXPECT_FALSE(ok) << "cancelled";
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    EXPECT_TRUE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(seen.title, "Choose a file to save the preferences...");
    // The pattern is followed by a form with both cases of each letter. As a shell pattern *.*
    // needs a dot in the name, so it becomes a plain *.
    EXPECT_EQ(seen.wildcard, "Quandor Preferences|*.ini;*.[iI][nN][iI]|All Files|*")
        << "every file, also without a dot";
    EXPECT_EQ(seen.name, "Merivane.ini");

    // The same request again with only the kind and the selection changed, so the other flags must
    // follow from these two.
    request.kind = CqdFileRequest::Kind::Open;
    request.multiple = true;
    wxTEST_DIALOG(CqdWxFileChooser().Choose(request, chosen), ExpectFiles(&seen));
    EXPECT_TRUE(seen.style & wxFD_OPEN);
    EXPECT_TRUE(seen.style & wxFD_MULTIPLE);
    EXPECT_TRUE(seen.style & wxFD_FILE_MUST_EXIST);
}

TEST(WxFileChooser, PatternListsLoseTheirBlanksAndEmptyEntries) {
    // The patterns come first in their given order, then their forms for either case. The * in the
    // middle has no letters and gets no second form.
    EXPECT_EQ(CqdWxFileChooser::Wildcard({{CqdString("Images"), CqdString("*.jpg;*.*;*.tif")}}),
              "Images|*.jpg;*;*.tif;*.[jJ][pP][gG];*.[tT][iI][fF]");
    // The blank after a semicolon and the empty entry after the last one go, but only in the
    // patterns: the label keeps its blanks.
    EXPECT_EQ(CqdWxFileChooser::Wildcard({{CqdString("Known"), CqdString("*.jpg; *.jpeg;*.png;")},
                                          {CqdString("JPEG (*.jpg; *.jpeg)"), CqdString("*.jpg; *.jpeg")}}),
              "Known|*.jpg;*.jpeg;*.png;*.[jJ][pP][gG];*.[jJ][pP][eE][gG];*.[pP][nN][gG]"
              "|JPEG (*.jpg; *.jpeg)|*.jpg;*.jpeg;*.[jJ][pP][gG];*.[jJ][pP][eE][gG]");
    EXPECT_EQ(CqdWxFileChooser::Wildcard({}), "*");
}

// Whether one of the filter's patterns lets the name through, as the window system's file
// chooser matches them (shell patterns, with bracket expressions).
bool Passes(const wxString& patterns, const std::string& name) {
    // The 0 turns off the escape character of wxSplit, so a backslash would be taken as it stands.
    for (const wxString& pattern : wxSplit(patterns, ';', 0))
        if (fnmatch(pattern.utf8_string().c_str(), name.c_str(), FNM_PERIOD) == 0) return true;
    return false;
}

TEST(WxFileChooser, FiltersTakeFileNamesInEitherCase) {
    const std::vector<CqdFileFilter> filters = {{CqdString("All supported image formats"), CqdString("*.jpg;*.png")},
                                                {CqdString("Merivane Files"), CqdString("*.qdm")},
                                                {CqdString("All Files (*.*)"), CqdString("*.*")}};
    wxArrayString parts = wxSplit(CqdWxFileChooser::Wildcard(filters), '|', 0);
    // Labels and patterns alternate, so three filters make six parts and the patterns of filter 2
    // are part 2 * 2 + 1 = 5. The count is asserted because the loop indexes the parts.
    ASSERT_EQ(parts.size(), 6u);
    struct Case {
        const char* name;
        int filter;
        bool shown;
    };
    // The name JPG has no dot and fails the image filter even though its letters fit, while README
    // passes the last filter because that one is a plain *.
    const Case cases[] = {
        {"P1060369.JPG", 0, true}, {"p1060369.jpg", 0, true}, {"Shot 2.Jpg", 0, true},   {"sky.PNG", 0, true},
        {"notes.txt", 0, false},   {"JPG", 0, false},         {"PANO.QDM", 1, true},     {"pano.qdm", 1, true},
        {"pano.qdt", 1, false},    {"README", 2, true},       {"P1060369.JPG", 2, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Passes(parts[2 * c.filter + 1], c.name), c.shown) << c.name;
}

TEST(WxFileChooser, ANameWithoutExtensionGetsTheDefaultOneAndAnExistingFileIsAskedFor) {
    apptest::TempDir folder;
    // The stream is a temporary, closed at the end of the statement, so the file is on disk before
    // the cases run.
    std::ofstream(folder / "old.qdt") << "template";
    scripted::Box box;
    // Used up in order by the two cases that meet the existing file: the first is refused, the
    // second accepted.
    box.answers = {CqxBoxResult::No, CqxBoxResult::Yes};
    struct Case {
        const char* label;
        const char* chosen;
        const char* extension;
        bool taken;
        const char* path;
    };
    // The extension is added before the file is looked for, so old finds old.qdt. The path keeps
    // the extension even when the answer is No.
    const Case cases[] = {
        {"new name", "pano", "qdt", true, "pano.qdt"},
        {"its own extension", "pano.xml", "qdt", true, "pano.xml"},
        {"no default extension", "pano", "", true, "pano"},
        {"an existing file, not to be replaced", "old", "qdt", false, "old.qdt"},
        {"an existing file, to be replaced", "old", "qdt", true, "old.qdt"},
    };
    for (const Case& c : cases) {
        wxString path = wxString::FromUTF8(folder / c.chosen);
        EXPECT_EQ(CqdWxFileChooser::AddDefaultExtension(path, CqdString(c.extension)), c.taken) << c.label;
        EXPECT_EQ(path.utf8_string(), folder / c.path) << c.label;
    }
    // Two questions for five cases: a name that is not on disk is taken without asking.
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(std::string(box.shown[0].text.GetMultiByte()), folder / "old.qdt" + " exists. Do you want to overwrite?");
}

TEST(WxFileChooser, AFolderRequestBecomesTheFolderDialog) {
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Folder;
    request.title = CqdString("Browse for Folder");
    request.fileName = CqdString("/tmp");
    wxString title;
    std::vector<CqdString> chosen;
    bool ok = true;
    // The window system reads the dialog's folder only once it is shown: the caption tells it is
    // the folder dialog, and a cancelled one chooses nothing.
    wxTEST_DIALOG(ok = CqdWxFileChooser().Choose(request, chosen),
                  Expect<wxDirDialog>([&title](wxDirDialog& dialog) { title = dialog.GetMessage(); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(title, "Browse for Folder");
}

struct SeenBrowser {
    wxString title, wildcard;
    bool multiple = false;
};

TEST(WxFileChooser, AnImageRequestRunsTheImageBrowser) {
    CqdFileRequest request;
    request.kind = CqdFileRequest::Kind::Image;
    request.title = CqdString("Looking for file shot12.jpg");
    request.fileName = CqdString("shot12.jpg");
    // Both values are tried, so a browser that always or never allowed several files would fail
    // one round.
    for (bool multiple : {true, false}) {
        request.multiple = multiple;
        SeenBrowser seen;
        std::vector<CqdString> chosen;
        bool ok = true;
        wxTEST_DIALOG(ok = CqdWxFileChooser().Choose(request, chosen),
                      Expect<CqxImageBrowserDlg>([&seen](CqxImageBrowserDlg& dialog) {
                          seen = {dialog.GetTitle(), dialog.GetFileCtrl()->GetWildcard(),
                                  dialog.GetFileCtrl()->HasMultipleFileSelection()};
                      }));
        EXPECT_FALSE(ok);
        EXPECT_EQ(seen.title, "Looking for file shot12.jpg");
        EXPECT_EQ(seen.multiple, multiple);
        // The request carries no filters, so this list is the browser's own. Only its start and
        // end are compared, which leaves the formats in between free to change.
        EXPECT_TRUE(seen.wildcard.StartsWith("All supported image formats|*.cin;*.jpg;*.jpeg;*.iff;*.tdi;*.png;"))
            << seen.wildcard;
        EXPECT_TRUE(seen.wildcard.EndsWith("|Windows Bitmap (*.bmp)|*.bmp;*.[bB][mM][pP]|All Files (*.*)|*"))
            << seen.wildcard;
    }
}

}  // namespace
