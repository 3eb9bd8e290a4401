/*
 * Checks the flare and the ground pool that a light object gets from its name and properties, and
 * what becomes of them when the object falls or the city is discarded. Loading the objects fills
 * the global LightList in the same order, which lets a test match lights to its cases by index. A
 * flare is a particle borrowed from a halo group, while a pool is a decal queued anew by each
 * Update of its light. Tests therefore compare the length of the queue before and after an Update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "WorldFixture.h"
#include "engine/render/Texture.h"
#include "game/effects/particles/ParticleGroup.h"

namespace
{

class LightDecalTest : public WorldFixture
{
protected:
    // Counts the white map only, and the count is not reset between lights, so callers compare it
    // with an earlier value.
    static std::size_t QueuedMaps() { return LightMapType(kxLightMap::kWhite)->queued.size(); }
};

// What a light object's name and properties give it: a flare, a pool on the ground, or both.
TEST_F(LightDecalTest, FlaresAndPoolsComeFromTheLightsProperties)
{
    // A "BULB" name brings a flare of its own, set off from the object; a "LAMP" name needs
    // "-LIGHTFLARE" and has it at the object's position. The last case shows that the property is
    // still found on a later line, after "\r".
    const struct
    {
        const char16_t* name;
        const char16_t* properties;
        bool flare;
        // Of the flare, in the object's own frame.
        Vec3 offset;
        bool pool;
    } cases[] = {
        {u"BULB_A", u"", true, {0.0f, -8.0f, -4.0f}, false},
        {u"LAMP_B", u"-LIGHTDECAL", false, {}, true},
        {u"LAMP_C", u"-LIGHTDECAL -LIGHTFLARE", true, {}, true},
        {u"LAMP_D", u";red\r-LIGHTFLARE", true, {}, false},
    };
    std::vector<WorldObjectData> objects;
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        objects.push_back(Dynamic(cases[i].name, Vec3{200.0f * static_cast<float>(i), 30.0f, 0.0f}, 1, 1,
                                  cases[i].properties));
        // Half a turn about y: the flare's offset turns with the object.
        objects.back().rotation = Quaternion::FromAxisAngle(UpAxis, kPi);
    }
    LoadObjects(objects);
    ASSERT_EQ(LightList.size(), std::size(cases));
    // The flares are particles of this shared group, so their texture and their place in its
    // active list are checked against it.
    kxParticleGroupImpl& halos = *HaloGroups[kStreetHalo];
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        kxLightDecal& light = *LightList[i];
        ASSERT_EQ(light.lights.size(), 1u);
        kxParticle* flare = light.lights[0].particle;
        EXPECT_EQ(flare != nullptr, cases[i].flare);
        EXPECT_EQ(light.decalPlaced, cases[i].pool);
        EXPECT_EQ(light.owner->groundLight, cases[i].pool);
        // Taken again for each light, since the maps queued by earlier lights are still there.
        const std::size_t before = QueuedMaps();
        light.Update();
        EXPECT_EQ(QueuedMaps(), before + (cases[i].pool ? 1u : 0u));
        if (flare == nullptr)
        {
            continue;
        }
        // Half a turn about y negates x and z and keeps y: the bulb's offset of (0, -8, -4)
        // becomes (0, -8, 4) in the world.
        const Vec3 expected =
            light.owner->position + Vec3{-cases[i].offset.x, cases[i].offset.y, -cases[i].offset.z};
        EXPECT_NEAR((flare->position - expected).Length(), 0.0f, 1e-4f);
        EXPECT_EQ(flare->texture, halos.texture);
        EXPECT_EQ(flare->blend, kxParticle::kAdditive);
        EXPECT_NE(flare->flags & kxParticle::kDrawn, 0);
        EXPECT_NE(flare->flags & kxParticle::kDrawOnce, 0);
        ASSERT_EQ(flare->quads.size(), 1u);
        EXPECT_EQ(flare->quads[0].x, -10.0f);
        EXPECT_EQ(flare->quads[0].width, 20.0f);
        // Half the diagonal of a quad 20 units wide centred on the particle: its corner lies at
        // (10, 10), and 10 * 10 + 10 * 10 = 200.
        EXPECT_NEAR(flare->radius, std::sqrt(200.0f), 1e-4f);
        // Exactly once: a second entry would leave the particle in the list after its light gave
        // it back.
        EXPECT_EQ(std::count(halos.active.begin(), halos.active.end(), flare), 1);
    }

    // The flares go back to their group with their lights.
    kxParticle* flare = LightList[0]->lights[0].particle;
    // The particle must not be read through the pointer from here on; just its address is looked
    // for in the list.
    game->world.DiscardCity();
    EXPECT_EQ(std::count(halos.active.begin(), halos.active.end(), flare), 0);
}

TEST_F(LightDecalTest, ALampPostKnockedOverNeitherGlowsNorLightsTheGround)
{
    const std::vector<kxDynamicObject*> posts =
        LoadObjects({Dynamic(u"BULB_POST", Vec3{0.0f, 30.0f, 0.0f}, 1, 1, u"-LIGHTDECAL -LIGHTFLARE")});
    ASSERT_EQ(LightList.size(), 1u);
    kxLightDecal& light = *LightList[0];
    kxParticle& flare = *light.lights[0].particle;
    Bumper car(0x08);
    // The hit gives the post a body, and from then on its light is off.
    Bump(*posts[0], car);
    ASSERT_NE(posts[0]->body, nullptr);
    EXPECT_TRUE(light.off);
    // Taken after the hit, so the difference is what the Update of the dark light adds.
    const std::size_t before = QueuedMaps();
    // The drawn flag is checked after this call, and the light must queue no map although the post
    // has "-LIGHTDECAL".
    light.Update();
    EXPECT_EQ(flare.flags & kxParticle::kDrawn, 0);
    EXPECT_EQ(QueuedMaps(), before);
}

// Each light map is one decal type of the world's renderer, whatever the number of lights; a new load
// brings its own.
TEST_F(LightDecalTest, TheLightMapsAreOneDecalTypeEachForTheCity)
{
    // Empty files are enough here, because the test looks at the texture's name and not at its
    // picture.
    for (const char* texture : {"Lightmap.KXT", "Lightmap_R.KXT", "Lightmap_G.KXT"})
    {
        folder.Write(texture, "");
    }
    kxDecalRenderer& renderer = *game->world.decalRenderer;
    // Types that were there before the first load; both rounds are measured against this one
    // number.
    const std::size_t before = renderer.types.size();
    for (int load = 0; load < 2; ++load)
    {
        SCOPED_TRACE(load);
        LoadObjects({Dynamic(u"BULB_1", Vec3{}, 1, 1, u"-LIGHTDECAL"),
                     Dynamic(u"BULB_2", Vec3{300.0f, 0.0f, 0.0f}, 1, 1, u"-LIGHTDECAL"),
                     Dynamic(u"TRAFFICLITEX01_N", Vec3{0.0f, 0.0f, 300.0f}, 1, 1, u"STATE00\rBOX007")});
        const char16_t* textures[] = {u"Lightmap.KXT", u"Lightmap_R.KXT", u"Lightmap_G.KXT"};
        for (int map = 0; map < 3; ++map)
        {
            // Looked up again in each round, since the types of the previous load are replaced.
            kxDecalType* type = LightMapType(static_cast<kxLightMap>(map));
            EXPECT_EQ(std::count(renderer.types.begin(), renderer.types.end(), type), 1);
            ASSERT_NE(type->texture, nullptr);
            EXPECT_NE(type->texture->name.find(textures[map]), std::u16string::npos);
        }
        // Still three more after the second load, not six: the first load's types have left the
        // renderer.
        EXPECT_EQ(renderer.types.size(), before + 3);
        // Two lights with a pool share one type.
        EXPECT_EQ(LightList[0]->groundDecal.type, LightList[1]->groundDecal.type);
    }
}

} // namespace
