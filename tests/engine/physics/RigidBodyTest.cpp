/*
 * Checks the rigid-body wrappers against ODE itself: the tests act through a wrapper, then read
 * the outcome back through its getters, from the ODE body, or both, so that a value wrong on one
 * side only shows up. Worlds are made before the bodies in them, and since locals are destroyed in
 * reverse order the bodies go first. Forces and refused inputs are tables of cases, each with a
 * lambda for the action and the expected outcome beside it.
 */
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <functional>

#include "PhysicsTestSupport.h"

namespace
{

// One step changes a velocity by F / m × dt, so a force of 4 on a mass of 2 gives 2 / 75, about
// 0.0267.
constexpr float kBodyStep = 1.0f / 75.0f;

// Asks ODE directly, so the result is the centre of mass even for a body whose own GetPosition
// reports another point. The casts are needed because dReal may be double.
Vec3 OdePosition(const kxRigidBody& body)
{
    const dReal* p = dBodyGetPosition(body.OdeBody());
    return Vec3{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// Returns a copy of ODE's mass record, so it has to be fetched again after each change to the
// body.
dMass OdeMass(const kxRigidBody& body)
{
    dMass mass;
    dBodyGetMass(body.OdeBody(), &mass);
    return mass;
}

TEST(RigidBody, StartsAsleepAndRegistersWithItsWorld)
{
    auto world = MakeWorld();
    {
        // The inner scope destroys the body while the world lives on, so that the count can be
        // seen to fall back to 0.
        kxRigidBody body(world.get());
        EXPECT_FALSE(body.IsEnabled());
        EXPECT_TRUE(body.IsSimulated());
        EXPECT_EQ(body.flags, 0);
        // ODE's user pointer leads from its body back to the wrapper, so it must hold this very
        // address.
        EXPECT_EQ(dBodyGetData(body.OdeBody()), &body);
        EXPECT_EQ(world->BodyCount(), 1);
        body.Enable();
        EXPECT_TRUE(body.IsEnabled());
        body.Disable();
        EXPECT_FALSE(body.IsEnabled());
    }
    EXPECT_EQ(world->BodyCount(), 0);
}

TEST(RigidBody, MassAndInertia)
{
    auto world = MakeWorld();
    kxRigidBody body(world.get());
    EXPECT_EQ(body.GetMass(), 1.0f);

    // Box inertia from the current mass: l = 2 × half extents, m(l² + l²)/12.
    ASSERT_TRUE(body.SetMass(3.0f));
    // Half extents of 1 give edges of 2: 3 × (4 + 4) / 12 = 2 about each axis. The returned 4s
    // equal the squared edges, not the inertia.
    EXPECT_EQ(body.SetBoxInertia(Vec3{1.0f, 1.0f, 1.0f}), (Vec3{4.0f, 4.0f, 4.0f}));
    dMass mass = OdeMass(body);
    // ODE keeps the matrix as three rows of four values, so the diagonal sits at 0, 5 and 10.
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[0]), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[5]), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[10]), 2.0f);

    // The mass alone changes; the inertia is not rescaled.
    ASSERT_TRUE(body.SetMass(2.0f));
    mass = OdeMass(body);
    EXPECT_EQ(mass.mass, 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[0]), 2.0f);

    // Solid sphere: 2/5 × m × r² = 0.4 × 2 × 0.25 = 0.2.
    EXPECT_FLOAT_EQ(body.SetSphereInertia(0.5f), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(OdeMass(body).I[5]), 0.2f);
    // The values are not stored as given: they come out multiplied by mass / 12, here 2 / 12, so
    // 6, 12 and 24 become 1, 2 and 4.
    ASSERT_TRUE(body.SetInertia(Vec3{6.0f, 12.0f, 24.0f}));
    mass = OdeMass(body);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[0]), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[5]), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[10]), 4.0f);

    // The centre of mass is the wrapper's; ODE keeps its record centred (it refuses anything else).
    body.SetCentreOfMass(Vec3{0.0f, -0.5f, 0.25f});
    EXPECT_EQ(body.GetCentreOfMass(), (Vec3{0.0f, -0.5f, 0.25f}));
    mass = OdeMass(body);
    EXPECT_EQ(mass.c[0], 0.0);
    EXPECT_EQ(mass.c[1], 0.0);
    EXPECT_EQ(mass.c[2], 0.0);
    // A new mass must still be accepted once a centre is set, which fails if that centre ever gets
    // into the record passed to ODE.
    ASSERT_TRUE(body.SetMass(5.0f));
    EXPECT_EQ(body.GetMass(), 5.0f);
}

TEST(RigidBody, RotationsAreReorderedForODE)
{
    auto world = MakeWorld();
    kxRigidBody body(world.get());
    // 0.6 and 0.8 make a unit axis, and the unequal components let a swapped pair show.
    const Quaternion q = Quaternion::FromAxisAngle(Vec3{0.0f, 0.6f, 0.8f}, 0.7f);
    body.SetRotation(q);
    // ODE stores w first, then x, y, z.
    const dReal* ode = dBodyGetQuaternion(body.OdeBody());
    EXPECT_NEAR(ode[0], q.w, 1e-6);
    EXPECT_NEAR(ode[1], q.x, 1e-6);
    EXPECT_NEAR(ode[2], q.y, 1e-6);
    EXPECT_NEAR(ode[3], q.z, 1e-6);
    const Quaternion back = body.GetRotation();
    EXPECT_NEAR(back.x, q.x, 1e-6f);
    EXPECT_NEAR(back.w, q.w, 1e-6f);

    const Matrix4 expected = q.ToMatrix();
    Matrix4 matrix;
    body.GetRotationMatrix(matrix);
    for (int i = 0; i < 3; ++i)
    {
        // The fourth column is compared too, but row 3, which holds the translation, is not.
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(matrix.m[i][j], expected.m[i][j], 1e-5f);
        }
    }

    // A transform in goes out unchanged.
    Matrix4 placed = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, -1.2f).ToMatrix();
    placed.m[3][0] = 1.0f;
    placed.m[3][1] = -2.0f;
    placed.m[3][2] = 3.0f;
    body.SetTransform(placed);
    Matrix4 out;
    body.GetTransform(out);
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(out.m[i][j], placed.m[i][j], 1e-5f);
        }
    }
}

TEST(RigidBody, ForcesAndVelocitiesApply)
{
    // Mass 2 with unit inertia, turned a quarter about y: the body's x axis points along the world's -z.
    const Quaternion turn = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi / 2.0f);
    const Vec3 bodyX = Vec3{1.0f, 0.0f, 0.0f}.TransformNormal(turn.ToMatrix());
    // Fatal, because the expected velocities in the table are built from bodyX.
    ASSERT_NEAR(bodyX.z, -1.0f, 1e-6f);
    struct Case
    {
        const char* name;
        std::function<void(kxRigidBody&)> push;
        Vec3 linear;  // velocity after one step
        Vec3 angular;
    };
    const float dt = kBodyStep;
    // The points are in world space even where the force is in the body's frame. With the body at
    // (5, 0, 0), r is (0, 1, 0): the world force (4, 0, 0) gives a torque of (0, 0, -4), and the
    // body-frame one, which is (0, 0, -4) in the world, gives (-4, 0, 0).
    const Case cases[] = {
        {"force", [](kxRigidBody& b) { b.AddForce(Vec3{4.0f, 0.0f, 0.0f}); }, Vec3{2.0f * dt, 0.0f, 0.0f}, ZeroVector},
        {"force in the body's frame", [](kxRigidBody& b) { b.AddRelForce(Vec3{4.0f, 0.0f, 0.0f}); },
         bodyX * (2.0f * dt), ZeroVector},
        {"torque", [](kxRigidBody& b) { b.AddTorque(Vec3{0.0f, 0.0f, 3.0f}); }, ZeroVector, Vec3{0.0f, 0.0f, 3.0f * dt}},
        {"torque in the body's frame", [](kxRigidBody& b) { b.AddRelTorque(Vec3{3.0f, 0.0f, 0.0f}); }, ZeroVector,
         bodyX * (3.0f * dt)},
        // Off the centre at (0, 1, 0) from it: torque = r × F.
        {"force at a point", [](kxRigidBody& b) { b.AddForceAtPos(Vec3{4.0f, 0.0f, 0.0f}, Vec3{5.0f, 1.0f, 0.0f}); },
         Vec3{2.0f * dt, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, -4.0f * dt}},
        {"body-frame force at a point",
         [](kxRigidBody& b) { b.AddRelForceAtPos(Vec3{4.0f, 0.0f, 0.0f}, Vec3{5.0f, 1.0f, 0.0f}); }, bodyX * (2.0f * dt),
         Vec3{0.0f, 1.0f, 0.0f}.Cross(bodyX * 4.0f) * dt},
        {"velocities set", [](kxRigidBody& b) {
             b.SetLinearVelocity(Vec3{1.0f, 2.0f, 3.0f});
             b.SetAngularVelocity(Vec3{0.0f, 0.5f, 0.0f});
         },
         Vec3{1.0f, 2.0f, 3.0f}, Vec3{0.0f, 0.5f, 0.0f}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh world without gravity for each case, so that the push alone accounts for the
        // velocity.
        auto world = MakeWorld(ZeroVector);
        kxRigidBody body(world.get());
        // Only the mass is set; the inertia keeps its starting value of 1, so a torque of 3 gives
        // 3 × dt.
        body.SetMass(2.0f);
        body.SetPosition(Vec3{5.0f, 0.0f, 0.0f});
        body.SetRotation(turn);
        // Bodies start disabled, and ODE does not move a disabled body.
        body.Enable();
        test.push(body);
        world->Step(dt);
        ExpectNear(body.GetLinearVelocity(), test.linear);
        ExpectNear(body.GetAngularVelocity(), test.angular);
    }

    // Gravity can be switched off per body; a spinning body's points move.
    auto world = MakeWorld(Vec3{0.0f, -10.0f, 0.0f});
    kxRigidBody falling(world.get());
    kxRigidBody floating(world.get());
    falling.Enable();
    floating.Enable();
    floating.DisableGravity();
    floating.SetAngularVelocity(Vec3{0.0f, 1.0f, 0.0f});
    // Angular velocity × arm: (0, 1, 0) × (1, 0, 0) = (0, 0, -1).
    EXPECT_EQ(floating.GetPointVelocity(Vec3{1.0f, 0.0f, 0.0f}), (Vec3{0.0f, 0.0f, -1.0f}));
    world->Step(0.1f);
    EXPECT_NEAR(falling.GetLinearVelocity().y, -1.0f, 1e-5f);
    EXPECT_EQ(floating.GetLinearVelocity().y, 0.0f);
    floating.EnableGravity();
    // The floating body gains its first -10 × 0.1 = -1 only in this step, so the earlier step must
    // have left nothing behind.
    world->Step(0.1f);
    EXPECT_NEAR(floating.GetLinearVelocity().y, -1.0f, 1e-5f);
}

TEST(OffsetRigidBody, WorksWithItsReferencePoint)
{
    auto world = MakeWorld();
    kxOffsetRigidBody body(world.get());
    EXPECT_EQ(body.offset, ZeroVector);
    // The offset runs from the reference point to the centre of mass in the body's frame;
    // positions set and read are those of the reference point.
    body.offset = Vec3{0.0f, 0.0f, 1.0f};
    body.SetPosition(Vec3{5.0f, 0.0f, 0.0f});
    ExpectNear(OdePosition(body), Vec3{5.0f, 0.0f, 1.0f});
    ExpectNear(body.GetPosition(), Vec3{5.0f, 0.0f, 0.0f});
    ExpectNear(body.referencePoint, Vec3{5.0f, 0.0f, 0.0f});

    // Half a turn about y: the centre of mass is now behind the reference point.
    body.SetRotation(Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi));
    // Given again after the turn so that the centre is placed with the new rotation, which makes
    // the offset (0, 0, -1).
    body.SetPosition(Vec3{5.0f, 0.0f, 0.0f});
    ExpectNear(OdePosition(body), Vec3{5.0f, 0.0f, -1.0f});

    // The transform reports the reference point, even when the body moved since it was last asked.
    dBodySetPosition(body.OdeBody(), 0.0, 0.0, 0.0);
    Matrix4 transform;
    body.GetTransform(transform);
    // Centre minus turned offset: (0, 0, 0) - (0, 0, -1) = (0, 0, 1).
    ExpectNear(transform.Row(3), Vec3{0.0f, 0.0f, 1.0f});
    EXPECT_EQ(transform.m[3][3], 1.0f);

    // A transform given in puts the centre of mass itself at its translation.
    Matrix4 placed = IdentityMatrix;
    placed.m[3][0] = 2.0f;
    body.SetTransform(placed);
    ExpectNear(OdePosition(body), Vec3{2.0f, 0.0f, 0.0f});
    ExpectNear(body.GetPosition(), Vec3{2.0f, 0.0f, -1.0f});
}

TEST(RigidBody, InvalidInputsAreRefusedWithALogLine)
{
    auto world = MakeWorld();
    kxRigidBody body(world.get());
    body.SetMass(2.0f);
    // The state that must survive every case: 2 × (4 + 4) / 12 = 4/3 on the diagonal.
    body.SetBoxInertia(Vec3{1.0f, 1.0f, 1.0f});
    const Quaternion turned = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, 0.5f);
    body.SetRotation(turned);
    struct Case
    {
        const char* name;
        // False means refused. Setters that return no bool are wrapped to give a fixed false, so
        // for them the log line and the final state are the real checks.
        std::function<bool()> run;
        // Part of the expected line; the NaN case stops before the number, whose printed form
        // differs between C libraries.
        const char16_t* logged;
    };
    const Case cases[] = {
        {"zero mass", [&body] { return body.SetMass(0.0f); }, u"kxRigidBody: mass 0.000000 refused"},
        {"negative mass", [&body] { return body.SetMass(-3.0f); }, u"kxRigidBody: mass -3.000000 refused"},
        {"mass not a number", [&body] { return body.SetMass(NAN); }, u"kxRigidBody: mass "},
        {"flat box inertia",
         [&body] {
             // Edges 0, 0 and 2 give 2 × 4 / 12 = 0.666667 about x and y, but 0 about z.
             body.SetBoxInertia(Vec3{0.0f, 0.0f, 1.0f});
             return false;
         },
         u"SetBoxInertia refused, inertia 0.666667, 0.666667, 0.000000 is not positive definite"},
        {"negative inertia", [&body] { return body.SetInertia(Vec3{1.0f, -1.0f, 1.0f}); }, u"SetInertia refused"},
        {"zero sphere", [&body] { return body.SetSphereInertia(0.0f) != 0.0f; }, u"SetSphereInertia refused"},
        {"zero quaternion",
         [&body] {
             // A default quaternion is all zeros here, not the identity, so it describes no
             // rotation.
             body.SetRotation(Quaternion{});
             return false;
         },
         u"kxRigidBody: rotation 0.000000, 0.000000, 0.000000, 0.000000 refused"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        LogCapture log;
        EXPECT_FALSE(test.run());
        EXPECT_TRUE(log.Has(test.logged));
    }
    // The body is as it was.
    const dMass mass = OdeMass(body);
    EXPECT_EQ(mass.mass, 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[0]), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(mass.I[10]), 4.0f / 3.0f);
    // The absolute value is taken because q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(body.GetRotation().Dot(turned)), 1.0f, 1e-6f);
}

} // namespace
