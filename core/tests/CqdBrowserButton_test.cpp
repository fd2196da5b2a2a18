/*
 * Checks which chooser Browse runs for each kind, how a file name is cut from a path, and when a
 * button shows the name alone. A subclass answers the four chooser overrides without opening a
 * dialog, so the resulting path reveals which one ran. The tests set kind and path first, call
 * Browse, then read the path back.
 */
#include "core/CqdBrowserButton.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers every chooser by appending the kind's name to the starting path.
class ScriptedBrowser : public CqdBrowserButton {
public:
    bool BrowseOpen(CqdString& path) override { return Choose(path, "open"); }
    bool BrowseSave(CqdString& path) override { return Choose(path, "save"); }
    bool BrowseImage(CqdString& path) override { return Choose(path, "image"); }
    bool BrowseDirectory(CqdString& path) override { return Choose(path, "folder"); }

    // While true, every chooser returns false before touching the path.
    bool cancel = false;

private:
    bool Choose(CqdString& path, const char* kind) {
        if (cancel) return false;
        path = std::string(path.GetMultiByte()) + "/" + kind;
        return true;
    }
};

TEST(CqdBrowserButtonTest, FileNameIsNameAndExtension) {
    struct {
        const char* path;
        const char* name;
    } const cases[] = {
        {"C:\\Pictures\\Trip\\shot01.jpg", "shot01.jpg"},
        {"/home/u/pictures/shot01.jpg", "shot01.jpg"},
        {"/home/u/pictures/README", "README"},
        {"shot.tif", "shot.tif"},
        {"/home/u/pictures/", ""},
    };
    ScriptedBrowser button;
    for (const auto& c : cases) {
        button.SetPath(c.path);
        EXPECT_STREQ(button.GetFileName().GetMultiByte(), c.name) << c.path;
    }
}

TEST(CqdBrowserButtonTest, BrowseRunsTheChooserOfTheKind) {
    ScriptedBrowser button;
    const char* expected[] = {"/start/open", "/start/save", "/start/image", "/start/folder"};
    // The kinds are plain integers here, so the order of the expected array must match their
    // numbering: kind 1 turns "/start" into "/start/save".
    for (int kind = 0; kind < 4; ++kind) {
        button.SetBrowseKind(kind);
        button.SetPath("/start");
        EXPECT_TRUE(button.Browse());
        EXPECT_STREQ(button.GetPath().GetMultiByte(), expected[kind]);
    }
    // One past the last kind: Browse has to report failure. The path set here also serves the
    // cancelled call below, so the final check covers both failures.
    button.SetBrowseKind(4);
    button.SetPath("/start");
    EXPECT_FALSE(button.Browse());
    button.SetBrowseKind(0);
    button.cancel = true;
    EXPECT_FALSE(button.Browse());
    EXPECT_STREQ(button.GetPath().GetMultiByte(), "/start");
}

TEST(CqdBrowserButtonTest, OnlyFilesToOpenShowTheirNameAlone) {
    ScriptedBrowser button;
    EXPECT_TRUE(button.ShowsNameOnly());
    button.SetBrowseKind(CqdBrowserButton::BrowseSaveFile);
    EXPECT_FALSE(button.ShowsNameOnly());
    // Back to the open kind first, so that the false below can come only from the flag.
    button.SetBrowseKind(CqdBrowserButton::BrowseOpenFile);
    button.SetNameOnly(false);
    EXPECT_FALSE(button.ShowsNameOnly());
}

}  // namespace
