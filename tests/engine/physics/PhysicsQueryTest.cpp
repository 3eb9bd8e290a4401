// The query path against the message path: a ray asking through kxPhysicsWorld::Query / QuerySpace must see
// the same contacts in the same order, and everyone else the same messages, as the same ray asking through
// CollidePair / CollideGeom with handlers that answer alike.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "PhysicsTestSupport.h"

namespace
{

// One contact as an asker saw it.
struct Seen
{
    kxCollisionGeom* other;
    Vec3 position;
    Vec3 normal;
    float depth;
};

// A ray's owner that answers by message and as a query asker with the same rules: it drops the pair with
// `ignored`, records every point and makes no joint.
class RayAsker : public kxEntity, public kxQueryAsker
{
    KX_DECLARE_TYPE(RayAsker)
    KX_DECLARE_HANDLERS(RayAsker, kxEntity, kxOn<kxCollisionCull, &RayAsker::OnCull>,
                        kxOn<kxContact, &RayAsker::OnContact>)
public:
    void OnCull(kxCollisionCullPayload* p) { p->collide = QueryCull(p->other) ? 1 : 0; }
    void OnContact(kxContactPayload* p) { QueryContact(*p); }
    bool QueryCull(kxCollisionGeom* other) override
    {
        culled.push_back(other);
        return other != ignored;
    }
    void QueryContact(kxContactPayload& c) override
    {
        seen.push_back(Seen{c.other, c.position, c.normal, c.depth});
        c.use = 0;
    }

    kxCollisionGeom* ignored = nullptr;
    std::vector<kxCollisionGeom*> culled;
    std::vector<Seen> seen;
};

// A city: a ground mesh, a box with a body and an owner-less sphere in the world's space, and a nested space
// with two boxes; every owner records what it hears.
struct QueryScene
{
    std::unique_ptr<kxPhysicsWorld> world = MakeWorld(Vec3{});
    std::unique_ptr<kxTriMeshGeom> ground = MakeGround(40.0f, 8);
    PhysicsListener groundOwner;
    PhysicsListener boxOwner;
    PhysicsListener nestedOwner;
    kxCollisionBox box{Vec3{1.0f, 1.0f, 1.0f}};
    std::unique_ptr<kxRigidBody> boxBody;
    kxCollisionSphere sphere{1.0f};
    kxSpaceGeom nested{Vec3{}, Vec3{50.0f, 50.0f, 50.0f}, 2};
    kxCollisionBox nestedLow{Vec3{1.0f, 0.5f, 1.0f}};
    kxCollisionBox nestedHigh{Vec3{1.0f, 0.5f, 1.0f}};
    kxCollisionRay ray{100.0f};
    RayAsker asker;

    QueryScene()
    {
        ground->owner = &groundOwner;
        box.owner = &boxOwner;
        nestedLow.owner = &nestedOwner;
        nestedHigh.owner = &nestedOwner;
        ground->AddToSpace(world.get());
        box.AddToSpace(world.get());
        boxBody = MakeBody(*world, box, Vec3{0.0f, 4.0f, 0.0f});
        sphere.SetPosition(Vec3{0.0f, 8.0f, 0.0f});
        sphere.AddToSpace(world.get());
        nestedLow.SetPosition(Vec3{0.0f, 11.0f, 0.0f});
        nestedHigh.SetPosition(Vec3{0.0f, 13.0f, 0.0f});
        nested.Add(&nestedLow);
        nested.Add(&nestedHigh);
        nested.AddToSpace(world.get());
        // Straight down through everything from above.
        ray.owner = &asker;
        ray.flags |= kxCollisionGeom::kProbe;
        ray.SetParams(false, false);
        ray.Set(Vec3{0.2f, 20.0f, 0.3f}, Vec3{0.0f, -1.0f, 0.0f});
        ray.world = world.get();
    }

    void Forget()
    {
        for (PhysicsListener* owner : {&groundOwner, &boxOwner, &nestedOwner})
        {
            owner->culls.clear();
            owner->collisions.clear();
            owner->contacts.clear();
            owner->triangles.clear();
        }
        asker.culled.clear();
        asker.seen.clear();
    }
};

// What one run left behind, for comparison.
struct Record
{
    std::vector<Seen> seen;
    std::vector<kxCollisionGeom*> culled;
    std::vector<std::vector<int>> heard; // per owner: culls, collisions, contacts, triangles
    std::vector<Vec3> ownerPoints;
    kxPhysicsWorld::Statistics statistics;
    int joints = 0;
};

Record Take(QueryScene& scene, const kxPhysicsWorld::Statistics& before)
{
    Record r;
    r.seen = scene.asker.seen;
    r.culled = scene.asker.culled;
    for (PhysicsListener* owner : {&scene.groundOwner, &scene.boxOwner, &scene.nestedOwner})
    {
        r.heard.push_back({static_cast<int>(owner->culls.size()), static_cast<int>(owner->collisions.size()),
                           static_cast<int>(owner->contacts.size()), static_cast<int>(owner->triangles.size())});
        for (const kxContactPayload& c : owner->contacts)
        {
            r.ownerPoints.push_back(c.position);
        }
    }
    r.joints = scene.world->ContactsUsed();
    // Single tests add to the counters of the last full pass.
    const kxPhysicsWorld::Statistics& after = scene.world->GetStatistics();
    r.statistics.narrowPhases = after.narrowPhases - before.narrowPhases;
    r.statistics.pairsWithContacts = after.pairsWithContacts - before.pairsWithContacts;
    r.statistics.contactPoints = after.contactPoints - before.contactPoints;
    r.statistics.contactJoints = after.contactJoints - before.contactJoints;
    return r;
}

void ExpectSame(const Record& byMessage, const Record& byQuery)
{
    ASSERT_EQ(byMessage.seen.size(), byQuery.seen.size());
    for (std::size_t i = 0; i < byMessage.seen.size(); ++i)
    {
        EXPECT_EQ(byMessage.seen[i].other, byQuery.seen[i].other) << "contact " << i;
        EXPECT_EQ(byMessage.seen[i].depth, byQuery.seen[i].depth) << "contact " << i;
        ExpectNear(byQuery.seen[i].position, byMessage.seen[i].position, 0.0f);
        ExpectNear(byQuery.seen[i].normal, byMessage.seen[i].normal, 0.0f);
    }
    EXPECT_EQ(byMessage.culled, byQuery.culled);
    EXPECT_EQ(byMessage.heard, byQuery.heard);
    ASSERT_EQ(byMessage.ownerPoints.size(), byQuery.ownerPoints.size());
    for (std::size_t i = 0; i < byMessage.ownerPoints.size(); ++i)
    {
        ExpectNear(byQuery.ownerPoints[i], byMessage.ownerPoints[i], 0.0f);
    }
    EXPECT_EQ(byMessage.joints, byQuery.joints);
    EXPECT_EQ(byMessage.statistics.narrowPhases, byQuery.statistics.narrowPhases);
    EXPECT_EQ(byMessage.statistics.pairsWithContacts, byQuery.statistics.pairsWithContacts);
    EXPECT_EQ(byMessage.statistics.contactPoints, byQuery.statistics.contactPoints);
    EXPECT_EQ(byMessage.statistics.contactJoints, byQuery.statistics.contactJoints);
}

struct QueryCase
{
    const char* name;
    // What is asked: 0 the ground, 1 the box, 2 the nested space, 3 the whole space.
    int target;
    std::function<void(QueryScene&)> arrange;
    std::size_t seen;
};

TEST(PhysicsQuery, AQueryGivesTheSameContactsInTheSameOrderAsTheMessagePath)
{
    const QueryCase cases[] = {
        // The ray first in its pairs (in the whole space, the space's geometries come first).
        {"ray onto the mesh", 0, [](QueryScene&) {}, 1},
        {"ray onto a mesh that no owner hears of", 0, [](QueryScene& s) { s.ground->owner = nullptr; }, 1},
        {"ray onto a box with a body that no owner hears of", 1, [](QueryScene& s) { s.box.owner = nullptr; }, 1},
        {"ray onto a body's box", 1, [](QueryScene&) {}, 1},
        {"ray into a nested space", 2, [](QueryScene&) {}, 2},
        {"ray through the whole space", 3, [](QueryScene&) {}, 5},
        {"yielding ray through the space", 3, [](QueryScene& s) { s.ray.flags |= kxCollisionGeom::kYielding; }, 5},
        {"asker culls one pair", 3, [](QueryScene& s) { s.asker.ignored = &s.sphere; }, 4},
        {"owner culls its pair", 3,
         [](QueryScene& s) { s.boxOwner.cull = [](kxCollisionCullPayload& p) { p.collide = 0; }; }, 4},
        {"owner drops the pair's contacts", 2,
         [](QueryScene& s) { s.nestedOwner.collision = [](kxCollisionPayload& p) { p.proceed = 0; }; }, 0},
        {"owner moves the points it sees first", 3,
         [](QueryScene& s) {
             s.nestedOwner.contact = [](kxContactPayload& p) { p.position = p.position + Vec3{1.0f, 0.0f, 0.0f}; };
         },
         5},
        {"owner drops every point it sees first", 3,
         [](QueryScene& s) { s.nestedOwner.contact = [](kxContactPayload& p) { p.use = 0; }; }, 3},
        {"owner skips the triangle under the ray", 0,
         [](QueryScene& s) {
             s.groundOwner.triangle = [](kxTriangleContactPayload& p) { p.use = (p.triangle % 2) ? 1 : 0; };
         },
         0},
    };
    for (const QueryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        QueryScene scene;
        c.arrange(scene);
        kxCollisionGeom* targets[] = {scene.ground.get(), &scene.box, &scene.nested};
        const auto run = [&](bool query) {
            scene.Forget();
            const kxPhysicsWorld::Statistics before = scene.world->GetStatistics();
            if (c.target == 3)
            {
                query ? scene.world->QuerySpace(&scene.ray, scene.asker) : scene.world->CollideGeom(&scene.ray);
            }
            else if (query)
            {
                scene.world->Query(&scene.ray, targets[c.target], scene.asker);
            }
            else
            {
                scene.world->CollidePair(&scene.ray, targets[c.target]);
            }
            Record r = Take(scene, before);
            scene.world->Step(1.0f / 75.0f);
            return r;
        };
        const Record byMessage = run(false);
        const Record byQuery = run(true);
        ExpectSame(byMessage, byQuery);
        // Each case reaches what it means to: the asker sees this many contacts.
        EXPECT_EQ(byQuery.seen.size(), c.seen);
    }
}

// An owner that takes no physics message at all.
class DeafOwner : public kxEntity
{
    KX_DECLARE_TYPE(DeafOwner)
};

TEST(PhysicsQuery, AnOwnerOfAnotherClassAtTheSameAddressIsAskedAfresh)
{
    auto world = MakeWorld(Vec3{});
    kxCollisionBox ground{Vec3{10.0f, 1.0f, 10.0f}};
    ground.SetPosition(Vec3{0.0f, -1.0f, 0.0f});
    ground.AddToSpace(world.get());
    kxCollisionSphere ball{0.5f};
    ball.AddToSpace(world.get());
    auto body = MakeBody(*world, ball, Vec3{0.0f, 0.45f, 0.0f});

    alignas(std::max_align_t) unsigned char place[sizeof(PhysicsListener) + sizeof(DeafOwner)];
    auto* deaf = new (place) DeafOwner();
    ball.owner = deaf;
    world->Collide();
    world->Step(1.0f / 75.0f);
    EXPECT_GT(world->GetStatistics().contactJoints, 0);
    deaf->~DeafOwner();

    auto* listener = new (place) PhysicsListener();
    ASSERT_EQ(static_cast<kxMessageHandler*>(listener), ball.owner);
    body->SetPosition(Vec3{0.0f, 0.45f, 0.0f});
    body->Enable();
    world->Collide();
    EXPECT_EQ(listener->collisions.size(), 1u);
    EXPECT_FALSE(listener->contacts.empty());
    world->Step(1.0f / 75.0f);
    EXPECT_FALSE(listener->forces.empty());
    listener->~PhysicsListener();
}

} // namespace
