#pragma once
// The engine state "Game" in which the city is loaded and played: one object for the whole run, created by
// the front end before the main menu exists. It owns the game's entity registry with its three per-frame
// message groups, the world, the loader steps, the network end points of a multiplayer session, the camera
// entity, the motion-blur targets and the effect objects and fonts that every later game object uses.
//
// Each frame while it is current: Update runs the network pumps and the world's fixed steps (each step
// calls the engine's input handling, which lands in HandleInput), Render draws the world in 32 layers
// (layers 0 to 15 through the blur while the motion blur is on) and then the overlay.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EntityManager.h"
#include "engine/core/MLP.h"
#include "engine/render/Video.h"
#include "game/session/world/World.h"

class kxCarShadow;
struct kxCamMode;
class kxClientNode;
class kxEntityCamera;
class kxExplosionMaker;
class kxFont;
class kxGame;
class kxLensFlare;
class kxMeshInstance;
class kxNetClient;
class kxNetServer;
class kxParticleGroupImpl;
class kxParticleRenderer;
class kxReflection;
class kxRenderUtils;
class kxServerNode;
class kxSparks;
class kxTexture;
class kxViewRay;
class kxWaterEffect;
class BloodMaker;
class FireMaker;
class SmokeMaker;
class SparkMaker;

// One world-loader step: the world and the step's cursor (0 on its first call); returns its progress, and
// exactly 1.0 when it has finished.
using kxLoaderStep = std::function<float(kxWorld& world, std::int32_t& cursor)>;

// The HUD and screen fonts in their order of creation; font 9 (index 8) is the pause overlay's.
constexpr int kGameFontCount = 15;
constexpr int kPauseFont = 8;

class kxGameState : public MLP
{
public:
    // Text keys and font of the pause overlay.
    static constexpr std::int32_t kPauseTextKey = 9900606;
    static constexpr int kLayerCount = 32;

    kxGameState();
    // Frees the blur targets, the fonts, the world and the shared effect objects it made.
    ~kxGameState() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void Activate() override;
    void Deactivate() override;

    bool IsLoaded() const { return loaded; }
    // Ends the game's entities: kxGameReset (0), kxTriggerDestroy, the camera goes.
    void ResetWorld();
    // Leaves a running game: resets the world, closes the network session, deletes the player parameters.
    void EndGame();
    void OnDeviceLost(kxVideo* video);
    void OnDeviceReset(kxVideo* video);

    // The camera's view: culled, cleared, the view parameters and the world's pre-render pass.
    void RenderWorldView();
    // Layers first .. first + count - 1 of the world, then the light-edit marker.
    void DrawLayers(std::int32_t first, std::int32_t count);
    void DrawOverlay();
    // Only with the option on and both targets valid; falling to 0.99 or below first fills the
    // accumulation target with the current view.
    void SetMotionBlur(float factor);
    bool MotionBlurActive() const;
    // One call of the current loader step; the overall fraction, 1.0 once every step has finished.
    float LoadStep();
    // Makes every decal of the ring count as overwritten.
    void ClearDecals();
    // The camera-mode record the mouse look, the editing keys and the camera commands act on: the camera's
    // own in modes 10 and 11, else the player's car type's record of the camera's mode, or on foot the
    // character's; null without one.
    kxCamMode* CurrentCamMode() const;

    class DeviceListener final : public kxDeviceListener
    {
    public:
        explicit DeviceListener(kxGameState& owner) : state(owner) {}
        void OnDeviceLost(kxVideo* video) override { state.OnDeviceLost(video); }
        void OnDeviceReset(kxVideo* video) override { state.OnDeviceReset(video); }

    private:
        kxGameState& state;
    };

    DeviceListener deviceListener{*this};
    std::vector<kxLoaderStep> steps;
    std::size_t stepIndex = 0;
    // The cursor handed to the current step.
    std::int32_t loaderCursor = 0;
    bool loaded = false;
    // The game's entity registry; identifiers from 1000. In a network game the lobby makes the machine's
    // network node the registry (the server node on the host, the client node elsewhere).
    kxEntityManager* entities = nullptr;
    kxNetClient* netClient = nullptr;
    // Set in every network session, the host's included.
    kxClientNode* clientNode = nullptr;
    // The hosting machine's only.
    kxNetServer* netServer = nullptr;
    kxServerNode* serverNode = nullptr;
    // The hosted game is listed by the game service: handed from the lobby to the next one.
    std::uint8_t registeredWithService = 0;
    kxMessageGroup inputGroup;
    kxMessageGroup updateGroup;
    kxMessageGroup finalUpdateGroup;
    kxGame* gameMode = nullptr;
    kxWorld world;
    kxEntityCamera* camera = nullptr;
    bool paused = false;
    float pauseFade = 0.0f;
    bool startScreen = false;
    float startScreenFade = 0.0f;
    // Updated while startScreen is set.
    std::vector<std::int32_t> startScreenEntities;
    // Multiplies the frame time given to the world.
    float timeScale = 1.0f;
    // Game-wide parameters under the world's.
    kxParameterSet* parameters = nullptr;
    kxParameterSet* parameterParent = nullptr;
    kxTexture* blurSource = nullptr;
    kxTexture* blurAccum = nullptr;
    // 1.0: no blur.
    float blurFactor = 1.0f;
    // Where the front end resets the registry's next identifier when a game starts.
    std::int32_t firstGameEntityId = 0;
    // The fonts GameFonts shows, made by the constructor.
    std::unique_ptr<kxFont> fonts[kGameFontCount];

    // Where the test-mode map view (camera mode 15) looks from; set up from the world box on its first
    // frame, again in every new session.
    struct MapView
    {
        bool initialised = false;
        Quaternion rotation;
        Vec3 position;
        float zoom = 1.0f;
    };
    MapView mapView;

private:
    void HandleTestKeys(float dt);
    void HandleEditorKeys();
    void HandleMouseLook();
    void EditCamMode(kxCamMode& record, float dt);
    void ChangeFov(float radians, kxCamMode* record);
    void HandleFreeFlight(float dt);
    void HandleMapView(float dt);
    void DeleteBlurTargets();
};

// The one game state; set first thing in its constructor.
extern kxGameState* GameState;

// A client or server node whose connection has gone: deleted, unless it is the game's registry `registry`,
// which stays on as a plain entity manager without a connection.
template <typename Node>
void ReleaseNetworkNode(Node* node, const kxEntityManager* registry)
{
    if (node == nullptr)
    {
        return;
    }
    node->connection = nullptr;
    if (node != registry)
    {
        delete node;
    }
}
// The world inside it.
extern kxWorld* GameWorld;

// Debug switches of test mode.
extern bool LightEditMode;
extern bool FlareEditMode;
// 0 to 5: the sky's light the light keys and commands act on.
extern std::int32_t SelectedLight;
extern bool VisBlockDebug;
// While set, and the editor has a node registry (EditorHooks), the game draws the editor's node markers and
// its node-placing keys move the nodes selected in the editor. "MISSIONEDITOR" toggles it.
extern bool ShowNodeMarkers;

// The objects every later game object uses, made by the game state's constructor.
extern kxMeshInstance* UnitBox;
extern kxMeshInstance* UnitSphere;
extern FireMaker* GameFireMaker;
extern SmokeMaker* GameSmokeMaker;
extern SparkMaker* GameSparkMaker;
extern BloodMaker* GameBloodMaker;
extern kxExplosionMaker* GameExplosionMaker;
constexpr int kHaloGroupCount = 5;
// "Halo02.KXT", "halo_copred.KXT", "halo_copblue.KXT", "Halo01.KXT", "StreetHalo.KXT".
extern kxParticleGroupImpl* HaloGroups[kHaloGroupCount];
extern kxParticleRenderer* GameParticleRenderer;
extern kxRenderUtils* GameRenderUtils;
extern kxReflection* GameReflection;
extern kxWaterEffect* GameWaterEffect;
extern kxSparks* GameSparks;
extern kxCarShadow* GameCarShadow;
// Made by the first loader step.
extern kxLensFlare* GameLensFlare;

// The current game state's fonts; null once it is gone.
extern kxFont* GameFonts[kGameFontCount];

// Any network session (the host runs a client node too).
bool IsNetworkGame();
// This machine hosts.
bool IsHost();
// Single player or hosting: actions are carried out here rather than asked of another machine.
bool IsLocalAuthority();
// Keypad Enter, Enter or Space pressed this frame.
bool IsConfirmKeyPressed();
// A world point on the 800 by 600 screen of the HUD radar.
// The radar's marks lie at most this far from its centre, in the HUD's 800 by 600 units.
constexpr float kRadarReach = 66.0f;
Vec2 WorldToRadar(const Vec3& point);
