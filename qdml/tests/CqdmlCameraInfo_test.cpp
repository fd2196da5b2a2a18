// Camera informations ("CINF"), time ranges ("TRNG") and the plane and focal relations
// ("PREL", "FREL").
#include "qdml/CqdmlCameraInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlFocalRelation.h"
#include "qdml/CqdmlPlaneRelation.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlTimeRange.h"
#include "qdml/tests/QdmlTestSupport.h"

// Each case gives a name, the element as read and the text expected when it is written again. The
// sizes "sw" and "sh", the time "t" and the axis "a" are written even at their defaults; the other
// attributes appear only when they differ. Thus "fbw" 36 is kept because its default is 32, while
// "fbh" 24 is dropped. Output follows the attribute table, whatever order the input had.
TEST(CqdmlCameraInfo, ReadAndWriteRules) {
    const QdmlRewriteCase cases[] = {
        {"camera information at defaults", "<CINF/>", "<CINF sw=\"0\" sh=\"0\"/>\n"},
        {"unknown state reads as 3, written empty", "<CINF fbs=\"x\"/>", "<CINF sw=\"0\" sh=\"0\" fbs=\"\"/>\n"},
        {"empty state reads as 3", "<CINF ds=\"\"/>", "<CINF sw=\"0\" sh=\"0\" ds=\"\"/>\n"},
        {"default states are not written", "<CINF fbs=\"k\" fovs=\"c\" ds=\"c\" pps=\"c\"/>",
         "<CINF sw=\"0\" sh=\"0\"/>\n"},
        {"film back 36 is written", "<CINF fbw=\"36\" fbh=\"24\"/>", "<CINF sw=\"0\" sh=\"0\" fbw=\"36\"/>\n"},
        {"principal point exactly 0.5 is not written", "<CINF ppx=\"0.5\" ppy=\"0.50001\"/>",
         "<CINF sw=\"0\" sh=\"0\" ppy=\"0.50001\"/>\n"},
        {"full camera in table order",
         "<CINF ppy=\"0.4\" pps=\"k\" rd=\"-0.01\" ds=\"v\" fovx=\"60\" fovs=\"v\" fbh=\"20\" fbw=\"30\" fbs=\"v\" "
         "sh=\"480\" sw=\"640\" n=\"cam\" i=\"2\"/>",
         "<CINF i=\"2\" n=\"cam\" sw=\"640\" sh=\"480\" fbs=\"v\" fbw=\"30\" fbh=\"20\" fovs=\"v\" fovx=\"60\" "
         "ds=\"v\" "
         "rd=\"-0.01\" pps=\"k\" ppy=\"0.4\"/>\n"},
        {"time range at defaults writes t only", "<TRNG/>", "<TRNG t=\"0\"/>\n"},
        {"duration 1 is never written", "<TRNG t=\"3\" d=\"1\"/>", "<TRNG t=\"3\"/>\n"},
        {"negative times", "<TRNG t=\"-4\" d=\"-2\"/>", "<TRNG t=\"-4\" d=\"-2\"/>\n"},
        {"plane relation at defaults writes an empty axis", "<PREL/>", "<PREL a=\"\"/>\n"},
        {"focal relation at defaults has no attributes", "<FREL/>", "<FREL/>\n"},
        {"empty lists are not written", "<PREL ll=\"\" a=\"y\"/>", "<PREL a=\"y\"/>\n"},
        {"flag written only as 0", "<FREL ef=\"1\"/>", "<FREL/>\n"},
        {"flag false", "<FREL ef=\"0\"/>", "<FREL ef=\"0\"/>\n"},
        {"relation state letters are case-sensitive", "<PREL is=\"E\" a=\"x\"/>", "<PREL a=\"x\"/>\n"},
        {"plane relation in table order", "<PREL ef=\"0\" ll=\"3,1  2\" v=\"1.5\" is=\"k\" a=\"z\" rs=\"4\" n=\"w\"/>",
         "<PREL n=\"w\" rs=\"4\" a=\"z\" is=\"k\" v=\"1.5\" ll=\"3 1 2\" ef=\"0\"/>\n"},
        {"focal relation list expands a range", "<FREL is=\"e\" fovx=\"30\" sl=\"2-5\"/>",
         "<FREL is=\"e\" fovx=\"30\" sl=\"2 5 4 3\"/>\n"},
        {"time ranges under a focal relation", "<FREL><TRNG t=\"1\"/><TRNG t=\"2\" d=\"3\"/></FREL>",
         "<FREL>\n<TRNG t=\"1\"/>\n<TRNG t=\"2\" d=\"3\"/>\n</FREL>\n"},
    };
    QdmlExpectRewrites(cases);
}

// Reads one camera with some attributes absent and one state invalid, to check the values behind
// the rewritten text.
TEST(CqdmlCameraInfo, TypedValuesAndRegistry) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><CINF i=\"3\" n=\"Camera\" sw=\"640\" sh=\"480\" fbs=\"v\" fovs=\"bad\" "
                      "fovx=\"54.4322\" rd=\"-0.0125\"/></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetCameraInfoCount(), 1u);
    const CqdmlCameraInfo* info = project->GetCameraInfo(0);
    // The id lookup and the typed list must lead to the same object, not to two equal ones.
    EXPECT_EQ(document.FindCameraInfo(3), info);
    EXPECT_EQ(info->GetName(), "Camera");
    EXPECT_EQ(info->GetImageWidth(), 640u);
    EXPECT_EQ(info->GetImageHeight(), 480u);
    // The letter "v" reads as 2 and the unknown "bad" as 3. The two absent states below read as 1,
    // and the nonzero "rd" does not change the distortion state.
    EXPECT_EQ(info->GetFilmBackState(), 2);
    EXPECT_EQ(info->GetFovState(), 3);
    EXPECT_EQ(info->GetDistortionState(), 1);
    EXPECT_EQ(info->GetPrincipalPointState(), 1);
    // Read without "fbw": the element's own default, not that of a new camera device.
    EXPECT_EQ(info->GetFilmBackWidth(), 32.0);
    EXPECT_EQ(info->GetFilmBackHeight(), 24.0);
    EXPECT_EQ(info->GetFovX(), 54.4322);
    EXPECT_EQ(info->GetRadialDistortion(), -0.0125);
    EXPECT_EQ(info->GetPrincipalPointX(), 0.5);
}

// The list "7 2-4" has two parts but four entries: 7 stands alone, and the range gives its two
// ends before the number between them, so the order is 7, 2, 4, 3.
TEST(CqdmlFocalRelation, ListsAndTimeRanges) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><FREL sl=\"7 2-4\"><TRNG t=\"-1\" d=\"9\"/></FREL>"
                      "<PREL ll=\"5\"/><TRNG t=\"8\"/></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetFocalRelationCount(), 1u);
    const CqdmlFocalRelation* focal = project->GetFocalRelation(0);
    ASSERT_EQ(focal->GetSlCount(), 4u);
    EXPECT_EQ(focal->GetSlEntry(0), 7);
    EXPECT_EQ(focal->GetSlEntry(1), 2);
    EXPECT_EQ(focal->GetSlEntry(2), 4);
    EXPECT_EQ(focal->GetSlEntry(3), 3);
    // Index 4 equals the count and is the first one out of range; the child list below throws the
    // same exception type.
    EXPECT_THROW(focal->GetSlEntry(4), std::out_of_range);
    ASSERT_EQ(focal->GetTimeRangeCount(), 1u);
    EXPECT_EQ(focal->GetTimeRange(0)->GetTime(), -1);
    EXPECT_EQ(focal->GetTimeRange(0)->GetDuration(), 9);
    EXPECT_THROW(focal->GetTimeRange(1), std::out_of_range);

    // The relation was read without "a" or "ef", so the axis has the value 3, which is written as
    // an empty text, and the flag is true.
    const CqdmlPlaneRelation* plane = project->GetPlaneRelation(0);
    EXPECT_EQ(plane->GetAxis(), 3);
    EXPECT_TRUE(plane->GetEf());
    ASSERT_EQ(plane->GetLlCount(), 1u);
    EXPECT_EQ(plane->GetLlEntry(0), 5);
    EXPECT_THROW(plane->GetLlEntry(1), std::out_of_range);

    // A time range under the root is kept and written, but no typed list holds it.
    EXPECT_EQ(project->GetChildCount(), 3u);
    // Children are counted in document order, so index 2 is the time range after the two
    // relations. The cast shows that it was still created as its own class, although the tag table
    // names only FREL and SHOT as adopting parents for it.
    EXPECT_NE(dynamic_cast<const CqdmlTimeRange*>(project->GetChild(2)), nullptr);
}

// The element is used without a document or parent. The list keeps the order of the calls and is
// not sorted, the state 9 has no letter and is written empty, and the untouched axis is written
// empty too.
TEST(CqdmlPlaneRelation, BuiltByCodeWritesItsList) {
    CqdmlPlaneRelation relation;
    relation.AddLlEntry(3);
    relation.AddLlEntry(1);
    relation.SetEf(false);
    relation.SetRelationState(9);
    EXPECT_EQ(QdmlWriteElement(relation), "<PREL a=\"\" is=\"\" ll=\"3 1\" ef=\"0\"/>\n");
}
