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
