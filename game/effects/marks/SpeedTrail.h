#pragma once
// The streaks of light behind a fast car: a tube of rings of 15 vertices around the car's long axis, one ring
// per world step, whose width, glow and fading the vertex shader works out from each ring's time stamp and
// a clock per segment. A car keeps one trail per trail point of its type while it is fast and gives them
// back when it slows down; a given-back trail stays registered and keeps drawing until its bands expire.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/StripBuffers.h"

class kxSpeedTrail : public kxEntity
{
    KX_DECLARE_TYPE(kxSpeedTrail)
    KX_DECLARE_HANDLERS(kxSpeedTrail, kxEntity, kxOn<kxUpdate, &kxSpeedTrail::OnUpdate>,
                        kxOn<kxRender, &kxSpeedTrail::OnRender>,
                        kxOn<kxGameReset, &kxSpeedTrail::OnGameReset>)

public:
    static constexpr std::int32_t kRingVertices = 15;
    static constexpr std::int32_t kBandIndices = 90;
    static constexpr std::int32_t kVertexCount = 2415;
    static constexpr std::int32_t kIndexCount = 7200;
    // Past this the trail starts again at the beginning of both buffers.
    static constexpr std::int32_t kIndexLimit = 7186;
    // Segment clock units per second.
    static constexpr float kClockRate = 7.0f;
    // Clock units a band lives after it was added.
    static constexpr float kBandLife = 3.1f;

    struct Segment
    {
        // The clock, running at kClockRate from the segment's creation.
        float time = 0.0f;
        // One per band still drawn, oldest first.
        std::vector<float> expiryTimes;
        std::int32_t firstVertex = 0;
        std::int32_t vertexCount = 0;
        std::int32_t firstIndex = 0;
        std::int32_t indexCount = 0;
    };

    // The first trail of the pool, or a new one under the world's parameters, registered with the game's
    // entities; null without a game.
    static kxSpeedTrail* Create();

    // "Trail.KXT" and "kxSpeedTrail.KXS", with the parameter "Timer".
    kxSpeedTrail();
    // Leaves the pool.
    ~kxSpeedTrail() override;

    // A ring of the given size around the unit axis at the point, joined by a band to the previous ring.
    void AddRing(const Vec3& point, const Vec3& axis, float size, float strength);
    // The next ring starts a new trail.
    void Break() { trailOpen = false; }
    // Back to the pool, still registered and drawing.
    void Release();

    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    // Leaves the pool and deletes itself.
    void OnGameReset();

    kxStripBuffers buffers;
    std::int32_t vertexCursor = 0;
    std::int32_t indexCursor = 0;
    bool trailOpen = false;
    std::vector<Segment> segments;

private:
    std::int32_t timerId = -1;
};

// Trails given back and not taken again.
extern std::vector<kxSpeedTrail*> SpeedTrailPool;
