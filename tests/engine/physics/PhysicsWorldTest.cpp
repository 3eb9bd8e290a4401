/*
 * Runs collision passes and steps of a physics world built on ODE and checks which pairs get
 * tested, what the geometry owners are told, which contact joints result and what a step makes of
 * them. A typical test builds a small scene, attaches lambdas to listener objects or sets flags,
 * calls Collide, inspects statistics, recorded messages and contact records, and then calls Step
 * if forces or motion matter. Contact records have to be inspected between the two calls, because
 * Step sends the force messages and sets the number of used contacts back to zero. The tests of
 * restoring and sleeping call Step alone, with the state set by hand.
 */
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <vector>

#include "PhysicsTestSupport.h"
#include "engine/core/WideString.h"
#include "engine/physics/Joint.h"

namespace
{

// Seventy-five steps make one second. The sleep tests count on this: 75 idle steps are not yet
// enough and the 76th is.
constexpr float kWorldStep = 1.0f / 75.0f;

// Collide comes before Step in each round because a step uses up the contacts. A step without a
// fresh pass would have nothing to hold the bodies up.
void RunSteps(kxPhysicsWorld& world, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        world.Collide();
        world.Step(kWorldStep);
    }
}

// The 300 steps are four simulated seconds, which has to cover the fall, the settling and more
// than a second of rest before the bodies are put to sleep.
TEST(PhysicsWorld, BoxAndSphereSettleOnATriangleMeshAndFallAsleep)
{
    auto world = MakeWorld();
    auto ground = MakeGround(40.0f, 20);
    ground->AddToSpace(world.get());
    kxCollisionBox box(Vec3{0.5f, 0.5f, 0.5f});
    kxCollisionSphere sphere(0.5f);
    box.AddToSpace(world.get());
    sphere.AddToSpace(world.get());
    auto boxBody = MakeBody(*world, box, Vec3{-3.0f, 2.0f, 1.3f});
    boxBody->SetBoxInertia(Vec3{0.5f, 0.5f, 0.5f});
    auto sphereBody = MakeBody(*world, sphere, Vec3{4.0f, 3.0f, -2.7f});
    sphereBody->SetSphereInertia(0.5f);
    boxBody->flags |= kxRigidBody::kWatched;
    sphereBody->flags |= kxRigidBody::kWatched;

    RunSteps(*world, 300);

    for (kxRigidBody* body : {boxBody.get(), sphereBody.get()})
    {
        // The box's half height and the sphere's radius are both 0.5 and the mesh lies at y = 0,
        // so one resting height serves both bodies.
        EXPECT_NEAR(body->GetPosition().y, 0.5f, 0.05f);
        EXPECT_LT(body->GetLinearVelocity().Length(), 0.1f);
        // At rest for more than a second: put to sleep.
        EXPECT_FALSE(body->IsEnabled());
    }
    // Both bodies were dropped straight down, so a change in x or z could only come from contacts
    // pushing sideways.
    EXPECT_NEAR(boxBody->GetPosition().x, -3.0f, 0.05f);
    EXPECT_NEAR(sphereBody->GetPosition().z, -2.7f, 0.05f);

    // Asleep, nothing is tested against the static mesh any more.
    world->Collide();
    // The three geometries are still in the space and still counted. The pairs are turned away
    // before the exact test because neither moving side has an awake body.
    EXPECT_EQ(world->GetStatistics().narrowPhases, 0);
    EXPECT_EQ(world->GetStatistics().geoms, 3);
}

// A sphere resting on a box, each with an owner.
struct ContactScene
{
    // Declaration order matters here. Members are destroyed in reverse, so the body goes first,
    // then the geometries, then the owners they point to, and the world last.
    std::unique_ptr<kxPhysicsWorld> world = MakeWorld();
    PhysicsListener groundOwner;
    PhysicsListener ballOwner;
    kxCollisionBox ground{Vec3{10.0f, 1.0f, 10.0f}};
    kxCollisionSphere ball{0.5f};
    std::unique_ptr<kxRigidBody> ballBody;

    ContactScene()
    {
        // Box sizes are half extents, so a half height of 1 around y = -1 puts the top face at y =
        // 0. The ground gets no body and therefore counts as static.
        ground.SetPosition(Vec3{0.0f, -1.0f, 0.0f});
        ground.owner = &groundOwner;
        ball.owner = &ballOwner;
        ground.AddToSpace(world.get());
        ball.AddToSpace(world.get());
        // Slightly sunk into the ground so that the first pass has a contact.
        ballBody = MakeBody(*world, ball, Vec3{1.0f, 0.45f, 2.0f});
    }
};

// Follows one pass through its three messages, cull, collision and contact, and checks that each
// owner sees its own geometry as self and the opposite one as other.
TEST(PhysicsWorld, ContactsReachBothOwnersWithTheirOwnSideOfThePayload)
{
    ContactScene scene;
    scene.world->Collide();

    for (PhysicsListener* owner : {&scene.groundOwner, &scene.ballOwner})
    {
        // These are assertions that stop the test, since the code below reads element 0 of the
        // lists.
        ASSERT_EQ(owner->culls.size(), 1u);
        ASSERT_EQ(owner->collisions.size(), 1u);
        ASSERT_FALSE(owner->contacts.empty());
    }
    // Both owners are told about the same points, so their lists must be equally long and element
    // 0 is the same point seen from two sides.
    ASSERT_EQ(scene.ballOwner.contacts.size(), scene.groundOwner.contacts.size());
    EXPECT_EQ(scene.ballOwner.culls[0].self, &scene.ball);
    EXPECT_EQ(scene.ballOwner.culls[0].other, &scene.ground);
    EXPECT_EQ(scene.ballOwner.collisions[0].self, &scene.ball);
    EXPECT_EQ(scene.groundOwner.collisions[0].self, &scene.ground);

    const kxContactPayload& mine = scene.ballOwner.contacts[0];
    const kxContactPayload& theirs = scene.groundOwner.contacts[0];
    EXPECT_EQ(mine.self, &scene.ball);
    EXPECT_EQ(mine.other, &scene.ground);
    EXPECT_EQ(mine.selfBody, scene.ballBody.get());
    EXPECT_EQ(mine.otherBody, nullptr);
    EXPECT_EQ(mine.selfOwner, &scene.ballOwner);
    EXPECT_EQ(mine.otherOwner, &scene.groundOwner);
    EXPECT_EQ(theirs.selfBody, nullptr);
    EXPECT_EQ(theirs.otherBody, scene.ballBody.get());
    // Each side's normal points towards itself, whichever the collider took first.
    EXPECT_NEAR(mine.normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(theirs.normal.y, -1.0f, 1e-4f);
    // The ball's centre is at 0.45 and its radius is 0.5, so it reaches 0.05 below the ground's
    // top face. The point lies under the centre, at x = 1 and z = 2.
    EXPECT_NEAR(mine.depth, 0.05f, 1e-4f);
    EXPECT_NEAR(mine.position.x, 1.0f, 1e-3f);
    EXPECT_NEAR(mine.position.z, 2.0f, 1e-3f);
    // The defaults.
    EXPECT_EQ(mine.use, 1);
    EXPECT_EQ(mine.goOn, 1);
    EXPECT_EQ(mine.immovable, 0);
    EXPECT_EQ(mine.yield, 0);
    EXPECT_EQ(mine.frictionDirection, ZeroVector);
    EXPECT_EQ(mine.friction, 100.0f);
    EXPECT_EQ(mine.friction2, 100.0f);
    // Zero in these values is what keeps the optional surface modes off when two payloads are
    // combined.
    EXPECT_EQ(mine.slip1 + mine.slip2 + mine.softErp + mine.softCfm + mine.bounce + mine.bounceVelocity, 0.0f);

    const kxPhysicsWorld::Statistics& stats = scene.world->GetStatistics();
    EXPECT_EQ(stats.geoms, 2);
    EXPECT_EQ(stats.pairs, 1);
    EXPECT_EQ(stats.pairsWithContacts, 1);
    // The two counts agree as long as the contact pool has room; the overflow test shows where
    // they part.
    EXPECT_EQ(scene.world->ContactsUsed(), stats.contactJoints);
    const kxContactJoint& record = scene.world->GetContact(0);
    // The side that has a body is the joint's first body, and the static ground is a null second
    // body.
    EXPECT_EQ(record.GetFirstBody(), scene.ballBody.get());
    EXPECT_EQ(record.GetSecondBody(), nullptr);
    EXPECT_NE(record.OdeJoint(), nullptr);

    // The identifiers went to the registry on first use.
    const kxIdNameMap names = IdNameRegistrySnapshot();
    // The at call throws for an unknown key, so an identifier that was not registered fails the
    // test as well.
    EXPECT_EQ(names.at(kxContact.Id()), u"kxContact");
    EXPECT_EQ(names.at(kxCollisionCull.Id()), u"kxCollisionCull");
}

// The handlers edit the payload in place. The test then feeds the recorded payloads to
// CombineSurfaces itself, because the surface values can be checked directly on a dContact.
TEST(PhysicsWorld, HandlersShapeTheContactJoint)
{
    ContactScene scene;
    // Both sides' surfaces combine: friction multiplies, the rest adds and switches its mode on.
    scene.ballOwner.contact = [](kxContactPayload& c) {
        c.friction = 2.0f;
        c.bounce = 0.25f;
        c.bounceVelocity = 3.0f;
        c.frictionDirection = Vec3{1.0f, 0.0f, 0.0f};
        c.position = Vec3{7.0f, 8.0f, 9.0f};
    };
    scene.groundOwner.contact = [](kxContactPayload& c) {
        c.friction = 3.0f;
        c.bounce = 0.5f;
        c.bounceVelocity = 4.0f;
        c.slip2 = 0.1f;
    };
    scene.world->Collide();
    ASSERT_GT(scene.world->ContactsUsed(), 0);
    // The second owner sees the point as the first one left it.
    EXPECT_EQ(scene.groundOwner.contacts[0].position, (Vec3{7.0f, 8.0f, 9.0f}));

    dContact contact{};
    kxContactPayload first = scene.ballOwner.contacts[0];
    kxContactPayload second = scene.groundOwner.contacts[0];
    // The listener's records hold the values as the handlers left them, which is why friction 2
    // and 3 give 6 here and not 100 × 100.
    kxPhysicsWorld::CombineSurfaces(contact, first, second);
    EXPECT_EQ(contact.surface.mode, dContactFDir1 | dContactBounce | dContactSlip2);
    EXPECT_DOUBLE_EQ(contact.surface.mu, 6.0);
    // The bounces add up: 0.25 + 0.5 = 0.75.
    EXPECT_DOUBLE_EQ(contact.surface.bounce, 0.75);
    // The bounce velocities multiply, as friction does: 3 × 4 = 12, where a sum would be 7.
    EXPECT_DOUBLE_EQ(contact.surface.bounce_vel, 12.0);
    // Compared as a float because 0.1f widened to a double is not the double 0.1. The other values
    // here have exact binary forms.
    EXPECT_FLOAT_EQ(static_cast<float>(contact.surface.slip2), 0.1f);
    // Only the ball's owner gave a friction direction, so its direction is used as it stands.
    EXPECT_DOUBLE_EQ(contact.fdir1[0], 1.0);

    // Nothing set: friction 100 × 100 and no optional mode.
    dContact plain{};
    // Puts a bouncing surface with a friction direction into plain first. The zero mode expected
    // after the second call thus also shows that old mode bits do not survive.
    kxPhysicsWorld::CombineSurfaces(plain, scene.ballOwner.contacts[0], scene.ballOwner.contacts[0]);
    first.friction = second.friction = 100.0f;
    // The bounce velocities stay at 3 and 4 on purpose of the check below: without a bounce they
    // do not switch the bounce mode on.
    first.bounce = second.bounce = first.slip2 = second.slip2 = 0.0f;
    first.frictionDirection = ZeroVector;
    kxPhysicsWorld::CombineSurfaces(plain, first, second);
    EXPECT_EQ(plain.surface.mode, 0);
    EXPECT_DOUBLE_EQ(plain.surface.mu, 10000.0);
}

// A box resting on a static box: several contact points in one pair.
struct BoxOnBox
{
    // The world is declared first so that it is destroyed last, after the body and the geometries
    // that live in it.
    std::unique_ptr<kxPhysicsWorld> world = MakeWorld();
    PhysicsListener owner;
    kxCollisionBox ground{Vec3{10.0f, 1.0f, 10.0f}};
    kxCollisionBox box{Vec3{0.5f, 0.5f, 0.5f}};
    std::unique_ptr<kxRigidBody> body;

    BoxOnBox()
    {
        ground.SetPosition(Vec3{0.0f, -1.0f, 0.0f});
        ground.AddToSpace(world.get());
        box.owner = &owner;
        box.AddToSpace(world.get());
        // The box's bottom face is at 0.49 - 0.5 = -0.01, one centimetre inside the ground, so the
        // first pass already finds contacts.
        body = MakeBody(*world, box, Vec3{0.0f, 0.49f, 0.0f});
    }
};

// A ball touching a fixed sphere off every axis, so that the point's normal and position are not floats,
// stepped once; the fixed sphere's owner reads each contact and changes nothing.
TEST(PhysicsWorld, AHandledContactGoesOnAsThePayloadsFloats)
{
    constexpr float kRadius = 0.5f;
    // The centre is about 0.952 from the origin, since the squares add up to 0.9059. The radii add
    // up to 1, so the spheres overlap by about 0.048.
    const Vec3 ballAt{0.31f, 0.87f, 0.23f};
    std::unique_ptr<kxPhysicsWorld> world = MakeWorld(ZeroVector);
    ContactOnlyListener reader;
    kxCollisionSphere fixed{kRadius};
    fixed.owner = &reader;
    kxCollisionSphere ball{kRadius};
    std::unique_ptr<kxRigidBody> body = MakeBody(*world, ball, ballAt);
    // Neither sphere was put into a space, so the pair is handed over directly. The fixed sphere
    // goes first, the same order as in the plain ODE run below.
    ASSERT_TRUE(world->CollidePair(&fixed, &ball));
    ASSERT_EQ(reader.count, 1);
    world->Step(kWorldStep);

    // The same step in ODE alone, with the collider's point as it is and as floats.
    const auto stepInOde = [&](bool asFloats) {
        dWorldID odeWorld = dWorldCreate();
        // The final comparison allows no tolerance, so the error settings, gravity and iteration
        // count of this world have to equal those of the physics world.
        dWorldSetCFM(odeWorld, 1e-8);
        dWorldSetERP(odeWorld, 0.1);
        dWorldSetGravity(odeWorld, 0.0, 0.0, 0.0);
        dJointGroupID group = dJointGroupCreate(0);
        dBodyID odeBody = dBodyCreate(odeWorld);
        dBodySetPosition(odeBody, ballAt.x, ballAt.y, ballAt.z);
        dGeomID odeFixed = dCreateSphere(nullptr, kRadius);
        dGeomID odeBall = dCreateSphere(nullptr, kRadius);
        dGeomSetBody(odeBall, odeBody);
        dContact contact{};
        // An ASSERT macro returns without a value and would not compile in a lambda that returns a
        // vector, hence EXPECT.
        EXPECT_EQ(dCollide(odeFixed, odeBall, 1, &contact.geom, sizeof contact), 1);
        if (asFloats)
        {
            for (int i = 0; i < 3; ++i)
            {
                // The round trip through float drops the low bits of the collider's double, as
                // happens to a point that passes through a payload.
                contact.geom.pos[i] = static_cast<float>(contact.geom.pos[i]);
                contact.geom.normal[i] = static_cast<float>(contact.geom.normal[i]);
            }
            contact.geom.depth = static_cast<float>(contact.geom.depth);
        }
        // The default friction of 100 on both sides multiplies to this value, and the mode stays 0
        // because the reader changes nothing.
        contact.surface.mu = 100.0 * 100.0;
        // The bodies go in the order in which dCollide got the geometries, because the direction
        // of the contact normal depends on that order.
        dJointAttach(dJointCreateContact(odeWorld, group, &contact), nullptr, odeBody);
        dWorldSetQuickStepNumIterations(odeWorld, kxPhysicsWorld::kQuickStepIterations);
        dWorldQuickStep(odeWorld, kWorldStep);
        const dReal* v = dBodyGetLinearVel(odeBody);
        // Copied before the clean-up, because dBodyGetLinearVel returns a pointer into the body,
        // which dWorldDestroy frees.
        const std::vector<double> velocity{v[0], v[1], v[2]};
        // The spheres were created outside a space, so nothing else would destroy them.
        dGeomDestroy(odeBall);
        dGeomDestroy(odeFixed);
        dJointGroupDestroy(group);
        dWorldDestroy(odeWorld);
        return velocity;
    };
    const std::vector<double> asFloats = stepInOde(true);
    // Were both runs equal, the comparison below would pass whether or not the contact went
    // through floats.
    ASSERT_NE(asFloats, stepInOde(false)) << "the scene must tell the two apart";
    const dReal* v = dBodyGetLinearVel(body->OdeBody());
    EXPECT_EQ((std::vector<double>{v[0], v[1], v[2]}), asFloats);
}

TEST(PhysicsWorld, HandlersDropPairsAndPoints)
{
    // The number of points depends on the collider, so a pass without handlers supplies the
    // baseline that the expectations in the table are worked out from.
    int points = 0;
    {
        BoxOnBox scene;
        scene.world->Collide();
        points = scene.world->ContactsUsed();
    }
    // Three points are needed to tell skipping one point from stopping there. With four points,
    // skipping the second leaves 3 joints from 4 points, while stopping leaves 1 joint from 2.
    ASSERT_GE(points, 3);

    int calls = 0;
    struct Case
    {
        const char* name;
        std::function<void(kxCollisionPayload&)> onCollision;
        std::function<void(kxContactPayload&)> onContact;
        int expectedJoints;
        // Counts the points the owner was told about, including those it refused, while
        // expectedJoints counts what remained of them.
        int expectedPoints;
    };
    const Case cases[] = {
        {"proceed cleared", [](kxCollisionPayload& c) { c.proceed = 0; }, nullptr, 0, 0},
        {"use cleared on the second point", nullptr, [&calls](kxContactPayload& c) { c.use = (calls++ == 1) ? 0 : 1; },
         points - 1, points},
        {"use and go-on cleared on the second point", nullptr,
         [&calls](kxContactPayload& c) {
             // The counter is read before it is raised, so the value 1 belongs to the second call.
             // Clearing go-on ends the pair only together with use, as the last case shows.
             if (calls++ == 1)
             {
                 c.use = 0;
                 c.goOn = 0;
             }
         },
         1, 2},
        {"go-on cleared alone changes nothing", nullptr, [](kxContactPayload& c) { c.goOn = 0; }, points, points},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The lambdas share this counter by reference. Without the reset, the third case would
        // start beyond 1 and never reach its condition.
        calls = 0;
        BoxOnBox scene;
        scene.owner.collision = test.onCollision;
        scene.owner.contact = test.onContact;
        scene.world->Collide();
        EXPECT_EQ(scene.world->ContactsUsed(), test.expectedJoints);
        EXPECT_EQ(scene.world->GetStatistics().contactJoints, test.expectedJoints);
        EXPECT_EQ(scene.world->GetStatistics().contactPoints, test.expectedPoints);
        EXPECT_EQ(static_cast<int>(scene.owner.contacts.size()), test.expectedPoints);
    }
}

TEST(PhysicsWorld, HandlersMayMoveAndChangeGeometriesDuringAPass)
{
    // ODE refuses changes to the geometries of a space it is traversing; handlers run outside that.
    ContactScene scene;
    // Overlaps the ball but has no body and no owner. It gives the cull handler a third geometry
    // to change that need not belong to the pair in hand.
    kxCollisionSphere other(0.5f);
    other.AddToSpace(scene.world.get());
    other.SetPosition(Vec3{1.2f, 0.45f, 2.0f});
    scene.ballOwner.cull = [&](kxCollisionCullPayload& c) {
        // Which geometry this is depends on the pair being culled, since the ball overlaps both
        // the ground and the extra sphere.
        c.other->SetCategoryBits(7);
        other.SetRotation(Quaternion::FromAxisAngle(UpAxis, 1.0f));
        other.SetPosition(Vec3{-5.0f, 0.45f, 0.0f});
    };
    // Lifts the body off the ground while its own pair is being worked on. No step follows, so the
    // position must come back exactly as set.
    scene.ballOwner.contact = [&](kxContactPayload&) { scene.ballBody->SetPosition(Vec3{1.0f, 3.0f, 2.0f}); };
    scene.world->Collide();
    EXPECT_FALSE(scene.ballOwner.contacts.empty());
    EXPECT_EQ(scene.ballBody->GetPosition(), (Vec3{1.0f, 3.0f, 2.0f}));
    EXPECT_EQ(other.GetPosition(), (Vec3{-5.0f, 0.45f, 0.0f}));
}

// An owner that hears only the cull and then hands its geometry over to another owner.
class HandsOver : public kxEntity
{
    KX_DECLARE_TYPE(HandsOver)
    KX_DECLARE_HANDLERS(HandsOver, kxEntity, kxOn<kxCollisionCull, &HandsOver::OnCull>)
public:
    // Changes the owner between the cull and the later messages of the same pair, so those must
    // look at the geometry's owner again and not at a pointer kept from before.
    void OnCull(kxCollisionCullPayload* p) { p->self->owner = next; }
    // A borrowed pointer that has to be set before the first pass, as OnCull stores it in the
    // geometry unchecked.
    kxMessageHandler* next = nullptr;
};

TEST(PhysicsWorld, AnOwnerTakenOnInACullHearsOfThePairsContacts)
{
    ContactScene scene;
    HandsOver first;
    first.next = &scene.ballOwner;
    // Replaces the owner the scene's constructor set. The scene's own listener can now hear of the
    // pair only through the hand-over.
    scene.ball.owner = &first;
    scene.world->Collide();
    // The new owner was not asked about the pair, but hears of it from then on, and gets its forces.
    EXPECT_TRUE(scene.ballOwner.culls.empty());
    ASSERT_EQ(scene.ballOwner.collisions.size(), 1u);
    ASSERT_FALSE(scene.ballOwner.contacts.empty());
    EXPECT_EQ(scene.ballOwner.contacts[0].selfOwner, &scene.ballOwner);
    scene.world->Step(kWorldStep);
    // One force message per joint shows that the new owner also became a receiver of forces.
    EXPECT_EQ(scene.ballOwner.forces.size(), static_cast<std::size_t>(scene.world->GetStatistics().contactJoints));
}

TEST(PhysicsWorld, AnEntityThatGoesAwayInItsHandlerEndsThePair)
{
    // The handler destroys the body alone in the first round and the body with its geometry in the
    // second, where the pair loses one of its two sides.
    for (bool withGeometry : {false, true})
    {
        SCOPED_TRACE(withGeometry ? "body and geometry" : "body");
        auto world = MakeWorld();
        kxCollisionBox ground(Vec3{10.0f, 1.0f, 10.0f});
        ground.SetPosition(Vec3{0.0f, -1.0f, 0.0f});
        ground.AddToSpace(world.get());
        PhysicsListener owner;
        // Held by pointer so that the contact handler can destroy it in the middle of the pass.
        auto box = std::make_unique<kxCollisionBox>(Vec3{0.5f, 0.5f, 0.5f});
        box->owner = &owner;
        box->AddToSpace(world.get());
        auto body = MakeBody(*world, *box, Vec3{0.0f, 0.49f, 0.0f});
        owner.contact = [&](kxContactPayload&) {
            body.reset();
            if (withGeometry)
            {
                box.reset();
            }
        };
        world->Collide();
        // The first point's message took the body away: no joint and no further points.
        EXPECT_EQ(owner.contacts.size(), 1u);
        EXPECT_EQ(world->ContactsUsed(), 0);
        EXPECT_EQ(world->BodyCount(), 0);
        // The step must cope with a world whose only body disappeared during the preceding pass.
        world->Step(kWorldStep);
        box.reset();
    }
}

TEST(PhysicsWorld, CullingDropsPairsBeforeTheyAreTested)
{
    // Either owner can drop the pair; the space decides which of them is asked first.
    for (int dropper = 0; dropper < 3; ++dropper)
    {
        SCOPED_TRACE(dropper);
        ContactScene scene;
        const auto drop = [](kxCollisionCullPayload& c) { c.collide = 0; };
        // Dropper 0 is the ball's owner alone, 1 the ground's owner alone, and 2 both of them.
        if (dropper != 1)
        {
            scene.ballOwner.cull = drop;
        }
        if (dropper != 0)
        {
            scene.groundOwner.cull = drop;
        }
        scene.world->Collide();
        // A pair is counted when the space offers it, before the owners are asked. A culled pair
        // therefore shows up here but not among the narrow phases.
        EXPECT_EQ(scene.world->GetStatistics().pairs, 1);
        EXPECT_EQ(scene.world->GetStatistics().narrowPhases, 0);
        EXPECT_TRUE(scene.ballOwner.collisions.empty());
        EXPECT_EQ(scene.world->ContactsUsed(), 0);
        if (dropper == 2)
        {
            // Once the first owner dropped it, the second is not asked.
            EXPECT_EQ(scene.ballOwner.culls.size() + scene.groundOwner.culls.size(), 1u);
        }
    }

    // Category and collide bits keep the space from offering the pair at all.
    ContactScene scene;
    // ODE offers a pair if one side's category bits meet the other's collide bits. Here 2 & 1 is 0
    // in both directions, so not even the cull message is sent.
    scene.ball.SetCategoryBits(2);
    scene.ball.SetCollideBits(2);
    scene.ground.SetCategoryBits(1);
    scene.ground.SetCollideBits(1);
    scene.world->Collide();
    EXPECT_EQ(scene.world->GetStatistics().pairs, 0);
    EXPECT_TRUE(scene.ballOwner.culls.empty());
    EXPECT_EQ(scene.ball.GetCategoryBits(), 2u);
}

// Checks the rule on its own, without a pass. The spheres are in no space, and just their flags
// and the state of their bodies decide the result.
TEST(PhysicsWorld, PairRulesFollowTheFlagsAndTheBodies)
{
    enum Body
    {
        kNone,
        kAsleep,
        kAwake
    };
    struct Case
    {
        std::int32_t flagsA;
        Body bodyA;
        std::int32_t flagsB;
        Body bodyB;
        bool expected;
    };
    constexpr std::int32_t Y = kxCollisionGeom::kYielding;
    constexpr std::int32_t P = kxCollisionGeom::kProbe;
    constexpr std::int32_t A = kxCollisionGeom::kAlways;
    // A row gives the flags and body of one side, then those of the other. The sixth row shows
    // that the always flag wins although the same geometry yields and nobody is awake.
    const Case cases[] = {
        {0, kNone, 0, kNone, false},       // static against static
        {0, kAsleep, 0, kNone, false},     // nobody awake
        {0, kAwake, 0, kNone, true},
        {0, kNone, 0, kAwake, true},
        {A, kNone, 0, kNone, true},        // always
        {0, kNone, A | Y, kNone, true},
        {P, kNone, 0, kNone, true},        // a ray without a body against static geometry
        {0, kNone, P, kAsleep, true},
        {P, kNone, P | Y, kNone, true},    // two probes
        {P, kNone, Y, kNone, false},       // a probe does not wake for a yielding geometry...
        {P, kNone, Y, kAwake, true},       // ...but an awake body still counts
        {Y, kAwake, Y, kAwake, false},     // two yielding geometries never
        {Y | P, kAwake, Y, kAwake, true},  // unless one of them is a probe
        {Y, kAwake, 0, kNone, true},
    };
    auto world = MakeWorld();
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.flagsA << "/" << test.bodyA << " with " << test.flagsB << "/"
                                        << test.bodyB);
        kxCollisionSphere a(1.0f);
        kxCollisionSphere b(1.0f);
        std::unique_ptr<kxRigidBody> bodies[2];
        kxCollisionSphere* geoms[2] = {&a, &b};
        const Body kinds[2] = {test.bodyA, test.bodyB};
        for (int i = 0; i < 2; ++i)
        {
            if (kinds[i] != kNone)
            {
                // The body is left as created for the sleeping case; the table relies on a new
                // body not being awake until Enable is called.
                bodies[i] = std::make_unique<kxRigidBody>(world.get());
                bodies[i]->SetGeometry(geoms[i]);
                if (kinds[i] == kAwake)
                {
                    bodies[i]->Enable();
                }
            }
        }
        a.flags = test.flagsA;
        b.flags = test.flagsB;
        EXPECT_EQ(kxPhysicsWorld::ShouldCollide(&a, &b), test.expected);
        // The space may offer a pair either way round, so swapping the arguments must not change
        // the answer.
        EXPECT_EQ(kxPhysicsWorld::ShouldCollide(&b, &a), test.expected);
    }
}

TEST(PhysicsWorld, YieldingGeometryTakesTheContactAlone)
{
    // Without gravity, a velocity after the step can only come from the contact.
    auto world = MakeWorld(ZeroVector);
    PhysicsListener carOwner;
    PhysicsListener postOwner;
    kxCollisionBox car(Vec3{1.0f, 1.0f, 1.0f});
    kxCollisionBox post(Vec3{0.2f, 1.0f, 0.2f});
    car.owner = &carOwner;
    post.owner = &postOwner;
    post.flags |= kxCollisionGeom::kYielding;
    car.AddToSpace(world.get());
    post.AddToSpace(world.get());
    auto carBody = MakeBody(*world, car, Vec3{0.0f, 0.0f, 0.0f});
    // The post's near face is at 1.1 - 0.2 = 0.9 and the car's at 1.0, so they overlap by 0.1
    // along x.
    auto postBody = MakeBody(*world, post, Vec3{1.1f, 0.0f, 0.0f});
    // Put to sleep so that the check after the pass shows that the contact wakes the yielding
    // body.
    postBody->Disable();

    world->Collide();
    ASSERT_GT(world->ContactsUsed(), 0);
    EXPECT_TRUE(postBody->IsEnabled());
    for (int i = 0; i < world->ContactsUsed(); ++i)
    {
        // The car's body is left out of the joint altogether, so the solver treats the car as
        // immovable and cannot slow it down.
        EXPECT_EQ(world->GetContact(i).GetFirstBody(), postBody.get());
        EXPECT_EQ(world->GetContact(i).GetSecondBody(), nullptr);
        EXPECT_EQ(world->GetContact(i).GetGeom(), &post);
    }
    // Without the probe flag the car is not told about the lamp post; the post is.
    EXPECT_TRUE(carOwner.collisions.empty());
    EXPECT_EQ(postOwner.collisions.size(), 1u);
    world->Step(kWorldStep);
    EXPECT_GT(postBody->GetLinearVelocity().x, 0.0f);
    // An exact comparison is right here, because no joint and no force acts on the car.
    EXPECT_EQ(carBody->GetLinearVelocity(), ZeroVector);

    car.flags |= kxCollisionGeom::kProbe;
    world->Collide();
    // The car's owner had heard nothing until now, so the single message belongs to this second
    // pass.
    EXPECT_EQ(carOwner.collisions.size(), 1u);
}

TEST(PhysicsWorld, ImmovableAndYieldChooseTheJointsBodies)
{
    struct Case
    {
        const char* name;
        std::int32_t immovableA;
        std::uint8_t yieldA;
        std::int32_t immovableB;
        bool expectJoint;
        // Has a meaning only where one body is left; with two bodies the test accepts either
        // order.
        bool firstIsA;
        bool secondPresent;
    };
    // An immovable mark on one side takes that side's body out of the joint, and marks on both
    // sides cancel. Yielding keeps just the yielding body, so a side that yields and is immovable
    // leaves no body and no joint.
    const Case cases[] = {
        {"both bodies", 0, 0, 0, true, true, true},
        {"both immovable cancel", 1, 0, 1, true, true, true},
        {"a immovable", 1, 0, 0, true, false, false},
        {"b immovable", 0, 0, 1, true, true, false},
        {"a yields", 0, 1, 0, true, true, false},
        {"a yields and is immovable", 1, 1, 0, false, false, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto world = MakeWorld(ZeroVector);
        PhysicsListener ownerA;
        PhysicsListener ownerB;
        kxCollisionSphere a(1.0f);
        kxCollisionSphere b(1.0f);
        a.owner = &ownerA;
        b.owner = &ownerB;
        a.AddToSpace(world.get());
        b.AddToSpace(world.get());
        auto bodyA = MakeBody(*world, a, Vec3{0.0f, 0.0f, 0.0f});
        // The radii add up to 2 and the centres are 1.9 apart, so the spheres overlap by 0.1 and
        // give a single point.
        auto bodyB = MakeBody(*world, b, Vec3{1.9f, 0.0f, 0.0f});
        ownerA.contact = [&test](kxContactPayload& c) {
            c.immovable = test.immovableA;
            c.yield = test.yieldA;
        };
        ownerB.contact = [&test](kxContactPayload& c) { c.immovable = test.immovableB; };

        world->Collide();
        // The point is counted even in the case that ends without a joint, because the owners are
        // asked before the bodies are chosen.
        ASSERT_EQ(world->GetStatistics().contactPoints, 1);
        ASSERT_EQ(world->ContactsUsed(), test.expectJoint ? 1 : 0);
        if (!test.expectJoint)
        {
            continue;
        }
        // The collider may offer the pair either way round; name the bodies by their geometry.
        const kxContactJoint& record = world->GetContact(0);
        kxRigidBody* expectedFirst = test.firstIsA ? bodyA.get() : bodyB.get();
        kxRigidBody* other = test.firstIsA ? bodyB.get() : bodyA.get();
        if (test.secondPresent)
        {
            EXPECT_TRUE(record.GetFirstBody() == bodyA.get() || record.GetFirstBody() == bodyB.get());
            EXPECT_NE(record.GetFirstBody(), record.GetSecondBody());
            EXPECT_NE(record.GetSecondBody(), nullptr);
        }
        else
        {
            EXPECT_EQ(record.GetFirstBody(), expectedFirst);
            EXPECT_EQ(record.GetSecondBody(), nullptr);
            EXPECT_NE(record.GetFirstBody(), other);
        }
    }
}

TEST(PhysicsWorld, ARayReportsItsContactPointsToItsOwner)
{
    auto world = MakeWorld();
    auto ground = MakeGround(20.0f, 10);
    ground->AddToSpace(world.get());
    PhysicsListener owner;
    kxCollisionRay ray(10.0f);
    ray.owner = &owner;
    ray.flags |= kxCollisionGeom::kProbe;
    // Starts 5 above the mesh and points straight down. With a length of 10 the ray reaches well
    // past the surface at y = 0.
    ray.Set(Vec3{1.3f, 5.0f, -2.2f}, Vec3{0.0f, -1.0f, 0.0f});
    ray.AddToSpace(world.get());

    // No body is awake: only the probe flag gets the ray tested.
    ray.CollideWithSpace();
    ASSERT_EQ(owner.contacts.size(), 1u);
    const kxContactPayload& hit = owner.contacts[0];
    EXPECT_EQ(hit.self, &ray);
    EXPECT_EQ(hit.other, ground.get());
    EXPECT_NEAR(hit.position.x, 1.3f, 1e-4f);
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.position.z, -2.2f, 1e-4f);
    // For a ray, ODE reports the distance from its start to the hit as the depth, here from y = 5
    // down to 0.
    EXPECT_NEAR(hit.depth, 5.0f, 1e-4f);
    // The mesh's triangle filter asked the ray's owner about the triangle it hit.
    ASSERT_FALSE(owner.triangles.empty());
    EXPECT_EQ(owner.triangles[0].self, &ray);
    EXPECT_EQ(owner.triangles[0].other, ground.get());
    // No body on either side: no joint.
    EXPECT_EQ(world->ContactsUsed(), 0);

    // The owner can refuse the triangles, and the ray then hits nothing.
    owner.contacts.clear();
    owner.triangle = [](kxTriangleContactPayload& t) { t.use = 0; };
    EXPECT_FALSE(ray.Collide(ground.get()));
    EXPECT_TRUE(owner.contacts.empty());

    // Without the probe flag a ray that nothing carries is never tested.
    owner.triangle = nullptr;
    ray.flags &= ~kxCollisionGeom::kProbe;
    ray.CollideWithSpace();
    EXPECT_TRUE(owner.contacts.empty());
}

TEST(PhysicsWorld, TheMeshAsksAboutTrianglesWheneverEitherOwnerTakesTheQuestion)
{
    auto world = MakeWorld(ZeroVector);
    auto ground = MakeGround(40.0f, 4);
    ground->AddToSpace(world.get());
    kxCollisionSphere ball{0.5f};
    ball.AddToSpace(world.get());
    auto body = MakeBody(*world, ball, Vec3{1.3f, 0.45f, -2.2f});
    // This listener takes contact messages but not the triangle question, so the mesh has to keep
    // its triangles when nobody else is asked.
    ContactOnlyListener deafToTriangles;
    PhysicsListener refuser;
    refuser.triangle = [](kxTriangleContactPayload& t) { t.use = 0; };
    // In turn: who owns the ball and the mesh, and whether the ball's pair gets contact points.
    const struct
    {
        kxMessageHandler* ballOwner;
        kxMessageHandler* groundOwner;
        bool points;
    } rows[] = {
        {&deafToTriangles, nullptr, true}, {&refuser, nullptr, false},        {&deafToTriangles, nullptr, true},
        {nullptr, &refuser, false},        {nullptr, &deafToTriangles, true}, {&refuser, &deafToTriangles, false},
    };
    // The rows share one mesh and one ball. The first row comes back after a refusing one, so a
    // triangle filter left over from the previous owners would show up as missing points.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(&row - rows);
        ball.owner = row.ballOwner;
        ground->owner = row.groundOwner;
        refuser.triangles.clear();
        // The step of the previous row may have pushed the ball out of the mesh, so it goes back
        // to 0.05 deep and is woken, as the pair needs an awake body.
        body->SetPosition(Vec3{1.3f, 0.45f, -2.2f});
        body->Enable();
        world->Collide();
        EXPECT_EQ(world->GetStatistics().contactPoints > 0, row.points);
        // The refuser is asked in exactly the rows that yield no points, so both expectations
        // follow from the same column.
        EXPECT_EQ(refuser.triangles.empty(), row.points);
        // Uses up this row's contacts before the owners change.
        world->Step(kWorldStep);
    }
}

TEST(PhysicsWorld, ForcesReachTheOwnersThatWantThemAfterTheStep)
{
    ContactScene scene;
    ContactOnlyListener quiet;
    // Swaps in an owner that hears of contacts but does not take the force message.
    scene.ground.owner = &quiet;
    scene.world->Collide();
    ASSERT_GT(scene.world->ContactsUsed(), 0);
    for (int i = 0; i < scene.world->ContactsUsed(); ++i)
    {
        // Only the ball's owner accepts kxPhysicsForce.
        ASSERT_EQ(scene.world->GetContact(i).receivers.size(), 1u);
        // The receivers are already known after Collide, so who gets the forces is settled before
        // the step runs.
        EXPECT_EQ(scene.world->GetContact(i).receivers[0], &scene.ballOwner);
    }
    EXPECT_GT(quiet.count, 0);
    scene.world->Step(kWorldStep);
    ASSERT_EQ(static_cast<int>(scene.ballOwner.forces.size()), scene.world->GetStatistics().contactJoints);
    float pushUp = 0.0f;
    for (const kxPhysicsForcePayload& force : scene.ballOwner.forces)
    {
        EXPECT_EQ(force.stepLength, kWorldStep);
        // The payload refers to the contact record, which can still be read here although the step
        // has set the used count to zero.
        EXPECT_EQ(force.contact->GetFirstBody(), scene.ballBody.get());
        // The upward parts are added up, since it is their total that pushes the ball out of the
        // ground, not the share of one point.
        pushUp += force.force1.y;
    }
    EXPECT_GT(pushUp, 0.0f);
    EXPECT_EQ(scene.world->ContactsUsed(), 0);
    EXPECT_EQ(scene.world->LastStep(), kWorldStep);

    // A step without a collision pass has no contacts to report.
    scene.ballOwner.forces.clear();
    scene.world->Step(kWorldStep);
    EXPECT_TRUE(scene.ballOwner.forces.empty());
}

TEST(PhysicsWorld, ABodyDestroyedBeforeTheStepGetsNoForces)
{
    ContactScene scene;
    scene.world->Collide();
    ASSERT_GT(scene.world->ContactsUsed(), 0);
    scene.ball.SetBody(nullptr);
    // The contacts of the pass above are still waiting for the step, and the body they name goes
    // away in between. The step must neither touch it nor report forces for it.
    scene.ballBody.reset();
    EXPECT_EQ(scene.world->BodyCount(), 0);
    scene.world->Step(kWorldStep);
    EXPECT_TRUE(scene.ballOwner.forces.empty());
}

TEST(PhysicsWorld, ContactPoolOverflowIsIgnored)
{
    // Boxes lying on a fine mesh: many points each, more than the pool holds.
    auto world = MakeWorld();
    auto ground = MakeGround(60.0f, 120);
    ground->AddToSpace(world.get());
    std::vector<std::unique_ptr<kxCollisionBox>> boxes;
    std::vector<std::unique_ptr<kxRigidBody>> bodies;
    // The boxes lie in rows of 14, 4 apart and 2.4 wide, so they touch the mesh but not each
    // other. Box 149, for example, is in column 9 and row 10, at x = 9 and z = 13.
    for (int i = 0; i < 150; ++i)
    {
        boxes.push_back(std::make_unique<kxCollisionBox>(Vec3{1.2f, 0.5f, 1.2f}));
        boxes.back()->AddToSpace(world.get());
        bodies.push_back(MakeBody(*world, *boxes.back(),
                                  Vec3{-27.0f + 4.0f * static_cast<float>(i % 14), 0.45f, -27.0f + 4.0f * static_cast<float>(i / 14)}));
    }
    world->Collide();
    // The statistics go on counting joints beyond the pool, while ContactsUsed stops at the pool's
    // size.
    EXPECT_GT(world->GetStatistics().contactJoints, kxPhysicsWorld::kContactPoolSize);
    EXPECT_EQ(world->ContactsUsed(), kxPhysicsWorld::kContactPoolSize);
    world->Step(kWorldStep);
    EXPECT_EQ(world->ContactsUsed(), 0);
    bodies.clear();
}

// One body without gravity, in tests that call Step without Collide, so nothing moves it except
// what the test sets.
struct WatchedBody
{
    std::unique_ptr<kxPhysicsWorld> world = MakeWorld(ZeroVector);
    kxCollisionSphere sphere{0.5f};
    std::unique_ptr<kxRigidBody> body = MakeBody(*world, sphere, Vec3{1.0f, 2.0f, 3.0f});

    WatchedBody() { body->flags |= kxRigidBody::kWatched; }
};

TEST(PhysicsWorld, ABodyThatBlowsUpIsPutBackToItsLastGoodState)
{
    WatchedBody scene;
    LogCapture log;
    scene.world->Step(kWorldStep); // snapshot at (1, 2, 3)
    scene.body->SetPosition(Vec3{4.0f, 5.0f, 6.0f});
    scene.body->SetLinearVelocity(Vec3{0.0f, 0.0f, 0.5f});
    scene.world->Step(kWorldStep); // snapshot near (4, 5, 6)
    // Read after the step, because z has moved on by 0.5 / 75, about 0.007. The restored position
    // must match this value exactly.
    const Vec3 good = scene.body->GetPosition();

    // Ten times the limit of 1e6, so the next step finds the state bad.
    scene.body->SetPosition(Vec3{1e7f, 0.0f, 0.0f});
    scene.body->AddForce(Vec3{1.0f, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    EXPECT_EQ(scene.body->GetPosition(), good);
    // The snapshot was taken while the body moved at 0.5 along z. Restoring brings back the place
    // but leaves the body at rest.
    EXPECT_EQ(scene.body->GetLinearVelocity(), ZeroVector);
    EXPECT_EQ(scene.body->GetAngularVelocity(), ZeroVector);
    const dReal* force = dBodyGetForce(scene.body->OdeBody());
    EXPECT_EQ(force[0], 0.0);
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], u"Fixing body. Resetting to:");
    EXPECT_EQ(log.Lines()[1], FormatWide("Pos = %.2f, %.2f, %.2f", double(good.x), double(good.y), double(good.z)));
    EXPECT_EQ(log.Lines()[2], u"Rot = 0.00, 0.00, 0.00");

    // A velocity that is not finite counts as well; exactly 1e6 is still good.
    scene.body->SetLinearVelocity(Vec3{NAN, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    EXPECT_EQ(scene.body->GetPosition(), good);
    scene.body->SetPosition(Vec3{1e6f, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    EXPECT_EQ(scene.body->GetPosition().x, 1e6f);
    // Two restores of three lines each; the position of exactly 1e6 added none.
    EXPECT_EQ(log.Lines().size(), 6u);
}

TEST(PhysicsWorld, AWatchedOffsetBodyIsPutBackAtItsReferencePoint)
{
    std::unique_ptr<kxPhysicsWorld> world = MakeWorld(ZeroVector);
    kxOffsetRigidBody body(world.get());
    body.offset = Vec3{0.0f, 0.0f, 1.0f};
    body.flags |= kxRigidBody::kWatched;
    body.SetRotation(Quaternion{0.0f, 1.0f, 0.0f, 0.0f}); // half a turn about y: the centre lies at -z
    body.SetPosition(Vec3{5.0f, 0.0f, 0.0f});
    // This body is created directly, so it is woken here by hand before the step that takes its
    // snapshot.
    body.Enable();
    world->Step(kWorldStep);

    LogCapture log;
    body.SetPosition(Vec3{1e7f, 0.0f, 0.0f});
    world->Step(kWorldStep);
    ExpectNear(body.GetPosition(), Vec3{5.0f, 0.0f, 0.0f});
    const dReal* centre = dBodyGetPosition(body.OdeBody());
    // ODE holds the centre of mass, which is the reference point plus the turned offset: (5, 0, 0)
    // + (0, 0, -1).
    ExpectNear(Vec3{float(centre[0]), float(centre[1]), float(centre[2])}, Vec3{5.0f, 0.0f, -1.0f});
    ASSERT_EQ(log.Lines().size(), 3u);
    // The log gives the reference point; the centre would have shown -1.00 for z.
    EXPECT_EQ(log.Lines()[1], u"Pos = 5.00, 0.00, 0.00");
}

TEST(PhysicsWorld, BadStateBeforeAnySnapshotIsLeftAndNeverStored)
{
    WatchedBody scene;
    LogCapture log;
    // Already past the limit in the very first step, so there is no snapshot to go back to. The
    // body stays where it is and nothing is logged.
    scene.body->SetPosition(Vec3{2e6f, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    EXPECT_EQ(scene.body->GetPosition().x, 2e6f);
    EXPECT_TRUE(log.Lines().empty());

    // The first good state is the one a later fault goes back to.
    scene.body->SetPosition(Vec3{7.0f, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    scene.body->SetPosition(Vec3{INFINITY, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    // Landing on 7 also shows that the earlier 2e6 was not kept as a snapshot.
    EXPECT_EQ(scene.body->GetPosition().x, 7.0f);

    // Unwatched bodies are left alone.
    scene.body->flags = 0;
    scene.body->SetPosition(Vec3{INFINITY, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    EXPECT_TRUE(std::isinf(scene.body->GetPosition().x));
}

TEST(PhysicsWorld, SnapshotRingWrapsAndRestoresTheNewest)
{
    WatchedBody scene;
    // Each step stores one snapshot, so seven more steps than the ring has places overwrite the
    // oldest seven.
    for (int i = 0; i < kxPhysicsWorld::kSnapshotRingSize + 7; ++i)
    {
        scene.body->SetPosition(Vec3{static_cast<float>(i), 0.0f, 0.0f});
        scene.world->Step(kWorldStep);
    }
    scene.body->SetPosition(Vec3{NAN, 0.0f, 0.0f});
    scene.world->Step(kWorldStep);
    // The last loop value is the ring size plus 6. A lookup that lost its place when the ring
    // wrapped would return a smaller number.
    EXPECT_EQ(scene.body->GetPosition().x, static_cast<float>(kxPhysicsWorld::kSnapshotRingSize + 6));
}

TEST(PhysicsWorld, RestingBodiesSleepAfterASecond)
{
    WatchedBody scene;
    int steps = 0;
    // The limit of 200 steps keeps a body that fails to fall asleep from hanging the test.
    while (scene.body->IsEnabled() && steps < 200)
    {
        scene.world->Step(kWorldStep);
        ++steps;
    }
    // The step in which the idle time first exceeds one second.
    EXPECT_EQ(steps, 76);

    // Woken, it starts counting from zero again; moving keeps it awake.
    scene.body->Enable();
    scene.world->Step(kWorldStep);
    // Had the old idle time been kept, this single step would have put the body back to sleep.
    EXPECT_TRUE(scene.body->IsEnabled());
    scene.body->SetLinearVelocity(Vec3{1.0f, 0.0f, 0.0f});
    for (int i = 0; i < 100; ++i)
    {
        scene.world->Step(kWorldStep);
    }
    EXPECT_TRUE(scene.body->IsEnabled());
    scene.body->SetLinearVelocity(ZeroVector);
    // The 100 moving steps must not count as idle, so the body again stays awake for 75 steps at
    // rest and falls asleep in the next one.
    for (int i = 0; i < 75; ++i)
    {
        scene.world->Step(kWorldStep);
    }
    EXPECT_TRUE(scene.body->IsEnabled());
    scene.world->Step(kWorldStep);
    EXPECT_FALSE(scene.body->IsEnabled());
}

TEST(PhysicsWorld, GravityAndStepLength)
{
    auto world = std::make_unique<kxPhysicsWorld>();
    world->SetGravity(Vec3{0.0f, -3.0f, 1.0f});
    EXPECT_EQ(world->GetGravity(), (Vec3{0.0f, -3.0f, 1.0f}));
    LogCapture log;
    world->Step(0.0f); // ODE would abort on this
    EXPECT_TRUE(log.Has(u"step of 0.000000 seconds skipped"));
    EXPECT_EQ(world->LastStep(), 0.0f);
}

} // namespace
