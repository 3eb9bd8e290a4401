// The world loader on a generated city of about 2,000 objects and 300,000 triangles: the nine steps on the
// headless OpenGL device in a game state, each step's share and the longest single call reported, beside
// reading the same file's bytes through the file system. Then one frame of that city from a street camera,
// with its compiled visibility file, without one, and with nothing culled; one frame of the sample game
// folder's city from the street beside the canal, looking across it, with the water's mirror and without; one
// with four cars lighting the street with their beams and without. And "LOADSCRIPT" in that city with dynamic
// objects knocked loose.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "Alternate.h"
#include "BenchWindow.h"
#include "FileBytes.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Camera.h"
#include "engine/net/NetNode.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/TextureDecoder.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/ScriptGame.h"
#include "game/session/Sky.h"
#include "game/session/VisManager.h"
#include "game/session/WaterEffect.h"
#include "game/session/world/WorldLoader.h"
#include "game/session/world/WorldObject.h"
#include "game/session/world/WorldRender.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"
#include "tools/city-gen/CityGenerator.h"
#include "tools/kxt/KxtWriter.h"
#include "tools/model/SampleModels.h"
#include "tools/script/ScriptSource.h"
#include "tools/sky/SkyWriter.h"

namespace
{

// The generated city's game folder, found after the files already served.
struct CityFolder
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velvet-bench-city-" + std::to_string(::getpid()));
    CityManifest manifest;

    // Facades of detail x detail quads a side: 20 gives the load benchmark its 300,000 triangles.
    explicit CityFolder(std::int32_t facadeDetail = 20)
    {
        CityOptions options;
        options.streetsEachSide = 7;
        options.crossStreetsEachSide = 7;
        options.furnitureSpacing = 190.0f;
        options.groundDetail = 14;
        options.facadeDetail = facadeDetail;
        WriteCityFolder(folder, options, manifest);
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
    }
    ~CityFolder()
    {
        kxFileSystem::RemoveAllSources();
        std::filesystem::remove_all(folder);
    }
};

void BM_LoadCity(benchmark::State& state)
{
    BenchWindow window;
    CityFolder files;
    std::unique_ptr<D3D9Video> video = window.OpenVideo();
    if (video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    gEngine->video = std::move(video);
    StepClock clock;
    platform::SetClockSource(&clock);
    gEngine->input = new ScriptedInput();
    using Clock = std::chrono::steady_clock;
    double stepSeconds[9] = {};
    double longestCall = 0.0;
    {
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        for (auto _ : state)
        {
            for (std::size_t s = 0; s < game.steps.size(); ++s)
            {
                std::int32_t cursor = 0;
                float progress = 0.0f;
                do
                {
                    const auto start = Clock::now();
                    progress = game.steps[s](game.world, cursor);
                    const double call = std::chrono::duration<double>(Clock::now() - start).count();
                    stepSeconds[s] += call;
                    longestCall = std::max(longestCall, call);
                } while (progress != 1.0f);
            }
            state.PauseTiming();
            if (game.world.geometry == nullptr)
            {
                state.SkipWithError("the city did not load");
                break;
            }
            game.world.DiscardCity();
            game.entities->FlushDeletes();
            VisibilityFileChecked = false;
            state.ResumeTiming();
        }
    }
    const double loads = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    for (int s = 0; s < 9; ++s)
    {
        state.counters["step" + std::to_string(s + 1) + "_ms"] = 1000.0 * stepSeconds[s] / loads;
    }
    state.counters["longest_call_ms"] = 1000.0 * longestCall;
    state.counters["objects"] = files.manifest.Get("static_objects") + files.manifest.Get("dynamic_objects");
    state.counters["triangles"] = files.manifest.Get("triangles");
    gEngine->video.reset();
    delete gEngine->input;
    gEngine->input = nullptr;
    platform::SetClockSource(nullptr);
}
BENCHMARK(BM_LoadCity)->Unit(benchmark::kMillisecond);

void BM_ReadCityBytes(benchmark::State& state)
{
    CityFolder files;
    ReadFileBytes(state, u"Maps\\World.KXW");
}
BENCHMARK(BM_ReadCityBytes)->Unit(benchmark::kMillisecond);

enum CityFrameMode : std::int64_t
{
    kCompiledVisibility,
    kNoVisibilityFile,
    kNothingCulled,
};

// The sample sky and the unit box of the occlusion passes, beside the generated city.
void WriteSkyAndProxy(const std::filesystem::path& folder)
{
    const SkyDefinition sky = OrangeSky();
    const std::u16string skyFolder = platform::Utf16FromUtf8((folder / "Skies" / "Orange1").string()) + u"/";
    const std::u16string models = platform::Utf16FromUtf8((folder / "Models").string()) + u"/";
    std::filesystem::create_directories(folder / "Skies" / "Orange1");
    std::filesystem::create_directories(folder / "Models");
    SaveBytes(EncodeLightingFile(2, sky.staticLights, sky.fog), skyFolder + u"Lighting.GRS");
    SaveBytes(EncodeLightingFile(2, sky.dynamicLights, sky.fog), skyFolder + u"DynamicLighting.GRS");
    SaveKxt(MakeKxt(sky.gradientWidth, sky.gradientHeight, sky.gradient, false, false),
            skyFolder + u"Sky.KXT");
    SaveBytes(EncodeKxm(SkyDomeMesh(u"Sky.KXT", 25000.0f, 24, 32)), models + u"Sky.KXM");
    MeshData unitBox = UnitBoxMesh(u"Model.KXT");
    unitBox.materials[0].effect = u"kxOccluder.KXS";
    SaveBytes(EncodeKxm(unitBox), models + u"UnitBox.KXM");
}

// The street camera; opened, every frustum plane lets everything through, so each object passes its test and
// the device clips what is off screen.
class StreetCamera final : public kxEntityCamera
{
public:
    void Update() override
    {
        kxEntityCamera::Update();
        if (open)
        {
            for (kxFrustum::FrustumPlane& plane : frustum.planes)
            {
                plane.normal = Vec3{};
                plane.absNormal = Vec3{};
                plane.d = -1.0f;
            }
        }
    }

    bool open = false;
};

void LoadWorld(kxGameState& game)
{
    VisibilityFileChecked = false;
    game.loaded = false;
    game.stepIndex = 0;
    game.loaderCursor = 0;
    while (!game.IsLoaded())
    {
        game.LoadStep();
    }
}

// What the three frames share, made once for the program's run: the meshes a game state loads keep the
// device that read them, so every frame draws on the same one. The city is the load benchmark's with plain
// facades: subdivided 20 by 20 they cost llvmpipe some 0.8 million vertices a frame, which says nothing
// about culling.
struct CityFrameSetup
{
    CityFrameSetup()
    {
        WriteSkyAndProxy(files.folder);
        gTextureFactory->folders = {u"Textures"};
        gModelFactory->folders = {u"Models"};
        if (gTextureFactory->decoders.empty())
        {
            gTextureFactory->AddDecoder(std::make_unique<kxTextureFileDecoder>());
        }
        video = window.OpenVideo();
    }

    BenchWindow window;
    CityFolder files{1};
    std::unique_ptr<kxVideo> video;
    // The widened visibility file, compiled by the first frame that needs it.
    std::vector<std::uint8_t> compiled;
};

// Made once for the program's run and kept: what a game state loads stays cached with the device that read
// it, so the frames of both cities draw on this one.
CityFrameSetup& FrameSetup()
{
    static auto* setup = new CityFrameSetup();
    return *setup;
}

// The data sources and the city's folder, as a frame of a city finds its files.
void ServeCity(const std::filesystem::path& folder)
{
    kxFileSystem::RemoveAllSources();
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_DATA_DIR)));
    kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder.string())));
}

// The game's own camera: registered, and the view of the game and of its world.
void UseCamera(kxGameState& game, kxEntityCamera* camera)
{
    camera->mainView = true;
    game.entities->Add(camera);
    game.camera = camera;
    game.world.camera = camera;
}

// The benchmark's frames (cull, pre-render, the 32 layers, present), `afterFrame` after each; sets the counter
// "draw_calls" and returns the number of frames.
template <class AfterFrame> double RunFrames(benchmark::State& state, kxGameState& game, AfterFrame afterFrame)
{
    kxVideo& device = *gEngine->video;
    double draws = 0.0;
    for (auto _ : state)
    {
        device.BeginScene();
        game.Render();
        device.EndScene();
        device.Present();
        afterFrame();
        draws += device.statistics[kxStatDrawCalls];
    }
    const double frames = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["draw_calls"] = draws / frames;
    return frames;
}

// One frame of the generated city from the street camera on the headless GL device: the cull pass, the
// pre-render pass, the 32 layers and the present. Mode 0 with the city's ".KXV" (compiled once, 10 blocks
// along the shorter side), 1 without one (every occluder is tested), 2 with every object passing its test.
// Reports the share of the city's objects culled and the draw calls of a frame.
void BM_CityFrame800x600(benchmark::State& state)
{
    const auto mode = static_cast<CityFrameMode>(state.range(0));
    CityFrameSetup* setup = &FrameSetup();
    if (setup->video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    gEngine->video = std::move(setup->video);
    StepClock clock;
    platform::SetClockSource(&clock);
    gEngine->input = new ScriptedInput();
    const std::filesystem::path visibility = setup->files.folder / "Maps" / "World.KXV";
    std::filesystem::remove(visibility);
    {
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        LoadWorld(game);
        if (mode == kCompiledVisibility)
        {
            if (setup->compiled.empty())
            {
                const std::int32_t split = VisSplitCount;
                VisSplitCount = 10;
                game.world.visManager->Compile();
                VisSplitCount = split;
                kxMemoryOutputStream out;
                game.world.visManager->WriteVisibility(out, true);
                setup->compiled = out.Bytes();
            }
            SaveBytes(setup->compiled, platform::Utf16FromUtf8(visibility.string()));
            game.world.DiscardCity();
            game.entities->FlushDeletes();
            LoadWorld(game);
        }
        auto* sky = new kxSky(u"Skies\\Orange1");
        game.entities->Add(sky);
        game.world.sky = sky;
        auto* camera = new StreetCamera();
        camera->open = mode == kNothingCulled;
        UseCamera(game, camera);
        const double objects = static_cast<double>(game.world.worldRender->staticObjects.size() +
                                                   game.world.worldRender->dynamicObjects.size());
        double visible = 0.0;
        const double frames = RunFrames(
            state, game, [&] { visible += static_cast<double>(game.world.mainRenderSet.visible.size()); });
        state.counters["culled_share"] = 1.0 - visible / frames / objects;
        state.counters["tested"] = game.world.visManager->lastTested;
        state.counters["objects"] = objects;
    }
    setup->video = std::move(gEngine->video);
    delete gEngine->input;
    gEngine->input = nullptr;
    platform::SetClockSource(nullptr);
}
BENCHMARK(BM_CityFrame800x600)
    ->Arg(kCompiledVisibility)
    ->Arg(kNoVisibilityFile)
    ->Arg(kNothingCulled)
    ->ArgName("mode")
    ->Unit(benchmark::kMillisecond);

// The sample game folder served and the frames' device, clock and input in place while it lives; all put
// back when it goes.
class SampleCityScope
{
public:
    explicit SampleCityScope(CityFrameSetup& frames) : setup(frames)
    {
        ServeCity(VR_GAME_DIR);
        gEngine->video = std::move(setup.video);
        platform::SetClockSource(&clock);
        gEngine->input = new ScriptedInput();
    }
    ~SampleCityScope()
    {
        setup.video = std::move(gEngine->video);
        ServeCity(setup.files.folder);
        delete gEngine->input;
        gEngine->input = nullptr;
        platform::SetClockSource(nullptr);
    }
    SampleCityScope(const SampleCityScope&) = delete;
    SampleCityScope& operator=(const SampleCityScope&) = delete;

    // The sample city under its sky "Skies\Orange1".
    static void Load(kxGameState& game)
    {
        game.world.fileName = u"Maps\\World.KXW";
        LoadWorld(game);
        auto* sky = new kxSky(u"Skies\\Orange1");
        game.entities->Add(sky);
        game.world.sky = sky;
    }

private:
    CityFrameSetup& setup;
    StepClock clock;
};

// One frame of the sample game folder's city (its visibility file, the sky "Skies\Orange1") from the street
// beside the canal, looking across the water at the buildings beyond; argument 1 draws the water's mirror,
// 0 leaves reflections off. Reports whether the mirror was drawn and the draw calls of a frame.
void BM_WaterFrame(benchmark::State& state)
{
    CityFrameSetup& setup = FrameSetup();
    if (setup.video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    SampleCityScope scope(setup);
    WorldShadowsOption.value = static_cast<std::int32_t>(state.range(0));
    {
        kxGameState game;
        SampleCityScope::Load(game);
        // The test camera's view along the street (+z), turned right to face the canal and down a little.
        auto* camera = new kxEntityCamera();
        camera->mode = kxEntityCamera::kFreeFlight;
        camera->freePosition = Vec3{40.0f, 15.0f, 0.0f};
        camera->freeRotation.Rotate(UpAxis, 0.5f * kPi);
        camera->freeRotation.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, -0.3f);
        UseCamera(game, camera);
        double mirrored = 0.0;
        const double frames = RunFrames(state, game, [&] {
            mirrored += WaterFrameStamp == gEngine->frameNumber && state.range(0) != 0 ? 1.0 : 0.0;
        });
        state.counters["mirrored_share"] = mirrored / frames;
    }
    WorldShadowsOption.value = 1;
}
BENCHMARK(BM_WaterFrame)->Arg(1)->Arg(0)->ArgName("mirror")->Unit(benchmark::kMillisecond);

// One frame of the sample game folder's city from the start of its street (the sky "Skies\Orange1"), four
// coupes standing ahead with their headlights on, drawn by turns with the street lit by every car's beam and
// its shadows (the car-light setting 3) and with the setting off, the frame otherwise the same; the side
// that goes first changes every iteration, so a busy neighbour falls on both alike. Each frame is timed on
// the wall clock from before the cull to after the present, which waits for the rasteriser. Reports the
// medians of the lit and the unlit frames ("lit_ms", "unlit_ms"), the cost the lights add ("added_ms", lit
// minus unlit) and the draw calls of a lit frame; the benchmark's own time is the lit frame's.
void BM_CarLightCost(benchmark::State& state)
{
    CityFrameSetup& setup = FrameSetup();
    if (setup.video == nullptr)
    {
        state.SkipWithError("no GL device");
        return;
    }
    SampleCityScope scope(setup);
    const std::int32_t setting = CarLightsOption.value;
    LoadCarTypes(false);
    if (!CarTypes.empty())
    {
        kxGameState game;
        SampleCityScope::Load(game);
        // Behind the cars looking up the street (+z) at them and their beams (the free camera looks along -z
        // unturned).
        auto* camera = new kxEntityCamera();
        camera->mode = kxEntityCamera::kFreeFlight;
        camera->freePosition = Vec3{0.0f, 15.0f, -40.0f};
        camera->freeRotation.Rotate(UpAxis, kPi);
        camera->freeRotation.Rotate(Vec3{-1.0f, 0.0f, 0.0f}, -0.15f);
        UseCamera(game, camera);
        // Facing up the street (+z), side by side in two rows.
        const Quaternion ahead = Quaternion::FromAxisAngle(UpAxis, kPi);
        const Vec3 places[4] = {{-15.0f, -25.0f, 40.0f}, {15.0f, -25.0f, 40.0f}, {-15.0f, -25.0f, 110.0f},
                                {15.0f, -25.0f, 110.0f}};
        for (const Vec3& place : places)
        {
            auto* car = new kxCar(CarTypes.front().get(), 0);
            car->allowSpot = 1;
            car->Spawn(place, ahead, Vec3{}, 0);
            car->lightsOn = 1;
            float step = 1.0f / 75.0f;
            kxSend(car, kxUpdate, step);
        }
        kxVideo& device = *gEngine->video;
        double litDraws = 0.0;
        const auto frame = [&](bool lit) {
            CarLightsOption.value = lit ? 3 : 0;
            const auto start = std::chrono::steady_clock::now();
            device.BeginScene();
            game.Render();
            device.EndScene();
            device.Present();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            if (lit)
            {
                litDraws += device.statistics[kxStatDrawCalls];
            }
            return took.count();
        };
        // Untimed frames make the shadow map and fill the caches on both sides.
        for (int i = 0; i < 3; ++i)
        {
            frame(true);
            frame(false);
        }
        litDraws = 0.0;
        std::vector<double> lit;
        std::vector<double> unlit;
        bool litFirst = true;
        for (auto _ : state)
        {
            if (litFirst)
            {
                lit.push_back(frame(true));
                unlit.push_back(frame(false));
            }
            else
            {
                unlit.push_back(frame(false));
                lit.push_back(frame(true));
            }
            litFirst = !litFirst;
            state.SetIterationTime(lit.back() / 1000.0);
        }
        if (!lit.empty())
        {
            state.counters["lit_ms"] = alternate::Median(lit);
            state.counters["unlit_ms"] = alternate::Median(unlit);
            state.counters["added_ms"] = alternate::Median(lit) - alternate::Median(unlit);
            state.counters["draw_calls"] = litDraws / static_cast<double>(lit.size());
        }
    }
    else
    {
        state.SkipWithError("no car types in the sample game folder");
    }
    FreeCarTypes();
    CarLightsOption.value = setting;
}
BENCHMARK(BM_CarLightCost)->UseManualTime()->Unit(benchmark::kMillisecond);

// A car's geometry to knock dynamic objects loose with.
class Bumper : public kxEntity
{
    KX_DECLARE_TYPE(Bumper)

public:
    Bumper()
    {
        sphere.owner = this;
        sphere.SetCategoryBits(0x08);
    }

    kxCollisionSphere sphere{5.0f};
};

// Knocks dynamic objects loose until `count` hold a body (each may set its neighbours going too).
std::size_t KnockLoose(kxWorldRender& render, Bumper& bumper, std::size_t count)
{
    for (kxDynamicObject* object : render.dynamicObjects)
    {
        std::size_t moving = 0;
        for (const kxDynamicObject* active : ActiveDynamicObjects)
        {
            moving += active->body != nullptr ? 1 : 0;
        }
        if (moving >= count)
        {
            return moving;
        }
        if (object->body == nullptr && !object->hidden)
        {
            kxCollisionPayload collision{&object->collisionBox, &bumper.sphere, 1};
            kxSend(object, kxCollision, collision);
        }
    }
    return ActiveDynamicObjects.size();
}

// "LOADSCRIPT Autoload" in a test session on the generated city, on the recording null device, with 200
// dynamic objects knocked loose before each: the game reset (bodies back to the pool, the active list and
// the message groups emptied of the script's nodes), the script's nodes destroyed and read again, its root
// triggered.
void BM_ScriptReload(benchmark::State& state)
{
    CityFolder files{1};
    std::ifstream source(std::string(VR_DATA_DIR) + "/scripts/Autoload.txt");
    kxScript script;
    std::string error;
    if (!ParseScriptSource(
            std::string(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()), script,
            error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::filesystem::create_directories(files.folder / "Scripts");
    SaveBytes(WriteScript(script),
              platform::Utf16FromUtf8((files.folder / "Scripts" / "Autoload.kxScript").string()));
    StepClock clock;
    platform::SetClockSource(&clock);
    auto window = std::make_unique<FocusedWindow>();
    auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
    std::vector<kxTexture*> none;
    video->Open(window.get(), kxVideoMode{800, 600}, none);
    gEngine->video = std::move(video);
    gEngine->input = new ScriptedInput();
    const std::uint8_t testMode = TestMode;
    TestMode = 1;
    double knocked = 0.0;
    std::size_t entities = 0;
    {
        kxGameState game;
        game.world.fileName = u"Maps\\World.KXW";
        LoadWorld(game);
        auto* session = new kxScriptGame(u"Scripts\\Autoload.kxScript");
        game.gameMode = session;
        game.entities->Add(session);
        session->Prepare();
        session->Start();
        Bumper bumper;
        game.entities->Add(&bumper);
        for (auto _ : state)
        {
            state.PauseTiming();
            knocked += static_cast<double>(KnockLoose(*game.world.worldRender, bumper, 200));
            state.ResumeTiming();
            game.ExecuteCommand(u"LOADSCRIPT", u"Autoload");
            game.entities->FlushDeletes();
            if (!ActiveDynamicObjects.empty() || session->rootHandles.size() != 1)
            {
                state.SkipWithError("the reload left moving objects or lost its root");
                break;
            }
        }
        entities = game.entities->entities.size();
        game.entities->Remove(&bumper);
    }
    state.counters["knocked_loose"] =
        knocked / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["entities"] = static_cast<double>(entities);
    TestMode = testMode;
    delete gEngine->input;
    gEngine->input = nullptr;
    gEngine->video.reset();
    platform::SetClockSource(nullptr);
}
BENCHMARK(BM_ScriptReload)->Unit(benchmark::kMicrosecond);

} // namespace
