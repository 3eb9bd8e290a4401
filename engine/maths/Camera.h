#pragma once
// The engine's view: where the eye is, how it is turned and scaled, its field of view and clip distances,
// the viewport it draws into, and the matrices, frustum planes and view-volume corners derived from them.
// Users change the inputs and call Update once before drawing or culling.
#include <cstdint>

#include "engine/maths/Maths.h"

// The eye and six planes (near, far, left, right, top, bottom). A point is inside a plane when
// normal . p - d > 0; the absolute normal serves the box test.
class kxFrustum
{
public:
    struct FrustumPlane
    {
        Vec3 normal;
        float d = 0.0f;
        Vec3 absNormal;
    };

    enum
    {
        kNear,
        kFar,
        kLeft,
        kRight,
        kTop,
        kBottom,
        kPlaneCount
    };

    // Planes of M = view x projection, normalised. The eye is left alone.
    void Build(const Matrix4& m);
    // Conservative: false only when the box lies wholly behind one plane (touching it from behind counts
    // as outside); a box near an edge or corner of the frustum may pass.
    bool IntersectsBox(const Box& box) const;
    // False when the sphere lies wholly behind one plane: its centre `radius` or more behind it (or not a
    // number). A radius of 0 asks whether the point lies strictly inside.
    bool IntersectsSphere(const Vec3& centre, float radius) const;

    Vec3 eye;
    FrustumPlane planes[kPlaneCount];
};

// Scaling(scale) x Translation(-eye) x Rotation(orientation) x a half turn about the vertical axis.
Matrix4 BuildViewMatrix(const Vec3& eye, const Quaternion& orientation, const Vec3& scale);

class kxCamera
{
public:
    static constexpr std::uint8_t kOrthographic = 0x01;

    kxCamera();
    // Of the flags only the orthographic bit is copied.
    kxCamera(const kxCamera& other);
    kxCamera& operator=(const kxCamera& other);
    virtual ~kxCamera() = default;

    // Kept in [1, 150] degrees.
    virtual void SetFov(float angle);
    // View, projection, frustum planes, view-volume corners.
    virtual void Update();

    void SetNearDistance(float d) { near = d; }
    // Also the far fractions.
    void SetFarDistance(float d);
    // Also the aspect, width / height.
    void SetViewport(const IntRect& rect);

    Matrix4 BuildProjection() const;
    // Pixels from the viewport's top-left corner; points behind the eye are projected all the same.
    Vec2 ProjectToScreen(const Vec3& point) const;
    // The screen rectangle around the projected corners of the box.
    Rect ProjectBoxRect(const Box& box) const;

    bool IsOrthographic() const { return (flags & kOrthographic) != 0; }
    const Vec3& Position() const { return frustum.eye; }
    void SetPosition(const Vec3& position) { frustum.eye = position; }

    kxFrustum frustum;
    Quaternion orientation = IdentityQuaternion;
    Vec3 scale = UnitScale;
    float fov = 0.0f;
    float aspect = 0.0f;
    float near = 1.0f;
    float far = 0.0f;
    // far x 0.375, far / 3, far x 0.25, far / 6, far x 0.125.
    float farFractions[5] = {};
    IntRect viewport;
    Matrix4 projection = IdentityMatrix;
    Matrix4 view = IdentityMatrix;
    // Near corners 0 to 3, far corners 4 to 7, in world space.
    Vec3 corners[8];
    std::uint8_t flags = 0;
    // Set by whoever sets the orthographic bit.
    float orthoWidth = 0.0f;
    float orthoHeight = 0.0f;

private:
    void CopyFields(const kxCamera& other);
};
