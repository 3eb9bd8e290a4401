/*
 * These tests load a few dynamic objects and follow how they react to being touched, hidden,
 * stepped and left behind. A Bumper of a chosen category stands in for the thing that hits; Bump
 * delivers the contact and returns whether it goes ahead. A touched pushable object gets a physics
 * body and joins the ActiveDynamicObjects list, which the world's steps then work through until
 * the object is out of range. The last test leaves the world aside and checks how extensions are
 * linked.
 */
#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "engine/physics/RigidBody.h"
#include "game/common/GameMessages.h"
#include "game/session/VisManager.h"
#include "game/session/world/ObjectExtension.h"
#include "game/session/world/WorldObject.h"
#include "game/session/world/WorldRender.h"
#include "support/LogCapture.h"

namespace
{

// Adds time steps and a look into the active list to the world fixture.
class WorldObjectTest : public WorldFixture
{
protected:
    // Runs the world at 75 steps a second, so a count of 75 is one second and 300 is four.
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            game->world.Step(1.0f / 75.0f);
        }
    }

    // True for exactly one entry: an object listed twice fails as much as one that is not listed.
    static bool Active(kxDynamicObject* object)
    {
        return std::count(ActiveDynamicObjects.begin(), ActiveDynamicObjects.end(), object) == 1;
    }
};

TEST_F(WorldObjectTest, OnlyCarsCharactersAndProjectilesSetPushableObjectsMoving)
{
    const struct
    {
        std::uint32_t category;
        bool moves;
    } cases[] = {{0x08, true}, {0x10, false}, {0x40, true}, {0x80, true}, {0x200, true}, {0x01, false}};
    std::vector<WorldObjectData> data;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // The barrels stand 100 units apart, so one that is set moving does not touch the next and
        // spoil its case.
        data.push_back(Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{100.0f * static_cast<float>(i), 0.0f, 0.0f}));
    }
    const std::vector<kxDynamicObject*> barrels = LoadObjects(data);
    ASSERT_EQ(barrels.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].category);
        Bumper bumper(cases[i].category);
        // The contact is accepted for all categories; whether the barrel gets a body is a separate
        // decision.
        EXPECT_EQ(Bump(*barrels[i], bumper), 1) << "the contact goes ahead";
        EXPECT_EQ(barrels[i]->body != nullptr, cases[i].moves);
        EXPECT_EQ(Active(barrels[i]), cases[i].moves);
        if (cases[i].moves)
        {
            EXPECT_TRUE(barrels[i]->body->IsEnabled());
            // The body holds the box where the model's box is.
            EXPECT_NEAR(barrels[i]->collisionBox.GetPosition().y, 10.0f, 1e-3f);
            // A moving object must be listed for the visibility test once, not once per contact.
            EXPECT_EQ(std::count(game->world.visManager->visTest.begin(),
                                 game->world.visManager->visTest.end(), barrels[i]),
                      1);
        }
    }
}

// Setting an object moving also wakes what it touches, within the same contact and without a world
// step.
TEST_F(WorldObjectTest, AnObjectSetMovingPushesItsNeighboursAtOnce)
{
    const std::vector<kxDynamicObject*> barrels = LoadObjects(
        {Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{}), Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{15.0f, 0.0f, 0.0f}),
         Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{300.0f, 0.0f, 0.0f})});
    Bumper car(0x08);
    Bump(*barrels[0], car);
    EXPECT_NE(barrels[1]->body, nullptr) << "touching the first";
    EXPECT_EQ(barrels[2]->body, nullptr) << "far away";
    // The counter is shared by nested activations and has to be back at zero when the outermost
    // one ends.
    EXPECT_EQ(NestedActivations, 0);
}

TEST_F(WorldObjectTest, PassableObjectsMakeNoContactsAndTimeFromTheirFirstHit)
{
    const std::vector<kxDynamicObject*> hedges = LoadObjects({Dynamic(u"HEDGE", Vec3{}, 2, 3)});
    kxDynamicObject& hedge = *hedges[0];
    Bumper car(0x08);
    EXPECT_EQ(hedge.passiveTimer, 0.0f);
    EXPECT_EQ(Bump(hedge, car), 0);
    // The tiny value marks the timer as started, since 0 means not hit yet. The second hit finds
    // it started and does not reset it.
    EXPECT_EQ(hedge.passiveTimer, 0.0001f);
    EXPECT_EQ(Bump(hedge, car), 0);
    EXPECT_EQ(hedge.passiveTimer, 0.0001f);
    // It is listed without having a body, because being listed is what lets the steps advance its
    // timer.
    EXPECT_TRUE(Active(&hedge));
    EXPECT_EQ(hedge.body, nullptr);
    Steps(75);
    // 75 steps of 1/75 second add 1 to the starting 0.0001, which lies within the tolerance.
    EXPECT_NEAR(hedge.passiveTimer, 1.0f, 1e-3f);
}

TEST_F(WorldObjectTest, WaterKillsWhateverTouchesItEveryTime)
{
    const std::vector<kxDynamicObject*> water = LoadObjects({Dynamic(u"DYNAMIC_WATER_CANAL", Vec3{}, 1, 0)});
    Bumper car(0x08);
    EXPECT_EQ(Bump(*water[0], car), 1);
    Bump(*water[0], car);
    // Two touches must give two payloads; there is no first-hit rule as there is for the hedge.
    ASSERT_EQ(car.received.size(), 2u);
    for (const kxDamagePayload& damage : car.received)
    {
        EXPECT_EQ(damage.amount, 5000000.0f);
        EXPECT_EQ(damage.type, 4);
        EXPECT_EQ(damage.forced, 1);
        EXPECT_EQ(damage.source, nullptr);
    }
    EXPECT_EQ(water[0]->body, nullptr);
}

TEST_F(WorldObjectTest, HiddenObjectsNeitherCollideNorOcclude)
{
    const std::vector<kxDynamicObject*> objects = LoadObjects({Dynamic(u"NOVIS_BARREL", Vec3{})});
    // The payload starts with collide at 1, so the 0 below can only be the object's own answer.
    kxCollisionCullPayload cull{&objects[0]->collisionBox, nullptr, 1};
    kxSend(objects[0], kxCollisionCull, cull);
    EXPECT_EQ(cull.collide, 0);
    kxOcclusionDataPayload occlusion;
    kxSend(objects[0], kxOcclusionData, occlusion);
    EXPECT_EQ(occlusion.rangeFactor, 0.0f);
}

TEST_F(WorldObjectTest, AFallenObjectStaysInRangeAndGoesBackToItsPlaceOutOfIt)
{
    const std::vector<kxDynamicObject*> barrels =
        LoadObjects({Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{0.0f, 50.0f, 0.0f})});
    kxDynamicObject& barrel = *barrels[0];
    // A copy taken before the hit, because the object's own transform follows the body from then
    // on.
    const Matrix4 placed = barrel.transform;
    kxEntityCamera& camera = PlaceCamera(Vec3{0.0f, 20.0f, -200.0f});
    Bumper car(0x08);
    Bump(barrel, car);
    Steps(300);
    // It fell onto the ground at y 0 and came to rest there, still listed.
    ASSERT_NE(barrel.body, nullptr);
    // At rest the body is switched off but kept, and the object stays listed so that its range is
    // still checked.
    EXPECT_FALSE(barrel.body->IsEnabled());
    EXPECT_TRUE(Active(&barrel));
    EXPECT_NEAR(barrel.transform.m[3][1], 0.0f, 2.0f);
    // The transform has moved to the ground while the position still holds the place from the
    // file, which is what the reset returns to.
    EXPECT_EQ(barrel.position, (Vec3{0.0f, 50.0f, 0.0f}));

    // Out of range of both its box and its place: back where the file put it.
    camera.SetPosition(Vec3{0.0f, 0.0f, 100000.0f});
    Steps(1);
    EXPECT_EQ(barrel.body, nullptr);
    EXPECT_FALSE(Active(&barrel));
    EXPECT_FALSE(barrel.farHidden);
    EXPECT_EQ(barrel.transform, placed);
    // The placed height of 50 plus the box centre 10 above it.
    EXPECT_NEAR(barrel.collisionBox.GetPosition().y, 60.0f, 1e-3f);
    // The body was handed back to the pool for reuse.
    EXPECT_EQ(DynamicBodyPool.size(), 1u);

    // Moving a resting object only moves its stored pose.
    barrel.SetPosition(Vec3{5.0f, 5.0f, 5.0f});
    EXPECT_EQ(barrel.transform, placed);
    EXPECT_NEAR(barrel.collisionBox.GetPosition().y, 60.0f, 1e-3f);
}

// Extensions of one object chain on; a shared one stays last; two shared ones cannot chain.
TEST(ObjectExtensions, SharedExtensionsStayLast)
{
    struct Extension : kxObjectExtension
    {
        explicit Extension(bool canChain) : kxObjectExtension(canChain) {}
    };
    // The shared extensions are declared before the objects that link to them, so they are
    // destroyed after them.
    Extension shared(false);
    Extension otherShared(false);
    kxDynamicObject object;
    // Allocated with new because the object takes ownership and deletes its chainable extensions.
    auto* first = new Extension(true);
    auto* second = new Extension(true);
    // The chain grows from shared, to first and shared, to first, second and shared: a new one
    // goes in front of the shared one but behind the earlier ones.
    object.AddExtension(&shared);
    object.AddExtension(first);
    EXPECT_EQ(object.extensions, first);
    EXPECT_EQ(first->next, &shared);
    object.AddExtension(second);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, &shared);
    EXPECT_EQ(shared.next, nullptr);

    // The same shared extension now hangs on two objects. Its next must stay null, or whatever
    // followed it would belong to both chains.
    kxDynamicObject lone;
    lone.AddExtension(&shared);
    {
        LogCapture log;
        lone.AddExtension(&otherShared);
        EXPECT_TRUE(log.Has(u"Extension loop not possible!!"));
    }
    // The refused extension leaves the chain as it was.
    EXPECT_EQ(lone.extensions, &shared);
    EXPECT_EQ(shared.next, nullptr);
    // The object's own extensions go with it; the shared ones stay.
}

} // namespace
