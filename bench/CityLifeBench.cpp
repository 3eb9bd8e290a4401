// The city's life in a generated large city loaded on the recording null video device: 150 traffic-light
// groups of 600 lamps, 1,000 street lights, 50 decorative blimps and 40 ambient emitters (20 loops, 20 of
// random samples, without a sound device). One step of the world (input, physics, kxUpdate to every entity,
// among them the groups, blimps and emitters, kxFinalUpdate) plus the per-frame work of every lamp and light
// as though all were in view: the glows asked for and the light pools queued (the decal renderer empties the
// queue outside the timing, as its drawing pass does).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "NullVideoScope.h"
#include "engine/core/EngineMessages.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/session/GameState.h"
#include "game/session/world/LightDecal.h"
#include "game/session/world/TrafficLight.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"
#include "tools/city-gen/WorldWriter.h"
#include "tools/city-life/CityLifeData.h"

namespace
{

constexpr int kGroups = 150;
constexpr int kLights = 1000;
constexpr int kBlimps = 50;
constexpr int kEmitters = 40;

WorldObjectData Post(const std::u16string& name, const std::u16string& properties, const Vec3& position)
{
    WorldObjectData object;
    object.name = name;
    object.properties = properties;
    object.position = position;
    object.collisionKind = 1;
    object.halfExtents = Vec3{5.0f, 40.0f, 5.0f};
    object.bodyKind = 1;
    return object;
}

std::u16string Digits(int value)
{
    const std::string text = std::to_string(1000 + value).substr(1);
    return std::u16string(text.begin(), text.end());
}

// Flat ground 20,000 units across; the groups' four posts on a grid of crossings, the lights in rows 100
// apart beyond them (too far apart to crowd each other), the blimps on a ring above, the emitters in a line.
WorldData LargeCity()
{
    WorldData world;
    world.collisionVertices = {{-10000.0f, 0.0f, -10000.0f},
                               {-10000.0f, 0.0f, 10000.0f},
                               {10000.0f, 0.0f, 10000.0f},
                               {10000.0f, 0.0f, -10000.0f}};
    world.collisionTriangles = {{0, 1, 2, 0}, {0, 2, 3, 0}};
    world.worldBox = Box{Vec3{0.0f, 500.0f, 0.0f}, Vec3{10000.0f, 1000.0f, 10000.0f}};
    world.sharedElements = WorldVertexElements();
    world.models.push_back(WorldModelData{Box{Vec3{0.0f, 40.0f, 0.0f}, Vec3{5.0f, 40.0f, 5.0f}}, 0, {}});
    const char16_t* corners[] = {u"_NW", u"_NE", u"_SW", u"_SE"};
    for (int g = 0; g < kGroups; ++g)
    {
        const Vec3 crossing{-7000.0f + 600.0f * static_cast<float>(g % 25), 0.0f,
                            -7000.0f + 600.0f * static_cast<float>(g / 25)};
        world.carGraphA.push_back(WorldCarNode{g + 1, crossing, 1.0f, {}});
        for (int c = 0; c < 4; ++c)
        {
            const Vec3 offset{c % 2 == 0 ? -90.0f : 90.0f, 60.0f, c < 2 ? 90.0f : -90.0f};
            world.dynamicObjects.push_back(
                Post(u"TRAFFICLITE" + Digits(g) + corners[c],
                     u"STATE0" + Digits(c / 2).substr(2) + u"\rBOX" + Digits(g + 1), crossing + offset));
        }
    }
    world.carGraphB = world.carGraphA;
    for (int i = 0; i < kLights; ++i)
    {
        const Vec3 where{-5000.0f + 100.0f * static_cast<float>(i % 100), 50.0f,
                         -3000.0f + 100.0f * static_cast<float>(i / 100)};
        world.dynamicObjects.push_back(Post(u"BULB_STREET", u"-LIGHTDECAL -LIGHTFLARE", where));
    }
    for (int k = 0; k < kBlimps + 2; ++k)
    {
        const float angle = 2.0f * kPi * static_cast<float>(k) / (kBlimps + 2);
        world.decoGraph.push_back(
            WorldDecoNode{Vec3{4000.0f * std::sin(angle), 900.0f, 4000.0f * std::cos(angle)},
                          80.0f,
                          {(k + 1) % (kBlimps + 2)}});
    }
    for (int b = 0; b < kBlimps; ++b)
    {
        world.routes.push_back(WorldRoute{0, {b, b + 1, b + 2}});
    }
    for (int e = 0; e < kEmitters; ++e)
    {
        const Vec3 where{-4000.0f + 200.0f * static_cast<float>(e), 0.0f, 500.0f};
        world.markers.push_back(kxMarker{e % 2 == 0 ? u"SOUND_LOOP" : u"SOUND_NIGHT_RANDOM", where,
                                         where + Vec3{0.0f, 0.0f, 300.0f}});
    }
    return world;
}

struct CityLifeFolder
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-bench-citylife-" + std::to_string(::getpid()));

    CityLifeFolder()
    {
        std::filesystem::create_directories(folder / "Maps");
        kxOutputStream out(platform::Utf16FromUtf8((folder / "Maps" / "World.KXW").string()));
        WriteWorld(out, LargeCity());
        out.Flush();
        const std::string root = folder.string();
        SaveBytesBelow(root, "Models/A.KXM", EncodeKxm(BlimpMesh()));
        for (const char* sound : {"LOOP1.WAV", "RANDOM1.WAV", "RANDOM2.WAV", "RANDOM3.WAV"})
        {
            SaveBytesBelow(root, std::string("Audio/Ambient/") + sound, {});
        }
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(root)));
    }
    ~CityLifeFolder()
    {
        kxFileSystem::RemoveAllSources();
        std::filesystem::remove_all(folder);
    }
};

void BM_CityLife(benchmark::State& state)
{
    NullVideoScope device;
    {
        CityLifeFolder files;
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        for (kxLoaderStep& step : game.steps)
        {
            std::int32_t cursor = 0;
            while (step(game.world, cursor) != 1.0f)
            {
            }
        }
        game.camera = new kxEntityCamera();
        game.entities->Add(game.camera);
        std::vector<kxObjectExtension*> lamps;
        for (kxTLGroup* group : TrafficLightGroups)
        {
            for (const std::vector<kxTrafficLamp*>& phase : group->phases)
            {
                lamps.insert(lamps.end(), phase.begin(), phase.end());
            }
        }
        lamps.insert(lamps.end(), LightList.begin(), LightList.end());
        kxRenderPayload drawDecals;
        drawDecals.passIndex = kGeometryPass;
        drawDecals.passMask = 1 << kGeometryPass;
        // The lights fade over the engine's frame time, as in a game's frames: without one they would stay
        // frozen halfway for ever.
        const float frameTime = gEngine->frameTime;
        gEngine->frameTime = 1.0f / 60.0f;
        for (auto _ : state)
        {
            game.world.Step(1.0f / 75.0f);
            for (kxObjectExtension* lamp : lamps)
            {
                lamp->Update();
            }
            state.PauseTiming();
            kxSend(game.world.decalRenderer, kxRender, drawDecals);
            state.ResumeTiming();
        }
        gEngine->frameTime = frameTime;
        state.counters["lamps"] = static_cast<double>(lamps.size() - LightList.size());
        state.counters["lights"] = static_cast<double>(LightList.size());
        state.counters["groups"] = static_cast<double>(TrafficLightGroups.size());
        game.world.DiscardCity();
    }
}
BENCHMARK(BM_CityLife)->Unit(benchmark::kMicrosecond);

} // namespace
