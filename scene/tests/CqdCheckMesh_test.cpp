// The invariant checker must see each kind of damage, or the tests that end with it prove
// nothing.
#include "scene/CqdCheckMesh.h"

#include <gtest/gtest.h>

#include <functional>

#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdHalfEdge.h"
#include "scene/CqdMeshAdjacency.h"
#include "scene/CqdVertex.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

// Each case starts from a sound two-triangle mesh, breaks one link or list by hand and expects
// CheckMesh to return false with a message that contains the case's text. The damage closure hands
// back an undo closure that captured the old values. It runs while the mesh and its builder are
// still alive, and the closing check proves that it put everything back.
TEST(CheckMesh, FindsEachKindOfDamage) {
    struct Case {
        const char* name;
        std::function<std::function<void()>(CqdTopoMesh&, MeshBuilder&)> damage;
        const char* problem;
    };
    // Each damage returns how to undo it, so that the mesh can be destroyed cleanly.
    const Case cases[] = {
        {"a vertex listed twice",
         [](CqdTopoMesh& m, MeshBuilder& b) {
             m.AddVertex(b[0]);
             return [&m] { m.UnlistVertex(m.GetVertex(m.CountVertices() - 1)); };
         },
         "listed twice"},
        {"a broken twin link",
         [](CqdTopoMesh&, MeshBuilder& b) {
             CqdHalfEdge* h = FindEdge(b[0], b[1])->GetFirstHalfEdge();
             CqdHalfEdge* twin = h->GetTwin();
             // Seen from h the round trip still holds, since its twin's twin is h. It fails only
             // from the old twin, whose partner no longer points back.
             h->SetTwin(h);
             return [h, twin] { h->SetTwin(twin); };
         },
         "twin"},
        {"a ring that skips a side",
         [](CqdTopoMesh& m, MeshBuilder&) {
             CqdHalfEdge* h = m.GetFace(0)->GetFirstHalfEdge();
             CqdHalfEdge* next = h->GetNext();
             // In a triangle this makes h point at the side before it, which is not the side that
             // names h as its predecessor.
             h->SetNext(next->GetNext());
             return [h, next] { h->SetNext(next); };
         },
         "inverse"},
        {"a free side with ring links",
         [](CqdTopoMesh& m, MeshBuilder& b) {
             CqdEdge* rim = FindEdge(b[0], b[1]);
             // Only one face uses this edge, so one of its half-edges has no face. Which one
             // depends on the direction the edge was made in.
             CqdHalfEdge* free =
                 rim->GetFirstHalfEdge()->GetFace() ? rim->GetSecondHalfEdge() : rim->GetFirstHalfEdge();
             free->SetNext(m.GetFace(0)->GetFirstHalfEdge());
             return [free] { free->SetNext(nullptr); };
         },
         "free side"},
        {"a half-edge missing from its vertex's list",
         [](CqdTopoMesh&, MeshBuilder& b) {
             CqdHalfEdge* h = b[2]->GetIncoming().GetAt(0);
             b[2]->RemoveIncoming(h);
             return [&b, h] { b[2]->AddIncoming(h); };
         },
         "listed 0 times"},
        {"a first half-edge from elsewhere",
         [](CqdTopoMesh&, MeshBuilder& b) {
             CqdHalfEdge* first = b[1]->GetFirstHalfEdge();
             // The borrowed half-edge is a real one, but it ends at b[0] and so is not among those
             // coming in to b[1].
             b[1]->SetFirstHalfEdge(b[0]->GetFirstHalfEdge());
             return [&b, first] { b[1]->SetFirstHalfEdge(first); };
         },
         "first half-edge"},
        {"an unlisted face",
         [](CqdTopoMesh& m, MeshBuilder&) {
             CqdFace* f = m.GetFace(0);
             // Only the mesh's list loses the face; its ring still names it.
             m.UnlistFace(f);
             return [&m, f] { m.AddFace(f); };
         },
         "outside the mesh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqdTopoMesh mesh;
        MeshBuilder b(mesh);
        BuildTwoTriangles(b);
        EXPECT_MESH_CONSISTENT(mesh);
        const auto undo = c.damage(mesh, b);
        std::string problem;
        EXPECT_FALSE(CheckMesh(mesh, &problem));
        // Matching the text shows that the intended rule fired and not another one.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        undo();
        EXPECT_MESH_CONSISTENT(mesh);
    }
}

}  // namespace
