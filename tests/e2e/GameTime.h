#pragma once
// What the whole-game runs share, the tests' and the benchmark's: game time summed from the world's steps,
// and the game's first entity of a kind.
#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/core/EntityManager.h"
#include "engine/net/NetNode.h"
#include "game/session/GameState.h"

// Game time, summed from the world's steps.
class GameTime final : public kxEntity
{
    KX_DECLARE_TYPE(GameTime)
    KX_DECLARE_HANDLERS(GameTime, kxEntity, kxOn<kxUpdate, &GameTime::OnUpdate>)

public:
    void OnUpdate(const float* dt) { seconds += *dt; }

    float seconds = 0.0f;
};

// The game's first entity of the kind; null when there is none.
template <typename Kind> Kind* First()
{
    for (const auto& [id, entity] : GameState->entities->entities)
    {
        if (auto* found = dynamic_cast<Kind*>(entity))
        {
            return found;
        }
    }
    return nullptr;
}
