#pragma once
// What the projectile tests share: a game of the effects over flat ground (the city's collision geometry, a
// plane at height 0 that keeps its decal ids) with the shared view ray, targets that answer as cars do, and
// the process-wide pools handed back after each test.
#include <map>
#include <memory>

#include "EffectsTestSupport.h"
#include "engine/physics/CollisionGeom.h"
#include "engine/physics/RigidBody.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/MenuTestSupport.h"
#include "game/effects/EffectSound.h"
#include "game/effects/ViewRay.h"
#include "game/effects/marks/Shell.h"
#include "game/effects/projectiles/Airstrike.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/effects/projectiles/Missile.h"
#include "platform/core/Rand.h"

template <class T> void DeleteAll(std::vector<T*>& pool)
{
    for (T* object : std::vector<T*>(pool))
    {
        delete object;
    }
    pool.clear();
}

inline void ForgetProjectilePools()
{
    DeleteAll(BulletFreeList);
    DeleteAll(GrenadeFreeList);
    DeleteAll(MineFreeList);
    DeleteAll(MissileFreeList);
    DeleteAll(RocketFreeList);
    DeleteAll(AirstrikeFreeList);
    DeleteAll(ShellPool);
    DeleteAll(ShellSensorPool);
    for (kxMeshInstance** model : {&BulletTrailModel, &GrenadeModel, &MineModel, &MissileModel, &RocketModel,
                                   &ShellModel})
    {
        SafeDelete(*model);
    }
    // The bullet holes' type and its shader go with the test's video.
    for (kxAudioChannel*& channel : ShellChannels)
    {
        DestroyEffectChannel(channel);
    }
    ShellChannelIndex = 0;
}

// Answers where it is, its health and priority as a car does, and keeps the damage it takes; its box is
// in the space with the category of cars.
class Target : public kxEntity
{
    KX_DECLARE_TYPE(Target)
    KX_DECLARE_HANDLERS(Target, kxEntity, kxOn<kxTargetMessage, &Target::OnTarget>,
                        kxOn<kxOrientation, &Target::OnOrientation>, kxOn<kxDamageMessage, &Target::OnDamage>)

public:
    explicit Target(const Vec3& at, std::uint32_t category = 0x200) : position(at)
    {
        box.owner = this;
        box.SetCategoryBits(category);
        box.SetCollideBits(0xFFFFFFFFu);
        box.SetPosition(at);
        if (GamePhysics != nullptr)
        {
            box.AddToSpace(GamePhysics);
        }
    }
    ~Target() override
    {
        if ((box.flags & kxCollisionGeom::kInSpace) != 0)
        {
            box.RemoveFromSpace(box.world);
        }
    }
    void OnTarget(kxTargetPayload* payload)
    {
        payload->position = position;
        payload->velocity = velocity;
        payload->health = health;
        payload->priority = priority;
    }
    void OnOrientation(kxOrientationPayload* payload) { payload->position = position; }
    void OnDamage(const kxDamagePayload* damage) { hits.push_back(*damage); }
    void MoveTo(const Vec3& at)
    {
        position = at;
        box.SetPosition(at);
    }

    kxCollisionBox box{Vec3{10.0f, 10.0f, 10.0f}};
    Vec3 position;
    Vec3 velocity;
    float health = 100.0f;
    float priority = 1.0f;
    std::vector<kxDamagePayload> hits;
    std::vector<kxExtDamagePayload> extendedHits;
};

// A target that takes hits at a point.
class PointTarget : public Target
{
    KX_DECLARE_TYPE(PointTarget)
    KX_DECLARE_HANDLERS(PointTarget, Target, kxOn<kxExtDamageMessage, &PointTarget::OnExtDamage>)

public:
    using Target::Target;
    void OnExtDamage(const kxExtDamagePayload* damage) { extendedHits.push_back(*damage); }
};

class ProjectileFixture : public EffectsGameFixture
{
protected:
    void SetUp() override
    {
        platform::SeedRand(7);
        auto recording = std::make_unique<RecordingAudio>();
        audio = recording.get();
        gEngine->audio = std::move(recording);
        EffectsGameFixture::SetUp();
        physics.CreateQuadTree(Vec3{}, Vec3{5000.0f, 5000.0f, 5000.0f}, 4);
        ground.SetCategoryBits(1);
        ground.SetCollideBits(0xFFFFFFFFu);
        ground.AddToSpace(&physics);
        GameWorldGeometry = &ground;
        GameWorldDecals = &groundDecals;
        GameViewRay = Add(new kxViewRay());
        kxBullet::LoadResources();
    }

    void TearDown() override
    {
        targets.clear();
        // Every projectile back in its pool before the pools and the video go.
        std::uint8_t end = 0;
        entities.Broadcast(kxGameReset, end);
        ForgetProjectilePools();
        EffectsGameFixture::TearDown();
        ground.RemoveFromSpace(&physics);
        GameWorldGeometry = nullptr;
        GameWorldDecals = nullptr;
        GameViewRay = nullptr;
        gEngine->audio.reset();
    }

    template <class T = Target> T* AddTarget(const Vec3& at, std::uint32_t category = 0x200)
    {
        auto* target = Add(new T(at, category));
        targets.push_back(target);
        return target;
    }

    bool Registered(const kxMessageHandler* entity) const { return entity->owner == &entities; }

    kxCollisionPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
    std::vector<std::int32_t> groundDecals;
    std::vector<Target*> targets;
    RecordingAudio* audio = nullptr;
};
