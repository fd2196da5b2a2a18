// Shots ("SHOT"), camera frames ("CFRM") with their centre "T" and angles "R", and the
// field-of-view conversion every camera writer and reader shares.
#include "qdml/CqdmlShot.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlTimeRange.h"
#include "qdml/tests/QdmlTestSupport.h"

// Size and fovx are written even at 0, while other attributes are left out at their defaults, such
// as 0.5 for ppx and 1 for pr. A row of 1234.5678 is rounded to 1234.568 and then to six digits,
// 1234.57. The default test looks at the value before rounding, so a col of 0.0004 is written as
// "0". Attributes follow a fixed order, whatever the input had. A zero centre goes unless it
// carries kept content.
TEST(CqdmlShot, ReadAndWriteRules) {
    const QdmlRewriteCase cases[] = {
        {"shot at defaults writes its size", "<SHOT/>", "<SHOT w=\"0\" h=\"0\"/>\n"},
        {"camera frame at defaults writes fovx", "<CFRM/>", "<CFRM fovx=\"0\"/>\n"},
        {"tf 2 reads as true and is not written", "<SHOT tf=\"2\"/>", "<SHOT w=\"0\" h=\"0\"/>\n"},
        {"tf false", "<SHOT tf=\"0\"/>", "<SHOT w=\"0\" h=\"0\" tf=\"0\"/>\n"},
        {"row rounds to 1/1000, then six digits", "<SHOT row=\"1234.5678\"/>",
         "<SHOT w=\"0\" h=\"0\" row=\"1234.57\"/>\n"},
        {"a tiny row is not 0, so it is written", "<SHOT col=\"0.0004\"/>", "<SHOT w=\"0\" h=\"0\" col=\"0\"/>\n"},
        {"upper-case rotation reads as none", "<SHOT vup=\"R90CW\"/>", "<SHOT w=\"0\" h=\"0\"/>\n"},
        {"empty rotation reads as none", "<SHOT vup=\"\"/>", "<SHOT w=\"0\" h=\"0\"/>\n"},
        {"shot in table order",
         "<SHOT col=\"2.5\" row=\"1.25\" tf=\"0\" z=\"3\" vup=\"r90ccw\" h=\"480\" w=\"640\" ci=\"1\" n=\"s\" "
         "i=\"5\"/>",
         "<SHOT i=\"5\" n=\"s\" ci=\"1\" w=\"640\" h=\"480\" vup=\"r90ccw\" z=\"3\" tf=\"0\" row=\"1.25\" "
         "col=\"2.5\"/>\n"},
        {"camera frame in table order",
         "<CFRM ppy=\"0.48\" ppx=\"0.5\" pr=\"1\" rd=\"-0.0125\" fovx=\"54.4322\" cf=\"1\" t=\"3\"/>",
         "<CFRM t=\"3\" cf=\"1\" fovx=\"54.4322\" rd=\"-0.0125\" ppy=\"0.48\"/>\n"},
        {"zero centre and angles are left out", "<CFRM fovx=\"50\"><T x=\"0\" y=\"0\" z=\"0\"/><R/></CFRM>",
         "<CFRM fovx=\"50\">\n</CFRM>\n"},
        {"a negative zero is zero", "<CFRM fovx=\"50\"><T x=\"-0\"/></CFRM>", "<CFRM fovx=\"50\">\n</CFRM>\n"},
        {"only the set coordinate is written", "<CFRM fovx=\"50\"><T y=\"0.1\"/><R z=\"-90\"/></CFRM>",
         "<CFRM fovx=\"50\">\n<T y=\"0.1\"/>\n<R z=\"-90\"/>\n</CFRM>\n"},
        {"a zero centre with kept content stays", "<CFRM fovx=\"50\"><T note=\"a\"/></CFRM>",
         "<CFRM fovx=\"50\">\n<T note=\"a\"/>\n</CFRM>\n"},
        {"reals in exponent form", "<CFRM fovx=\"1e-7\" rd=\"123456789\"/>",
         "<CFRM fovx=\"1e-007\" rd=\"1.23457e+008\"/>\n"},
    };
    QdmlExpectRewrites(cases);
}

// Rotation 5 has no letters, so the attribute is written but empty, unlike rotation 0, which is
// left out. The value is therefore lost in a round trip and comes back as 0.
TEST(CqdmlShot, RotationWithoutLettersIsWrittenEmptyAndReadsBackAsNone) {
    CqdmlShot shot;
    shot.SetImageRotation(5);
    EXPECT_EQ(QdmlWriteElement(shot), "<SHOT w=\"0\" h=\"0\" vup=\"\"/>\n");
    CqdmlDocument document;
    ASSERT_TRUE(QdmlParseText("<SHOT vup=\"\"/>", document));
    // The text has "SHOT" as its root, with no project around it, so the cast is made on the root
    // element itself.
    EXPECT_EQ(static_cast<const CqdmlShot*>(document.GetRootElement())->GetImageRotation(), 0);
}

TEST(CqdmlShot, ChildrenThroughTypedGetters) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><SHOT i=\"3\" w=\"640\" h=\"480\" vup=\"r180\"><TRNG t=\"4\" d=\"2\"/>"
                      "<CFRM fovx=\"54.4322\"><T x=\"1\"/><R y=\"45\"/><T x=\"2\"/></CFRM><CFRM t=\"7\"/>"
                      "<IPLN img=\"a.jpg\"/><IPLN img=\"b.jpg\"/></SHOT><SHOT n=\"no id\"/></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetShotCount(), 2u);
    const CqdmlShot* shot = project->GetShot(0);
    // The search by id returns the very object held by the project, not a copy.
    EXPECT_EQ(document.FindShot(3), shot);
    // The second shot has no id, and it must not be found as though its id were 0.
    EXPECT_EQ(document.FindShot(0), nullptr);
    // The letters r180 stand for the value 2.
    EXPECT_EQ(shot->GetImageRotation(), 2);
    ASSERT_NE(shot->GetTimeRange(), nullptr);
    EXPECT_EQ(shot->GetTimeRange()->GetTime(), 4);
    ASSERT_EQ(shot->GetCameraFrameCount(), 2u);
    const CqdmlCameraFrame* frame = shot->GetCameraFrame(0);
    // Compared exactly, so the reader has to turn the text into the same double as the compiler
    // does for the literal.
    EXPECT_EQ(frame->GetFovX(), 54.4322);
    // Neither the pixel ratio nor the principal point is in the file, so these are the defaults.
    EXPECT_EQ(frame->GetPixelRatio(), 1.0);
    EXPECT_EQ(frame->GetPrincipalPointY(), 0.5);
    ASSERT_NE(frame->GetTranslation(), nullptr);
    // The frame has two centres and the getter returns the first.
    EXPECT_EQ(frame->GetTranslation()->GetX(), 1.0);
    ASSERT_NE(frame->GetRotation(), nullptr);
    EXPECT_EQ(frame->GetRotation()->GetY(), 45.0);
    EXPECT_EQ(shot->GetCameraFrame(1)->GetTime(), 7u);
    EXPECT_THROW(shot->GetCameraFrame(2), std::out_of_range);
    ASSERT_NE(shot->GetImagePlane(), nullptr);
    EXPECT_EQ(shot->GetImagePlane()->GetImagePath(), "a.jpg");
    EXPECT_THROW(project->GetShot(2), std::out_of_range);

    // Writing goes through the children, not the typed getters, so the second centre and the
    // second image plane appear as well. The frame that had just a time gains fovx="0".
    EXPECT_EQ(
        QdmlWriteElement(*shot),
        "<SHOT i=\"3\" w=\"640\" h=\"480\" vup=\"r180\">\n<TRNG t=\"4\" d=\"2\"/>\n"
        "<CFRM fovx=\"54.4322\">\n<T x=\"1\"/>\n<R y=\"45\"/>\n<T x=\"2\"/>\n</CFRM>\n<CFRM t=\"7\" fovx=\"0\"/>\n"
        "<IPLN img=\"a.jpg\"/>\n<IPLN img=\"b.jpg\"/>\n</SHOT>\n");
}

// The angle is in degrees and fits 2 * atan(width / (2 * focal length)): 320 at width 640 gives 2
// * atan(1), or 90, and 622.222 gives about 54.4322.
TEST(CqdmlCameraFrame, FieldOfViewAndFocalLength) {
    const double fovX = QdmlFovXFromFocalLength(622.222, 640);
    CqdmlCameraFrame frame;
    frame.SetFovX(fovX);
    EXPECT_EQ(QdmlWriteElement(frame), "<CFRM fovx=\"54.4322\"/>\n");

    CqdmlDocument document;
    ASSERT_TRUE(QdmlParseText(QdmlWriteElement(frame), document));
    const double read = static_cast<const CqdmlCameraFrame*>(document.GetRootElement())->GetFovX();
    // The text keeps six digits of the angle, and that rounding moves the focal length from
    // 622.222 to about 622.2225. The next check uses the unrounded angle and so can demand far
    // closer agreement.
    EXPECT_NEAR(QdmlFocalLengthFromFovX(read, 640), 622.2225, 5e-5);
    EXPECT_NEAR(QdmlFocalLengthFromFovX(fovX, 640), 622.222, 1e-9);
    EXPECT_NEAR(QdmlFovXFromFocalLength(320, 640), 90.0, 1e-12);
}
