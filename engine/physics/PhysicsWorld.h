#pragma once
// The physics world: one ODE world, the joint group of this step's contact joints and the quad-tree space
// that holds the collision geometries. A collision pass asks the entities that own the geometries, through
// synchronous messages, which pairs and which contact points to use and how, turns the points into contact
// joints, and after the step reports the contact forces back to them. Bodies whose state blows up are put
// back to their last good snapshot; bodies at rest are put to sleep.
//
// Lifetime: bodies, joints and geometries of a world are destroyed before the world.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/TypeName.h"
#include "engine/maths/Maths.h"

class kxCollisionGeom;
class kxContactJoint;
class kxMessageHandler;
class kxRigidBody;
struct dContact;
struct dxGeom;
struct dxJointGroup;
struct dxSpace;
struct dxTriMeshData;
struct dxWorld;

// The physics messages, sent to the owners of the geometries (kxCollisionGeom::GetOwner).
extern const kxTypeName kxCollisionCull;
extern const kxTypeName kxCollision;
extern const kxTypeName kxContact;
extern const kxTypeName kxTriangleContact;
extern const kxTypeName kxPhysicsForce;

// kxCollisionCull: asked before a pair is tested; clearing collide drops the pair.
struct kxCollisionCullPayload
{
    kxCollisionGeom* self;
    kxCollisionGeom* other;
    std::uint8_t collide;
};

// kxCollision: the pair has contact points; clearing proceed drops all of them.
struct kxCollisionPayload
{
    kxCollisionGeom* self;
    kxCollisionGeom* other;
    std::uint8_t proceed;
};

// kxContact: one contact point, seen from self. The handler may change the body, the point, the flags and
// the surface. The normal points as the collider gave it for (first, second) and is negated for the second.
struct kxContactPayload
{
    kxCollisionGeom* self;
    kxCollisionGeom* other;
    kxRigidBody* selfBody;
    kxRigidBody* otherBody;
    kxMessageHandler* selfOwner;
    kxMessageHandler* otherOwner;
    Vec3 position;
    Vec3 normal;
    float depth;
    std::uint8_t use;           // 0 skips this point
    std::uint8_t goOn;          // with use 0 as well, the pair's remaining points are dropped
    std::int32_t immovable;     // 1 leaves this side's body out of the joint
    std::uint8_t yield;         // this side's body alone takes the contact
    Vec3 frictionDirection;     // (0, 0, 0) for none
    float friction;
    float friction2;            // carried for the handlers; the joint does not use it
    float slip1;
    float slip2;
    float softErp;
    float softCfm;
    float bounce;
    float bounceVelocity;
};

// kxTriangleContact: a candidate triangle of a mesh; clearing use skips it.
struct kxTriangleContactPayload
{
    kxCollisionGeom* self;
    kxCollisionGeom* other;
    std::int32_t triangle;
    std::uint8_t use;
};

// kxPhysicsForce: after the step, what a contact joint did to its bodies.
struct kxPhysicsForcePayload
{
    kxContactJoint* contact;
    float stepLength;
    Vec3 force1;
    Vec3 torque1;
    Vec3 force2;
    Vec3 torque2;
};

// The one who asks a query (a ray, a sensor): it hears of the pairs its geometry meets inside spaces and of
// every contact point, directly rather than by message, and a query never makes a contact joint. Everyone
// else taking part hears what they would in a collision pass.
class kxQueryAsker
{
public:
    virtual ~kxQueryAsker() = default;
    // Before a pair inside a space is tested, as kxCollisionCull asks; false drops the pair.
    virtual bool QueryCull(kxCollisionGeom* other) = 0;
    // One contact point seen from the asker, as kxContact brings it: the point may be changed, and use and
    // goOn act on the pair's points as there.
    virtual void QueryContact(kxContactPayload& contact) = 0;
};

class kxPhysicsWorld
{
public:
    static constexpr int kContactPoolSize = 4096;
    static constexpr int kMaxPairContacts = 50;
    static constexpr int kSnapshotRingSize = 50;
    static constexpr int kQuickStepIterations = 3;

    // Counters of the last full collision pass.
    struct Statistics
    {
        std::int32_t geoms = 0;
        std::int32_t pairs = 0;
        std::int32_t narrowPhases = 0;
        std::int32_t pairsWithContacts = 0;
        std::int32_t contactPoints = 0;
        std::int32_t contactJoints = 0;
    };

    kxPhysicsWorld();
    ~kxPhysicsWorld();
    kxPhysicsWorld(const kxPhysicsWorld&) = delete;
    kxPhysicsWorld& operator=(const kxPhysicsWorld&) = delete;

    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const;
    void CreateQuadTree(const Vec3& centre, const Vec3& extents, int depth);

    // A full collision pass over the space; fills the contact pool for the next step.
    void Collide();
    // One geometry against the space; counters are not reset.
    void CollideGeom(kxCollisionGeom* geom);
    // One pair through the narrow phase; true when it produced contacts.
    bool CollidePair(kxCollisionGeom* a, kxCollisionGeom* b);
    // The lean forms of CollidePair and CollideGeom for queries: the geometry's pairs and contacts go straight
    // to the asker, which gets no kxCollision and takes no forces, and no joint is made. For an asker that
    // answers as its owner's handlers would and sets use to 0, everything happens as in those calls.
    bool Query(kxCollisionGeom* geom, kxCollisionGeom* other, kxQueryAsker& asker);
    void QuerySpace(kxCollisionGeom* geom, kxQueryAsker& asker);
    // Whether two geometries touch, with no messages and no joints (for geometries without a world).
    static bool TouchTest(kxCollisionGeom* a, kxCollisionGeom* b);
    // A geometry's axis-aligned box as the collider keeps it: min x, max x, min y, max y, min z, max z.
    struct Bounds
    {
        double extent[6];
    };
    static Bounds BoundsOf(kxCollisionGeom* geom);
    // The same touch test for a geometry tested against many others, with its box read once beforehand
    // (it must not move meanwhile).
    static bool TouchTest(kxCollisionGeom* a, const Bounds& boundsOfA, kxCollisionGeom* b);
    void Step(float dt);

    static bool ShouldCollide(const kxCollisionGeom* a, const kxCollisionGeom* b);
    static void CombineSurfaces(dContact& contact, const kxContactPayload& first, const kxContactPayload& second);

    // Changes to the space; deferred while a collision pass runs, since handlers make them mid-pass.
    void AddGeom(kxCollisionGeom* geom);
    void RemoveGeom(kxCollisionGeom* geom);
    // Takes over the ODE geometry of a wrapper that is going away (and the triangle data of a mesh).
    void DestroyGeom(kxCollisionGeom* geom, dxTriMeshData* meshData = nullptr);
    // Every query calls this on its way in and out: the common case (nothing queued) stays inline.
    void ApplyPending()
    {
        if (collidingDepth == 0 && !pending.empty())
        {
            ApplyQueued();
        }
    }
    void Clean();

    // Called by kxRigidBody's constructor and destructor.
    void AddBody(kxRigidBody* body);
    void RemoveBody(kxRigidBody* body);

    dxWorld* OdeWorld() const { return world; }
    dxSpace* Space() const { return space; }
    bool Colliding() const { return collidingDepth > 0; }
    const Statistics& GetStatistics() const { return statistics; }
    float LastStep() const { return lastStep; }
    int ContactsUsed() const { return contactsUsed; }
    kxContactJoint& GetContact(int index);
    int BodyCount() const { return static_cast<int>(bodies.size()); }

private:
    struct Snapshot
    {
        Vec3 position;
        Quaternion rotation;
    };

    struct BodyRecord
    {
        kxRigidBody* body = nullptr;
        std::vector<Snapshot> ring;
        std::int32_t ringIndex = 0;
        float idleTime = 0.0f;
    };

    enum PendingOp : std::int32_t
    {
        kPendingAdd = 1,
        kPendingRemove = 2,
        kPendingDestroy = 4,
    };

    struct PendingEntry
    {
        std::int32_t mask;
        dxGeom* geom;
        dxTriMeshData* meshData; // destroyed after the geometry
    };

    struct CandidatePair
    {
        dxGeom* first;
        dxGeom* second;
    };

    // ODE's space traversal only collects the pairs: ODE refuses any change to a geometry of a space it is
    // traversing, and the handlers of the pairs move, re-parent and destroy geometries and bodies.
    // The query a pass runs for, if any: its geometry and who asks.
    struct QuerySide
    {
        kxCollisionGeom* geom;
        kxQueryAsker* asker;
    };

    static void SpaceCallback(void* data, dxGeom* first, dxGeom* second);
    // Most queries of a moving ray meet nothing: the empty case stays inline.
    void ProcessCandidates(std::size_t start, const QuerySide* query)
    {
        if (candidates.size() > start)
        {
            OfferCandidates(start, query);
        }
    }
    void OfferCandidates(std::size_t start, const QuerySide* query);
    void ApplyQueued();
    void OfferPair(dxGeom* first, dxGeom* second, const QuerySide* query);
    int NarrowPhase(kxCollisionGeom* a, kxCollisionGeom* b, const QuerySide* query);
    // With what the two owners take already asked (a pass asks once per pair).
    int NarrowPhase(kxCollisionGeom* a, kxCollisionGeom* b, const QuerySide* query, std::uint8_t ownerTakesA,
                    std::uint8_t ownerTakesB);
    // The pair of a query whose other side hears of nothing (its owner, if any, takes no physics message; the
    // city mesh): the points go straight to the asker, and no one else has anything to do with them.
    int QueryAlone(kxCollisionGeom* geom, kxCollisionGeom* other, kxQueryAsker& asker, std::uint8_t takes);
    // The contacts of a pair that has some, with both sides' owners read afresh (handlers run from here on).
    int TakeContacts(kxCollisionGeom* a, kxCollisionGeom* b, const QuerySide* query, bool askerA, bool askerB,
                     std::uint8_t takesA, std::uint8_t takesB, dContact* points, int count);
    // A mesh asks the owners of both sides about every candidate triangle: the collider is given the filter
    // only while one of them takes the question (without one, the answer would be "use it" each time).
    static void ChooseTriangleFilter(kxCollisionGeom* a, kxCollisionGeom* b, std::uint8_t takesA,
                                     std::uint8_t takesB);
    void Queue(dxGeom* geom, std::int32_t op);
    void RepairAndSleep(BodyRecord& record, float dt);
    // True for null and for the bodies of this world that still exist.
    bool HasBody(const kxRigidBody* body) const;
    // Whether a handler left the pair in hand alone: both wrappers still own their geometries and both
    // bodies still exist.
    bool Intact(const kxCollisionGeom* a, dxGeom* geomA, const kxCollisionGeom* b, dxGeom* geomB,
                const kxRigidBody* bodyA, const kxRigidBody* bodyB) const;

    std::unique_ptr<kxContactJoint[]> contacts;
    int contactsUsed = 0;
    std::vector<BodyRecord> bodies;
    dxSpace* space = nullptr;
    dxWorld* world = nullptr;
    dxJointGroup* jointGroup = nullptr;
    int collidingDepth = 0;
    // Handlers may test pairs from inside a narrow phase; each level writes its own slice of the scratch.
    int narrowDepth = 0;
    // Counts geometries destroyed during a pass and bodies removed, so that a pass notices cheaply when a
    // handler took away something the pair in hand refers to.
    std::uint32_t teardowns = 0;
    Statistics statistics;
    float lastStep = 0.0f;
    std::vector<PendingEntry> pending;
    std::vector<CandidatePair> candidates;
    std::unique_ptr<dContact[]> scratch;
};
