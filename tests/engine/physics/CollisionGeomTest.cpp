/*
 * These tests drive the collision shape wrappers and check the results both through the wrappers'
 * own getters and through ODE's C calls on the handle from OdeGeom(). The first cases cover sizes,
 * rotations, body links and offsets of single shapes. The middle ones run a world's Collide() with
 * a PhysicsListener as a shape's owner, whose callbacks change the space or destroy shapes while
 * pairs are being handled. The last ones cover touch tests, refused input and a mesh built late.
 * Each test makes its own world and shapes, so none depends on the order of the others.
 */
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "PhysicsTestSupport.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace
{

// Asks ODE for the count, not the wrappers, so a change that is still waiting shows as not yet
// made. A wrapped shape counts as one geometry.
int GeomsInSpace(const kxPhysicsWorld& world)
{
    return dSpaceGetNumGeoms(world.Space());
}

// Sizes are compared exactly because the values chosen, such as 0.25 and 12.5, have exact binary
// forms.
TEST(CollisionGeom, ShapesReportTheirSizes)
{
    kxCollisionBox box(Vec3{1.0f, 2.0f, 3.0f});
    dVector3 lengths;
    // ODE keeps a box's full sides and the wrapper takes half extents, so 1, 2, 3 must arrive as
    // 2, 4, 6.
    dGeomBoxGetLengths(box.OdeGeom(), lengths);
    EXPECT_EQ(lengths[0], 2.0);
    EXPECT_EQ(lengths[1], 4.0);
    EXPECT_EQ(lengths[2], 6.0);
    EXPECT_EQ(box.GetHalfExtents(), (Vec3{1.0f, 2.0f, 3.0f}));
    box.SetHalfExtents(Vec3{0.5f, 0.25f, 4.0f});
    EXPECT_EQ(box.GetHalfExtents(), (Vec3{0.5f, 0.25f, 4.0f}));

    box.SetPosition(Vec3{10.0f, 0.0f, -5.0f});
    EXPECT_EQ(box.GetPosition(), (Vec3{10.0f, 0.0f, -5.0f}));
    const Box bounds = box.GetBoundingBox();
    ExpectNear(bounds.centre, Vec3{10.0f, 0.0f, -5.0f});
    ExpectNear(bounds.halfExtents, Vec3{0.5f, 0.25f, 4.0f});

    kxCollisionSphere sphere(2.5f);
    EXPECT_EQ(sphere.GetRadius(), 2.5f);
    sphere.SetRadius(0.75f);
    EXPECT_EQ(sphere.GetRadius(), 0.75f);

    // The wrapper takes the ray's flags in the reverse of ODE's order.
    kxCollisionRay ray(5.0f);
    // The two flags differ in both calls, since equal flags would pass even if they were swapped.
    ray.SetParams(true, false);
    EXPECT_EQ(dGeomRayGetBackfaceCull(ray.OdeGeom()), 1);
    EXPECT_EQ(dGeomRayGetFirstContact(ray.OdeGeom()), 0);
    ray.SetParams(false, true);
    EXPECT_EQ(dGeomRayGetBackfaceCull(ray.OdeGeom()), 0);
    EXPECT_EQ(dGeomRayGetFirstContact(ray.OdeGeom()), 1);
    EXPECT_EQ(dGeomRayGetLength(ray.OdeGeom()), 5.0);
    ray.SetLength(12.5f);
    EXPECT_EQ(ray.GetLength(), 12.5f);
}

TEST(CollisionGeom, RotationsKeepTheEnginesConventions)
{
    // The third axis is oblique but of unit length (0.36 + 0.64 = 1) and its angle is negative.
    // The half turn brings w to about 0, where the sign of the quaternion read back is least
    // certain.
    const Quaternion rotations[] = {
        IdentityQuaternion,
        Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, 1.0f),
        Quaternion::FromAxisAngle(Vec3{0.6f, 0.0f, 0.8f}, -2.5f),
        Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, kPi),
    };
    for (const Quaternion& q : rotations)
    {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        kxCollisionBox box(Vec3{1.0f, 1.0f, 1.0f});
        box.SetPosition(Vec3{1.0f, 2.0f, 3.0f});
        box.SetRotation(q);
        const Quaternion back = box.GetRotation();
        // q and -q are the same rotation.
        EXPECT_NEAR(std::fabs(back.Dot(q)), 1.0f, 1e-5f);

        // The matrix is the engine's own matrix of q (row vectors), and ODE's is its transpose.
        const Matrix4 expected = q.ToMatrix();
        Matrix4 matrix;
        // A marker that neither a cleared row nor an identity row would hold, to show later
        // whether GetRotationMatrix wrote to row 3.
        matrix.m[3][0] = 42.0f;
        box.GetRotationMatrix(matrix);
        const dReal* ode = dGeomGetRotation(box.OdeGeom());
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                EXPECT_NEAR(matrix.m[i][j], expected.m[i][j], 1e-5f);
                // ODE stores three rows of four numbers, the fourth being padding, so row j,
                // column i is at j * 4 + i. For i = 0 and j = 2 that is ode[8], which must match
                // expected.m[0][2].
                EXPECT_NEAR(ode[j * 4 + i], expected.m[i][j], 1e-5f);
            }
            // With row vectors the fourth column feeds w, so it has to be 0 for a pure rotation.
            EXPECT_EQ(matrix.m[i][3], 0.0f);
        }
        EXPECT_EQ(matrix.m[3][0], 42.0f); // row 3 is left alone

        Matrix4 transform;
        // Unlike GetRotationMatrix, this call fills row 3 too, with the position and a 1 in the
        // corner.
        box.GetTransform(transform);
        EXPECT_EQ(transform.Row(3), (Vec3{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(transform.m[3][3], 1.0f);

        // And back in through the matrix.
        kxCollisionBox other(Vec3{1.0f, 1.0f, 1.0f});
        // The translation goes in row 3 and differs from the first box's position. SetTransform
        // has to split the matrix again: the position comes back exactly, the rotation only within
        // the rounding of the conversion.
        Matrix4 placed = q.ToMatrix();
        placed.m[3][0] = -4.0f;
        placed.m[3][1] = 5.0f;
        placed.m[3][2] = 6.0f;
        other.SetTransform(placed);
        EXPECT_NEAR(std::fabs(other.GetRotation().Dot(q)), 1.0f, 1e-5f);
        EXPECT_EQ(other.GetPosition(), (Vec3{-4.0f, 5.0f, 6.0f}));
    }
}

TEST(CollisionGeom, GeometryFollowsItsBody)
{
    auto world = MakeWorld(ZeroVector);
    kxCollisionSphere first(1.0f);
    kxCollisionSphere second(1.0f);
    kxRigidBody body(world.get());
    body.SetGeometry(&first);
    EXPECT_EQ(first.GetRigidBody(), &body);
    // Only the body is moved; the shape has to report the new place without a call of its own.
    body.SetPosition(Vec3{3.0f, 0.0f, 0.0f});
    EXPECT_EQ(first.GetPosition(), (Vec3{3.0f, 0.0f, 0.0f}));

    // Changing the geometry detaches the old one first.
    body.SetGeometry(&second);
    EXPECT_EQ(first.GetRigidBody(), nullptr);
    // ODE's own link must go as well as the wrapper's pointer, or the old shape would still ride
    // on the body.
    EXPECT_EQ(dGeomGetBody(first.OdeGeom()), nullptr);
    EXPECT_EQ(second.GetRigidBody(), &body);
    EXPECT_EQ(body.GetGeometry(), &second);
    body.SetGeometry(nullptr);
    EXPECT_EQ(second.GetRigidBody(), nullptr);
}

TEST(CollisionGeom, OffsetWrapsOnceAndMovesTheShapeOnItsBody)
{
    auto world = MakeWorld(ZeroVector);
    kxCollisionSphere sphere(0.5f);
    sphere.AddToSpace(world.get());
    // A value other than ODE's default of all bits set, so that a transform which failed to take
    // over the bits would show.
    sphere.SetCategoryBits(6);
    kxRigidBody body(world.get());
    body.SetGeometry(&sphere);
    body.SetPosition(Vec3{10.0f, 0.0f, 0.0f});
    ASSERT_EQ(GeomsInSpace(*world), 1);

    sphere.SetOffset(Vec3{0.0f, 0.0f, 1.0f});
    // The first offset changes the handle that OdeGeom() returns, so a handle fetched before
    // SetOffset would name the inner shape and not the transform.
    dGeomID transform = sphere.OdeGeom();
    EXPECT_EQ(dGeomGetClass(transform), dGeomTransformClass);
    // The second offset moves the shape inside the same transform. Wrapping again would give a new
    // handle and stack the offsets.
    sphere.SetOffset(Vec3{0.0f, 2.0f, 0.0f});
    EXPECT_EQ(sphere.OdeGeom(), transform);
    EXPECT_TRUE(sphere.flags & kxCollisionGeom::kWrapped);

    // The transform took the shape's place in the space, on the body, with its bits.
    EXPECT_EQ(GeomsInSpace(*world), 1);
    EXPECT_EQ(dGeomGetSpace(transform), world->Space());
    EXPECT_EQ(sphere.GetRigidBody(), &body);
    EXPECT_EQ(sphere.GetCategoryBits(), 6u);
    // ODE reports pairs by the outer geometry, so the transform needs the pointer back to the
    // wrapper.
    EXPECT_EQ(dGeomGetData(transform), &sphere);
    const dReal* inner = dGeomGetPosition(dGeomTransformGetGeom(transform));
    EXPECT_EQ(inner[1], 2.0);
    EXPECT_EQ(sphere.GetRadius(), 0.5f);

    // The shape rides at the offset, turned with the body.
    body.SetRotation(Quaternion::FromAxisAngle(Vec3{0.0f, 0.0f, 1.0f}, kPi / 2.0f));
    // A quarter turn about z takes the offset (0, 2, 0) to (-2, 0, 0), and with the body at x = 10
    // the centre is at x = 8. A turn the wrong way would give 12.
    ExpectNear(sphere.GetBoundingBox().centre, Vec3{8.0f, 0.0f, 0.0f}, 1e-4f);
    kxCollisionSphere probe(0.1f);
    probe.SetPosition(Vec3{8.0f, 0.0f, 0.0f});
    EXPECT_TRUE(kxPhysicsWorld::TouchTest(&sphere, &probe));
    // The body's own origin is now empty: the shape's centre is 2 away, more than the radii 0.5 +
    // 0.1.
    probe.SetPosition(Vec3{10.0f, 0.0f, 0.0f});
    EXPECT_FALSE(kxPhysicsWorld::TouchTest(&sphere, &probe));
}

TEST(CollisionGeom, SpaceChangesWaitForTheEndOfAPass)
{
    auto world = MakeWorld(ZeroVector);
    PhysicsListener owner;
    kxCollisionSphere a(1.0f);
    kxCollisionSphere b(1.0f);
    a.owner = &owner;
    a.AddToSpace(world.get());
    b.AddToSpace(world.get());
    auto body = MakeBody(*world, a, Vec3{0.0f, 0.0f, 0.0f});
    // The centres are 1.5 apart and the radii add up to 2, so the pass has a pair to offer and the
    // cull callback runs.
    b.SetPosition(Vec3{1.5f, 0.0f, 0.0f});

    auto added = std::make_unique<kxCollisionSphere>(1.0f);
    auto doomed = std::make_unique<kxCollisionBox>(Vec3{1.0f, 1.0f, 1.0f});
    doomed->AddToSpace(world.get());
    // Far from the other two, so this box is in the space but in no pair when it is destroyed.
    doomed->SetPosition(Vec3{50.0f, 0.0f, 0.0f});
    ASSERT_EQ(GeomsInSpace(*world), 3);
    // Stays -1 if the callback never runs, which then fails the check for 3 below.
    int seenDuringPass = -1;
    owner.cull = [&](kxCollisionCullPayload&) {
        // The callback may come more than once in a pass; the changes are to be asked for only the
        // first time.
        if (seenDuringPass >= 0)
        {
            return;
        }
        // Both requests fall in one pass and have to take effect in the order made, leaving the
        // sphere outside the space.
        added->AddToSpace(world.get());
        added->RemoveFromSpace(world.get());
        doomed.reset();
        seenDuringPass = GeomsInSpace(*world);
    };
    world->Collide();
    // Nothing touched the space while the pass ran; then the new geometry was added and removed again and
    // the destroyed one went.
    EXPECT_EQ(seenDuringPass, 3);
    // The spheres a and b remain.
    EXPECT_EQ(GeomsInSpace(*world), 2);
    EXPECT_EQ(dGeomGetSpace(added->OdeGeom()), nullptr);

    // Outside a pass they happen at once.
    added->AddToSpace(world.get());
    EXPECT_EQ(GeomsInSpace(*world), 3);
    added.reset();
    EXPECT_EQ(GeomsInSpace(*world), 2);
}

TEST(CollisionGeom, AGeometryDestroyedByItsOwnerDuringThePassTakesNoFurtherPart)
{
    auto world = MakeWorld(ZeroVector);
    PhysicsListener owner;
    auto pickup = std::make_unique<kxCollisionSphere>(1.0f);
    pickup->owner = &owner;
    pickup->flags |= kxCollisionGeom::kProbe;
    pickup->AddToSpace(world.get());
    // Three static neighbours overlap the pickup; the first pair offered destroys it.
    kxCollisionSphere neighbours[3] = {kxCollisionSphere(1.0f), kxCollisionSphere(1.0f), kxCollisionSphere(1.0f)};
    for (int i = 0; i < 3; ++i)
    {
        // The centres are at x = -0.5, 0 and 0.5 with y = 0.5, at most about 0.71 from the pickup,
        // against a reach of 2.
        neighbours[i].SetPosition(Vec3{0.5f * static_cast<float>(i - 1), 0.5f, 0.0f});
        neighbours[i].AddToSpace(world.get());
    }
    owner.cull = [&pickup](kxCollisionCullPayload&) { pickup.reset(); };
    world->Collide();
    // The pairs with the other two neighbours must not be offered once the pickup is gone.
    EXPECT_EQ(owner.culls.size(), 1u);
    // The pair whose callback destroyed the pickup is dropped before its shapes are tested. The
    // neighbours overlap one another as well, so 0 also shows that pairs with neither a body nor
    // the probe flag are not tested.
    EXPECT_EQ(world->GetStatistics().narrowPhases, 0);
    EXPECT_EQ(GeomsInSpace(*world), 3);

    // Both destroyed while a contact is handled: the rest of the pair's points go on without harm, and the
    // mesh's triangle data goes with its geometry after the pass.
    auto mesh = MakeGround(10.0f, 4);
    mesh->AddToSpace(world.get());
    auto box = std::make_unique<kxCollisionBox>(Vec3{0.5f, 0.5f, 0.5f});
    box->AddToSpace(world.get());
    box->owner = &owner;
    // Clear of the three neighbours, whose spheres reach no further than x = 1.5 while the box
    // begins at 2.5.
    box->SetPosition(Vec3{3.0f, 0.45f, 3.0f});
    box->flags |= kxCollisionGeom::kProbe;
    owner.cull = nullptr;
    // This may run again for a later point of the same pair; reset on an empty pointer then does
    // nothing.
    owner.contact = [&box, &mesh](kxContactPayload&) {
        box.reset();
        mesh.reset();
    };
    world->Collide();
    EXPECT_FALSE(box);
    EXPECT_GE(owner.contacts.size(), 1u);
    // Only the neighbours are left: the box and the mesh have both gone from the space.
    EXPECT_EQ(GeomsInSpace(*world), 3);
}

TEST(CollisionGeom, NestedSpaceTakesPartInThePass)
{
    auto world = MakeWorld(ZeroVector);
    PhysicsListener owner;
    kxSpaceGeom nested(Vec3{0.0f, 0.0f, 0.0f}, Vec3{20.0f, 20.0f, 20.0f}, 2);
    EXPECT_TRUE(nested.flags & kxCollisionGeom::kAlways);
    kxCollisionSphere inside(1.0f);
    inside.owner = &owner;
    // The sphere is in the nested space only; the world reaches it through that space.
    nested.Add(&inside);
    nested.AddToSpace(world.get());
    kxCollisionSphere outside(1.0f);
    outside.AddToSpace(world.get());
    auto body = MakeBody(*world, outside, Vec3{1.0f, 0.0f, 0.0f});

    world->Collide();
    ASSERT_EQ(owner.collisions.size(), 1u);
    // The owner hears of the shape that was met, not of the space that holds its own sphere.
    EXPECT_EQ(owner.collisions[0].other, &outside);
    EXPECT_GT(world->ContactsUsed(), 0);

    nested.Remove(&inside);
    owner.collisions.clear();
    world->Collide();
    // The two spheres still overlap, but the inner one is no longer in a space the pass visits.
    EXPECT_TRUE(owner.collisions.empty());
    nested.RemoveFromSpace(world.get());
}

TEST(CollisionGeom, GeometriesWithoutAWorldMakeAPlainTouchTest)
{
    PhysicsListener owner;
    kxCollisionSphere a(1.0f);
    kxCollisionBox b(Vec3{1.0f, 1.0f, 1.0f});
    a.owner = &owner;
    // The box's near face is at x = 0.5, within the sphere's radius of 1; at 2.5 the face moves to
    // 1.5, out of reach.
    b.SetPosition(Vec3{1.5f, 0.0f, 0.0f});
    EXPECT_TRUE(a.Collide(&b));
    b.SetPosition(Vec3{2.5f, 0.0f, 0.0f});
    EXPECT_FALSE(a.Collide(&b));
    EXPECT_FALSE(a.Collide(&a));
    // Collide only answers yes or no here: the owner gets no contact even for the pair that
    // touched.
    EXPECT_TRUE(owner.contacts.empty());
}

// The touch test turns pairs away on their bounding boxes first: the boxes must never turn away a pair that
// touches, nor be read stale after the shapes move.
TEST(CollisionGeom, TouchTestAnswersForTheShapesNotTheirBoxes)
{
    struct Case
    {
        const char* name;
        Vec3 spherePosition;
        Vec3 otherPosition;
        bool box; // the other is a unit box, else a sphere of radius 1
        bool touching;
    };
    // The first pair is exactly 2 apart, the sum of the radii, and still counts as touching. In
    // the second, 1.6 on each axis is below 2, so the bounds overlap, but the centres are about
    // 2.26 apart. In the third the centres coincide, with no surface crossing needed.
    const Case cases[] = {
        {"spheres just touching", Vec3{0.0f, 0.0f, 0.0f}, Vec3{2.0f, 0.0f, 0.0f}, false, true},
        {"boxes overlap, spheres apart", Vec3{0.0f, 0.0f, 0.0f}, Vec3{1.6f, 1.6f, 0.0f}, false, false},
        {"sphere inside the box", Vec3{3.0f, 1.0f, -2.0f}, Vec3{3.0f, 1.0f, -2.0f}, true, true},
        {"boxes apart", Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 2.5f}, true, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        kxCollisionSphere sphere(1.0f);
        kxCollisionSphere otherSphere(1.0f);
        kxCollisionBox otherBox(Vec3{1.0f, 1.0f, 1.0f});
        // The cast gives both branches one base type, so the reference binds to a shape itself and
        // not to a sliced copy.
        kxCollisionGeom& other = test.box ? static_cast<kxCollisionGeom&>(otherBox) : otherSphere;
        sphere.SetPosition(test.spherePosition);
        other.SetPosition(test.otherPosition);
        EXPECT_EQ(kxPhysicsWorld::TouchTest(&sphere, &other), test.touching);
        // The answer may not depend on which shape is given first.
        EXPECT_EQ(kxPhysicsWorld::TouchTest(&other, &sphere), test.touching);
    }

    // A shape carried by a body that a world step brings into reach.
    auto world = MakeWorld(ZeroVector);
    kxCollisionSphere moving(1.0f);
    auto body = MakeBody(*world, moving, Vec3{-3.0f, 0.0f, 0.0f});
    body->SetLinearVelocity(Vec3{150.0f, 0.0f, 0.0f});
    kxCollisionSphere still(1.0f);
    still.SetPosition(Vec3{0.5f, 0.0f, 0.0f});
    // Besides being false at a distance of 3.5, this call reads the bounds before the move, so
    // stale ones would make the check after the step fail.
    EXPECT_FALSE(kxPhysicsWorld::TouchTest(&moving, &still));
    // At 150 units a second, 1/75 s moves the sphere 2 units, from x = -3 to about -1. The
    // distance falls from 3.5 to 1.5, below the reach of 2.
    world->Step(1.0f / 75.0f);
    EXPECT_TRUE(kxPhysicsWorld::TouchTest(&moving, &still));
}

TEST(CollisionGeom, InvalidInputsAreRefusedWithALogLine)
{
    auto world = MakeWorld();
    struct Case
    {
        const char* name;
        std::function<bool()> run; // false when the call reported the failure
        // A part of the expected line is enough, as the negative index case shows. Cases whose run
        // returns a plain false rest on this check alone.
        const char16_t* logged;
    };
    const Case cases[] = {
        {"empty mesh",
         [] {
             kxTriMeshGeom mesh;
             return mesh.Build();
         },
         u"empty mesh not built (0 vertices, 0 triangles)"},
        {"vertex index out of range",
         [] {
             kxTriMeshGeom mesh;
             mesh.Vertices() = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}};
             // The first triangle is valid and the second uses index 3 of vertices 0 to 2, so the
             // message must name triangle 1.
             mesh.Triangles() = {kxTriMeshGeom::Triangle{0, 2, 1, 0}, kxTriMeshGeom::Triangle{0, 3, 1, 0}};
             return mesh.Build();
         },
         u"triangle 1 refers to a vertex outside 0 to 2"},
        {"negative index",
         [] {
             kxTriMeshGeom mesh;
             mesh.Vertices() = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}};
             mesh.Triangles() = {kxTriMeshGeom::Triangle{0, -1, 1, 0}};
             return mesh.Build();
         },
         u"triangle 0 refers to a vertex outside"},
        {"moving a plane",
         [] {
             kxCollisionPlane plane(0.0f, 1.0f, 0.0f, 0.0f);
             plane.SetPosition(Vec3{1.0f, 2.0f, 3.0f});
             plane.SetRotation(IdentityQuaternion);
             return false;
         },
         u"SetPosition refused, the geometry cannot be placed"},
        {"a plane on a body",
         [&world] {
             kxCollisionPlane plane(0.0f, 1.0f, 0.0f, 0.0f);
             kxRigidBody body(world.get());
             body.SetGeometry(&plane);
             body.SetGeometry(nullptr);
             // The body has let go of the plane by now, so this shows that no link is left behind;
             // the refusal itself shows in the log.
             return plane.GetRigidBody() != nullptr;
         },
         u"SetBody refused"},
        {"negative radius",
         [] {
             kxCollisionSphere sphere(-1.0f);
             // NaN fails every ordered comparison, so a test for a negative radius alone would let
             // it in. The radius has to stay 0 after both refusals.
             sphere.SetRadius(NAN);
             return sphere.GetRadius() != 0.0f;
         },
         u"kxCollisionSphere: radius -1.000000 refused"},
        {"negative half extent",
         [] {
             kxCollisionBox box(Vec3{1.0f, -2.0f, 1.0f});
             // One bad component refuses the whole vector; the good ones are not kept.
             return box.GetHalfExtents() != ZeroVector;
         },
         u"kxCollisionBox: half extents 1.000000, -2.000000, 1.000000 refused"},
        {"ray without a direction",
         [] {
             kxCollisionRay ray(1.0f);
             ray.Set(Vec3{1.0f, 1.0f, 1.0f}, ZeroVector);
             return false;
         },
         u"kxCollisionRay: direction 0.000000, 0.000000, 0.000000 refused"},
        {"ray length not positive",
         [] {
             kxCollisionRay ray(5.0f);
             ray.SetLength(0.0f);
             ray.SetLength(NAN);
             ray.SetLength(-1.0f);
             // A refused length leaves the earlier 5 in place. The log line looked for is that of
             // the last of the three bad values.
             return ray.GetLength() != 5.0f;
         },
         u"kxCollisionRay: length -1.000000 refused"},
        {"added twice",
         [&world] {
             kxCollisionSphere sphere(1.0f);
             sphere.AddToSpace(world.get());
             sphere.AddToSpace(world.get());
             return false;
         },
         u"geometry not added"},
        {"removed when not in the space",
         [&world] {
             kxCollisionSphere sphere(1.0f);
             sphere.RemoveFromSpace(world.get());
             return false;
         },
         u"geometry not removed"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh capture for each case, so a line logged by an earlier one cannot satisfy this
        // check.
        LogCapture log;
        EXPECT_FALSE(test.run());
        EXPECT_TRUE(log.Has(test.logged));
    }
    // The sphere added twice has left the space on its destruction at the end of its case, and the
    // refused calls left nothing behind.
    EXPECT_EQ(GeomsInSpace(*world), 0);

    // An unbuilt mesh collides with nothing.
    kxTriMeshGeom mesh;
    mesh.AddToSpace(world.get());
    kxCollisionSphere sphere(1.0f);
    EXPECT_FALSE(kxPhysicsWorld::TouchTest(&mesh, &sphere));
}

TEST(CollisionGeom, MeshBuiltAfterItsBoundsWereReadCollides)
{
    kxTriMeshGeom mesh;
    // The result is dropped on purpose: reading the bounds lets them be stored for the empty mesh,
    // and Build has to make them be worked out again.
    mesh.GetBoundingBox(); // the empty mesh's bounds
    mesh.Vertices() = {Vec3{-5, 0, -5}, Vec3{5, 0, -5}, Vec3{0, 0, 5}};
    mesh.Triangles() = {kxTriMeshGeom::Triangle{0, 2, 1, 0}};
    ASSERT_TRUE(mesh.Build());
    EXPECT_NEAR(mesh.GetBoundingBox().halfExtents.x, 5.0f, 1e-3f);
    kxCollisionSphere sphere(1.0f);
    // The sphere's centre is 0.5 above the triangle's plane, over its inside, so a radius of 1
    // reaches it. Bounds left from the empty mesh could turn the pair away.
    sphere.SetPosition(Vec3{0.0f, 0.5f, 0.0f});
    EXPECT_TRUE(sphere.Collide(&mesh));
}

} // namespace
