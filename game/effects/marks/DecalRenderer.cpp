/*
 * Decals wait in a per-frame queue of pointers, and each type keeps the positions of its own
 * entries, so drawing can go type by type without sorting. Ring slots are reused by id arithmetic
 * on a growing counter. A decal carries the number of the queue it stands in; assignment and
 * destruction compare that mark with the current number and leave a copy behind when they match.
 * The drawing pass writes one vertex run per type, then empties the queue and moves the number on,
 * which makes every old mark stale at once.
 */
#include "game/effects/marks/DecalRenderer.h"

#include <algorithm>
#include <array>
#include <deque>

#include "engine/render/DeviceResource.h"
#include "engine/render/Shader.h"
#include "engine/render/Video.h"

std::int32_t DecalCounter = 0;

namespace
{

std::array<kxDecal, kDecalRingSize>& Ring()
{
    static auto ring = std::make_unique<std::array<kxDecal, kDecalRingSize>>();
    return *ring;
}

// The frame's queue: the decals to draw, and copies of those that changed or went after they were queued.
// Never destroyed, since ring and owned decals may go after it at the program's end.
struct FrameQueueState
{
    std::vector<const kxDecal*> queue;
    // A deque keeps its elements in place as it grows at the end, so the pointers the queue holds
    // to earlier copies stay valid.
    std::deque<kxDecal> copies;
    // Names the current queue; a decal whose mark equals it stands in it.
    std::uint32_t number = 1;
};

FrameQueueState& Frame()
{
    static auto* state = new FrameQueueState();
    return *state;
}

// The queue's entries for the decal now refer to a copy of it.
void LeaveCopy(const kxDecal* decal)
{
    // The copy constructor leaves the copy's mark at 0, so clearing the copies later does not come
    // back here. A decal queued twice has both entries moved to the same copy.
    FrameQueueState& frame = Frame();
    const kxDecal* copy = &frame.copies.emplace_back(*decal);
    std::replace(frame.queue.begin(), frame.queue.end(), decal, copy);
}

void CopyFields(kxDecal& to, const kxDecal& from)
{
    to.type = from.type;
    std::copy(std::begin(from.corners), std::end(from.corners), to.corners);
    std::copy(std::begin(from.texCoords), std::end(from.texCoords), to.texCoords);
    to.colour = from.colour;
}

} // namespace

kxDecal::kxDecal(const kxDecal& other)
{
    CopyFields(*this, other);
}

kxDecal& kxDecal::operator=(const kxDecal& other)
{
    // The copy must be taken before the fields change. Clearing the mark afterwards lets a second
    // write in the same frame pass without another copy, and a new Queue call adds a fresh entry.
    if (queuedIn == Frame().number)
    {
        LeaveCopy(this);
        queuedIn = 0;
    }
    if (this != &other)
    {
        CopyFields(*this, other);
    }
    return *this;
}

kxDecal::~kxDecal()
{
    if (queuedIn == Frame().number)
    {
        LeaveCopy(this);
    }
}

void kxDecal::Queue() const
{
    if (type == nullptr)
    {
        return;
    }
    FrameQueueState& frame = Frame();
    // The index is taken before the push, so the third decal queued gets 2. Since types hold
    // indices and not pointers, LeaveCopy has just the queue to correct.
    type->queued.push_back(static_cast<std::int32_t>(frame.queue.size()));
    frame.queue.push_back(this);
    queuedIn = frame.number;
}

kxDecal* AllocDecal(kxDecalType* type)
{
    kxDecal& decal = Ring()[static_cast<std::size_t>(DecalCounter % kDecalRingSize)];
    // Assigning a blank decal clears the slot and, through operator=, saves the old one if it is
    // still queued.
    decal = kxDecal{};
    decal.type = type;
    ++DecalCounter;
    return &decal;
}

// With the counter at 5000 the live ids run from 904 to 4999: id 904 is in slot 904, id 4999 in
// slot 903, and 903 gives null.
kxDecal* GetDecal(std::int32_t id)
{
    // Ids below 0 or not yet handed out would name a slot of another decal (or none).
    if (id < 0 || id >= DecalCounter || id < DecalCounter - kDecalRingSize)
    {
        return nullptr;
    }
    return &Ring()[static_cast<std::size_t>(id % kDecalRingSize)];
}

bool QueueDecal(std::int32_t id)
{
    kxDecal* decal = GetDecal(id);
    if (decal == nullptr)
    {
        return false;
    }
    decal->Queue();
    return true;
}

const std::vector<const kxDecal*>& DecalFrameQueue()
{
    return Frame().queue;
}

kxDecalRenderer::kxDecalRenderer()
{
    textureId = AddParameter(u"Tex0", 3, false);
    worldId = AddParameter(u"World", 3, false);
}

void kxDecalRenderer::AddType(kxDecalType* type)
{
    types.push_back(type);
}

kxShader* kxDecalRenderer::CreateShader(const std::u16string& fileName)
{
    kxShader* shader = buffer.video != nullptr ? buffer.video->CreateShader(fileName) : nullptr;
    if (shader != nullptr)
    {
        shader->SetParent(this);
    }
    return shader;
}

void kxDecalRenderer::AddLastingType(kxDecalType& type, const std::u16string& shaderFile)
{
    kxShader* shader = CreateShader(shaderFile);
    type.shader = shader;
    if (shader != nullptr)
    {
        // The type is held by reference, so it must still exist when the device closes. The
        // comparison spares a newer shader that the type was given in the meantime.
        buffer.video->AtClose([&type, shader] {
            if (type.shader == shader)
            {
                type.shader = nullptr;
            }
            delete shader;
        });
    }
    AddType(&type);
}

void kxDecalRenderer::OnGameReset()
{
    // A whole ring keeps the next slot the same: from 10 the counter goes to 4106, still slot 10,
    // while id 9 now lies below the limit of 10.
    DecalCounter += kDecalRingSize;
}

void kxDecalRenderer::OnRender(const kxRenderPayload* payload)
{
    FrameQueueState& frame = Frame();
    const std::vector<const kxDecal*>& queue = frame.queue;
    // Other passes and views return before the clearing below, so the queue survives until the
    // pass that draws it.
    if (payload->passIndex != kGeometryPass || payload->styleKey != 0 || queue.empty())
    {
        return;
    }
    std::int32_t total = 0;
    for (const kxDecalType* type : types)
    {
        total += static_cast<std::int32_t>(type->queued.size());
    }
    // The vertex buffer and the quad indices hold kQuadCapacity decals: a frame's surplus is not drawn.
    total = std::min(total, kQuadCapacity);
    std::uint8_t* out = total > 0 ? buffer.Lock(total) : nullptr;
    if (out != nullptr)
    {
        std::int32_t written = 0;
        for (const kxDecalType* type : types)
        {
            for (std::size_t i = 0; i < type->queued.size() && written < total; ++i, ++written)
            {
                const kxDecal& decal = *queue[static_cast<std::size_t>(type->queued[i])];
                for (int c = 0; c < 4; ++c)
                {
                    out = WriteColourVertex(out, buffer.layout, decal.corners[c], decal.colour,
                                            decal.texCoords[c].x, decal.texCoords[c].y);
                }
            }
        }
        buffer.Unlock(total);
        std::int32_t before = 0;
        for (const kxDecalType* type : types)
        {
            // Splits the capped total in the order the vertices were written. With 10000 and 8000
            // decals queued, the second type gets 6384, starting at index 60000 and vertex 40000.
            const std::int32_t count =
                std::min(static_cast<std::int32_t>(type->queued.size()), total - before);
            if (count <= 0)
            {
                continue;
            }
            if (type->shader != nullptr)
            {
                buffer.Bind();
                SetTexture(textureId, type->texture);
                SetMatrix(worldId, &IdentityMatrix);
                buffer.video->SetShader(type->shader, kGeometryPass, 0);
                buffer.video->DrawIndexed(kxRange{6 * before, 6 * count}, kxRange{4 * before, 4 * count}, 4);
            }
            // Moves on even for a type without a shader, since its vertices were written too.
            before += count;
        }
    }
    // A new queue: the decals' marks name the old one.
    frame.queue.clear();
    frame.copies.clear();
    // 0 marks an unqueued decal, so the number skips it when it wraps.
    if (++frame.number == 0)
    {
        frame.number = 1;
    }
    for (kxDecalType* type : types)
    {
        type->queued.clear();
    }
}
