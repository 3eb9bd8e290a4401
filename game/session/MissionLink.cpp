#include "game/session/MissionLink.h"

#include "game/mission/core/MissionGame.h"
#include "game/session/Game.h"
#include "game/session/GameState.h"

namespace
{

class kxGameStateMission final : public kxMissionGame
{
public:
    kxServerNode* ServerNode() override { return state != nullptr ? state->serverNode : nullptr; }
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
            state->startScreen = true;
            state->startScreenEntities.insert(state->startScreenEntities.end(), screenImages.begin(),
                                              screenImages.end());
        }
    }
    float StartScreenFade() override { return state != nullptr ? state->startScreenFade : 0.0f; }
    bool HudVisible() override { return state != nullptr && state->gameMode != nullptr && state->gameMode->hudSwitch; }
    std::u16string LevelName() override
    {
        return state != nullptr && state->gameMode != nullptr ? state->gameMode->scriptName : std::u16string{};
    }
    kxFont* HudFont(std::int32_t size) override
    {
        // The HUD faces in the order the game state makes its fonts.
        struct Row
        {
            std::int32_t size;
            int index;
        };
        for (const Row row : {Row{22, 3}, Row{10, 4}, Row{9, 5}, Row{27, 6}, Row{19, 7}, Row{45, 8}})
        {
            if (row.size == size)
            {
                return GameFonts[row.index];
            }
        }
        return nullptr;
    }
    Vec2 WorldToRadar(const Vec3& point) override { return ::WorldToRadar(point); }

    kxGameState* state = nullptr;
};

kxGameStateMission missionLink;

} // namespace

void InstallMissionGame(kxGameState& state)
{
    missionLink.state = &state;
    MissionGame = &missionLink;
}

void RemoveMissionGame(kxGameState& state)
{
    if (missionLink.state == &state)
    {
        missionLink.state = nullptr;
        MissionGame = nullptr;
    }
}
