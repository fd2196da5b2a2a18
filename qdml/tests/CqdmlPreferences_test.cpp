/*
 * Checks how preference values survive being read from QDML text and written back, with most of
 * the work on binary blocks. A block built from raw bytes or from AddText is compared through its
 * size, its data length and its written base64 text, which Base64Lines cuts out of the element.
 * The size is what the caller or the "s" attribute states, while the data length counts the bytes
 * really held, so the two may differ. The last tests turn to the plain value elements and to which
 * values the typed lists of a project's preferences hold.
 */
#include "qdml/CqdmlPreferences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/tests/QdmlTestSupport.h"

namespace {

// The pattern starts 3, 10, 17 and first reaches 0 at index 219, where 219 * 7 + 3 is 1536. The
// blocks built here have at most 200 bytes, so a zero found after the data must come from padding.
std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// The lines of base64 text between the CDATA markers of a written "VBLOB".
std::vector<std::string> Base64Lines(const CqdmlBinaryObject& blob) {
    const std::string written = QdmlWriteElement(blob);
    // The marker and its line end are 10 characters, so begin is the first base64 letter. The
    // results of find are used unchecked, so pass a blob that holds data.
    const std::size_t begin = written.find("<![CDATA[\n") + 10;
    const std::size_t end = written.find("]]>");
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = begin; i < end; ++i) {
        // A line is stored when its line end is met. The writer ends the last one before "]]>", so
        // nothing is left over in line.
        if (written[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += written[i];
        }
    }
    return lines;
}

// Three bytes become four letters, so a full line of 60 holds 45 bytes. With 100 bytes, padding
// gives 102, which makes 136 letters: 60, 60 and 16. Sizes 45 and 90 fill their lines exactly and
// must not produce an empty line after them.
TEST(CqdmlBinaryObject, DataArePaddedToWholeGroupsAndWrittenSixtyCharactersALine) {
    struct Case {
        std::size_t size;
        std::size_t dataLength;
        std::vector<std::size_t> lineLengths;
    } cases[] = {{1, 3, {4}}, {45, 45, {60}}, {46, 48, {60, 4}}, {90, 90, {60, 60}}, {100, 102, {60, 60, 16}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<std::uint8_t> bytes = Bytes(c.size);
        CqdmlBinaryObject blob;
        blob.SetName("b");
        blob.SetData(bytes.data(), static_cast<std::uint32_t>(c.size));
        EXPECT_EQ(blob.GetSize(), c.size);
        // Fatal on purpose, because the loop below indexes the data up to this length.
        ASSERT_EQ(blob.GetDataLength(), c.dataLength);
        for (std::size_t i = c.size; i < c.dataLength; ++i) EXPECT_EQ(blob.GetData()[i], 0);
        std::vector<std::size_t> lengths;
        for (const std::string& line : Base64Lines(blob)) lengths.push_back(line.size());
        EXPECT_EQ(lengths, c.lineLengths);

        // Reading the text back gives the padded bytes and the size.
        CqdmlDocument document;
        ASSERT_TRUE(QdmlParseText("<QDML><PREFS>" + QdmlWriteElement(blob) + "</PREFS></QDML>", document));
        const CqdmlBinaryObject* read = document.GetProject()->GetPreferences()->GetBinaryObject(0);
        // The padded length cannot tell 100 bytes from 102, so the original size has to come back
        // from the "s" attribute.
        EXPECT_EQ(read->GetSize(), c.size);
        // Must hold before std::equal, which reads as many bytes from the block as the source
        // vector has.
        ASSERT_EQ(read->GetDataLength(), c.dataLength);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), read->GetData()));
    }
}

// Four bytes are padded to six: "abc" gives YWJj, and "d" with two zero bytes gives ZAAA. The "s"
// attribute still says 4, and no "=" appears because the groups are whole.
TEST(CqdmlBinaryObject, WritesTheTextFormExactly) {
    const std::uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    CqdmlBinaryObject blob;
    blob.SetName("QT-CodecSettings");
    blob.SetData(bytes, 4);
    EXPECT_EQ(QdmlWriteElement(blob), "<VBLOB n=\"QT-CodecSettings\" s=\"4\">\n<![CDATA[\nYWJjZAAA\n]]>\n</VBLOB>\n");
}

// The other tests use the project's own decoder, which could share a mistake with the encoder, so
// here the base64 command decodes the text instead.
TEST(CqdmlBinaryObject, StandardDecoderAgreesWithTheText) {
    const std::vector<std::uint8_t> bytes = Bytes(200);
    CqdmlBinaryObject blob;
    blob.SetData(bytes.data(), 200);
    std::string text;
    for (const std::string& line : Base64Lines(blob)) text += line + "\n";
    const std::string path = QdmlTempPath("blob.b64");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    // Closing flushes the buffered text, so the command started next finds the whole file.
    std::fclose(file);
    FILE* pipe = popen(("base64 -d " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::uint8_t> decoded;
    // An int keeps EOF distinct from the byte 0xFF, which a char could confuse with it.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) decoded.push_back(static_cast<std::uint8_t>(c));
    // The exit status comes once the output is read to its end; 0 means the command accepted the
    // text.
    EXPECT_EQ(pclose(pipe), 0);
    // The 200 bytes were padded to 201 and the text has no "=", so the command returns the padding
    // too. The comparison is therefore with the block's data, not with bytes.
    EXPECT_EQ(decoded, std::vector<std::uint8_t>(blob.GetData(), blob.GetData() + blob.GetDataLength()));
}

TEST(CqdmlBinaryObject, DecodingIsTheSameWhereverTheTextIsSplit) {
    // The reader hands over the section's content without its markers.
    const std::string text = "\n\t\n\tAAECAwQFBgcICQoL\n\tDA0ODxAR\n\n";
    CqdmlBinaryObject whole;
    whole.AddText(text);
    // The 16 and 8 letters make six groups, or 18 bytes. Fixing the length here keeps the loop
    // from comparing two empty results.
    ASSERT_EQ(whole.GetDataLength(), 18u);
    // Both bounds are inclusive, so empty pieces occur as well: substr at text.size() is valid and
    // gives an empty view. Because first visits each position, cuts fall inside groups and inside
    // the blanks around them.
    for (std::size_t first = 0; first <= text.size(); ++first) {
        for (std::size_t second = first; second <= text.size(); second += 5) {
            CqdmlBinaryObject split;
            // With first at 5, this piece ends after one letter of a group, so those six bits must
            // be kept until the next AddText call.
            split.AddText(std::string_view(text).substr(0, first));
            split.AddText(std::string_view(text).substr(first, second - first));
            split.AddText(std::string_view(text).substr(second));
            ASSERT_EQ(std::vector<std::uint8_t>(split.GetData(), split.GetData() + split.GetDataLength()),
                      std::vector<std::uint8_t>(whole.GetData(), whole.GetData() + whole.GetDataLength()))
                << first << " " << second;
        }
    }
}

// A pad character ends its group: "QQ==" gives one byte and "QUI=" two, and the letters after it
// start afresh. In "Q=QUJD" the single letter before the pad carries six bits, too few for a byte,
// so it yields nothing.
TEST(CqdmlBinaryObject, DecoderSkipsForeignCharactersAndHonoursPadding) {
    struct Case {
        const char* name;
        // The first text is split after \xFF because a hex escape takes in as many hex digits as
        // follow, and the letters AA would become part of it.
        std::string text;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"blanks, tabs, line ends and high bytes skipped",
         "Y W\tJ\r\nj\xC3\xA9ZA\xFF"
         "AA",
         {'a', 'b', 'c', 'd', 0, 0}},
        {"two pad characters", "QQ==", {'A'}},
        {"one pad character", "QUI=", {'A', 'B'}},
        {"padding inside the text starts a new group", "QQ==QUJD", {'A', 'A', 'B', 'C'}},
        {"a stray pad character drops the group", "Q=QUJD", {'A', 'B', 'C'}},
        {"nothing but foreign characters", "!!**", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlBinaryObject blob;
        blob.AddText(c.text);
        EXPECT_EQ(std::vector<std::uint8_t>(blob.GetData(), blob.GetData() + blob.GetDataLength()), c.bytes);
    }
}

// Channels wrap modulo 256, so 300 becomes 44 and -1 becomes 255, while text that is no number
// reads as 0. Exponents have three digits. A block is dropped when its size is 0, even with text,
// and also when it has a size but no text.
TEST(CqdmlPreferences, ValueElementsReadAndWriteBack) {
    QdmlExpectRewrites({
        {"colour channels keep their low eight bits", "<PREFS><VCLR n=\"c\" r=\"300\" g=\"-1\" b=\"x\"/></PREFS>",
         "<PREFS>\n<VCLR n=\"c\" r=\"44\" g=\"255\" b=\"0\"/>\n</PREFS>\n"},
        {"a flag of 2 is true", "<PREFS><VBOOL n=\"f\" v=\"2\"/></PREFS>",
         "<PREFS>\n<VBOOL n=\"f\" v=\"1\"/>\n</PREFS>\n"},
        {"reals with six digits", "<PREFS><VREAL n=\"r\" v=\"1234567.8\"/></PREFS>",
         "<PREFS>\n<VREAL n=\"r\" v=\"1.23457e+006\"/>\n</PREFS>\n"},
        {"equal names both kept, in order",
         "<PREFS><VINT n=\"a\" v=\"1\"/><VSTR n=\"s\" v=\"x\"/><VINT n=\"a\" v=\"2\"/></PREFS>",
         "<PREFS>\n<VINT n=\"a\" v=\"1\"/>\n<VSTR n=\"s\" v=\"x\"/>\n<VINT n=\"a\" v=\"2\"/>\n</PREFS>\n"},
        {"a block of size 0 disappears", "<PREFS><VBLOB n=\"b\" s=\"0\">YWJj</VBLOB></PREFS>", "<PREFS>\n</PREFS>\n"},
        {"a block without text disappears", "<PREFS><VBLOB n=\"b\" s=\"5\"/></PREFS>", "<PREFS>\n</PREFS>\n"},
        {"unknown attributes stay", "<PREFS x=\"1\"><VINT n=\"a\" v=\"1\" y=\"2\"/></PREFS>",
         "<PREFS x=\"1\">\n<VINT n=\"a\" v=\"1\" y=\"2\"/>\n</PREFS>\n"},
    });
}

TEST(CqdmlPreferences, TypedListsHoldOnlyTheValuesUnderPrefs) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><SOBJ><VINT n=\"p\" v=\"3\"/></SOBJ>"
                      "<PREFS><VCLR n=\"c\"/><VBLOB n=\"b\" s=\"9\">YWJj</VBLOB><VREAL n=\"r\" v=\"0.5\"/>"
                      "</PREFS><SHOT><PREFS/></SHOT></QDML>",
                      document));
    CqdmlProject* project = document.GetProject();
    const CqdmlSceneObject* object = project->GetSceneObject(0);
    ASSERT_EQ(object->GetChildCount(), 1u);
    // The value under the scene object gets its typed class too, but stays a plain child there,
    // which is why the integer count below is 0.
    EXPECT_NE(dynamic_cast<const CqdmlIntegerValue*>(object->GetChild(0)), nullptr);

    CqdmlPreferences* values = project->GetPreferences();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->GetIntegerValueCount(), 0u);
    EXPECT_EQ(values->GetColorValueCount(), 1u);
    EXPECT_EQ(values->GetRealValueCount(), 1u);
    EXPECT_DOUBLE_EQ(values->GetRealValue(0)->GetValue(), 0.5);
    const CqdmlBinaryObject* blob = values->GetBinaryObject(0);
    EXPECT_EQ(blob->GetSize(), 9u);  // what "s" says, more than the text holds
    EXPECT_EQ(blob->GetDataLength(), 3u);

    // A PREFS under another parent is a generic child there, not the project's.
    const CxmlElement* shot = project->GetChild(2);
    // Index 2 is the shot, after the scene object and the project's own preferences.
    ASSERT_EQ(shot->GetChildCount(), 1u);
    EXPECT_NE(dynamic_cast<const CqdmlPreferences*>(shot->GetChild(0)), nullptr);

    // EXPECT_THROW would check the type alone; the message is part of what callers see, so it is
    // caught and compared.
    try {
        values->GetStringValue(0);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
}

}  // namespace
