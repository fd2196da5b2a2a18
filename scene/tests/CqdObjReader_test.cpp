// The OBJ reader: positions and fanned faces from the records it takes, and a clear refusal of
// everything malformed.
#include "scene/CqdObjReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/CqdDiagnostics.h"
#include "image/tests/ImageTestSupport.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using T = CqdObjTriangle;

// A failed parse is only recorded here, because EXPECT_TRUE does not leave the function. The
// caller still gets whatever list the reader holds, so its own size check has to stand beside this
// one.
std::vector<T> Triangles(const std::string& text) {
    CqdObjReader reader;
    EXPECT_TRUE(reader.Parse(text)) << reader.GetError();
    return reader.GetTriangles();
}

// OBJ counts vertices from 1 and the reader hands out indices from 0, so "f 1 2 3" is expected as
// {0, 1, 2}. A negative reference counts back from the newest vertex: with three vertices read, -3
// becomes 3 - 3 = 0.
TEST(CqdObjReader, RecordsItTakes) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t positions;
        std::vector<T> triangles;
    };
    const std::string three = "v 1 2 3\nv 4 5 6\nv 7 8 9\n";
    const Case cases[] = {
        {"a triangle", three + "f 1 2 3\n", 3, {{0, 1, 2}}},
        {"texture and normal references", three + "f 1/1/1 2/2/2 3/3/3\nf 1//4 2//5 3//6\n", 3, {{0, 1, 2}, {0, 1, 2}}},
        {"a quad is fanned", three + "v 0 0 0\nf 1 2 3 4\n", 4, {{0, 1, 2}, {0, 2, 3}}},
        {"relative references", three + "f -3 -2 -1\n", 3, {{0, 1, 2}}},
        {"other records",
         three + "vt 0.5 0.5\nvn 0 0 1\ng a\no b\ns off\nusemtl m\nmtllib m.mtl\nl 1 2\nf 3 2 1\n",
         3,
         {{2, 1, 0}}},
        {"comments holding v and f", "# v 1 2 3\n" + three + "#f 1 2 3\nf 1 2 3 # f 9 9 9\n", 3, {{0, 1, 2}}},
        {"CRLF lines and blanks", "v 1 2 3\r\nv 4 5 6\r\n\r\n  \t\r\nv 7 8 9\r\nf\t1 2  3\r\n", 3, {{0, 1, 2}}},
        {"no final line break", three + "f 1 2 3", 3, {{0, 1, 2}}},
        {"a continued record", three + "f 1 \\\n2 3\n", 3, {{0, 1, 2}}},
        {"extra numbers after a position", "v 1 2 3 1\nv 4 5 6 0.5 0.5 0.5\nv +7 8e0 -9\nf 1 2 3\n", 3, {{0, 1, 2}}},
        {"vertices after the faces", "f 1 2 3\n" + three, 3, {{0, 1, 2}}},
        {"an empty file", "", 0, {}},
        {"a repeated corner is the caller's to refuse", three + "f 1 1 2\n", 3, {{0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so no positions or error text can leak from one case into
        // the next.
        CqdObjReader reader;
        ASSERT_TRUE(reader.Parse(c.text)) << reader.GetError();
        EXPECT_EQ(reader.GetPositions().size(), c.positions);
        // The comparison covers order and starting corner too. The quad 1 2 3 4 must fan from its
        // first corner as {0, 1, 2} and {0, 2, 3}; the other diagonal would cover the same area
        // and still fail.
        EXPECT_EQ(reader.GetTriangles(), c.triangles);
        EXPECT_TRUE(reader.GetError().empty());
    }
}

TEST(CqdObjReader, CoordinatesKeepDoublePrecision) {
    CqdObjReader reader;
    ASSERT_TRUE(reader.Parse("v 0.1 0.2 0.3\n"));
    ASSERT_EQ(reader.GetPositions().size(), 1u);
    // The comparison is exact on purpose. A coordinate that passed through float would come back
    // as about 0.10000000149 instead of 0.1 and fail here.
    EXPECT_EQ(reader.GetPositions()[0], CqdVect3<double>(0.1, 0.2, 0.3));
}

TEST(CqdObjReader, MalformedRecordsAreRefusedWithTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const std::string three = "v 1 2 3\nv 4 5 6\nv 7 8 9\n";
    // The two huge references sit on either side of a limit: 2147483648 becomes index 2147483647,
    // the largest a signed 32-bit integer holds, and fails only against the vertex count, while
    // 2147483649 is refused as a corner. The garbage case passes its length, 14, and the NUL case
    // builds its zero byte separately, because a plain literal would end at the first zero byte.
    const Case cases[] = {
        {"a position cut short", "v 1 2\n", "line 1: a vertex needs three coordinates"},
        {"a word for a coordinate", "v 1 two 3\n", "line 1: the coordinate \"two\" is not a finite number"},
        {"not a number", "v nan 0 0\n", "not a finite number"},
        {"infinite", "v inf 0 0\n", "not a finite number"},
        {"out of range", "v 1e400 0 0\n", "not a finite number"},
        {"two corners", three + "f 1 2\n", "line 4: a face needs three corners"},
        {"no corners", three + "f\n", "a face needs three corners"},
        {"reference 0", three + "f 0 1 2\n", "line 4: the face corner \"0\" names no vertex"},
        {"reference past the end", three + "f 1 2 4\n", "a face names vertex 4, but the file has 3"},
        {"a huge reference", three + "f 1 2 2147483648\n", "a face names vertex 2147483648, but the file has 3"},
        {"a reference past 32 bits", three + "f 1 2 2147483649\n", "the face corner \"2147483649\" names no vertex"},
        {"a relative reference before the first vertex", three + "f -4 -2 -1\n", "the face corner \"-4\""},
        {"an empty vertex reference", three + "f 1 2 //3\n", "the face corner \"//3\" names no vertex"},
        {"slashes only", three + "f 1 2 //\n", "names no vertex"},
        {"a word among the corners", three + "f 1 2 3 x\n", "the face corner \"x\""},
        {"a fraction", three + "f 1 2 2.5\n", "the face corner \"2.5\""},
        {"a token of ten thousand characters", three + "f 1 2 " + std::string(10000, '7') + "\n",
         "\"7777777777777777777777777777777777777777...\""},
        {"binary garbage", std::string("v 1 2 3\n\x01\x02v\x7f\xff\n", 14) + "f 1 1\n", "a face needs three corners"},
        // The file's bytes are shown escaped, never raw.
        {"a NUL and control characters", "v 1 " + std::string(1, '\0') + "\x01\x1b\x7f 3\n",
         "line 1: the coordinate \"\\x00\\x01\\x1b\\x7f\" is not a finite number"},
        {"bytes beyond ASCII, a backslash and a quote", three + "f 1 2 \xc3\xa9\\\"\n",
         "line 4: the face corner \"\\xc3\\xa9\\\\\\\"\" names no vertex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdObjReader reader;
        EXPECT_FALSE(reader.Parse(c.text));
        // The expected text is searched for as a part of the message, so a case may leave out the
        // line number or the tail.
        EXPECT_NE(reader.GetError().find(c.error), std::string::npos) << reader.GetError();
        // Most of the face cases have read three good vertices by the time they fail. Both lists
        // must still be empty, so a caller cannot pick up half a mesh.
        EXPECT_TRUE(reader.GetPositions().empty());
        EXPECT_TRUE(reader.GetTriangles().empty());
    }
    // A long comment is only a comment, however long; a line past the limit is refused.
    EXPECT_EQ(Triangles("# " + std::string(100000, 'v') + "\n" + three + "f 1 2 3\n").size(), 1u);
    CqdObjReader reader;
    // The zeros would otherwise pass as an extra number after a position, which the reader
    // accepts, so only the length can cause the refusal. With the eight characters before them the
    // line is eight past the limit.
    EXPECT_FALSE(reader.Parse("v 1 2 3 " + std::string(CqdObjReader::kMaxLineLength, '0') + "\n"));
    EXPECT_NE(reader.GetError().find("too long"), std::string::npos);
}

TEST(CqdObjReader, FilesAreReadFromDisk) {
    // A folder of its own, so that runs side by side or one after another do not meet.
    const ScratchDir folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::filesystem::path empty = folder / "empty.obj";
    std::ofstream(empty).close();
    // One reader serves the four reads below, which also shows that a later read replaces or
    // clears what an earlier one left.
    CqdObjReader reader;
    EXPECT_TRUE(reader.Read(CqdString(empty.string().c_str())));
    EXPECT_TRUE(reader.GetPositions().empty());

    // The capture has to exist before the failing read to receive its diagnostic. The captured
    // text ends in a line break, the reader's own error does not.
    CqdDiagnosticCapture capture;
    EXPECT_FALSE(reader.Read(CqdString((folder / "missing.obj").c_str())));
    EXPECT_EQ(capture.Text(), "The file was not opened\n");
    EXPECT_EQ(reader.GetError(), "The file was not opened");

    ASSERT_TRUE(reader.Read(CqdString(MV_TEST_DATA_DIR "/quadcube.obj"))) << reader.GetError();
    EXPECT_EQ(reader.GetPositions().size(), 8u);
    // Twelve triangles over eight positions are what six quads give when each is fanned into two.
    EXPECT_EQ(reader.GetTriangles().size(), 12u);

    // A file past the size limit is refused before it is read (a sparse file: it takes no room).
    const std::filesystem::path huge = folder / "huge.obj";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is resized.
    std::ofstream(huge) << "v 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n";
    std::filesystem::resize_file(huge, CqdObjReader::kMaxFileSize + 1);
    EXPECT_FALSE(reader.Read(CqdString(huge.string().c_str())));
    EXPECT_EQ(reader.GetError(), "the file is larger than 1024 MiB");
    // The cube's eight positions were still in this reader, so a refusal by size must clear them
    // as well.
    EXPECT_TRUE(reader.GetPositions().empty());
    EXPECT_TRUE(reader.GetTriangles().empty());
}

}  // namespace
