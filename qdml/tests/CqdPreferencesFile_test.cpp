/*
 * Checks saving and loading of the preferences as a QDML file, on real files under temporary
 * paths. Small helpers write raw bytes and wrap value elements in a PREFS document, so a test can
 * feed the loader input that the saver would not produce. The tests go from exact output, through
 * a round trip, to odd values, damaged files and failed saves, and end with the kernel using the
 * file as its store. Loading changes an existing preferences object, so the tests set values
 * beforehand to tell "left alone" from "read".
 */
#include "qdml/CqdPreferencesFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/CqdPreferencesKernel.h"
#include "core/CqdPreferencesNotifiers.h"
#include "core/CqdSubscriber.h"
#include "qdml/tests/QdmlTestSupport.h"

namespace {

using Key = CqdPreferenceKey;

// Binary mode keeps the "\r\n" line ends and zero bytes exactly as given. An existing file is
// emptied first, so the loops below can reuse one path. The stream closes on return, before a
// loader opens the file.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A file with the given value elements under PREFS.
std::string PrefsFile(const std::string& values) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\r\n<QDML v=\"1.1.1\" "
           "app=\"QUANDOR\">\r\n<PREFS>\r\n" +
           values + "</PREFS>\r\n</QDML>\r\n";
}

int32_t CodecLength(const CqdPreferences& preferences) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    preferences.GetQtCodecSettings(data, length);
    return length;
}

// The 50 bytes run from 0 to 49, so the block starts with a zero byte and would come out empty if
// handled as a C string. The two lengths also cover both ends of base64: 50 bytes leave 2 over
// after 16 groups of three and need one "=", while the 3 bytes of "abc" need none.
CqdPreferences WithCodecSettings() {
    CqdPreferences preferences;
    std::vector<uint8_t> bytes(50);
    for (int i = 0; i < 50; ++i) bytes[i] = static_cast<uint8_t>(i);
    preferences.SetQtCodecSettings(bytes.data(), 50);
    preferences.SetQtPreviewCodecSettings("abc", 3);
    return preferences;
}

TEST(CqdPreferencesFile, SavesEveryKeyInTableOrderByteForByte) {
    const std::string path = QdmlTempPath("golden.xml");
    ASSERT_TRUE(CqdSavePreferencesFile(WithCodecSettings(), CqdString(path)));
    std::string expected = QdmlReadFile(std::string(MV_TEST_DATA_DIR) + "/preferences_golden.xml");
    // The saved preferences contain the path of their own file, which differs between runs, so the
    // golden file holds the six-character mark "@PATH@" in its place. If the mark is missing,
    // replace throws and the test fails.
    expected.replace(expected.find("@PATH@"), 6, path);
    EXPECT_EQ(QdmlReadFile(path), expected);
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
}

TEST(CqdPreferencesFile, SaveThenLoadGivesBackEveryValue) {
    CqdPreferences saved = WithCodecSettings();
    saved.SetBlending(0.123456789);
    saved.SetCameraColor(CqdColor(0, 0, 255));
    // Mixes characters that need escaping in an attribute with two that fit in ISO-8859-1 and the
    // euro sign, which has no place in that encoding.
    saved.SetAnnotationCopyright(CqdString(u"\u00a9 R&D <\"Caf\u00e9\"> \u20ac"));
    saved.SetQtPreviewFile(CqdString("/img/prev.jpg"));
    saved.Set2DTextureSize(256);
    saved.SetRenderMethod(1);
    saved.SetQtWindowsWidth(-7);
    const std::string path = QdmlTempPath("round.xml");
    ASSERT_TRUE(CqdSavePreferencesFile(saved, CqdString(path)));
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);

    CqdPreferences loaded;
    ASSERT_TRUE(CqdLoadPreferencesFile(loaded, CqdString(path)));
    EXPECT_DOUBLE_EQ(loaded.GetBlending(), 0.123457);  // six significant digits in the file
    // The file keeps fewer digits than the double had, so the expected side takes the rounded
    // value; otherwise the exact comparison of all keys would fail on this one.
    saved.SetBlending(0.123457);
    // Runs over the key table itself, so a key added there is compared without a change to this
    // test.
    for (const Key& key : CqdPreferences::GetKeys()) EXPECT_TRUE(key.Same(saved, loaded)) << key.GetName();
    std::string text = QdmlReadFile(path);
    EXPECT_NE(text.find("<VINT n=\"QD-ThumbnailSize\" v=\"256\"/>"), std::string::npos);
    EXPECT_NE(text.find("<VCLR n=\"HN-CameraColor\" r=\"0\" g=\"0\" b=\"255\"/>"), std::string::npos);
}

// Each case starts from fresh preferences, applies "before", loads the file and then asks "after".
// The load has to return true in all of them: wrong, unknown or missing values are not errors as
// long as the document is well formed.
TEST(CqdPreferencesFile, LoadTakesWhatTheFileHoldsAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::string values;
        std::function<void(CqdPreferences&)> before;
        std::function<bool(const CqdPreferences&)> after;
    };
    auto nothing = [](CqdPreferences&) {};
    const Case cases[] = {
        {"two values of one name: the later counts",
         "<VINT n=\"QD-ManipSize\" v=\"1\"/>\r\n<VINT n=\"QD-ManipSize\" v=\"2\"/>\r\n", nothing,
         [](auto& p) { return p.GetManipSize() == 2; }},
        {"a value of another kind is not looked at", "<VINT n=\"QD-2DBkColor\" v=\"5\"/>\r\n", nothing,
         [](auto& p) { return p.Get2DBkColor() == CqdColor(128, 128, 128); }},
        {"render method 5 reads as 0", "<VINT n=\"MV-RenderMethod\" v=\"5\"/>\r\n",
         [](auto& p) { p.SetRenderMethod(1); }, [](auto& p) { return p.GetRenderMethod() == 0; }},
        {"render method 1 stays", "<VINT n=\"MV-RenderMethod\" v=\"1\"/>\r\n", nothing,
         [](auto& p) { return p.GetRenderMethod() == 1; }},
        {"a missing block empties it, a missing number stays", "",
         [](auto& p) {
             // Both values are set before the load, so a length of 0 shows that the load emptied
             // the block, and 3 shows that it did not reset the number.
             p.SetQtCodecSettings("xy", 2);
             p.SetManipSize(3);
         },
         [](auto& p) { return CodecLength(p) == 0 && p.GetManipSize() == 3; }},
        {"the old name of the thumbnail size takes only sizes the program can use",
         "<VINT n=\"QD-ThumbnailSize\" v=\"283\"/>\r\n", nothing, [](auto& p) { return p.Get2DTextureSize() == 256; }},
        {"the later of the two names of the thumbnail size counts",
         "<VINT n=\"MV-2DTextureSize\" v=\"64\"/>\r\n<VINT n=\"QD-ThumbnailSize\" v=\"256\"/>\r\n", nothing,
         [](auto& p) { return p.Get2DTextureSize() == 64; }},
        {"absurd sizes fall back to allowed ones",
         "<VINT n=\"MV-3DTextureSize\" v=\"100000\"/>\r\n<VINT n=\"MV-2DTextureSize\" v=\"-4\"/>\r\n"
         "<VINT n=\"WB-ObjectTextureSize\" v=\"300\"/>\r\n<VINT n=\"QD-BkgTextureSize\" v=\"-2147483648\"/>\r\n",
         nothing,
         [](auto& p) {
             // The replacement depends on the key and the value: 100000 becomes 1024, -4 becomes
             // 128, 300 becomes 256 and the smallest 32-bit integer becomes 0.
             return p.Get3DTextureSize() == 1024 && p.Get2DTextureSize() == 128 && p.GetObjectTextureSize() == 256 &&
                    p.GetBkgTextureSize() == 0;
         }},
        {"a block claiming more bytes than its text holds",
         "<VBLOB n=\"QT-CodecSettings\" s=\"999999\">YWJj</VBLOB>\r\n", nothing,
         [](auto& p) {
             // "YWJj" decodes to the three bytes "abc", so the decoded length counts and not the
             // 999999 in "s". The length is tested first, which keeps data[2] from being read in a
             // shorter block.
             const uint8_t* data = nullptr;
             int32_t length = 0;
             p.GetQtCodecSettings(data, length);
             return length == 3 && data[2] == 'c';
         }},
        {"a block of bad base64 gives what decodes", "<VBLOB n=\"QT-CodecSettings\" s=\"2\">*?YW=Jj!</VBLOB>\r\n",
         nothing, [](auto& p) { return CodecLength(p) == 2; }},
        {"numbers that are no numbers read as 0",
         "<VINT n=\"MV-BorderSize\" v=\"many\"/>\r\n<VREAL n=\"MV-Blending\" "
         "v=\"nan\"/>\r\n",
         [](auto& p) { p.SetBorderSize(9); }, [](auto& p) { return p.GetBorderSize() == 0; }},
        {"unknown keys and elements are ignored", "<VINT n=\"XX-Other\" v=\"1\"/>\r\n<WHAT n=\"MV-GridStep\"/>\r\n",
         nothing, [](auto& p) { return p.GetGridStep() == 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = QdmlTempPath("case.xml");
        WriteFile(path, PrefsFile(c.values));
        CqdPreferences preferences;
        c.before(preferences);
        EXPECT_TRUE(CqdLoadPreferencesFile(preferences, CqdString(path)));
        EXPECT_TRUE(c.after(preferences));
    }
}

TEST(CqdPreferencesFile, DamagedFilesLoadWhatTheyCan) {
    struct Case {
        const char* name;
        std::string bytes;
        bool result;
        int32_t gridStep;  // what "MV-GridStep" holds afterwards (5 before the load)
    };
    const std::string good = PrefsFile("<VINT n=\"MV-GridStep\" v=\"3\"/>\r\n<VINT n=\"MV-BorderSize\" v=\"4\"/>\r\n");
    // The first cut keeps ten characters of the second element, up to the M of its name, so the
    // first value is complete and stays loaded although the result is false. The garbage case
    // passes its length of 8 because its leading zero byte would otherwise end the string.
    const Case cases[] = {
        {"whole file", good, true, 3},
        {"truncated after the first value", good.substr(0, good.find("<VINT n=\"MV-Border") + 10), false, 3},
        {"truncated inside the first value", good.substr(0, good.find("v=\"3\"")), false, 5},
        {"empty PREFS", PrefsFile(""), true, 5},
        {"no PREFS", "<QDML v=\"1.1.1\"/>", true, 5},
        {"root is not QDML", "<PREFS><VINT n=\"MV-GridStep\" v=\"3\"/></PREFS>", false, 5},
        {"empty file", "", false, 5},
        {"binary garbage", std::string("\x00\xff\x12<QDML", 8), false, 5},
        {"external entity is not fetched",
         "<?xml version=\"1.0\"?><!DOCTYPE QDML [<!ENTITY e SYSTEM \"/etc/passwd\">]><QDML><PREFS><VSTR "
         "n=\"QD-TmpDir\" v=\"&e;\"/><VINT n=\"MV-GridStep\" v=\"3\"/></PREFS></QDML>",
         false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = QdmlTempPath("damaged.xml");
        WriteFile(path, c.bytes);
        CqdPreferences preferences;
        // Fresh preferences have a grid step of 10, so 5 tells an untouched value from a default
        // as well as from the 3 in the file.
        preferences.SetGridStep(5);
        EXPECT_EQ(CqdLoadPreferencesFile(preferences, CqdString(path)), c.result);
        EXPECT_EQ(preferences.GetGridStep(), c.gridStep);
        // Only the whole file gives 4. The file cut after its first value also ends with grid step
        // 3, but its result is false, so the border size stays 0.
        EXPECT_EQ(preferences.GetBorderSize(), c.result && c.gridStep == 3 ? 4 : 0);
        EXPECT_TRUE(preferences.GetTmpDir() == "/tmp");
    }
    CqdPreferences preferences;
    EXPECT_FALSE(CqdLoadPreferencesFile(preferences, CqdString(QdmlTempPath("missing.xml"))));
}

TEST(CqdPreferencesFile, AFailedSaveReportsItAndLeavesWhatWasThere) {
    const CqdPreferences preferences;
    // A path below a regular file cannot be opened by any user, so this save fails even where file
    // permissions would not stop it.
    const std::string blocker = QdmlTempPath("not-a-folder");
    WriteFile(blocker, "keep");
    EXPECT_FALSE(CqdSavePreferencesFile(preferences, CqdString(blocker + "/prefs.xml")));
    EXPECT_EQ(QdmlReadFile(blocker), "keep");

    // Here the target itself is a folder with a file in it, which a save can neither write to nor
    // replace.
    const std::string folder = QdmlTempPath("a-folder");
    std::filesystem::create_directory(folder);
    WriteFile(folder + "/inside", "x");
    EXPECT_FALSE(CqdSavePreferencesFile(preferences, CqdString(folder)));
    EXPECT_EQ(QdmlReadFile(folder + "/inside"), "x");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("prefs.xml."), std::string::npos) << "temporary file left";

    // Saving over an older file replaces it whole.
    const std::string path = QdmlTempPath("over.xml");
    // Old bytes left behind the new document would make it malformed, and xmllint would then
    // return an error.
    WriteFile(path, std::string(100000, 'z'));
    ASSERT_TRUE(CqdSavePreferencesFile(preferences, CqdString(path)));
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
}

// The kernel with the real file: saving to a place that cannot be written ends after one
// notifier when nobody offers another file, and the next load reads what the last save wrote.
TEST(CqdPreferencesFile, KernelSavesAndLoadsThroughTheFile) {
    // Both kernels receive a pointer to this store. It is declared before them and so is destroyed
    // after them.
    CqdPreferencesFile file;
    struct Listener : CqdSubscriber {
        int failures = 0;
        Listener() { Subscribe(kPreferencesTypeId, kPreferencesSaveImpossible); }
        void OnNotify(CqdNotifier&) override { ++failures; }
    } listener;

    CqdPreferencesKernel kernel;
    kernel.SetStore(&file);
    const std::string blocker = QdmlTempPath("kernel-blocker");
    WriteFile(blocker, "");
    // Setting the name already tries to save, so the failure is counted without a separate save
    // call.
    kernel.SetFileName(CqdString(blocker + "/p.xml"));
    EXPECT_EQ(listener.failures, 1);

    const std::string path = QdmlTempPath("kernel.xml");
    kernel.SetFileName(CqdString(path));
    kernel.GetPreferences()->SetBorderSize(17);
    // The 17 was set after SetFileName had returned, so finding it in the second kernel shows that
    // the file was written again.
    kernel.ApplyGroup(2000006);  // any confirmed dialog writes the whole file
    EXPECT_EQ(listener.failures, 1);

    // A second kernel shares no values with the first, so what it holds after the load came from
    // the file. Load has to fill the working copy as well as the preferences.
    CqdPreferencesKernel other;
    other.SetStore(&file);
    other.Load(CqdString(path));
    EXPECT_EQ(other.GetPreferences()->GetBorderSize(), 17);
    EXPECT_EQ(other.GetWorkingCopy().GetBorderSize(), 17);
}

}  // namespace
