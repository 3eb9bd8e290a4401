#include "game/session/CarLink.h"

#include "game/session/Game.h"
#include "game/session/GameState.h"
#include "game/vehicles/CarGame.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// The HUD font of size 12.
constexpr int kNameTagFont = 12;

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
    std::int32_t LocalPlayerCar() override
    {
        const kxGame* game = state != nullptr ? state->gameMode : nullptr;
        return game != nullptr && game->player != nullptr ? game->player->carId : 0;
    }
    kxEntityCamera* MainCamera() override { return state != nullptr ? state->camera : nullptr; }
    kxFont* NameTagFont() override { return GameFonts[kNameTagFont]; }
    kxServerNode* ServerNode() override { return state != nullptr ? state->serverNode : nullptr; }
    bool IsNetworkGame() override { return state != nullptr && state->clientNode != nullptr; }
    std::vector<kxActivityPoint>* ActivityPoints() override
    {
        kxGame* game = state != nullptr ? state->gameMode : nullptr;
        return game != nullptr ? &game->activityPoints : nullptr;
    }

    kxGameState* state = nullptr;
};

kxGameStateCars carLink;

} // namespace

void InstallCarGame(kxGameState& state)
{
    carLink.state = &state;
    CarGame = &carLink;
}

void RemoveCarGame(kxGameState& state)
{
    if (carLink.state == &state)
    {
        carLink.state = nullptr;
        CarGame = nullptr;
    }
}
