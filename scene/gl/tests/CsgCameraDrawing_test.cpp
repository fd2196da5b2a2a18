// Cameras and materials drawn in a GL view: camera bodies seen and picked from another camera,
// image planes in their picture's colours, and file textures through the port's registry.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "image/CqdImage.h"
#include "image/PNGLoader.h"
#include "image/tests/ImageTestSupport.h"
#include "scene/CqdFace.h"
#include "scene/CsgMaterial.h"
#include "scene/CsgMesh.h"
#include "scene/CsgTexture.h"
#include "scene/gl/tests/SceneGLTest.h"
#include "toolkit/CqdglListSpace.h"
#include "toolkit/wx/CqxGLView.h"

namespace {

using guitest::Pixel;
using Vect = CqdVect3<double>;

// Checks cameras and file textures by rendering a view and reading its pixels back. Of the
// fixture's two cameras, other is the one drawn and picked, while the inherited camera does the
// looking. A test stores a scene function in the view and each Render runs it, so a flag changed
// between two renders shows in the next picture. Picks and projections go through the inherited
// context, which looks through the viewing camera.
class Cameras : public scenetest::SceneView {
protected:
    // Another camera at the origin, seen from the viewing camera at (0, 0, 10).
    CsgCamera other;
    CsgCameraMaterial body;
    CsgSelectionMaterial selection;

    // A new camera stands at (0, 0, 10), which is the viewing camera's place too, so this one has
    // to be moved to come into view.
    Cameras() { other.GetTransform().SetTranslation({0, 0, 0}); }

    // Adds each comparison as 0 or 1. The selection colour, with red 255, passes the threshold of
    // 128 just as the body's own colour does.
    int LitPixels() const {
        int lit = 0;
        for (int y = 0; y < view->pictureHeight; ++y)
            for (int x = 0; x < view->pictureWidth; ++x) lit += view->At(x, y).r > 128;
        return lit;
    }
    // The stored function holds the material by reference, so the material must live until the
    // last Render. The fixture's members do.
    void Show(CsgMaterial& material) {
        view->scene = [&] {
            BeginFrame();
            DrawWith(other, material);
            DrawWith(camera, material);
        };
    }
};

TEST_F(Cameras, ABodyIsDrawnInItsMaterialsStateAndNeverByItsOwnContext) {
    scenetest::LookAtOrigin(camera, {0.5, 0.7, 3});
    ASSERT_TRUE(view->Attached());
    Show(body);
    ASSERT_TRUE(view->Render());
    EXPECT_GT(LitPixels(), 50) << "the other camera's body; the viewing camera draws nothing";

    // The scene function still draws with the body material, so the flag alone empties the
    // picture. Switching to the selection material brings the camera back.
    other.SetSelected(true);
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(LitPixels(), 0) << "a selected camera is drawn by the selection";
    Show(selection);
    ASSERT_TRUE(view->Render());
    EXPECT_GT(LitPixels(), 50);
    // This is a corner of the body's larger box. The search over 3 x 3 pixels allows for a line
    // that lands one pixel beside the projected point.
    const CqdPoint centre = context.ProjectToPixel({0.1, 0.25, 0.5, 1});
    bool selectionColour = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            selectionColour |= view->At(centre.x + dx, centre.y + dy) == (Pixel{255, 128, 64});
    EXPECT_TRUE(selectionColour);
}

TEST_F(Cameras, ABodyIsPickedWhereItIsDrawn) {
    scenetest::LookAtOrigin(camera, {0.5, 0.7, 3});
    ASSERT_TRUE(Current());
    // A corner of the body's larger box.
    const CqdPoint corner = context.ProjectToPixel({0.1, 0.25, 0.5, 1});
    // The nines are a sentinel that shows whether a pick wrote to the vector.
    Vect hit{9, 9, 9};
    EXPECT_TRUE(other.PickAt(corner, context, hit, 0, nullptr));
    EXPECT_EQ(hit, (Vect{9, 9, 9})) << "no hit point is written";
    EXPECT_FALSE(other.PickAt(CqdPoint(3, 3), context, hit, 0, nullptr));
    EXPECT_FALSE(camera.PickAt(CqdPoint(64, 64), context, hit, 0, nullptr)) << "the context's own camera";

    CqdCollection<std::int32_t> hits;
    const CqdPoint origin = context.ProjectToPixel({0, 0, 0, 1});
    const CqdRect around(origin.x - 2, origin.y - 2, origin.x + 2, origin.y + 2);
    EXPECT_TRUE(other.SelectInRect(around, context, 0, hits));
    EXPECT_FALSE(other.SelectInRect(CqdRect(0, 0, 10, 10), context, 0, hits));

    // An image-plane camera counts only while shown with its image.
    other.SetHasImage(true);
    // Corner and rectangle are the ones that hit above, so only the image flags can change the
    // answer.
    EXPECT_FALSE(other.PickAt(corner, context, hit, 0, nullptr));
    EXPECT_FALSE(other.SelectInRect(around, context, 0, hits));
    other.SetShownWithImage(true);
    EXPECT_TRUE(other.PickAt(corner, context, hit, 0, nullptr));
}

TEST_F(Cameras, AnImagePlaneShowsItsPictureInItsColours) {
    // A picture whose left half is red and right half blue, in front of the other camera, which
    // looks the way the viewing camera does.
    ScratchDir dir;
    CqdImageRGB8 picture(8, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<CqdColor*>(picture.rows[y])[x] = x < 4 ? CqdColor(255, 0, 0) : CqdColor(0, 0, 255);
    const std::string file = dir / "plane.png";
    ASSERT_TRUE(CqdPNGSaver().Save(picture, file));
    // The camera looks down -z, so from z = 2 an image distance of 4 puts the plane at 2 - 4 = -2.
    other.GetTransform().SetTranslation({0, 0, 2});
    other.SetImageDistance(4);
    ASSERT_TRUE(Current());
    EXPECT_TRUE(other.SetImage(CqdString(file), -2, 2, -1, 1, 77, context));
    other.SetShownWithImage(true);
    // DrawImagePlane is called directly and not through Draw, so the scene function has to put the
    // camera's matrix on the stack itself.
    view->scene = [&] {
        BeginFrame();
        glPushMatrix();
        glMultMatrixd(other.GetWorldMatrix().Data());
        other.DrawImagePlane(context);
        glPopMatrix();
    };
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(other.GetImageWidth(), 8);
    // The plane spans x from -2 to 2 at z = -2: the picture's left half on the left.
    const CqdPoint left = context.ProjectToPixel({-1, 0, -2, 1});
    // x = -1 and x = 1 are the middles of the two halves, two texels from the seam, so filtering
    // between neighbouring texels cannot mix red and blue.
    const CqdPoint right = context.ProjectToPixel({1, 0, -2, 1});
    EXPECT_EQ(view->At(left.x, left.y), (Pixel{255, 0, 0}));
    EXPECT_EQ(view->At(right.x, right.y), (Pixel{0, 0, 255}));

    // A new image lets go of the old texture.
    EXPECT_NE(view->GetTexture(77), 0u);
    // SetImage returns true even though no such file was written. The failure shows only in the
    // missing texture after the render.
    EXPECT_TRUE(other.SetImage(CqdString(dir / "none.png"), -2, 2, -1, 1, 78, context));
    EXPECT_EQ(view->GetTexture(77), 0u);
    ASSERT_TRUE(view->Render());
    EXPECT_EQ(view->GetTexture(78), 0u) << "an unreadable picture makes no texture";
}

TEST_F(Cameras, AFileTextureIsMadeOnceInThePortAndReleasedByItsUses) {
    CsgMesh quad;
    quad.BuildUnitBox(quad.GetTopoMesh());
    CsgTexturableColorMaterial material;
    material.SetElementId(3);
    for (CqdFace* f : quad.GetTopoMesh().Faces()) f->AddMaterial(material);
    CsgFileTexture texture;
    auto image = std::make_unique<CsgFileTexture::Image>(4, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) reinterpret_cast<CqdColor*>(image->rows[y])[x] = CqdColor(0, 200, 0);
    texture.SetImage(std::move(image));
    material.SetTexture(&texture);

    ASSERT_TRUE(view->Attached());
    view->scene = [&] {
        BeginFrame();
        // Lighting is switched off after Apply, so the pixel is the plain product of white and the
        // texture: 255 x 200 / 255 = 200 in green.
        material.Apply(context);
        glDisable(GL_LIGHTING);
        quad.Draw(context, &material);
        material.Restore(context);
    };
    // Rendered twice on purpose: the reference count of 1 below shows that the second frame took
    // no further reference.
    ASSERT_TRUE(view->Render());
    ASSERT_TRUE(view->Render());
    // The texture's element id is its key in the view's registry.
    const auto key = std::uint32_t(texture.GetElementId());
    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_NE(view->GetTexture(key), 0u);
    EXPECT_EQ(view->GetGLListSpace()->GetTextureRecords().at(key).refCount, 1u) << "made once";
    // The texture modulates the material's white.
    EXPECT_EQ(view->At(64, 64), (Pixel{0, 200, 0}));
    // The first call gives up the single reference, and the second finds nothing left to release.
    EXPECT_TRUE(texture.ReleaseTexture(context));
    EXPECT_FALSE(texture.ReleaseTexture(context));
}

}  // namespace
