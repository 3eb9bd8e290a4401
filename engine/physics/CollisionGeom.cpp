/*
 * Wraps ODE collision geometries so that they can be placed, filtered and shaped with the engine's
 * own types. Each shape's constructor creates an ODE geometry in no space and adopts it: methods
 * then go from wrapper to geometry, and ODE's callbacks come back through the geometry's data
 * pointer. WrapInTransform may later put a transform in front of the shape; from then on
 * placement, body and bits belong to the transform, while shape settings go to the inner geometry.
 * Once a physics world is set, spaces and destruction go through it. A mesh has no triangles to
 * hit until Build succeeds.
 */
#include "engine/physics/CollisionGeom.h"

#include <cmath>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/MessageHandler.h"
#include "engine/physics/OdeBridge.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

// ODE marks the transform geometry deprecated in favour of geometry offsets; it is still the way to put
// one shape at an offset on a body that other geometries of the same body do not share.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

static_assert(sizeof(Vec3) == 12, "the collider reads the vertex array with a 12-byte stride");
static_assert(sizeof(kxTriMeshGeom::Triangle) == 16, "the collider reads triangles with a 16-byte stride");

namespace
{

// Zero passes; negative values, NaN and infinities do not.
bool IsValidLength(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// Relies on the data pointer Adopt sets. The inner geometry keeps that pointer when it is wrapped,
// so a callback given the inner mesh still finds its wrapper.
kxCollisionGeom* WrapperOf(dGeomID geom)
{
    return geom != nullptr ? static_cast<kxCollisionGeom*>(dGeomGetData(geom)) : nullptr;
}

// Decides whether ODE keeps a candidate triangle. The mesh's owner is asked first, then the other
// geometry's owner, each seeing its own geometry first in the message. The message starts with use
// at 1, so a handler that leaves it alone keeps the triangle; the first to set 0 discards it and
// ends the asking. An owner that does not take the message is passed over.
int TriangleFilter(dGeomID mesh, dGeomID other, int triangle)
{
    kxCollisionGeom* self = WrapperOf(mesh);
    kxCollisionGeom* that = WrapperOf(other);
    const auto id = kxTriangleContact.Id();
    if (kxMessageHandler* owner = self != nullptr && (self->OwnerTakes() & kxCollisionGeom::kTakesTriangle) != 0
                                      ? self->GetOwner()
                                      : nullptr)
    {
        kxTriangleContactPayload message{self, that, triangle, 1};
        KX_RECORD_ID_NAME(kxTriangleContact);
        owner->Handle(id, &message, static_cast<std::int32_t>(sizeof message), 0);
        if (message.use == 0)
        {
            return 0;
        }
    }
    if (kxMessageHandler* owner = that != nullptr && (that->OwnerTakes() & kxCollisionGeom::kTakesTriangle) != 0
                                      ? that->GetOwner()
                                      : nullptr)
    {
        kxTriangleContactPayload message{that, self, triangle, 1};
        KX_RECORD_ID_NAME(kxTriangleContact);
        owner->Handle(id, &message, static_cast<std::int32_t>(sizeof message), 0);
        if (message.use == 0)
        {
            return 0;
        }
    }
    return 1;
}

void ArrayCallback(dGeomID, dGeomID, const int*, int)
{
}

// Returning 1 accepts the ray's hit on the triangle.
int RayCallback(dGeomID, dGeomID, int, dReal, dReal)
{
    return 1;
}

} // namespace

// Gives the bits of the collision messages the owner handles, so that callers can skip building a
// message nobody takes. The answer is cached, since the triangle filter asks for it once or twice
// per triangle.
std::uint8_t kxCollisionGeom::OwnerTakes() const
{
    if (owner == nullptr)
    {
        return 0;
    }
    // The dynamic type decides what Handle runs, also while the owner is being built or torn down.
    const std::type_info* type = &typeid(*owner);
    // Both keys are needed: another owner may have the same type, and the same pointer has a
    // different type while its base constructor or destructor runs. A mismatch costs no more than
    // asking again.
    return owner == takesOwner && type == takesType ? takes : AskOwner(type);
}

// Asks CanHandle about each message once and stores the resulting mask under the owner and type it
// was made for. The owner must not be null here; OwnerTakes has checked that.
std::uint8_t kxCollisionGeom::AskOwner(const std::type_info* type) const
{
    takes = 0;
    const std::pair<const kxTypeName*, std::uint8_t> messages[] = {
        {&kxCollisionCull, kTakesCull},         {&kxCollision, kTakesCollision},
        {&kxContact, kTakesContact},            {&kxTriangleContact, kTakesTriangle},
        {&kxPhysicsForce, kTakesForce},
    };
    for (const auto& [message, bit] : messages)
    {
        if (owner->CanHandle(static_cast<std::int32_t>(message->Id())))
        {
            takes = static_cast<std::uint8_t>(takes | bit);
        }
    }
    takesOwner = owner;
    takesType = type;
    return takes;
}

kxCollisionGeom::kxCollisionGeom()
{
    // The base constructor runs before those of the shapes, so ODE is ready before the first
    // dCreate call.
    kxode::EnsureReady();
}

kxCollisionGeom::~kxCollisionGeom()
{
    ReleaseGeom();
}

// Takes the geometry out of its space before destroying it. A world does the destroying itself, so
// that it can put it off while a pass runs; without one it happens here, the geometry before the
// mesh data it refers to. Clearing geom makes a second call do nothing, which the mesh needs: its
// destructor releases first, with its data, and the base destructor then calls again.
void kxCollisionGeom::ReleaseGeom(dxTriMeshData* meshData)
{
    if (geom == nullptr)
    {
        return;
    }
    if ((flags & kInSpace) && world != nullptr)
    {
        world->RemoveGeom(this);
    }
    if (world != nullptr)
    {
        world->DestroyGeom(this, meshData);
    }
    else
    {
        dGeomDestroy(geom);
        if (meshData != nullptr)
        {
            dGeomTriMeshDataDestroy(meshData);
        }
    }
    geom = nullptr;
}

void kxCollisionGeom::Adopt(dGeomID created)
{
    geom = created;
    dGeomSetData(geom, this);
}

// Needs a wrapped geometry, since geom must be a transform for ODE to answer.
dGeomID kxCollisionGeom::WrappedInner() const
{
    return dGeomTransformGetGeom(geom);
}

// The gate for placement calls: a refusal is logged under the operation's name, and the caller
// then changes nothing or returns a default.
bool kxCollisionGeom::Placeable(const char* operation) const
{
    // Planes and spaces have no position; ODE aborts when asked for one.
    if (geom != nullptr && !dGeomIsSpace(geom) && dGeomGetClass(geom) != dPlaneClass)
    {
        return true;
    }
    LogMessage(gLog, "kxCollisionGeom: %hs refused, the geometry cannot be placed", operation);
    return false;
}

// On a geometry with a body, ODE moves the body along with it. The same goes for the rotation
// setters.
void kxCollisionGeom::SetPosition(const Vec3& position)
{
    if (Placeable("SetPosition"))
    {
        dGeomSetPosition(geom, position.x, position.y, position.z);
    }
}

void kxCollisionGeom::SetRotation(const Quaternion& rotation)
{
    if (!Placeable("SetRotation"))
    {
        return;
    }
    dQuaternion q;
    kxode::ToOdeQuaternion(rotation, q);
    dMatrix3 r;
    dQtoR(q, r);
    dGeomSetRotation(geom, r);
}

Vec3 kxCollisionGeom::GetPosition() const
{
    if (!Placeable("GetPosition"))
    {
        return ZeroVector;
    }
    return kxode::ToVec3(dGeomGetPosition(geom));
}

Quaternion kxCollisionGeom::GetRotation() const
{
    if (!Placeable("GetRotation"))
    {
        return IdentityQuaternion;
    }
    dQuaternion q;
    dRtoQ(dGeomGetRotation(geom), q);
    return kxode::FromOdeQuaternion(q);
}

void kxCollisionGeom::SetBody(kxRigidBody* body)
{
    if (Placeable("SetBody"))
    {
        dGeomSetBody(geom, body != nullptr ? body->OdeBody() : nullptr);
    }
}

void kxCollisionGeom::SetRotationMatrix(const Matrix4& matrix)
{
    if (!Placeable("SetRotationMatrix"))
    {
        return;
    }
    dMatrix3 r;
    kxode::ToOdeRotation(matrix, r);
    dGeomSetRotation(geom, r);
}

// The translation is read from row 3 of the matrix. A geometry that cannot be placed is refused by
// both steps and so logged twice.
void kxCollisionGeom::SetTransform(const Matrix4& matrix)
{
    SetRotationMatrix(matrix);
    if (Placeable("SetTransform"))
    {
        dGeomSetPosition(geom, matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]);
    }
}

// A refusal leaves out as the caller passed it.
Matrix4& kxCollisionGeom::GetRotationMatrix(Matrix4& out) const
{
    if (Placeable("GetRotationMatrix"))
    {
        kxode::FromOdeRotation(dGeomGetRotation(geom), out);
    }
    return out;
}

// For a geometry that cannot be placed, the rotation part stays the caller's and the translation
// becomes zero.
Matrix4& kxCollisionGeom::GetTransform(Matrix4& out) const
{
    GetRotationMatrix(out);
    return out.SetTranslation(GetPosition());
}

kxRigidBody* kxCollisionGeom::GetRigidBody() const
{
    dBodyID body = geom != nullptr ? dGeomGetBody(geom) : nullptr;
    // The cast holds only if the body's data pointer is its kxRigidBody.
    return body != nullptr ? static_cast<kxRigidBody*>(dBodyGetData(body)) : nullptr;
}

void kxCollisionGeom::Enable()
{
    dGeomEnable(geom);
}

void kxCollisionGeom::Disable()
{
    dGeomDisable(geom);
}

void kxCollisionGeom::SetCategoryBits(std::uint32_t bits)
{
    dGeomSetCategoryBits(geom, bits);
}

std::uint32_t kxCollisionGeom::GetCategoryBits() const
{
    return static_cast<std::uint32_t>(dGeomGetCategoryBits(geom));
}

// ODE's spaces pair two geometries when the category of either meets the collide bits of the
// other. One match is enough: category 1 with collide 2 meets category 2 with collide 0.
void kxCollisionGeom::SetCollideBits(std::uint32_t bits)
{
    dGeomSetCollideBits(geom, bits);
}

// ODE lists the box as minimum and maximum per axis. An x range of 2 to 6 gives centre 4 and half
// extent 2.
Box kxCollisionGeom::GetBoundingBox() const
{
    dReal aabb[6];
    dGeomGetAABB(geom, aabb);
    Box box;
    box.centre = Vec3{static_cast<float>((aabb[0] + aabb[1]) / 2), static_cast<float>((aabb[2] + aabb[3]) / 2),
                      static_cast<float>((aabb[4] + aabb[5]) / 2)};
    box.halfExtents = Vec3{static_cast<float>((aabb[1] - aabb[0]) / 2), static_cast<float>((aabb[3] - aabb[2]) / 2),
                           static_cast<float>((aabb[5] - aabb[4]) / 2)};
    return box;
}

void kxCollisionGeom::AddToSpace(kxPhysicsWorld* target)
{
    flags |= kInSpace;
    // RemoveFromSpace clears the flag but leaves world set, so destruction, Collide and
    // WrapInTransform still go through the world afterwards.
    world = target;
    target->AddGeom(this);
}

void kxCollisionGeom::RemoveFromSpace(kxPhysicsWorld* target)
{
    flags &= ~kInSpace;
    target->RemoveGeom(this);
}

void kxCollisionGeom::CollideWithSpace()
{
    if (world != nullptr)
    {
        world->CollideGeom(this);
    }
}

bool kxCollisionGeom::Collide(kxCollisionGeom* other)
{
    // Without a world the pair is still tested, by the static TouchTest.
    return world != nullptr ? world->CollidePair(this, other) : kxPhysicsWorld::TouchTest(this, other);
}

// Puts the shape inside an ODE geometry transform, which takes over its body, bits, enabled state
// and place in the world's space. Returns true at once when that was done before. A refusal comes
// before the first change, so the geometry stays as it was.
bool kxCollisionGeom::WrapInTransform()
{
    if (flags & kWrapped)
    {
        return true;
    }
    if (!Placeable("WrapInTransform"))
    {
        return false;
    }
    // The swap changes the world's space at once, which must wait while a pass runs, and it cannot be
    // queued behind the pass's other changes to the same geometry.
    if (world != nullptr && world->Colliding())
    {
        LogMessage(gLog, "kxCollisionGeom: WrapInTransform refused during a collision pass");
        return false;
    }
    flags |= kWrapped;
    dGeomID inner = geom;
    dBodyID body = dGeomGetBody(inner);
    const unsigned long category = dGeomGetCategoryBits(inner);
    const unsigned long collide = dGeomGetCollideBits(inner);
    const bool enabled = dGeomIsEnabled(inner) != 0;

    // ODE wants an encapsulated geometry to have no body and be in no space. Its state was saved
    // above because these calls overwrite it; with all bits set and enabled, the inner shape
    // filters nothing and the transform alone decides.
    dGeomSetBody(inner, nullptr);
    dGeomSetCategoryBits(inner, ~0ul);
    dGeomSetCollideBits(inner, ~0ul);
    dGeomEnable(inner);
    dSpaceID worldSpace = world != nullptr ? world->Space() : nullptr;
    const bool inWorldSpace = worldSpace != nullptr && dGeomGetSpace(inner) == worldSpace;
    if (inWorldSpace)
    {
        dSpaceRemove(worldSpace, inner);
    }

    dGeomID transform = dCreateGeomTransform(nullptr);
    dGeomTransformSetInfo(transform, 1); // contacts name the transform, whose data is this wrapper
    dGeomTransformSetGeom(transform, inner);
    // With cleanup on, destroying the transform destroys the inner geometry too, so ReleaseGeom
    // has just one geometry to destroy.
    dGeomTransformSetCleanup(transform, 1);
    geom = transform;

    dGeomSetBody(transform, body);
    dGeomSetCategoryBits(transform, category);
    dGeomSetCollideBits(transform, collide);
    if (enabled)
    {
        dGeomEnable(transform);
    }
    else
    {
        dGeomDisable(transform);
    }
    // A geometry taken out of the space stays out.
    if (inWorldSpace)
    {
        dSpaceAdd(worldSpace, transform);
    }
    dGeomSetData(transform, this);
    return true;
}

void kxCollisionGeom::SetOffset(const Vec3& offset)
{
    if (WrapInTransform())
    {
        // The inner position is relative to the transform, so a new offset replaces the last one:
        // 1 and then 2 along x gives 2, not 3.
        dGeomSetPosition(Inner(), offset.x, offset.y, offset.z);
    }
}

kxCollisionPlane::kxCollisionPlane(float a, float b, float c, float d)
{
    // ODE scales the equation until its normal has unit length: 0, 2, 0, 4 becomes 0, 1, 0, 2, the
    // plane at y = 2.
    Adopt(dCreatePlane(nullptr, a, b, c, d));
}

kxCollisionSphere::kxCollisionSphere(float radius)
{
    if (!IsValidLength(radius))
    {
        LogMessage(gLog, "kxCollisionSphere: radius %f refused", static_cast<double>(radius));
        // The constructor still has to produce a geometry, so a refused radius becomes 0;
        // SetRadius keeps the old one instead.
        radius = 0.0f;
    }
    Adopt(dCreateSphere(nullptr, radius));
}

void kxCollisionSphere::SetRadius(float radius)
{
    if (!IsValidLength(radius))
    {
        LogMessage(gLog, "kxCollisionSphere: radius %f refused", static_cast<double>(radius));
        return;
    }
    dGeomSphereSetRadius(Inner(), radius);
}

float kxCollisionSphere::GetRadius() const
{
    return static_cast<float>(dGeomSphereGetRadius(Inner()));
}

namespace
{

bool ValidHalfExtents(const Vec3& halfExtents)
{
    if (IsValidLength(halfExtents.x) && IsValidLength(halfExtents.y) && IsValidLength(halfExtents.z))
    {
        return true;
    }
    LogMessage(gLog, "kxCollisionBox: half extents %f, %f, %f refused", static_cast<double>(halfExtents.x),
               static_cast<double>(halfExtents.y), static_cast<double>(halfExtents.z));
    return false;
}

} // namespace

kxCollisionBox::kxCollisionBox(const Vec3& halfExtents)
{
    // One bad component turns all three to zero. ODE takes full side lengths, so half extents 1,
    // 2, 3 become 2, 4, 6; GetHalfExtents halves them again.
    const Vec3 used = ValidHalfExtents(halfExtents) ? halfExtents : ZeroVector;
    Adopt(dCreateBox(nullptr, 2.0f * used.x, 2.0f * used.y, 2.0f * used.z));
}

void kxCollisionBox::SetHalfExtents(const Vec3& halfExtents)
{
    if (ValidHalfExtents(halfExtents))
    {
        dGeomBoxSetLengths(Inner(), 2.0f * halfExtents.x, 2.0f * halfExtents.y, 2.0f * halfExtents.z);
    }
}

Vec3 kxCollisionBox::GetHalfExtents() const
{
    dVector3 lengths;
    dGeomBoxGetLengths(Inner(), lengths);
    return Vec3{static_cast<float>(lengths[0] * 0.5), static_cast<float>(lengths[1] * 0.5),
                static_cast<float>(lengths[2] * 0.5)};
}

kxCollisionRay::kxCollisionRay(float initialLength) : length(initialLength)
{
    Adopt(dCreateRay(nullptr, length));
}

void kxCollisionRay::Set(const Vec3& origin, const Vec3& direction)
{
    // ODE normalises the direction and aborts on one it cannot.
    const float lengthSquared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // The negated test also catches NaN. The square decides, so extreme finite directions are
    // refused too: a component of 1e20 overflows to infinity, and a lone 1e-30 squares to 0.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
    {
        LogMessage(gLog, "kxCollisionRay: direction %f, %f, %f refused", static_cast<double>(direction.x),
                   static_cast<double>(direction.y), static_cast<double>(direction.z));
        return;
    }
    // Only the way the direction points counts. With length 10, a direction of 0, 0, 5 still
    // reaches 10 units.
    dGeomRaySet(Inner(), origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
}

void kxCollisionRay::SetLength(float newLength)
{
    if (!(newLength > 0.0f) || !std::isfinite(newLength))
    {
        LogMessage(gLog, "kxCollisionRay: length %f refused", static_cast<double>(newLength));
        return;
    }
    dGeomRaySetLength(Inner(), newLength);
    // Changed only after the checks, so that the field stays in step with ODE's own length.
    length = newLength;
}

void kxCollisionRay::SetParams(bool backfaceCull, bool firstContact)
{
    dGeomRaySetFirstContact(Inner(), firstContact ? 1 : 0);
    dGeomRaySetBackfaceCull(Inner(), backfaceCull ? 1 : 0);
}

// The geometry is created on empty data and keeps that data object for life; Build fills it later
// without replacing either.
kxTriMeshGeom::kxTriMeshGeom()
{
    data = dGeomTriMeshDataCreate();
    Adopt(dCreateTriMesh(nullptr, data, &TriangleFilter, &ArrayCallback, &RayCallback));
    isMesh = true;
}

// With no callback ODE keeps every candidate triangle, which spares a call for each one.
void kxTriMeshGeom::SetTriangleFilter(bool on)
{
    dGeomTriMeshSetCallback(Inner(), on ? &TriangleFilter : nullptr);
    filtering = on;
}

kxTriMeshGeom::~kxTriMeshGeom()
{
    // The data goes with the geometry, which refers to it (after a running pass, if there is one).
    ReleaseGeom(data);
}

// Checks the whole mesh before handing it to ODE, so a refusal leaves the data as it was. ODE
// keeps pointers to both arrays instead of copies: after the vectors are resized or their contents
// changed, Build has to run again before the next collision.
bool kxTriMeshGeom::Build()
{
    const std::size_t vertexCount = vertices.size();
    const std::size_t triangleCount = triangles.size();
    if (vertexCount == 0 || triangleCount == 0)
    {
        LogMessage(gLog, "kxTriMeshGeom: empty mesh not built (%d vertices, %d triangles)", static_cast<int>(vertexCount),
                   static_cast<int>(triangleCount));
        return false;
    }
    // ODE takes both counts as int, and the index count is three per triangle. 0x7FFFFFFF / 3 is
    // 715827882, whose triple, 2147483646, still fits.
    if (vertexCount > 0x7FFFFFFFu || triangleCount > 0x7FFFFFFFu / 3)
    {
        LogMessage(gLog, "kxTriMeshGeom: mesh too large to build");
        return false;
    }
    // The collider indexes the vertex array with these without checking.
    const auto limit = static_cast<std::int32_t>(vertexCount);
    for (std::size_t i = 0; i < triangleCount; ++i)
    {
        const Triangle& t = triangles[i];
        if (t.a < 0 || t.a >= limit || t.b < 0 || t.b >= limit || t.c < 0 || t.c >= limit)
        {
            LogMessage(gLog, "kxTriMeshGeom: triangle %d refers to a vertex outside 0 to %d; mesh not built",
                       static_cast<int>(i), limit - 1);
            return false;
        }
    }
    // The strides let ODE step over whole records, so whatever follows the three indices in a
    // Triangle is skipped. Two triangles count as 6 indices.
    dGeomTriMeshDataBuildSingle(data, vertices.data(), sizeof(Vec3), static_cast<int>(vertexCount), triangles.data(),
                                static_cast<int>(triangleCount * 3), sizeof(Triangle));
    // The bounding box ODE may already have computed belongs to the empty mesh: have it recomputed.
    if (!(flags & kWrapped))
    {
        const dReal* position = dGeomGetPosition(geom);
        dGeomSetPosition(geom, position[0], position[1], position[2]);
    }
    return true;
}

kxSpaceGeom::kxSpaceGeom(const Vec3& centre, const Vec3& extents, int depth)
{
    const dVector3 c = {centre.x, centre.y, centre.z, 0.0};
    const dVector3 e = {extents.x, extents.y, extents.z, 0.0};
    dSpaceID space = dQuadTreeSpaceCreate(nullptr, c, e, depth);
    // The geometries inside belong to their wrappers.
    dSpaceSetCleanup(space, 0);
    // An ODE space is itself a geometry, which is why the handle can be cast both ways and share
    // the wrapper's geom field.
    Adopt(reinterpret_cast<dGeomID>(space));
    isSpace = true;
    flags |= kAlways;
}

// A geometry can be in one space at a time, so one already placed is refused rather than moved.
// Neither the child's flags nor its world change here.
void kxSpaceGeom::Add(kxCollisionGeom* child)
{
    if (child == nullptr || dGeomGetSpace(child->OdeGeom()) != nullptr)
    {
        LogMessage(gLog, "kxSpaceGeom: geometry not added (already in a space)");
        return;
    }
    dSpaceAdd(reinterpret_cast<dSpaceID>(geom), child->OdeGeom());
}

void kxSpaceGeom::Remove(kxCollisionGeom* child)
{
    // Checked against this very space because ODE does not accept removing a geometry from a space
    // it is not in.
    if (child == nullptr || dGeomGetSpace(child->OdeGeom()) != reinterpret_cast<dSpaceID>(geom))
    {
        LogMessage(gLog, "kxSpaceGeom: geometry not removed (not in this space)");
        return;
    }
    dSpaceRemove(reinterpret_cast<dSpaceID>(geom), child->OdeGeom());
}

void kxSpaceGeom::Clean()
{
    // Brings the bounding boxes of geometries moved since the last pass up to date now instead of
    // during the next collision.
    dSpaceClean(reinterpret_cast<dSpaceID>(geom));
}
