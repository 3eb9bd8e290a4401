/*
 * Gives mission code one object through which to question and steer the running game, forwarding
 * each call to the installed game state, its current session, engine globals or the front end's
 * hooks. InstallMissionGame ties the single static object to a state and publishes it through
 * MissionGame; RemoveMissionGame undoes both. The state and the session are looked up at each call
 * that needs them, since either may be absent; queries then give a neutral value and requests do
 * nothing. Front-end hooks are function pointers, tested before each use because they are optional
 * here.
 */
#include "game/session/MissionLink.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/render/Font.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/MissionGame.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/ScriptGame.h"
#include "game/session/Sky.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

class kxGameStateMission final : public kxMissionGame
{
public:
    kxServerNode* ServerNode() override { return state != nullptr ? state->serverNode : nullptr; }
    // The client node decides: a state with only a server node does not count as a network game.
    bool IsNetworkGame() override { return state != nullptr && state->clientNode != nullptr; }
    void SetPlayOnce(std::uint8_t playOnce) override
    {
        if (state != nullptr && state->gameMode != nullptr)
        {
            state->gameMode->playOnce = playOnce;
        }
    }
    void PauseOnStart(const std::vector<std::int32_t>& screenImages) override
    {
        if (state != nullptr)
        {
            // Raised even for an empty image list. The images are appended, so several callers can
            // add to the same start screen.
            state->startScreen = true;
            state->startScreenEntities.insert(state->startScreenEntities.end(), screenImages.begin(),
                                              screenImages.end());
        }
    }
    float StartScreenFade() override { return state != nullptr ? state->startScreenFade : 0.0f; }
    kxClientNode* ClientNode() override { return state != nullptr ? state->clientNode : nullptr; }
    void StopServer() override
    {
        if (state != nullptr && state->netServer != nullptr)
        {
            state->netServer->Stop();
        }
    }
    void ShowEndCredits() override
    {
        if (FrontEndHooks.showEndCredits != nullptr)
        {
            FrontEndHooks.showEndCredits();
        }
        if (FrontEndHooks.setResumeItemEnabled != nullptr)
        {
            FrontEndHooks.setResumeItemEnabled(false);
        }
    }
    // Without a state the answer is 1, the neutral factor, rather than 0, which would stop
    // whatever is scaled by it.
    float TimeScale() override { return state != nullptr ? state->timeScale : 1.0f; }
    void SetTimeScale(float scale) override
    {
        if (state != nullptr)
        {
            state->timeScale = scale;
        }
    }
    void LoadSky(const std::u16string& folder) override
    {
        if (state == nullptr)
        {
            return;
        }
        if (state->world.sky != nullptr)
        {
            // The old sky's deletion waits while a dispatch runs; its dome goes now, so that the model the new
            // sky loads is read afresh with the new folder's textures instead of shared with the old one.
            state->world.sky->skyMesh.reset();
            // The pointer to the old sky is not used after this; world.sky is overwritten once the
            // new sky has been added to the entities.
            state->world.sky->Delete();
        }
        auto* sky = new kxSky(folder);
        state->entities->Add(sky);
        state->world.sky = sky;
    }
    void ShowMessage(std::int32_t key) override
    {
        if (kxGame* game = Game())
        {
            game->ShowMessage(0, key);
        }
    }
    // Copies the front message without removing it, so repeated calls give the same text while it
    // stays in front. The frame number is recorded on each success; on false, text is left
    // untouched.
    bool FirstMessage(std::u16string& text) override
    {
        kxGame* game = Game();
        if (game == nullptr || game->messages.empty())
        {
            return false;
        }
        text = game->messages.front().text;
        game->subtitleFrame = gEngine->frameNumber;
        return true;
    }
    void AddArrowTarget(const Vec3& position, const Colour& colour) override
    {
        if (kxGame* game = Game())
        {
            game->AddArrowTarget(position, colour);
        }
    }
    kxEntityCamera* Camera() override { return state != nullptr ? state->camera : nullptr; }
    void SetMotionBlur(float factor) override
    {
        if (state != nullptr)
        {
            state->SetMotionBlur(factor);
        }
    }
    bool HudVisible() override { return state != nullptr && state->gameMode != nullptr && state->gameMode->hudSwitch; }
    bool Paused() override { return state != nullptr && state->paused; }
    std::u16string LevelName() override
    {
        return state != nullptr && state->gameMode != nullptr ? state->gameMode->scriptName : std::u16string{};
    }
    void EnterLevel(const std::u16string& scriptPath) override
    {
        if (state != nullptr && state->gameMode != nullptr)
        {
            // Keeps what ScriptTitle makes of the path, which LevelName returns later; SessionName
            // gives the session's scriptPath instead.
            state->gameMode->scriptName = ScriptTitle(scriptPath);
        }
    }
    kxFont* HudFont(std::int32_t size) override
    {
        // The HUD faces in the order the game state makes its fonts.
        struct Row
        {
            std::int32_t size;
            int index;
        };
        // Sizes must match exactly: 22 gives GameFonts[3], while 13 is not listed and gives null.
        // The indices do not follow the sizes, so a change in the order of GameFonts has to be
        // repeated here.
        for (const Row row : {Row{12, 12}, Row{14, 2}, Row{22, 3}, Row{10, 4}, Row{9, 5}, Row{27, 6}, Row{19, 7}, Row{45, 8},
                              Row{8, 10}, Row{15, 13}, Row{20, 14}})
        {
            if (row.size == size)
            {
                return GameFonts[row.index];
            }
        }
        return nullptr;
    }
    // The leading :: picks the free function; without it the name would find this method, which
    // would call itself without end.
    Vec2 WorldToRadar(const Vec3& point) override { return ::WorldToRadar(point); }
    kxPlayer* LocalPlayer() override
    {
        kxGame* game = Game();
        return game != nullptr ? game->player : nullptr;
    }
    void SetLocalPlayer(kxPlayer* slot) override
    {
        if (kxGame* game = Game())
        {
            game->player = slot;
        }
    }
    // Points into the session itself, so the caller's changes take effect there and the pointer
    // must not be kept beyond the session's life.
    std::vector<kxActivityPoint>* ActivityPoints() override
    {
        kxGame* game = Game();
        return game != nullptr ? &game->activityPoints : nullptr;
    }
    std::int32_t FindMissionHelper(const std::u16string& prefix, std::int32_t start, Vec3& position,
                                   Vec3& direction) override
    {
        kxGame* game = Game();
        if (game == nullptr)
        {
            return -1;
        }
        std::u16string rest;
        Vec3 second;
        // The remaining text and the second point are required by the session's method but dropped
        // here. Without a session the result is -1 and the caller's vectors stay as they were.
        return game->FindMissionHelper(prefix, start, rest, position, second, direction);
    }
    std::int32_t LocalPlayerEntity() override
    {
        kxGame* game = Game();
        if (game == nullptr || game->player == nullptr)
        {
            return 0;
        }
        // The entity that stands for the player depends on inCar: with carId 40 and characterId
        // 12, the answer is 40 in the car and 12 on foot.
        return game->player->inCar != 0 ? game->player->carId : game->player->characterId;
    }

    // This is the connection's peer id, not an entity id as LocalPlayerEntity gives. It is 0 both
    // without a client node and while the node has no connection.
    std::int32_t LocalPlayerId() override
    {
        const kxClientNode* client = state != nullptr ? state->clientNode : nullptr;
        return client != nullptr && client->connection != nullptr ? client->connection->peerId : 0;
    }
    std::u16string SessionName() override
    {
        kxGame* game = Game();
        return game != nullptr ? game->scriptPath : std::u16string{};
    }
    void SetNextHandle(std::int32_t handle) override
    {
        if (state != nullptr && state->entities != nullptr)
        {
            state->entities->nextId = handle;
        }
    }
    void ShowMainMenu() override
    {
        if (FrontEndHooks.getMainMenu != nullptr && gEngine != nullptr)
        {
            gEngine->PushMLP(FrontEndHooks.getMainMenu(), true);
        }
    }
    void LeaveToSetupScreen() override
    {
        if (FrontEndHooks.openSetupScreen != nullptr)
        {
            // The hook is told whether this game has a server node. The resume item is turned off
            // afterwards even if no setup hook is installed.
            FrontEndHooks.openSetupScreen(ServerNode() != nullptr);
        }
        ResumeItemOff();
    }
    void ShowMPScreen() override
    {
        if (FrontEndHooks.showMPScreen != nullptr)
        {
            FrontEndHooks.showMPScreen();
        }
        ResumeItemOff();
    }
    void ShowSelectMenu() override
    {
        if (FrontEndHooks.showSelectMenu != nullptr)
        {
            FrontEndHooks.showSelectMenu();
        }
        ResumeItemOff();
    }
    void SetCareerItemEnabled(bool enabled) override
    {
        if (FrontEndHooks.setCareerItemEnabled != nullptr)
        {
            FrontEndHooks.setCareerItemEnabled(enabled);
        }
    }
    // The address of a member of the session, valid only as long as that session exists.
    kxGameCaption* Caption() override
    {
        kxGame* game = Game();
        return game != nullptr ? &game->caption : nullptr;
    }
    bool QuickGame() override { return FrontEndHooks.quickGame != nullptr && FrontEndHooks.quickGame(); }
    kxShader* MiniMapShader() override
    {
        kxGame* game = Game();
        return game != nullptr ? game->mapShader : nullptr;
    }

    // Static because it depends on the hooks alone, so it works without a state too.
    static void ResumeItemOff()
    {
        if (FrontEndHooks.setResumeItemEnabled != nullptr)
        {
            FrontEndHooks.setResumeItemEnabled(false);
        }
    }

    // The current session, or null when there is no state or the state has none. Callers fetch it
    // afresh and test it, so no pointer to an ended session is kept here.
    kxGame* Game() { return state != nullptr ? state->gameMode : nullptr; }

    // Borrowed, not owned; RemoveMissionGame has to clear it before the state goes away.
    kxGameState* state = nullptr;
};

// Lives as long as the process, so MissionGame can point at it while game states come and go.
kxGameStateMission missionLink;

} // namespace

void InstallMissionGame(kxGameState& state)
{
    // Set before MissionGame is published, so a caller coming through that pointer finds the state
    // in place. A second install simply replaces the first.
    missionLink.state = &state;
    MissionGame = &missionLink;
}

void RemoveMissionGame(kxGameState& state)
{
    // Only the state now installed may take the link down: if B was installed after A, removing A
    // leaves B's link working.
    if (missionLink.state == &state)
    {
        missionLink.state = nullptr;
        MissionGame = nullptr;
    }
}
