#pragma once
// The engine's plain maths records and the helpers on them. Conventions are Direct3D's: points are row
// vectors (v' = v x M), a matrix's translation sits in its fourth row, projections are left-handed, and a
// plane holds normal . p = d with normal . p - d > 0 on its front side. Every record is a plain aggregate
// of floats (or ints), zero when default-constructed, copied by value.
//
// The heavier operations that the engine once took from a maths library (matrix product and inverse,
// quaternion slerp, plane transform, point projection, perspective and orthographic projections) are
// written here with the same definitions and results.
#include <cstdint>

struct Matrix4;
struct Matrix3;
struct Rect;

struct IntPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    IntPoint ToIntPoint() const;
};

struct Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3 Add(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 Subtract(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 Scale(float s) const { return {x * s, y * s, z * s}; }
    // One reciprocal, then three products.
    Vec3 Divide(float s) const;
    Vec3 Negate() const { return {-x, -y, -z}; }
    Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;
    // In place. A zero vector becomes (0, 0, 1), so callers always get a usable axis.
    Vec3& Normalize();
    // (x, y, z, 1) x M without the division by w.
    Vec3 TransformCoord(const Matrix4& m) const;
    // (x, y, z) x the upper 3 by 3 of M.
    Vec3 TransformNormal(const Matrix4& m) const;

    Vec3 operator+(const Vec3& o) const { return Add(o); }
    Vec3 operator-(const Vec3& o) const { return Subtract(o); }
    Vec3 operator-() const { return Negate(); }
    Vec3 operator*(float s) const { return Scale(s); }
    Vec3& operator+=(const Vec3& o) { return *this = Add(o); }
    Vec3& operator-=(const Vec3& o) { return *this = Subtract(o); }
    Vec3& operator*=(float s) { return *this = Scale(s); }
    bool operator==(const Vec3&) const = default;
};

// Rotation in the vector-part-first layout; the identity is (0, 0, 0, 1).
struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    // The rotation of this followed by the rotation of other.
    Quaternion Multiply(const Quaternion& other) const;
    Quaternion& MultiplyInPlace(const Quaternion& other) { return *this = Multiply(other); }
    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    // The axis must be of unit length. Rotate appends the new rotation after the existing one, PreRotate
    // puts it before.
    Quaternion& Rotate(const Vec3& axis, float angle);
    Quaternion& RotateY(float angle);
    Quaternion& PreRotate(const Vec3& axis, float angle);
    Quaternion& PreRotateY(float angle);
    Quaternion& PreRotateNegX(float angle);
    // From the upper 3 by 3 of M.
    Quaternion& SetFromMatrix(const Matrix4& m);
    // t clamped to [0, 1]; the result is always of unit length.
    Quaternion Slerp(const Quaternion& other, float t) const;
    Matrix4 ToMatrix() const;
    float Dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

    // The rotation of `angle` radians about a unit axis.
    static Quaternion FromAxisAngle(const Vec3& axis, float angle);

    bool operator==(const Quaternion&) const = default;
};

// Row-major, m[row][column]. Rows 0 to 2 are the rotated and scaled axes, row 3 the translation.
struct Matrix4
{
    float m[4][4] = {};

    Matrix4& Identity();
    // Rows 0 to 2 from the quaternion (not normalised first), column 3 of those rows 0; row 3 untouched.
    Matrix4& SetRotation(const Quaternion& q);
    Matrix4& SetRotationTranslation(const Quaternion& q, const Vec3& p);
    // Row 3 becomes (p, 1); the other rows are untouched.
    Matrix4& SetTranslation(const Vec3& p);
    static Matrix4 FromAxisAngle(const Vec3& axis, float angle, const Vec3& p);
    static Matrix4 FromRotation(const Matrix3& r, const Vec3& p);
    static Matrix4 Translation(const Vec3& v);
    static Matrix4 Scaling(const Vec3& v);

    Matrix4 Transpose() const;
    // this x other.
    Matrix4 Multiply(const Matrix4& other) const;
    Matrix4& MultiplyInPlace(const Matrix4& other) { return *this = Multiply(other); }
    Matrix4& PostTranslate(const Vec3& v);
    Matrix4& PostScale(const Vec3& v);
    Matrix4& PostRotate(const Vec3& axis, float angle);
    Matrix4& PreRotate(const Vec3& axis, float angle);
    // Inverse of a rotation-plus-translation matrix, without a general inverse.
    Matrix4 InverseRigid() const;
    // General inverse. False for a singular matrix (determinant exactly 0); `out` is then left unchanged.
    bool Inverse(Matrix4& out, float* determinant = nullptr) const;
    float Determinant() const;

    Vec3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }

    bool operator==(const Matrix4&) const = default;
};

// The upper three rows of a Matrix4; the fourth float of each row is 0.
struct Matrix3
{
    float m[3][4] = {};

    Matrix3 Multiply(const Matrix3& other) const;
    Matrix3 Transpose() const;

    bool operator==(const Matrix3&) const = default;
};

struct Plane
{
    Vec3 normal;
    float d = 0.0f;

    // normal = (b - a) x (c - a), then normal and d divided by the normal's length. Collinear points give
    // a plane of NaNs.
    static Plane FromPoints(const Vec3& a, const Vec3& b, const Vec3& c);
    // The normal is kept as given (not normalised).
    static Plane FromPointNormal(const Vec3& p, const Vec3& n);
    float Distance(const Vec3& p) const { return normal.Dot(p) - d; }
};

struct Sphere
{
    Vec3 centre;
    float radius = 0.0f;

    // A point on the surface is inside; touching spheres intersect.
    bool ContainsPoint(const Vec3& p) const;
    bool Intersects(const Sphere& other) const;
};

struct Box
{
    Vec3 centre;
    Vec3 halfExtents;

    // The 8 corners and the 12 edges (24 corner indices); the order is fixed, callers index into it.
    void GetCornersAndEdges(Vec3 corners[8], int edges[24]) const;
};

struct IntRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    Rect ToFloatRect() const;
    bool operator==(const IntRect&) const = default;
};

struct Rect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    // Left and top edges inside, right and bottom edges outside.
    bool ContainsPoint(const Vec2& p) const;
    // Each edge truncated toward zero.
    IntRect ToIntRect() const;
};

struct Colour
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // r, g and b from 0 to 255; a is used unchanged.
    static Colour FromBytes(std::int32_t r, std::int32_t g, std::int32_t b, float a);
    // 0xAARRGGBB, each channel clamped to 0..1 and scaled to 0..255, truncated. The one packer of the
    // engine: clamping keeps an over-bright or negative channel at its nearest colour, where masking the
    // scaled value would wrap it (1.5 to 0x7F, -0.1 to 0xE7).
    std::uint32_t ToArgb() const;
};

// Opaque white: the plain tint of sprites, text and lines.
inline constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

extern const Vec3 ZeroVector;
extern const Vec3 UnitScale;
extern const Vec3 UpAxis;
extern const Vec3 ZAxis;
extern const Quaternion IdentityQuaternion;
extern const Matrix4 IdentityMatrix;
extern const Matrix3 IdentityMatrix3;

constexpr float kPi = 3.1415927f;

// Scalar helpers.
float MinFloat(float a, float b);
// low is tested first, so low wins when low > high.
float Clamp(float v, float low, float high);
float LerpClamped(float a, float b, float t);
// 0 for 0, -0 and NaN.
float Sign(float v);
// a + rand() x ((b - a) x 1/32767) over the runtime's generator: the result lies in [a, b] and reaches b.
float RandomFloat(float a, float b);
Vec3 LerpVec3(Vec3 a, Vec3 b, float t);
// No component is infinite or NaN: what a record from another machine must hold before it is used.
bool IsFinite(const Vec3& v);
bool IsFinite(const Quaternion& q);
// The vector turned by the rotation.
Vec3 RotateVector(const Quaternion& q, const Vec3& v);
// The squared distance from the point to the segment start .. start + direction; t is where on the segment
// the nearest point lies, 0 to 1 (0 for a segment of no length).
float DistanceToSegmentSquared(const Vec3& start, const Vec3& direction, const Vec3& point, float& t);

template <class T> void SafeDelete(T*& p)
{
    delete p;
    p = nullptr;
}

// The axis-aligned box enclosing `box` transformed by M.
Box TransformBox(const Box& box, const Matrix4& m);

Rect RectFromPosSize(const Vec2& pos, const Vec2& size);

// The four numbers of the plane are taken as a clip plane (ax + by + cz + d = 0) and transformed by the
// inverse transpose of M, as clip planes are. False, with the plane unchanged, when M is singular.
bool TransformPlane(Plane& plane, const Matrix4& m);
// The reflection about a plane given as ax + by + cz + d = 0 (normalised first): a point maps to its mirror
// image on the other side. A plane without a normal gives the identity.
Matrix4 PlaneReflection(const Plane& plane);

// Two unit vectors p and q perpendicular to the unit normal n and to each other, q = n x p.
void BuildPlaneSpace(const Vec3& n, Vec3& p, Vec3& q);

// Orientation frames: each writes only the 3 by 3 part of the output; the rest is left as it was.
// Row 0 right = normalize(up x forward), row 1 = forward x right, row 2 = forward.
void OrientToForward(const Vec3& forward, const Vec3& up, Matrix4& out);
void OrientToForward(const Vec3& forward, const Vec3& up, Matrix3& out);
void OrientToForwardY(const Vec3& forward, Matrix4& out);
void OrientToForwardY(const Vec3& forward, Matrix3& out);
// Row 0 right = normalize(up x forward), row 1 = up, row 2 = normalize(right x up).
void OrientToUp(const Vec3& forward, const Vec3& up, Matrix4& out);
void OrientToUp(const Vec3& forward, const Vec3& up, Matrix3& out);

// Projections, left-handed: the camera looks along +z. Perspective from a vertical field of view.
Matrix4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix4 OrthoLH(float width, float height, float zNear, float zFar);

// The viewport a point is projected into: pixels from its corner, depth range minZ to maxZ.
struct ProjectionViewport
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

// The point through world x view x projection with the division by w, then into the viewport (y down).
// Points behind the eye come out mirrored.
Vec3 ProjectPoint(const Vec3& point, const ProjectionViewport& viewport, const Matrix4& projection,
                  const Matrix4& view, const Matrix4& world);
// The same through a product already made, for callers projecting many points.
Vec3 ProjectPoint(const Vec3& point, const ProjectionViewport& viewport, const Matrix4& worldViewProjection);

// Spherical interpolation along the shorter arc, linear when the two are nearly equal; t is not clamped
// and the result not normalised (Quaternion::Slerp does both).
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
