/*
 * Simulates short-lived points and turns their recent positions into camera-facing ribbons.
 * AddSpark appends to a deque kept in order of birth, OnUpdate moves the points and trims their
 * trails, and OnRender rebuilds both buffers in the geometry pass, leaving the two ranges for the
 * passes that follow. Dropped sparks hand their trail storage on to new ones through spareTrails.
 */
#include "game/effects/marks/Sparks.h"

#include <algorithm>
#include <cmath>

#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "game/effects/marks/DecalRenderer.h"

namespace
{

constexpr float kAgeRate = 4.0f;
constexpr float kNewFade = 0.25f;
// The sparks' own fall, steeper than the world's gravity.
constexpr float kFall = 1569.6f;

// A zero vector gives (0, 0, 1).
Vec3 Unit(Vec3 v)
{
    return v.Normalize();
}

} // namespace

kxSparks::kxSparks(kxParameterSet* worldParameters) : video(gVideo)
{
    SetParent(worldParameters);
    textureId = AddParameter(u"Tex0", 3, false);
    // Without a video the buffers and the shader stay null; BuildGeometry and OnRender test for
    // that, so the simulation can run undrawn.
    if (video == nullptr)
    {
        return;
    }
    layout = ColourVertexLayout(*video);
    format.reset(CreateColourVertexFormat(*video, layout));
    vertices = video->CreateDynamicVertexBuffer(layout.stride, kCapacity, true);
    indices = video->CreateDynamicIndexBuffer(kCapacity, kCapacity, true);
    texture = video->GetTexture(u"Spark.KXT");
    shader.reset(video->CreateShader(u"kxSpark.KXS"));
    if (shader != nullptr)
    {
        shader->SetParent(this);
    }
    SetTexture(textureId, texture);
}

// Defined here because the header only forward-declares kxShader, and unique_ptr needs the
// complete type to delete it.
kxSparks::~kxSparks() = default;

void kxSparks::AddSpark(const Vec3& position, float width, float alpha, const Vec3& velocity,
                        const Plane& ground)
{
    Spark& spark = sparks.emplace_back();
    // A recycled trail arrives empty but with its capacity, which saves an allocation for each
    // spark.
    if (!spareTrails.empty())
    {
        spark.trail = std::move(spareTrails.back());
        spareTrails.pop_back();
    }
    spark.ground = ground;
    spark.halfWidth = width * 2.5f;
    spark.alpha = alpha;
    spark.position = position;
    spark.velocity = velocity;
    spark.life = 1.0f;
    // One point makes no quad, so a spark shows only after its first trail step.
    spark.trail.push_back(TrailPoint{position, Unit(velocity), kNewFade});
}

void kxSparks::OnUpdate(const float* dt)
{
    const float step = *dt;
    for (Spark& spark : sparks)
    {
        spark.life -= kAgeRate * step;
        for (TrailPoint& point : spark.trail)
        {
            point.fade -= kAgeRate * step;
        }
        // Points are laid in order with the same fade and lose it at the same rate, so the expired
        // ones are at the front.
        const auto firstLive = std::find_if(spark.trail.begin(), spark.trail.end(),
                                            [](const TrailPoint& p) { return p.fade > 0.0f; });
        spark.trail.erase(spark.trail.begin(), firstLive);
        // A dead spark stops moving and lays no more points, but the fading above goes on until
        // its ribbon has shrunk away.
        if (spark.life <= 0.0f)
        {
            continue;
        }
        spark.stepTime += step;
        if (spark.stepTime < kTrailStep)
        {
            continue;
        }
        // The step covers all the time gathered, not just kTrailStep: two updates of 0.015 move
        // the spark once by 0.03 seconds. Velocity changes before position, so the new speed
        // already counts for this move.
        const float s = spark.stepTime;
        spark.velocity.y -= s * kFall;
        spark.position += spark.velocity * s;
        // A positive distance counts as having crossed the ground. Only the vertical speed is
        // mirrored; the position stays where it is, and the point laid next already carries the
        // new direction.
        if (spark.ground.Distance(spark.position) > 0.0f)
        {
            spark.velocity.y = -spark.velocity.y;
        }
        spark.trail.push_back(TrailPoint{spark.position, Unit(spark.velocity), kNewFade});
        spark.stepTime = 0.0f;
        // The trail cannot be empty here, as a point was just added. Points that expire later only
        // make the box larger than needed, which is harmless for the frustum test.
        Vec3 low = spark.trail.front().position;
        Vec3 high = low;
        for (const TrailPoint& point : spark.trail)
        {
            low = Vec3{std::min(low.x, point.position.x), std::min(low.y, point.position.y),
                       std::min(low.z, point.position.z)};
            high = Vec3{std::max(high.x, point.position.x), std::max(high.y, point.position.y),
                        std::max(high.z, point.position.z)};
        }
        spark.bounds.centre = (low + high) * 0.5f;
        spark.bounds.halfExtents = high - spark.bounds.centre;
    }
    // A spark waits behind a younger live one until it reaches the front.
    std::size_t dead = 0;
    while (dead < sparks.size() && sparks[dead].life <= 0.0f && sparks[dead].trail.size() <= 1)
    {
        ++dead;
    }
    DropOldest(dead);
}

void kxSparks::OnGameReset()
{
    // The ranges are cleared along with the sparks, or a pass that does not rebuild would draw the
    // old geometry again.
    DropOldest(sparks.size());
    vertexRange = kxRange{};
    indexRange = kxRange{};
}

// `end` must not exceed the number of sparks. Clearing a trail keeps its capacity, which is what
// makes the spare worth storing.
void kxSparks::DropOldest(std::size_t end)
{
    for (std::size_t i = 0; i < end; ++i)
    {
        std::vector<TrailPoint>& trail = sparks[i].trail;
        trail.clear();
        spareTrails.push_back(std::move(trail));
    }
    sparks.erase(sparks.begin(), sparks.begin() + static_cast<std::ptrdiff_t>(end));
}

void kxSparks::BuildGeometry(const kxCamera& camera)
{
    vertexRange = kxRange{};
    indexRange = kxRange{};
    std::int32_t vertexTotal = 0;
    std::int32_t indexTotal = 0;
    // Runs from newest to oldest so that the capacity goes to the youngest sparks. A trail of 4
    // points takes 8 vertices and 18 indices, so 3640 such sparks fit: 65520 indices, and one more
    // would make 65538.
    for (std::size_t i = sparks.size(); i-- > 0;)
    {
        Spark& spark = sparks[i];
        const auto points = static_cast<std::int32_t>(spark.trail.size());
        spark.visible = points > 0 && camera.frustum.IntersectsBox(spark.bounds);
        if (!spark.visible)
        {
            continue;
        }
        // The newest sparks are drawn, the older ones are given up.
        if (indexTotal + (points - 1) * 6 > kCapacity)
        {
            spark.visible = false;
            // Removes the sparks before i, whose visible flags were not renewed in this frame;
            // spark i itself stays but is hidden.
            DropOldest(i);
            break;
        }
        vertexTotal += points * 2;
        indexTotal += (points - 1) * 6;
    }
    if (vertexTotal == 0 || indexTotal == 0 || vertices == nullptr || indices == nullptr)
    {
        return;
    }
    // More vertices than the buffer holds (sparks of one point add vertices but no indices): the locks are
    // refused and the frame goes without sparks.
    auto* vertexOut = static_cast<std::uint8_t*>(vertices->Lock(vertexTotal));
    auto* indexOut = static_cast<std::uint16_t*>(indices->Lock(indexTotal));
    if (vertexOut == nullptr || indexOut == nullptr)
    {
        if (vertexOut != nullptr)
        {
            vertices->Unlock(0);
        }
        if (indexOut != nullptr)
        {
            indices->Unlock(0);
        }
        return;
    }
    const Vec3 eye = camera.Position();
    std::int32_t first = 0;
    // Writes exactly what was counted above, since it relies on the same flags and trail sizes. A
    // one-point trail still writes its two vertices, though no indices.
    for (const Spark& spark : sparks)
    {
        if (!spark.visible)
        {
            continue;
        }
        const auto n = static_cast<std::int32_t>(spark.trail.size());
        for (std::int32_t k = 0; k + 1 < n; ++k)
        {
            // The buffer's 65536 vertices are numbered up to 65535, which just fits 16 bits.
            const auto b = static_cast<std::uint16_t>(first + 2 * k);
            *indexOut++ = b;
            *indexOut++ = static_cast<std::uint16_t>(b + 2);
            *indexOut++ = static_cast<std::uint16_t>(b + 1);
            *indexOut++ = static_cast<std::uint16_t>(b + 1);
            *indexOut++ = static_cast<std::uint16_t>(b + 2);
            *indexOut++ = static_cast<std::uint16_t>(b + 3);
        }
        for (std::int32_t j = 0; j < n; ++j)
        {
            const TrailPoint& point = spark.trail[static_cast<std::size_t>(j)];
            // The ends are pinned to 0 and 1 and the points between follow a cosine: for n = 4, u
            // is 0, 0.146, 0.5 and 1.
            const float u = j == 0 ? 0.0f
                            : j == n - 1
                                ? 1.0f
                                : 0.5f - 0.5f * std::cos(kPi * static_cast<float>(j) / static_cast<float>(n));
            // Perpendicular to both the flight direction and the line of sight, so the ribbon
            // turns its flat side to the eye.
            const Vec3 side = Unit(point.direction.Cross(Unit(point.position - eye)));
            // Full strength while fade is at least 0.125, the first half of a point's life, then
            // linear: 0.05 gives 0.4 times the spark's alpha.
            const Colour colour{1.0f, 1.0f, 1.0f, std::min(point.fade * 8.0f, 1.0f) * spark.alpha};
            vertexOut = WriteColourVertex(vertexOut, layout, point.position - side * spark.halfWidth, colour,
                                          u, 0.0f);
            vertexOut = WriteColourVertex(vertexOut, layout, point.position + side * spark.halfWidth, colour,
                                          u, 1.0f);
        }
        first += 2 * n;
    }
    vertices->Unlock(vertexTotal);
    indices->Unlock(indexTotal);
    vertexRange = kxRange{0, vertexTotal};
    indexRange = kxRange{0, indexTotal};
}

void kxSparks::OnRender(const kxRenderPayload* payload)
{
    if (payload->passIndex == kGeometryPass && payload->styleKey == 0 && payload->camera != nullptr)
    {
        // An empty list leaves nothing to draw: the last sparks do not stay on screen.
        BuildGeometry(*payload->camera);
    }
    // A shader exists only if there was a video, and a filled range only if both buffers exist, so
    // the calls below need no further tests.
    if (vertexRange.count == 0 || indexRange.count == 0 || shader == nullptr ||
        (shader->GetPassMask(payload->styleKey) & payload->passMask) == 0)
    {
        return;
    }
    video->SetVertexBuffer(0, vertices->vertices.get());
    video->SetIndexBuffer(indices->indices.get());
    video->SetVertexFormat(format.get());
    video->SetShader(shader.get(), payload->passIndex, payload->styleKey);
    video->DrawIndexed(indexRange, vertexRange, 4);
}
