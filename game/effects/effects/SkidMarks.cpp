/*
 * Lays textured strips along the points given to AddPoint and fades them with age. Each point
 * writes a pair of vertices across the direction and, from a strip's second point on, six indices
 * joining it to the pair before. A Segment records the buffer ranges of one strip; OnUpdate ages
 * it and OnRender draws it. Both cursors run forward and return to zero together, and the oldest
 * segment gives way when a cursor reaches it. Released objects stay registered, so their strips go
 * on fading while they wait in the pool.
 */
#include "game/effects/effects/SkidMarks.h"

#include <algorithm>

#include "engine/core/EntityManager.h"
#include "engine/core/VectorHelpers.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"
#include "game/common/GameEntities.h"

std::vector<kxSkidMarks*> SkidMarksPool;

namespace
{

// Three floats of position and two of texture coordinate; the vertex format and the ten floats of
// WritePair must agree with this.
constexpr std::int32_t kStride = 20;
// Lock flag: write beside what the device may still draw.
constexpr std::int32_t kNoOverwrite = 2;

bool Within(std::int32_t cursor, std::int32_t first, std::int32_t count)
{
    // The end counts too: a range from 100 with 20 entries holds cursors 100 to 120.
    return first <= cursor && cursor <= first + count;
}

} // namespace

kxSkidMarks* kxSkidMarks::Create()
{
    if (!SkidMarksPool.empty())
    {
        // The front was given back longest ago, so its strips have had the most time to fade.
        // Nothing is reset: a strip left open at Release goes on from its last point unless
        // BreakStrip is called.
        kxSkidMarks* marks = SkidMarksPool.front();
        SkidMarksPool.erase(SkidMarksPool.begin());
        return marks;
    }
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    auto* marks = new kxSkidMarks();
    marks->parameters.SetParent(GameWorldParameters);
    GameEntities->Add(marks);
    return marks;
}

kxSkidMarks::kxSkidMarks() : video(gVideo)
{
    textureId = parameters.AddParameter(u"Tex0", 3, false);
    alphaId = parameters.AddParameter(u"Alpha", 0, false);
    if (video == nullptr)
    {
        return;
    }
    format.reset(video->GetVertexFormat({
        {0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
        {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
    }));
    vertices.reset(video->CreateVertexBuffer(kStride, kVertexCount, true, true));
    indices.reset(video->CreateIndexBuffer(kIndexCount, kVertexCount, true, true));
    texture = video->GetTexture(u"Skid.KXT");
    parameters.SetTexture(textureId, texture);
    shader.reset(video->CreateShader(u"kxSkidMarks.KXS"));
    if (shader != nullptr)
    {
        shader->SetParent(&parameters);
    }
}

kxSkidMarks::~kxSkidMarks()
{
    // Keeps Create from handing out a destroyed object.
    EraseFirstValue(SkidMarksPool, this);
}

void kxSkidMarks::WritePair(std::uint8_t* at, const Vec3& centre, const Vec3& right) const
{
    auto* v = reinterpret_cast<float*>(at);
    const Vec3 left = centre - right * kHalfWidth;
    const Vec3 other = centre + right * kHalfWidth;
    const float pair[10] = {left.x, left.y, left.z, 0.0f, textureDistance,
                            other.x, other.y, other.z, 1.0f, textureDistance};
    std::copy(std::begin(pair), std::end(pair), v);
}

void kxSkidMarks::AddPoint(const Vec3& position, const Vec3& direction, const Vec3& up, float forwardOffset)
{
    // A second round takes the point again at the start of the buffers after they wrapped.
    for (int round = 0; round < 2; ++round)
    {
        if (shader == nullptr || shader->GetPassMask(0) == 0 || vertices == nullptr || indices == nullptr)
        {
            return;
        }
        // The newest segment is the one being extended, so a lone segment is never dropped here.
        if (segments.size() > 1)
        {
            const Segment& oldest = segments.front();
            if (Within(vertexCursor, oldest.firstVertex, oldest.vertexCount) ||
                Within(indexCursor, oldest.firstIndex, oldest.indexCount))
            {
                segments.erase(segments.begin());
            }
        }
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
        auto* pair = static_cast<std::uint8_t*>(vertices->Lock(kxRange{vertexCursor, 2}, kNoOverwrite));
        if (pair == nullptr)
        {
            return;
        }
        if (!stripOpen)
        {
            // The counts stay zero until a second point arrives, and OnRender skips a segment
            // without indices.
            segments.push_back(Segment{vertexCursor, 0, indexCursor, 0, kSegmentLife});
            WritePair(pair, centre, right);
            vertexCursor += 2;
            previousCentre = centre;
            stripOpen = true;
            vertices->Unlock();
            return;
        }
        // Both locks are held before the cursors or the texture distance change, so a failed lock
        // leaves the strip as it was for the next point.
        auto* quad = static_cast<std::uint16_t*>(indices->Lock(kxRange{indexCursor, 6}, kNoOverwrite));
        if (quad == nullptr)
        {
            vertices->Unlock();
            return;
        }
        // The texture coordinate grows by 1 every ten units: a step of 5 adds 0.5.
        textureDistance += (centre - previousCentre).Length() * 0.1f;
        previousCentre = centre;
        const std::int32_t h = vertexCursor;
        WritePair(pair, centre, right);
        vertexCursor = h + 2;
        // With h = 10 the previous pair is 8 and 9 and the new one 10 and 11, giving triangles 8,
        // 10, 9 and 9, 10, 11, which share an edge.
        const std::int32_t quadIndices[6] = {h - 2, h, h - 1, h - 1, h, h + 1};
        for (int i = 0; i < 6; ++i)
        {
            quad[i] = static_cast<std::uint16_t>(quadIndices[i]);
        }
        indexCursor += 6;
        indices->Unlock();
        vertices->Unlock();
        Segment& last = segments.back();
        // Each new point renews the life of the whole strip, so a strip fades as one piece,
        // counted from its last point.
        last.life = kSegmentLife;
        last.vertexCount = vertexCursor - last.firstVertex;
        last.indexCount = indexCursor - last.firstIndex;
        // The cursor grows by 6 from zero, so this equality is met only while kIndexCount is a
        // multiple of 6.
        if (indexCursor != kIndexCount)
        {
            return;
        }
        // Indices reach back to h - 2, so a strip cannot continue across the wrap. The second
        // round writes this point again as the first pair of a new strip; textureDistance is kept,
        // so the texture runs on.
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
    if (std::find(SkidMarksPool.begin(), SkidMarksPool.end(), this) == SkidMarksPool.end())
    {
        SkidMarksPool.push_back(this);
    }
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
    if (shader == nullptr || (shader->GetPassMask(0) & payload->passMask) == 0)
    {
        return;
    }
    for (const Segment& segment : segments)
    {
        if (segment.indexCount == 0)
        {
            continue;
        }
        video->SetVertexBuffer(0, vertices.get());
        video->SetIndexBuffer(indices.get());
        video->SetVertexFormat(format.get());
        // Below kFadeTime alpha is a twentieth of the life left, so 5 gives 0.25. The change from
        // full alpha is free of a jump only while kFadeTime is 20.
        parameters.SetFloat(alphaId, segment.life >= kFadeTime ? 1.0f : segment.life * 0.05f);
        video->SetShader(shader.get(), payload->passIndex, 0);
        video->DrawIndexed(kxRange{segment.firstIndex, segment.indexCount},
                           kxRange{segment.firstVertex, segment.vertexCount}, 4);
    }
}

void kxSkidMarks::OnGameReset()
{
    // Taken out of the pool before deletion, so that Create cannot return an object on its way
    // out.
    EraseFirstValue(SkidMarksPool, this);
    Delete();
}
