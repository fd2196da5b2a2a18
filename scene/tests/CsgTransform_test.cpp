// Node transforms and the 4x4 matrix maths under them.
#include "scene/CsgTransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CqdRotation.h"
#include "scene/CsgBoundingBox.h"
#include "scene/CsgMatrix44.h"
#include "scene/tests/SceneTestSupport.h"

namespace {

using TransformVect = CqdVect3<double>;

// Exercises the matrix type, the node transform built on it, and the bounding box that a
// transform's matrix can move. The transform tests call setters in a chosen order and then look at
// mapped points or at the whole matrix, because the order matters: a pivot set before a turn or
// scale changes where points land, while one set afterwards is absorbed by a compensation offset.
// The expected values come from hand-worked points or from the composition rebuilt step by step.
// Each test builds its own objects, so none relies on another having run.
TEST(CsgMatrix44, ProductInverseAndAliasing) {
    CsgMatrix44 a = CsgMatrix44::FromMatrix33(RotationFromAnglesZYX(0.3, -0.2, 1.1), {1, 2, 3});
    a(0, 0) *= 2.0;
    // An entry in the last column makes w depend on y. For the vector v below, w becomes -2 * 0.25
    // + 1 = 0.5, so the w comparison tests more than a constant 1.
    a(1, 3) = 0.25;
    const CsgMatrix44 b = CsgMatrix44::FromMatrix33(RotationFromAnglesZYX(-0.7, 0.4, 0.1), {-4, 0, 5});
    CsgMatrix44 expected;
    CsgMatrix44::Multiply(expected, a, b);
    CsgMatrix44 left = a;
    // The output is also the left operand here, and the right operand further down. Multiply must
    // not overwrite an entry it still has to read.
    CsgMatrix44::Multiply(left, left, b);
    CsgMatrix44 right = b;
    CsgMatrix44::Multiply(right, a, right);
    EXPECT_TRUE(CsgMatrix44::Equals(left, expected));
    EXPECT_TRUE(CsgMatrix44::Equals(right, expected));
    ExpectNear(a * CsgMatrix44::Inverse(a), CsgMatrix44::Identity());
    ExpectNear(CsgMatrix44::Inverse(a) * a, CsgMatrix44::Identity());
    // Row vectors: A times B applies A first.
    const CsgVect4 v{1, -2, 3, 1};
    const CsgVect4 ab = (a * b).Transform(v), bThenA = b.Transform(a.Transform(v));
    EXPECT_NEAR(ab.x, bThenA.x, 1e-12);
    EXPECT_NEAR(ab.w, bThenA.w, 1e-12);
    // The translation is the last row.
    ExpectNear(b.TransformPoint({0, 0, 0}), {-4, 0, 5});
}

TEST(CsgMatrix44, SingularMatricesGiveAPartialInverseWithoutFailing) {
    CsgMatrix44 zero;
    // Only the diagonal is cleared, so this relies on a default-constructed matrix already having
    // zeros everywhere else.
    for (int i = 0; i < 4; ++i) zero(i, i) = 0.0;
    // With nothing to invert, the result is the identity, not NaNs or an error, so callers cannot
    // detect a singular matrix from a failed call.
    EXPECT_TRUE(CsgMatrix44::Equals(CsgMatrix44::Inverse(zero), CsgMatrix44::Identity()));
    CsgMatrix44 flat;
    flat(2, 2) = 0.0;
    const CsgMatrix44 partial = CsgMatrix44::Inverse(flat);
    // Only finiteness is required of the partial result; its values are not pinned down.
    EXPECT_TRUE(std::isfinite(partial(0, 0)) && std::isfinite(partial(2, 2)));
}

TEST(CsgTransform, NewAndResetTransformsAreTheIdentity) {
    CsgTransform t;
    EXPECT_TRUE(CsgMatrix44::Equals(t.GetMatrix(), CsgMatrix44::Identity()));
    t.SetTranslation({1, 2, 3});
    t.SetRotation({0.1, 0.2, 0.3});
    t.SetScalingPivot({1, 0, 0});
    t.SetScaling({2, 2, 2});
    t.Reset();
    EXPECT_TRUE(CsgMatrix44::Equals(t.GetMatrix(), CsgMatrix44::Identity()));
}

TEST(CsgTransform, PivotsMapAsTheyShould) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*setup)(CsgTransform&);
        TransformVect from;
        TransformVect to;
    } cases[] = {
        {"a quarter turn about z",
         [](CsgTransform& t) {
             t.SetRotation({0, 0, M_PI / 2});
         },
         {1, 0, 0},
         {0, 1, 0}},
        {"about a pivot set first: the pivot stays",
         [](CsgTransform& t) {
             t.SetRotationPivot({1, 0, 0});
             t.SetRotation({0, 0, M_PI / 2});
         },
         {1, 0, 0},
         {1, 0, 0}},
        {"about a pivot set first: a point beyond it turns",
         [](CsgTransform& t) {
             t.SetRotationPivot({1, 0, 0});
             // The offset from the pivot, (1, 0, 0), turns into (0, 1, 0); adding the pivot back
             // gives (1, 1, 0).
             t.SetRotation({0, 0, M_PI / 2});
         },
         {2, 0, 0},
         {1, 1, 0}},
        {"a pivot set after the rotation moves nothing",
         [](CsgTransform& t) {
             t.SetRotation({0, 0, M_PI / 2});
             // The point still turns about the origin, to (0, 2, 0). Without compensation for the
             // late pivot it would land on (1, 1, 0), as in the previous case.
             t.SetRotationPivot({1, 0, 0});
         },
         {2, 0, 0},
         {0, 2, 0}},
        {"scaling about its pivot: the pivot stays",
         [](CsgTransform& t) {
             t.SetScalingPivot({1, 1, 1});
             t.SetScaling({2, 2, 2});
         },
         {1, 1, 1},
         {1, 1, 1}},
        {"scaling about its pivot: the origin moves away",
         [](CsgTransform& t) {
             t.SetScalingPivot({1, 1, 1});
             // Per axis: (0 - 1) * 2 + 1 = -1.
             t.SetScaling({2, 2, 2});
         },
         {0, 0, 0},
         {-1, -1, -1}},
        {"translation comes last",
         [](CsgTransform& t) {
             t.SetScaling({3, 1, 1});
             t.SetTranslation({0, 0, 5});
         },
         {1, 1, 1},
         {3, 1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsgTransform t;
        c.setup(t);
        ExpectNear(t.TransformPoint(c.from), c.to);
        // The same pair read backwards checks the inverse, which works because no case scales an
        // axis to zero.
        ExpectNear(t.InverseTransformPoint(c.to), c.from);
    }
}

TEST(CsgTransform, MatrixFollowsTheDocumentedComposition) {
    CsgTransform t;
    t.SetScalingPivot({0.5, -1, 2});
    t.SetScaling({2, 0.5, 3});
    t.SetRotationAxis({0.2, 0.1, -0.3});
    t.SetRotationPivot({1, 1, 0});
    t.SetRotation({0.7, -0.4, 1.2});
    t.SetTranslation({10, -3, 4});
    // Set after the rotation pivot, since moving a pivot can itself rewrite the compensation and
    // would replace this value.
    t.SetRotationCompensation({0.1, 0.2, 0.3});
    const TransformVect sp = t.GetScalingPivot(), s = t.GetScaling(), spc = t.GetScalingCompensation();
    // The rotation pivot is stored in unscaled coordinates, so it has to pass through the scale
    // part first. Before scaling compensation, (1, 1, 0) becomes (1.5, 0, -4).
    const TransformVect rps = t.GetScalePartMatrix().TransformPoint(t.GetRotationPivot());
    const CqdMatrix33 rot =
        Matrix33Multiply(RotationFromAnglesZYX(0.7, -0.4, 1.2), RotationFromAnglesZYX(0.2, 0.1, -0.3));
    for (const TransformVect& p : {TransformVect{0, 0, 0}, TransformVect{1, 2, 3}, TransformVect{-5, 0.5, 2}}) {
        const TransformVect scaled{(p.x - sp.x) * s.x + sp.x, (p.y - sp.y) * s.y + sp.y, (p.z - sp.z) * s.z + sp.z};
        // Order matters: scale about its pivot, add the scaling compensation, rotate about the
        // scaled pivot, then add the rotation compensation and the translation.
        const TransformVect expected = rot.MultiplyVector(scaled.Add(spc).Subtract(rps))
                                           .Add(rps)
                                           .Add(t.GetRotationCompensation())
                                           .Add(t.GetTranslation());
        ExpectNear(t.TransformPoint(p), expected, 1e-9);
    }
    // The getter returns the pivot as it was set, not its scaled position.
    ExpectNear(t.GetRotationPivot(), {1, 1, 0});
    // A copy carries the values and the cached matrix.
    CsgTransform copy;
    copy.CopyFrom(t);
    EXPECT_TRUE(CsgMatrix44::Equals(copy.GetMatrix(), t.GetMatrix()));
}

TEST(CsgTransform, MovingAPivotOrTheAxisFrameKeepsTheMatrix) {
    const struct {
        const char* name;
        void (*change)(CsgTransform&);
        bool rotationCompensationChanges;
        bool scalingCompensationChanges;
    } cases[] = {
        {"rotation pivot",
         [](CsgTransform& t) {
             t.SetRotationPivot({3, -1, 2});
         },
         true, false},
        {"scaling pivot",
         [](CsgTransform& t) {
             // Scaling about a pivot adds pivot * (1 - scale) to each point. Moving the pivot from
             // the origin to (-2, 4, 1) with scale (2, 3, 0.5) adds (2, -8, 0.5), so the
             // compensation must take up (-2, 8, -0.5).
             t.SetScalingPivot({-2, 4, 1});
         },
         // The scale part maps every point as before, so the rotation pivot stays put.
         false, true},
        {"axis frame",
         [](CsgTransform& t) {
             // Turning the axis frame changes one factor of the total rotation, so the rotation
             // angles must change the other way to keep the product. No offset is involved.
             t.RotateAxisBy({0.3, -0.2, 0.5});
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsgTransform t;
        // Scale and rotation must differ from the identity here; otherwise moving a pivot would
        // need no compensation and the flags in the table could not hold.
        t.SetScaling({2, 3, 0.5});
        t.SetRotation({0.4, 0.3, -0.9});
        t.SetTranslation({1, 2, 3});
        const CsgMatrix44 before = t.GetMatrix();
        const TransformVect r = t.GetRotation(), ra = t.GetRotationAxis();
        const TransformVect rpc = t.GetRotationCompensation(), spc = t.GetScalingCompensation();
        c.change(t);
        ExpectNear(t.GetMatrix(), before);
        EXPECT_EQ(t.GetRotationCompensation() != rpc, c.rotationCompensationChanges);
        EXPECT_EQ(t.GetScalingCompensation() != spc, c.scalingCompensationChanges);
        // Compares text through std::string, as == on two char pointers would compare addresses.
        // Renaming the table entry without changing this literal skips the two checks.
        if (std::string(c.name) == "axis frame") {
            EXPECT_NE(t.GetRotation(), r);
            EXPECT_NE(t.GetRotationAxis(), ra);
        }
    }
}

TEST(CsgTransform, RotateByKeepsTheAnglesContinuous) {
    CsgTransform t;
    for (int i = 0; i < 40; ++i) t.RotateBy({0, 0, 0.1});
    // 40 * 0.1 = 4.0 radians lies beyond pi. Angles wrapped into -pi to pi would give about -2.28
    // instead.
    EXPECT_NEAR(t.GetRotation().z, 4.0, 1e-9);
    EXPECT_NEAR(t.GetRotation().x, 0.0, 1e-9);
    // Turns about two axes still give the orientation of the product of the rotations.
    CsgTransform u;
    u.SetRotation({0.3, 0.2, 0.1});
    u.RotateBy({0.5, 0, 0});
    const CqdMatrix33 expected =
        Matrix33Multiply(RotationFromAnglesZYX(0.5, 0, 0), RotationFromAnglesZYX(0.3, 0.2, 0.1));
    // Different angle triples can describe one orientation, so the angles are turned back into a
    // matrix and compared there.
    const TransformVect a = u.GetRotation();
    const CqdMatrix33 got = RotationFromAnglesZYX(a.x, a.y, a.z);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got(i, j), expected(i, j), 1e-12);
}

TEST(CsgBoundingBox, MergeExtendAndTransform) {
    CsgBoundingBox box({1, 1, 1}, {2, 2, 2});
    // Boxes are built from centre and full size: the first spans 0 to 2 on each axis, this one 4
    // to 6 in x and -1 to 1 in y and z.
    box.Merge(CsgBoundingBox({5, 0, 0}, {2, 2, 2}));
    ExpectNear(box.GetLow(), {0, -1, -1});
    ExpectNear(box.GetHigh(), {6, 2, 2});
    box.Extend({0, 0, -4});
    ExpectNear(box.GetLow(), {0, -1, -4});
    // The size before halving is (6, 3, 6).
    box.ScaleSize(0.5);
    ExpectNear(box.GetSize(), {3, 1.5, 3});
    // A default box counts as the point at the origin, not as an empty box that a union ignores.
    // Joined with the zero-size box at (2, 2, 2), it spans 0 to 2.
    EXPECT_EQ(CsgBoundingBox::Union(CsgBoundingBox(), CsgBoundingBox({2, 2, 2}, {0, 0, 0})),
              CsgBoundingBox({1, 1, 1}, {2, 2, 2}));

    CsgTransform quarter;
    quarter.SetRotation({0, 0, M_PI / 2});
    // The quarter turn carries the centre from the x axis to the y axis and swaps the x and y
    // extents.
    const CsgBoundingBox turned = CsgBoundingBox({2, 0, 0}, {2, 4, 6}).Transformed(quarter.GetMatrix());
    ExpectNear(turned.GetCentre(), {0, 2, 0});
    ExpectNear(turned.GetSize(), {4, 2, 6});
    // Far-away coordinates are kept, not clipped at some large value.
    const CsgBoundingBox far = CsgBoundingBox({5e6, -3e6, 0}, {2, 2, 2}).Transformed(CsgMatrix44::Identity());
    // Doubles near 5e6 are about 1e-9 apart, so the tolerance leaves room for rounding in the
    // corners.
    ExpectNear(far.GetCentre(), {5e6, -3e6, 0}, 1e-6);
    ExpectNear(far.GetSize(), {2, 2, 2}, 1e-6);
}

}  // namespace
