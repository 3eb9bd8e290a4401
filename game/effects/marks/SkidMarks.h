#pragma once
// The dark tyre strips a skidding wheel leaves on the road. A wheel holds one kxSkidMarks while it skids and
// adds a cross-section every tenth of a second; each adds two vertices and a quad to the previous pair. The
// objects are pooled: given back, an object stays registered so its marks keep fading until it is taken
// again or its buffers wrap over them. Marks are drawn in segments that live 40 seconds after their last
// quad and fade over the last 20.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/StripBuffers.h"

class kxSkidMarks : public kxEntity
{
    KX_DECLARE_TYPE(kxSkidMarks)
    KX_DECLARE_HANDLERS(kxSkidMarks, kxEntity, kxOn<kxUpdate, &kxSkidMarks::OnUpdate>,
                        kxOn<kxRender, &kxSkidMarks::OnRender>, kxOn<kxGameReset, &kxSkidMarks::OnGameReset>)

public:
    static constexpr std::int32_t kVertexCount = 1024;
    static constexpr std::int32_t kIndexCount = 1536;
    static constexpr float kHalfWidth = 2.75f;
    static constexpr float kSegmentLife = 40.0f;
    // Segments younger than this many seconds before their end are drawn at full strength.
    static constexpr float kFadeTime = 20.0f;

    struct Segment
    {
        std::int32_t firstVertex = 0;
        std::int32_t vertexCount = 0;
        std::int32_t firstIndex = 0;
        std::int32_t indexCount = 0;
        float life = 0.0f;
    };

    // The first object of the pool, or a new one under the world's parameters, registered with the game's
    // entities; null without a game.
    static kxSkidMarks* Create();

    // "Skid.KXT" and "kxSkidMarks.KXS", with the parameter "Alpha".
    kxSkidMarks();
    // Leaves the pool.
    ~kxSkidMarks() override;

    // A cross-section of the strip: `direction` is the unit direction of travel, `up` the surface's, and the
    // centre lies `forwardOffset` ahead of the position.
    void AddPoint(const Vec3& position, const Vec3& direction, const Vec3& up, float forwardOffset);
    // The next point starts a new strip.
    void BreakStrip();
    // Back to the pool, still registered and fading.
    void Release();

    void OnUpdate(const float* dt);
    void OnRender(const kxRenderPayload* payload);
    // Leaves the pool and deletes itself.
    void OnGameReset();

    kxStripBuffers buffers;
    std::int32_t vertexCursor = 0;
    std::int32_t indexCursor = 0;
    bool stripOpen = false;
    Vec3 previousCentre;
    // The v coordinate, growing with the strip's length.
    float textureDistance = 0.0f;
    std::vector<Segment> segments;

private:
    // Writes the pair of vertices of a cross-section at `at`.
    void WritePair(std::uint8_t* at, const Vec3& centre, const Vec3& right) const;

    std::int32_t alphaId = -1;
};

// Objects given back and not taken again.
extern std::vector<kxSkidMarks*> SkidMarksPool;
