/*
 * These tests check what the loader makes of an object's name, kinds and text: roads, hidden
 * walls, pickups, water, hedges, traffic lights and street bulbs. A test fills the object lists of
 * a small world, loads it and compares the entities with a table in the same order as the records,
 * so the checks rely on entities being listed in load order. Objects of collision kind 0 get no
 * box and no sound; others get both. Groups, lamps and bulbs are collected in the global lists
 * TrafficLightGroups and LightList.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WorldFixture.h"
#include "game/session/VisManager.h"
#include "game/session/world/CollisionSound.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/Bonus.h"
#include "support/LogCapture.h"

namespace
{

using WorldPlacementTest = WorldFixture;

// Makes a static object whose name is the one thing that matters here; the remaining fields keep
// their defaults.
WorldObjectData Static(const std::u16string& name)
{
    WorldObjectData object;
    object.name = name;
    return object;
}

TEST_F(WorldPlacementTest, StaticNamesAreRoadsOrHidden)
{
    WorldData world = SmallWorld();
    world.staticObjects = {Static(u"ROAD_NOVIS1"), Static(u"NoVis_Wall"), Static(u"Road_Main"),
                           Static(u"HOUSE")};
    Load(world);
    const std::vector<kxWorldObject*> objects = Entities<kxWorldObject>();
    ASSERT_EQ(objects.size(), 4u);
    // The road prefix is tested before the hidden one and is cut off the name. ROAD_NOVIS1
    // therefore ends up named NOVIS1 and still visible, while NoVis_Wall is hidden. Case does not
    // matter for either.
    const struct
    {
        const char16_t* name;
        bool hidden;
    } expected[] = {{u"NOVIS1", false}, {u"NoVis_Wall", true}, {u"Main", false}, {u"HOUSE", false}};
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(objects[i]->name, expected[i].name);
        EXPECT_EQ(objects[i]->hidden, expected[i].hidden) << i;
    }
    // The first static object sets the base of the visibility data's identifiers.
    EXPECT_EQ(game->world.visManager->smallestOccluderId, static_cast<std::uint32_t>(objects[0]->id));
}

TEST_F(WorldPlacementTest, APickupComesFromTheSeventhLetterOfItsObjectsName)
{
    // The letter is the one after the underscore, and lower case counts the same. Letters without
    // a kind of their own give the random pickup, as does BONUS, which has five letters and so no
    // seventh. A weapon of -1 marks the rows that are not weapon pickups.
    const struct
    {
        const char16_t* name;
        std::uint32_t kind;
        std::int32_t weapon;
    } cases[] = {
        {u"BONUS_A", kxFuelBonus::StaticTypeName().id, -1},
        {u"BONUS_B", kxRepairBonus::StaticTypeName().id, -1},
        {u"BONUS_C", kxWeaponBonus::StaticTypeName().id, 0},
        {u"BONUS_E", kxEmptyBonus::StaticTypeName().id, -1},
        {u"BONUS_F", kxRockBonus::StaticTypeName().id, -1},
        {u"BONUS_H", kxWeaponBonus::StaticTypeName().id, 1},
        {u"BONUS_I", kxWeaponBonus::StaticTypeName().id, 2},
        {u"BONUS_J", kxWeaponBonus::StaticTypeName().id, 3},
        {u"bonus_k", kxWeaponBonus::StaticTypeName().id, 4},
        {u"BONUS_L", kxExplosionBonus::StaticTypeName().id, -1},
        {u"BONUS_M", kxWeaponBonus::StaticTypeName().id, 5},
        {u"BONUS_D", kxRandomBonus::StaticTypeName().id, -1},
        {u"BONUS_Z", kxRandomBonus::StaticTypeName().id, -1},
        {u"BONUS", kxRandomBonus::StaticTypeName().id, -1},
    };
    WorldData world = SmallWorld();
    for (const auto& c : cases)
    {
        world.dynamicObjects.push_back(Dynamic(c.name, Vec3{}, 0, 0));
    }
    Load(world);
    std::vector<kxBonus*> pickups;
    // The pickups are of several classes, so they are picked out by their common base. They are
    // matched with the table by position.
    for (const auto& [id, entity] : game->entities->entities)
    {
        if (auto* object = dynamic_cast<kxBonus*>(entity))
        {
            pickups.push_back(object);
        }
    }
    ASSERT_EQ(pickups.size(), std::size(cases));
    for (std::size_t i = 0; i < pickups.size(); ++i)
    {
        SCOPED_TRACE(std::size_t(i));
        EXPECT_EQ(pickups[i]->GetTypeId(), cases[i].kind);
        // The weapon field exists on weapon pickups alone, so the cast is made just for the rows
        // that expect one.
        if (cases[i].weapon >= 0)
        {
            EXPECT_EQ(static_cast<kxWeaponBonus*>(pickups[i])->weapon, cases[i].weapon);
        }
    }
    // Each stands on its object, which is not drawn while the player is on foot.
    for (kxDynamicObject* object : Entities<kxDynamicObject>())
    {
        // Two separate flags: the object is not hidden as such, it is merely left out while the
        // player walks.
        EXPECT_TRUE(object->hiddenOnFoot);
        EXPECT_FALSE(object->hidden);
    }
}

// A pickup that collects nothing yet: touched, it hides its object until its next update.
TEST_F(WorldPlacementTest, ATouchedPickupComesBackAtItsNextUpdate)
{
    WorldData world = SmallWorld();
    world.dynamicObjects = {Dynamic(u"BONUS_A", Vec3{50.0f, 0.0f, 0.0f}, 0, 0)};
    Load(world);
    kxFuelBonus* pickup = Entities<kxFuelBonus>().front();
    kxDynamicObject& object = *Entities<kxDynamicObject>().front();
    // The centre is the object's place plus the model box's centre, 10 units up.
    EXPECT_EQ(pickup->sphere.GetPosition(), (Vec3{50.0f, 10.0f, 0.0f}));
    // Half the diagonal of a box that reaches 10 units each way: the root of 3 * 100, about 17.3.
    EXPECT_NEAR(pickup->sphere.GetRadius(), std::sqrt(300.0f), 1e-3f);
    EXPECT_NE(pickup->sphere.flags & kxCollisionGeom::kInSpace, 0);

    kxCollisionSphere car(5.0f);
    kxCollisionPayload touch{&pickup->sphere, &car, 1};
    // The contact is sent to the pickup directly, so no world step runs between the touch and the
    // check that follows.
    kxSend(pickup, kxCollision, touch);
    EXPECT_TRUE(object.hidden);
    // A single step is enough to bring the object back.
    game->world.Step(1.0f / 75.0f);
    EXPECT_FALSE(object.hidden);
}

TEST_F(WorldPlacementTest, WaterAndPassThroughComeFromNameAndKinds)
{
    WorldData world = SmallWorld();
    world.dynamicObjects = {
        Dynamic(u"DYNAMIC_WATER_CANAL", Vec3{}, 1, 2), // pass-through is decided before the water rule
        Dynamic(u"HEDGE", Vec3{}, 2, 3),               // passable and pass-through
        Dynamic(u"DYNAMIC_BARREL_WOOD", Vec3{}, 2, 1), // loose box: collides only with cars
        Dynamic(u"SIGN", Vec3{}, 0, 0),
    };
    Load(world);
    const std::vector<kxDynamicObject*> objects = Entities<kxDynamicObject>();
    ASSERT_EQ(objects.size(), 4u);
    // In the same order as the records above. The canal is stored with body kind 2 and yet becomes
    // water, because its name overrides the kind, while its pass-through flag stays set. A null
    // sound marks the row without a box.
    const struct
    {
        std::int32_t bodyKind;
        bool passThrough;
        std::uint32_t category;
        const char16_t* sound;
    } expected[] = {
        {kxDynamicObject::kWater, true, 12, u"Hit_Light"},
        {kxDynamicObject::kPassable, true, 0, u"Hit_Light"},
        {kxDynamicObject::kPushable, false, 0, u"Hit_Wood"},
        {kxDynamicObject::kResting, false, 0, nullptr},
    };
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i]->bodyKind, expected[i].bodyKind);
        EXPECT_EQ(objects[i]->passThrough, expected[i].passThrough);
        if (expected[i].sound == nullptr)
        {
            // No box: no collision sound either.
            EXPECT_EQ(objects[i]->extensions, nullptr);
            // The remaining checks read the box and the first extension, which this object does
            // not have.
            continue;
        }
        EXPECT_EQ(objects[i]->collisionBox.GetCategoryBits(), expected[i].category);
        ASSERT_NE(objects[i]->extensions, nullptr);
        // The cast relies on the collision sound being the first extension of these objects.
        EXPECT_EQ(static_cast<kxCollisionSound*>(objects[i]->extensions)->name, expected[i].sound);
    }
    // The box grows by a hundredth and sits at the model box's centre.
    EXPECT_NEAR(objects[0]->collisionBox.GetHalfExtents().x, 10.1f, 1e-4f);
    // The box is checked on the canal: a half extent of 10 grown by a hundredth is 10.1, while the
    // centre stays at 10.
    EXPECT_NEAR(objects[0]->collisionBox.GetPosition().y, 10.0f, 1e-4f);
}

// A collision kind the format does not have loads the object all the same; the log names the file, the
// first such object and its kind, and counts the others.
TEST_F(WorldPlacementTest, AnUnknownCollisionKindIsLoadedAndNamedInTheLog)
{
    WorldData world = SmallWorld();
    // The kinds 7, -2 and 4 are unknown and 1 is not. CRATE is thus the one named and CONE and
    // POST make up the "2 more".
    world.dynamicObjects = {Dynamic(u"CRATE", Vec3{}, 7, 1), Dynamic(u"SIGN", Vec3{}, 1, 1),
                            Dynamic(u"CONE", Vec3{}, -2, 1), Dynamic(u"POST", Vec3{}, 4, 1)};
    LogCapture log;
    Load(world);
    // An unknown kind is reported but costs no object.
    EXPECT_EQ(Entities<kxDynamicObject>().size(), 4u);
    EXPECT_TRUE(log.Has(u"Maps\\World.KXW: dynamic object CRATE has an unknown collision kind 7"));
    EXPECT_TRUE(log.Has(u"Maps\\World.KXW: 2 more dynamic objects have an unknown collision kind"));
    EXPECT_FALSE(log.Has(u"SIGN has an unknown"));
}

TEST_F(WorldPlacementTest, TrafficLightsJoinGroupsByNameAndBlockGraphANodesNamedByGraphB)
{
    WorldData world = SmallWorld();
    // The two graphs have different identifiers, so the test can tell which is used. BOX012 means
    // identifier 12, the second in graph B, and the lamp then points at the second node of graph
    // A.
    world.carGraphA = {WorldCarNode{1, Vec3{}, 1.0f, {}}, WorldCarNode{2, Vec3{}, 1.0f, {}}};
    world.carGraphB = {WorldCarNode{11, Vec3{}, 1.0f, {}}, WorldCarNode{12, Vec3{}, 1.0f, {}}};
    world.dynamicObjects = {
        Dynamic(u"TRAFFICLITEX01_N", Vec3{}, 1, 1, u"STATE01\rBOX012"),
        Dynamic(u"TrafficLiteX01_S", Vec3{}, 1, 1, u";lamp\rState00\rBox011"),
        Dynamic(u"TRAFFICLITEX02_N", Vec3{}, 1, 1, u"STATE00\rBOX099"),
        // "STATE" without "BOX": a box and a sound, but no lamp.
        Dynamic(u"TRAFFICLITEX03_N", Vec3{}, 1, 1, u"STATE00"),
    };
    LogCapture log;
    Load(world);
    // X01 and X02 make a group each. The fourth light has no lamp and so makes no group for X03.
    ASSERT_EQ(TrafficLightGroups.size(), 2u);
    kxTLGroup& first = *TrafficLightGroups[0];
    // The name is the part between TRAFFICLITE and the underscore. The second light is spelled in
    // mixed case and still joins the same group.
    EXPECT_EQ(first.name, u"X01");
    ASSERT_EQ(first.phases.size(), 2u);
    // STATE01 puts its lamp in phase 1 and State00 in phase 0. The ";lamp" line in the second text
    // does not disturb the lines after it.
    ASSERT_EQ(first.phases[1].size(), 1u);
    EXPECT_EQ(first.phases[1][0]->node, &CarPathGraphA.nodes[1]);
    ASSERT_EQ(first.phases[0].size(), 1u);
    EXPECT_EQ(first.phases[0][0]->node, &CarPathGraphA.nodes[0]);
    // An unknown node binds the lamp to node 0.
    EXPECT_TRUE(log.Has(u"Could not find node 99 for TL TRAFFICLITEX02_N"));
    EXPECT_EQ(TrafficLightGroups[1]->phases[0][0]->node, &CarPathGraphA.nodes[0]);

    const kxDynamicObject& noLamp = *Entities<kxDynamicObject>()[3];
    ASSERT_NE(noLamp.extensions, nullptr);
    // A collision sound does not chain, so it is the shared kind that stands last; with nothing in
    // front of it, no lamp was added.
    EXPECT_FALSE(noLamp.extensions->chainable);
    EXPECT_EQ(noLamp.extensions->next, nullptr);
    EXPECT_EQ(noLamp.collisionBox.GetCategoryBits(), 12u);
}

// Bulbs light the ground below them unless more than three others stand within 75 units.
TEST_F(WorldPlacementTest, CrowdedBulbsLoseTheirGroundLight)
{
    // Four bulbs have three neighbours each, the most that is allowed; a fifth takes every one of
    // the row over the limit.
    for (const int bulbs : {4, 5})
    {
        SCOPED_TRACE(bulbs);
        WorldData world = SmallWorld();
        for (int i = 0; i < bulbs; ++i)
        {
            // Ten units apart, five bulbs span 40, so all in the row are within 75 units of each
            // other. The one at 400 is far from them all.
            world.dynamicObjects.push_back(Dynamic(
                u"BULB_STREET", Vec3{10.0f * static_cast<float>(i), 0.0f, 0.0f}, 1, 1, u"-lightdecal"));
        }
        // Far from them: keeps its light.
        world.dynamicObjects.push_back(
            Dynamic(u"BULB_STREET", Vec3{400.0f, 0.0f, 0.0f}, 1, 1, u"-LIGHTDECAL"));
        Load(world);
        // In the second pass this also shows that the first world's lights are gone: had they
        // stayed, there would be 11 instead of 6.
        ASSERT_EQ(LightList.size(), static_cast<std::size_t>(bulbs + 1));
        for (int i = 0; i < bulbs; ++i)
        {
            EXPECT_EQ(LightList[static_cast<std::size_t>(i)]->neighbours, bulbs - 1);
            EXPECT_EQ(LightList[static_cast<std::size_t>(i)]->decalPlaced, bulbs == 4);
        }
        EXPECT_TRUE(LightList.back()->decalPlaced);
        // The light map lies on the ground, lifted off it along the normal, 150 to 225 units each way.
        const kxDecal& map = LightList.back()->groundDecal;
        EXPECT_NEAR(map.corners[0].y, 1.6f, 1e-3f);
        EXPECT_NEAR(map.corners[3].y, 1.6f, 1e-3f);
        // Corners 0 and 3 lie opposite each other, so their x values add up to twice the bulb's
        // 400 whatever size the light map has.
        EXPECT_NEAR(map.corners[0].x + map.corners[3].x, 800.0f, 1e-2f);
        EXPECT_GE(std::fabs(map.corners[3].x - 400.0f), 150.0f);
        EXPECT_LE(std::fabs(map.corners[3].x - 400.0f), 225.0f);
        EXPECT_TRUE(LightList.back()->owner->groundLight);
    }
}

} // namespace
