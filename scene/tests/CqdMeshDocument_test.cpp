// The MESH form of a mesh in project files: what is written, what is read back, and what a
// hostile element cannot do.
#include "scene/CqdMeshDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/tests/QdmlTestSupport.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdUV.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

std::string Written(CqdTopoMesh& mesh, std::int32_t defaultMaterial = 0) {
    CqdmlMesh element;
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // string. A failed write is recorded here and the test goes on with whatever the element
    // holds.
    EXPECT_TRUE(WriteMeshToDocument(mesh, &element, defaultMaterial));
    return QdmlWriteElement(element);
}

// Reads MESH text into mesh; the document keeps the element alive for the caller.
bool Read(const std::string& xml, CqdTopoMesh& mesh, std::int32_t offset = 0, CqdMeshReadReport* report = nullptr) {
    // The document is destroyed when this function returns, while the tests go on using the mesh.
    // That works only as long as the mesh keeps no pointer into the element it was read from.
    CqdmlDocument document;
    std::string error;
    EXPECT_TRUE(QdmlParseText(xml, document, &error)) << error;
    // The cast is not checked, so the root of the text must be a MESH element. The result is the
    // reader's own answer; a parse error shows up as a separate failure above.
    return ReadMeshFromDocument(mesh, static_cast<const CqdmlMesh*>(document.GetRootElement()), offset, report);
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// A face's corners as positions, from its first half-edge's end around the ring.
std::vector<CqdVect3<double>> Corners(const CqdFace* f) {
    CqdCollection<CqdVertex*> ring;
    f->GetVertices(ring);
    std::vector<CqdVect3<double>> corners;
    for (const CqdVertex* v : ring) corners.push_back(v->GetPosition());
    return corners;
}

// True if b is a with its start moved along the ring: 2 3 4 1 matches 1 2 3 4 after three turns.
// The direction has to agree, so a reversed ring does not match, and two empty lists give false
// because the loop never runs. The list a is taken by value since it is rotated in place.
bool SameCycle(std::vector<CqdVect3<double>> a, const std::vector<CqdVect3<double>>& b) {
    for (std::size_t turn = 0; turn < a.size(); ++turn) {
        if (a == b) return true;
        std::rotate(a.begin(), a.begin() + 1, a.end());
    }
    return false;
}

TEST(CqdMeshDocument, CubeRoundTrip) {
    CqdTopoMesh cube;
    MeshBuilder b(cube);
    BuildCube(b);
    const std::string first = Written(cube);
    // MESH around 8 V and 6 F.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2 + 8 + 6);
    EXPECT_EQ(first.find("<TC"), std::string::npos);
    EXPECT_EQ(first.find("<SE"), std::string::npos);
    EXPECT_EQ(first.find(" t="), std::string::npos);
    // Vertices are numbered in list order (the order faces first reached them), corners from
    // the end of each face's first half-edge.
    EXPECT_NE(first.find("<F v=\"2 3 4 1\"/>"), std::string::npos) << first;

    CqdTopoMesh read;
    CqdMeshReadReport report;
    ASSERT_TRUE(Read(first, read, 0, &report));
    EXPECT_MESH_CONSISTENT(read);
    EXPECT_EQ(read.CountVertices(), 8);
    // Six faces of four corners have 24 sides, and two sides make an edge. More than 12 edges
    // would mean that neighbouring faces were read without being joined.
    EXPECT_EQ(read.CountEdges(), 12);
    EXPECT_EQ(read.CountFaces(), 6);
    EXPECT_EQ(report.refusedFaces, 0);
    // Faces are compared by position and as cycles, in list order, so this check fixes the winding
    // but not the starting corner. The text comparison below is the stricter one.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(SameCycle(Corners(cube.GetFace(i)), Corners(read.GetFace(i)))) << i;
    // Written again, the mesh reads and writes to the same text: a save does not turn faces.
    EXPECT_EQ(Written(read), first);
}

TEST(CqdMeshDocument, TextureCoordinatesOnlyWhenEveryCornerHasOne) {
    CqdTopoMesh mesh;
    MeshBuilder b(mesh);
    b.Vertex(0, 0, 0);
    b.Vertex(1, 0, 0);
    b.Vertex(1, 1, 0);
    b.Vertex(0, 1, 0);
    b.Vertex(2, 0, 0);
    CqdFace* quad = b.Face({0, 1, 2, 3});
    CqdFace* triangle = b.Face({1, 4, 2});
    auto* shared = new CqdUV(0.5, 0.25, 1);
    int k = 0;
    // Three of the quad's four corners get the shared coordinate and the fourth stays without one,
    // which makes the face partly textured.
    for (CqdHalfEdge* h = quad->GetFirstHalfEdge(); k < 3; h = h->GetNext(), ++k) h->SetUV(0, shared);
    CqdHalfEdge* h = triangle->GetFirstHalfEdge();
    for (int corner = 0; corner < 3; ++corner, h = h->GetNext()) h->SetUV(0, new CqdUV(corner, 1, 1));

    const std::string text = Written(mesh);
    EXPECT_NE(text.find("<F v=\"2 3 4 1\"/>"), std::string::npos) << text;
    // The shared coordinate is written once although three corners use it, and the triangle adds
    // three of its own. It is written even though the quad gets no "t" list.
    EXPECT_EQ(Occurrences(text, "<TC "), 4u) << text;

    CqdTopoMesh read;
    ASSERT_TRUE(Read(text, read));
    EXPECT_MESH_CONSISTENT(read);
    CqdFace* readQuad = read.GetFace(0);
    CqdFace* readTriangle = read.GetFace(1);
    // The quad's corner list is gathered afresh and still comes out empty, since its face element
    // had no "t" list. The triangle's list is checked without this call, so reading must already
    // have filled it.
    readQuad->CollectCornerUVs();
    EXPECT_EQ(readQuad->GetCornerUVs().Count(), 0);
    ASSERT_EQ(readTriangle->GetCornerUVs().Count(), 3);
    // Coordinates keep their corners; "w" is not stored and reads as 1.
    EXPECT_EQ(readTriangle->GetCornerUVs().GetAt(0), (CqdVect3<double>{0, 1, 1}));
    // The coordinate of the partly textured face is written once more, used by nothing; from
    // then on a save gives what was read.
    const std::string again = Written(read);
    EXPECT_EQ(again.find("u=\"0.5\""), std::string::npos);
    CqdTopoMesh reread;
    ASSERT_TRUE(Read(again, reread));
    // The second text is the one to compare with. The first still contains the coordinate 0.5 that
    // no face names, so it differs from anything written later.
    EXPECT_EQ(Written(reread), again);
}

TEST(CqdMeshDocument, MaterialGroups) {
    // A default of 0 means that faces without a material get no group. A face with several ids
    // appears in several groups, and the face numbers in "f" start at 1, so GetFace(0) is written
    // as 1.
    const struct {
        const char* name;
        std::vector<std::vector<int>> ids;
        std::int32_t defaultMaterial;
        const char* groups;
    } cases[] = {
        {"no materials, no default", {{}, {}}, 0, ""},
        {"no materials, a default", {{}, {}}, 5, "<MG m=\"5\" f=\"1 2\"/>\n"},
        {"groups in the order their ids are met", {{2, 7}, {7}}, 0, "<MG m=\"2\" f=\"1\"/>\n<MG m=\"7\" f=\"1 2\"/>\n"},
        {"the default beside named materials", {{}, {7}}, 5, "<MG m=\"5\" f=\"1\"/>\n<MG m=\"7\" f=\"2\"/>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildTwoTriangles(b);
        for (int f = 0; f < 2; ++f)
            for (int id : c.ids[static_cast<std::size_t>(f)]) mesh.GetFace(f)->AddMaterialId(id);
        const std::string text = Written(mesh, c.defaultMaterial);
        // When there is no group, find returns npos, the largest value, and min falls back to the
        // closing tag. The text cut out below is then empty, as the first row expects.
        const auto at = std::min(text.find("<MG"), text.find("</MESH>"));
        EXPECT_EQ(text.substr(at, text.find("</MESH>") - at), c.groups);
    }
}

TEST(CqdMeshDocument, ReadingNumbersAndGroups) {
    // Two unit squares that share the edge between vertices 2 and 3, followed by a seventh vertex
    // that neither square names.
    const char* kSquares =
        "<V x=\"0\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"1\" z=\"0\"/>"
        "<V x=\"0\" y=\"1\" z=\"0\"/><V x=\"2\" y=\"0\" z=\"0\"/><V x=\"2\" y=\"1\" z=\"0\"/>"
        "<V x=\"9\" y=\"9\" z=\"9\"/>"
        "<F v=\"1 2 3 4\"/><F v=\"2 5 6 3\"/>";
    // "1 2 3" marks the edges 1-2 and 2-3. In "1 3 2" the pair 1-3 is a diagonal of the first
    // square and has no edge, so just 3-2 is marked. The pair "2 2" needs care in the reader,
    // because FindEdge gives an edge for a vertex paired with itself. With offset 100 the id 3
    // becomes 103.
    const struct {
        const char* name;
        const char* extra;
        std::int32_t offset;
        int sharp;
        std::vector<std::vector<int>> ids;
    } cases[] = {
        {"a polyline marks each of its edges", "<SE v=\"1 2 3\"/>", 0, 2, {{}, {}}},
        {"one number marks nothing", "<SE v=\"2\"/>", 0, 0, {{}, {}}},
        {"a pair without an edge is passed over", "<SE v=\"1 3 2\"/>", 0, 1, {{}, {}}},
        {"a vertex paired with itself names no edge", "<SE v=\"2 2\"/>", 0, 0, {{}, {}}},
        {"the offset of the load is added to the ids", "<MG m=\"3\" f=\"2\"/>", 100, 0, {{}, {103}}},
        {"an id given twice is kept once", "<MG m=\"3\" f=\"1 1\"/><MG m=\"3\" f=\"1\"/>", 0, 0, {{3}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        CqdMeshReadReport report;
        ASSERT_TRUE(Read(std::string("<MESH>") + kSquares + c.extra + "</MESH>", mesh, c.offset, &report));
        EXPECT_MESH_CONSISTENT(mesh);
        // The vertex that no face uses is not part of the mesh.
        EXPECT_EQ(mesh.CountVertices(), 6);
        EXPECT_EQ(report.unusedVertices, 1);
        EXPECT_EQ(std::count_if(mesh.Edges().begin(), mesh.Edges().end(), [](CqdEdge* e) { return e->sharp; }),
                  c.sharp);
        for (int f = 0; f < 2; ++f)
            EXPECT_EQ(ToVector(mesh.GetFace(f)->MaterialIds()),
                      std::vector<std::int32_t>(c.ids[static_cast<std::size_t>(f)].begin(),
                                                c.ids[static_cast<std::size_t>(f)].end()));
    }
}

TEST(CqdMeshDocument, RefusedFacesKeepTheirNumbers) {
    // Giving 1 2 3 a second time needs the same directed sides as the first face, and those are
    // taken. The face 3 2 4 crosses the shared edge the other way, from 3 to 2, and fits. Its "t"
    // list has one number for three corners, so the face is kept and its coordinates are dropped.
    const struct {
        const char* name;
        const char* face;
        int refused;
        int withoutCoordinates;
    } cases[] = {
        {"a face whose sides are taken", "<F v=\"1 2 3\"/>", 1, 0},
        {"two corners", "<F v=\"1 2\"/>", 1, 0},
        {"no corners", "<F/>", 1, 0},
        {"a corner repeated in a row", "<F v=\"1 1 2\"/>", 1, 0},
        {"a \"t\" list of another length", "<F v=\"3 2 4\" t=\"1\"/>", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        CqdMeshReadReport report;
        // Coordinates left out of a V element read as 0, so the five vertices are (0, 0), (1, 0),
        // (0, 1), (1, 1) and (2, 0) in the plane z = 0.
        const std::string xml = std::string(
                                    "<MESH><V/><V x=\"1\"/><V y=\"1\"/><V x=\"1\" y=\"1\"/><V x=\"2\"/>"
                                    "<TC/><F v=\"1 2 3\"/>") +
                                c.face + "<F v=\"2 5 4\"/><MG m=\"4\" f=\"2 3\"/></MESH>";
        ASSERT_TRUE(Read(xml, mesh, 0, &report));
        EXPECT_MESH_CONSISTENT(mesh);
        EXPECT_EQ(report.refusedFaces, c.refused);
        EXPECT_EQ(report.facesWithoutCoordinates, c.withoutCoordinates);
        // A refused second face leaves two faces, so face 3 of the file sits at index 1 of the
        // mesh. The group must be resolved by the numbers of the file; by mesh index its 3 would
        // point past the list.
        EXPECT_EQ(mesh.CountFaces(), 3 - c.refused);
        // The third face of the file carries the group's material whatever became of the second.
        CqdFace* last = mesh.GetFace(mesh.CountFaces() - 1);
        EXPECT_TRUE(last->HasMaterialId(4));
    }
}

// Ranges make large faces from short text; such faces and fans read whole, and a corner named
// again far from its first place is still found.
TEST(CqdMeshDocument, LargeFacesAndFansReadWhole) {
    constexpr int kCorners = 20000;
    // kCorners points on the unit circle, then its centre.
    std::string points;
    for (int i = 0; i < kCorners; ++i) {
        const double turn = 6.283185307179586 * i / kCorners;
        // to_string keeps six decimals. Neighbouring points are about 0.000314 apart, so they
        // remain distinct after rounding.
        points += "<V x=\"" + std::to_string(std::cos(turn)) + "\" y=\"" + std::to_string(std::sin(turn)) + "\"/>";
    }
    points += "<V/>";
    std::string fan;
    // Each triangle joins the centre, which is vertex 20001, to two successive points of the
    // circle. The last point is not joined to the first, so there are 19999 triangles and the fan
    // stays open.
    for (int i = 2; i <= kCorners; ++i)
        fan +=
            "<F v=\"" + std::to_string(kCorners + 1) + " " + std::to_string(i - 1) + " " + std::to_string(i) + "\"/>";
    const std::string all = std::to_string(kCorners);
    // The single face has as many edges as corners. The fan has 20000 spokes and 19999 rim edges,
    // 39999 in all. In the refused rows the edge count is 0: a refused face must not leave edges
    // behind, however late in its list the repeated corner comes.
    const struct {
        const char* name;
        std::string faces;
        int faceCount, refused, edgeCount;
    } cases[] = {
        {"one face over a range", "<F v=\"1-" + all + "\"/>", 1, 0, kCorners},
        {"a range whose first corner comes again at its end", "<F v=\"1-" + all + " 1\"/>", 0, 1, 0},
        {"a range with a corner named again in its middle", "<F v=\"1-" + all + " 9999\"/>", 0, 1, 0},
        {"an open fan about the centre", fan, kCorners - 1, 0, 2 * kCorners - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        CqdMeshReadReport report;
        ASSERT_TRUE(Read("<MESH>" + points + c.faces + "</MESH>", mesh, 0, &report)) << report.error;
        EXPECT_EQ(mesh.CountFaces(), c.faceCount);
        EXPECT_EQ(report.refusedFaces, c.refused);
        EXPECT_EQ(mesh.CountEdges(), c.edgeCount);
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

TEST(CqdMeshDocument, BadNumbersRefuseTheWholeElement) {
    const char* kTriangle = "<V/><V x=\"1\"/><V y=\"1\"/><TC/>";
    // The counts in the messages come from the common start, three vertices and one texture
    // coordinate, so a further V is vertex 4 and a further TC is coordinate 2. For the range 1-5
    // the message names its end, not the first number past the list. Material ids are checked
    // after the offset is added: 16777200 fits in 24 bits, but 16777300 does not.
    const struct {
        const char* name;
        const char* content;
        std::int32_t offset;
        const char* message;
    } cases[] = {
        {"vertex number 0", "<F v=\"0 1 2\"/>", 0, "names vertex 0 of 3"},
        {"a range running past the list", "<F v=\"1-5\"/>", 0, "names vertex 5 of 3"},
        {"vertex number past the list", "<F v=\"1 2 4\"/>", 0, "names vertex 4 of 3"},
        {"huge vertex number", "<F v=\"1 2 2147483647\"/>", 0, "names vertex 2147483647"},
        {"texture number past the list", "<F v=\"1 2 3\" t=\"1 1 2\"/>", 0, "texture coordinate 2 of 1"},
        {"vertex not a number", "<V x=\"nan\"/><F v=\"1 2 3\"/>", 0, "vertex 4 is not a finite point"},
        {"vertex at infinity", "<V z=\"1e400\"/>", 0, "not a finite point"},
        {"texture coordinate not a number", "<TC u=\"nan\"/>", 0, "texture coordinate 2 is not finite"},
        {"sharp edge past the list", "<F v=\"1 2 3\"/><SE v=\"1 9\"/>", 0, "sharp edge 1 names vertex 9"},
        {"group naming face 0", "<F v=\"1 2 3\"/><MG m=\"1\" f=\"0\"/>", 0, "names face 0 of 1"},
        {"group naming a face past the list", "<F v=\"1 2 3\"/><MG m=\"1\" f=\"2\"/>", 0, "names face 2 of 1"},
        {"material id beyond 24 bits", "<MG m=\"16777216\"/>", 0, "names material 16777216"},
        {"material id beyond 24 bits with the offset", "<MG m=\"16777200\"/>", 100, "names material 16777300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the mesh exists and compared while it is still alive. The refused read
        // itself must therefore have given back the records it took; leaving that to the mesh's
        // destructor would fail the check.
        const std::size_t before = PooledRecordsInUse();
        CqdTopoMesh mesh;
        CqdMeshReadReport report;
        EXPECT_FALSE(Read(std::string("<MESH>") + kTriangle + c.content + "</MESH>", mesh, c.offset, &report));
        EXPECT_NE(report.error.find(c.message), std::string::npos) << report.error;
        EXPECT_EQ(mesh.CountVertices(), 0);
        EXPECT_EQ(mesh.CountUVs(), 0);
        EXPECT_EQ(PooledRecordsInUse(), before);
    }
    CqdTopoMesh mesh;
    // A null element is turned down by a false result in both directions, and the reader must also
    // manage without a report.
    EXPECT_FALSE(ReadMeshFromDocument(mesh, nullptr, 0));
    EXPECT_FALSE(WriteMeshToDocument(mesh, nullptr, 0));
}

TEST(CqdMeshDocument, SharpEdgesAreWrittenAsPairs) {
    CqdTopoMesh cube;
    MeshBuilder b(cube);
    BuildCube(b);
    // The faces of a cube meet at 90 degrees, just above the limit of 89, so all 12 edges become
    // sharp.
    for (CqdEdge* e : cube.Edges()) e->SetSharpByAngle(89);
    const std::string text = Written(cube);
    // Writing makes one SE element of two vertices for each sharp edge and does not join edges
    // into longer lines, although reading accepts those as well.
    EXPECT_EQ(Occurrences(text, "<SE v="), 12u) << text;
    CqdTopoMesh read;
    ASSERT_TRUE(Read(text, read));
    EXPECT_TRUE(std::all_of(read.Edges().begin(), read.Edges().end(), [](CqdEdge* e) { return e->sharp; }));
    // all_of is also true for an empty list, so the check above would pass on a mesh without
    // edges. Equal text makes sure that the edges and their marks really came back.
    EXPECT_EQ(Written(read), text);
}

}  // namespace
