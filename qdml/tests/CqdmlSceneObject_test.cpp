// Scene objects ("SOBJ") and their transforms ("XF" with its eight components).
#include "qdml/CqdmlSceneObject.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/CqdmlProject.h"
#include "qdml/CqdmlTransform.h"
#include "qdml/tests/QdmlTestSupport.h"

// Coordinates are left out when they equal the default, which is 1 for scaling and 0 for the other
// components, so a scaling of 1, 2, 1 writes just y="2". A component with nothing to write
// vanishes, and so does a transform left empty by that, but a kept attribute or an unknown child
// holds the transform in place. The parent of a dropped transform is still written with separate
// start and end tags. A negative zero counts as 0.
TEST(CqdmlSceneObject, ReadAndWriteRules) {
    const QdmlRewriteCase cases[] = {
        {"unnamed scene object", "<SOBJ n=\"\"/>", "<SOBJ/>\n"},
        {"transform without components is left out", "<SOBJ n=\"a\"><XF/></SOBJ>", "<SOBJ n=\"a\">\n</SOBJ>\n"},
        {"transform of default components is left out",
         "<SOBJ><XF><T/><R x=\"0\"/><S x=\"1\" y=\"1\" z=\"1\"/><RP/><RPC/><RA/><SP/><SPC z=\"-0\"/></XF></SOBJ>",
         "<SOBJ>\n</SOBJ>\n"},
        {"scaling writes only what differs from 1", "<XF><S x=\"1\" y=\"2\" z=\"1\"/></XF>",
         "<XF>\n<S y=\"2\"/>\n</XF>\n"},
        {"pivot writes only what differs from 0", "<XF><RP x=\"0\" y=\"0\" z=\"3.5\"/><RA x=\"90\"/></XF>",
         "<XF>\n<RP z=\"3.5\"/>\n<RA x=\"90\"/>\n</XF>\n"},
        {"components in child order", "<XF><SPC y=\"1\"/><T x=\"1\"/><SP x=\"2\"/><RPC z=\"4\"/></XF>",
         "<XF>\n<SPC y=\"1\"/>\n<T x=\"1\"/>\n<SP x=\"2\"/>\n<RPC z=\"4\"/>\n</XF>\n"},
        {"a default transform with a kept attribute stays", "<XF id=\"t\"><T/></XF>", "<XF id=\"t\">\n</XF>\n"},
        {"a second non-default component keeps the transform", "<XF><T/><T x=\"5\"/></XF>",
         "<XF>\n<T x=\"5\"/>\n</XF>\n"},
        {"an unknown child keeps the transform", "<XF><PIVOT/></XF>", "<XF>\n<PIVOT/>\n</XF>\n"},
        {"value elements and other children keep their place",
         "<SOBJ n=\"room\"><VCLR n=\"c\"/><XF><T x=\"1\"/></XF><SOBJ n=\"lamp\"/></SOBJ>",
         "<SOBJ n=\"room\">\n<VCLR n=\"c\" r=\"0\" g=\"0\" b=\"0\"/>\n<XF>\n<T x=\"1\"/>\n</XF>\n<SOBJ "
         "n=\"lamp\"/>\n</SOBJ>\n"},
    };
    QdmlExpectRewrites(cases);
}

// The input repeats several elements on purpose: getters for a single child return the first one,
// and scene object lists count direct children only.
TEST(CqdmlSceneObject, TypedGetters) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<QDML><SOBJ n=\"room\"><XF><R x=\"90\"/><R x=\"1\"/><S z=\"3\"/></XF><XF/><MESH m=\"2\"/>"
                      "<MESH/><SOBJ n=\"a\"><SOBJ n=\"b\"/></SOBJ><SOBJ n=\"c\"/></SOBJ></QDML>",
                      document));
    const CqdmlProject* project = document.GetProject();
    ASSERT_EQ(project->GetSceneObjectCount(), 1u);
    const CqdmlSceneObject* room = project->GetSceneObject(0);
    EXPECT_EQ(room->GetName(), "room");
    const CqdmlTransform* transform = room->GetTransform();
    ASSERT_NE(transform, nullptr);
    ASSERT_NE(transform->GetRotation(), nullptr);
    // The second rotation, with x at 1, is passed over.
    EXPECT_EQ(transform->GetRotation()->GetX(), 90.0);
    // A missing component is null rather than a default one, so callers must check before using
    // it.
    EXPECT_EQ(transform->GetTranslation(), nullptr);
    ASSERT_NE(transform->GetScaling(), nullptr);
    // The file sets only z, so x falls back to the scaling default of 1.
    EXPECT_EQ(transform->GetScaling()->GetX(), 1.0);
    EXPECT_EQ(transform->GetScaling()->GetZ(), 3.0);
    EXPECT_EQ(transform->GetRotationPivot(), nullptr);
    ASSERT_NE(room->GetMesh(), nullptr);
    EXPECT_EQ(room->GetMesh()->GetM(), 2u);
    // Objects a and c count here; b belongs to a and is reached through it below.
    ASSERT_EQ(room->GetSceneObjectCount(), 2u);
    EXPECT_EQ(room->GetSceneObject(0)->GetSceneObject(0)->GetName(), "b");
    EXPECT_EQ(room->GetSceneObject(1)->GetName(), "c");
    EXPECT_THROW(room->GetSceneObject(2), std::out_of_range);
}

// Each creator adds a component and returns it for setting. The values 1 to 8 are all different
// and none equals its component's default, so a swapped or dropped component shows in the text.
TEST(CqdmlTransform, EveryComponentThroughItsCreator) {
    CqdmlTransform transform;
    // With no components there is nothing to write, not even an empty element.
    EXPECT_EQ(QdmlWriteElement(transform), "");
    transform.NewTranslation()->SetX(1);
    transform.NewRotation()->SetY(2);
    transform.NewScaling()->SetZ(3);
    // The scaling pivot is created before the rotation pivot to show that components are written
    // in the order of creation.
    transform.NewScalingPivot()->SetX(4);
    transform.NewScalingCompensation()->SetY(5);
    transform.NewRotationPivot()->SetZ(6);
    transform.NewRotationCompensation()->SetX(7);
    transform.NewRotationAxis()->SetY(8);
    EXPECT_EQ(QdmlWriteElement(transform),
              "<XF>\n<T x=\"1\"/>\n<R y=\"2\"/>\n<S z=\"3\"/>\n<SP x=\"4\"/>\n<SPC y=\"5\"/>\n<RP z=\"6\"/>\n"
              "<RPC x=\"7\"/>\n<RA y=\"8\"/>\n</XF>\n");
    // These getters must find the same components that the creators made.
    EXPECT_EQ(transform.GetScalingCompensation()->GetY(), 5.0);
    EXPECT_EQ(transform.GetRotationAxis()->GetY(), 8.0);
}
