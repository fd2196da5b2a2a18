// Mesh nodes drawn and picked in a GL view: a unit box in every shade and display mode against
// reference pictures, components picked by index, front faces, and pivots.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/CqdImage.h"
#include "image/CqdLoaderRegistry.h"
#include "image/PNGLoader.h"
#include "scene/CqdEdge.h"
#include "scene/CqdFace.h"
#include "scene/CqdTopoMesh.h"
#include "scene/CqdTopoMeshCreator.h"
#include "scene/CqdVertex.h"
#include "scene/CsgGroup.h"
#include "scene/CsgMaterial.h"
#include "scene/CsgMesh.h"
#include "scene/gl/tests/SceneGLTest.h"

namespace {

using guitest::Pixel;
using MeshDrawingVect = CqdVect3<double>;

// ---- Reference pictures

constexpr int kSize = 128;

// The view's last picture as an image (rows from the top).
std::unique_ptr<CqdImageRGB8> Picture(const guitest::GLTestView& view) {
    auto image = std::make_unique<CqdImageRGB8>(view.pictureWidth, view.pictureHeight, true);
    for (int y = 0; y < view.pictureHeight; ++y)
        for (int x = 0; x < view.pictureWidth; ++x) {
            // At counts y from the bottom: in a picture 128 high, image row 0 is read from y =
            // 127.
            const Pixel p = view.At(x, view.pictureHeight - 1 - y);
            reinterpret_cast<CqdColor*>(image->rows[y])[x] = CqdColor(p.r, p.g, p.b);
        }
    return image;
}

// Compares the picture with the reference picture of the name in tests/data. Rasterisers differ
// at edges: a few pixels may differ, the rest only slightly. (The pictures of two display modes
// differ in 2 per cent of their pixels or more.) With MV_WRITE_REFERENCE_IMAGES set,
// the picture becomes the reference instead.
testing::AssertionResult MatchesReference(const CqdImageRGB8& picture, const std::string& name) {
    const std::string path = std::string(MV_TEST_DATA_DIR) + "/" + name + ".png";
    // Being set is enough, even to an empty value. The test then passes without comparing
    // anything, so ordinary runs must leave the variable unset.
    if (std::getenv("MV_WRITE_REFERENCE_IMAGES")) {
        CqdPNGSaver saver;
        saver.compressionLevel = 9;
        if (!saver.Save(picture, path)) return testing::AssertionFailure() << "cannot write " << path;
        return testing::AssertionSuccess() << "wrote " << path;
    }
    std::unique_ptr<CqdImage> reference = CqdLoaderRegistry::Instance().Load(path);
    // The type has to be checked before the rows are read as CqdColor, and the size before both
    // pictures are walked with one pair of indices.
    if (!reference || reference->GetType() != ImageTypeRGB8 || reference->width != picture.width ||
        reference->height != picture.height)
        return testing::AssertionFailure()
               << "no usable reference picture " << path << " (run with MV_WRITE_REFERENCE_IMAGES=1 to make it)";
    int differing = 0, worst = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const CqdColor a = reinterpret_cast<const CqdColor*>(picture.rows[y])[x];
            const CqdColor b = reinterpret_cast<const CqdColor*>(reference->rows[y])[x];
            // A pixel counts by its worst channel: (200, 120, 60) against (180, 120, 90) differs
            // by 20, 0 and 30, so d is 30 and the pixel is over the limit of 24.
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            if (d > 24) ++differing;
            worst = std::max(worst, d);
        }
    // For 128 x 128 pixels this is 16384 / 200 = 81 after integer division, about half a per cent.
    // It has to stay well below the 2 per cent, some 327 pixels, that separate two display modes,
    // or a wrong mode could pass.
    const int allowed = picture.width * picture.height / 200;
    if (differing > allowed)
        return testing::AssertionFailure() << differing << " pixels differ from " << path << " (at most " << allowed
                                           << " may; largest difference " << worst << ")";
    return testing::AssertionSuccess();
}

// ---- A box in a lit scene

class BoxScene : public scenetest::SceneView {
protected:
    // Sets up a unit box around the origin with each face carrying the colour material. Drawing of
    // the selection is off in a new context, so it is turned on here for the tests that select
    // something.
    BoxScene() : SceneView(kSize) {
        context.SetDrawSelection(true);
        CqdTopoMesh& topo = box.GetTopoMesh();
        box.BuildUnitBox(topo);
        colour.SetElementId(5);
        colour.SetColor(CqdColor(200, 120, 60));
        for (CqdFace* f : topo.Faces()) f->AddMaterial(colour);
    }

    // GL transforms a light's position by the modelview matrix current at the call. Loading the
    // identity first therefore fixes the light to the camera, wherever it looks from, and the push
    // and pop keep the view matrix for the drawing that follows. GL_LIGHTING itself is not enabled
    // here.
    void Light() {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_NORMALIZE);
        glEnable(GL_LIGHT0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        // The last component, 0, makes this a direction and not a place.
        const GLfloat direction[4] = {0.3f, 0.5f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        glPopMatrix();
    }

    // Faces in their material, then wire outlines, then the selection, as a 3D view draws them.
    void DrawFrame() {
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.LoadMatrices();
        Light();
        // Each pass stands between its material's Apply and Restore, so that the state of one does
        // not carry over into the next.
        colour.Apply(context);
        box.Draw(context, &colour);
        colour.Restore(context);
        wire.Apply(context);
        // Set after Apply, so this is the colour current when the outlines are drawn.
        glColor3ub(230, 230, 230);
        box.Draw(context, &wire);
        wire.Restore(context);
        selection.Apply(context);
        box.Draw(context, &selection);
        selection.Restore(context);
    }

    CsgMesh box;
    CsgTexturableColorMaterial colour;
    CsgWireframeMaterial wire;
    CsgSelectionMaterial selection;
};

TEST_F(BoxScene, EveryShadeAndDisplayModeDrawsItsReferencePicture) {
    struct Case {
        const char* name;
        int shade;
        int display;
    };
    // Shade modes vary under the plain display and display modes under smooth shading, so each
    // picture differs from the plain smooth one in a single setting.
    const Case cases[] = {
        {"box_shade_wire", CsgDrawContext::kWire, CsgDrawContext::kPlain},
        {"box_shade_flat", CsgDrawContext::kFlat, CsgDrawContext::kPlain},
        {"box_shade_smooth", CsgDrawContext::kSmooth, CsgDrawContext::kPlain},
        {"box_display_vertices", CsgDrawContext::kSmooth, CsgDrawContext::kVertices},
        {"box_display_edges", CsgDrawContext::kSmooth, CsgDrawContext::kEdges},
        {"box_display_faces", CsgDrawContext::kSmooth, CsgDrawContext::kFaces},
        {"box_display_outline", CsgDrawContext::kSmooth, CsgDrawContext::kOutline},
        {"box_display_pivots", CsgDrawContext::kSmooth, CsgDrawContext::kPivots},
    };
    // The node and its front face are selected, and one vertex of the back; the pivot sits at a
    // corner of the box.
    box.SetSelected(true);
    // All selections are made before the loop, so the pictures show the same state and differ only
    // through the two modes.
    box.SetPivotSelected(true);
    box.GetTransform().SetRotationPivot({0.5, 0.5, 0.5});
    box.GetTopoMesh().SetFaceSelected(0, true);
    box.GetTopoMesh().SetVertexSelected(7, true);
    // From the right, above and in front, three faces are visible at once.
    scenetest::LookAtOrigin(camera, {2.2, 1.8, 3.0});
    ASSERT_TRUE(view->Attached());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context.SetShadeMode(c.shade);
        context.SetDisplayMode(c.display);
        view->scene = [&] { DrawFrame(); };
        ASSERT_TRUE(view->Render());
        // An expectation and not an assertion, so one mismatch does not keep the remaining modes
        // from being compared.
        EXPECT_TRUE(MatchesReference(*Picture(*view), c.name));
    }
}

TEST_F(BoxScene, WithoutMaterialEveryFaceIsSmoothWhateverTheShadeMode) {
    ASSERT_TRUE(view->Attached());
    // Renders the box in the given shade mode and returns the picture by value, so the first
    // result survives the next render.
    const auto draw = [&](int shade) {
        context.SetShadeMode(shade);
        view->scene = [&] {
            BeginFrame();
            Light();
            // With no material there is no Apply to prepare the state, so lighting and smooth
            // shading are set by hand.
            glEnable(GL_LIGHTING);
            glShadeModel(GL_SMOOTH);
            box.Draw(context, nullptr);
            glDisable(GL_LIGHTING);
        };
        EXPECT_TRUE(view->Render());
        return view->picture;
    };
    const std::vector<std::uint8_t> wire = draw(CsgDrawContext::kWire);
    // Both pictures come from the same renderer and scene, so they are compared byte for byte,
    // without a tolerance.
    EXPECT_EQ(draw(CsgDrawContext::kFlat), wire);
    // Two empty pictures would be equal as well, so this pixel shows that there was something to
    // compare.
    EXPECT_NE(view->At(64, 64), (Pixel{0, 0, 0})) << "the box is drawn";
}

TEST_F(BoxScene, AWireframeDrawsOnlyUnselectedComponentsInWireModeAndItsFacesOtherwise) {
    ASSERT_TRUE(view->Attached());
    scenetest::LookAtOrigin(camera, {2.2, 1.8, 3.0});
    // The faces now carry two materials, and this test draws only with the second.
    CsgWireframeMaterial wireFaces;
    wireFaces.SetElementId(9);
    for (CqdFace* f : box.GetTopoMesh().Faces()) f->AddMaterial(wireFaces);
    // The front face with its edges selected: wire mode leaves its edges out.
    box.GetTopoMesh().SetFaceSelected(0, true);
    const auto draw = [&](int shade) {
        context.SetShadeMode(shade);
        view->scene = [&] {
            BeginFrame();
            DrawWith(box, wireFaces);
        };
        return view->Render();
    };
    // Looks for pure white in the 3 x 3 pixels around a point's projection. The box has no
    // transform here, so its local points can be used as world points.
    const auto lit = [&](const MeshDrawingVect& p) {
        const CqdPoint at = context.ProjectToPixel({p.x, p.y, p.z, 1});
        bool any = false;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) any |= view->At(at.x + dx, at.y + dy) == (Pixel{255, 255, 255});
        return any;
    };
    // The first point is the middle of the top face, away from the box's edges. The second lies on
    // the edge shared with the selected front face, and the third on an edge the front face does
    // not have.
    const MeshDrawingVect topCentre{0, 0.5, 0}, frontTopEdge{0, 0.5, 0.5}, sideTopEdge{0.5, 0.5, 0};
    ASSERT_TRUE(draw(CsgDrawContext::kWire));
    EXPECT_FALSE(lit(topCentre)) << "no faces in wire mode";
    EXPECT_FALSE(lit(frontTopEdge)) << "a selected edge is left out";
    EXPECT_TRUE(lit(sideTopEdge)) << "an unselected edge is drawn";
    ASSERT_TRUE(draw(CsgDrawContext::kFlat));
    // The same point was dark in wire mode, so it is the shade mode that decides whether the faces
    // appear.
    EXPECT_TRUE(lit(topCentre)) << "flat faces carrying the material";
}

// ---- Picking

TEST_F(BoxScene, PickingTheThirdFaceGivesIndex2AndItsPointOnTheFace) {
    ASSERT_TRUE(Current());
    CqdTopoMesh& mesh = box.GetTopoMesh();
    // The faces, in list order: front, back, bottom, top, x end, x start. Look at the bottom.
    scenetest::LookAtOrigin(camera, {0.3, -6, 0.4});
    // The camera's x and z, 0.3 and 0.4, lie within the box's half size of 0.5, so the bottom is
    // the only face turned towards it.
    const MeshDrawingVect centroid = mesh.GetFace(2)->GetCentroid();
    const CqdPoint at = context.ProjectToPixel({centroid.x, centroid.y, centroid.z, 1});
    MeshDrawingVect hit{9, 9, 9};
    std::int32_t index = -1;
    ASSERT_TRUE(box.PickAt(at, context, hit, CsgTransformed::kPickFaces, &index));
    EXPECT_EQ(index, 2);
    // The hit lies on the face's plane to within rounding, but across the face it follows the
    // whole pixel. At a distance of 5.5 a pixel is 2 x 5.5 x 0.3259 / 128 = 0.028 wide, hence the
    // 0.05 below.
    EXPECT_NEAR(hit.y, -0.5, 1e-9) << "on the plane of the face";
    EXPECT_NEAR(hit.x, centroid.x, 0.05);
    EXPECT_NEAR(hit.z, centroid.z, 0.05);

    // The same pick with mode 4; and nothing to hit beside the box.
    index = -1;
    EXPECT_TRUE(box.PickAt(at, context, hit, CsgTransformed::kPickFacesToo, &index));
    EXPECT_EQ(index, 2);
    hit = {9, 9, 9};
    // Point and index were set before this call. A miss has to leave the nines in place.
    EXPECT_FALSE(box.PickAt(CqdPoint(2, 2), context, hit, CsgTransformed::kPickFaces, &index));
    EXPECT_EQ(hit, (MeshDrawingVect{9, 9, 9}));
    EXPECT_FALSE(box.PickAt(at, context, hit, 3, &index)) << "no such pick mode";
}

TEST_F(BoxScene, PickedVerticesAndEdgesAreInWorldCoordinates) {
    ASSERT_TRUE(Current());
    // Moves the box so that local and world coordinates differ by 0.5 in x. A hit reported in
    // local coordinates would fail below.
    box.GetTransform().SetTranslation({0.5, 0, 0});
    CqdTopoMesh& mesh = box.GetTopoMesh();
    const MeshDrawingVect corner = box.LocalToWorld(mesh.GetVertex(0)->GetPosition());
    MeshDrawingVect hit;
    std::int32_t index = -1;
    ASSERT_TRUE(box.PickAt(context.ProjectToPixel({corner.x, corner.y, corner.z, 1}), context, hit,
                           CsgTransformed::kPickVertices, &index));
    EXPECT_EQ(index, 0);
    // Compared exactly: a vertex hit is the vertex's own position and not a point on the ray
    // through the rounded pixel.
    EXPECT_EQ(hit, corner);

    CqdVertex *a = nullptr, *b = nullptr;
    mesh.GetEdge(0)->GetVertices(a, b);
    // The middle of the edge keeps the pick away from its end points.
    const MeshDrawingVect middle = box.LocalToWorld({(a->x + b->x) / 2, (a->y + b->y) / 2, (a->z + b->z) / 2});
    ASSERT_TRUE(box.PickAt(context.ProjectToPixel({middle.x, middle.y, middle.z, 1}), context, hit,
                           CsgTransformed::kPickEdges, &index));
    EXPECT_EQ(index, 0);
    // On the edge's line.
    EXPECT_NEAR(hit.y, middle.y, 0.05);
    EXPECT_NEAR(hit.z, middle.z, 0.05);
}

TEST_F(BoxScene, AnEdgeWithoutFacesIsPickedAtItsMiddlesPlane) {
    CsgMesh line;
    CqdTopoMeshCreator creator(line.GetTopoMesh());
    CqdVertex* a = creator.MakeVertex(-1, 0, 0);
    CqdVertex* b = creator.MakeVertex(1, 0, 0);
    auto* edge = new CqdEdge(a, b);
    line.GetTopoMesh().AddEdge(edge);
    ASSERT_TRUE(Current());
    // The edge has no face that could turn towards the camera, so the restriction to front faces
    // is lifted for this pick.
    context.SetFrontFacesOnly(false);
    MeshDrawingVect hit;
    std::int32_t index = -1;
    ASSERT_TRUE(line.PickAt(context.ProjectToPixel({0.5, 0, 0, 1}), context, hit, CsgTransformed::kPickEdges, &index));
    EXPECT_EQ(index, 0);
    // The click was at x = 0.5, yet the hit is at 0, the middle of -1 and 1: for such an edge the
    // position does not follow the cursor along it.
    EXPECT_NEAR(hit.x, 0.0, 1e-9) << "the middle's projection";
    EXPECT_NEAR(hit.y, 0.0, 1e-9);
}

TEST_F(BoxScene, BackFacesAreNeitherPickedNorLeftMarked) {
    ASSERT_TRUE(Current());
    CqdTopoMesh& mesh = box.GetTopoMesh();
    // From the front, the back face (index 1) lies behind the front one; the rectangle over the
    // whole box hits only faces that face the camera.
    CqdCollection<std::int32_t> hits;
    // The rectangle covers the whole view, so what limits the result is the direction of the faces
    // and not their place.
    ASSERT_TRUE(box.SelectInRect(CqdRect(0, 0, kSize, kSize), context, CsgTransformed::kPickFaces, hits));
    EXPECT_EQ(hits.Count(), 1);
    EXPECT_EQ(hits.GetAt(0), 0);
    // Picking marks front faces for its own use. Afterwards no face may still carry that mark, and
    // the picked face's mark equals the mesh's current stamp.
    for (const CqdFace* f : mesh.Faces()) EXPECT_NE(f->mark, CsgMesh::kFrontMark);
    EXPECT_EQ(mesh.GetFace(0)->mark, mesh.GetStamp());

    context.SetFrontFacesOnly(false);
    // SelectInRect appends, so without this the count below would be 1 + 6 = 7.
    hits.Clear();
    ASSERT_TRUE(box.SelectInRect(CqdRect(0, 0, kSize, kSize), context, CsgTransformed::kPickFaces, hits));
    EXPECT_EQ(hits.Count(), 6) << "every face, hidden ones too";
}

TEST_F(BoxScene, TwoHitsInARectangleAppendTwoIndicesInRecordOrder) {
    ASSERT_TRUE(Current());
    // Seen at 45 degrees from above, the front and the top both face the camera. With the camera
    // at x = 0, the two x ends do not.
    scenetest::LookAtOrigin(camera, {0, 6, 6});
    CqdCollection<std::int32_t> hits;
    // An entry made beforehand shows that the hits are added behind what is already there.
    hits.Append(42);
    ASSERT_TRUE(box.SelectInRect(CqdRect(0, 0, kSize, kSize), context, CsgTransformed::kPickFaces, hits));
    // The front and the top face, in the order they were named.
    EXPECT_EQ(std::vector<std::int32_t>(hits.begin(), hits.end()), (std::vector<std::int32_t>{42, 0, 3}));
}

TEST_F(BoxScene, FrontFacesAreFoundThroughTheTransformsAboveTheMesh) {
    // The group turns the box half round: the box's back face (index 1) faces the camera.
    CsgGroup turn;
    // Half a turn about y carries the back face from z = -0.5 to z = 0.5, the side nearest the
    // camera.
    turn.GetTransform().SetRotation({0, M_PI, 0});
    // Only the link upwards is set; the box is not added to the group's children. That is enough
    // because the pick starts at the box.
    box.SetParent(&turn);
    ASSERT_TRUE(Current());
    MeshDrawingVect hit;
    std::int32_t index = -1;
    ASSERT_TRUE(box.PickAt(CqdPoint(64, 64), context, hit, CsgTransformed::kPickFaces, &index));
    EXPECT_EQ(index, 1);
    // The hit is in world coordinates: in the box's own, this face lies at z = -0.5.
    EXPECT_NEAR(hit.z, 0.5, 1e-9);
    // The group is local to this test and is destroyed before the fixture's box, which must not
    // keep a pointer to it.
    box.SetParent(nullptr);
}

TEST_F(BoxScene, APivotIsPickedOnlyWithinThePickRadius) {
    ASSERT_TRUE(Current());
    box.GetTransform().SetRotationPivot({0.5, 0.5, 0.5});
    const CqdPoint pivot = context.ProjectToPixel({0.5, 0.5, 0.5, 1});
    MeshDrawingVect hit{9, 9, 9};
    // The distance is 5, equal to the radius, and the comparison is strict. One pixel nearer, the
    // same pick succeeds below.
    EXPECT_FALSE(box.PickAt(CqdPoint(pivot.x + 5, pivot.y), context, hit, CsgTransformed::kPickPivot, nullptr))
        << "exactly at the radius";
    EXPECT_EQ(hit, (MeshDrawingVect{9, 9, 9}));
    EXPECT_TRUE(box.PickAt(CqdPoint(pivot.x + 4, pivot.y), context, hit, CsgTransformed::kPickPivot, nullptr));
    // The hit point is the pivot itself, although the click was 4 pixels beside it.
    EXPECT_NEAR(hit.x, 0.5, 1e-12);
    EXPECT_NEAR(hit.z, 0.5, 1e-12);

    CqdCollection<std::int32_t> hits;
    // The rectangle starts exactly on the pivot's pixel, which counts as inside. Starting one
    // pixel further right leaves it out.
    EXPECT_TRUE(box.SelectInRect(CqdRect(pivot.x, pivot.y, pivot.x + 3, pivot.y + 3), context,
                                 CsgTransformed::kPickPivot, hits));
    EXPECT_FALSE(box.SelectInRect(CqdRect(pivot.x + 1, pivot.y, pivot.x + 3, pivot.y + 3), context,
                                  CsgTransformed::kPickPivot, hits));
    // A pivot has no component index, so success is told by the return value alone and the
    // collection stays empty.
    EXPECT_EQ(hits.Count(), 0);

    // A plain node picks only its pivot, and only in pick mode 7.
    CsgGroup node;
    node.GetTransform().SetRotationPivot({0.5, 0.5, 0.5});
    // A group is neither mesh nor camera, so the pick falls through to the pivot.
    EXPECT_TRUE(node.PickAt(pivot, context, hit, CsgTransformed::kPickPivot, nullptr));
    EXPECT_FALSE(node.PickAt(pivot, context, hit, CsgTransformed::kPickFaces, nullptr));
}

TEST_F(BoxScene, APlainNodeDrawsItsPivotOnlyInPivotMode) {
    ASSERT_TRUE(view->Attached());
    CsgTransformed node;
    // The rotation pivot keeps its default, so the marker is expected where the translation puts
    // the node.
    node.GetTransform().SetTranslation({0.3, 0.2, 0});
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        context.SetDisplayMode(mode);
        view->scene = [&] {
            BeginFrame();
            node.Draw(context, nullptr);
        };
        ASSERT_TRUE(view->Render());
        const CqdPoint at = context.ProjectToPixel({0.3, 0.2, 0, 1});
        // Comparing two truth values checks both directions: the pixel must stay black in the
        // other modes and must not be black in pivot mode.
        EXPECT_EQ(view->At(at.x, at.y) == (Pixel{0, 0, 0}), mode != CsgDrawContext::kPivots);
    }
}

}  // namespace
