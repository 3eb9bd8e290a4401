/*
 * Checks the camera's matrices, its view volume and its mapping to the screen, then the frustum's
 * visibility tests. Settings such as position, far distance and orthographic size are made first,
 * and Update then rebuilds the view, projection, corners and frustum from them, so a test calls
 * Update before reading those. ShortCamera gives the volume tests a shallow range from z = -1 to z
 * = -2, which makes the expected plane values easy to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/maths/Camera.h"

namespace
{

constexpr float kEps = 1e-4f;

void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, kEps);
    EXPECT_NEAR(v.y, y, kEps);
    EXPECT_NEAR(v.z, z, kEps);
}

// The default camera at the origin, 800 by 600, near 1 and far 2 so that plane values stay exact.
kxCamera ShortCamera()
{
    kxCamera camera;
    camera.SetViewport({0, 0, 800, 600});
    camera.SetFarDistance(2.0f);
    camera.Update();
    return camera;
}

TEST(Camera, DefaultsAndLimits)
{
    kxCamera camera;
    camera.SetViewport({0, 0, 800, 600});
    EXPECT_FLOAT_EQ(camera.aspect, 1.3333334f);
    EXPECT_FLOAT_EQ(camera.fov, 1.3089969f);
    EXPECT_EQ(camera.near, 1.0f);
    EXPECT_EQ(camera.far, 8192.0f);
    EXPECT_EQ(camera.view, IdentityMatrix); // not built before the first Update

    const struct
    {
        float in, stored;
    } fovs[] = {{0.0f, 0.017453294f}, {3.0f, 2.617994f}, {2.617994f, 2.617994f}, {1.0f, 1.0f}};
    // SetFov clamps to 1 to 150 degrees, in radians: 0 is raised to 0.01745, 3.0 is lowered to
    // 2.618, and values in between are stored as given.
    for (const auto& c : fovs)
    {
        camera.SetFov(c.in);
        EXPECT_EQ(camera.fov, c.stored) << c.in;
    }

    camera.SetFarDistance(1000.0f);
    // The fractions are 3/8, 1/3, 1/4, 1/6 and 1/8 of the far distance, refreshed by
    // SetFarDistance without an Update.
    const float fractions[5] = {375.0f, 333.33334f, 250.0f, 166.66667f, 125.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(camera.farFractions[i], fractions[i]);
    }
}

TEST(Camera, ViewLooksDownMinusZAndFollowsTheEye)
{
    kxCamera camera = ShortCamera();
    // With no orientation set, the view is a half turn about Y: x and z change sign and y stays,
    // so points ahead at negative z get positive depth.
    ExpectVec(Vec3{1, 2, 3}.TransformCoord(camera.view), -1, 2, -3);

    camera.SetPosition({1, 2, 3});
    camera.orientation = Quaternion::FromAxisAngle(UpAxis, kPi / 2);
    camera.Update();
    ExpectVec(Vec3{1, 2, 3}.TransformCoord(camera.view), 0, 0, 0);
    // The orientation turns the world into the camera's frame: a quarter turn about Y looks along +x.
    ExpectVec(Vec3{6, 2, 3}.TransformCoord(camera.view), 0, 0, 5);
}

TEST(Camera, ViewVolumeCorners)
{
    kxCamera camera = ShortCamera();
    // Corner offsets are the half angle in radians times the distance: about 0.654 up or down at
    // near 1 and 1.309 at far 2, with x widened by the aspect ratio.
    const float half = camera.fov * 0.5f;
    const float a = camera.aspect;
    // Screen right is world -x when looking down -z.
    ExpectVec(camera.corners[0], a * half, -half, -1);
    ExpectVec(camera.corners[2], -a * half, half, -1);
    ExpectVec(camera.corners[4], 2 * a * half, -2 * half, -2);
    camera.SetPosition({10, 0, 0});
    camera.Update();
    // Moving the eye by 10 along x shifts the corners by the same 10, so they are world positions.
    ExpectVec(camera.corners[0], 10 + a * half, -half, -1);
    ExpectVec(camera.corners[6], 10 - 2 * a * half, 2 * half, -2);
}

TEST(Frustum, BoxesAgainstThePlanes)
{
    const kxCamera camera = ShortCamera();
    const kxFrustum& f = camera.frustum;
    // A point is inside a plane when normal · p is greater than d. At z = -1.5 the far plane gives
    // -1.5 > -2 and the near plane 1.5 > 1.
    ExpectVec(f.planes[kxFrustum::kFar].normal, 0, 0, 1);
    EXPECT_FLOAT_EQ(f.planes[kxFrustum::kFar].d, -2.0f);
    ExpectVec(f.planes[kxFrustum::kNear].normal, 0, 0, -1);
    EXPECT_FLOAT_EQ(f.planes[kxFrustum::kNear].d, 1.0f);

    const struct
    {
        Box box;
        bool visible;
        const char* what;
    } cases[] = {
        {{{0, 0, -1.5f}, {0.1f, 0.1f, 0.1f}}, true, "inside"},
        // Flat in x: the half turn of the view leaves a trace of x in the far plane's normal.
        {{{0, 0, -3}, {0, 1, 1}}, false, "face exactly on the far plane, outside"},
        {{{0, 0, -2}, {1, 1, 1}}, true, "straddling the far plane"},
        {{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, false, "wholly before the near plane"},
        {{{0, 0, 5}, {1, 1, 1}}, false, "behind the eye"},
        {{{10, 0, -1.5f}, {1, 1, 1}}, false, "far to the side"},
        {{{0, 10, -1.5f}, {1, 1, 1}}, false, "far above"},
        {{{0, 0, -1.5f}, {100, 100, 100}}, true, "enclosing the frustum"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(f.IntersectsBox(c.box), c.visible) << c.what;
    }
}

TEST(Frustum, SpheresAgainstThePlanes)
{
    const kxCamera camera = ShortCamera();
    const kxFrustum& f = camera.frustum;
    EXPECT_TRUE(f.IntersectsSphere({0, 0, -1.5f}, 0.0f)) << "a point inside";
    // The distance is exactly 0 and the comparison is strict, so touching a plane from outside
    // does not count as visible.
    EXPECT_FALSE(f.IntersectsSphere({0, 0, -1}, 0.0f)) << "a point on the near plane";
    EXPECT_FALSE(f.IntersectsSphere({0, 0, -3}, 0.0f)) << "a point beyond the far plane";
    // The centre lies 1 beyond the far plane: a radius of 0.5 falls short of it, while 1.5 reaches
    // back inside.
    EXPECT_FALSE(f.IntersectsSphere({0, 0, -3}, 0.5f)) << "a sphere wholly beyond it";
    EXPECT_TRUE(f.IntersectsSphere({0, 0, -3}, 1.5f)) << "a sphere reaching back across it";
    EXPECT_TRUE(f.IntersectsSphere({0, 0, 5}, 100.0f)) << "a sphere enclosing the frustum";
    // Comparisons with NaN are false, so visibility has to depend on a test that succeeds.
    // Rejecting on distance <= -radius instead would let this sphere through.
    EXPECT_FALSE(f.IntersectsSphere({std::nanf(""), 0, -1.5f}, 1.0f)) << "no number";
}

TEST(Camera, ProjectionToTheScreen)
{
    kxCamera camera;
    camera.SetViewport({100, 50, 900, 650});
    camera.Update();
    const Vec2 centre = camera.ProjectToScreen({0, 0, -5});
    EXPECT_NEAR(centre.x, 400, kEps); // measured from the viewport's corner
    EXPECT_NEAR(centre.y, 300, kEps);
    // World -x is screen right; up is up (smaller y).
    const Vec2 rightUp = camera.ProjectToScreen({-1, 1, -5});
    EXPECT_GT(rightUp.x, 400);
    EXPECT_LT(rightUp.y, 300);

    const Rect ahead = camera.ProjectBoxRect({{0, 0, -10}, {1, 1, 1}});
    EXPECT_LT(ahead.left, 400);
    EXPECT_GT(ahead.right, 400);
    // The edges lie symmetrically about the centre at 400, so they add up to 800.
    EXPECT_NEAR(ahead.left + ahead.right, 800, 1e-3f);
    // Points behind the eye project mirrored, yet left must still come out smaller than right.
    const Rect behind = camera.ProjectBoxRect({{0, 0, 10}, {1, 1, 1}});
    EXPECT_LT(behind.left, behind.right);
    const Rect point = camera.ProjectBoxRect({{0, 0, -10}, {0, 0, 0}});
    EXPECT_EQ(point.left, point.right);
    EXPECT_EQ(point.top, point.bottom);
}

TEST(Camera, OrthographicVolumeStartsAtTheEyeAndSurvivesCopies)
{
    kxCamera camera;
    camera.SetViewport({0, 0, 100, 100});
    camera.flags |= kxCamera::kOrthographic | 0x80;
    camera.orthoWidth = 20;
    camera.orthoHeight = 10;
    camera.SetFarDistance(50);
    camera.Update();
    // The orthographic depth range starts at 0 instead of near, so the box at z = -0.15 to -0.35
    // is visible although near is 1.
    EXPECT_EQ(camera.projection, OrthoLH(20, 10, 0, 50));
    EXPECT_TRUE(camera.frustum.IntersectsBox({{0, 0, -0.25f}, {0.1f, 0.1f, 0.1f}})); // nearer than near

    kxCamera copy(camera);
    // The copy takes over the orthographic bit and drops 0x80.
    EXPECT_EQ(copy.flags, kxCamera::kOrthographic);
    EXPECT_EQ(copy.orthoWidth, 20);
    EXPECT_EQ(copy.orthoHeight, 10);
    EXPECT_EQ(copy.projection, camera.projection);
    kxCamera assigned;
    assigned.flags = 0x40;
    assigned = camera;
    // Assignment replaces the orthographic bit alone: the target keeps its own 0x40 and does not
    // receive 0x80.
    EXPECT_EQ(assigned.flags, 0x40 | kxCamera::kOrthographic);
}

} // namespace
