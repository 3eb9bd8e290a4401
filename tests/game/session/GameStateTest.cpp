#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

#include "GameFixture.h"
#include "engine/files/Language.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/LensFlare.h"
#include "game/mission/core/TriggerMessages.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/effects/particles/ParticleRenderer.h"
#include "game/session/Game.h"
#include "game/session/Reflection.h"
#include "game/session/Sky.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "support/LogCapture.h"
#include "support/TestEntityManager.h"

namespace
{

std::vector<std::string> Layers(int first, int count)
{
    std::vector<std::string> out;
    for (int i = first; i < first + count; ++i)
    {
        out.push_back("render " + std::to_string(i));
    }
    return out;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using GameStateTest = GameFixture;

// A node of the editor's registry: the marker passes it is asked to draw and the placements it is given.
class MarkerNode : public kxEntity
{
    KX_DECLARE_TYPE(MarkerNode)
    KX_DECLARE_HANDLERS(MarkerNode, kxEntity, kxOn<kxTriggerRender, &MarkerNode::OnMarker>,
                        kxOn<kxTriggerSendOrientation, &MarkerNode::OnPlacement>)

public:
    void OnMarker(const kxTriggerRenderPayload* payload)
    {
        EXPECT_EQ(payload->layerBit, static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(payload->layer)));
        layers.push_back(payload->layer);
    }
    void OnPlacement(const kxTriggerSendOrientationPayload* payload) { placements.push_back(*payload); }

    std::vector<std::int32_t> layers;
    std::vector<kxTriggerSendOrientationPayload> placements;
};

TEST_F(GameStateTest, ConstructionRegistersTheSharedObjectsFromIdentifier1000)
{
    EXPECT_EQ(GameState, game.get());
    EXPECT_EQ(GameWorld, &game->world);
    EXPECT_EQ(game->name, u"Game");
    EXPECT_TRUE(game->skipEngineInput);
    EXPECT_FALSE(game->IsLoaded());
    // Decal renderer, four makers, explosion maker, five halo groups, render utils, reflection, water,
    // sparks and the car shadow.
    ASSERT_EQ(game->entities->entities.size(), 16u);
    EXPECT_EQ(game->entities->entities.begin()->first, 1000);
    EXPECT_EQ(game->entities->entities.begin()->second,
              static_cast<kxMessageHandler*>(game->world.decalRenderer));
    EXPECT_EQ(game->firstGameEntityId, 1016);
    EXPECT_EQ(game->parameters->parent, &game->world);
    // Without test mode the game state has no commands of its own.
    EXPECT_TRUE(game->commands.empty());
    for (kxFont* font : GameFonts)
    {
        EXPECT_NE(font, nullptr);
    }
}

// What the game state made with the video device goes with it: the next game state, on the next device,
// finds no object of the last one (a reflection whose cube the first device freed, a particle renderer with
// its shaders), and the newest game state's objects stay when an older one goes.
TEST_F(GameStateTest, ItsSharedObjectsAndItsSkyGoWithIt)
{
    auto* sky = new kxSky(u"Skies\\None");
    game->entities->Add(sky);
    game->world.sky = sky;
    game.reset();
    EXPECT_EQ(CurrentReflection, nullptr);
    EXPECT_EQ(Sky, nullptr);
    for (const void* shared : std::initializer_list<const void*>{
             GameReflection, GameParticleRenderer, GameRenderUtils, GameWaterEffect, GameSparks, GameCarShadow,
             GameFireMaker, GameSmokeMaker, GameSparkMaker, GameBloodMaker, GameExplosionMaker, UnitBox, UnitSphere,
             GameViewRay, HaloGroups[0], kxParticleRenderer::current})
    {
        EXPECT_EQ(shared, nullptr);
    }

    auto older = std::make_unique<kxGameState>();
    game = std::make_unique<kxGameState>();
    kxReflection* newest = GameReflection;
    older.reset();
    EXPECT_EQ(GameReflection, newest);
    EXPECT_EQ(CurrentReflection, newest);
}

TEST_F(GameStateTest, BlurTargetsFollowTheOptionAndTheDevice)
{
    ASSERT_NE(game->blurSource, nullptr);
    ASSERT_NE(game->blurAccum, nullptr);
    EXPECT_EQ(game->blurSource->GetWidth(), 800.0f);
    game->OnDeviceLost(gEngine->video.get());
    EXPECT_EQ(game->blurSource, nullptr);
    EXPECT_EQ(game->blurAccum, nullptr);

    MotionBlurOption.value = 0;
    game->OnDeviceReset(gEngine->video.get());
    EXPECT_EQ(game->blurSource, nullptr);
    EXPECT_EQ(game->blurAccum, nullptr);
    // No targets: the blur never starts.
    game->SetMotionBlur(0.5f);
    EXPECT_EQ(game->blurFactor, 1.0f);
}

TEST_F(GameStateTest, NoBloodTextSwitchesTheBloodOff)
{
    game.reset();
    gEngine->languageTexts[666] = u"No blood";
    game = std::make_unique<kxGameState>();
    EXPECT_FALSE(BloodEnabled);
    gEngine->languageTexts[666] = u"Blood";
    game.reset();
    game = std::make_unique<kxGameState>();
    EXPECT_TRUE(BloodEnabled);
    gEngine->languageTexts.erase(666);
}

TEST_F(GameStateTest, SmoothingGrowsOnePerFrameToTenAndRestartsWhenLeft)
{
    gEngine->SetMLP(game.get(), true);
    EXPECT_EQ(game->alpha, 1.5f);
    const int expected[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10};
    for (const int smooth : expected)
    {
        // Uneven frames: the smoothing has something to do.
        Frame(smooth % 2 == 0 ? 0.01 : 0.03);
        EXPECT_EQ(gEngine->smoothFrames, smooth);
    }
    RecordingState menu(messages, "menu");
    gEngine->SetMLP(&menu, true);
    EXPECT_EQ(gEngine->smoothFrames, 1);
    gEngine->SetMLP(game.get(), true);
    Frame(0.01);
    EXPECT_EQ(gEngine->smoothFrames, 2);
}

TEST_F(GameStateTest, AFrameStepsTheWorldThenDrawsEveryLayer)
{
    game->blurFactor = 1.0f;
    kxGame* session = new kxGame();
    game->entities->Add(session);
    AddRecorder();
    gEngine->SetMLP(game.get(), true);

    // Two whole steps: each reads input, updates and finishes; then 32 layers, 0 first.
    WorldStepAccumulator = 0.0f;
    gEngine->frameTime = 2.0f / 75.0f;
    game->Update();
    game->Render();
    const std::vector<std::string> step = {"input", "update", "final"};
    EXPECT_EQ(messages, Concat(Concat(step, step), Layers(0, 32)));
}

TEST_F(GameStateTest, MotionBlurDrawsLayersBelowSixteenBlurredAndTheRestSharp)
{
    kxGame* session = new kxGame();
    game->entities->Add(session);
    AddRecorder();
    gEngine->SetMLP(game.get(), true);
    ASSERT_FALSE(game->MotionBlurActive());

    // Switching the blur on fills the accumulation target with layers 0 to 15 of the current view.
    game->SetMotionBlur(0.5f);
    EXPECT_EQ(game->blurFactor, 0.5f);
    EXPECT_TRUE(game->MotionBlurActive());
    EXPECT_EQ(messages, Layers(0, 16));

    // A frame: the world step, the blurred layers (update), then the sharp ones (render); 16 is in neither.
    messages.clear();
    WorldStepAccumulator = 0.0f;
    gEngine->frameTime = 1.0f / 75.0f;
    game->Update();
    game->Render();
    EXPECT_EQ(messages, Concat(Concat({"input", "update", "final"}, Layers(0, 16)), Layers(17, 15)));

    // Already below the limit: no second fill.
    messages.clear();
    game->SetMotionBlur(0.3f);
    EXPECT_TRUE(messages.empty());
    // Activation turns the blur off again.
    game->Activate();
    EXPECT_FALSE(game->MotionBlurActive());
}

TEST_F(GameStateTest, PauseAndStartScreenReplaceTheWorldStepByOneInputCall)
{
    game->entities->Add(new kxGame());
    AddRecorder();
    auto* screen = new FrameRecorder(messages);
    game->entities->Add(screen);
    gEngine->SetMLP(game.get(), true);
    gEngine->frameTime = 0.5f;

    game->paused = true;
    game->Update();
    EXPECT_EQ(game->pauseFade, 0.5f);
    // Input only: no update, no final update.
    EXPECT_EQ(messages, std::vector<std::string>({"input", "input"}));

    messages.clear();
    game->paused = false;
    game->startScreen = true;
    game->startScreenEntities = {screen->id, 99999};
    game->Update();
    EXPECT_EQ(game->pauseFade, 0.0f);
    EXPECT_EQ(game->startScreenFade, 0.5f);
    // Input to both recorders, then kxUpdate to the listed screen; the unknown identifier is skipped.
    EXPECT_EQ(messages, std::vector<std::string>({"input", "input", "update"}));

    input->pressed = {57};
    game->Update();
    EXPECT_FALSE(game->startScreen);
    EXPECT_TRUE(game->startScreenEntities.empty());
}

TEST_F(GameStateTest, PauseKeyWorksOnlyWithoutANetworkClient)
{
    input->pressed = {197};
    game->HandleInput();
    EXPECT_TRUE(game->paused);
    game->HandleInput();
    EXPECT_FALSE(game->paused);
    game->netClient = new kxNetClient();
    game->HandleInput();
    EXPECT_FALSE(game->paused);
    delete game->netClient;
    game->netClient = nullptr;
}

TEST_F(GameStateTest, LoadStepRepeatsAStepUntilItReturnsExactlyOne)
{
    std::vector<std::pair<int, std::int32_t>> calls;
    // Step 2 needs three calls and counts its cursor; every other step finishes at once.
    game->steps.clear();
    for (int i = 0; i < 9; ++i)
    {
        game->steps.push_back(
            [i, &calls](kxWorld&, std::int32_t& cursor)
            {
                calls.emplace_back(i, cursor);
                if (i != 2)
                {
                    return 1.0f;
                }
                ++cursor;
                // Nearly one is not one.
                return cursor == 1 ? 0.5f : cursor == 2 ? 0.99999994f : 1.0f;
            });
    }
    std::vector<float> results;
    while (!game->IsLoaded())
    {
        results.push_back(game->LoadStep());
        ASSERT_LT(results.size(), 20u);
    }
    EXPECT_NE(GameLensFlare, nullptr);
    const std::vector<std::pair<int, std::int32_t>> expectedCalls = {
        {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}};
    EXPECT_EQ(calls, expectedCalls);
    ASSERT_EQ(results.size(), 12u);
    EXPECT_FLOAT_EQ(results[0], 1.0f / 9.0f);
    EXPECT_FLOAT_EQ(results[2], 2.5f / 9.0f);
    EXPECT_FLOAT_EQ(results[4], 3.0f / 9.0f);
    EXPECT_FLOAT_EQ(results[10], 1.0f);
    // The call after the ninth step.
    EXPECT_EQ(results[11], 1.0f);

    // A later game finds the world loaded at once.
    game->loaded = false;
    EXPECT_EQ(game->LoadStep(), 1.0f);
    EXPECT_TRUE(game->IsLoaded());
    EXPECT_EQ(calls.size(), expectedCalls.size());
}

TEST_F(GameStateTest, ResetWorldEndsTheSessionAndTheCamera)
{
    kxGame* session = new kxGame();
    game->gameMode = session;
    game->entities->Add(session);
    kxEntityCamera* camera = game->camera;
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(game->world.camera, camera);
    EXPECT_TRUE(camera->mainView);

    auto* player = new kxRushCreatePlayerParameter();
    game->entities->Add(player);
    const std::int32_t playerId = player->id;
    ScriptParameters = {playerId};
    game->EndGame(); // deletes the player parameter
    EXPECT_EQ(game->camera, nullptr);
    EXPECT_EQ(game->gameMode, nullptr);
    EXPECT_EQ(game->entities->FindEntity(playerId), nullptr);
    EXPECT_TRUE(ScriptParameters.empty());
    // The shared objects stay.
    EXPECT_EQ(game->entities->entities.size(), 16u);
}

TEST_F(GameStateTest, TheFoldersBelowSeeTheRegistryAndFontsOnlyWhileTheGameStateLives)
{
    EXPECT_EQ(GameEntities, game->entities);
    EXPECT_EQ(GameFonts[kPauseFont], game->fonts[kPauseFont].get());
    game.reset();
    EXPECT_EQ(GameEntities, nullptr);
    for (kxFont* font : GameFonts)
    {
        EXPECT_EQ(font, nullptr);
    }
}

// The script parameters' handles name entities of this game; a next game of the process numbers its own
// from the same values, so they go with the game (a match's players would otherwise be built twice).
TEST_F(GameStateTest, TheScriptParametersGoWithTheGame)
{
    auto* racer = new kxRushCreatePlayerParameter();
    AddScriptParameter(*game->entities, racer);
    ASSERT_EQ(ScriptParameters.size(), 1u);
    game.reset();
    EXPECT_TRUE(ScriptParameters.empty());
    game = std::make_unique<kxGameState>();
}

TEST_F(GameStateTest, NetworkRoleFunctions)
{
    struct Case
    {
        bool client;
        bool server;
        bool network;
        bool host;
        bool local;
    };
    const Case cases[] = {
        {false, false, false, false, true},
        {true, false, true, false, false},
        {true, true, true, true, true},
    };
    kxClientNode client;
    kxServerNode server;
    for (const Case& c : cases)
    {
        game->clientNode = c.client ? &client : nullptr;
        game->serverNode = c.server ? &server : nullptr;
        EXPECT_EQ(IsNetworkGame(), c.network);
        EXPECT_EQ(IsHost(), c.host);
        EXPECT_EQ(IsLocalAuthority(), c.local);
    }
    game->clientNode = nullptr;
    game->serverNode = nullptr;
}

// The mouse turns the camera's own record in modes 10 and 11, ten times slower while the camera is being
// edited, and stops short of looking more than a little down or over the top.
TEST_F(GameStateTest, MouseLookInTheCamerasOwnModesKeepsAboveTheLimits)
{
    auto* session = new kxGame();
    game->entities->Add(session);
    game->gameMode = session;
    kxEntityCamera& camera = *game->camera;
    const auto axis = [&](const Vec3& v) { return v.TransformNormal(camera.camMode.rotation.ToMatrix()); };

    struct Turn
    {
        bool camEdit;
        float angle;
    } turns[] = {{false, 0.175f}, {true, 0.0175f}};
    for (const Turn& t : turns)
    {
        CamEditMode = t.camEdit;
        camera.mode = 10;
        camera.camMode.rotation = IdentityQuaternion;
        input->mouseMotion = Vec3{10.0f, 0.0f, 0.0f};
        game->HandleInput();
        EXPECT_NEAR(std::fabs(axis(ZAxis).x), std::sin(t.angle), 1e-4f) << "camera edit " << t.camEdit;
        EXPECT_NEAR(axis(ZAxis).y, 0.0f, 1e-5f);
    }
    CamEditMode = false;

    for (const std::int32_t mode : {10, 11})
    {
        std::vector<float> ends;
        for (const float sign : {1.0f, -1.0f})
        {
            camera.mode = mode;
            camera.camMode.rotation = IdentityQuaternion;
            input->mouseMotion = Vec3{0.0f, 5.0f * sign, 0.0f};
            for (int frame = 0; frame < 40; ++frame)
            {
                game->HandleInput();
                ASSERT_GE(axis(ZAxis).y, -0.1f) << "mode " << mode;
                ASSERT_GE(axis(UpAxis).y, 0.0f) << "mode " << mode;
            }
            ends.push_back(axis(ZAxis).y);
        }
        std::sort(ends.begin(), ends.end());
        // Down to one step above -0.1; up to nearly straight up.
        EXPECT_LT(ends[0], -0.08f) << "mode " << mode;
        EXPECT_GT(ends[1], 0.99f) << "mode " << mode;
    }
    input->mouseMotion = Vec3{};
}

class TestModeGameStateTest : public GameFixture
{
protected:
    TestModeGameStateTest() { testMode = 1; }
};

TEST_F(TestModeGameStateTest, TestModeRegistersTheDebugCommands)
{
    // The stand-in command set has only the editor's, when the editor is built in.
    EXPECT_EQ(game->commands.count(u"MISSIONEDITOR"), EditorHooks.missionEditorCommand != nullptr ? 1u : 0u);
}

TEST_F(TestModeGameStateTest, FreeFlightMovesTheCameraAndChangesItsFieldOfView)
{
    game->entities->Add(new kxGame());
    kxEntityCamera& camera = *game->camera;
    camera.mode = kxEntityCamera::kFreeFlight;
    const float fov = camera.fov;
    LogCapture log;
    gEngine->frameTime = 0.1f;
    // W forward (against the rotation's third column) at 75 units a second; keypad + narrows the view.
    input->held = {17, 78};
    game->HandleInput();
    EXPECT_FLOAT_EQ(camera.freePosition.z, -7.5f);
    EXPECT_FLOAT_EQ(camera.fov, fov - 0.05f);
    EXPECT_TRUE(log.Has(u"FOV = "));
    // Left Shift speeds it up 25 times.
    input->held = {17, 42};
    game->HandleInput();
    EXPECT_FLOAT_EQ(camera.freePosition.z, -7.5f - 187.5f);
    // F1 leaves free flight.
    input->held = {59};
    game->HandleInput();
    EXPECT_EQ(camera.mode, 0);
}

// In test mode the keypad, Page Up and Down edit the record's eye offset, or with Shift its look-at offset;
// keypad + narrows the view and keeps the angle as the record's first, or with Insert its second, value.
TEST_F(TestModeGameStateTest, KeysEditTheCameraModeRecord)
{
    auto* session = new kxGame();
    game->entities->Add(session);
    game->gameMode = session;
    kxEntityCamera& camera = *game->camera;
    camera.mode = 10;
    gEngine->frameTime = 0.1f;
    struct Case
    {
        std::set<int> held;
        Vec3 eye;
        Vec3 lookAt;
        bool narrowsHigh;
        bool narrowsLow;
    } cases[] = {
        {{kxKey::Pad6, kxKey::PageUp, kxKey::Pad8}, {1.0f, 1.0f, 1.0f}, {}, false, false},
        {{kxKey::Pad4, kxKey::PageDown, kxKey::Pad2}, {-1.0f, -1.0f, -1.0f}, {}, false, false},
        {{kxKey::LeftShift, kxKey::Pad6}, {}, {1.0f, 0.0f, 0.0f}, false, false},
        {{kxKey::RightShift, kxKey::PageUp}, {}, {0.0f, 1.0f, 0.0f}, false, false},
        {{kxKey::PadPlus}, {}, {}, false, true},
        {{kxKey::PadPlus, kxKey::Insert}, {}, {}, true, false},
    };
    for (const Case& c : cases)
    {
        camera.camMode = kxCamMode{};
        camera.SetFov(1.0f);
        input->held = c.held;
        game->HandleInput();
        const kxCamMode& record = camera.camMode;
        EXPECT_NEAR((record.eyeOffset - c.eye).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR((record.lookAtOffset - c.lookAt).Length(), 0.0f, 1e-5f);
        const float narrowed = (1.0f - 0.05f) * 180.0f / kPi;
        EXPECT_NEAR(record.fovHigh, c.narrowsHigh ? narrowed : 75.0f, 1e-3f);
        EXPECT_NEAR(record.fovLow, c.narrowsLow ? narrowed : 75.0f, 1e-3f);
    }
    input->held.clear();
}

TEST_F(TestModeGameStateTest, KeyFortyFivePutsTheMainCameraInFreeFlight)
{
    game->entities->Add(new kxGame());
    ASSERT_NE(game->camera, nullptr);
    input->held = {45};
    game->HandleInput();
    EXPECT_EQ(game->camera->mode, kxEntityCamera::kFreeFlight);
}

TEST_F(TestModeGameStateTest, MapViewStartsFromTheWorldBoxInEverySession)
{
    struct Case
    {
        Box box;
        Vec3 corner;
        float width;
    };
    // Two sessions in two cities: each map view starts at its own city's lower corner, zoomed to its size.
    const Case cases[] = {
        {Box{Vec3{100.0f, 0.0f, 200.0f}, Vec3{50.0f, 10.0f, 80.0f}}, Vec3{50.0f, -10.0f, 120.0f}, 320.0f},
        {Box{Vec3{0.0f, 0.0f, 0.0f}, Vec3{30.0f, 10.0f, 20.0f}}, Vec3{-30.0f, -10.0f, -20.0f}, 120.0f}};
    for (const Case& c : cases)
    {
        game->world.worldBox = c.box;
        game->entities->Add(new kxGame());
        game->camera->mode = kxEntityCamera::kMapView;
        game->HandleInput();
        const Vec3& eye = game->camera->Position();
        EXPECT_FLOAT_EQ(eye.x, c.corner.x);
        EXPECT_FLOAT_EQ(eye.y, c.corner.y);
        EXPECT_FLOAT_EQ(eye.z, c.corner.z);
        EXPECT_FLOAT_EQ(game->camera->orthoWidth, c.width);
    }
}

} // namespace

// The editor's registry and selection reach the game through its hooks: while the node markers are shown, a
// frame asks every node of the registry for its marker in each of the 32 passes, and the placing key hands
// the free camera's place to the selected nodes, flagged while Insert is held.
TEST_F(TestModeGameStateTest, TheEditorsNodesAreDrawnAndPlacedThroughItsHooks)
{
    TestEntityManager registry(3);
    kxEntityManager* registryPointer = &registry;
    auto* node = new MarkerNode();
    registry.Add(node);
    const std::vector<std::int32_t> selected{node->id};
    EditorHooks.nodeRegistry = &registryPointer;
    EditorHooks.selectedNodes = &selected;
    game->entities->Add(new kxGame());
    ASSERT_NE(game->camera, nullptr);
    game->camera->mode = kxEntityCamera::kFreeFlight;
    game->camera->freePosition = Vec3{1.0f, 2.0f, 3.0f};

    input->held = {kxKey::Equals};
    game->Render();
    game->HandleInput();
    EXPECT_TRUE(node->layers.empty());
    EXPECT_TRUE(node->placements.empty());

    ShowNodeMarkers = true;
    game->Render();
    game->HandleInput();
    input->held = {kxKey::Equals, kxKey::Insert};
    game->HandleInput();
    ShowNodeMarkers = false;
    EditorHooks.nodeRegistry = nullptr;
    EditorHooks.selectedNodes = nullptr;

    ASSERT_EQ(node->layers.size(), 32u);
    EXPECT_EQ(node->layers.front(), 0);
    EXPECT_EQ(node->layers.back(), 31);
    ASSERT_EQ(node->placements.size(), 2u);
    EXPECT_FLOAT_EQ(node->placements[0].position.x, 1.0f);
    EXPECT_EQ(node->placements[0].flag, 0);
    EXPECT_EQ(node->placements[1].flag, 1);
    registry.Delete(node);
}
