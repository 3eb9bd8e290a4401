#pragma once
// What the effects tests share: a video over the recording null device whose shaders draw in the passes the
// effects' sample files list and record every indexed draw (effect file, pass, the buffers' bases, ranges,
// "Tex0" and the float parameters the effects set), readers of what the effects wrote into their buffers,
// the effect objects of a game on that video, whose process-wide pools are emptied again after each test,
// and the render messages of one frame.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/WideString.h"
#include "engine/maths/Camera.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/marks/RockDebris.h"
#include "game/effects/marks/SkidMarks.h"
#include "game/effects/marks/Sparks.h"
#include "game/effects/marks/SpeedTrail.h"
#include "game/effects/particles/ExplosionMaker.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/particles/ParticleRenderer.h"
#include "game/effects/projectiles/Explosion.h"
#include "platform/gfx/NullDevice.h"
#include "support/TestEntityManager.h"

// The passes the sample effect files draw in.
inline std::int32_t SamplePassMask(const std::u16string& file)
{
    static const std::map<std::u16string, std::int32_t> masks = {
        {u"KXPARTICLE_MOD.KXS", 1 << 4}, {u"KXPARTICLE_ADD.KXS", 1 << 4}, {u"KXSPARK.KXS", 1 << 4},
        {u"KXDECAL_MOD.KXS", 1 << 1},    {u"KXDECAL_ADD.KXS", 1 << 1},    {u"KXSKIDMARKS.KXS", 1 << 1},
        {u"KXSPEEDTRAIL.KXS", 1 << 4},   {u"KXSHOCKWAVE.KXS", 1 << 4},    {u"KXMODEL.KXS", 1 << 3},
        {u"KXCARSHADOW.KXS", 1 << 1},
    };
    const auto found = masks.find(ToUpperCopy(file));
    return found == masks.end() ? 0 : found->second;
}

class EffectShader : public TestShader
{
public:
    explicit EffectShader(std::u16string file) : name(std::move(file)), mask(SamplePassMask(name)) {}
    std::u16string GetName() override { return name; }
    std::int32_t GetPassMask(std::int32_t) override { return mask; }

    std::u16string name;
    std::int32_t mask;
};

struct EffectDraw
{
    std::u16string shader;
    std::int32_t pass = 0;
    kxVertexBuffer* vertexBuffer = nullptr;
    kxIndexBuffer* indexBuffer = nullptr;
    std::int32_t baseVertex = 0;
    std::int32_t baseIndex = 0;
    kxRange indices;
    kxRange vertices;
    kxTexture* texture = nullptr;
    // The float parameters the effects set, as the shader sees them (0 when missing).
    float alpha = 0.0f;
    float timer = 0.0f;
    float fader = 0.0f;
};

class EffectsVideo : public D3D9Video
{
public:
    EffectsVideo() : EffectsVideo(gfx::CreateNullSystem()) {}
    kxShader* CreateShader(const std::u16string& fileName) override
    {
        auto* shader = new EffectShader(fileName);
        shaders.push_back(shader);
        return shader;
    }
    void SetVertexBuffer(std::int32_t stream, kxVertexBuffer* buffer) override
    {
        vertexBuffer = buffer;
        D3D9Video::SetVertexBuffer(stream, buffer);
    }
    void SetIndexBuffer(kxIndexBuffer* buffer) override
    {
        indexBuffer = buffer;
        D3D9Video::SetIndexBuffer(buffer);
    }
    void SetShader(kxShader* shader, std::int32_t pass, std::int32_t style) override
    {
        current = static_cast<EffectShader*>(shader);
        currentPass = pass;
        D3D9Video::SetShader(shader, pass, style);
    }
    void DrawIndexed(const kxRange& indices, const kxRange& vertices, std::int32_t type) override
    {
        EffectDraw draw{current->name,
                        currentPass,
                        vertexBuffer,
                        indexBuffer,
                        vertexBuffer ? vertexBuffer->base : 0,
                        indexBuffer ? indexBuffer->base : 0,
                        indices,
                        vertices};
        if (const kxParameterSlot* slot = current->FindSlot(ParameterId(u"Tex0")))
        {
            draw.texture = slot->Texture();
        }
        draw.alpha = Float(u"Alpha");
        draw.timer = Float(u"Timer");
        draw.fader = Float(u"AlphaFader");
        draws.push_back(draw);
        D3D9Video::DrawIndexed(indices, vertices, type);
    }
    std::size_t Count(const std::u16string& shader) const
    {
        std::size_t n = 0;
        for (const EffectDraw& draw : draws)
        {
            n += ToUpperCopy(draw.shader) == ToUpperCopy(shader) ? 1 : 0;
        }
        return n;
    }

    // The last shader made for the file.
    EffectShader* Shader(const std::u16string& file) const
    {
        for (auto it = shaders.rbegin(); it != shaders.rend(); ++it)
        {
            if (ToUpperCopy((*it)->name) == ToUpperCopy(file))
            {
                return *it;
            }
        }
        return nullptr;
    }

    // Number of buffer locks so far.
    std::size_t Locks() const
    {
        std::size_t n = 0;
        for (const std::string& call : *calls)
        {
            n += call.rfind("Lock ", 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::vector<EffectDraw> draws;
    // Every shader handed out, in order; their owners delete them.
    std::vector<EffectShader*> shaders;
    std::shared_ptr<std::vector<std::string>> calls;

private:
    explicit EffectsVideo(std::unique_ptr<gfx::NullSystem> system)
        : EffectsVideo(system->calls, std::move(system))
    {
    }
    EffectsVideo(std::shared_ptr<std::vector<std::string>> log, std::unique_ptr<gfx::NullSystem>&& system)
        : D3D9Video(std::move(system)), calls(std::move(log))
    {
    }

    float Float(const std::u16string& name) const
    {
        const kxParameterSlot* slot = current->FindSlot(ParameterId(name));
        return slot != nullptr && slot->Data() != nullptr ? *static_cast<const float*>(slot->Data()) : 0.0f;
    }

    EffectShader* current = nullptr;
    std::int32_t currentPass = 0;
    kxVertexBuffer* vertexBuffer = nullptr;
    kxIndexBuffer* indexBuffer = nullptr;
};

// `count` elements of `stride` bytes from `first` of what a buffer holds.
inline std::vector<std::uint8_t> ReadBack(kxVertexBuffer* buffer, std::int32_t first, std::int32_t count)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * buffer->stride));
    const void* data = buffer->Lock(kxRange{first, count}, 0);
    if (data != nullptr)
    {
        std::memcpy(bytes.data(), data, bytes.size());
    }
    buffer->Unlock();
    return bytes;
}

inline std::vector<std::uint16_t> ReadBack(kxIndexBuffer* buffer, std::int32_t first, std::int32_t count)
{
    std::vector<std::uint16_t> indices(static_cast<std::size_t>(count));
    const void* data = buffer->Lock(kxRange{first, count}, 0);
    if (data != nullptr)
    {
        std::memcpy(indices.data(), data, indices.size() * 2);
    }
    buffer->Unlock();
    return indices;
}

inline float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

inline Vec3 Vec3At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return Vec3{FloatAt(bytes, offset), FloatAt(bytes, offset + 4), FloatAt(bytes, offset + 8)};
}

// A camera at the origin with the engine's identity orientation, which looks along -z, 800 by 600.
inline kxCamera FrontCamera()
{
    kxCamera camera;
    camera.SetViewport(IntRect{0, 0, 800, 600});
    camera.SetFov(kPi / 2.0f);
    camera.SetFarDistance(10000.0f);
    camera.Update();
    return camera;
}

// kxRender for one pass of the normal view.
inline kxRenderPayload Pass(kxCamera& camera, std::int32_t pass)
{
    kxRenderPayload payload;
    payload.camera = &camera;
    payload.passIndex = pass;
    payload.passMask = 1 << pass;
    return payload;
}

// Hands every process-wide effect pool and shared model back, so the next test starts as a new run does:
// what a run keeps for its whole length belongs to this test's video and physics.
inline void ForgetEffectPools()
{
    for (kxExplosion* explosion : std::vector<kxExplosion*>(ExplosionFreeList))
    {
        delete explosion;
    }
    for (kxExplosion* explosion : std::vector<kxExplosion*>(ActiveExplosions))
    {
        delete explosion;
    }
    for (kxRockDebris* debris : RockDebrisPool)
    {
        delete debris;
    }
    RockDebrisPool.clear();
    for (kxMeshInstance* model : DebrisModels)
    {
        delete model;
    }
    DebrisModels.clear();
    delete ShockwaveModel;
    ShockwaveModel = nullptr;
    ExplosionKinds.clear();
    SkidMarksPool.clear();
    SpeedTrailPool.clear();
    // The game state's effect objects stay, as they do in a run, but no later test may reach them.
    kxParticleRenderer::current = nullptr;
    kxDecalRenderer::current = nullptr;
    kxSparks::current = nullptr;
    kxExplosionMaker::current = nullptr;
    FireMaker::current = nullptr;
    SmokeMaker::current = nullptr;
    SparkMaker::current = nullptr;
    BloodMaker::current = nullptr;
}

// The recording video, opened, without a game.
class EffectsVideoFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        video = std::make_unique<EffectsVideo>();
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(video.get()), kxVideoMode{800, 600}, none));
    }
    // Tests delete their effects first: they hold the video's buffers.
    void TearDown() override { video.reset(); }

    std::unique_ptr<EffectsVideo> video;
};

// What the game state makes for the effects, in its order, over the recording video: the decal renderer, the
// four makers, the explosion maker with its kinds, the particle renderer and the sparks, with an entity
// registry, a physics world (the city's gravity) and the world's parameter sets of the test's own.
class EffectsGameFixture : public EffectsVideoFixture
{
protected:
    void SetUp() override
    {
        EffectsVideoFixture::SetUp();
        video->deviceFlags = kVideoHardwareTransform;
        physics.SetGravity(Vec3{0.0f, -147.15f, 0.0f});
        parameters.SetParent(&world);
        GameEntities = &entities;
        GamePhysics = &physics;
        GameWorldParameters = &world;
        GameParameters = &parameters;
        decals = Add(new kxDecalRenderer());
        decals->SetParent(&world);
        Add(new FireMaker());
        Add(new SmokeMaker(u"Smoke.KXT"));
        Add(new SparkMaker(u"spark.kxt"));
        Add(new BloodMaker());
        Add(new kxExplosionMaker());
        kxExplosionMaker::LoadKinds();
        renderer = std::make_unique<kxParticleRenderer>();
        renderer->SetParent(&world);
        Add(new kxSparks(&world));
    }

    void TearDown() override
    {
        KX_RECORD_ID_NAME(kxGameReset);
        std::uint8_t end = 0;
        entities.Broadcast(kxGameReset, end);
        for (const auto& [id, entity] : std::map<std::int32_t, kxMessageHandler*>(entities.entities))
        {
            entity->Delete();
        }
        ForgetEffectPools();
        renderer.reset();
        GameEntities = nullptr;
        GamePhysics = nullptr;
        GameWorldParameters = nullptr;
        GameParameters = nullptr;
        EffectsVideoFixture::TearDown();
    }

    template <class Entity> Entity* Add(Entity* entity)
    {
        entities.Add(entity);
        return entity;
    }

    EffectsVideo& Video() { return *video; }

    // World steps of kxUpdate, as the world's fixed step sends them.
    void Steps(std::int32_t count, float dt = 1.0f / 75.0f)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            entities.Broadcast(kxUpdate, dt);
        }
    }

    // Every pass of one frame of the normal view to every entity that draws.
    void RenderFrame(kxCamera& camera)
    {
        for (std::int32_t pass = 0; pass < 32; ++pass)
        {
            kxRenderPayload payload = Pass(camera, pass);
            entities.Broadcast(kxRender, payload);
        }
    }

    TestEntityManager entities;
    kxPhysicsWorld physics;
    kxParameterSet world;
    kxParameterSet parameters;
    kxDecalRenderer* decals = nullptr;
    std::unique_ptr<kxParticleRenderer> renderer;
};
