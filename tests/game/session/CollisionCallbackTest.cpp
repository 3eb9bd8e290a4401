// The collision probe: whether a query geometry touched anything, without pushing what it touched.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/physics/CollisionGeom.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "game/session/CollisionCallback.h"

namespace
{

// Puts two boxes with half-size 5 at x = 0 and x = 15 into a physics world, then sends a probe box
// with half-size 4 through CollideGeom at three places. The probe's owner notes the touch, while
// the world's contact count has to stay at zero even when there was one.
TEST(CollisionCallback, AProbeNotesAnyTouchAndMakesNoContactJoints)
{
    kxPhysicsWorld physics;
    physics.CreateQuadTree(Vec3{}, Vec3{100.0f, 100.0f, 100.0f}, 4);
    // Boxes on bodies: a contact the probe let through would become a joint.
    std::vector<std::unique_ptr<kxCollisionBox>> boxes;
    std::vector<std::unique_ptr<kxRigidBody>> bodies;
    for (const float x : {0.0f, 15.0f})
    {
        auto& box = boxes.emplace_back(std::make_unique<kxCollisionBox>(Vec3{5.0f, 5.0f, 5.0f}));
        auto& body = bodies.emplace_back(std::make_unique<kxRigidBody>(&physics));
        body->SetGeometry(box.get());
        body->SetMass(10.0f);
        body->SetBoxInertia(Vec3{5.0f, 5.0f, 5.0f});
        body->SetPosition(Vec3{x, 0.0f, 0.0f});
        body->Enable();
        box->AddToSpace(&physics);
    }
    physics.ApplyPending();
    struct Case
    {
        // At 7.5 the probe spans 3.5 to 11.5 and reaches both boxes (-5 to 5 and 10 to 20); at -5
        // it spans -9 to -1 and meets the first alone.
        float x;
        bool hit;
    };
    // Touching both boxes, one box, none.
    const Case cases[] = {{7.5f, true}, {-5.0f, true}, {40.0f, false}};
    for (const Case& c : cases)
    {
        kxCollisionCallback probe;
        kxCollisionBox geometry(Vec3{4.0f, 4.0f, 4.0f});
        geometry.owner = &probe;
        geometry.flags |= kxCollisionGeom::kProbe;
        geometry.SetPosition(Vec3{c.x, 0.0f, 0.0f});
        physics.CollideGeom(&geometry);
        EXPECT_EQ(probe.hit, c.hit) << c.x;
        EXPECT_EQ(physics.ContactsUsed(), 0) << c.x;
    }
    // Locals die in reverse order, bodies before boxes and the world last, so the links between
    // them are undone first.
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        boxes[i]->RemoveFromSpace(&physics);
        bodies[i]->SetGeometry(nullptr);
    }
}

} // namespace
