// A whole project file with every kind of element: read through the typed getters, written back
// byte for byte, and read safely when values or the file itself are damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/CxmlFormatter.h"
#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlCameraInfo.h"
#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlFocalRelation.h"
#include "qdml/CqdmlImageFrame.h"
#include "qdml/CqdmlImagePlane.h"
#include "qdml/CqdmlLocator.h"
#include "qdml/CqdmlLuminanceTable.h"
#include "qdml/CqdmlMarker.h"
#include "qdml/CqdmlMaterial.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlMosaic.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/CqdmlParser.h"
#include "qdml/CqdmlPlaneRelation.h"
#include "qdml/CqdmlPosition.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlReferenceSystem.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/CqdmlShot.h"
#include "qdml/CqdmlTimeRange.h"
#include "qdml/CqdmlTransform.h"
#include "qdml/tests/QdmlTestSupport.h"

namespace {

// Both the input and the expected output of these tests, so its bytes must be just what the writer
// produces. The tests save to temporary paths and leave it alone.
const std::string kProjectFile = std::string(MV_TEST_DATA_DIR) + "/project.qdm";

}  // namespace

// Reaches elements by position with the Get calls and by id with the Find calls on the document.
// Where ASSERT is used, it ends the test before a null pointer or a missing item can be used.
TEST(QdmlProjectFile, TypedGettersSeeTheProject) {
    CqdmlDocument document;
    CqdmlParser parser;
    ASSERT_TRUE(parser.Parse(kProjectFile, document)) << parser.GetErrorMessage();
    const CqdmlProject* project = document.GetProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetReferenceSystemId(), 7u);

    ASSERT_EQ(project->GetLocatorCount(), 2u);
    // Compares addresses: the lookup by id 1 must return the very element at position 0, not a
    // copy.
    EXPECT_EQ(document.FindLocator(1), project->GetLocator(0));
    EXPECT_EQ(project->GetLocator(0)->GetUse(), 1);
    EXPECT_EQ(project->GetLocator(0)->GetPosition()->GetY(), -2.0);
    EXPECT_EQ(project->GetLocator(0)->GetColor()->GetGreen(), 128);
    // A child that is not there is reported as null, so callers must test before they follow the
    // pointer.
    EXPECT_EQ(project->GetLocator(1)->GetPosition(), nullptr);

    const CqdmlReferenceSystem* system = document.FindReferenceSystem(7);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetReferenceAxisCount(), 4u);
    EXPECT_EQ(system->GetReferenceAxis(3)->GetLocator2Id(), 6u);
    EXPECT_EQ(project->GetPlaneRelation(0)->GetAxis(), 3);
    EXPECT_EQ(project->GetFocalRelation(0)->GetTimeRange(0)->GetTime(), -2);

    const CqdmlCameraInfo* camera = document.FindCameraInfo(1);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetFilmBackWidth(), 36.0);
    EXPECT_EQ(camera->GetFovState(), 2);

    ASSERT_EQ(project->GetShotCount(), 2u);
    const CqdmlShot* shot = document.FindShot(3);
    ASSERT_EQ(shot, project->GetShot(0));
    // Enumerated attributes come back as positions in their letter list: rotation 1 is r90cw, and
    // marker kind 6 further down is m.
    EXPECT_EQ(shot->GetImageRotation(), 1);
    EXPECT_EQ(shot->GetColumn(), 2.5);
    // Counts the attributes kept as text because the class has no field for them. The rotation and
    // column read above went into typed fields, so note is the single one left.
    ASSERT_EQ(shot->GetAttributeCount(), 1u);
    EXPECT_EQ(shot->GetAttribute(0).GetName(), "note");
    const CqdmlCameraFrame* frame = shot->GetCameraFrame(0);
    // The focal length is computed from the field of view and the width, so it is compared with a
    // tolerance, which suits the four decimals of the expected number. Values read straight from
    // the file are compared exactly.
    EXPECT_NEAR(QdmlFocalLengthFromFovX(frame->GetFovX(), shot->GetWidth()), 622.2225, 1e-4);
    EXPECT_EQ(frame->GetPrincipalPointY(), 0.48);
    EXPECT_EQ(frame->GetTranslation()->GetY(), 0.1);
    EXPECT_EQ(frame->GetRotation()->GetZ(), 179.5);
    const CqdmlImagePlane* plane = shot->GetImagePlane();
    EXPECT_EQ(plane->GetImagePath(), "images/img_###.jpg");
    EXPECT_EQ(plane->GetInterlaceMode(), 1);
    ASSERT_EQ(plane->GetImageFrameCount(), 2u);
    const CqdmlImageFrame* imageFrame = plane->GetImageFrame(0);
    EXPECT_EQ(imageFrame->GetRl(), 2u);
    ASSERT_EQ(imageFrame->GetMarkerCount(), 2u);
    EXPECT_EQ(imageFrame->GetMarker(0)->GetKind(), 6);
    EXPECT_EQ(imageFrame->GetMarker(1)->GetTrackingPattern()->GetRectangle()->GetBottom(), 40u);
    EXPECT_EQ(imageFrame->GetStencilMask(0)->GetPositionCount(), 2u);
    const CqdmlLuminanceTable* table = plane->GetLuminanceTable();
    ASSERT_EQ(table->GetValueCount(), 20u);
    EXPECT_EQ(table->GetValue(19), 247);
    EXPECT_EQ(table->GetCoefficient(), 0.7);
    EXPECT_EQ(project->GetShot(1)->GetImagePlane()->GetProjection(), 1);
    EXPECT_EQ(project->GetShot(1)->GetImagePlane()->GetImageFrame(1)->GetFace(), 1);

    const CqdmlMosaic* mosaic = project->GetMosaic();
    ASSERT_EQ(mosaic->GetShotIdCount(), 2u);
    EXPECT_EQ(mosaic->GetStitching(0)->GetSecondShotId(), 4u);
    EXPECT_EQ(mosaic->GetCameraFrame()->GetRadialDistortion(), -0.0125);
    EXPECT_EQ(mosaic->GetPanorama()->GetFormat(), 4);
    EXPECT_TRUE(mosaic->GetPanorama()->GetCam());

    // Ids tie elements together without pointers: 9 is the id that the room's material group names
    // below.
    EXPECT_EQ(document.FindMaterial(9)->GetColor()->GetRed(), 200);
    EXPECT_EQ(document.FindMaterial(10)->GetTextureMap()->GetShotId(0), 3);

    const CqdmlSceneObject* room = project->GetSceneObject(0);
    EXPECT_EQ(room->GetTransform()->GetScaling()->GetY(), 2.0);
    EXPECT_EQ(room->GetTransform()->GetRotation()->GetX(), 90.0);
    EXPECT_EQ(room->GetMesh()->GetVertexCount(), 3u);
    EXPECT_EQ(room->GetMesh()->GetFace(0)->GetTextureCoordinateIndexCount(), 3u);
    EXPECT_EQ(room->GetMesh()->GetMaterialGroup(0)->GetMaterialId(), 9u);
    EXPECT_EQ(room->GetSceneObject(0)->GetName(), "lamp");
}

// Reading must lose nothing, neither the order of items nor the form of numbers, or the files
// would differ. The comparison needs the writer's unindented form, the one the project file is in.
TEST(QdmlProjectFile, WritesBackByteForByteAndWellFormed) {
    CqdmlDocument document;
    CqdmlParser parser;
    ASSERT_TRUE(parser.Parse(kProjectFile, document)) << parser.GetErrorMessage();
    const std::string written = QdmlTempPath("written.qdm");
    std::string error;
    ASSERT_TRUE(CxmlSaveDocument(written, document, false, &error)) << error;
    EXPECT_EQ(QdmlReadFile(written), QdmlReadFile(kProjectFile));
    // Runs an outside program through the shell, so xmllint must be installed; a missing one gives
    // a non-zero status and fails the test. The quotes keep a path with blanks in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + written + "'").c_str()), 0);
}

TEST(QdmlProjectFile, IndentedFormReadsBackToTheSameProject) {
    CqdmlDocument document;
    CqdmlParser parser;
    ASSERT_TRUE(parser.Parse(kProjectFile, document));
    const std::string indented = QdmlTempPath("indented.qdm");
    ASSERT_TRUE(CxmlSaveDocument(indented, document, true));
    EXPECT_EQ(std::system(("xmllint --noout '" + indented + "'").c_str()), 0);

    CqdmlDocument again;
    ASSERT_TRUE(parser.Parse(indented, again)) << parser.GetErrorMessage();
    // Writing without indentation must give the original bytes again, so the blanks and line
    // breaks of the indented form must not have been taken in as text.
    EXPECT_EQ(QdmlWriteDocument(again), QdmlReadFile(kProjectFile));
}

TEST(QdmlProjectFile, MalformedValuesFallBack) {
    CqdmlDocument document;
    // None of these values makes the parse fail. A number is read as far as it goes, so 1.5.3
    // gives 1.5 and a green of 1.9 gives 1, and text without a number, such as "fifty", gives 0.
    // Unknown letters give the fallback of their enumeration, as r270 gives rotation 0.
    ASSERT_TRUE(QdmlParseText(
        "<QDML wrs=\"-1\"><SHOT i=\"abc\" w=\"99999999999999999999\" h=\"-99999999999999\" vup=\"r270\" z=\"1e999\" "
        "row=\"-1e999\" col=\"nan\" tf=\"yes\"><CFRM fovx=\"fifty\" rd=\"1e-400\" pr=\"1.5.3\"/>"
        "<IPLN k=\"pano\" s=\"-1\"><IFRM f=\"front\"><M x=\"1e308\" y=\"-1e308\" k=\"\"/></IFRM>"
        "<LUT b=\"x\">1 2 1000000000000000000000 -</LUT></IPLN></SHOT>"
        "<MOSAIC sl=\"-\"><PAN w=\"4294967296\" pf=\"\"/></MOSAIC>"
        "<FREL sl=\"3 -\"/><PREL ll=\"-\" a=\"w\"/><MTL a=\"--1\"><C r=\"99999999999\" g=\"1.9\" b=\"\"/></MTL></QDML>",
        document));
    const CqdmlProject* project = document.GetProject();
    EXPECT_EQ(project->GetReferenceSystemId(), 4294967295u);
    const CqdmlShot* shot = project->GetShot(0);
    EXPECT_EQ(shot->GetId(), 0u);
    // An id that cannot be read becomes 0 and still takes part in lookups.
    EXPECT_EQ(document.FindShot(0), shot);
    // Numbers that do not fit stop at the limits of a signed 32-bit integer: the width at
    // 2147483647, the height at -2147483648, which is 2147483648 when taken as unsigned. The
    // panorama width below, 4294967296, also ends at 2147483647.
    EXPECT_EQ(shot->GetWidth(), 2147483647u);
    EXPECT_EQ(shot->GetHeight(), 2147483648u);
    EXPECT_EQ(shot->GetImageRotation(), 0);
    EXPECT_TRUE(std::isinf(shot->GetZ()));
    EXPECT_TRUE(std::isnan(shot->GetColumn()));
    EXPECT_FALSE(shot->GetTf());
    EXPECT_EQ(shot->GetCameraFrame(0)->GetFovX(), 0.0);
    EXPECT_EQ(shot->GetCameraFrame(0)->GetPixelRatio(), 1.5);
    EXPECT_EQ(shot->GetImagePlane()->GetProjection(), 0);
    EXPECT_EQ(shot->GetImagePlane()->GetStep(), 4294967295u);
    EXPECT_EQ(shot->GetImagePlane()->GetImageFrame(0)->GetFace(), 0);
    EXPECT_EQ(shot->GetImagePlane()->GetImageFrame(0)->GetMarker(0)->GetKind(), 5);
    const CqdmlLuminanceTable* table = shot->GetImagePlane()->GetLuminanceTable();
    EXPECT_EQ(table->GetCoefficient(), 0.0);
    // The lone '-' adds no value, so three remain. The third is a power of ten with more than
    // eight zeros, hence divisible by 256, and reads as 0.
    ASSERT_EQ(table->GetValueCount(), 3u);
    // A digit run of any length gives the number modulo 256.
    EXPECT_EQ(table->GetValue(2), 0);
    // A list without a number is empty (a range asking for billions refuses the whole document:
    // CqdmlParser_test).
    EXPECT_EQ(project->GetMosaic()->GetShotIdCount(), 0u);
    EXPECT_EQ(project->GetMosaic()->GetPanorama()->GetWidth(), 2147483647u);
    EXPECT_EQ(project->GetMosaic()->GetPanorama()->GetFormat(), 7);
    // The 3 is kept although no number follows the '-' after it; one bad part does not empty a
    // list.
    EXPECT_EQ(project->GetFocalRelation(0)->GetSlCount(), 1u);
    EXPECT_EQ(project->GetPlaneRelation(0)->GetLlCount(), 0u);
    EXPECT_EQ(project->GetPlaneRelation(0)->GetAxis(), 3);
    EXPECT_EQ(project->GetMaterial(0)->GetAlpha(), 0.0);
    EXPECT_EQ(project->GetMaterial(0)->GetColor()->GetRed(), 255);
    EXPECT_EQ(project->GetMaterial(0)->GetColor()->GetGreen(), 1);
    EXPECT_EQ(project->GetMaterial(0)->GetColor()->GetBlue(), 0);

    // Whatever was read writes a file that reads again.
    const std::string written = QdmlTempPath("malformed.qdm");
    // The infinite and not-a-number values are saved too, and the markup around them must stay
    // well-formed.
    ASSERT_TRUE(CxmlSaveDocument(written, document, false));
    EXPECT_EQ(std::system(("xmllint --noout '" + written + "'").c_str()), 0);
    CqdmlDocument again;
    CqdmlParser parser;
    EXPECT_TRUE(parser.Parse(written, again)) << parser.GetErrorMessage();
}

TEST(QdmlProjectFile, TruncatedFilesFailWithAMessage) {
    const std::string whole = QdmlReadFile(kProjectFile);
    ASSERT_GT(whole.size(), 100u);
    // Cut before the root's end tag, the file is not well-formed wherever the cut falls.
    const std::size_t rootEnd = whole.rfind("</QDML>");
    // Starts at length 0, so an empty file must be refused with a message as well. The next cuts
    // fall at 37, 74 and so on.
    for (std::size_t length = 0; length < rootEnd; length += 37) {
        SCOPED_TRACE(length);
        CqdmlDocument document;
        std::string error;
        EXPECT_FALSE(QdmlParseText(whole.substr(0, length), document, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(QdmlProjectFile, DamagedBytesNeverBreakReadingOrWriting) {
    // Deterministic damage: overwrite a few bytes of the project with characters that matter to
    // the value decoders and to the markup. Whatever reads must write a file that reads again.
    // (The bytes need not stay the same from one round trip to the next: an element whose
    // children all are left out keeps its end tag, and kept text gains folded blanks.)
    const std::string whole = QdmlReadFile(kProjectFile);
    const char replacements[] = "0123456789-+.eE \"<>/&xnaf;";
    int parsed = 0;
    // A fixed start and unsigned arithmetic, which wraps modulo 2^32, give the same damage in
    // every run, so a failing round can be repeated. next() returns bits 16 to 30 of the state, a
    // number from 0 to 32767.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFFu;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = whole;
        const int changes = 1 + static_cast<int>(next() % 4);
        // Since C++17 the right side of an assignment is evaluated first, so the character is
        // drawn before the position whatever the compiler. The - 1 leaves out the closing zero
        // byte of the string. Two changes may hit the same byte.
        for (int i = 0; i < changes; ++i)
            damaged[next() % damaged.size()] = replacements[next() % (sizeof replacements - 1)];
        CqdmlDocument document;
        // Refusing damaged text is a proper outcome and no failure; such rounds are just not
        // counted.
        if (!QdmlParseText(damaged, document) || !document.GetRootElement()) continue;
        ++parsed;
        const std::string written = QdmlWriteDocument(document);
        CqdmlDocument again;
        std::string error;
        EXPECT_TRUE(QdmlParseText(written, again, &error)) << error;
        ASSERT_NE(again.GetRootElement(), nullptr);
        CqdmlDocument third;
        EXPECT_TRUE(QdmlParseText(QdmlWriteDocument(again), third, &error)) << error;
    }
    // Only the rounds whose damage leaves a readable document test anything; a fair share must.
    EXPECT_GE(parsed, 30);
}
