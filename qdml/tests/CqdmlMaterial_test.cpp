// Materials ("MTL") with a colour ("C") or a texture map ("MAP") as content.
#include "qdml/CqdmlMaterial.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlColor.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlSceneObject.h"
#include "qdml/tests/QdmlTestSupport.h"

TEST(CqdmlMaterial, ReadAndWriteRules) {
    // A material drops id 0, an empty name and opacity 1, but a map writes "img" even when it is
    // empty. Shot lists keep the order given, and a range is written out as its first number
    // followed by the rest from the top down, so "1-3" becomes "1 3 2". Colours or maps that are
    // not the material's content are still written in place.
    const QdmlRewriteCase cases[] = {
        {"material at defaults keeps its tag", "<MTL i=\"0\" n=\"\" a=\"1\"/>", "<MTL/>\n"},
        {"opacity other than 1", "<MTL a=\"0.25\"/>", "<MTL a=\"0.25\"/>\n"},
        {"map writes its image always", "<MAP/>", "<MAP img=\"\"/>\n"},
        {"map keeps the order of its shots", "<MAP sl=\"3 1 2\" img=\"t.png\"/>",
         "<MAP img=\"t.png\" sl=\"3 1 2\"/>\n"},
        {"map expands a range", "<MAP img=\"t.png\" sl=\"1-3\"/>", "<MAP img=\"t.png\" sl=\"1 3 2\"/>\n"},
        {"both content children are written", "<MTL n=\"wall\"><C r=\"1\"/><MAP img=\"t.png\"/><C r=\"2\"/></MTL>",
         "<MTL n=\"wall\">\n<C r=\"1\" g=\"0\" b=\"0\"/>\n<MAP img=\"t.png\"/>\n<C r=\"2\" g=\"0\" "
         "b=\"0\"/>\n</MTL>\n"},
    };
    QdmlExpectRewrites(cases);
}

// Order in the file decides the content: whichever of "C" and "MAP" comes first sets the kind, 0
// for a colour, 1 for a map and 2 when there is neither. Later ones, of the same or the other
// kind, change nothing.
TEST(CqdmlMaterial, FirstContentWins) {
    struct Case {
        const char* name;
        const char* xml;
        int kind;
        int red;  // of the colour content, when there is one
    };
    const Case cases[] = {
        {"colour then map", "<MTL><C r=\"5\"/><MAP/></MTL>", 0, 5},
        {"map then colour", "<MTL><MAP/><C r=\"5\"/></MTL>", 1, -1},
        {"two colours", "<MTL><C r=\"5\"/><C r=\"6\"/></MTL>", 0, 5},
        {"no content", "<MTL><X/></MTL>", 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CqdmlDocument document;
        ASSERT_TRUE(QdmlParseText(c.xml, document));
        const auto* material = static_cast<const CqdmlMaterial*>(document.GetRootElement());
        EXPECT_EQ(material->GetContentKind(), c.kind);
        // Exactly the getter matching the kind may give an object; with kind 2 both must be null.
        EXPECT_EQ(material->GetColor() != nullptr, c.kind == 0);
        EXPECT_EQ(material->GetTextureMap() != nullptr, c.kind == 1);
        // Rows without a colour content carry -1 here, which also keeps the null from GetColor
        // from being followed.
        if (c.red >= 0) {
            EXPECT_EQ(material->GetColor()->GetRed(), c.red);
        }
    }
}

// The material is reachable through the project's list and through its id, and both give the same
// object. Its shot list "3 4" has indices 0 and 1, so index 2 throws.
TEST(CqdmlMaterial, RegistryAndMapUnderOtherParents) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><MTL i=\"9\" n=\"photo\" a=\"0.5\"><MAP img=\"p.png\" sl=\"3 4\"/></MTL>"
                      "<SOBJ><MAP img=\"q.png\"/></SOBJ></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetMaterialCount(), 1u);
    const CqdmlMaterial* material = project->GetMaterial(0);
    EXPECT_EQ(document.FindMaterial(9), material);
    EXPECT_EQ(material->GetName(), "photo");
    EXPECT_EQ(material->GetAlpha(), 0.5);
    const CqdmlTextureMap* map = material->GetTextureMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetImage(), "p.png");
    ASSERT_EQ(map->GetShotIdCount(), 2u);
    EXPECT_EQ(map->GetShotId(1), 4);
    EXPECT_THROW(map->GetShotId(2), std::out_of_range);
    // Under a scene object the map still gets its own class, but it is only a plain child there
    // and belongs to no material.
    EXPECT_NE(dynamic_cast<const CqdmlTextureMap*>(project->GetSceneObject(0)->GetChild(0)), nullptr);
}
