/*
 * Exercises the path helpers: splitting and normalising, making paths relative to a project file
 * and absolute again, temporary files, and the search for files that belong to the program.
 * Windows and native paths go through the same functions as plain text, so drives and backslashes
 * are covered on a system whose own paths have neither. Many tests are tables of cases, and a
 * randomised round trip adds combinations that the tables leave out. The tests of temporary files
 * change TMPDIR for the whole process, and their fixture puts it back.
 */
#include "core/CqdPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Makes an owned std::string, so that comparing with a literal compares the characters and a
// failure prints readable text.
std::string Narrow(const CqdString& text) { return text.GetMultiByte(); }

TEST(PathSplit, SplitsWindowsAndNativePaths) {
    // Both kinds of slash separate, and the extension starts at the last dot of the name:
    // "a.tar.gz" gives "a.tar" and ".gz", while ".hidden" is all extension. A drive is recognised
    // at the very start only, so "/C:/img/a.jpg" has none and its "C:" stays in the directory.
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* title;
        const char* extension;
    } cases[] = {
        {"C:\\img\\a.jpg", "C:", "\\img\\", "a", ".jpg"},
        {"a.jpg", "", "", "a", ".jpg"},
        {"/home/u/a.tar.gz", "", "/home/u/", "a.tar", ".gz"},
        {"C:", "C:", "", "", ""},
        {"C:a.jpg", "C:", "", "a", ".jpg"},
        {"\\\\srv\\share\\a", "", "\\\\srv\\share\\", "a", ""},
        {"/C:/img/a.jpg", "", "/C:/img/", "a", ".jpg"},
        {"dir/", "", "dir/", "", ""},
        {"mixed\\sep/x", "", "mixed\\sep/", "x", ""},
        {".hidden", "", "", "", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a part the path lacks must be actively emptied, not just left
        // alone.
        CqdString drive("junk"), directory("junk"), title("junk"), extension("junk");
        EXPECT_TRUE(CqdSplitPath(c.path, drive, directory, title, extension));
        EXPECT_EQ(Narrow(drive), c.drive) << c.path;
        EXPECT_EQ(Narrow(directory), c.directory) << c.path;
        EXPECT_EQ(Narrow(title), c.title) << c.path;
        EXPECT_EQ(Narrow(extension), c.extension) << c.path;
        EXPECT_EQ(Narrow(CqdGetFileName(c.path)), std::string(c.title) + c.extension) << c.path;
        EXPECT_EQ(Narrow(CqdGetFileTitle(c.path)), c.title) << c.path;
        // The directory includes the drive, unlike the directory part that CqdSplitPath returns.
        EXPECT_EQ(Narrow(CqdGetDirectory(c.path)), std::string(c.drive) + c.directory) << c.path;
    }
}

TEST(PathSplit, NonAsciiNamesKeepTheirCharacters) {
    const CqdString path(u"/home/j\u00f6rg/\u6f22\u5b57.jpg");
    EXPECT_EQ(CqdGetFileName(path), CqdString(u"\u6f22\u5b57.jpg"));
    EXPECT_EQ(CqdGetDirectory(path), CqdString(u"/home/j\u00f6rg/"));
}

TEST(PathSplit, AbsolutePaths) {
    // A leading slash of either kind is enough, with or without a drive. "C:a" and "C:" are not
    // absolute, because a drive without a slash after it does not name a place from the root.
    struct Case {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\x\\a", true}, {"\\x\\a", true}, {"//srv/x/a", true}, {"/home/a", true}, {"/", true},
        {"C:a", false},     {"a", false},     {"..\\a", false},    {"", false},       {"C:", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CqdIsAbsolutePath(c.path), c.absolute) << c.path;
        EXPECT_EQ(Narrow(CqdAbsolutePathOrEmpty(c.path)), c.absolute ? c.path : "") << c.path;
    }
}

TEST(PathForms, NormalizeAndBack) {
    // Normalising turns backslashes into slashes, adds a final slash and puts a slash before a
    // drive, which noLead suppresses: "C:\img" gives "/C:/img/" or "C:/img/". An empty path stays
    // empty, since a lone slash would turn it into the root.
    struct Case {
        const char* text;
        bool noLead;
        const char* normalized;
    } cases[] = {
        {"", false, ""},
        {"", true, ""},
        {"C:\\img", false, "/C:/img/"},
        {"C:\\img", true, "C:/img/"},
        {"/x", false, "/x/"},
        {"/home/u/", false, "/home/u/"},
        {"img\\sub", false, "img/sub/"},  // relative stays relative
        {"\\\\srv\\share\\", false, "//srv/share/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(CqdNormalizeDirectory(c.text, c.noLead)), c.normalized) << c.text << " " << c.noLead;

    struct Back {
        const char* text;
        const char* usable;
    } backs[] = {
        {"/C:/img/", "C:/img/"},          {"/home/u/", "/home/u/"}, {"C:\\a\\b.jpg", "C:/a/b.jpg"},
        {"//srv/share/", "//srv/share/"}, {"img/", "img/"},         {"", ""},
    };
    // Whatever the name suggests, the result has forward slashes. The slash before a drive is
    // removed, so "/C:/img/" gives "C:/img/", but the two that open a network share are kept.
    for (const Back& b : backs) EXPECT_EQ(Narrow(CqdToBackslashPath(b.text)), b.usable) << b.text;

    EXPECT_EQ(Narrow(CqdGetNormalizedDirectory("C:\\img\\a.jpg", false)), "/C:/img/");
    EXPECT_EQ(Narrow(CqdGetNormalizedDirectory("a.jpg", false)), "");
    EXPECT_EQ(Narrow(CqdGetNormalizedDirectory("", true)), "");
    EXPECT_EQ(Narrow(CqdReplaceChar("a\\b\\c", u'\\', u'/')), "a/b/c");
}

// Each row: an image path and a project file; the path the project file stores; and what loading the project
// makes of the stored path again.
TEST(PathRelative, StoredFormAndBack) {
    struct Case {
        const char* name;
        const char* file;
        const char* reference;
        const char* stored;
        const char* loaded;
    } cases[] = {
        {"below", "C:\\p\\img\\a.jpg", "C:\\p\\x.qdm", "img/a.jpg", "C:/p/img/a.jpg"},
        {"above", "C:\\a.jpg", "C:\\p\\q\\x.qdm", "../../a.jpg", "C:/a.jpg"},
        {"sibling with common prefix", "C:\\p\\b\\a.jpg", "C:\\p\\bc\\x.qdm", "../b/a.jpg", "C:/p/b/a.jpg"},
        {"other drive", "D:\\a.jpg", "C:\\p\\x.qdm", "/D:/a.jpg", "D:/a.jpg"},
        {"same folder", "C:\\p\\a.jpg", "C:\\p\\x.qdm", "a.jpg", "C:/p/a.jpg"},
        {"bare name", "a.jpg", "C:\\p\\x.qdm", "a.jpg", "C:/p/a.jpg"},
        {"native below", "/home/u/p/img/a.jpg", "/home/u/p/x.qdm", "img/a.jpg", "/home/u/p/img/a.jpg"},
        {"native above", "/home/u/a.jpg", "/home/u/p/q/x.qdm", "../../a.jpg", "/home/u/a.jpg"},
        {"native other tree", "/srv/a.jpg", "/home/u/x.qdm", "/srv/a.jpg", "/srv/a.jpg"},
        {"native root", "/a.jpg", "/home/x.qdm", "../a.jpg", "/a.jpg"},
        {"dots inside a folder name", "/home/u/v1..2/a.jpg", "/home/u/p/x.qdm", "../v1..2/a.jpg",
         "/home/u/v1..2/a.jpg"},
        {"empty file", "", "/home/u/x.qdm", "", ""},
    };
    for (const Case& c : cases) {
        const CqdString stored = CqdMakeRelativePath(c.file, c.reference);
        EXPECT_EQ(Narrow(stored), c.stored) << c.name;
        EXPECT_EQ(Narrow(CqdMakeAbsolutePath(stored, c.reference)), c.loaded) << c.name;
    }
    // With no project file to relate to, the path comes back untouched, backslashes included.
    EXPECT_EQ(Narrow(CqdMakeRelativePath("C:\\p\\a.jpg", "")), "C:\\p\\a.jpg");
}

TEST(PathRelative, StoredPathsFromOlderFiles) {
    // Loading accepts both slashes and both ways of writing a drive. Climbing stops at the root:
    // from /home/ the path "../../../a.jpg" has one folder to leave and ends as "/a.jpg". A
    // reference without a folder adds nothing to the stored path.
    struct Case {
        const char* name;
        const char* stored;
        const char* reference;
        const char* loaded;
    } cases[] = {
        {"backslash relative", "img\\a.jpg", "/home/u/p/x.qdm", "/home/u/p/img/a.jpg"},
        {"absolute with drive", "C:\\x\\a.jpg", "/home/u/p/x.qdm", "C:/x/a.jpg"},
        {"normalised drive", "/D:/pics/a.jpg", "/home/u/p/x.qdm", "D:/pics/a.jpg"},
        {"network share", "\\\\srv\\share\\a.jpg", "/home/u/p/x.qdm", "//srv/share/a.jpg"},
        {"project path as the file keeps it", "img/a.jpg", "/C:/p/x.qdm", "C:/p/img/a.jpg"},
        {"climbing past the root", "../../../a.jpg", "/home/x.qdm", "/a.jpg"},
        {"reference without a folder", "img/a.jpg", "x.qdm", "img/a.jpg"},
        {"no reference", "img/a.jpg", "", "img/a.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(CqdMakeAbsolutePath(c.stored, c.reference)), c.loaded) << c.name;
}

TEST(PathRelative, RelativeDirectories) {
    struct Case {
        const char* directory;
        const char* base;
        const char* relative;
    } cases[] = {
        {"", "C:\\a\\", ""},
        {"C:\\a\\", "", "C:\\a\\"},
        {"C:\\a\\b\\", "C:\\a\\b\\", ""},
        {"C:\\a\\x\\y\\", "C:\\a\\", "x/y/"},
        {"C:\\a\\", "C:\\a\\b\\c\\", "../../"},
        {"C:\\a\\x\\", "C:\\a\\y\\z\\", "../../x/"},
        {"D:\\pics\\", "C:\\a\\", "/D:/pics/"},
        {"/home/u/x/", "/home/v/", "../u/x/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(CqdMakeRelativeDirectory(c.directory, c.base)), c.relative) << c.directory << " " << c.base;
}

TEST(PathRelative, ResolveDirectories) {
    // The base counts as a folder even without a final slash, so "x/" on "/r" gives "/r/x/".
    // Surplus ".." steps stop at the root or drive, and ".." is a step only as a whole name:
    // "v1..2/" is an ordinary folder. The result ends in a slash if the relative path does, or if
    // it ends in a step up, as ".." does.
    struct Case {
        const char* relative;
        const char* base;
        const char* resolved;
    } cases[] = {
        {"../Tutorial", "C:\\Prog\\", "C:/Tutorial"},
        {"../Tutorial", "/opt/mv/bin/", "/opt/mv/Tutorial"},
        {"../../x/", "C:\\a\\b\\c\\", "C:/a/x/"},
        {"../../../x/", "C:\\a\\", "C:/x/"},
        {"../../../x/", "/a/", "/x/"},
        {"x/", "", ""},
        {"/D:/y/", "/C:/a/", "D:/y/"},
        {"x/", "/C:/a/", "C:/a/x/"},
        {"x/", "/r", "/r/x/"},
        {"a/../b/", "/r/", "/r/b/"},
        {"v1..2/", "/r/", "/r/v1..2/"},
        {"..", "/r/s/", "/r/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(CqdResolveDirectory(c.relative, c.base)), c.resolved) << c.relative << " " << c.base;
}

TEST(PathRelative, PathBetweenTwoFiles) {
    // Unlike the stored form above, a result that does not climb starts with "./". Sharing nothing
    // but the drive or the root gives the absolute path when folders would have to be climbed, yet
    // "/x.qdm" to "/a/i.jpg" needs no climb and stays relative. Dot steps are resolved before
    // comparing: "/h/u/./p/../q/" counts as "/h/u/q/".
    struct Case {
        const char* from;
        const char* to;
        const char* between;
    } cases[] = {
        {"C:\\a\\b\\x.qdm", "C:\\a\\b\\i.jpg", "./i.jpg"},
        {"C:\\a\\b\\x.qdm", "C:\\a\\c\\d\\i.jpg", "../c/d/i.jpg"},
        {"C:\\a\\x.qdm", "C:\\d\\e\\i.jpg", "C:/d/e/i.jpg"},
        {"C:\\a\\x.qdm", "D:\\a\\i.jpg", "D:\\a\\i.jpg"},
        {"a\\x.qdm", "C:\\i.jpg", "C:\\i.jpg"},
        {"/h/u/./p/../q/x.qdm", "/h/u/q/r/i.jpg", "./r/i.jpg"},
        {"/x.qdm", "/a/i.jpg", "./a/i.jpg"},
        {"/h/a/b/x.qdm", "/h/c/i.jpg", "../../c/i.jpg"},
        {"/h/x.qdm", "/k/i.jpg", "/k/i.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(CqdMakeRelativePathBetween(c.from, c.to)), c.between) << c.from << " -> " << c.to;
}

// Making a path relative to a project file and absolute again gives the original back, over random trees
// whose folder names share prefixes, contain dots, blanks and non-ASCII letters, and run far past the
// lengths old path buffers had room for.
TEST(PathRelative, RelativeThenAbsoluteIsTheIdentity) {
    // "a", "ab" and "a.b" would be confused by a comparison of letters instead of whole names, and
    // "..." and "v1..2" by a careless search for "..". The 300-letter name is no problem on disk,
    // since these paths are handled as text and no files are made.
    const std::vector<std::u16string> names = {
        u"a", u"b", u"ab", u"a b", u"a.b", u"v1..2", u"...", u"\u00e9t\u00e9", u"x.jpg", std::u16string(300, u'n')};
    // The fixed seed makes each run try the same paths, so a failure can be repeated.
    std::mt19937 random(20261212);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // The list is taken by value, so the shared folders are copied and extended without changing
    // the caller's list.
    auto randomDirs = [&](std::vector<std::u16string> dirs, std::size_t extra) {
        for (std::size_t i = 0; i < extra; ++i) dirs.push_back(names[pick(names.size())]);
        return dirs;
    };

    for (int round = 0; round < 3000; ++round) {
        const bool windows = round % 2 == 1;
        const std::u16string separator = windows ? u"\\" : u"/";
        // Up to three shared folders, followed by up to three more for each side, cover equal,
        // nested and diverging directories.
        std::vector<std::u16string> shared = randomDirs({}, pick(4));
        const auto fileDirs = randomDirs(shared, pick(4));
        const auto referenceDirs = randomDirs(shared, pick(4));

        auto build = [&](const std::vector<std::u16string>& dirs, const std::u16string& leaf, char16_t drive) {
            std::u16string path = windows ? std::u16string{drive, u':'} + separator : separator;
            for (const auto& dir : dirs) path += dir + separator;
            return path + leaf;
        };
        // About one file in five gets a drive other than the reference's C:, which leaves no
        // relative way between them. Native rounds draw a drive as well, but build ignores it.
        const char16_t fileDrive = pick(5) == 0 ? u'D' : u'C';
        const CqdString file = build(fileDirs, names[pick(names.size())] + u".jpg", fileDrive);
        const CqdString reference = build(referenceDirs, u"project.qdm", u'C');

        const CqdString stored = CqdMakeRelativePath(file, reference);
        // Loading gives forward slashes, so the Windows original is converted before comparing; a
        // native path must come back exactly.
        const CqdString expected = windows ? CqdReplaceChar(file, u'\\', u'/') : file;
        ASSERT_EQ(CqdMakeAbsolutePath(stored, reference), expected)
            << "file " << Narrow(file) << "\nreference " << Narrow(reference) << "\nstored " << Narrow(stored);
    }
}

TEST(PathPlatform, FullPathIsAbsoluteAndNormal) {
    // Relative paths are completed from the current directory, and an empty path stands for that
    // directory itself.
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* path;
        std::string full;
    } cases[] = {
        {"a/../b/./c", cwd + "/b/c"},
        {"/x/y/../z", "/x/z"},
        {"", cwd},
    };
    for (const Case& c : cases) {
        CqdString full;
        EXPECT_TRUE(CqdGetFullPath(c.path, full)) << c.path;
        EXPECT_EQ(Narrow(full), c.full) << c.path;
    }
}

// Gives each test a folder of its own and restores TMPDIR afterwards.
class TempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("TMPDIR");
        // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
        if (previous) savedTmpdir = previous;
        // Tells an unset variable from one set to an empty text, so that TearDown can restore
        // either state.
        hadTmpdir = previous != nullptr;
        // The process id and the test's name keep parallel programs and neighbouring tests apart.
        // The path is fixed before a test changes TMPDIR, which temp_directory_path itself
        // consults.
        dir =
            std::filesystem::temp_directory_path() / ("qdpath-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (hadTmpdir)
            setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // One test takes away the write permission, without which the folder's contents could not
        // be removed.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string savedTmpdir;
    bool hadTmpdir = false;
};

TEST_F(TempFiles, TempPathFollowsTmpdirWithAFinalSlash) {
    setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EQ(Narrow(CqdGetTempPath()), dir.string() + "/");
    unsetenv("TMPDIR");
    EXPECT_EQ(Narrow(CqdGetTempPath()), "/tmp/");
}

TEST_F(TempFiles, EachNameIsANewEmptyPrivateFile) {
    setenv("TMPDIR", dir.c_str(), 1);
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        // Odd rounds take the folder from TMPDIR, even ones get it as an argument; both must end
        // up in the same place.
        const std::string name = Narrow(i % 2 ? CqdGetTempFileName() : CqdGetTempFileName(dir.string().c_str()));
        ASSERT_FALSE(name.empty());
        // insert reports false for a name seen before, and as the files are left in place, each
        // new name must avoid those already there.
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_EQ(std::filesystem::path(name).parent_path(), dir);
        EXPECT_EQ(std::filesystem::path(name).filename().string().substr(0, 2), "qd");
        struct stat info {};
        ASSERT_EQ(stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 0);
        // The mask strips the file type and leaves the permission bits; 0600 lets the owner read
        // and write and nobody else.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(TempFiles, UnusableDirectoryGivesAnEmptyName) {
    // A folder that does not exist gives an empty name.
    EXPECT_EQ(Narrow(CqdGetTempFileName((dir / "missing").string().c_str())), "");
    if (geteuid() != 0) {  // root writes anywhere
        // Read and execute allow listing and entering the folder, but not creating a file in it.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(Narrow(CqdGetTempFileName(dir.string().c_str())), "");
    }
}

TEST(PathPlatform, ApplicationDirectoryHoldsThisProgram) {
    const std::string directory = Narrow(CqdGetApplicationDirectory());
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    // /proc/self/exe links to the running program. Appending an empty component gives the expected
    // path the final slash that the function's result has.
    EXPECT_EQ(std::filesystem::path(directory), std::filesystem::canonical("/proc/self/exe").parent_path() / "");
}

TEST_F(TempFiles, ProgramFileIsFoundBesideTheProgramThenWhereItIsInstalled) {
    const std::filesystem::path program = dir / "bin", data = dir / "share";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(data);
    const CqdString programDir((program.string() + "/").c_str()), dataDir((data.string() + "/").c_str());
    const CqdString name("mvBatch.strings");
    const std::string beside = (program / "mvBatch.strings").string(), installed = (data / "mvBatch.strings").string();

    // With no file in either place the path beside the program is returned, so a non-empty result
    // does not mean that the file exists.
    EXPECT_EQ(Narrow(CqdFindProgramFile(name, programDir, dataDir)), beside) << "neither has it";
    std::ofstream(installed) << "1 x\n";
    EXPECT_EQ(Narrow(CqdFindProgramFile(name, programDir, dataDir)), installed);
    std::ofstream(beside) << "1 y\n";
    // Both files exist now, and the one beside the program wins over the installed one.
    EXPECT_EQ(Narrow(CqdFindProgramFile(name, programDir, dataDir)), beside);
    std::filesystem::remove(beside);
    std::filesystem::create_directory(beside);  // a folder of that name is not the file
    EXPECT_EQ(Narrow(CqdFindProgramFile(name, programDir, dataDir)), installed);
}

TEST(PathPlatform, InstallDataDirectoryIsUnderTheInstallPrefix) {
    const std::string directory = Narrow(CqdGetInstallDataDirectory());
    // Must come before the substr call: on a shorter text size() - 16 would wrap around to a huge
    // position and substr would throw. 16 is the length of the expected ending.
    ASSERT_GE(directory.size(), std::string("/share/merivane/").size());
    EXPECT_EQ(directory.substr(directory.size() - 16), "/share/merivane/");
}

}  // namespace
