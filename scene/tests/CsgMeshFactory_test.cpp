// The mesh factory that project databases use for the MESH elements of project files.
#include "scene/CsgMeshFactory.h"

#include <gtest/gtest.h>

#include "project/CqdDatabase.h"
#include "qdml/CqdmlDocument.h"
#include "qdml/CqdmlMesh.h"
#include "qdml/tests/QdmlTestSupport.h"
#include "scene/CqdFace.h"
#include "scene/CsgMesh.h"

namespace {

TEST(CsgMeshFactory, DatabasesBuildMeshNodesThroughIt) {
    CqdmlDocument document;
    ASSERT_TRUE(
        QdmlParseText("<MESH><V/><V x=\"1\"/><V y=\"1\"/><F v=\"1 2 3\"/><MG m=\"2\" f=\"1\"/></MESH>", document));
    const auto& element = *static_cast<const CqdmlMesh*>(document.GetRootElement());
    // The database makes mesh nodes through the registered factory, so this has to come before
    // CreateMesh.
    CsgRegisterMeshFactory();
    CqdDatabase database;
    std::unique_ptr<CqdEntity> made = database.CreateMesh(element, 10);
    auto* mesh = dynamic_cast<CsgMesh*>(made.get());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetTopoMesh().CountFaces(), 1);
    // The second argument of CreateMesh is added to the material ids of the element: 10 + 2 is 12.
    EXPECT_TRUE(mesh->GetTopoMesh().GetFace(0)->HasMaterialId(12));

    CqdmlDocument bad;
    // The text is well formed, but the face names vertices 2 and 3 of 1. The factory answers null
    // instead of a partly filled mesh.
    ASSERT_TRUE(QdmlParseText("<MESH><V/><F v=\"1 2 3\"/></MESH>", bad));
    EXPECT_EQ(database.CreateMesh(*static_cast<const CqdmlMesh*>(bad.GetRootElement()), 0), nullptr);
}

}  // namespace
