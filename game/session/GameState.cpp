// The game state's construction, ownership and lifecycle; its frame is in GameStateFrame.cpp.
#include "game/session/GameState.h"

#include "engine/core/EngineMessages.h"
#include "engine/core/Log.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/render/Font.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/common/GameMessages.h"
#include "game/effects/CarShadow.h"
#include "game/effects/EffectObjects.h"
#include "game/effects/LensFlare.h"
#include "game/effects/ViewRay.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/marks/Sparks.h"
#include "game/effects/particles/ExplosionMaker.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/particles/ParticleRenderer.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/core/TriggerMessages.h"
#include "game/session/GameCommands.h"
#include "game/session/CarLink.h"
#include "game/session/MissionLink.h"
#include "game/session/ProgramEntry.h"
#include "game/session/Reflection.h"
#include "game/session/RenderUtils.h"
#include "game/session/Sky.h"
#include "game/session/VisManager.h"
#include "game/session/WaterEffect.h"
#include "game/vehicles/cartypes/EntityCamera.h"

// The constructor sets both globals and the destructor clears them only while they still name its
// own state, so with two states alive they belong to the newer one.
kxGameState* GameState = nullptr;
kxWorld* GameWorld = nullptr;

bool LightEditMode = false;
bool FlareEditMode = false;
// Counted from 0, one less than the number typed for SETLIGHT.
std::int32_t SelectedLight = 0;
bool VisBlockDebug = false;
bool ShowNodeMarkers = false;

// The shared objects from here to GameLensFlare exist for the span of a game state.
// ReleaseSharedObjects frees them and sets each pointer back to null, so code that may run outside
// a game has to test them.
kxMeshInstance* UnitBox = nullptr;
kxMeshInstance* UnitSphere = nullptr;
FireMaker* GameFireMaker = nullptr;
SmokeMaker* GameSmokeMaker = nullptr;
SparkMaker* GameSparkMaker = nullptr;
BloodMaker* GameBloodMaker = nullptr;
kxExplosionMaker* GameExplosionMaker = nullptr;
kxParticleGroupImpl* HaloGroups[kHaloGroupCount] = {};
kxParticleRenderer* GameParticleRenderer = nullptr;
kxRenderUtils* GameRenderUtils = nullptr;
kxReflection* GameReflection = nullptr;
kxWaterEffect* GameWaterEffect = nullptr;
kxSparks* GameSparks = nullptr;
kxCarShadow* GameCarShadow = nullptr;
kxLensFlare* GameLensFlare = nullptr;
// Borrowed pointers: the game state's own font array holds the fonts, and these entries must not
// outlive it.
kxFont* GameFonts[kGameFontCount] = {};

namespace
{

constexpr std::int32_t kBloodTextKey = 666;
constexpr std::int32_t kFaceAText = 555662;
constexpr std::int32_t kFaceBText = 555661;
// The big font carries the digits and the characters of the best-grade delivery caption.
constexpr std::int32_t kBigCaptionText = 99105;
constexpr std::int32_t kFirstEntityId = 1000;

const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

const std::u16string& Text(std::int32_t key)
{
    return *gEngine->language.GetText(key);
}

void CreateFonts(kxGameState& state)
{
    struct FontRow
    {
        std::int32_t face;
        std::int32_t size;
        bool bold;
        float blur;
        float outline;
        // Handed to CreateWithRanges to choose the characters. The row at index 9 does not use it,
        // hence its 0.
        std::int32_t setFlags;
    };
    // Row 10 (index 9) is made for its own characters below.
    const FontRow rows[kGameFontCount] = {
        {kFaceAText, 18, false, 0.0f, 0.0f, 31}, {kFaceAText, 10, false, 0.0f, 0.0f, 31},
        {kFaceAText, 14, false, 0.0f, 0.0f, 31}, {kFaceBText, 22, false, 0.0f, 3.0f, 4},
        {kFaceBText, 10, false, 0.0f, 2.0f, 31}, {kFaceBText, 9, false, 0.0f, 2.0f, 31},
        {kFaceBText, 27, false, 0.0f, 4.0f, 31}, {kFaceBText, 19, false, 0.0f, 3.0f, 31},
        {kFaceBText, 45, true, 0.0f, 5.0f, 31},  {kFaceBText, 100, true, 0.0f, 10.0f, 0},
        {kFaceAText, 8, true, 0.25f, 2.0f, 31},  {kFaceAText, 10, true, 0.5f, 2.0f, 31},
        {kFaceAText, 12, true, 0.25f, 2.0f, 31}, {kFaceAText, 15, true, 1.0f, 3.0f, 31},
        {kFaceAText, 20, true, 1.0f, 4.0f, 31},
    };
    for (int i = 0; i < kGameFontCount; ++i)
    {
        const FontRow& r = rows[i];
        if (i == 9)
        {
            // The caption is read from the current language, so the set of characters follows the
            // translation. Text outside this set has no place in this font.
            const std::u16string characters = u"0123456789" + Text(kBigCaptionText);
            state.fonts[i] = kxTrueTypeFont::Create(gEngine->video.get(), characters, Text(r.face), r.size, r.bold,
                                                    r.blur, r.outline, kWhite, kBlack);
        }
        else
        {
            state.fonts[i] = kxTrueTypeFont::CreateWithRanges(
                gEngine->video.get(), r.setFlags, Text(r.face), r.size, r.bold, r.blur, r.outline, kWhite, kBlack);
        }
        // state.fonts keeps ownership; the global entry is only a shortcut to the same font.
        GameFonts[i] = state.fonts[i].get();
    }
}

// The shared objects every game object uses, in their order of creation.
void CreateSharedObjects(kxGameState& state)
{
    kxWorld& world = state.world;
    kxEntityManager& entities = *state.entities;
    // There are two kinds of ownership here. Objects given to entities.Add are released through
    // the entity manager, while UnitBox, UnitSphere, the particle renderer and the view ray are
    // never added and are deleted directly. Whatever is added to this function needs the matching
    // release in ReleaseSharedObjects.
    UnitBox = new kxMeshInstance(u"Models\\UnitBox.KXM", u"");
    UnitBox->SetParent(&world);
    UnitSphere = new kxMeshInstance(u"Models\\UnitSphere.KXM", u"");
    UnitSphere->SetParent(&world);
    // Kept in the world and not in a global, so each game state has its own and can release it
    // whether or not it is the newest.
    world.decalRenderer = new kxDecalRenderer();
    entities.Add(world.decalRenderer);
    world.decalRenderer->SetParent(&world);
    GameFireMaker = new FireMaker();
    entities.Add(GameFireMaker);
    GameSmokeMaker = new SmokeMaker(u"Smoke.KXT");
    entities.Add(GameSmokeMaker);
    GameSparkMaker = new SparkMaker(u"spark.kxt");
    entities.Add(GameSparkMaker);
    GameBloodMaker = new BloodMaker();
    entities.Add(GameBloodMaker);
    GameExplosionMaker = new kxExplosionMaker();
    entities.Add(GameExplosionMaker);
    kxExplosionMaker::LoadKinds();
    const char16_t* haloTextures[kHaloGroupCount] = {u"Halo02.KXT", u"halo_copred.KXT", u"halo_copblue.KXT",
                                                     u"Halo01.KXT", u"StreetHalo.KXT"};
    for (int i = 0; i < kHaloGroupCount; ++i)
    {
        // Without a video device the groups are still made, with a null texture, so HaloGroups has
        // no empty entries once this loop is done.
        kxTexture* texture =
            gEngine->video != nullptr ? gEngine->video->GetTexture(haloTextures[i]) : nullptr;
        HaloGroups[i] = new kxParticleGroupImpl(texture, kxParticle::kAdditive);
        entities.Add(HaloGroups[i]);
    }
    GameParticleRenderer = new kxParticleRenderer();
    GameParticleRenderer->SetParent(&world);
    GameRenderUtils = new kxRenderUtils(&world);
    entities.Add(GameRenderUtils);
    GameReflection = new kxReflection(&world);
    entities.Add(GameReflection);
    GameWaterEffect = new kxWaterEffect(&world);
    entities.Add(GameWaterEffect);
    GameSparks = new kxSparks(&world);
    entities.Add(GameSparks);
    GameViewRay = new kxViewRay();
}

// What CreateSharedObjects and the first loader step made goes with the game state, in the reverse order:
// the objects hold textures, effects and render targets of its video device, which a later game state on
// another device must not meet. The globals are the newest game state's: an older one that is still
// around when it goes leaves them alone.
void ReleaseSharedObjects(kxGameState& state)
{
    kxEntityManager& entities = *state.entities;
    // Takes the pointer by reference, so the global or member is null as soon as its object is
    // handed over for deletion. Null pointers are skipped, which covers objects that were never
    // made.
    const auto release = [&entities](auto*& entity) {
        if (entity != nullptr)
        {
            entities.Delete(entity);
            entity = nullptr;
        }
    };
    release(state.world.decalRenderer);
    // The decal renderer is this state's own and has already been released above; everything after
    // this test lives in globals. The flush is needed on this path too, or that one deletion would
    // stay pending.
    if (GameState != &state)
    {
        entities.FlushDeletes();
        return;
    }
    release(GameCarShadow);
    release(GameLensFlare);
    delete GameViewRay;
    GameViewRay = nullptr;
    release(GameSparks);
    release(GameWaterEffect);
    release(GameReflection);
    release(GameRenderUtils);
    delete GameParticleRenderer;
    GameParticleRenderer = nullptr;
    for (kxParticleGroupImpl*& group : HaloGroups)
    {
        release(group);
    }
    release(GameExplosionMaker);
    release(GameBloodMaker);
    release(GameSparkMaker);
    release(GameSmokeMaker);
    release(GameFireMaker);
    delete UnitSphere;
    UnitSphere = nullptr;
    delete UnitBox;
    UnitBox = nullptr;
    entities.FlushDeletes();
}

} // namespace

// Builds everything a game needs before its world is loaded. The entity manager has to exist
// before the listeners, the installed mission and car parts and the shared objects, which all use
// it. No world is loaded here: the loader steps are only listed, and loaded stays false.
kxGameState::kxGameState()
{
    GameWorld = &world;
    // A new game steps its world from the start, whatever the last one's pause key left.
    WorldStepPaused = false;
    WorldStepAccumulator = 0.0f;
    timeScale = 1.0f;
    // Each group takes a single message type. They are filled here and become listeners further
    // down, once the entity manager exists.
    inputGroup.AddMessageType(kxUserInput.Id());
    updateGroup.AddMessageType(kxUpdate.Id());
    finalUpdateGroup.AddMessageType(kxFinalUpdate.Id());
    KX_RECORD_ID_NAME(kxUserInput);
    KX_RECORD_ID_NAME(kxUpdate);
    KX_RECORD_ID_NAME(kxFinalUpdate);
    // The game calls the engine's input handling itself, once per world step.
    skipEngineInput = true;
    if (gEngine->video != nullptr)
    {
        gEngine->video->AddDeviceListener(&deviceListener);
        // The device may be open already, so the blur targets are made by a direct call and do not
        // wait for its next reset.
        OnDeviceReset(gEngine->video.get());
    }
    GameState = this;
    // Blood is decided by the language data: only the exact text "No blood" under this key turns
    // it off.
    BloodEnabled = Text(kBloodTextKey) != u"No blood";
    name = u"Game";
    loaded = false;
    gameMode = nullptr;

    // The entity manager is a server node in every game, also when no server runs; netServer is a
    // separate object and starts as null.
    entities = new kxServerNode();
    GameEntities = entities;
    InstallMissionGame(*this);
    InstallCarGame(*this);
    // Set before the shared objects are added, so that their ids start at 1000.
    entities->nextId = kFirstEntityId;
    entities->AddListener(&inputGroup);
    entities->AddListener(&updateGroup);
    entities->AddListener(&finalUpdateGroup);
    entities->AddListener(world.visManager.get());
    GamePhysics = &world.physics;
    GameWorldParameters = &world;

    camera = nullptr;
    if (TestMode != 0)
    {
        AddGameCommands(*this);
    }

    // The order of this list is the order of loading, beginning at stepIndex 0. Each step gets a
    // counter by reference, which lets it carry its progress from one call to the next.
    steps = {
        [](kxWorld& w, std::int32_t& c) { return w.LoadHeader(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadCollisionMesh(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadPathGraphs(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadRenderGeometry(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadMaterials(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadModels(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadStaticObjects(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadDynamicObjects(c); },
        [](kxWorld& w, std::int32_t& c) { return w.LoadMarkers(c); },
    };
    stepIndex = 0;
    netClient = nullptr;
    netServer = nullptr;

    CreateSharedObjects(*this);
    CreateFonts(*this);

    paused = false;
    startScreen = false;
    pauseFade = 0.0f;
    startScreenFade = 0.0f;

    parameters = new kxParameterSet();
    parameters->SetParent(&world);
    GameParameters = parameters;
    parameterParent = &world;
    // Made after the shared objects, and so the first to go in ReleaseSharedObjects.
    GameCarShadow = new kxCarShadow();
    GameCarShadow->SetParent(&world);
    entities->Add(GameCarShadow);

    // Ids below this one belong to the shared objects made above, which last as long as the state;
    // entities added from now on are numbered from here.
    firstGameEntityId = entities->nextId;
}

// The order follows who uses whom: the city goes before the physics it points into, and the shared
// objects, the installed parts and the script parameters go while the entity manager still exists.
// The manager is deleted after them. The world and the fonts are members, so they are destroyed
// only after this body has run.
kxGameState::~kxGameState()
{
    if (gEngine->video != nullptr)
    {
        // Otherwise the device would go on calling a listener inside a destroyed state.
        gEngine->video->RemoveDeviceListener(&deviceListener);
    }
    DeleteBlurTargets();
    // The city's entities hold geometries of the world's physics, which goes with the world.
    world.DiscardCity();
    // The sky's dome and shaders are the video device's.
    if (world.sky != nullptr)
    {
        world.sky->Delete();
        world.sky = nullptr;
    }
    ReleaseSharedObjects(*this);
    EmptyGamePools();
    // Entities still registered forget the registry.
    if (GameEntities == entities)
    {
        GameEntities = nullptr;
    }
    // These globals are cleared only if they point into this state's world; a newer state that has
    // set them to its own keeps them.
    if (GamePhysics == &world.physics)
    {
        GamePhysics = nullptr;
        GameWorldParameters = nullptr;
        GameParameters = nullptr;
    }
    RemoveMissionGame(*this);
    RemoveCarGame(*this);
    // The parameters' handles name this game's entities; a next game in the process numbers its own anew.
    if (entities != nullptr)
    {
        ClearScriptParameters(*entities);
    }
    delete entities;
    entities = nullptr;
    // The same rule for a newer state applies here. The fonts are freed right after this body, so
    // their global entries must be null by then.
    if (GameState == this)
    {
        GameState = nullptr;
        GameWorld = nullptr;
        for (kxFont*& font : GameFonts)
        {
            font = nullptr;
        }
    }
}

void kxGameState::Activate()
{
    // The hook is optional; without it the display mode stays as it is.
    if (FrontEndHooks.switchToGameDisplay != nullptr)
    {
        FrontEndHooks.switchToGameDisplay();
    }
    alpha = 1.5f;
    blurFactor = 1.0f;
}

void kxGameState::Deactivate()
{
    // At the end of the run the device is released next: reopening it in the menu's mode would rebuild
    // every render target only to free it.
    if (FrontEndHooks.switchToMenuDisplay != nullptr && gEngine->Running())
    {
        FrontEndHooks.switchToMenuDisplay();
    }
    gEngine->smoothFrames = 1;
}

// Empties the world of its session but keeps the game state, its entity manager and the shared
// objects, so another game can follow in the same state.
void kxGameState::ResetWorld()
{
    if (entities == nullptr)
    {
        return;
    }
    // Flag 0 makes the session delete itself; 1 would start a new game within it.
    std::uint8_t flag = 0;
    KX_RECORD_ID_NAME(kxGameReset);
    entities->Broadcast(kxGameReset, flag);
    std::uint8_t unused = 0;
    KX_RECORD_ID_NAME(kxTriggerDestroy);
    entities->Broadcast(kxTriggerDestroy, unused);
    if (camera != nullptr)
    {
        camera->Delete();
        // Set to null at once, because users of the camera, such as the console commands, test
        // this pointer before they use it.
        camera = nullptr;
    }
    // Carries out the deletions asked for by the broadcasts and for the camera, so none is left
    // pending when the caller goes on.
    entities->FlushDeletes();
}

// The world is reset first, while the network objects still exist. Then the client disconnects
// before the server stops, so a host leaves its own game before that game closes.
void kxGameState::EndGame()
{
    if (FrontEndHooks.setResumeItemEnabled != nullptr)
    {
        FrontEndHooks.setResumeItemEnabled(false);
    }
    ResetWorld();
    if (netClient != nullptr)
    {
        netClient->Disconnect();
        delete netClient;
        netClient = nullptr;
        ReleaseNetworkNode(clientNode, entities);
        // IsNetworkGame and IsLocalAuthority go by this pointer, so clearing it makes the state
        // count as a local game again.
        clientNode = nullptr;
    }
    if (netServer != nullptr)
    {
        netServer->Stop();
        delete netServer;
        netServer = nullptr;
        ReleaseNetworkNode(serverNode, entities);
        serverNode = nullptr;
    }
    registeredWithService = 0;
    ClearScriptParameters(*entities);
}

// May be called at any time and more than once: deleting null does nothing, and both pointers are
// null afterwards.
void kxGameState::DeleteBlurTargets()
{
    delete blurSource;
    blurSource = nullptr;
    delete blurAccum;
    blurAccum = nullptr;
}

void kxGameState::OnDeviceLost(kxVideo*)
{
    DeleteBlurTargets();
}

void kxGameState::OnDeviceReset(kxVideo* video)
{
    // With motion blur switched off no targets are made, so blurSource and blurAccum can be null
    // even with a working device.
    if (MotionBlurOption.value == 0 || video == nullptr)
    {
        return;
    }
    // A reset without a loss before it would otherwise leak the old targets.
    DeleteBlurTargets();
    kxTextureDesc desc;
    desc.kind = kxTexture2D;
    desc.renderTarget = true;
    // Both targets have the size of the screen: a 1280 by 720 device gets two textures of 1280 by
    // 720, each with a single level.
    desc.imageWidth = desc.width = video->width;
    desc.imageHeight = desc.height = video->height;
    desc.levels = 1;
    blurSource = video->CreateTexture(desc);
    blurAccum = video->CreateTexture(desc);
}

// Goes by the client node alone, so a state that has only a server node does not count.
bool IsNetworkGame()
{
    return GameState != nullptr && GameState->clientNode != nullptr;
}

bool IsHost()
{
    return GameState != nullptr && GameState->serverNode != nullptr;
}

// False in one case only: a client node without a server node, which is a player who joined
// another machine's game. With no game state, in a local game and on the host it is true.
bool IsLocalAuthority()
{
    return GameState == nullptr || GameState->clientNode == nullptr || GameState->serverNode != nullptr;
}
