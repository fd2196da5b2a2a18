// Mosaics ("MOSAIC") with their stitching links ("STITCH"), shared camera ("CFRM") and panorama
// output settings ("PAN").
#include "qdml/CqdmlMosaic.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlCameraFrame.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlPanorama.h"
#include "qdml/CqdmlProject.h"
#include "qdml/tests/QdmlTestSupport.h"

TEST(CqdmlMosaic, ReadAndWriteRules) {
    // The mosaic keeps its tag at defaults, while a "PAN" at defaults disappears unless it has a
    // kept attribute or child. Format letters are case-sensitive and must match whole, so "PLN"
    // and "jpeg" fall back to the defaults "pln" and "jpg", which are then not written. In a
    // member list a range runs from its first number to its last and then down, so "2-5" gives "2
    // 5 4 3". A link writes "s1" even when it is 0, but not "s2".
    const QdmlRewriteCase cases[] = {
        {"mosaic at defaults keeps its tag", "<MOSAIC/>", "<MOSAIC/>\n"},
        {"member list with single blanks", "<MOSAIC sl=\"3,5   7\"/>", "<MOSAIC sl=\"3 5 7\"/>\n"},
        {"member range expands downwards", "<MOSAIC sl=\"2-5\"/>", "<MOSAIC sl=\"2 5 4 3\"/>\n"},
        {"mosaic in table order", "<MOSAIC sl=\"1\" ci=\"2\" n=\"Stitch 1\"/>",
         "<MOSAIC n=\"Stitch 1\" ci=\"2\" sl=\"1\"/>\n"},
        {"link writes s1 always", "<STITCH s1=\"0\" s2=\"0\"/>", "<STITCH s1=\"0\"/>\n"},
        {"link with two shots", "<STITCH s2=\"4\" s1=\"3\"/>", "<STITCH s1=\"3\" s2=\"4\"/>\n"},
        {"panorama at defaults is left out", "<MOSAIC><PAN/></MOSAIC>", "<MOSAIC>\n</MOSAIC>\n"},
        {"default letters are not written",
         "<MOSAIC><PAN pf=\"pln\" if=\"jpg\" cx=\"qd\" fx=\"1\" cam=\"0\"/></MOSAIC>", "<MOSAIC>\n</MOSAIC>\n"},
        {"panorama with only a size", "<PAN h=\"600\" w=\"800\"/>", "<PAN w=\"800\" h=\"600\"/>\n"},
        {"unknown format reads as pln", "<PAN pf=\"PLN\" w=\"1\"/>", "<PAN w=\"1\"/>\n"},
        {"unknown image format reads as jpg", "<PAN if=\"jpeg\" w=\"1\"/>", "<PAN w=\"1\"/>\n"},
        {"num naming is written back", "<PAN cx=\"num\"/>", "<PAN cx=\"num\"/>\n"},
        {"other naming reads as qd", "<PAN cx=\"abc\" w=\"1\"/>", "<PAN w=\"1\"/>\n"},
        {"flags that differ", "<PAN fx=\"0\" cam=\"1\"/>", "<PAN fx=\"0\" cam=\"1\"/>\n"},
        {"panorama in table order",
         "<PAN cam=\"1\" h=\"2\" w=\"1\" cx=\"num\" fx=\"0\" path=\"out/p\" if=\"tif\" pf=\"qt5\"/>",
         "<PAN pf=\"qt5\" if=\"tif\" path=\"out/p\" fx=\"0\" cx=\"num\" w=\"1\" h=\"2\" cam=\"1\"/>\n"},
        {"default panorama with a kept attribute stays", "<MOSAIC><PAN quality=\"9\"/></MOSAIC>",
         "<MOSAIC>\n<PAN quality=\"9\"/>\n</MOSAIC>\n"},
        {"default panorama with a kept child stays", "<MOSAIC><PAN><NOTE/></PAN></MOSAIC>",
         "<MOSAIC>\n<PAN>\n<NOTE/>\n</PAN>\n</MOSAIC>\n"},
        {"second panorama kept in place", "<MOSAIC><PAN w=\"1\"/><STITCH s1=\"1\"/><PAN w=\"2\"/></MOSAIC>",
         "<MOSAIC>\n<PAN w=\"1\"/>\n<STITCH s1=\"1\"/>\n<PAN w=\"2\"/>\n</MOSAIC>\n"},
    };
    QdmlExpectRewrites(cases);
}

// The mosaic has two cameras and the project two mosaics; in both cases the getter gives the
// first. The second camera's "fovx" of 1 must therefore not show up below.
TEST(CqdmlMosaic, TypedGetters) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><MOSAIC n=\"S\" ci=\"1\" sl=\"3 4\"><STITCH s1=\"3\" s2=\"4\"/>"
                      "<CFRM fovx=\"54.4322\" rd=\"-0.01\" pr=\"1.1\"><R x=\"0.5\"/></CFRM><CFRM fovx=\"1\"/>"
                      "<PAN pf=\"cube\" if=\"png\" path=\"out/hall\" w=\"1024\" h=\"512\" cam=\"1\"/>"
                      "</MOSAIC><MOSAIC n=\"second\"/></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    const CqdmlMosaic* mosaic = project->GetMosaic();
    ASSERT_NE(mosaic, nullptr);
    EXPECT_EQ(mosaic->GetName(), "S");
    EXPECT_EQ(mosaic->GetCi(), 1u);
    ASSERT_EQ(mosaic->GetShotIdCount(), 2u);
    EXPECT_EQ(mosaic->GetShotId(1), 4);
    EXPECT_THROW(mosaic->GetShotId(2), std::out_of_range);
    ASSERT_EQ(mosaic->GetStitchingCount(), 1u);
    EXPECT_EQ(mosaic->GetStitching(0)->GetFirstShotId(), 3u);
    EXPECT_EQ(mosaic->GetStitching(0)->GetSecondShotId(), 4u);
    EXPECT_THROW(mosaic->GetStitching(1), std::out_of_range);
    ASSERT_NE(mosaic->GetCameraFrame(), nullptr);
    // Compared exactly, so reading has to give the same double as the literal in this source.
    EXPECT_EQ(mosaic->GetCameraFrame()->GetFovX(), 54.4322);
    EXPECT_EQ(mosaic->GetCameraFrame()->GetPixelRatio(), 1.1);
    // The rotation is a child element of the camera and not one of its attributes, so this also
    // shows that nested typed elements find their owner.
    EXPECT_EQ(mosaic->GetCameraFrame()->GetRotation()->GetX(), 0.5);
    const CqdmlPanorama* panorama = mosaic->GetPanorama();
    ASSERT_NE(panorama, nullptr);
    // Letters are held as numbers: "cube" is format 4 and "png" is image format 3.
    EXPECT_EQ(panorama->GetFormat(), 4);
    EXPECT_EQ(panorama->GetImageFormat(), 3);
    EXPECT_EQ(panorama->GetPath(), "out/hall");
    // Neither "fx" nor "cx" was given, so the next two checks see the defaults: true, and 1 for
    // "qd".
    EXPECT_TRUE(panorama->GetFx());
    EXPECT_EQ(panorama->GetCubeFaceNaming(), 1);
    EXPECT_EQ(panorama->GetWidth(), 1024u);
    EXPECT_EQ(panorama->GetHeight(), 512u);
    EXPECT_TRUE(panorama->GetCam());
    // The second mosaic is written back but is not the project's.
    EXPECT_EQ(project->GetChildCount(), 2u);
}

// Values outside the known letters, a negative one among them, are written as empty strings. They
// differ from the defaults, so they are not dropped, and the lookup of the letters has to cope
// with numbers on both sides of its range.
TEST(CqdmlPanorama, ValuesWithoutLettersAreWrittenEmpty) {
    CqdmlPanorama panorama;
    panorama.SetFormat(8);
    panorama.SetImageFormat(-1);
    panorama.SetCubeFaceNaming(2);
    EXPECT_EQ(QdmlWriteElement(panorama), "<PAN pf=\"\" if=\"\" cx=\"\"/>\n");
}
