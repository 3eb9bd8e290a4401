#pragma once
// The sparks cars throw when they scrape or hit something: short glowing streaks that fly, fall, bounce off a
// ground plane and fade. Each spark is a ribbon through the last positions of a point, turned to face the
// camera. One kxSparks per world; every spark of a frame is one indexed draw from two streaming buffers,
// rebuilt in pass 1 of the normal view and drawn in the passes the spark effect lists.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ParameterSet.h"
#include "game/common/GameMessages.h"
#include "game/effects/EffectGeometry.h"
#include "game/effects/EffectObjects.h"

class kxShader;
class kxTexture;
class kxVertexFormat;

// The world's sparks are kxSparks::current.
class kxSparks : public kxParameterSet, public kxEntity, public kxCurrentInstance<kxSparks>
{
    KX_DECLARE_TYPE(kxSparks)
    KX_DECLARE_HANDLERS(kxSparks, kxEntity, kxOn<kxUpdate, &kxSparks::OnUpdate>,
                        kxOn<kxRender, &kxSparks::OnRender>, kxOn<kxGameReset, &kxSparks::OnGameReset>)

public:
    // Vertices and indices a frame can hold.
    static constexpr std::int32_t kCapacity = 65536;
    // Seconds between trail points.
    static constexpr float kTrailStep = 0.02f;

    struct TrailPoint
    {
        Vec3 position;
        // The unit velocity when the point was laid.
        Vec3 direction;
        // 0.25 at birth, falling at 4 a second.
        float fade = 0.0f;
    };

    struct Spark
    {
        Plane ground;
        float halfWidth = 0.0f;
        float alpha = 0.0f;
        Vec3 position;
        Vec3 velocity;
        // Oldest first.
        std::vector<TrailPoint> trail;
        float stepTime = 0.0f;
        // 1 at birth, falling at 4 a second.
        float life = 0.0f;
        bool visible = false;
        // Around the trail points; zero until the first step lays one.
        Box bounds;
    };

    // Parameters under the world's.
    explicit kxSparks(kxParameterSet* worldParameters);
    ~kxSparks() override;

    // A spark half as wide as width x 5; a zero velocity flies along (0, 0, 1).
    void AddSpark(const Vec3& position, float width, float alpha, const Vec3& velocity, const Plane& ground);

    void OnUpdate(const float* dt);
    // Nothing of a mission stays on screen after it.
    void OnGameReset();
    // Pass 1 of the normal view builds the frame's ribbons; every pass the effect lists draws them.
    void OnRender(const kxRenderPayload* payload);

    // Oldest first.
    std::deque<Spark> sparks;
    // The geometry of the current frame, counted from the start of what was written.
    kxRange vertexRange;
    kxRange indexRange;

private:
    void BuildGeometry(const kxCamera& camera);
    // Drops the sparks before `end`, keeping their trail storage for later sparks.
    void DropOldest(std::size_t end);

    kxVideo* video = nullptr;
    kxColourVertexLayout layout;
    std::unique_ptr<kxVertexFormat> format;
    std::unique_ptr<kxDynamicBuffer> vertices;
    std::unique_ptr<kxDynamicBuffer> indices;
    kxTexture* texture = nullptr;
    std::unique_ptr<kxShader> shader;
    std::int32_t textureId = -1;
    std::vector<std::vector<TrailPoint>> spareTrails;
};
