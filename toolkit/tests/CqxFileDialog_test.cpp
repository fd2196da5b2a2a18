/*
 * Checks how the file dialog builds its filter string, what it asks of the current chooser and
 * what it keeps of the answer. A scripted chooser stands in for the real one: each run appends an
 * entry to its requests and takes the next entry of its answers, and a run that finds no answer
 * counts as cancelled. One test runs the dialog with no chooser at all, and the last one opens the
 * image browser, whose requests carry a pointer to the browser itself.
 */
#include "toolkit/CqxFileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CmvDefaultMessages.h"
#include "toolkit/CqxImageBrowser.h"
#include "toolkit/tests/ScriptedChooser.h"

namespace {

using FileDialogStrings = std::vector<std::string>;

// Turns a list of texts into standard strings, so that one comparison covers the contents, the
// count and the order.
FileDialogStrings Narrow(const std::vector<CqdString>& texts) {
    FileDialogStrings out;
    for (const CqdString& text : texts) out.push_back(text.GetMultiByte());
    return out;
}

// Builds the answer to one run. A run takes one whole list of paths, not one path, from
// chooser.answers.
std::vector<CqdString> Paths(const FileDialogStrings& paths) {
    std::vector<CqdString> out;
    for (const std::string& path : paths) out.emplace_back(path);
    return out;
}

class FileDialog : public ::testing::Test {
protected:
    // The messages are registered before a test body runs, so a dialog made there finds them in
    // place.
    FileDialog() { CmvRegisterDefaultMessages(); }

    scripted::Chooser chooser;
};

TEST_F(FileDialog, FilterStrings) {
    struct Filter {
        const char* description;
        const char* pattern;
    };
    struct Case {
        const char* label;
        std::vector<Filter> filters;
        const char* expected;
    };
    // The keyword "all_known" becomes the patterns of the other entries, each closed by a
    // semicolon: "*.jpg; *.jpeg", "*.png" and "*.tif" give "*.jpg; *.jpeg;*.png;*.tif;". An
    // ordinary entry becomes "description (pattern)|pattern|". In the second case only "*.bmp;" is
    // collected, because "*.*" and the specific file are left out.
    const Case cases[] = {
        {"every known pattern first, then one piece per entry",
         {{"All supported", "all_known"}, {"JPEG", "*.jpg; *.jpeg"}, {"PNG", "*.png"}, {"TIFF", "*.tif"}},
         "All supported|*.jpg; *.jpeg;*.png;*.tif;|JPEG (*.jpg; *.jpeg)|*.jpg; *.jpeg|PNG (*.png)|*.png|"
         "TIFF (*.tif)|*.tif|"},
        {"all files and the keywords are no known patterns",
         {{"Known", "all_known"}, {"pano.jpg", "specific"}, {"BMP", "*.bmp"}, {"All Files", "*.*"}},
         "Known|*.bmp;|pano.jpg|pano.jpg|BMP (*.bmp)|*.bmp|All Files (*.*)|*.*|"},
        {"a specific file shows its name twice", {{"Merivane.ini", "specific"}}, "Merivane.ini|Merivane.ini|"},
    };
    for (const Case& c : cases) {
        // Filters add up in a dialog, so each case needs a new one.
        CqxFileDialog dialog;
        for (const Filter& filter : c.filters)
            dialog.AddFilter(CqdString(filter.description), CqdString(filter.pattern));
        EXPECT_EQ(std::string(dialog.GetFilterString().GetMultiByte()), c.expected) << c.label;
    }
}

TEST_F(FileDialog, WithoutFiltersItOffersAllFiles) {
    CqxFileDialog dialog;
    // No answer is queued, so the run is cancelled, but the request is recorded all the same and
    // shows the default filter.
    EXPECT_FALSE(dialog.Run(true));
    EXPECT_EQ(std::string(dialog.GetFilterString().GetMultiByte()), "All Files (*.*)|*.*|");
    ASSERT_EQ(chooser.requests.size(), 1u);
    ASSERT_EQ(chooser.requests[0].filters.size(), 1u);
    EXPECT_EQ(std::string(chooser.requests[0].filters[0].description.GetMultiByte()), "All Files (*.*)");
    EXPECT_EQ(std::string(chooser.requests[0].filters[0].pattern.GetMultiByte()), "*.*");
}

TEST_F(FileDialog, TheRequestCarriesTitleNameExtensionAndKind) {
    CqxFileDialog dialog;
    dialog.SetTitle(CqdString("Save Template As"));
    dialog.SetInitialFileName(CqdString("/work/pano.qdt"));
    dialog.SetDefaultExtension(CqdString("qdt"));
    // The same dialog serves both kinds: false asks for a file to save to, true for one to open.
    // Both runs are cancelled, which does not matter here because only the requests are read.
    dialog.Run(false);
    dialog.Run(true);
    ASSERT_EQ(chooser.requests.size(), 2u);
    const CqdFileRequest& save = chooser.requests[0];
    EXPECT_EQ(save.kind, CqdFileRequest::Kind::Save);
    EXPECT_EQ(std::string(save.title.GetMultiByte()), "Save Template As");
    EXPECT_EQ(std::string(save.fileName.GetMultiByte()), "/work/pano.qdt");
    EXPECT_EQ(std::string(save.defaultExtension.GetMultiByte()), "qdt");
    EXPECT_FALSE(save.multiple);
    EXPECT_EQ(save.browser, nullptr);
    EXPECT_EQ(chooser.requests[1].kind, CqdFileRequest::Kind::Open);

    // A specific file is where the dialog starts.
    CqxFileDialog specific;
    specific.SetInitialFileName(CqdString("ignored.ini"));
    specific.AddFilter(CqdString("Preferences"), CqdString("*.ini"));
    // The specific filter replaces the initial name set above, so the request starts at
    // "Merivane.ini" and not at "ignored.ini".
    specific.AddSpecificFilter(CqdString("Merivane.ini"));
    specific.Run(true);
    EXPECT_EQ(std::string(chooser.requests.back().fileName.GetMultiByte()), "Merivane.ini");
}

TEST_F(FileDialog, SeveralFilesComeBackInTheChoosersOrder) {
    CqxFileDialog dialog;
    dialog.SetMultipleSelection(true);
    // The paths are out of alphabetical order on purpose of the check: a dialog that sorted them
    // would fail.
    chooser.answers.push_back(Paths({"/img/c.jpg", "/img/a.jpg", "/img/b.jpg"}));
    ASSERT_TRUE(dialog.Run(true));
    EXPECT_TRUE(chooser.requests[0].multiple);
    // The old entry must vanish, which shows that GetFileNames replaces the list instead of
    // appending to it.
    std::vector<CqdString> names{CqdString("stale")};
    dialog.GetFileNames(names);
    EXPECT_EQ(Narrow(names), (FileDialogStrings{"/img/c.jpg", "/img/a.jpg", "/img/b.jpg"}));
    EXPECT_EQ(std::string(dialog.GetFileName(1).GetMultiByte()), "/img/a.jpg");
    // Three files have the indexes 0 to 2. Index 3 is one past the end and gives an empty text.
    EXPECT_TRUE(dialog.GetFileName(3).IsEmpty());

    // Cancel keeps nothing of the run before.
    EXPECT_FALSE(dialog.Run(true));
    // The only answer was used up by the first run. The list still holds three paths from before,
    // so finding it empty shows that it was cleared.
    dialog.GetFileNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(dialog.GetFileName(0).IsEmpty());
}

TEST_F(FileDialog, OneFileWithoutMultipleSelection) {
    CqxFileDialog dialog;
    // The chooser answers with two files although one was asked for. The dialog keeps the first
    // and drops the rest.
    chooser.answers.push_back(Paths({"/img/a.jpg", "/img/b.jpg"}));
    ASSERT_TRUE(dialog.Run(true));
    std::vector<CqdString> names;
    dialog.GetFileNames(names);
    EXPECT_EQ(Narrow(names), (FileDialogStrings{"/img/a.jpg"}));
}

TEST(FileDialogWithoutChooser, IsCancelled) {
    // The current chooser is shared by the whole program, so the previous one is kept here and put
    // back at the end for later tests.
    CqdFileChooser* previous = CqdFileChooser::SetCurrent(nullptr);
    CqxFileDialog dialog;
    EXPECT_FALSE(dialog.Run(true));
    CqdFileChooser::SetCurrent(previous);
}

TEST_F(FileDialog, TheImageBrowserAsksForImagesWithTheImageFormatsFilters) {
    for (bool multipleFileMode : {true, false}) {
        CqxImageBrowser browser(multipleFileMode);
        // The chooser outlives both browsers. Without this the second pass would count four
        // requests instead of two.
        chooser.requests.clear();
        // Run twice, as a browse button does with its own browser: the list stays as it was.
        browser.DoModalOpen();
        browser.DoModalOpen();
        ASSERT_EQ(chooser.requests.size(), 2u);
        for (const CqdFileRequest& request : chooser.requests) {
            EXPECT_EQ(request.kind, CqdFileRequest::Kind::Image);
            EXPECT_EQ(request.browser, &browser);
            EXPECT_EQ(request.multiple, multipleFileMode);
            EXPECT_EQ(std::string(request.title.GetMultiByte()), "Select image files to load");
            FileDialogStrings descriptions;
            for (const CqdFileFilter& filter : request.filters)
                descriptions.push_back(filter.description.GetMultiByte());
            EXPECT_EQ(descriptions,
                      (FileDialogStrings{"All supported image formats", "Cineon Files (*.cin)", "JPEG (*.jpg; *.jpeg)",
                                         "Maya Image Files (*.iff; *.tdi)", "Portable Network Graphics (*.png)",
                                         "Portable Pixelmap (*.ppm; *.pgm; *.pnm)", "SGI Image Files (*.sgi; *.rgb)",
                                         "Softimage Picture Files (*.pic)", "Tagged Image File Format (*.tif; *.tiff)",
                                         "Truevision Targa (*.tga)", "Windows Bitmap (*.bmp)", "All Files (*.*)"}));
            // Ten patterns are joined in the order of their entries, each followed by a semicolon,
            // and the closing "*.*" entry is left out.
            EXPECT_EQ(std::string(request.filters[0].pattern.GetMultiByte()),
                      "*.cin;*.jpg; *.jpeg;*.iff; *.tdi;*.png;*.ppm; *.pgm; *.pnm;*.sgi; *.rgb;*.pic;*.tif; "
                      "*.tiff;*.tga;*.bmp;");
        }
    }
}

}  // namespace
