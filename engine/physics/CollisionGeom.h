#pragma once
// Collision geometries: each wraps one ODE geometry, knows the world whose space it lives in and the
// message receiver of the entity that owns it (which gets the physics messages about it), and carries the
// behaviour flags the world's pair and contact rules read. A geometry may ride on a rigid body, at an
// offset from it through a transform geometry.
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/maths/Maths.h"

class kxMessageHandler;
class kxPhysicsWorld;
class kxRigidBody;
struct dxGeom;
struct dxTriMeshData;

class kxCollisionGeom
{
public:
    enum Flags : std::int32_t
    {
        kInSpace = 1,
        // Two yielding geometries never collide; a yielding geometry's body alone takes its contacts, and
        // others hear about it only when they are probes.
        kYielding = 2,
        // Every pair with this geometry is tested (nested spaces).
        kAlways = 8,
        kWrapped = 0x10,
        // Tested against everything that is not yielding even when no body is awake.
        kProbe = 0x20,
    };

    kxCollisionGeom();
    virtual ~kxCollisionGeom();
    kxCollisionGeom(const kxCollisionGeom&) = delete;
    kxCollisionGeom& operator=(const kxCollisionGeom&) = delete;

    // The argument is ignored. Not virtual: the physics world asks for every pair and every triangle.
    kxMessageHandler* GetOwner(int = 0) const { return owner; }
    virtual void SetPosition(const Vec3& position);
    virtual void SetRotation(const Quaternion& rotation);
    virtual Vec3 GetPosition() const;
    virtual Quaternion GetRotation() const;
    virtual void SetBody(kxRigidBody* body);

    void SetRotationMatrix(const Matrix4& matrix);
    void SetTransform(const Matrix4& matrix);
    // Rows 0 to 2 from the rotation; row 3 of `out` is left as it was.
    Matrix4& GetRotationMatrix(Matrix4& out) const;
    Matrix4& GetTransform(Matrix4& out) const;
    kxRigidBody* GetRigidBody() const;

    void Enable();
    void Disable();
    void SetCategoryBits(std::uint32_t bits);
    std::uint32_t GetCategoryBits() const;
    void SetCollideBits(std::uint32_t bits);
    Box GetBoundingBox() const;

    void AddToSpace(kxPhysicsWorld* target);
    void RemoveFromSpace(kxPhysicsWorld* target);
    void CollideWithSpace();
    bool Collide(kxCollisionGeom* other);

    // Puts the geometry inside a transform geometry so that it can sit at an offset from its body.
    bool WrapInTransform();
    // The offset is measured in the body's frame.
    void SetOffset(const Vec3& offset);

    // The physics messages the owner's class takes (kTakes* bits); 0 without an owner. The world sends an
    // owner only these: a message its class does not take would do nothing. Kept per owner and class, so an
    // owner of another class at the same address is asked afresh.
    enum OwnerMessages : std::uint8_t
    {
        kTakesCull = 1,
        kTakesCollision = 2,
        kTakesContact = 4,
        kTakesTriangle = 8,
        kTakesForce = 0x10,
    };
    std::uint8_t OwnerTakes() const;

    dxGeom* OdeGeom() const { return geom; }
    bool IsSpace() const { return isSpace; }
    bool IsMesh() const { return isMesh; }
    kxPhysicsWorld* GetWorld() const { return world; }

    kxPhysicsWorld* world = nullptr;
    kxMessageHandler* owner = nullptr;
    std::int32_t flags = 0;

protected:
    // Takes the ODE geometry and makes it point back at this wrapper.
    void Adopt(dxGeom* created);
    // The shape itself: the geometry, or the one inside the transform. Inline: every ray aim goes through it.
    dxGeom* Inner() const { return (flags & kWrapped) ? WrappedInner() : geom; }
    dxGeom* WrappedInner() const;
    bool Placeable(const char* operation) const;
    // Takes the geometry out of the space and destroys it, with a mesh's triangle data (at the end of a
    // running pass).
    void ReleaseGeom(dxTriMeshData* meshData = nullptr);

    dxGeom* geom = nullptr;
    bool isSpace = false;
    bool isMesh = false;

private:
    // Fills the cache for the owner, whose dynamic type is `type`.
    std::uint8_t AskOwner(const std::type_info* type) const;

    mutable const kxMessageHandler* takesOwner = nullptr;
    mutable const std::type_info* takesType = nullptr;
    mutable std::uint8_t takes = 0;
};

// The plane a·x + b·y + c·z = d; it cannot be moved or put on a body.
class kxCollisionPlane : public kxCollisionGeom
{
public:
    kxCollisionPlane(float a, float b, float c, float d);
};

class kxCollisionSphere : public kxCollisionGeom
{
public:
    explicit kxCollisionSphere(float radius);
    void SetRadius(float radius);
    float GetRadius() const;
};

class kxCollisionBox : public kxCollisionGeom
{
public:
    explicit kxCollisionBox(const Vec3& halfExtents);
    void SetHalfExtents(const Vec3& halfExtents);
    Vec3 GetHalfExtents() const;
};

class kxCollisionRay : public kxCollisionGeom
{
public:
    explicit kxCollisionRay(float length);
    void Set(const Vec3& origin, const Vec3& direction);
    // A length that is not a positive number is refused with a log line; the ray keeps its length.
    void SetLength(float length);
    // As last set: queries that cast the same length over and over ask before each cast.
    float GetLength() const { return length; }
    // The two flags in the reverse of ODE's order.
    void SetParams(bool backfaceCull, bool firstContact);

private:
    float length;
};

// A triangle mesh: the owner fills the vertices and triangles, then calls Build. The collider reads the
// two arrays in place, so they must not change after Build, and the mesh must not be destroyed from inside
// its own triangle messages.
class kxTriMeshGeom : public kxCollisionGeom
{
public:
    struct Triangle
    {
        std::int32_t a;
        std::int32_t b;
        std::int32_t c;
        std::int32_t unused; // not read by the collider
    };

    kxTriMeshGeom();
    ~kxTriMeshGeom() override;

    std::vector<Vec3>& Vertices() { return vertices; }
    std::vector<Triangle>& Triangles() { return triangles; }
    // Whether the collider calls the triangle filter, which sends kxTriangleContact to the owners that take
    // it; the physics world turns it on for the pairs in which one does.
    void UseTriangleFilter(bool on)
    {
        if (on != filtering)
        {
            SetTriangleFilter(on);
        }
    }
    // Fails with a log line on an empty mesh or a vertex index out of range; the mesh then collides with
    // nothing.
    bool Build();

private:
    void SetTriangleFilter(bool on);

    dxTriMeshData* data = nullptr;
    bool filtering = true;
    std::vector<Vec3> vertices;
    std::vector<Triangle> triangles;
};

// A nested quad-tree space; every pair with it is tested, and its own geometries are tested inside it.
class kxSpaceGeom : public kxCollisionGeom
{
public:
    kxSpaceGeom(const Vec3& centre, const Vec3& extents, int depth);
    virtual void Add(kxCollisionGeom* child);
    virtual void Remove(kxCollisionGeom* child);
    void Clean();
};
