#pragma once
// A shower of small tumbling pieces thrown out of an explosion: each piece flies on a ballistic path under a
// quarter of the world's gravity, spins, passes through everything, and all vanish together when the
// object's time is up. The piece models are every "Models\Debris*.kxm", loaded once; debris objects are
// pooled.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"

class kxMeshInstance;

class kxRockDebris : public kxEntity
{
    KX_DECLARE_TYPE(kxRockDebris)
    KX_DECLARE_HANDLERS(kxRockDebris, kxEntity, kxOn<kxGameReset, &kxRockDebris::Release>,
                        kxOn<kxUpdate, &kxRockDebris::OnUpdate>, kxOn<kxRender, &kxRockDebris::OnRender>)

public:
    struct Piece
    {
        std::int32_t model = 0;
        Vec3 position;
        Quaternion rotation;
        Vec3 velocity;
        // Unit; each component a turning rate about one axis.
        Vec3 spin;
    };

    // Loads the piece models when none are loaded yet.
    kxRockDebris();

    // Between minimum and maximum pieces (the maximum only when the draw hits it exactly) from the position,
    // rising at `speed`, registered with the game's entities; nothing without piece models or a game. The
    // sound, when asked for, plays once at the world-sound gain.
    static kxRockDebris* Spawn(const Vec3& position, float lifetime, std::int32_t minimumCount,
                               std::int32_t maximumCount, float speed, bool playSound,
                               const std::u16string& sound);
    // Leaves the entities, back to the pool.
    void Release();

    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);

    float lifetime = 0.0f;
    std::vector<Piece> pieces;
};

// The piece models, shared by every debris object.
extern std::vector<kxMeshInstance*> DebrisModels;
extern std::vector<kxRockDebris*> RockDebrisPool;
