/*
 * Checks the scalar, vector, quaternion, matrix and geometry helpers, mostly against values worked
 * out by hand. The transforms share one convention: vectors are rows, so A.Multiply(B) applies A
 * first and a translation sits in row 3. A positive quarter turn about Y takes +x to -z, and
 * projected depth runs from 0 to 1. Where no simple value exists, two routes to the same result
 * are compared, such as a quaternion product with the matrix product, or a matrix times its
 * inverse with the identity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/maths/Maths.h"
#include "platform/core/Rand.h"

namespace
{

constexpr float kMathsEps = 1e-5f;

void ExpectVector(const Vec3& v, float x, float y, float z, float eps = kMathsEps)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void ExpectMatrix(const Matrix4& a, const Matrix4& b, float eps = kMathsEps)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
        }
    }
}

Quaternion AboutY(float angle)
{
    return Quaternion::FromAxisAngle(UpAxis, angle);
}

TEST(Maths, ScalarHelpers)
{
    EXPECT_EQ(MinFloat(2.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(5.0f, 10.0f, 0.0f), 10.0f); // low is tested first
    EXPECT_EQ(Clamp(-1.0f, 0.0f, 2.0f), 0.0f);
    EXPECT_EQ(Clamp(3.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(LerpClamped(2.0f, 6.0f, -1.0f), 2.0f);
    EXPECT_EQ(LerpClamped(2.0f, 6.0f, 2.0f), 6.0f);
    EXPECT_EQ(LerpClamped(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(Sign(-0.0f), 0.0f);
    // NaN is neither above nor below zero, so it ends up as 0 like zero itself.
    EXPECT_EQ(Sign(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(Sign(-3.0f), -1.0f);
    EXPECT_EQ(Sign(1e-30f), 1.0f);
    ExpectVector(LerpVec3({0, 0, 0}, {2, 4, 6}, 7.0f), 2, 4, 6);
}

TEST(Maths, DistanceToSegmentClampsToTheEnds)
{
    struct Case
    {
        Vec3 direction;
        Vec3 point;
        float squared;
        float t;
    };
    // The parameter t is point · direction / |direction|², clamped to 0..1. The first case gives
    // 40 / 100 = 0.4 and a squared distance of 3² = 9; the third gives 1.3, clamped to 1, and 3² +
    // 4² = 25 from the end. A direction of zero length must give t = 0 instead of dividing by
    // zero.
    for (const Case c : {Case{{10, 0, 0}, {4, 3, 0}, 9.0f, 0.4f}, Case{{10, 0, 0}, {-2, 0, 0}, 4.0f, 0.0f},
                         Case{{10, 0, 0}, {13, 4, 0}, 25.0f, 1.0f}, Case{{0, 0, 0}, {0, 2, 0}, 4.0f, 0.0f}})
    {
        float t = -1.0f;
        EXPECT_FLOAT_EQ(DistanceToSegmentSquared(Vec3{}, c.direction, c.point, t), c.squared);
        EXPECT_FLOAT_EQ(t, c.t);
    }
}

TEST(Maths, RandomFloatStaysInsideItsRangeWhicheverWayRound)
{
    // A fixed seed makes the sequence, and so any failure, repeatable.
    platform::SeedRand(7);
    for (int i = 0; i < 2000; ++i)
    {
        EXPECT_EQ(RandomFloat(3.5f, 3.5f), 3.5f);
        // The bounds are passed high first; the result must still lie between 1 and 5, with a
        // little room for rounding at the low end.
        const float v = RandomFloat(5.0f, 1.0f);
        EXPECT_GE(v, 1.0f - kMathsEps);
        EXPECT_LE(v, 5.0f);
    }
}

TEST(Maths, VectorHelpers)
{
    // A zero vector has no direction, so Normalize falls back to +z instead of producing NaN.
    ExpectVector(Vec3{}.Normalize(), 0, 0, 1);
    // The length is 5e-10, and the result is still exact in direction: a cutoff that treated short
    // vectors as zero would break this.
    ExpectVector(Vec3{3e-10f, 4e-10f, 0}.Normalize(), 0.6f, 0.8f, 0);
    ExpectVector(Vec3{1, 0, 0}.Cross({0, 1, 0}), 0, 0, 1);
    ExpectVector(Vec3{2, 4, 8}.Divide(4), 0.5f, 1, 2);
    EXPECT_FLOAT_EQ((Vec3{1, 2, 2}).Length(), 3.0f);

    const Matrix4 m = Matrix4::FromAxisAngle(UpAxis, kPi / 2, {10, 20, 30});
    ExpectVector(Vec3{1, 0, 0}.TransformCoord(m), 10, 20, 29); // +x turns to -z, then the translation
    // TransformNormal leaves out row 3, so the same turn comes back without the translation.
    ExpectVector(Vec3{1, 0, 0}.TransformNormal(m), 0, 0, -1);
}

TEST(Maths, QuaternionProductIsTheRotationOfThisThenOther)
{
    const Quaternion a = Quaternion::FromAxisAngle({1, 0, 0}, kPi / 2);
    const Quaternion b = AboutY(kPi / 2);
    ExpectMatrix(a.Multiply(b).ToMatrix(), a.ToMatrix().Multiply(b.ToMatrix()));
    // Rotate appends, PreRotate prepends; about different axes they differ.
    Quaternion appended = a;
    appended.RotateY(kPi / 2);
    Quaternion prepended = a;
    prepended.PreRotateY(kPi / 2);
    ExpectMatrix(appended.ToMatrix(), a.ToMatrix().Multiply(b.ToMatrix()));
    ExpectMatrix(prepended.ToMatrix(), b.ToMatrix().Multiply(a.ToMatrix()));
    // Guards the two checks above: if both orders gave the same quaternion, they could not tell
    // Rotate from PreRotate.
    EXPECT_GT(std::fabs(appended.x - prepended.x) + std::fabs(appended.z - prepended.z), 0.5f);

    Quaternion negX = IdentityQuaternion;
    negX.PreRotateNegX(kPi / 2);
    // A quarter turn about +x takes +y to +z; about -x it goes to -z.
    ExpectVector(Vec3{0, 1, 0}.TransformNormal(negX.ToMatrix()), 0, 0, -1);
    ExpectMatrix(a.Multiply(a.Conjugate()).ToMatrix(), IdentityMatrix);
}

TEST(Maths, QuaternionMatrixRoundTrips)
{
    Quaternion q;
    q.SetFromMatrix(IdentityMatrix);
    EXPECT_EQ(q, IdentityQuaternion);

    // A half turn about Y has trace -1 and takes the y branch.
    Matrix4 halfTurn = IdentityMatrix;
    halfTurn.m[0][0] = -1;
    halfTurn.m[2][2] = -1;
    q.SetFromMatrix(halfTurn);
    EXPECT_NEAR(q.x, 0, kMathsEps);
    EXPECT_NEAR(q.y, 1, kMathsEps);
    EXPECT_NEAR(q.z, 0, kMathsEps);
    EXPECT_NEAR(q.w, 0, kMathsEps);

    // Every branch gives back the rotation it came from (up to sign).
    const Quaternion samples[] = {AboutY(0.3f), Quaternion::FromAxisAngle({1, 0, 0}, 3.0f),
                                  Quaternion::FromAxisAngle({0, 0, 1}, 3.0f), AboutY(3.0f),
                                  Quaternion::FromAxisAngle({0.6f, 0, 0.8f}, 2.5f)};
    // The trace is 1 + 2 cos(angle): about 2.91 for 0.3 radians but -0.98 for 3 radians. The
    // samples near a half turn therefore have w close to zero and must be recovered from the
    // largest diagonal element, which differs with the axis.
    for (const Quaternion& sample : samples)
    {
        Quaternion back;
        back.SetFromMatrix(sample.ToMatrix());
        EXPECT_NEAR(std::fabs(back.Dot(sample)), 1.0f, kMathsEps);
    }
}

TEST(Maths, SlerpClampsAndNormalises)
{
    const Quaternion from = IdentityQuaternion;
    const Quaternion to = AboutY(kPi / 2);
    const Quaternion half = from.Slerp(to, 0.5f);
    // Halfway through a quarter turn is pi/4, and a quaternion stores half its angle, hence pi/8.
    EXPECT_NEAR(half.y, std::sin(kPi / 8), kMathsEps);
    EXPECT_NEAR(half.w, std::cos(kPi / 8), kMathsEps);

    const Quaternion scaled{0, 2, 0, 0};
    // The factor 1.5 is clamped to 1, and the target of length 2 comes back at unit length.
    const Quaternion past = from.Slerp(scaled, 1.5f);
    EXPECT_NEAR(past.y, 1, kMathsEps);
    EXPECT_NEAR(past.w, 0, kMathsEps);

    // The shorter arc: -to is the same rotation, so halfway lands on the same quaternion up to sign.
    const Quaternion negated{-to.x, -to.y, -to.z, -to.w};
    EXPECT_NEAR(std::fabs(from.Slerp(negated, 0.5f).Dot(half)), 1.0f, kMathsEps);
}

TEST(Maths, MatrixProductsAndBuilders)
{
    Matrix4 m = Matrix4::Translation({1, 2, 3});
    m.PostScale({2, 2, 2});
    // PostScale acts after the translation and so scales it too: (1, 2, 3) becomes (2, 4, 6). The
    // PostTranslate that follows adds its 1 unscaled.
    ExpectVector(m.Row(3), 2, 4, 6);
    m.PostTranslate({1, 0, 0});
    ExpectVector(m.Row(3), 3, 4, 6);

    Matrix4 r = IdentityMatrix;
    r.PostRotate(UpAxis, kPi / 2);
    ExpectMatrix(r, AboutY(kPi / 2).ToMatrix());
    Matrix4 t = Matrix4::Translation({0, 0, 5});
    t.PreRotate(UpAxis, kPi / 2); // R x T: the translation stays in row 3
    ExpectVector(t.Row(3), 0, 0, 5);

    Matrix4 rot = IdentityMatrix;
    rot.m[3][0] = 7;
    rot.SetRotation(AboutY(kPi));
    EXPECT_EQ(rot.m[3][0], 7); // row 3 untouched

    Matrix3 r3;
    // Three elements are set and the others must start at zero. The result is a quarter turn
    // taking +x to +y, made of 0 and ±1, so its product with the transpose can be compared
    // exactly.
    r3.m[0][1] = 1;
    r3.m[1][0] = -1;
    r3.m[2][2] = 1;
    const Matrix4 fromRotation = Matrix4::FromRotation(r3, {4, 5, 6});
    ExpectVector(fromRotation.Row(0), 0, 1, 0);
    ExpectVector(fromRotation.Row(3), 4, 5, 6);
    EXPECT_EQ(fromRotation.m[3][3], 1);
    const Matrix3 product = r3.Multiply(r3.Transpose());
    EXPECT_EQ(product, IdentityMatrix3);
    EXPECT_EQ(r3.Transpose().m[1][0], 1);
}

TEST(Maths, InverseOfGeneralRigidAndSingularMatrices)
{
    Matrix4 m = IdentityMatrix;
    m.m[0][0] = 2;
    m.m[1][1] = 4;
    m.m[3][0] = 1;
    m.m[3][1] = 2;
    m.m[3][2] = 3;
    Matrix4 inverse;
    float det = 0;
    ASSERT_TRUE(m.Inverse(inverse, &det));
    // The determinant is 2 · 4 · 1 = 8. The inverse undoes the translation in scaled units: -1/2,
    // -2/4 and -3/1.
    EXPECT_FLOAT_EQ(det, 8.0f);
    Matrix4 expected = IdentityMatrix;
    expected.m[0][0] = 0.5f;
    expected.m[1][1] = 0.25f;
    expected.m[3][0] = -0.5f;
    expected.m[3][1] = -0.5f;
    expected.m[3][2] = -3.0f;
    ExpectMatrix(inverse, expected);

    // A projective matrix has no shortcut: check the product instead.
    const Matrix4 p = PerspectiveFovLH(1.0f, 1.5f, 0.5f, 100.0f);
    ASSERT_TRUE(p.Inverse(inverse));
    ExpectMatrix(p.Multiply(inverse), IdentityMatrix, 1e-4f);

    const Matrix4 rigid = Matrix4::FromAxisAngle(Vec3{0.6f, 0, 0.8f}, 1.2f, {3, -4, 5});
    ASSERT_TRUE(rigid.Inverse(inverse));
    // InverseRigid is valid for a rotation plus translation without scale, where it has to agree
    // with the general inverse.
    ExpectMatrix(rigid.InverseRigid(), inverse);

    const Matrix4 flat = Matrix4::Scaling({1, 0, 1});
    Matrix4 untouched = Matrix4::Translation({9, 9, 9});
    // A scale of 0 flattens y, so there is no inverse. The determinant is still written, but the
    // output matrix keeps its old contents.
    EXPECT_FALSE(flat.Inverse(untouched, &det));
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(untouched, Matrix4::Translation({9, 9, 9}));
}

TEST(Maths, TransformBoxEnclosesTheTurnedBox)
{
    const Box box{{1, 0, 0}, {1, 2, 3}};
    const Box out = TransformBox(box, Matrix4::FromAxisAngle(UpAxis, kPi / 2, {0, 5, 0}));
    // The centre (1, 0, 0) turns to (0, 0, -1) and is then moved up by 5. The quarter turn swaps
    // the x and z half extents, which stay positive.
    ExpectVector(out.centre, 0, 5, -1);
    ExpectVector(out.halfExtents, 3, 2, 1);
}

TEST(Maths, PointsRectanglesAndColours)
{
    const IntPoint p = Vec2{-0.7f, 2.9f}.ToIntPoint();
    // Conversion truncates towards zero; rounding down would give -1 here.
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 2);
    const Rect r = RectFromPosSize({10, 20}, {30, 40});
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    EXPECT_TRUE(r.ContainsPoint({10, 20}));  // left and top edges are inside
    EXPECT_FALSE(r.ContainsPoint({40, 30})); // right edge is outside
    EXPECT_FALSE(r.ContainsPoint({20, 60})); // bottom edge is outside
    // Each edge is truncated by itself and the edges are not reordered, so right may stay smaller
    // than left.
    EXPECT_EQ((Rect{-0.7f, 2.9f, -2.9f, 0.2f}.ToIntRect()), (IntRect{0, 2, -2, 0}));
    EXPECT_EQ((IntRect{1, 2, 3, 4}.ToFloatRect().bottom), 4.0f);
    const Colour c = Colour::FromBytes(255, 0, 51, 0.5f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    // Colour bytes are divided by 255, so 51 gives 0.2, while alpha is already a fraction and is
    // kept as it is.
    EXPECT_FLOAT_EQ(c.b, 0.2f);
    EXPECT_EQ(c.a, 0.5f);
}

TEST(Maths, Projections)
{
    // Perspective: depth 0 at the near plane, 1 at the far plane.
    const Matrix4 p = PerspectiveFovLH(kPi / 2, 2.0f, 1.0f, 3.0f);
    // The y scale is 1 / tan(45°) = 1, and x is that divided by the aspect ratio of 2. The depth
    // terms are 3 / (3 - 1) = 1.5 and -1 · 1.5, so z = 1 gives 0 and z = 3 gives (4.5 - 1.5) / 3 =
    // 1.
    EXPECT_FLOAT_EQ(p.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(p.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(p.m[2][2], 1.5f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -1.5f);
    EXPECT_EQ(p.m[3][3], 0.0f);

    // Orthographic from distance 0.
    const Matrix4 o = OrthoLH(4.0f, 2.0f, 0.0f, 10.0f);
    // The scales are 2 / width, 2 / height and 1 / depth range: 2/4, 2/2 and 1/10.
    EXPECT_FLOAT_EQ(o.m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(o.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(o.m[2][2], 0.1f);
    EXPECT_EQ(o.m[3][2], 0.0f);
    EXPECT_EQ(o.m[3][3], 1.0f);

    const ProjectionViewport viewport{0, 0, 100, 100, 0, 1};
    const Matrix4 square = PerspectiveFovLH(kPi / 2, 1.0f, 1.0f, 3.0f);
    const Vec3 front = ProjectPoint({1, 0.5f, 2}, viewport, square, IdentityMatrix, IdentityMatrix);
    // Dividing by z = 2 gives x = 0.5 and y = 0.25. On the 100-pixel viewport that is 75 across
    // and, since y runs downwards there, 37.5 down; the depth is (3 - 1.5) / 2 = 0.75.
    ExpectVector(front, 75, 37.5f, 0.75f);
    // Behind the eye the point comes out mirrored.
    const Vec3 behind = ProjectPoint({1, 0.5f, -2}, viewport, square, IdentityMatrix, IdentityMatrix);
    EXPECT_NEAR(behind.x, 25, kMathsEps);
    EXPECT_NEAR(behind.y, 62.5f, kMathsEps);
}

TEST(Geometry, PlanesFromPointsAndTransformedAsClipPlanes)
{
    const Plane floor = Plane::FromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    // The order of the points sets the side: (second - first) × (third - first) is z × x = +y.
    // Swapping two points would flip the normal and the sign of d.
    ExpectVector(floor.normal, 0, 1, 0);
    EXPECT_FLOAT_EQ(floor.d, 2.0f);
    EXPECT_GT(floor.Distance({0, 3, 0}), 0.0f);
    const Plane scaled = Plane::FromPointNormal({0, 1, 0}, {0, 2, 0});
    // The normal is kept at its given length, and d = normal · point scales with it.
    ExpectVector(scaled.normal, 0, 2, 0);
    EXPECT_FLOAT_EQ(scaled.d, 2.0f);
    // Points on one line define no plane, which shows as a NaN d.
    EXPECT_TRUE(std::isnan(Plane::FromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}).d));

    // (0, 1, 0, -1) as ax + by + cz + d = 0 is y = 1; moved up by 2 it is y = 3.
    Plane clip{{0, 1, 0}, -1};
    ASSERT_TRUE(TransformPlane(clip, Matrix4::Translation({0, 2, 0})));
    ExpectVector(clip.normal, 0, 1, 0);
    // TransformPlane adds d in the plane equation, whereas Distance subtracts it, as the floor at
    // y = 2 with d = +2 shows. Passing a plane from one convention to the other needs d negated.
    EXPECT_NEAR(clip.d, -3.0f, kMathsEps);
    Plane kept{{0, 1, 0}, -1};
    // A matrix that cannot be inverted makes the call return false and leave the plane as it was.
    EXPECT_FALSE(TransformPlane(kept, Matrix4::Scaling({0, 0, 0})));
    EXPECT_EQ(kept.d, -1.0f);
}

TEST(Geometry, PlaneReflectionMirrorsPointsThroughThePlane)
{
    // y = -65, given unnormalised and tilted: points map to their mirror images, points on it stay.
    const Vec3 above = Vec3{3, 10, 4}.TransformCoord(PlaneReflection(Plane{{0, 2, 0}, 130}));
    // The point at y = 10 is 75 above the plane at -65, so its image is 75 below it, at -140.
    ExpectVector(above, 3, -140, 4);
    const Plane diagonal{{1, 1, 0}, 0};
    ExpectVector(Vec3{2, 0, 5}.TransformCoord(PlaneReflection(diagonal)), 0, -2, 5);
    ExpectVector(Vec3{1, -1, 7}.TransformCoord(PlaneReflection(diagonal)), 1, -1, 7);
    // A zero normal gives no direction to mirror along, so the reflection is the identity instead
    // of a division by zero.
    EXPECT_EQ(PlaneReflection(Plane{{0, 0, 0}, 5}), IdentityMatrix);
}

TEST(Geometry, SpheresCountTheirSurfaceAsInside)
{
    const Sphere s{{1, 0, 0}, 2};
    EXPECT_TRUE(s.ContainsPoint({3, 0, 0}));
    EXPECT_FALSE(s.ContainsPoint({3.01f, 0, 0}));
    // The centres are 3 apart and the radii add up to 3, so touching counts as intersecting.
    EXPECT_TRUE(s.Intersects({{4, 0, 0}, 1}));
    EXPECT_FALSE(s.Intersects({{4.01f, 0, 0}, 1}));
}

TEST(Geometry, BoxCornersAndEdges)
{
    Vec3 corners[8];
    int edges[24];
    Box{{1, 2, 3}, {1, 2, 3}}.GetCornersAndEdges(corners, edges);
    ExpectVector(corners[0], 0, 0, 0);
    ExpectVector(corners[2], 2, 4, 0);
    ExpectVector(corners[6], 2, 4, 6);
    ExpectVector(corners[7], 0, 4, 6);
    // Pairs of corner indices: the first four edges run round the face 0, 1, 5, 4, the next four
    // round 3, 2, 6, 7, and the last four join the two faces.
    const int expected[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6, 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(edges[i], expected[i]);
    }
    // Every edge joins corners that differ along exactly one axis.
    for (int e = 0; e < 12; ++e)
    {
        const Vec3 d = corners[edges[2 * e]] - corners[edges[2 * e + 1]];
        EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1) << "edge " << e;
    }
}

TEST(Geometry, PlaneSpaceBranches)
{
    Vec3 p, q;
    // Above the threshold p has no x part, otherwise it has no z part. Either way, for a unit
    // normal, the two components used have squares adding up to about one half or more, so the
    // division by their length stays well away from zero.
    BuildPlaneSpace({0, 0, 1}, p, q);
    ExpectVector(p, 0, -1, 0);
    ExpectVector(q, 1, 0, 0);
    BuildPlaneSpace({0.6f, 0, 0.8f}, p, q); // |z| > 1/sqrt 2
    ExpectVector(p, 0, -1, 0);
    ExpectVector(q, 0.8f, 0, -0.6f);
    BuildPlaneSpace({0, 0.70710677f, 0.70710677f}, p, q); // not strictly greater
    ExpectVector(p, -1, 0, 0);
    ExpectVector(q, 0, -0.70710677f, 0.70710677f);

    const Vec3 normals[] = {{1, 0, 0}, {0, -1, 0}, Vec3{1, 2, 3}.Normalize(), Vec3{-3, 1, -7}.Normalize()};
    for (const Vec3& n : normals)
    {
        BuildPlaneSpace(n, p, q);
        EXPECT_NEAR(p.Length(), 1, kMathsEps);
        EXPECT_NEAR(p.Dot(n), 0, kMathsEps);
        EXPECT_NEAR(q.Dot(p), 0, kMathsEps);
        // q must be n × p and not its negative, which fixes the handedness of the frame.
        const Vec3 np = n.Cross(p);
        ExpectVector(q, np.x, np.y, np.z);
    }
}

TEST(Geometry, OrientationFramesWriteOnlyTheRotation)
{
    Matrix4 m = Matrix4::Translation({7, 8, 9});
    OrientToForwardY({0, 0, 1}, m);
    // Forward +z is the identity rotation, and the translation in row 3 must survive the call.
    ExpectMatrix(m, Matrix4::Translation({7, 8, 9}));

    Matrix3 r;
    OrientToForwardY({0, 1, 0}, r); // forward parallel to up: right falls back to (0, 0, 1)
    // Row 0 holds right, row 1 up and row 2 forward.
    EXPECT_EQ(r.m[0][2], 1.0f);
    OrientToForward({1, 0, 0}, {0, 0, 1}, r);
    EXPECT_EQ(r.m[0][1], 1.0f); // right = z x x = y
    EXPECT_EQ(r.m[1][2], 1.0f); // up = x x y = z

    OrientToUp({1, 0, 1}, {0, 1, 0}, m);
    ExpectVector(m.Row(1), 0, 1, 0);
    // The forward direction is given with length sqrt 2 and stored at unit length, 1 / sqrt 2 in x
    // and z.
    ExpectVector(m.Row(2), 0.70710677f, 0, 0.70710677f);
    ExpectVector(m.Row(3), 7, 8, 9);
}

} // namespace
