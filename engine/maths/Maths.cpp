/*
 * Does the arithmetic for vectors, quaternions, matrices, planes, bounding volumes, rectangles and
 * colours that the rest of the engine builds on. Rotations pass from axis and angle to quaternion
 * to matrix, and the matrix then acts on row vectors, so both quaternion and matrix products read
 * left to right in the order the turns happen. Composite operations rest on a few primitives:
 * SetRotation, Multiply and the shared adjugate behind Determinant and Inverse. Results depend on
 * the arguments and the constants below, except in RandomFloat, which draws from the platform's
 * generator. Degenerate input is handled case by case, by a fallback value, a false return or
 * plain float infinities and NaNs.
 */
#include "engine/maths/Maths.h"

#include <cmath>

#include "platform/core/Rand.h"

// The extern declarations in the header give these const objects external linkage. Their
// initialisers are constant expressions, so the values are in place before dynamic initialisation
// starts and globals in other sources may copy them.
const Vec3 ZeroVector{0.0f, 0.0f, 0.0f};
const Vec3 UnitScale{1.0f, 1.0f, 1.0f};
const Vec3 UpAxis{0.0f, 1.0f, 0.0f};
const Vec3 ZAxis{0.0f, 0.0f, 1.0f};
const Quaternion IdentityQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
const Matrix4 IdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const Matrix3 IdentityMatrix3{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// ---- scalars ----

float MinFloat(float a, float b)
{
    // When either argument is NaN the comparison fails and b is returned.
    return a <= b ? a : b;
}

float Clamp(float v, float low, float high)
{
    if (v < low)
    {
        return low;
    }
    if (v > high)
    {
        return high;
    }
    // A NaN fails both tests above and comes back unchanged.
    return v;
}

float LerpClamped(float a, float b, float t)
{
    const float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // At u = 1 this is a + (b - a), which rounding can leave a hair away from b.
    return a + (b - a) * u;
}

float Sign(float v)
{
    if (v > 0.0f)
    {
        return 1.0f;
    }
    if (v < 0.0f)
    {
        return -1.0f;
    }
    return 0.0f;
}

float RandomFloat(float a, float b)
{
    constexpr float k = 3.0518509e-5f;
    // The scale turns a draw into a fraction of the span: for a = -1 and b = 1, a draw of 16384
    // gives about 0.00003, just past the middle.
    return a + static_cast<float>(platform::Rand()) * ((b - a) * k);
}

bool IsFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Goes through a full matrix on each call, so for many vectors it is cheaper to build the matrix
// once and use TransformNormal. The quaternion must be of unit length or the vector is distorted
// as well as turned.
Vec3 RotateVector(const Quaternion& q, const Vec3& v)
{
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(q);
    return v.TransformNormal(turn);
}

Vec3 LerpVec3(Vec3 a, Vec3 b, float t)
{
    const float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u};
}

float DistanceToSegmentSquared(const Vec3& start, const Vec3& direction, const Vec3& point, float& t)
{
    const Vec3 offset = point - start;
    const float length = direction.LengthSquared();
    // Projects the point onto the line as a fraction of the segment, then clamps to its ends. For
    // direction (4, 0, 0) and offset (6, 3, 0) the fraction is 24 / 16 = 1.5, clamped to 1, and
    // the squared distance is 2 x 2 + 3 x 3 = 13. The length test avoids 0 / 0 and makes the start
    // the nearest point.
    t = length > 0.0f ? Clamp(offset.Dot(direction) / length, 0.0f, 1.0f) : 0.0f;
    return (offset - direction * t).LengthSquared();
}

// ---- vectors ----

IntPoint Vec2::ToIntPoint() const
{
    // Truncates toward zero, so 1.9 becomes 1 and -1.9 becomes -1. Both values must fit in 32
    // bits.
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

Vec3 Vec3::Divide(float s) const
{
    // A zero divisor is not caught: components become infinite, or NaN where they were 0.
    // Plane::FromPoints relies on this for collinear points.
    const float r = 1.0f / s;
    return {x * r, y * r, z * r};
}

float Vec3::Length() const
{
    return std::sqrt(LengthSquared());
}

Vec3& Vec3::Normalize()
{
    const float length = Length();
    // The test is for exactly 0, which also catches vectors so short that their squared length
    // underflows. Without it the reciprocal would be infinite and the components NaN.
    if (length == 0.0f)
    {
        return *this = ZAxis;
    }
    const float r = 1.0f / length;
    x *= r;
    y *= r;
    z *= r;
    return *this;
}

// Column 3 of the matrix is ignored, so a projected point still needs its w worked out separately,
// as ProjectPoint does.
Vec3 Vec3::TransformCoord(const Matrix4& m) const
{
    const auto& e = m.m;
    return {x * e[0][0] + y * e[1][0] + z * e[2][0] + e[3][0], x * e[0][1] + y * e[1][1] + z * e[2][1] + e[3][1],
            x * e[0][2] + y * e[1][2] + z * e[2][2] + e[3][2]};
}

// Leaves out the translation row, which suits directions and offsets. The result carries the
// matrix's scale and is not normalised; under uneven scale a surface normal needs the inverse
// transpose instead, as in TransformPlane.
Vec3 Vec3::TransformNormal(const Matrix4& m) const
{
    const auto& e = m.m;
    return {x * e[0][0] + y * e[1][0] + z * e[2][0], x * e[0][1] + y * e[1][1] + z * e[2][1],
            x * e[0][2] + y * e[1][2] + z * e[2][2]};
}

// ---- quaternions ----

Quaternion Quaternion::FromAxisAngle(const Vec3& axis, float angle)
{
    // A unit quaternion stores half the angle: a quarter turn about y gives (0, 0.7071, 0,
    // 0.7071).
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// In the usual Hamilton notation this is other times this. The reversed order makes it agree with
// Matrix4::Multiply: the matrix of a.Multiply(b) is the matrix of a times the matrix of b.
Quaternion Quaternion::Multiply(const Quaternion& o) const
{
    // (u, a) then (v, b): vector b u + a v + v x u, scalar a b - u . v.
    return {o.w * x + w * o.x + (o.y * z - o.z * y), o.w * y + w * o.y + (o.z * x - o.x * z),
            o.w * z + w * o.z + (o.x * y - o.y * x), w * o.w - (x * o.x + y * o.y + z * o.z)};
}

// The product is not renormalised, so rounding errors build up when a rotation is advanced in many
// small steps.
Quaternion& Quaternion::Rotate(const Vec3& axis, float angle)
{
    return *this = Multiply(FromAxisAngle(axis, angle));
}

Quaternion& Quaternion::RotateY(float angle)
{
    return Rotate(UpAxis, angle);
}

Quaternion& Quaternion::PreRotate(const Vec3& axis, float angle)
{
    return *this = FromAxisAngle(axis, angle).Multiply(*this);
}

Quaternion& Quaternion::PreRotateY(float angle)
{
    return PreRotate(UpAxis, angle);
}

Quaternion& Quaternion::PreRotateNegX(float angle)
{
    // Turning about -x makes a positive angle tip +z toward +y.
    return PreRotate(Vec3{-1.0f, 0.0f, 0.0f}, angle);
}

// The 3 by 3 part must be a pure rotation, since scale would distort the result. Each branch takes
// one component from a square root and divides by it to get the others, so the branches exist to
// pick a component that is not small.
Quaternion& Quaternion::SetFromMatrix(const Matrix4& matrix)
{
    const auto& m = matrix.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // Here w is at least 0.5, so dividing by it is accurate. The differences of mirrored elements
    // equal 4wx, 4wy and 4wz.
    if (trace >= 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        w = s * 0.5f;
        s = 0.5f / s;
        x = s * (m[1][2] - m[2][1]);
        y = s * (m[2][0] - m[0][2]);
        z = s * (m[0][1] - m[1][0]);
        return *this;
    }
    // With a negative trace w is below 0.5 and may be 0, so the largest diagonal element selects
    // x, y or z, whichever is greatest in size. A half turn about y has diagonal (-1, 1, -1): axis
    // 1 is chosen, s is 2, y becomes 1 and the rest 0.
    int axis;
    if (m[1][1] > m[0][0])
    {
        axis = m[2][2] > m[1][1] ? 2 : 1;
    }
    else
    {
        axis = m[2][2] > m[0][0] ? 2 : 0;
    }
    if (axis == 0)
    {
        float s = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
        x = s * 0.5f;
        s = 0.5f / s;
        y = s * (m[1][0] + m[0][1]);
        z = s * (m[2][0] + m[0][2]);
        w = s * (m[1][2] - m[2][1]);
    }
    else if (axis == 1)
    {
        float s = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + 1.0f);
        y = s * 0.5f;
        s = 0.5f / s;
        z = s * (m[2][1] + m[1][2]);
        x = s * (m[1][0] + m[0][1]);
        w = s * (m[2][0] - m[0][2]);
    }
    else
    {
        float s = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1.0f);
        z = s * 0.5f;
        s = 0.5f / s;
        x = s * (m[2][0] + m[0][2]);
        y = s * (m[2][1] + m[1][2]);
        w = s * (m[0][1] - m[1][0]);
    }
    return *this;
}

// Both inputs must be of unit length for the dot product to be the cosine of the angle between
// them. From the identity to a quarter turn, t = 0.5 gives both weights 0.5412 and w = 0.9239, the
// cosine of 22.5 degrees, which is an eighth of a turn.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    float wa = 1.0f - t;
    float wb = t;
    float dot = a.Dot(b);
    // Take the shorter arc: blend towards -b when the two lie more than a half turn apart.
    if (dot < 0.0f)
    {
        wb = -wb;
        dot = -dot;
    }
    // Near-equal rotations keep the linear weights, since sin(theta) would approach 0 in the
    // divisor. This also keeps acos in its domain when rounding lifts the dot product above 1.
    if (1.0f - dot > 0.001f)
    {
        const float theta = std::acos(dot);
        const float s = std::sin(theta);
        wa = std::sin(theta * wa) / s;
        // wb may be negative here; sine is odd, so the flip to the shorter arc survives.
        wb = std::sin(theta * wb) / s;
    }
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

Quaternion Quaternion::Slerp(const Quaternion& other, float t) const
{
    const Quaternion q = QuaternionSlerp(*this, other, Clamp(t, 0.0f, 1.0f));
    // The linear branch of QuaternionSlerp cuts across the arc and falls slightly short of unit
    // length, so the result is rescaled.
    const float length = std::sqrt(q.Dot(q));
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Matrix4 Quaternion::ToMatrix() const
{
    Matrix4 out;
    out.SetRotation(*this);
    // SetRotation leaves row 3 alone and a new matrix is all zeros, so without this 1 the matrix
    // would drop translations multiplied in after it.
    out.m[3][3] = 1.0f;
    return out;
}

// ---- matrices ----

Matrix4& Matrix4::Identity()
{
    return *this = IdentityMatrix;
}

// Row i is where axis i ends up. A quarter turn about y, (0, 0.7071, 0, 0.7071), makes row 2 equal
// (1, 0, 0): +z turns to +x. The rows are of unit length just when the quaternion is.
Matrix4& Matrix4::SetRotation(const Quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[0][1] = 2.0f * (x * y + w * z);
    m[0][2] = 2.0f * (x * z - w * y);
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * (x * y - w * z);
    m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[1][2] = 2.0f * (y * z + w * x);
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * (x * z + w * y);
    m[2][1] = 2.0f * (y * z - w * x);
    m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m[2][3] = 0.0f;
    return *this;
}

// The two calls together write all 16 elements, so the earlier contents of the matrix do not
// matter.
Matrix4& Matrix4::SetRotationTranslation(const Quaternion& q, const Vec3& p)
{
    SetRotation(q);
    return SetTranslation(p);
}

Matrix4& Matrix4::SetTranslation(const Vec3& p)
{
    m[3][0] = p.x;
    m[3][1] = p.y;
    m[3][2] = p.z;
    m[3][3] = 1.0f;
    return *this;
}

Matrix4 Matrix4::FromAxisAngle(const Vec3& axis, float angle, const Vec3& p)
{
    Matrix4 out = IdentityMatrix;
    out.SetRotationTranslation(Quaternion::FromAxisAngle(axis, angle), p);
    return out;
}

Matrix4 Matrix4::FromRotation(const Matrix3& r, const Vec3& p)
{
    Matrix4 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            // Copies the fourth float of each row too; a Matrix3 keeps it at 0, which is what
            // column 3 of an affine matrix needs.
            out.m[i][j] = r.m[i][j];
        }
    }
    return out.SetTranslation(p);
}

Matrix4 Matrix4::Translation(const Vec3& v)
{
    Matrix4 out = IdentityMatrix;
    return out.SetTranslation(v);
}

Matrix4 Matrix4::Scaling(const Vec3& v)
{
    Matrix4 out = IdentityMatrix;
    out.m[0][0] = v.x;
    out.m[1][1] = v.y;
    out.m[2][2] = v.z;
    return out;
}

Matrix4 Matrix4::Transpose() const
{
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            out.m[i][j] = m[j][i];
        }
    }
    return out;
}

// The product is built in a separate matrix, so MultiplyInPlace and the Post and Pre forms can
// assign it over one of the operands.
Matrix4 Matrix4::Multiply(const Matrix4& o) const
{
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            out.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
        }
    }
    return out;
}

// The Post forms act after the existing transform, in its output space. For an affine matrix this
// one adds v to the translation, while PostScale and PostRotate scale the translation or swing it
// about the origin.
Matrix4& Matrix4::PostTranslate(const Vec3& v)
{
    return MultiplyInPlace(Translation(v));
}

Matrix4& Matrix4::PostScale(const Vec3& v)
{
    return MultiplyInPlace(Scaling(v));
}

Matrix4& Matrix4::PostRotate(const Vec3& axis, float angle)
{
    return MultiplyInPlace(FromAxisAngle(axis, angle, ZeroVector));
}

// Acts before the existing transform, so the axis is in local space and the translation row stays
// as it was.
Matrix4& Matrix4::PreRotate(const Vec3& axis, float angle)
{
    return *this = FromAxisAngle(axis, angle, ZeroVector).Multiply(*this);
}

// Holds for orthonormal rows, where the transpose undoes the rotation; a scaled matrix needs
// Inverse.
Matrix4 Matrix4::InverseRigid() const
{
    Matrix4 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            out.m[i][j] = m[j][i];
        }
        out.m[i][3] = 0.0f;
    }
    // The new translation is -t carried through the transposed rotation, which comes down to dot
    // products with the original rows. For the quarter turn about y with t = (5, 0, 0), row 2 is
    // (1, 0, 0) and the new translation is (0, 0, -5).
    const Vec3 t = Row(3);
    out.m[3][0] = -t.Dot(Row(0));
    out.m[3][1] = -t.Dot(Row(1));
    out.m[3][2] = -t.Dot(Row(2));
    out.m[3][3] = 1.0f;
    return out;
}

namespace
{

// Cofactors of a 4 by 4 matrix (the adjugate, transposed into place) in double precision, and the
// determinant along the first row.
double Adjugate(const Matrix4& matrix, double adj[4][4])
{
    // Flat copy with a[4 x row + column]. Doubles matter because the cofactors are sums of triple
    // products that can largely cancel.
    double a[16];
    for (int i = 0; i < 16; ++i)
    {
        a[i] = matrix.m[i / 4][i % 4];
    }
    double inv[16];
    // Laid out so that the matrix times this result is the determinant times the identity. inv[0],
    // inv[4], inv[8] and inv[12] form its first column and are the cofactors of the matrix's first
    // row.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    for (int i = 0; i < 16; ++i)
    {
        adj[i / 4][i % 4] = inv[i];
    }
    // First row times first column of the adjugate. For the diagonal 2, 3, 4, 1, inv[0] is 12 and
    // the determinant 24, so Inverse gets 12 / 24 = 0.5 as its first element.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

} // namespace

float Matrix4::Determinant() const
{
    double adj[4][4];
    return static_cast<float>(Adjugate(*this, adj));
}

// The adjugate is finished in local storage before out is written, so out may be this same matrix.
bool Matrix4::Inverse(Matrix4& out, float* determinant) const
{
    double adj[4][4];
    const double det = Adjugate(*this, adj);
    // Reported before the singular test, so the caller receives it on failure too.
    if (determinant != nullptr)
    {
        *determinant = static_cast<float>(det);
    }
    // Tests the double, not the rounded float: a tiny determinant can be reported as 0 while the
    // inverse still succeeds. Nearly singular matrices pass and give very large elements.
    if (det == 0.0)
    {
        return false;
    }
    const double r = 1.0 / det;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            out.m[i][j] = static_cast<float>(adj[i][j] * r);
        }
    }
    return true;
}

Matrix3 Matrix3::Multiply(const Matrix3& o) const
{
    Matrix3 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            out.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        }
        // The padding column stays 0 because operator== compares it and Matrix4::FromRotation
        // copies it.
        out.m[i][3] = 0.0f;
    }
    return out;
}

Matrix3 Matrix3::Transpose() const
{
    Matrix3 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            out.m[i][j] = m[j][i];
        }
        out.m[i][3] = 0.0f;
    }
    return out;
}

Box TransformBox(const Box& box, const Matrix4& m)
{
    Box out;
    out.centre = box.centre.TransformCoord(m);
    const float e[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    float h[3];
    for (int j = 0; j < 3; ++j)
    {
        // The farthest corner along output axis j takes each half extent with whichever sign adds,
        // hence the absolute values. A cube of half extent 1 turned 45 degrees about y gets 0.7071
        // + 0.7071 = 1.414 in x and z. Repeated transforms can therefore keep enlarging a box.
        h[j] = std::fabs(m.m[0][j] * e[0]) + std::fabs(m.m[1][j] * e[1]) + std::fabs(m.m[2][j] * e[2]);
    }
    out.halfExtents = {h[0], h[1], h[2]};
    return out;
}

// ---- points, rectangles, colours ----

Rect RectFromPosSize(const Vec2& pos, const Vec2& size)
{
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

bool Rect::ContainsPoint(const Vec2& p) const
{
    // Half-open ranges give a point on the edge shared by two adjoining rectangles to one of them.
    // A rectangle with no or negative width or height contains nothing.
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
}

IntRect Rect::ToIntRect() const
{
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
            static_cast<std::int32_t>(bottom)};
}

Rect IntRect::ToFloatRect() const
{
    // Exact up to 16,777,216 in size; larger coordinates may be rounded.
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
            static_cast<float>(bottom)};
}

Colour Colour::FromBytes(std::int32_t r, std::int32_t g, std::int32_t b, float a)
{
    // k is 1/255. Nothing is clamped here, so 510 gives about 2.
    constexpr float k = 0.003921569f;
    return {static_cast<float>(r) * k, static_cast<float>(g) * k, static_cast<float>(b) * k, a};
}

std::uint32_t Colour::ToArgb() const
{
    auto channel = [](float v)
    { return static_cast<std::uint32_t>(static_cast<std::int32_t>(Clamp(v, 0.0f, 1.0f) * 255.0f)); };
    // For example r = 1, g = 0.5, b = 0, a = 1 packs to 0xFFFF7F00, as 127.5 truncates to 127.
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// ---- planes, bounding volumes, frames ----

Plane Plane::FromPoints(const Vec3& a, const Vec3& b, const Vec3& c)
{
    // The order of the points sets the front side: (0, 2, 0), (0, 2, 1), (1, 2, 0) give normal (0,
    // 1, 0) and d = 2, and swapping the last two flips both signs.
    const Vec3 n = (b - a).Cross(c - a);
    const float length = n.Length();
    return {n.Divide(length), n.Dot(a) / length};
}

Plane Plane::FromPointNormal(const Vec3& p, const Vec3& n)
{
    // Distance on such a plane is scaled by the length of the normal given.
    return {n, p.Dot(n)};
}

bool TransformPlane(Plane& plane, const Matrix4& m)
{
    Matrix4 inverse;
    if (!m.Inverse(inverse))
    {
        return false;
    }
    const Matrix4 t = inverse.Transpose();
    // As a clip plane, d has the opposite sign to the one Plane::Distance subtracts. The plane y =
    // 2 goes in as (0, 1, 0, -2), and moving it up by 3 gives (0, 1, 0, -5). The result is not
    // normalised: a uniform scale of 2 halves the normal.
    const float in[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
    float out[4];
    for (int j = 0; j < 4; ++j)
    {
        out[j] = in[0] * t.m[0][j] + in[1] * t.m[1][j] + in[2] * t.m[2][j] + in[3] * t.m[3][j];
    }
    plane.normal = {out[0], out[1], out[2]};
    plane.d = out[3];
    return true;
}

Matrix4 PlaneReflection(const Plane& plane)
{
    const float length = plane.normal.Length();
    if (length == 0.0f)
    {
        return IdentityMatrix;
    }
    const float n[4] = {plane.normal.x / length, plane.normal.y / length, plane.normal.z / length,
                        plane.d / length};
    Matrix4 r = IdentityMatrix;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            // Subtracts 2 (n . p + d) n from a point. Row 3 supplies the translation, and column 3
            // is skipped so w stays 1. For y = 2, given as (0, 1, 0, -2), the y terms are -1 and
            // +4, so y = 5 maps to -1.
            r.m[row][column] -= 2.0f * n[row] * n[column];
        }
    }
    return r;
}

bool Sphere::ContainsPoint(const Vec3& p) const
{
    // Comparing squares avoids a square root.
    return radius * radius >= (centre - p).LengthSquared();
}

bool Sphere::Intersects(const Sphere& other) const
{
    const float r = radius + other.radius;
    return r * r >= (centre - other.centre).LengthSquared();
}

void Box::GetCornersAndEdges(Vec3 corners[8], int edges[24]) const
{
    const Vec3 x{halfExtents.x, 0.0f, 0.0f};
    const Vec3 y{0.0f, halfExtents.y, 0.0f};
    const Vec3 z{0.0f, 0.0f, halfExtents.z};
    const Vec3& c = centre;
    // Corners 0 to 3 go round the -z face and 4 to 7 repeat that order on the +z face, so corner i
    // + 4 lies directly across from corner i.
    corners[0] = c - x - y - z;
    corners[1] = c + x - y - z;
    corners[2] = c + x + y - z;
    corners[3] = c - x + y - z;
    corners[4] = c - x - y + z;
    corners[5] = c + x - y + z;
    corners[6] = c + x + y + z;
    corners[7] = c - x + y + z;
    // Index pairs: four edges round the -y face, four round the +y face, then the four that join
    // them along y.
    static constexpr int kEdges[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6, 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i)
    {
        edges[i] = kEdges[i];
    }
}

void BuildPlaneSpace(const Vec3& n, Vec3& p, Vec3& q)
{
    // The threshold is 1 / sqrt(2). Either branch builds p from two components whose squares sum
    // to at least about one half, so the square root stays well away from 0. For n = (0, 0, 1)
    // this gives p = (0, -1, 0) and q = (1, 0, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float a = n.y * n.y + n.z * n.z;
        const float k = 1.0f / std::sqrt(a);
        p = {0.0f, -n.z * k, n.y * k};
        q = {a * k, -n.x * p.z, n.x * p.y};
    }
    else
    {
        const float a = n.x * n.x + n.y * n.y;
        const float k = 1.0f / std::sqrt(a);
        p = {-n.y * k, n.x * k, 0.0f};
        q = {-n.z * p.y, n.z * p.x, a * k};
    }
}

namespace
{

// Takes rows of four floats so that Matrix4 and Matrix3 can share it; the fourth float is not
// written.
void SetRows(float (*rows)[4], const Vec3& r0, const Vec3& r1, const Vec3& r2)
{
    const Vec3* r[3] = {&r0, &r1, &r2};
    for (int i = 0; i < 3; ++i)
    {
        rows[i][0] = r[i]->x;
        rows[i][1] = r[i]->y;
        rows[i][2] = r[i]->z;
    }
}

// Forward goes in as given and must be of unit length, or rows 1 and 2 carry its scale. Up is a
// hint and need not be perpendicular to it.
void OrientForward(const Vec3& forward, const Vec3& up, float (*rows)[4])
{
    Vec3 right = up.Cross(forward);
    // When up and forward are parallel the cross product is 0 and Normalize supplies (0, 0, 1).
    // For forward = up = (0, 1, 0) the rows are then (0, 0, 1), (1, 0, 0), (0, 1, 0), still a
    // valid rotation.
    right.Normalize();
    SetRows(rows, right, forward.Cross(right), forward);
}

// The counterpart that keeps up exact: up must be of unit length, and forward is reduced to its
// part perpendicular to up.
void OrientUp(const Vec3& forward, const Vec3& up, float (*rows)[4])
{
    Vec3 right = up.Cross(forward);
    right.Normalize();
    Vec3 ahead = right.Cross(up);
    ahead.Normalize();
    SetRows(rows, right, up, ahead);
}

} // namespace

void OrientToForward(const Vec3& forward, const Vec3& up, Matrix4& out)
{
    OrientForward(forward, up, out.m);
}

void OrientToForward(const Vec3& forward, const Vec3& up, Matrix3& out)
{
    OrientForward(forward, up, out.m);
}

void OrientToForwardY(const Vec3& forward, Matrix4& out)
{
    OrientForward(forward, UpAxis, out.m);
}

void OrientToForwardY(const Vec3& forward, Matrix3& out)
{
    OrientForward(forward, UpAxis, out.m);
}

void OrientToUp(const Vec3& forward, const Vec3& up, Matrix4& out)
{
    OrientUp(forward, up, out.m);
}

void OrientToUp(const Vec3& forward, const Vec3& up, Matrix3& out)
{
    OrientUp(forward, up, out.m);
}

// ---- projections ----

Matrix4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    Matrix4 out;
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    out.m[0][0] = yScale / aspect;
    out.m[1][1] = yScale;
    out.m[2][2] = zFar / (zFar - zNear);
    // Copies view-space z into w, so the later division shrinks distant points. With near 1 and
    // far 101, z = 1 gives depth 0 and z = 101 gives (102.01 - 1.01) / 101 = 1.
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zNear * zFar / (zFar - zNear);
    return out;
}

Matrix4 OrthoLH(float width, float height, float zNear, float zFar)
{
    Matrix4 out;
    out.m[0][0] = 2.0f / width;
    out.m[1][1] = 2.0f / height;
    // Depth runs linearly from 0 at the near distance to 1 at the far one. Column 3 stays (0, 0,
    // 0, 1), so w is 1 and size does not change with distance.
    out.m[2][2] = 1.0f / (zFar - zNear);
    out.m[3][2] = zNear / (zNear - zFar);
    out.m[3][3] = 1.0f;
    return out;
}

Vec3 ProjectPoint(const Vec3& point, const ProjectionViewport& viewport, const Matrix4& projection,
                  const Matrix4& view, const Matrix4& world)
{
    // The matrices are multiplied in the order they apply, the reverse of the parameter order.
    return ProjectPoint(point, viewport, world.Multiply(view).Multiply(projection));
}

Vec3 ProjectPoint(const Vec3& point, const ProjectionViewport& viewport, const Matrix4& m)
{
    const Vec3 v = point.TransformCoord(m);
    // TransformCoord leaves w out, so it is computed here from column 3. With a perspective matrix
    // it is 0 for a point level with the eye, and the divisions then give infinities or NaN.
    const float w = point.x * m.m[0][3] + point.y * m.m[1][3] + point.z * m.m[2][3] + m.m[3][3];
    const float x = v.x / w;
    const float y = v.y / w;
    const float z = v.z / w;
    // Maps -1..1 onto the viewport, with y turned over because pixels count downward. In an 800 by
    // 600 viewport at the origin, (0, 0) lands on (400, 300) and (-1, 1) on (0, 0).
    return {viewport.x + (1.0f + x) * viewport.width * 0.5f, viewport.y + (1.0f - y) * viewport.height * 0.5f,
            viewport.minZ + z * (viewport.maxZ - viewport.minZ)};
}
