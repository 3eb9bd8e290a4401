/*
 * Derives a camera's matrices, frustum planes and corners, and uses them to cull boxes and spheres
 * and to project points to the screen. The setters store inputs only; Update builds the view, then
 * the projection, then the planes from their product, and last the corners. It therefore has to
 * run after a change of input and before culling or projecting.
 */
#include "engine/maths/Camera.h"

#include <array>
#include <cmath>

// A point is a row vector here, so its clip coordinates are dot products with the matrix columns.
// Each clip limit, such as x >= -w, thus becomes a plane made from one or two columns. The matrix
// must give every plane a normal of non-zero length, as that is the divisor.
void kxFrustum::Build(const Matrix4& matrix)
{
    const auto& m = matrix.m;
    auto column = [&](int k) { return std::array<float, 4>{m[0][k], m[1][k], m[2][k], m[3][k]}; };
    const auto c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    auto combine = [](const std::array<float, 4>& a, float sign, const std::array<float, 4>& b)
    { return std::array<float, 4>{a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]}; };
    const std::array<float, 4> zero{};
    // In order: near (z >= 0), far, left, right, top, bottom.
    const std::array<float, 4> rows[kPlaneCount] = {
        combine(zero, 1.0f, c2), combine(c3, -1.0f, c2), combine(c3, 1.0f, c0),
        combine(c3, -1.0f, c0),  combine(c3, -1.0f, c1), combine(c3, 1.0f, c1),
    };
    for (int i = 0; i < kPlaneCount; ++i)
    {
        FrustumPlane& plane = planes[i];
        const Vec3 normal{rows[i][0], rows[i][1], rows[i][2]};
        const float length = normal.Length();
        plane.normal = normal.Scale(1.0f / length);
        // The sign is flipped so that inside means normal · p - d >= 0. A row (0, 0, 2, -10) gives
        // normal (0, 0, 1) and d = 5, so z = 5 lies on the plane. Dividing by the length makes
        // distances comparable with a radius.
        plane.d = -rows[i][3] / length;
        plane.absNormal = {std::fabs(plane.normal.x), std::fabs(plane.normal.y), std::fabs(plane.normal.z)};
    }
}

// The absolute normal times the half extents is the box's reach towards the plane. At distance -3
// a reach of 2 is outside, a reach of 4 is kept. Planes are tested one by one, so a box beyond an
// edge of the frustum can still pass.
bool kxFrustum::IntersectsBox(const Box& box) const
{
    for (const FrustumPlane& plane : planes)
    {
        if (-plane.absNormal.Dot(box.halfExtents) >= plane.normal.Dot(box.centre) - plane.d)
        {
            return false;
        }
    }
    return true;
}

bool kxFrustum::IntersectsSphere(const Vec3& centre, float radius) const
{
    for (const FrustumPlane& plane : planes)
    {
        // Negated so that a NaN distance counts as outside; a sphere just touching the plane from
        // outside is rejected too.
        if (!(plane.normal.Dot(centre) - plane.d > -radius))
        {
            return false;
        }
    }
    return true;
}

// The steps do not commute, so their order is part of the result: scale, move by minus the eye,
// orientation, then a half turn about the up axis.
Matrix4 BuildViewMatrix(const Vec3& eye, const Quaternion& orientation, const Vec3& scale)
{
    Matrix4 view = IdentityMatrix;
    view.PostScale(scale);
    view.PostTranslate(eye.Negate());
    view.MultiplyInPlace(orientation.ToMatrix());
    view.PostRotate(UpAxis, kPi);
    return view;
}

// Sets a 75 degree field of view and a depth range of 1 to 8192 but derives nothing from them;
// that waits for Update.
kxCamera::kxCamera()
{
    near = 1.0f;
    SetFarDistance(8192.0f);
    SetFov(kPi * (1.0f / 180.0f) * 75.0f);
    frustum.eye = ZeroVector;
    orientation = IdentityQuaternion;
    scale = UnitScale;
    flags &= static_cast<std::uint8_t>(~kOrthographic);
}

kxCamera::kxCamera(const kxCamera& other)
{
    CopyFields(other);
}

kxCamera& kxCamera::operator=(const kxCamera& other)
{
    if (this != &other)
    {
        CopyFields(other);
    }
    return *this;
}

// Copy constructor and assignment both rely on this list, so a new field has to be added here as
// well.
void kxCamera::CopyFields(const kxCamera& other)
{
    frustum = other.frustum;
    orientation = other.orientation;
    scale = other.scale;
    fov = other.fov;
    aspect = other.aspect;
    near = other.near;
    far = other.far;
    for (int i = 0; i < 5; ++i)
    {
        farFractions[i] = other.farFractions[i];
    }
    viewport = other.viewport;
    projection = other.projection;
    view = other.view;
    for (int i = 0; i < 8; ++i)
    {
        corners[i] = other.corners[i];
    }
    // Only the orthographic bit is taken over; the target keeps its other flags.
    flags = static_cast<std::uint8_t>((flags & ~kOrthographic) | (other.flags & kOrthographic));
    orthoWidth = other.orthoWidth;
    orthoHeight = other.orthoHeight;
}

// Clamps the angle, in radians, to about 1 to 150 degrees.
void kxCamera::SetFov(float angle)
{
    if (angle < 0.017453293f)
    {
        fov = 0.017453294f;
    }
    else if (angle > 2.617994f)
    {
        fov = 2.617994f;
    }
    else
    {
        fov = angle;
    }
}

// Keeps the fractions in step with `far`, so change the distance through here. For 8192 they are
// 3072, about 2730.7, 2048, about 1365.3 and 1024.
void kxCamera::SetFarDistance(float d)
{
    far = d;
    farFractions[0] = d * 0.375f;
    farFractions[1] = d / 3.0f;
    farFractions[2] = d * 0.25f;
    farFractions[3] = d / 6.0f;
    farFractions[4] = d * 0.125f;
}

void kxCamera::SetViewport(const IntRect& rect)
{
    viewport = rect;
    // Converted before dividing, or 1280 by 720 would give 1 instead of about 1.78. The height
    // must not be 0.
    aspect = static_cast<float>(rect.right - rect.left) / static_cast<float>(rect.bottom - rect.top);
}

Matrix4 kxCamera::BuildProjection() const
{
    if (IsOrthographic())
    {
        // The orthographic volume starts at the eye, not at the near distance.
        return OrthoLH(orthoWidth, orthoHeight, 0.0f, far);
    }
    return PerspectiveFovLH(fov, aspect, near, far);
}

void kxCamera::Update()
{
    view = BuildViewMatrix(frustum.eye, orientation, scale);
    projection = BuildProjection();
    // With the view applied first, the planes come out in world space, where the box and sphere
    // tests work.
    frustum.Build(view.Multiply(projection));

    // The half sizes are the half angle itself, not its tangent: the corners span a slightly narrower
    // volume than the planes.
    const Vec3 right{view.m[0][0], view.m[1][0], view.m[2][0]};
    const Vec3 up{view.m[0][1], view.m[1][1], view.m[2][1]};
    const Vec3 forward{view.m[0][2], view.m[1][2], view.m[2][2]};
    const float half = fov * 0.5f;
    // These are offsets from the eye. With near 1, 75 degrees and aspect 4/3, the half height is
    // about 0.654 and the half width about 0.873.
    const Vec3 c = forward.Scale(near);
    const Vec3 w = right.Scale(near * aspect * half);
    const Vec3 h = up.Scale(near * half);
    corners[0] = c - w - h;
    corners[1] = c - w + h;
    corners[2] = c + w + h;
    corners[3] = c + w - h;
    // Far corners lie on the same rays from the eye, so scaling the near offsets is enough; `near`
    // must not be 0.
    const float ratio = far / near;
    for (int i = 0; i < 4; ++i)
    {
        // Must come before the next line, which turns the offset into a world position.
        corners[4 + i] = frustum.eye + corners[i].Scale(ratio);
        corners[i] = frustum.eye + corners[i];
    }
}

namespace
{
// Starts at 0, 0, so projected points are relative to the viewport's corner, not the window's.
ProjectionViewport ScreenPort(const IntRect& viewport)
{
    return {0.0f, 0.0f, static_cast<float>(viewport.right - viewport.left),
            static_cast<float>(viewport.bottom - viewport.top), 0.0f, 1.0f};
}
} // namespace

Vec2 kxCamera::ProjectToScreen(const Vec3& point) const
{
    const Vec3 p = ProjectPoint(point, ScreenPort(viewport), projection, view, IdentityMatrix);
    return {p.x, p.y};
}

Rect kxCamera::ProjectBoxRect(const Box& box) const
{
    // Starts inside out, so the first projected corner replaces the sides. The result is not
    // clipped to the viewport.
    Rect out{1e8f, 1e8f, -1e8f, -1e8f};
    const ProjectionViewport port = ScreenPort(viewport);
    const Matrix4 viewProjection = IdentityMatrix.Multiply(view).Multiply(projection);
    const Vec3& c = box.centre;
    const Vec3& e = box.halfExtents;
    for (int i = 0; i < 8; ++i)
    {
        // The bits of `i` pick the signs: 5 gives +x, -y, +z.
        const Vec3 corner{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)};
        const Vec3 p = ProjectPoint(corner, port, viewProjection);
        if (p.x < out.left)
        {
            out.left = p.x;
        }
        if (p.y < out.top)
        {
            out.top = p.y;
        }
        if (p.x > out.right)
        {
            out.right = p.x;
        }
        if (p.y > out.bottom)
        {
            out.bottom = p.y;
        }
    }
    return out;
}
