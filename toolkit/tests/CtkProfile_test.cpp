/*
 * Checks an ini-style profile: values are written through one CtkProfile, then read by a second
 * one on the same path, so the answers come from the file and not from memory. Other tests cover
 * malformed lines, a path that can't be written, and the folder derived from the environment.
 */
#include "toolkit/CtkProfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "toolkit/tests/TestApplication.h"

namespace {

// Binary mode keeps the line ends as they are stored, so the comparison is byte for byte.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Profile, ValuesSurviveAReadBackWhateverTheyHold) {
    apptest::TempDir dir;
    // The test never makes "sub": the first write has to create it.
    const std::string path = dir / "sub/profile.ini";
    {
        CtkProfile profile(path);
        // The value holds "=", a backslash, a line feed and a carriage return, which would break a
        // line-based file if they were stored as they are.
        EXPECT_TRUE(profile.WriteString("BarSettings\\Normal", "Layout", "a=b|c\\d\nline2\r"));
        EXPECT_TRUE(profile.WriteString("", "Preferences File", "/home/u/My Prefs.ini"));
        EXPECT_TRUE(profile.WriteString("Frame]x", "[odd=name", "v"));
        EXPECT_TRUE(profile.WriteInt("Frame", "Top", -12));
        EXPECT_TRUE(profile.WriteString("Frame", "top", "7"));  // names are matched without case
    }
    const CtkProfile read(path);
    EXPECT_EQ(read.GetString("barsettings\\normal", "layout", ""), "a=b|c\\d\nline2\r");
    EXPECT_EQ(read.GetString("", "Preferences File", ""), "/home/u/My Prefs.ini");
    EXPECT_EQ(read.GetString("Frame]x", "[odd=name", ""), "v");
    // The later write to "top" replaced the -12 stored under "Top", leaving one entry.
    EXPECT_EQ(read.GetInt("Frame", "Top", 0), 7);
    // The 39 characters are the 37 of the first line, its line feed and the "[" that opens the
    // next section.
    EXPECT_EQ(Contents(path).substr(0, 39), "Preferences File=/home/u/My Prefs.ini\n[")
        << "the empty section stands before the first section line";
}

TEST(Profile, MissingFileIsEmptyAndBadLinesAreSkipped) {
    apptest::TempDir dir;
    EXPECT_EQ(CtkProfile(dir / "none.ini").GetString("", "x", "fallback"), "fallback");

    // "top" follows "[]" after section S. Written back without care for the order, it would land
    // under [S], which the second read below checks.
    std::ofstream(dir / "bad.ini") << "no equals sign\r\n=no name\n[unclosed\n[S]\r\nk=1\r\nn=12x\n[]\ntop=1\n";
    CtkProfile profile(dir / "bad.ini");
    EXPECT_EQ(profile.GetInt("S", "k", 0), 1) << "CRLF line ends read too";
    EXPECT_EQ(profile.GetInt("S", "n", -1), -1) << "a number with trailing text is no number";
    EXPECT_EQ(profile.GetInt("S", "absent", 5), 5);
    EXPECT_FALSE(profile.Has("", "no equals sign"));
    EXPECT_EQ(profile.GetInt("", "top", 0), 1) << "\"[]\" names the section without a line of its own";

    // Written back and read again, every value stays in its section.
    profile.WriteInt("S", "k", 2);
    const CtkProfile again(dir / "bad.ini");
    EXPECT_EQ(again.GetInt("", "top", 0), 1);
    EXPECT_FALSE(again.Has("S", "top"));
    EXPECT_EQ(again.GetInt("S", "k", 0), 2);
}

TEST(Profile, UnwritableFolderFailsTheWriteButKeepsTheValue) {
    apptest::TempDir dir;
    std::ofstream(dir / "file") << "not a folder";
    // "file" is a regular file, so no folder of that name can be made and the write must fail.
    CtkProfile profile(dir / "file/profile.ini");
    EXPECT_FALSE(profile.WriteString("", "k", "v"));
    EXPECT_EQ(profile.GetString("", "k", ""), "v");
    EXPECT_FALSE(profile.WriteString("", "", "v")) << "a value needs a name";
}

TEST(Profile, FolderFollowsTheConfigurationHome) {
    // The text is copied into keep because setenv may invalidate the pointer getenv returned.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/cfg/", 1);
    // The backslash in the second name becomes a folder level, and the slash ending "/cfg/" is not
    // doubled.
    EXPECT_EQ(CtkProfile::GetDirectory("Quandor", "Merivane\\1.0"), "/cfg/Quandor/Merivane/1.0/");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // A relative folder would move with the working folder, and the profile with it: it counts as
    // unset.
    for (const char* config : {"", "cfg", "./cfg/"}) {
        // The empty entry stands for an unset variable; the other two are relative paths.
        if (*config)
            setenv("XDG_CONFIG_HOME", config, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Without HOME there is no expected path to compare with.
        if (!home.empty()) {
            EXPECT_EQ(CtkProfile::GetDirectory("Quandor", "mvBatch"), home + "/.config/Quandor/mvBatch/") << config;
        }
    }
    if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

}  // namespace
