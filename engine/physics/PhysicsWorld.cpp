#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/MessageHandler.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/Joint.h"
#include "engine/physics/OdeBridge.h"
#include "engine/physics/RigidBody.h"

const kxTypeName kxCollisionCull("kxCollisionCull");
const kxTypeName kxCollision("kxCollision");
const kxTypeName kxContact("kxContact");
const kxTypeName kxTriangleContact("kxTriangleContact");
const kxTypeName kxPhysicsForce("kxPhysicsForce");

namespace
{

constexpr float kDefaultFriction = 100.0f;
constexpr float kLargestGood = 1e6f;
constexpr float kSleepSpeedSquared = 1.0f;
constexpr float kSleepAfter = 1.0f;

template <class Payload>
int Send(kxMessageHandler* receiver, const kxTypeName& type, Payload& payload)
{
    return receiver->Handle(static_cast<std::int32_t>(type.id), &payload, static_cast<std::int32_t>(sizeof payload),
                            0);
}

// Fills a payload in place, every field written once: built in a temporary and copied, the copy's wide
// reads of the fields just written stall the processor on every point.
void SetContact(kxContactPayload& c, kxCollisionGeom* self, kxCollisionGeom* other, kxRigidBody* selfBody,
                kxRigidBody* otherBody, kxMessageHandler* selfOwner, kxMessageHandler* otherOwner,
                const dContactGeom& point, bool negate)
{
    c.self = self;
    c.other = other;
    c.selfBody = selfBody;
    c.otherBody = otherBody;
    c.selfOwner = selfOwner;
    c.otherOwner = otherOwner;
    c.position = kxode::ToVec3(point.pos);
    c.normal = negate ? kxode::ToVec3(point.normal).Negate() : kxode::ToVec3(point.normal);
    c.depth = static_cast<float>(point.depth);
    c.use = 1;
    c.goOn = 1;
    c.immovable = 0;
    c.yield = 0;
    c.frictionDirection = Vec3{};
    c.friction = kDefaultFriction;
    c.friction2 = kDefaultFriction;
    c.slip1 = 0.0f;
    c.slip2 = 0.0f;
    c.softErp = 0.0f;
    c.softCfm = 0.0f;
    c.bounce = 0.0f;
    c.bounceVelocity = 0.0f;
}

// What a side that does not hear of a point gives the joint: the payload's defaults.
const kxContactPayload& UnheardContact()
{
    static const kxContactPayload unheard = [] {
        kxContactPayload c{};
        SetContact(c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dContactGeom{}, false);
        return c;
    }();
    return unheard;
}

// A handled message's position, normal and depth become the point's, as the floats the message carries.
void StorePoint(dContactGeom& point, const Vec3& position, const Vec3& normal, float depth)
{
    point.pos[0] = position.x;
    point.pos[1] = position.y;
    point.pos[2] = position.z;
    point.normal[0] = normal.x;
    point.normal[1] = normal.y;
    point.normal[2] = normal.z;
    point.depth = depth;
}

// Handlers may test pairs from inside a narrow phase: while one runs, the next level writes its own slice
// of the scratch.
struct DepthGuard
{
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

// False for NaN and the infinities as well.
bool IsGood(float value)
{
    return std::fabs(value) <= kLargestGood;
}

bool IsGood(const Vec3& v)
{
    return IsGood(v.x) && IsGood(v.y) && IsGood(v.z);
}

bool IsZero(const Vec3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

kxPhysicsWorld::kxPhysicsWorld()
{
    kxode::EnsureReady();
    world = dWorldCreate();
    jointGroup = dJointGroupCreate(0);
    dWorldSetCFM(world, 1e-8);
    dWorldSetERP(world, 0.1);
    scratch.reset(new dContact[kContactPoolSize]());
    contacts.reset(new kxContactJoint[kContactPoolSize]);
}

kxPhysicsWorld::~kxPhysicsWorld()
{
    // The joint group owns this step's contact joints; the records must not destroy them.
    for (int i = 0; i < kContactPoolSize; ++i)
    {
        contacts[i].joint = nullptr;
    }
    contacts.reset();
    scratch.reset();
    dJointGroupDestroy(jointGroup);
    for (PendingEntry& entry : pending)
    {
        if (entry.mask & kPendingDestroy)
        {
            dGeomDestroy(entry.geom);
            if (entry.meshData != nullptr)
            {
                dGeomTriMeshDataDestroy(entry.meshData);
            }
        }
    }
    pending.clear();
    for (BodyRecord& record : bodies)
    {
        record.body->DetachFromWorld();
    }
    bodies.clear();
    if (space != nullptr)
    {
        dSpaceDestroy(space); // cleanup is off: the wrappers' geometries are only taken out
    }
    dWorldDestroy(world);
}

void kxPhysicsWorld::SetGravity(const Vec3& gravity)
{
    dWorldSetGravity(world, gravity.x, gravity.y, gravity.z);
}

Vec3 kxPhysicsWorld::GetGravity() const
{
    dVector3 gravity;
    dWorldGetGravity(world, gravity);
    return kxode::ToVec3(gravity);
}

void kxPhysicsWorld::CreateQuadTree(const Vec3& centre, const Vec3& extents, int depth)
{
    if (space != nullptr)
    {
        LogMessage(gLog, "kxPhysicsWorld: the world already has a space");
        return;
    }
    const dVector3 c = {centre.x, centre.y, centre.z, 0.0};
    const dVector3 e = {extents.x, extents.y, extents.z, 0.0};
    space = dQuadTreeSpaceCreate(nullptr, c, e, depth);
    // The geometries belong to their wrappers, never to the space.
    dSpaceSetCleanup(space, 0);
    dGeomSetData(reinterpret_cast<dGeomID>(space), this);
}

void kxPhysicsWorld::Collide()
{
    if (space == nullptr)
    {
        return;
    }
    kxode::EnsureReady();
    statistics = Statistics{};
    statistics.geoms = dSpaceGetNumGeoms(space);
    ++collidingDepth;
    const std::size_t start = candidates.size();
    dSpaceCollide(space, this, &SpaceCallback);
    ProcessCandidates(start, nullptr);
    --collidingDepth;
    ApplyPending();
}

void kxPhysicsWorld::CollideGeom(kxCollisionGeom* geom)
{
    if (space == nullptr || geom == nullptr || geom->OdeGeom() == nullptr)
    {
        return;
    }
    kxode::EnsureReady();
    ++collidingDepth;
    const std::size_t start = candidates.size();
    dSpaceCollide2(reinterpret_cast<dGeomID>(space), geom->OdeGeom(), this, &SpaceCallback);
    ProcessCandidates(start, nullptr);
    --collidingDepth;
    ApplyPending();
}

void kxPhysicsWorld::QuerySpace(kxCollisionGeom* geom, kxQueryAsker& asker)
{
    if (space == nullptr || geom == nullptr || geom->OdeGeom() == nullptr)
    {
        return;
    }
    kxode::EnsureReady();
    const QuerySide query{geom, &asker};
    ++collidingDepth;
    const std::size_t start = candidates.size();
    dSpaceCollide2(reinterpret_cast<dGeomID>(space), geom->OdeGeom(), this, &SpaceCallback);
    ProcessCandidates(start, &query);
    --collidingDepth;
    ApplyPending();
}

bool kxPhysicsWorld::CollidePair(kxCollisionGeom* a, kxCollisionGeom* b)
{
    if (a == nullptr || b == nullptr || a == b || a->OdeGeom() == nullptr || b->OdeGeom() == nullptr)
    {
        return false;
    }
    kxode::EnsureReady();
    ApplyPending();
    // Handlers run inside the narrow phase: their space changes wait until it is over.
    ++collidingDepth;
    const int count = NarrowPhase(a, b, nullptr);
    --collidingDepth;
    ApplyPending();
    return count > 0;
}

inline void kxPhysicsWorld::ChooseTriangleFilter(kxCollisionGeom* a, kxCollisionGeom* b, std::uint8_t takesA,
                                                 std::uint8_t takesB)
{
    const bool wanted = ((takesA | takesB) & kxCollisionGeom::kTakesTriangle) != 0;
    if (a->IsMesh())
    {
        static_cast<kxTriMeshGeom*>(a)->UseTriangleFilter(wanted);
    }
    if (b->IsMesh())
    {
        static_cast<kxTriMeshGeom*>(b)->UseTriangleFilter(wanted);
    }
}

bool kxPhysicsWorld::Query(kxCollisionGeom* geom, kxCollisionGeom* other, kxQueryAsker& asker)
{
    if (geom == nullptr || other == nullptr || geom == other || geom->OdeGeom() == nullptr ||
        other->OdeGeom() == nullptr)
    {
        return false;
    }
    kxode::EnsureReady();
    ApplyPending();
    const QuerySide query{geom, &asker};
    ++collidingDepth;
    const std::uint8_t takes = geom->OwnerTakes();
    const std::uint8_t otherTakes = other->OwnerTakes();
    const int count = otherTakes == 0 && !geom->IsSpace() && !other->IsSpace()
                          ? QueryAlone(geom, other, asker, takes)
                          : NarrowPhase(geom, other, &query, takes, otherTakes);
    --collidingDepth;
    ApplyPending();
    return count > 0;
}

int kxPhysicsWorld::QueryAlone(kxCollisionGeom* geom, kxCollisionGeom* other, kxQueryAsker& asker, std::uint8_t takes)
{
    ++statistics.narrowPhases;
    const int base = narrowDepth * kMaxPairContacts;
    if (base + kMaxPairContacts > kContactPoolSize)
    {
        return 0;
    }
    ChooseTriangleFilter(geom, other, takes, 0);
    dContact* points = scratch.get() + base;
    const int count = dCollide(geom->OdeGeom(), other->OdeGeom(), kMaxPairContacts, &points[0].geom, sizeof(dContact));
    if (count <= 0)
    {
        return 0;
    }
    ++statistics.pairsWithContacts;
    const DepthGuard guard(narrowDepth);
    kxRigidBody* body = geom->GetRigidBody();
    kxRigidBody* otherBody = other->GetRigidBody();
    kxMessageHandler* owner = geom->GetOwner();
    kxMessageHandler* otherOwner = other->GetOwner();
    dGeomID odeGeom = geom->OdeGeom();
    dGeomID otherOdeGeom = other->OdeGeom();
    const std::uint32_t teardownsBefore = teardowns;
    kxContactPayload contact;
    for (int i = 0; i < count; ++i)
    {
        ++statistics.contactPoints;
        dContactGeom& point = points[i].geom;
        SetContact(contact, geom, other, body, otherBody, owner, otherOwner, point, false);
        asker.QueryContact(contact);
        StorePoint(point, contact.position, contact.normal, contact.depth);
        if ((teardowns != teardownsBefore && !Intact(geom, odeGeom, other, otherOdeGeom, body, otherBody)) ||
            (contact.use == 0 && contact.goOn == 0))
        {
            break;
        }
    }
    return count;
}

bool kxPhysicsWorld::TouchTest(kxCollisionGeom* a, kxCollisionGeom* b)
{
    if (a == nullptr || a->OdeGeom() == nullptr)
    {
        return false;
    }
    return TouchTest(a, BoundsOf(a), b);
}

kxPhysicsWorld::Bounds kxPhysicsWorld::BoundsOf(kxCollisionGeom* geom)
{
    static_assert(sizeof(dReal) == sizeof(double), "the collider's boxes are read as doubles");
    Bounds bounds{};
    if (geom != nullptr && geom->OdeGeom() != nullptr)
    {
        kxode::EnsureReady();
        dGeomGetAABB(geom->OdeGeom(), bounds.extent);
    }
    return bounds;
}

bool kxPhysicsWorld::TouchTest(kxCollisionGeom* a, const Bounds& boundsOfA, kxCollisionGeom* b)
{
    if (a == nullptr || b == nullptr || a == b || a->OdeGeom() == nullptr || b->OdeGeom() == nullptr)
    {
        return false;
    }
    kxode::EnsureReady();
    // Disjoint bounding boxes cannot touch: a space rejects such a pair before its narrow phase as well, and
    // a volume watching many entities has few of them anywhere near. All six sides are compared at once:
    // which of them parts two boxes varies from pair to pair.
    const double* boxA = boundsOfA.extent;
    dReal boxB[6];
    dGeomGetAABB(b->OdeGeom(), boxB);
    const bool apart = (boxA[0] > boxB[1]) | (boxA[1] < boxB[0]) | (boxA[2] > boxB[3]) | (boxA[3] < boxB[2]) |
                       (boxA[4] > boxB[5]) | (boxA[5] < boxB[4]);
    if (apart)
    {
        return false;
    }
    if (a->IsMesh() || b->IsMesh())
    {
        ChooseTriangleFilter(a, b, a->OwnerTakes(), b->OwnerTakes());
    }
    // One point answers "touching or not".
    dContactGeom point;
    return dCollide(a->OdeGeom(), b->OdeGeom(), 1, &point, sizeof point) > 0;
}

void kxPhysicsWorld::SpaceCallback(void* data, dGeomID first, dGeomID second)
{
    auto* self = static_cast<kxPhysicsWorld*>(data);
    ++self->statistics.pairs;
    self->candidates.push_back(CandidatePair{first, second});
}

void kxPhysicsWorld::OfferCandidates(std::size_t start, const QuerySide* query)
{
    // Handlers may start passes of their own, which append and then take back their own pairs.
    for (std::size_t i = start; i < candidates.size(); ++i)
    {
        const CandidatePair pair = candidates[i];
        OfferPair(pair.first, pair.second, query);
    }
    candidates.resize(start);
}

void kxPhysicsWorld::OfferPair(dGeomID first, dGeomID second, const QuerySide* query)
{
    auto* a = static_cast<kxCollisionGeom*>(dGeomGetData(first));
    auto* b = static_cast<kxCollisionGeom*>(dGeomGetData(second));
    // A geometry whose wrapper went away during this pass waits to be destroyed and takes no part.
    if (a == nullptr || b == nullptr || a == b || !ShouldCollide(a, b))
    {
        return;
    }
    // A handler may destroy either geometry; its ODE geometry then no longer leads to the wrapper.
    const std::uint32_t teardownsBefore = teardowns;
    const auto bothAlive = [&] {
        return teardowns == teardownsBefore || (dGeomGetData(first) == a && dGeomGetData(second) == b);
    };
    // What each owner takes, asked once for the pair.
    const std::uint8_t takesA = a->OwnerTakes();
    const std::uint8_t takesB = b->OwnerTakes();
    // Most pairs of a pass have nobody to ask.
    if (query == nullptr && ((takesA | takesB) & kxCollisionGeom::kTakesCull) == 0)
    {
        NarrowPhase(a, b, nullptr, takesA, takesB);
        return;
    }
    bool culledByMessage = false;
    // The asker of a query is asked directly; every other owner by message, when its class takes it.
    const auto cull = [&](kxCollisionGeom* self, std::uint8_t takes, kxCollisionGeom* other) {
        if (query != nullptr && self == query->geom)
        {
            return query->asker->QueryCull(other) && bothAlive();
        }
        KX_RECORD_ID_NAME(kxCollisionCull);
        if ((takes & kxCollisionGeom::kTakesCull) == 0)
        {
            return true;
        }
        kxCollisionCullPayload payload{self, other, 1};
        culledByMessage = true;
        Send(self->GetOwner(), kxCollisionCull, payload);
        return payload.collide != 0 && bothAlive();
    };
    if (!cull(a, takesA, b) || !cull(b, takesB, a))
    {
        return;
    }
    // A cull handler may have changed an owner (or its class) meanwhile: ask again then.
    if (!culledByMessage)
    {
        NarrowPhase(a, b, query, takesA, takesB);
    }
    else
    {
        NarrowPhase(a, b, query);
    }
}

bool kxPhysicsWorld::ShouldCollide(const kxCollisionGeom* a, const kxCollisionGeom* b)
{
    const std::int32_t fa = a->flags;
    const std::int32_t fb = b->flags;
    if ((fa | fb) & kxCollisionGeom::kAlways)
    {
        return true;
    }
    const bool probeA = (fa & kxCollisionGeom::kProbe) != 0;
    const bool probeB = (fb & kxCollisionGeom::kProbe) != 0;
    const bool yieldingA = (fa & kxCollisionGeom::kYielding) != 0;
    const bool yieldingB = (fb & kxCollisionGeom::kYielding) != 0;
    if ((probeA && probeB) || (probeA && !yieldingB) || (probeB && !yieldingA))
    {
        return true;
    }
    if (yieldingA && yieldingB && !probeA && !probeB)
    {
        return false;
    }
    // Asked of every candidate pair: ODE's own body answers without going through the wrapper.
    dBodyID bodyA = dGeomGetBody(a->OdeGeom());
    dBodyID bodyB = dGeomGetBody(b->OdeGeom());
    return (bodyA != nullptr && dBodyIsEnabled(bodyA) != 0) || (bodyB != nullptr && dBodyIsEnabled(bodyB) != 0);
}

int kxPhysicsWorld::NarrowPhase(kxCollisionGeom* a, kxCollisionGeom* b, const QuerySide* query)
{
    return NarrowPhase(a, b, query, a->OwnerTakes(), b->OwnerTakes());
}

int kxPhysicsWorld::NarrowPhase(kxCollisionGeom* a, kxCollisionGeom* b, const QuerySide* query,
                                std::uint8_t ownerTakesA, std::uint8_t ownerTakesB)
{
    ++statistics.narrowPhases;
    if (a->IsSpace() || b->IsSpace())
    {
        const std::size_t start = candidates.size();
        dSpaceCollide2(a->OdeGeom(), b->OdeGeom(), this, &SpaceCallback);
        ProcessCandidates(start, query);
        return 0;
    }
    const int base = narrowDepth * kMaxPairContacts;
    if (base + kMaxPairContacts > kContactPoolSize)
    {
        return 0;
    }
    // Which owners hear of the pair, read before any handler runs. The asker of a query hears of its contacts
    // directly and of nothing else: it holds the geometry and makes no joints (its owner still answers the
    // triangle filter, as in a pass).
    const bool askerA = query != nullptr && a == query->geom;
    const bool askerB = query != nullptr && b == query->geom;
    const std::uint8_t takesA = askerA ? (ownerTakesA & kxCollisionGeom::kTakesTriangle) : ownerTakesA;
    const std::uint8_t takesB = askerB ? (ownerTakesB & kxCollisionGeom::kTakesTriangle) : ownerTakesB;
    dContact* points = scratch.get() + base;
    ChooseTriangleFilter(a, b, takesA, takesB);
    const int count = dCollide(a->OdeGeom(), b->OdeGeom(), kMaxPairContacts, &points[0].geom, sizeof(dContact));
    return count > 0 ? TakeContacts(a, b, query, askerA, askerB, takesA, takesB, points, count) : 0;
}

int kxPhysicsWorld::TakeContacts(kxCollisionGeom* a, kxCollisionGeom* b, const QuerySide* query, bool askerA,
                                 bool askerB, std::uint8_t takesA, std::uint8_t takesB, dContact* points, int count)
{
    ++statistics.pairsWithContacts;
    // From here on handlers run; a narrow phase they start must not write over these points.
    const DepthGuard guard(narrowDepth);

    // Everything read from the geometries is read now: a handler may destroy either of them.
    kxMessageHandler* ownerA = a->GetOwner();
    kxMessageHandler* ownerB = b->GetOwner();
    const bool probeA = (a->flags & kxCollisionGeom::kProbe) != 0;
    const bool probeB = (b->flags & kxCollisionGeom::kProbe) != 0;
    const bool yieldingA = (a->flags & kxCollisionGeom::kYielding) != 0;
    const bool yieldingB = (b->flags & kxCollisionGeom::kYielding) != 0;
    kxRigidBody* bodyA = a->GetRigidBody();
    kxRigidBody* bodyB = b->GetRigidBody();
    // An entity that goes away in a handler takes its geometry and body with it; the pair then ends here,
    // as nothing it refers to can be trusted any more.
    dGeomID geomA = a->OdeGeom();
    dGeomID geomB = b->OdeGeom();
    const std::uint32_t teardownsBefore = teardowns;
    const auto intact = [&] { return teardowns == teardownsBefore || Intact(a, geomA, b, geomB, bodyA, bodyB); };

    // At most the two owners want the forces of this pair's joints.
    kxMessageHandler* receivers[2];
    int receiverCount = 0;
    // kxCollision to one side; false when the pair ends there.
    const auto tell = [&](kxMessageHandler* owner, std::uint8_t takes, kxCollisionGeom* self, kxCollisionGeom* other) {
        KX_RECORD_ID_NAME(kxCollision);
        std::uint8_t proceed = 1;
        if ((takes & kxCollisionGeom::kTakesCollision) != 0)
        {
            kxCollisionPayload collision{self, other, 1};
            Send(owner, kxCollision, collision);
            if (!intact())
            {
                return false;
            }
            proceed = collision.proceed;
        }
        if ((takes & kxCollisionGeom::kTakesForce) != 0)
        {
            receivers[receiverCount++] = owner;
        }
        return proceed != 0;
    };
    if (ownerA != nullptr && !askerA && !(yieldingB && !probeA) && !tell(ownerA, takesA, a, b))
    {
        return 0;
    }
    if (ownerB != nullptr && !askerB && !(yieldingA && !probeB) && !tell(ownerB, takesB, b, a))
    {
        return 0;
    }

    // A side hears of each point when it asks the query, or by message when its owner's class takes it.
    // A handled point's position, normal and depth go back into the point, the normal as the first side
    // sees it. A side that does not hear keeps the payload's defaults, so none is built for it.
    const bool hearsA = askerA || (ownerA != nullptr && (takesA & kxCollisionGeom::kTakesContact) != 0);
    const bool hearsB = askerB || (ownerB != nullptr && (takesB & kxCollisionGeom::kTakesContact) != 0);
    const auto hear = [&](kxContactPayload& payload, bool asker, dContactGeom& point, bool negate) {
        if (asker)
        {
            query->asker->QueryContact(payload);
        }
        else
        {
            KX_RECORD_ID_NAME(kxContact);
            if (Send(payload.selfOwner, kxContact, payload) == 0)
            {
                return;
            }
        }
        StorePoint(point, payload.position, negate ? payload.normal.Negate() : payload.normal, payload.depth);
    };
    // A query's points make no joint.
    const bool joins = !(query != nullptr && (askerA || askerB));

    for (int i = 0; i < count; ++i)
    {
        ++statistics.contactPoints;
        dContact& contact = points[i];
        dContactGeom& point = contact.geom;

        kxContactPayload first;
        const kxContactPayload* sideA = &UnheardContact();
        if (hearsA)
        {
            SetContact(first, a, b, bodyA, bodyB, ownerA, ownerB, point, false);
            hear(first, askerA, point, false);
            if (!intact())
            {
                break;
            }
            if (first.use == 0)
            {
                if (first.goOn == 0)
                {
                    break;
                }
                continue;
            }
            sideA = &first;
        }

        kxContactPayload second;
        const kxContactPayload* sideB = &UnheardContact();
        if (hearsB)
        {
            SetContact(second, b, a, bodyB, bodyA, ownerB, ownerA, point, true);
            hear(second, askerB, point, true);
            if (!intact())
            {
                break;
            }
            if (second.use == 0)
            {
                if (second.goOn == 0)
                {
                    break;
                }
                continue;
            }
            sideB = &second;
        }
        if (!joins)
        {
            continue;
        }
        // Which bodies the joint holds: yielding sides take the contact alone, immovable sides stay out.
        kxRigidBody* jointA = hearsA ? first.selfBody : bodyA;
        kxRigidBody* jointB = hearsB ? second.selfBody : bodyB;
        std::int32_t immovableA = sideA->immovable;
        std::int32_t immovableB = sideB->immovable;
        if (immovableA == 1 && immovableB == 1)
        {
            immovableA = 0;
            immovableB = 0;
        }
        if (yieldingA || sideA->yield != 0)
        {
            if (jointA != nullptr)
            {
                jointA->Enable();
            }
            jointB = nullptr;
        }
        if (yieldingB || sideB->yield != 0)
        {
            if (jointB != nullptr)
            {
                jointB->Enable();
            }
            jointA = nullptr;
        }
        if (immovableA == 1 && jointA != nullptr)
        {
            jointA = nullptr;
            if (jointB != nullptr)
            {
                jointB->Enable();
            }
        }
        if (immovableB == 1 && jointB != nullptr)
        {
            jointB = nullptr;
            if (jointA != nullptr)
            {
                jointA->Enable();
            }
        }
        if ((jointA == nullptr && jointB == nullptr) || jointA == jointB)
        {
            continue;
        }

        // The collider reads a surface's optional fields only under their mode bits, which this sets anew.
        CombineSurfaces(contact, *sideA, *sideB);
        ++statistics.contactJoints;
        if (contactsUsed >= kContactPoolSize)
        {
            continue;
        }
        kxContactJoint& record = contacts[contactsUsed];
        record.joint = dJointCreateContact(world, jointGroup, &contact);
        dJointSetData(record.joint, &record);
        dJointAttach(record.joint, jointA != nullptr ? jointA->OdeBody() : nullptr,
                     jointB != nullptr ? jointB->OdeBody() : nullptr);
        if (jointA != nullptr)
        {
            record.firstBody = jointA;
            record.secondBody = jointB;
            record.firstGeom = a;
            record.otherGeom = b;
        }
        else
        {
            record.firstBody = jointB;
            record.secondBody = nullptr;
            record.firstGeom = b;
            record.otherGeom = a;
        }
        record.flags |= kxJoint::kAttached;
        if (receiverCount == 0)
        {
            record.receivers.clear();
            dJointSetFeedback(record.joint, nullptr);
        }
        else
        {
            if (!record.feedback)
            {
                record.feedback = std::make_unique<dJointFeedback>();
            }
            dJointSetFeedback(record.joint, record.feedback.get());
            record.receivers.assign(receivers, receivers + receiverCount);
        }
        ++contactsUsed;
    }
    return count;
}

void kxPhysicsWorld::CombineSurfaces(dContact& contact, const kxContactPayload& first, const kxContactPayload& second)
{
    dSurfaceParameters& surface = contact.surface;
    surface.mode = 0;
    surface.mu = static_cast<dReal>(first.friction * second.friction);
    if (!IsZero(first.frictionDirection) || !IsZero(second.frictionDirection))
    {
        const Vec3& direction = !IsZero(first.frictionDirection) ? first.frictionDirection : second.frictionDirection;
        surface.mode |= dContactFDir1;
        contact.fdir1[0] = direction.x;
        contact.fdir1[1] = direction.y;
        contact.fdir1[2] = direction.z;
    }
    // Each parameter is the sum of both sides and is used only when the sum is positive.
    const auto add = [&surface](float sum, int mode, dReal& target) {
        if (sum > 0.0f)
        {
            surface.mode |= mode;
            target = sum;
        }
    };
    add(first.slip1 + second.slip1, dContactSlip1, surface.slip1);
    add(first.slip2 + second.slip2, dContactSlip2, surface.slip2);
    add(first.softErp + second.softErp, dContactSoftERP, surface.soft_erp);
    add(first.softCfm + second.softCfm, dContactSoftCFM, surface.soft_cfm);
    add(first.bounce + second.bounce, dContactBounce, surface.bounce);
    if (surface.mode & dContactBounce)
    {
        surface.bounce_vel = static_cast<dReal>(first.bounceVelocity * second.bounceVelocity);
    }
}

void kxPhysicsWorld::Step(float dt)
{
    lastStep = dt;
    // ODE refuses a step that is not positive.
    if (dt > 0.0f)
    {
        dWorldSetQuickStepNumIterations(world, kQuickStepIterations);
        dWorldQuickStep(world, dt);
    }
    else
    {
        LogMessage(gLog, "kxPhysicsWorld: step of %f seconds skipped", static_cast<double>(dt));
    }

    for (BodyRecord& record : bodies)
    {
        if (record.body->flags & kxRigidBody::kWatched)
        {
            RepairAndSleep(record, dt);
        }
    }

    // Handlers may destroy bodies, which empties the receivers of their records: count afresh each time.
    const auto forceId = kxPhysicsForce.Id();
    for (int i = 0; i < contactsUsed; ++i)
    {
        kxContactJoint& record = contacts[i];
        if (record.receivers.empty() || !record.feedback)
        {
            continue;
        }
        const dJointFeedback& feedback = *record.feedback;
        kxPhysicsForcePayload force{&record, dt, kxode::ToVec3(feedback.f1), kxode::ToVec3(feedback.t1),
                                 kxode::ToVec3(feedback.f2), kxode::ToVec3(feedback.t2)};
        for (std::size_t r = 0; r < record.receivers.size(); ++r)
        {
            KX_RECORD_ID_NAME(kxPhysicsForce);
            record.receivers[r]->Handle(forceId, &force, static_cast<std::int32_t>(sizeof force), 0);
        }
    }

    // The group's joints are about to go; the records must not refer to them.
    for (int i = 0; i < contactsUsed; ++i)
    {
        contacts[i].joint = nullptr;
    }
    contactsUsed = 0;
    dJointGroupEmpty(jointGroup);
}

void kxPhysicsWorld::RepairAndSleep(BodyRecord& record, float dt)
{
    kxRigidBody* body = record.body;
    if (!body->IsEnabled())
    {
        record.idleTime = 0.0f;
        return;
    }
    // Through the body's own operations: an offset body records its reference point, which is what its
    // SetPosition takes back.
    const Vec3 position = body->GetPosition();
    const Quaternion rotation = body->GetRotation();
    Vec3 linear = body->GetLinearVelocity();
    Vec3 angular = body->GetAngularVelocity();
    const bool good = IsGood(position) && IsGood(rotation.x) && IsGood(rotation.y) && IsGood(rotation.z) &&
                      IsGood(rotation.w) && IsGood(linear) && IsGood(angular);
    if (!good && !record.ring.empty())
    {
        const auto size = static_cast<std::int32_t>(record.ring.size());
        const Snapshot& snapshot = record.ring[static_cast<std::size_t>((record.ringIndex - 1 + size) % size)];
        body->SetRotation(snapshot.rotation);
        body->SetPosition(snapshot.position);
        body->SetLinearVelocity(ZeroVector);
        body->SetAngularVelocity(ZeroVector);
        dBodySetForce(body->OdeBody(), 0.0, 0.0, 0.0);
        dBodySetTorque(body->OdeBody(), 0.0, 0.0, 0.0);
        LogMessage(gLog, "Fixing body. Resetting to:");
        LogMessage(gLog, "Pos = %.2f, %.2f, %.2f", double(snapshot.position.x), double(snapshot.position.y),
                   double(snapshot.position.z));
        LogMessage(gLog, "Rot = %.2f, %.2f, %.2f", double(snapshot.rotation.x), double(snapshot.rotation.y),
                   double(snapshot.rotation.z));
        linear = ZeroVector;
        angular = ZeroVector;
    }
    else if (good)
    {
        // A bad state is never stored: restoring it later would bring the fault back.
        if (static_cast<int>(record.ring.size()) == kSnapshotRingSize)
        {
            record.ring[static_cast<std::size_t>(record.ringIndex)] = Snapshot{position, rotation};
            if (++record.ringIndex == kSnapshotRingSize)
            {
                record.ringIndex = 0;
            }
        }
        else
        {
            record.ring.push_back(Snapshot{position, rotation});
        }
    }

    if (linear.LengthSquared() < kSleepSpeedSquared && angular.LengthSquared() < kSleepSpeedSquared)
    {
        record.idleTime += dt;
        if (record.idleTime > kSleepAfter)
        {
            body->Disable();
            record.idleTime = 0.0f;
        }
    }
    else
    {
        record.idleTime = 0.0f;
    }
}

void kxPhysicsWorld::AddBody(kxRigidBody* body)
{
    BodyRecord record;
    record.body = body;
    bodies.push_back(std::move(record));
}

bool kxPhysicsWorld::Intact(const kxCollisionGeom* a, dGeomID geomA, const kxCollisionGeom* b, dGeomID geomB,
                            const kxRigidBody* bodyA, const kxRigidBody* bodyB) const
{
    return dGeomGetData(geomA) == a && dGeomGetData(geomB) == b && HasBody(bodyA) && HasBody(bodyB);
}

bool kxPhysicsWorld::HasBody(const kxRigidBody* body) const
{
    return body == nullptr || std::any_of(bodies.begin(), bodies.end(),
                                          [body](const BodyRecord& record) { return record.body == body; });
}

void kxPhysicsWorld::RemoveBody(kxRigidBody* body)
{
    ++teardowns;
    const auto it =
        std::find_if(bodies.begin(), bodies.end(), [body](const BodyRecord& record) { return record.body == body; });
    if (it != bodies.end())
    {
        bodies.erase(it);
    }
    for (int i = 0; i < contactsUsed; ++i)
    {
        kxContactJoint& record = contacts[i];
        if (record.firstBody == body || record.secondBody == body)
        {
            record.receivers.clear();
        }
    }
}

kxContactJoint& kxPhysicsWorld::GetContact(int index)
{
    return contacts[index];
}

void kxPhysicsWorld::AddGeom(kxCollisionGeom* geom)
{
    if (geom != nullptr && geom->OdeGeom() != nullptr)
    {
        Queue(geom->OdeGeom(), kPendingAdd);
    }
}

void kxPhysicsWorld::RemoveGeom(kxCollisionGeom* geom)
{
    if (geom != nullptr && geom->OdeGeom() != nullptr)
    {
        Queue(geom->OdeGeom(), kPendingRemove);
    }
}

void kxPhysicsWorld::DestroyGeom(kxCollisionGeom* geom, dxTriMeshData* meshData)
{
    if (geom == nullptr || geom->OdeGeom() == nullptr)
    {
        return;
    }
    dGeomID odeGeom = geom->OdeGeom();
    if (collidingDepth == 0)
    {
        dGeomDestroy(odeGeom);
        if (meshData != nullptr)
        {
            dGeomTriMeshDataDestroy(meshData);
        }
        return;
    }
    // The wrapper is going away now; the ODE geometry stays until the pass ends. Until then the space must
    // not offer it and nothing may find the wrapper through it.
    dGeomSetData(odeGeom, nullptr);
    if (dGeomGetClass(odeGeom) == dGeomTransformClass)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (dGeomID inner = dGeomTransformGetGeom(odeGeom))
        {
            dGeomSetData(inner, nullptr);
        }
#pragma GCC diagnostic pop
    }
    dGeomDisable(odeGeom);
    ++teardowns;
    Queue(odeGeom, kPendingDestroy);
    if (meshData != nullptr)
    {
        for (PendingEntry& entry : pending)
        {
            if (entry.geom == odeGeom)
            {
                entry.meshData = meshData;
            }
        }
    }
}

void kxPhysicsWorld::Queue(dGeomID geom, std::int32_t op)
{
    if (space != nullptr && collidingDepth == 0)
    {
        pending.push_back(PendingEntry{op, geom, nullptr});
        ApplyPending();
        return;
    }
    for (PendingEntry& entry : pending)
    {
        if (entry.geom == geom)
        {
            entry.mask |= op;
            return;
        }
    }
    pending.push_back(PendingEntry{op, geom, nullptr});
}

void kxPhysicsWorld::ApplyQueued()
{
    for (const PendingEntry& entry : pending)
    {
        // ODE aborts on adding a geometry that is in a space or removing one that is not in this one.
        if (entry.mask & kPendingAdd)
        {
            if (space != nullptr && dGeomGetSpace(entry.geom) == nullptr)
            {
                dSpaceAdd(space, entry.geom);
            }
            else
            {
                LogMessage(gLog, "kxPhysicsWorld: geometry not added (no space, or already in one)");
            }
        }
        if (entry.mask & kPendingRemove)
        {
            if (space != nullptr && dGeomGetSpace(entry.geom) == space)
            {
                dSpaceRemove(space, entry.geom);
            }
            else
            {
                LogMessage(gLog, "kxPhysicsWorld: geometry not removed (not in the world's space)");
            }
        }
        if (entry.mask & kPendingDestroy)
        {
            dGeomDestroy(entry.geom);
            if (entry.meshData != nullptr)
            {
                dGeomTriMeshDataDestroy(entry.meshData);
            }
        }
    }
    pending.clear();
}

void kxPhysicsWorld::Clean()
{
    ApplyPending();
    if (space != nullptr)
    {
        dSpaceClean(space);
    }
}
