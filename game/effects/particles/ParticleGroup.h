#pragma once
// Particle groups: every particle effect of the game is a group, a scene entity that owns a pool of
// particles, moves them on every kxUpdate and draws them through the one particle renderer. A particle is a
// point with a velocity, a colour, a texture, a blend mode and a list of quads that always face the camera.
// Groups never delete a particle while the game runs: a finished one goes to the free list and is handed out
// again by the next acquisition, so no particle is allocated after it was once freed. A group makes its
// particles in a pool of its own, side by side in a few blocks, so that walking them stays in the cache.
//
//     kxParticle* p = group->Acquire(kxParticleGroup::kRecycleOldest);
//     p->position = point;
//     p->velocity = Vec3{0.0f, 20.0f, 0.0f};
//
// kxParticleGroupImpl is the plain textured group the game state makes for glows and halos: its users set
// flag kDrawn (with kDrawOnce, for one frame) on the particles they want seen.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxTexture;

// A quad in the particle's own plane. Stored at half scale: the renderer doubles x, y, width and height.
struct kxParticleQuad
{
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 0.0f;
    float vBottom = 0.0f;
    // Lower-left corner, from the particle's centre.
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class kxParticle
{
public:
    enum Flags : std::uint8_t
    {
        kMoves = 0x01,
        kDrawn = 0x02,
        // Set by every reset.
        kFresh = 0x04,
        kStopAfterUpdate = 0x08,
        kDrawOnce = 0x10,
        // The renderer's mark of the particles taken into the current fill.
        kInBatch = 0x20,
    };
    enum Blend : std::int16_t
    {
        kModulate = 0,
        kAdditive = 1,
    };

    virtual ~kxParticle() = default;
    // Back to a moving, drawn, white particle at the origin without quads; the texture and kInBatch stay.
    virtual void Reset();
    // The largest corner distance of the quads, measured from the centre.
    void UpdateRadius();
    // One quad over the whole texture.
    void AddQuad(float x, float y, float width, float height);

    Vec3 position;
    float radius = 0.0f;
    Vec3 velocity;
    // Radians about the viewing axis.
    float rotation = 0.0f;
    Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    kxTexture* texture = nullptr;
    std::int16_t blend = kModulate;
    std::uint8_t flags = 0;
    std::vector<kxParticleQuad> quads;
};

class kxParticleGroup : public kxEntity
{
    KX_DECLARE_TYPE(kxParticleGroup)
    KX_DECLARE_HANDLERS(kxParticleGroup, kxEntity, kxOn<kxUpdate, &kxParticleGroup::OnUpdate>)

public:
    // Acquisition modes.
    enum Mode : std::int32_t
    {
        // A free particle, else a new one below the maximum, else none.
        kBelowMaximum = 0,
        // The same, but at the maximum the oldest active particle is taken over.
        kRecycleOldest = 1,
        // Always a particle: a free one or a new one beyond the maximum.
        kAlways = 2,
    };
    static constexpr std::int32_t kDefaultMaximum = 1000;

    kxParticleGroup() = default;
    // Deletes every particle of both lists.
    ~kxParticleGroup() override;
    kxParticleGroup(const kxParticleGroup&) = delete;
    kxParticleGroup& operator=(const kxParticleGroup&) = delete;

    // Moves the particles that move: gravity first, then the new velocity; kStopAfterUpdate ends the moving.
    virtual void Update(float dt);
    // A new particle of the group's class, already reset.
    virtual kxParticle* CreateParticle();
    // Only the groups that draw have it.
    virtual void Render(const kxRenderPayload& context);
    // Every active particle to the free list, in list order.
    virtual void ReleaseAll();

    // A reset particle appended to the active list, or null (mode kBelowMaximum at the limit).
    kxParticle* Acquire(std::int32_t mode);
    // From the active list to the free list; a particle that is not active is ignored.
    void Release(kxParticle* particle);
    void RemoveAt(std::size_t index);
    void SetGravity(const Vec3& value) { gravity = value; }

    void OnUpdate(const float* dt) { Update(*dt); }

    Vec3 gravity;
    std::int32_t maximum = kDefaultMaximum;
    std::vector<kxParticle*> freeList;
    // Oldest first.
    std::vector<kxParticle*> active;

protected:
    // A new particle of class T in the group's pool; it lives until the group goes.
    template <class T> T* MakeParticle()
    {
        static_assert(std::is_base_of_v<kxParticle, T>);
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return new (TakeSlot(sizeof(T))) T();
    }

    // Moves every active particle for which `ended` holds to the free list, keeping the order of the rest.
    template <class Ended> void ReleaseEnded(Ended ended)
    {
        std::size_t kept = 0;
        for (kxParticle* particle : active)
        {
            if (ended(*particle))
            {
                freeList.push_back(particle);
            }
            else
            {
                active[kept++] = particle;
            }
        }
        active.resize(kept);
    }

private:
    // Room for one particle of the size in the newest block of that size, or in a new block.
    void* TakeSlot(std::size_t size);
    bool InPool(const kxParticle* particle) const;

    struct Block
    {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t slotSize;
        std::size_t used;
        std::size_t capacity;
    };
    std::vector<Block> blocks;
};

// Fills and draws the active particles through the particle renderer (nothing without one).
void RenderParticles(const kxRenderPayload& context, const std::vector<kxParticle*>& particles);

// The plain textured group: its particles take its texture and blend.
class kxParticleGroupImpl : public kxParticleGroup
{
    KX_DECLARE_TYPE(kxParticleGroupImpl)
    KX_DECLARE_HANDLERS(kxParticleGroupImpl, kxParticleGroup, kxOn<kxRender, &kxParticleGroupImpl::OnRender>)

public:
    // The texture is not owned.
    kxParticleGroupImpl(kxTexture* groupTexture, std::int16_t groupBlend);

    kxParticle* CreateParticle() override;
    // Drawn in pass 4.
    void Render(const kxRenderPayload& context) override;
    // As the base's, then the group's texture and blend.
    kxParticle* Acquire(std::int32_t mode);

    void OnRender(const kxRenderPayload* context) { Render(*context); }

    kxTexture* texture;
    std::int16_t blend;
};

// The render pass in which particles are drawn.
constexpr std::int32_t kParticlePass = 4;
