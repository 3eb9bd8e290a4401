#include "game/effects/particles/ParticleGroup.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "game/effects/particles/ParticleRenderer.h"

void kxParticle::Reset()
{
    position = Vec3{};
    velocity = Vec3{};
    radius = 0.0f;
    rotation = 0.0f;
    blend = kModulate;
    colour = Colour{1.0f, 1.0f, 1.0f, 1.0f};
    quads.clear();
    flags = static_cast<std::uint8_t>((flags | kMoves | kDrawn | kFresh) & ~(kStopAfterUpdate | kDrawOnce));
}

void kxParticle::UpdateRadius()
{
    float largest = 0.0f;
    for (const kxParticleQuad& q : quads)
    {
        const float x = q.x + q.width;
        const float y = q.y + q.height;
        largest = std::max(largest, x * x + y * y);
    }
    radius = std::sqrt(largest);
}

void kxParticle::AddQuad(float x, float y, float width, float height)
{
    quads.push_back(kxParticleQuad{0.0f, 0.0f, 1.0f, 1.0f, x, y, width, height});
}

kxParticleGroup::~kxParticleGroup()
{
    for (std::vector<kxParticle*>* list : {&active, &freeList})
    {
        for (kxParticle* particle : *list)
        {
            if (InPool(particle))
            {
                particle->~kxParticle();
            }
            else
            {
                delete particle;
            }
        }
    }
}

void* kxParticleGroup::TakeSlot(std::size_t size)
{
    // Slots keep every particle on the allocator's alignment.
    constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    const std::size_t slotSize = (size + kAlign - 1) / kAlign * kAlign;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    {
        if (it->slotSize == slotSize)
        {
            if (it->used < it->capacity)
            {
                return it->bytes.get() + slotSize * it->used++;
            }
            break;
        }
    }
    // Blocks double up to a thousand particles: few blocks, and no large block for a small group.
    std::size_t made = 0;
    for (const Block& block : blocks)
    {
        made += block.slotSize == slotSize ? block.capacity : 0;
    }
    const std::size_t capacity = std::clamp<std::size_t>(made, 32, 1024);
    blocks.push_back(Block{std::unique_ptr<std::byte[]>(new std::byte[slotSize * capacity]), slotSize, 1, capacity});
    return blocks.back().bytes.get();
}

bool kxParticleGroup::InPool(const kxParticle* particle) const
{
    const auto* at = reinterpret_cast<const std::byte*>(particle);
    for (const Block& block : blocks)
    {
        const std::byte* first = block.bytes.get();
        if (std::less_equal<>()(first, at) && std::less<>()(at, first + block.slotSize * block.capacity))
        {
            return true;
        }
    }
    return false;
}

void kxParticleGroup::Update(float dt)
{
    if (active.empty())
    {
        return;
    }
    const bool falls = gravity != Vec3{};
    const Vec3 pull = gravity * dt;
    for (kxParticle* p : active)
    {
        if ((p->flags & kxParticle::kMoves) == 0)
        {
            continue;
        }
        if (falls)
        {
            p->velocity += pull;
        }
        p->position += p->velocity * dt;
        if ((p->flags & kxParticle::kStopAfterUpdate) != 0)
        {
            p->flags = static_cast<std::uint8_t>(p->flags & ~kxParticle::kMoves);
        }
    }
}

kxParticle* kxParticleGroup::CreateParticle()
{
    auto* particle = MakeParticle<kxParticle>();
    particle->Reset();
    return particle;
}

void kxParticleGroup::Render(const kxRenderPayload&) {}

void kxParticleGroup::ReleaseAll()
{
    freeList.insert(freeList.end(), active.begin(), active.end());
    active.clear();
}

kxParticle* kxParticleGroup::Acquire(std::int32_t mode)
{
    if (!freeList.empty())
    {
        kxParticle* particle = freeList.back();
        freeList.pop_back();
        active.push_back(particle);
        particle->Reset();
        return particle;
    }
    if (mode == kAlways || static_cast<std::int32_t>(active.size()) < maximum)
    {
        kxParticle* particle = CreateParticle();
        active.push_back(particle);
        return particle;
    }
    if (mode == kRecycleOldest && !active.empty())
    {
        kxParticle* particle = active.front();
        active.erase(active.begin());
        active.push_back(particle);
        particle->Reset();
        return particle;
    }
    return nullptr;
}

void kxParticleGroup::Release(kxParticle* particle)
{
    const auto found = std::find(active.begin(), active.end(), particle);
    if (found != active.end())
    {
        RemoveAt(static_cast<std::size_t>(found - active.begin()));
    }
}

void kxParticleGroup::RemoveAt(std::size_t index)
{
    if (index >= active.size())
    {
        return;
    }
    freeList.push_back(active[index]);
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
}

void RenderParticles(const kxRenderPayload& context, const std::vector<kxParticle*>& particles)
{
    kxParticleRenderer* renderer = kxParticleRenderer::current;
    if (renderer == nullptr)
    {
        return;
    }
    renderer->Fill(context.camera, particles);
    renderer->Draw(context);
}

kxParticleGroupImpl::kxParticleGroupImpl(kxTexture* groupTexture, std::int16_t groupBlend)
    : texture(groupTexture), blend(groupBlend)
{
}

kxParticle* kxParticleGroupImpl::CreateParticle()
{
    kxParticle* particle = kxParticleGroup::CreateParticle();
    particle->texture = texture;
    particle->blend = blend;
    return particle;
}

void kxParticleGroupImpl::Render(const kxRenderPayload& context)
{
    if (context.passIndex == kParticlePass)
    {
        RenderParticles(context, active);
    }
}

kxParticle* kxParticleGroupImpl::Acquire(std::int32_t mode)
{
    kxParticle* particle = kxParticleGroup::Acquire(mode);
    if (particle != nullptr)
    {
        particle->texture = texture;
        particle->blend = blend;
    }
    return particle;
}
