/*
 * Lays quads into one fixed pair of vertex and index buffers, used as a ring, and draws them with
 * a fading alpha. AddPoint writes at the two cursors and records the result in the last segment;
 * OnUpdate ages the segments and OnRender turns the life left into alpha. BreakStrip has to come
 * between two separate skids, or a quad joins them.
 */
#include "game/effects/marks/SkidMarks.h"

#include <algorithm>

#include "engine/core/VectorHelpers.h"
#include "engine/render/DeviceResource.h"

std::vector<kxSkidMarks*> SkidMarksPool;

namespace
{

constexpr std::int32_t kStride = 20;

// Both ends count: for first 0 and count 40, cursor 40 is still a hit.
bool Within(std::int32_t cursor, std::int32_t first, std::int32_t count)
{
    return first <= cursor && cursor <= first + count;
}

} // namespace

kxSkidMarks* kxSkidMarks::Create()
{
    return TakeStrip(SkidMarksPool);
}

kxSkidMarks::kxSkidMarks()
    : buffers({{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
               {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}},
              kStride, kVertexCount, kIndexCount, u"Skid.KXT", u"kxSkidMarks.KXS")
{
    alphaId = buffers.parameters.AddParameter(u"Alpha", 0, false);
}

kxSkidMarks::~kxSkidMarks()
{
    EraseFirstValue(SkidMarksPool, this);
}

// Expects a unit `right`, which makes the strip 5.5 wide. Both vertices share v, while u runs from
// 0 to 1 across the strip.
void kxSkidMarks::WritePair(std::uint8_t* at, const Vec3& centre, const Vec3& right) const
{
    auto* v = reinterpret_cast<float*>(at);
    const Vec3 left = centre - right * kHalfWidth;
    const Vec3 other = centre + right * kHalfWidth;
    const float pair[10] = {left.x,  left.y,  left.z,  0.0f, textureDistance,
                            other.x, other.y, other.z, 1.0f, textureDistance};
    std::copy(std::begin(pair), std::end(pair), v);
}

void kxSkidMarks::AddPoint(const Vec3& position, const Vec3& direction, const Vec3& up, float forwardOffset)
{
    // A second round takes the point again at the start of the buffers after they wrapped.
    for (int round = 0; round < 2; ++round)
    {
        if (!buffers.Writable())
        {
            return;
        }
        // The oldest segment goes as a whole once a cursor reaches it, because its quads are about
        // to be overwritten. A single segment is kept, since it may be the one still growing.
        if (segments.size() > 1)
        {
            const Segment& oldest = segments.front();
            if (Within(vertexCursor, oldest.firstVertex, oldest.vertexCount) ||
                Within(indexCursor, oldest.firstIndex, oldest.indexCount))
            {
                segments.erase(segments.begin());
            }
        }
        // At cursor 1022 the sum is 1024, so the buffers wrap and vertex 1021 is the highest one
        // written.
        if (vertexCursor + 2 >= kVertexCount)
        {
            // Many short strips fill the vertices before the indices: start again at the beginning, as a full
            // index buffer does, rather than marking nothing more.
            vertexCursor = 0;
            indexCursor = 0;
            stripOpen = false;
            continue;
        }
        Matrix3 frame;
        OrientToUp(direction, up, frame);
        const Vec3 right{frame.m[0][0], frame.m[0][1], frame.m[0][2]};
        const Vec3 centre = position + direction * forwardOffset;
        auto* pair = static_cast<std::uint8_t*>(
            buffers.vertices->Lock(kxRange{vertexCursor, 2}, kxStripBuffers::kNoOverwrite));
        if (pair == nullptr)
        {
            return;
        }
        // A first pair has nothing to connect to: it only opens a segment, whose counts stay 0
        // until the next point adds a quad.
        if (!stripOpen)
        {
            segments.push_back(Segment{vertexCursor, 0, indexCursor, 0, kSegmentLife});
            WritePair(pair, centre, right);
            vertexCursor += 2;
            previousCentre = centre;
            stripOpen = true;
            buffers.vertices->Unlock();
            return;
        }
        auto* quad = static_cast<std::uint16_t*>(
            buffers.indices->Lock(kxRange{indexCursor, 6}, kxStripBuffers::kNoOverwrite));
        // Cursor, distance and previousCentre are still unchanged here, so the next point takes
        // this pair's place and its quad spans the gap.
        if (quad == nullptr)
        {
            buffers.vertices->Unlock();
            return;
        }
        textureDistance += (centre - previousCentre).Length() * 0.1f;
        previousCentre = centre;
        const std::int32_t h = vertexCursor;
        WritePair(pair, centre, right);
        vertexCursor = h + 2;
        // For h = 2 the triangles are 0, 2, 1 and 1, 2, 3.
        const std::int32_t quadIndices[6] = {h - 2, h, h - 1, h - 1, h, h + 1};
        for (int i = 0; i < 6; ++i)
        {
            quad[i] = static_cast<std::uint16_t>(quadIndices[i]);
        }
        indexCursor += 6;
        buffers.indices->Unlock();
        buffers.vertices->Unlock();
        Segment& last = segments.back();
        last.life = kSegmentLife;
        last.vertexCount = vertexCursor - last.firstVertex;
        last.indexCount = indexCursor - last.firstIndex;
        // Equality is enough, as the cursor grows from 0 in sixes and 1536 is 256 quads. The
        // second round opens a strip at the same centre and keeps textureDistance, so mark and
        // texture run on without a gap.
        if (indexCursor != kIndexCount)
        {
            return;
        }
        vertexCursor = 0;
        indexCursor = 0;
        stripOpen = false;
    }
}

void kxSkidMarks::BreakStrip()
{
    stripOpen = false;
    textureDistance = 0.0f;
}

void kxSkidMarks::Release()
{
    GiveBack(SkidMarksPool, this);
}

void kxSkidMarks::OnUpdate(const float* dt)
{
    for (Segment& segment : segments)
    {
        segment.life -= *dt;
    }
    // The segment that moves into a removed one's place is tested in the next step.
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        if (segments[i].life <= 0.0f)
        {
            segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void kxSkidMarks::OnRender(const kxRenderPayload* payload)
{
    if (!buffers.DrawsIn(*payload))
    {
        return;
    }
    for (const Segment& segment : segments)
    {
        if (segment.indexCount == 0)
        {
            continue;
        }
        // 0.05 is 1 / kFadeTime, so alpha does not jump at 20 seconds; 10 seconds left give 0.5.
        buffers.parameters.SetFloat(alphaId, segment.life >= kFadeTime ? 1.0f : segment.life * 0.05f);
        buffers.Draw(*payload, kxRange{segment.firstIndex, segment.indexCount},
                     kxRange{segment.firstVertex, segment.vertexCount});
    }
}

void kxSkidMarks::OnGameReset()
{
    EraseFirstValue(SkidMarksPool, this);
    Delete();
}
