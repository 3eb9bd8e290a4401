/*
 * Checks hinge joints against the ODE joint beneath them, first by reading bodies, stops and axis
 * back through the ODE API, then by stepping a world and measuring where the jointed bodies end
 * up. The simulated tests set up in a fixed order: place the bodies, name them with SetBodies,
 * call Attach, then set anchor and axis. ODE stores anchor and axis relative to the attached
 * bodies' current pose, so the later calls depend on the earlier ones.
 */
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cfloat>
#include <cmath>

#include "PhysicsTestSupport.h"
#include "engine/physics/Joint.h"

namespace
{

// At 75 steps a second, the 150 steps of the pendulum test cover 2 seconds and the 225 of the car
// test cover 3.
constexpr float kStep = 1.0f / 75.0f;

TEST(Joint, AttachesOnceAndOnlyWhenAsked)
{
    auto world = MakeWorld();
    kxRigidBody a(world.get());
    kxRigidBody b(world.get());
    kxRigidBody c(world.get());
    kxHingeJoint hinge(world.get());
    EXPECT_EQ(dJointGetData(hinge.OdeJoint()), &hinge);

    // Before Attach, SetBodies only remembers the pair; the ODE joint still holds nothing.
    hinge.SetBodies(&a, &b);
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 0), nullptr);
    EXPECT_FALSE(a.IsConnectedTo(&b));
    hinge.Attach();
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 0), a.OdeBody());
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 1), b.OdeBody());
    EXPECT_TRUE(a.IsConnectedTo(&b));
    EXPECT_FALSE(a.IsConnectedTo(&c));
    EXPECT_EQ(hinge.GetFirstBody(), &a);
    EXPECT_EQ(hinge.GetSecondBody(), &b);

    // Attached, new bodies take effect at once; a second Attach changes nothing.
    hinge.SetBodies(&c, nullptr);
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 0), c.OdeBody());
    // A null second body ties the first to the static world.
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 1), nullptr);
    hinge.Attach();
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 0), c.OdeBody());
    EXPECT_FALSE(a.IsConnectedTo(&b));

    // A body cannot be held to itself.
    LogCapture log;
    hinge.SetBodies(&a, &a);
    EXPECT_TRUE(log.Has(u"kxJoint: a joint cannot hold a body to itself"));
    // The refused call leaves the earlier attachment to c in place.
    EXPECT_EQ(dJointGetBody(hinge.OdeJoint(), 0), c.OdeBody());
}

TEST(Joint, HingeLimitsAndAxis)
{
    auto world = MakeWorld();
    kxHingeJoint hinge(world.get());
    hinge.SetLimits(kxJointLimits{true, -0.5f, 0.75f});
    EXPECT_FLOAT_EQ(static_cast<float>(dJointGetHingeParam(hinge.OdeJoint(), dParamLoStop)), -0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(dJointGetHingeParam(hinge.OdeJoint(), dParamHiStop)), 0.75f);
    // With the flag cleared the two angles are ignored and the stops open to the full float range.
    hinge.SetLimits(kxJointLimits{false, -0.5f, 0.75f});
    EXPECT_EQ(dJointGetHingeParam(hinge.OdeJoint(), dParamLoStop), -FLT_MAX);
    EXPECT_EQ(dJointGetHingeParam(hinge.OdeJoint(), dParamHiStop), FLT_MAX);

    kxRigidBody door(world.get());
    hinge.SetBodies(&door, nullptr);
    hinge.Attach();
    hinge.SetAxis(0.0f, 0.0f, 2.0f);
    dVector3 axis;
    dJointGetHingeAxis(hinge.OdeJoint(), axis);
    // The length 2 axis comes back with length 1.
    EXPECT_EQ(axis[2], 1.0);
    // A hinge turns about one axis, so setting a second must leave the first alone.
    hinge.SetAxis2(1.0f, 0.0f, 0.0f);
    dJointGetHingeAxis(hinge.OdeJoint(), axis);
    EXPECT_EQ(axis[2], 1.0);
    LogCapture log;
    hinge.SetAxis(0.0f, 0.0f, 0.0f); // ODE would abort on this
    EXPECT_TRUE(log.Has(u"kxHingeJoint: axis 0.000000, 0.000000, 0.000000 refused"));
}

TEST(Joint, APendulumStaysOnItsHinge)
{
    auto world = MakeWorld();
    kxRigidBody bob(world.get());
    bob.SetPosition(Vec3{1.0f, 5.0f, 0.0f});
    bob.Enable();
    kxHingeJoint hinge(world.get());
    hinge.SetBodies(&bob, nullptr);
    hinge.Attach();
    // The bob starts level with the anchor and 1 away, so it swings on a circle of radius 1 whose
    // lowest point is y = 4.
    hinge.SetAnchor(Vec3{0.0f, 5.0f, 0.0f});
    hinge.SetAxis(0.0f, 0.0f, 1.0f);
    float lowest = 5.0f;
    for (int i = 0; i < 150; ++i)
    {
        world->Step(kStep);
        const Vec3 p = bob.GetPosition();
        lowest = std::fmin(lowest, p.y);
        EXPECT_NEAR((p - Vec3{0.0f, 5.0f, 0.0f}).Length(), 1.0f, 0.02f);
        EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    }
    // It swung through the bottom.
    EXPECT_LT(lowest, 4.05f);
}

TEST(Joint, ACarKeepsItsWheelsOnTheGround)
{
    auto world = MakeWorld();
    auto ground = MakeGround(40.0f, 16);
    ground->AddToSpace(world.get());
    kxCollisionBox chassisShape(Vec3{1.0f, 0.3f, 2.0f});
    chassisShape.AddToSpace(world.get());
    auto chassis = MakeBody(*world, chassisShape, Vec3{0.0f, 1.0f, 0.0f}, 800.0f);
    chassis->SetBoxInertia(Vec3{1.0f, 0.3f, 2.0f});
    std::vector<std::unique_ptr<kxCollisionSphere>> wheelShapes;
    std::vector<std::unique_ptr<kxRigidBody>> wheels;
    // Declared after the bodies so that the hinges are destroyed before the bodies they join.
    std::vector<std::unique_ptr<kxHingeJoint>> hinges;
    std::vector<Vec3> anchors;
    for (int i = 0; i < 4; ++i)
    {
        const Vec3 at{(i & 1) ? 1.4f : -1.4f, 0.6f, (i & 2) ? 1.5f : -1.5f};
        wheelShapes.push_back(std::make_unique<kxCollisionSphere>(0.4f));
        wheelShapes.back()->AddToSpace(world.get());
        wheels.push_back(MakeBody(*world, *wheelShapes.back(), at, 20.0f));
        wheels.back()->SetSphereInertia(0.4f);
        hinges.push_back(std::make_unique<kxHingeJoint>(world.get()));
        hinges.back()->SetBodies(chassis.get(), wheels.back().get());
        hinges.back()->Attach();
        hinges.back()->SetAnchor(at);
        hinges.back()->SetAxis(1.0f, 0.0f, 0.0f);
        // The chassis starts unrotated at height 1, so subtracting that gives the anchor in its
        // own frame, for example (1.4, -0.4, -1.5) for i = 1.
        anchors.push_back(at - Vec3{0.0f, 1.0f, 0.0f});
    }
    // Drive forward a little.
    for (int i = 0; i < 225; ++i)
    {
        for (auto& wheel : wheels)
        {
            // ODE clears accumulated torque after each step, so it is applied again every time.
            wheel->AddRelTorque(Vec3{40.0f, 0.0f, 0.0f});
        }
        world->Collide();
        world->Step(kStep);
    }
    const Vec3 centre = chassis->GetPosition();
    // Wheels of radius 0.4 rest with centres at 0.4, and the chassis sits 0.4 above them.
    EXPECT_NEAR(centre.y, 0.8f, 0.05f); // resting on its wheels
    EXPECT_GT(std::fabs(centre.z), 0.5f); // and it moved
    Matrix4 frame;
    chassis->GetTransform(frame);
    for (int i = 0; i < 4; ++i)
    {
        // Each wheel is still where its hinge holds it on the chassis.
        const Vec3 expected = anchors[i].TransformCoord(frame);
        EXPECT_LT((wheels[i]->GetPosition() - expected).Length(), 0.05f);
    }
}

} // namespace
