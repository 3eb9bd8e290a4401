/*
 * Forwards what cars and car lights ask of the running game to one kxGameState. Two objects,
 * carLink and litWorld, each point at that state; InstallCarGame sets the pointers and publishes
 * the objects through the globals CarGame and LitWorld, and RemoveCarGame takes them back. Without
 * a state, methods that need one give a neutral answer such as null, 0 or false. Messages, arrow
 * and objectives come from the state's gameMode, which may be null even while a state is
 * installed.
 */
#include "game/session/CarLink.h"

#include "game/session/Game.h"
#include "engine/net/NetNode.h"
#include "game/mission/core/MissionGame.h"
#include "game/session/GameState.h"
#include "game/vehicles/car/CarGame.h"
#include "game/vehicles/car/CarLight.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// The HUD font of size 12.
constexpr int kNameTagFont = 12;

// Keeps nothing but the state pointer, so a gameMode, camera or net node that changes is seen at
// the next call.
class kxGameStateCars final : public kxCarGame
{
public:
    kxParticleGroupImpl* HaloGroup(Halo halo) override
    {
        return halo >= 0 && halo < kHaloGroupCount ? HaloGroups[halo] : nullptr;
    }
    float MotionBlur() override { return state != nullptr ? state->blurFactor : 1.0f; }
    void SetMotionBlur(float factor) override
    {
        if (state != nullptr)
        {
            state->SetMotionBlur(factor);
        }
    }
    // 0 stands for no car: without a state, a game or a player there is none to name.
    std::int32_t LocalPlayerCar() override
    {
        const kxGame* game = state != nullptr ? state->gameMode : nullptr;
        return game != nullptr && game->player != nullptr ? game->player->carId : 0;
    }
    kxEntityCamera* MainCamera() override { return state != nullptr ? state->camera : nullptr; }
    kxFont* NameTagFont() override { return GameFonts[kNameTagFont]; }
    kxServerNode* ServerNode() override { return state != nullptr ? state->serverNode : nullptr; }
    bool IsNetworkGame() override { return state != nullptr && state->clientNode != nullptr; }
    bool Paused() override { return state != nullptr && state->paused; }
    std::vector<kxActivityPoint>* ActivityPoints() override
    {
        kxGame* game = state != nullptr ? state->gameMode : nullptr;
        return game != nullptr ? &game->activityPoints : nullptr;
    }
    void ShowGameMessage(const std::u16string& text, float alpha) override
    {
        if (kxGame* game = state != nullptr ? state->gameMode : nullptr)
        {
            game->AddMessage(0, text);
            // AddMessage sets messageAlpha back to 1 when it starts a new message, so the caller's
            // alpha has to be written after it.
            game->messageAlpha = alpha;
        }
    }
    float GameMessageAlpha() override
    {
        const kxGame* game = state != nullptr ? state->gameMode : nullptr;
        return game != nullptr ? game->messageAlpha : 0.0f;
    }
    void Respawn(kxPlayer* slot) override
    {
        if (kxGame* game = state != nullptr ? state->gameMode : nullptr)
        {
            game->Respawn(slot);
        }
    }
    void ToggleHud() override
    {
        if (kxGame* game = state != nullptr ? state->gameMode : nullptr)
        {
            game->hudSwitch = !game->hudSwitch;
        }
    }
    bool FirstObjective(std::u16string& text) override
    {
        const kxGame* game = state != nullptr ? state->gameMode : nullptr;
        if (game == nullptr || game->objectives.empty())
        {
            return false;
        }
        text = game->objectives.front();
        return true;
    }
    bool HudVisible() override { return state != nullptr && state->gameMode != nullptr && state->gameMode->hudSwitch; }
    kxFont* HudFont(std::int32_t size) override { return MissionGame != nullptr ? MissionGame->HudFont(size) : nullptr; }
    void ClearArrowTargets() override
    {
        if (kxGame* game = state != nullptr ? state->gameMode : nullptr)
        {
            game->arrowTargets.clear();
        }
    }
    bool ArrowTarget(Vec3& position, Colour& colour) override
    {
        const kxGame* game = state != nullptr ? state->gameMode : nullptr;
        return game != nullptr && game->GetArrow(position, colour);
    }
    void SetShaderView(const kxCamera& camera) override
    {
        if (state != nullptr)
        {
            state->world.SetViewParameters(camera);
        }
    }
    bool MiniMap(kxMiniMap& map) override
    {
        const kxGame* game = state != nullptr ? state->gameMode : nullptr;
        if (game == nullptr)
        {
            return false;
        }
        map.background = game->mapMask;
        map.backgroundShader = game->mapMaskShader;
        map.image = game->map;
        map.imageShader = game->mapShader;
        map.frame = game->mapBorder;
        // The world's lowest corner at the image's centre and the world's size across half the image, as
        // the radar marks measure.
        const Box& box = state->world.worldBox;
        // Per axis, a centre of 0 and half extents of 500 give an origin of -500 and a scale of
        // 1000.
        map.origin = box.centre - box.halfExtents;
        map.scale = box.halfExtents * 2.0f;
        map.markReach = kRadarReach;
        return true;
    }
    // False means nothing was sent: there is no state, no client node, or this machine runs the
    // server itself.
    bool SendToHost(std::int32_t target, std::int32_t messageId, const void* payload, std::int32_t size) override
    {
        if (state == nullptr || state->clientNode == nullptr || state->serverNode != nullptr)
        {
            return false;
        }
        state->clientNode->Send(target, messageId, payload, size);
        return true;
    }

    kxGameState* state = nullptr;
};

kxGameStateCars carLink;

// The car lights' views of the city: the world's own cull and draw passes over sets of their own.
class kxGameStateLitWorld final : public kxLitWorld
{
public:
    // The caller owns the set and gives it back through DestroySet, which deletes it.
    kxRenderSet* CreateSet() override { return new kxRenderSet(); }
    void DestroySet(kxRenderSet* set) override { delete set; }
    // True when the view holds something to draw. A batch may have no entries, so the batches are
    // looked into one by one rather than counted.
    bool Cull(kxCamera& view, kxRenderSet& set) override
    {
        if (state == nullptr)
        {
            return false;
        }
        state->world.CullView(&view, 0, 32, set);
        if (!set.visible.empty() || !set.draw.empty())
        {
            return true;
        }
        for (const kxRenderBatch& batch : set.batches)
        {
            if (!batch.entries.empty())
            {
                return true;
            }
        }
        return false;
    }
    void Draw(kxCamera& view, kxRenderSet& set, std::int32_t pass, std::int32_t technique) override
    {
        if (state == nullptr)
        {
            return;
        }
        kxRenderPayload payload;
        payload.camera = &view;
        payload.passIndex = pass;
        // The shift count is cut to 0 to 31, since shifting by 32 or more is undefined: pass 5
        // gives 32, and pass 33 gives the same 2 as pass 1. passIndex keeps the full number.
        payload.passMask = static_cast<std::int32_t>(1u << static_cast<std::uint32_t>(pass & 31));
        payload.styleKey = technique;
        state->world.DrawView(payload, set);
    }
    kxCamera* MainCamera() override { return state != nullptr ? state->camera : nullptr; }

    kxGameState* state = nullptr;
};

kxGameStateLitWorld litWorld;

} // namespace

// The state is only pointed at, not owned, so RemoveCarGame has to run before it is destroyed. A
// second call moves both objects to the new state.
void InstallCarGame(kxGameState& state)
{
    carLink.state = &state;
    CarGame = &carLink;
    litWorld.state = &state;
    LitWorld = &litWorld;
}

void RemoveCarGame(kxGameState& state)
{
    // A state that another has already replaced must not clear the newer one's links or free the
    // shadow map it may be using.
    if (carLink.state == &state)
    {
        carLink.state = nullptr;
        CarGame = nullptr;
        litWorld.state = nullptr;
        LitWorld = nullptr;
        kxCarLight::FreeShadowMap();
    }
}
