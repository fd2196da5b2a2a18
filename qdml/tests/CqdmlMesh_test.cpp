// Meshes ("MESH") with vertices, texture coordinates, faces, sharp edges and material groups.
#include "qdml/CqdmlMesh.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlDocument.h"
#include "qdml/tests/QdmlTestSupport.h"

TEST(CqdmlMesh, ReadAndWriteRules) {
    // What an empty element does depends on its class. A face always writes "v" but drops an empty
    // "t", and a material group writes both of its attributes. A sharp edge without entries is
    // left out altogether, unless it carries an unknown attribute that would be lost with it.
    // Lists keep their order, any separators become single blanks, and "2-4" is written out as "2
    // 4 3".
    const QdmlRewriteCase cases[] = {
        {"empty mesh", "<MESH m=\"0\"/>", "<MESH/>\n"},
        {"vertex at the origin", "<MESH><V/></MESH>", "<MESH>\n<V x=\"0\" y=\"0\" z=\"0\"/>\n</MESH>\n"},
        {"texture coordinate", "<MESH><TC v=\"0.5\"/></MESH>", "<MESH>\n<TC u=\"0\" v=\"0.5\"/>\n</MESH>\n"},
        {"face without vertices or texture positions", "<MESH><F/></MESH>", "<MESH>\n<F v=\"\"/>\n</MESH>\n"},
        {"face lists keep their order", "<MESH><F t=\"1 2 3\" v=\"3 1 2\"/></MESH>",
         "<MESH>\n<F v=\"3 1 2\" t=\"1 2 3\"/>\n</MESH>\n"},
        {"other separators become single blanks", "<MESH><F v=\"3,1  2\"/></MESH>",
         "<MESH>\n<F v=\"3 1 2\"/>\n</MESH>\n"},
        {"a range expands", "<MESH><F v=\"2-4\"/></MESH>", "<MESH>\n<F v=\"2 4 3\"/>\n</MESH>\n"},
        {"empty sharp edge is left out", "<MESH><SE/><SE v=\"\"/></MESH>", "<MESH>\n</MESH>\n"},
        {"sharp edge with one entry stays", "<MESH><SE v=\"4\"/></MESH>", "<MESH>\n<SE v=\"4\"/>\n</MESH>\n"},
        {"empty sharp edge with a kept attribute stays", "<MESH><SE w=\"1\"/></MESH>",
         "<MESH>\n<SE w=\"1\"/>\n</MESH>\n"},
        {"material group with no faces", "<MESH><MG/></MESH>", "<MESH>\n<MG m=\"0\" f=\"\"/>\n</MESH>\n"},
        {"mesh value", "<MESH m=\"7\"><MG f=\"1 2\" m=\"9\"/></MESH>",
         "<MESH m=\"7\">\n<MG m=\"9\" f=\"1 2\"/>\n</MESH>\n"},
    };
    QdmlExpectRewrites(cases);
}

// One element of each kind is enough to see that every kind has its own list and that each list,
// and each index list inside an element, throws for an index equal to its count.
TEST(CqdmlMesh, TypedGetters) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<MESH><V x=\"1\" y=\"2\" z=\"3\"/><TC u=\"0.25\" v=\"0.75\"/><F v=\"1 2 3\" t=\"1\"/>"
                      "<SE v=\"1 2 3\"/><MG m=\"4\" f=\"1\"/><X/></MESH>",
                      document));
    const auto* mesh = static_cast<const CqdmlMesh*>(document.GetRootElement());
    ASSERT_EQ(mesh->GetVertexCount(), 1u);
    EXPECT_EQ(mesh->GetVertex(0)->GetZ(), 3.0);
    EXPECT_THROW(mesh->GetVertex(1), std::out_of_range);
    ASSERT_EQ(mesh->GetTextureCoordinateCount(), 1u);
    EXPECT_EQ(mesh->GetTextureCoordinate(0)->GetV(), 0.75);
    ASSERT_EQ(mesh->GetFaceCount(), 1u);
    const CqdmlFace* face = mesh->GetFace(0);
    ASSERT_EQ(face->GetVertexIndexCount(), 3u);
    // The entries are the numbers as they stand in the file: position 2 of "1 2 3" holds 3, with
    // no shift applied to the stored index.
    EXPECT_EQ(face->GetVertexIndex(2), 3);
    ASSERT_EQ(face->GetTextureCoordinateIndexCount(), 1u);
    // The face has three vertices but one texture entry. The two lists are independent and need
    // not be equally long, so index 1 is valid for one and throws for the other.
    EXPECT_THROW(face->GetTextureCoordinateIndex(1), std::out_of_range);
    ASSERT_EQ(mesh->GetSharpEdgeCount(), 1u);
    EXPECT_EQ(mesh->GetSharpEdge(0)->GetVertexIndexCount(), 3u);
    EXPECT_THROW(mesh->GetSharpEdge(0)->GetVertexIndex(3), std::out_of_range);
    ASSERT_EQ(mesh->GetMaterialGroupCount(), 1u);
    EXPECT_EQ(mesh->GetMaterialGroup(0)->GetMaterialId(), 4u);
    EXPECT_EQ(mesh->GetMaterialGroup(0)->GetFaceIndex(0), 1);
    EXPECT_THROW(mesh->GetMaterialGroup(0)->GetFaceIndex(1), std::out_of_range);
    // The unknown "X" is in none of the typed lists but makes the sixth child, so it is not lost
    // on saving.
    EXPECT_EQ(mesh->GetChildCount(), 6u);
}
