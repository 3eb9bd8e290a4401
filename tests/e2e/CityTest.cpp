// The whole game in this process, started as "-TEST -M" in a copy of the sample game folder: the sample city
// loads as its manifest says, a box dropped in the street comes to rest on it, and after "SHOWCOLLISION" the
// picture shows the collision mesh as white lines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CityScript.h"
#include "FrameScript.h"
#include "engine/net/NetNode.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/session/GameState.h"
#include "game/session/world/DecoObject.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/PathGraph.h"
#include "game/session/world/TrafficLight.h"
#include "game/session/world/WorldGeometry.h"
#include "game/session/world/WorldObject.h"
#include "game/vehicles/people/AmbientPed.h"
#include "game/vehicles/people/Pedestrian.h"
#include "tools/city-gen/CityGenerator.h"

// This file's names, apart from those of the other end-to-end sources compiled with it as one unit.
namespace city_test
{

namespace
{

// Two minutes of game time, several times what the script takes.
constexpr int kFrameLimit = 2 * kFramesPerMinute;

// What the city and the pictures showed, noted while the game runs.
struct Seen
{
    std::map<std::string, double> counts;
    bool loaded = false;
    float restingY = 1e9f;
    bool rested = false;
    int whiteBefore = -1;
    int whiteAfter = -1;
    int frames = 0;
    bool timedOut = false;
};

int WhitePixels()
{
    std::vector<std::uint32_t> pixels;
    if (gEngine->video == nullptr || !gEngine->video->Screenshot(pixels))
    {
        return -1;
    }
    int white = 0;
    for (const std::uint32_t p : pixels)
    {
        white += ((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 200 && (p & 255) > 200 ? 1 : 0;
    }
    return white;
}

class Script final : public FrameScript
{
public:
    Script(Seen& notes, const CityManifest& city) : seen(notes), manifest(city) {}

private:
    // The box and its body belong to the world's physics, which goes with the run.
    void RunEnding() override
    {
        if (box != nullptr)
        {
            box->RemoveFromSpace(box->world);
            body->SetGeometry(nullptr);
        }
        box.reset();
        body.reset();
    }

    void Step() override
    {
        ++seen.frames;
        if (PastFrames(kFrameLimit))
        {
            seen.timedOut = true;
            gEngine->StopRunning();
            return;
        }
        switch (phase)
        {
        case 0:
            if (gEngine->current == GameState && GameState->IsLoaded() && StartScreenDismissed() && ++settled > 3)
            {
                HideCars();
                Count();
                Drop();
                ++phase;
            }
            break;
        case 1:
            // At rest: barely moving for a second's worth of frames.
            if (body->GetLinearVelocity().Length() < 1.0f && ++still > 20)
            {
                seen.rested = true;
                seen.restingY = body->GetPosition().y;
                seen.whiteBefore = WhitePixels();
                GameState->ExecuteCommand(u"SHOWCOLLISION", u"");
                settled = 0;
                ++phase;
            }
            else if (body->GetLinearVelocity().Length() >= 1.0f)
            {
                still = 0;
            }
            break;
        case 2:
            if (++settled > 3)
            {
                seen.whiteAfter = WhitePixels();
                gEngine->StopRunning();
            }
            break;
        default:
            break;
        }
    }

    void Count()
    {
        kxWorld& world = GameState->world;
        seen.loaded = world.geometry != nullptr;
        if (!seen.loaded)
        {
            return;
        }
        auto& c = seen.counts;
        c["static_objects"] = static_cast<double>(world.worldRender->staticObjects.size());
        c["dynamic_objects"] = static_cast<double>(world.worldRender->dynamicObjects.size());
        c["collision_vertices"] = static_cast<double>(world.geometry->Vertices().size());
        c["collision_triangles"] = static_cast<double>(world.geometry->Triangles().size());
        c["car_nodes"] = static_cast<double>(CarPathGraphA.nodes.size());
        c["pavement_nodes"] = static_cast<double>(PedPathGraph.nodes.size());
        c["decoration_nodes"] =
            DecoPathGraph != nullptr ? static_cast<double>(DecoPathGraph->nodes.size()) : 0.0;
        c["chunks"] = static_cast<double>(world.worldRender->chunks.size());
        c["materials"] = static_cast<double>(world.worldRender->materials.size());
        c["models"] = static_cast<double>(world.worldRender->models.size());
        c["shared_vertices"] = static_cast<double>(world.worldRender->sharedVertices.size());
        c["shared_indices"] = static_cast<double>(world.worldRender->sharedIndices.size());
        c["markers"] = world.markers.count;
        c["lights"] = static_cast<double>(LightList.size());
        c["traffic_groups"] = static_cast<double>(TrafficLightGroups.size());
        for (kxDynamicObject* object : world.worldRender->dynamicObjects)
        {
            c["water"] += object->bodyKind == kxDynamicObject::kWater ? 1 : 0;
            c["pickups"] += object->name.starts_with(u"BONUS") && object->hiddenOnFoot ? 1 : 0;
            c["traffic_lights"] += object->name.starts_with(u"TRAFFICLITE") ? 1 : 0;
            c["trees"] += object->name.starts_with(u"DYNAMIC_LEAF") ? 1 : 0;
        }
        for (const auto& [id, entity] : GameState->entities->entities)
        {
            c["hooker_markers"] += entity->GetTypeId() == kxHookerPed::StaticTypeName().id ? 1 : 0;
            c["routes"] += entity->GetTypeId() == kxDecoObject::StaticTypeName().id ? 1 : 0;
        }
    }

    // A box let go above an empty stretch of the street.
    void Drop()
    {
        kxPhysicsWorld& physics = GameState->world.physics;
        body = std::make_unique<kxRigidBody>(&physics);
        box = std::make_unique<kxCollisionBox>(Vec3{10.0f, 10.0f, 10.0f});
        box->SetCategoryBits(8);
        box->SetCollideBits(1);
        body->SetGeometry(box.get());
        body->SetMass(100.0f);
        body->SetBoxInertia(Vec3{10.0f, 10.0f, 10.0f});
        body->SetPosition(Vec3{static_cast<float>(manifest.Get("clear_x")),
                               static_cast<float>(manifest.Get("street_level")) + 150.0f,
                               static_cast<float>(manifest.Get("clear_z"))});
        body->Enable();
        box->AddToSpace(&physics);
    }

    Seen& seen;
    const CityManifest& manifest;
    std::unique_ptr<kxRigidBody> body;
    std::unique_ptr<kxCollisionBox> box;
    int phase = 0;
    int settled = 0;
    int still = 0;
};

TEST(City, TheSampleCityLoadsCollidesAndShowsItsCollisionMesh)
{
    GameFolder game;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CityManifest manifest;
    ASSERT_TRUE(manifest.Load("Maps/World.manifest"));

    Seen seen;
    {
        Script script(seen, manifest);
        EXPECT_EQ(RunGame(script, u"-TEST -M"), 0);
    }
    ShowCollision = false;

    ASSERT_FALSE(seen.timedOut) << "the script did not finish";
    ASSERT_TRUE(seen.loaded);
    for (const auto& [key, value] : seen.counts)
    {
        EXPECT_EQ(value, manifest.Get(key)) << key;
    }
    ASSERT_TRUE(seen.rested);
    // The box's centre rests its half height above the street.
    EXPECT_NEAR(seen.restingY, manifest.Get("street_level") + 10.0, 1.5);
    EXPECT_GE(seen.whiteBefore, 0);
    EXPECT_LT(seen.whiteBefore, 200) << "no wireframe yet";
    EXPECT_GT(seen.whiteAfter, seen.whiteBefore + 2000) << "the collision mesh in white";
}

} // namespace

} // namespace city_test
