/*
 * Builds tubes from rings of vertices in a fixed pair of buffers and lets them expire band by
 * band. AddRing writes a ring at the cursors, joins it to the one before and notes in the last
 * segment when that band ends; OnUpdate advances each segment's clock and moves its start past
 * expired bands, and OnRender passes the clock to the shader. Break has to come between two
 * separate trails, or a band joins them.
 */
#include "game/effects/marks/SpeedTrail.h"

#include <algorithm>

#include "engine/core/VectorHelpers.h"
#include "engine/render/DeviceResource.h"

std::vector<kxSpeedTrail*> SpeedTrailPool;

namespace
{

// Twelve floats, in the order in which AddRing fills its vertex array.
constexpr std::int32_t kTrailStride = 48;
// A ring's time stamp runs ahead of its segment's clock by this much.
constexpr float kStampLead = 0.1f;

} // namespace

kxSpeedTrail* kxSpeedTrail::Create()
{
    return TakeStrip(SpeedTrailPool);
}

kxSpeedTrail::kxSpeedTrail()
    : buffers(
          {
              {0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
              {0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
              {0, 24, gfx::DeclFloat3, 0, gfx::UsageNormal, 1},
              {0, 36, gfx::DeclFloat1, 0, gfx::UsageTexCoord, 0},
              {0, 40, gfx::DeclFloat1, 0, gfx::UsageTexCoord, 1},
              {0, 44, gfx::DeclFloat1, 0, gfx::UsageTexCoord, 2},
          },
          kTrailStride, kVertexCount, kIndexCount, u"Trail.KXT", u"kxSpeedTrail.KXS")
{
    timerId = buffers.parameters.AddParameter(u"Timer", 0, false);
}

kxSpeedTrail::~kxSpeedTrail()
{
    EraseFirstValue(SpeedTrailPool, this);
}

void kxSpeedTrail::AddRing(const Vec3& point, const Vec3& axis, float size, float strength)
{
    // A ring that closes the index buffer is written again at the start as the first ring of a new trail.
    for (int round = 0; round < 2; ++round)
    {
        if (!buffers.Writable())
        {
            return;
        }
        // The buffer holds 161 rings: cursor 2400 still fits the last one, and 2415 wraps.
        if (vertexCursor + kRingVertices > kVertexCount)
        {
            // Many one-ring trails fill the vertices before the indices: start again at the beginning rather
            // than write past the buffer.
            vertexCursor = 0;
            indexCursor = 0;
            trailOpen = false;
        }
        auto* ring = static_cast<float*>(
            buffers.vertices->Lock(kxRange{vertexCursor, kRingVertices}, kxStripBuffers::kNoOverwrite));
        if (ring == nullptr)
        {
            return;
        }
        // OnUpdate may have erased the last segment while the trail was open, so an empty list
        // needs a new one before back() is called.
        if (!trailOpen || segments.empty())
        {
            segments.push_back(Segment{0.0f, {}, vertexCursor, 0, indexCursor, 0});
        }
        Segment& segment = segments.back();
        for (std::int32_t i = 0; i < kRingVertices; ++i)
        {
            // Steps of 24 degrees around the axis. All 15 vertices lie at the ring's centre; the
            // outward direction and the size go along for the shader to widen the tube.
            const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(kRingVertices);
            const Vec3 out = UpAxis.TransformNormal(Quaternion::FromAxisAngle(axis, angle).ToMatrix());
            const float vertex[12] = {point.x, point.y, point.z, out.x,  out.y,
                                      out.z,   axis.x,  axis.y,  axis.z, segment.time + kStampLead,
                                      size,    strength};
            std::copy(std::begin(vertex), std::end(vertex), ring + 12 * i);
        }
        vertexCursor += kRingVertices;
        buffers.vertices->Unlock();
        if (!trailOpen)
        {
            // A first ring has no band yet.
            trailOpen = true;
            return;
        }
        auto* band = static_cast<std::uint16_t*>(
            buffers.indices->Lock(kxRange{indexCursor, kBandIndices}, kxStripBuffers::kNoOverwrite));
        // The ring is already written and counted by the cursor, so the next ring's band will join
        // to this one.
        if (band == nullptr)
        {
            return;
        }
        // The first two rings start at 0 and 15, which gives 1, 0, 15 and 15, 16, 1 for n = 0. At
        // n = 14 the modulo brings c back to 0 and closes the tube.
        const std::int32_t previous = vertexCursor - 2 * kRingVertices;
        const std::int32_t next = vertexCursor - kRingVertices;
        for (std::int32_t n = 0; n < kRingVertices; ++n)
        {
            const std::int32_t c = (n + 1) % kRingVertices;
            const std::int32_t quad[6] = {previous + c, previous + n, next + n,
                                          next + n,     next + c,     previous + c};
            for (int k = 0; k < 6; ++k)
            {
                band[6 * n + k] = static_cast<std::uint16_t>(quad[k]);
            }
        }
        indexCursor += kBandIndices;
        buffers.indices->Unlock();
        // Measured from the segment's current start, which OnUpdate moves, so bands that have
        // expired are not counted again.
        segment.vertexCount = vertexCursor - segment.firstVertex;
        segment.indexCount = indexCursor - segment.firstIndex;
        // At 7 clock units a second, 3.1 units are about 0.44 seconds.
        segment.expiryTimes.push_back(segment.time + kBandLife);
        // With 90 indices a band, the cursor passes the limit at 7200, after 80 bands. The second
        // round opens a new segment with its clock at 0, so the trail continues from the same
        // ring.
        if (indexCursor < kIndexLimit)
        {
            return;
        }
        vertexCursor = 0;
        indexCursor = 0;
        trailOpen = false;
    }
}

void kxSpeedTrail::Release()
{
    GiveBack(SpeedTrailPool, this);
}

void kxSpeedTrail::OnUpdate(const float* dt)
{
    for (std::size_t i = 0; i < segments.size();)
    {
        Segment& segment = segments[i];
        segment.time += kClockRate * *dt;
        std::size_t removed = 0;
        // Expiry times are added in rising order, so looking at the front is enough. Removing a
        // band skips one ring and 90 indices: a segment of 45 vertices and 180 indices keeps 30
        // and 90.
        while (removed < segment.expiryTimes.size() && segment.expiryTimes.front() < segment.time)
        {
            segment.expiryTimes.erase(segment.expiryTimes.begin());
            segment.firstVertex += kRingVertices;
            segment.firstIndex += kBandIndices;
            segment.vertexCount -= kRingVertices;
            segment.indexCount -= kBandIndices;
            ++removed;
        }
        // A new segment has no bands yet; the clock test gives it about 0.14 seconds to receive a
        // second ring before it is erased.
        if (segment.expiryTimes.empty() && segment.time > 1.0f)
        {
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
            // The next segment has moved into place i, so the index must not advance.
            continue;
        }
        ++i;
    }
}

void kxSpeedTrail::OnRender(const kxRenderPayload* payload)
{
    if (!buffers.DrawsIn(*payload))
    {
        return;
    }
    for (const Segment& segment : segments)
    {
        if (segment.indexCount <= 0)
        {
            continue;
        }
        // Set before each draw because every segment runs on its own clock, against which its
        // rings were stamped.
        buffers.parameters.SetFloat(timerId, segment.time);
        buffers.Draw(*payload, kxRange{segment.firstIndex, segment.indexCount},
                     kxRange{segment.firstVertex, segment.vertexCount});
    }
}

void kxSpeedTrail::OnGameReset()
{
    EraseFirstValue(SpeedTrailPool, this);
    Delete();
}
