/*
 * Flies pooled bullets as rays and settles what they strike. Fire fills a bullet and registers it;
 * each Update lays the ray over a stretch of the flight and queries the physics world, which asks
 * back through QueryCull and QueryContact. These leave the nearest contact in the hit fields, and
 * Hit turns it into dust, a hole or damage before Finish removes the bullet. OnSceneDel, not
 * Finish, returns it to the free list.
 */
#include "game/effects/projectiles/Bullet.h"

#include <algorithm>

#include "engine/core/VectorHelpers.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/marks/DecalRenderer.h"
#include "game/effects/particles/ParticleMakers.h"
#include "game/effects/projectiles/Projectile.h"

std::vector<kxBullet*> BulletFreeList;
kxMeshInstance* BulletTrailModel = nullptr;
kxDecalType* BulletHoleDecals = nullptr;

namespace
{

constexpr std::int32_t kDustPuffs = 4;
constexpr float kHoleHalfSide = 2.0f;
constexpr float kTrailBlend = 20.0f;
// The drawn trail runs ahead at this speed from its random head start.
constexpr float kTrailDrawSpeed = 1000.0f;

void RaiseDust(const Vec3& at)
{
    SmokeMaker* maker = SmokeMaker::current;
    if (maker == nullptr)
    {
        return;
    }
    for (std::int32_t i = 0; i < kDustPuffs; ++i)
    {
        kxParticle* puff = maker->Acquire(kxParticleGroup::kAlways);
        if (puff == nullptr)
        {
            return;
        }
        const float x = RandomFloat(-1.0f, 1.0f);
        const float y = RandomFloat(-1.0f, 1.0f);
        const float z = RandomFloat(-1.0f, 1.0f);
        puff->position = at + Vec3{x, y, z};
        puff->blend = kxParticle::kModulate;
        const float vx = RandomFloat(-0.5f, 0.5f) * 25.0f;
        const float vy = RandomFloat(0.0f, 1.0f) * 25.0f;
        const float vz = RandomFloat(-0.5f, 0.5f) * 25.0f;
        puff->velocity = Vec3{vx, vy, vz};
        puff->colour.a = 0.5f;
    }
}

// A square of side 4 on the surface, its corners in the frame whose up is the normal.
void MakeHole(const Vec3& at, const Vec3& normal)
{
    static const Vec2 kTexCoords[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    // Matched by index with kTexCoords: u follows the first column and v the second. Corner 2, {1,
    // -1}, becomes (2, 0, -2) in the frame with texture coordinate (1, 0).
    static const float kCorners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    Vec3 p;
    Vec3 q;
    BuildPlaneSpace(normal, p, q);
    Matrix4 frame = IdentityMatrix;
    OrientToUp(p, normal, frame);
    kxDecal* decal = AllocDecal(BulletHoleDecals);
    for (int c = 0; c < 4; ++c)
    {
        const Vec3 corner{kCorners[c][0] * kHoleHalfSide, 0.0f, kCorners[c][1] * kHoleHalfSide};
        decal->corners[c] = at + corner.TransformNormal(frame);
        decal->texCoords[c] = kTexCoords[c];
    }
    decal->colour = Colour{1.0f, 1.0f, 1.0f, 1.0f};
}

} // namespace

kxBullet::kxBullet()
{
    ray.owner = this;
    ray.SetCategoryBits(kCategory);
    ray.SetCollideBits(kCollides);
    ray.flags |= kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
    ray.SetParams(true, false);
    ray.Disable();
    LoadSharedModel(BulletTrailModel, u"Models\\Bullet_Trail.KXM", GameParameters);
}

kxBullet::~kxBullet()
{
    LeaveSpace(ray);
    // The free list holds plain pointers, so a destroyed bullet has to take itself out, or a later
    // Fire could be handed a dead one.
    EraseFirstValue(BulletFreeList, this);
}

void kxBullet::LoadResources()
{
    if (BulletHoleDecals == nullptr)
    {
        BulletHoleDecals = new kxDecalType();
        BulletHoleDecals->texture = gVideo != nullptr ? gVideo->GetTexture(u"BulletHole.KXT") : nullptr;
        ReleaseWithVideo(BulletHoleDecals);
    }
    // A new game has a new renderer, which has to learn the type again.
    kxDecalRenderer* decals = kxDecalRenderer::current;
    if (decals != nullptr &&
        std::find(decals->types.begin(), decals->types.end(), BulletHoleDecals) == decals->types.end())
    {
        decals->AddLastingType(*BulletHoleDecals, u"kxDecal_Mod.KXS");
    }
}

kxBullet* kxBullet::Fire(kxCollisionGeom* shooter, const Vec3& start, const Vec3& direction,
                         const Vec3& trailStart, const Vec3& trailDirection, bool visibleTrail, float damage)
{
    kxBullet* bullet = TakeForLaunch(BulletFreeList);
    if (bullet == nullptr)
    {
        return nullptr;
    }
    bullet->shooter = shooter;
    bullet->start = start;
    bullet->direction = direction;
    bullet->trailStart = trailStart;
    bullet->trailDirection = trailDirection;
    bullet->visibleTrail = visibleTrail;
    bullet->damage = damage;
    // A pooled bullet still carries its last flight. Left non-null, hitGeometry would make the
    // first Update report the old hit, and a small old hitDistance would reject new contacts
    // beyond it.
    bullet->flightTime = 0.0f;
    bullet->hitGeometry = nullptr;
    bullet->hitDistance = kNoHit;
    bullet->firstStep = true;
    bullet->trailDelay = RandomFloat(0.0f, 0.1f);
    GameEntities->Add(bullet);
    return bullet;
}

kxBullet* kxBullet::FireSimple(kxCollisionGeom* shooter, const Vec3& start, const Vec3& direction,
                               bool visibleTrail, float damage)
{
    return Fire(shooter, start, direction, start, direction, visibleTrail, damage);
}

void kxBullet::Finish()
{
    if (owner != nullptr)
    {
        owner->Remove(this);
    }
}

void kxBullet::OnSceneAdd()
{
    // The ray is tested only by its own query, never by the world's pass, so it is given the world without
    // joining its space: a thousand idle rays in the quad tree would make every query walk past them.
    ray.world = GamePhysics;
}

void kxBullet::OnSceneDel()
{
    GiveBack(BulletFreeList, this);
}

void kxBullet::Update(const float* dt)
{
    // The stretch starts where flightTime has got to and is one step long: at 0.02 seconds a step,
    // a bullet with a trail tests 200 units and one without tests 1000.
    const float speed = visibleTrail ? kTrailSpeed : kSpeed;
    ray.Set(start + direction * (flightTime * speed), direction);
    // Steps are mostly of one length: the ray keeps it.
    const float length = speed * *dt;
    if (length != rayLength)
    {
        ray.SetLength(length);
        rayLength = ray.GetLength();
    }
    if (ray.world != nullptr)
    {
        ray.world->QuerySpace(&ray, *this);
    }
    if (hitGeometry == nullptr)
    {
        // The first miss leaves flightTime at 0, so the second step tests from the start point
        // again. With steps of 200 units the stretches are 0 to 200, 0 to 200, then 200 to 400.
        if (firstStep)
        {
            firstStep = false;
        }
        else
        {
            flightTime += *dt;
        }
        if (flightTime > 1.0f)
        {
            Finish();
        }
        return;
    }
    Hit();
    Finish();
}

void kxBullet::Hit()
{
    const std::uint32_t category = hitGeometry->GetCategoryBits();
    if ((category & 0x1000) == 0)
    {
        RaiseDust(hitPoint);
    }
    // Geometry with bit 0x1 takes a hole and returns here, so its owner is sent no damage.
    if ((category & 0x1) != 0)
    {
        if (BulletHoleDecals == nullptr)
        {
            return;
        }
        // The city keeps and shows the decals that lie on it.
        if (hitGeometry == GameWorldGeometry && GameWorldDecals != nullptr)
        {
            GameWorldDecals->push_back(DecalCounter);
        }
        MakeHole(hitPoint, hitNormal);
        return;
    }
    kxMessageHandler* victim = hitGeometry->GetOwner();
    if (victim == nullptr)
    {
        return;
    }
    kxExtDamagePayload damageRecord;
    damageRecord.source = shooter.Owner();
    damageRecord.amount = 5.0f * damage;
    damageRecord.type = kxDamagePayload::kBullet;
    damageRecord.hitPosition = hitPoint;
    damageRecord.hitDirection = hitDirection;
    // The extended message goes first; a result of 0 is taken as unhandled, and the same record is
    // then sent as the plain kind. Sending both regardless could hurt the victim twice.
    if (kxSend(victim, kxExtDamageMessage, damageRecord) == 0)
    {
        kxDamagePayload& plain = damageRecord;
        kxSend(victim, kxDamageMessage, plain);
    }
}

void kxBullet::Render(const kxRenderPayload* payload)
{
    if (!visibleTrail || BulletTrailModel == nullptr || (BulletTrailModel->passMask & payload->passMask) == 0)
    {
        return;
    }
    // Shifts the trail from the muzzle line onto the flight line; the weight reaches 1 at 0.05
    // seconds. The model is then pushed ahead along the heading: a trailDelay of 0.05 and a
    // flightTime of 0.1 put it 150 units on.
    const float t = flightTime * kTrailBlend;
    const Vec3 at = LerpVec3(trailStart, start, t);
    const Vec3 heading = LerpVec3(trailDirection, direction, t).Normalize();
    const Matrix4 world = ForwardPlacement(heading, at + heading * ((trailDelay + flightTime) * kTrailDrawSpeed));
    BulletTrailModel->Render(world, payload->passIndex, payload->styleKey);
}

void kxBullet::OnCollisionCull(kxCollisionCullPayload* payload)
{
    CullShooter(payload, shooter);
}

void kxBullet::OnContact(kxContactPayload* payload)
{
    QueryContact(*payload);
}

bool kxBullet::QueryCull(kxCollisionGeom* other)
{
    // The space query asks through this method instead of a cull message, so it builds the payload
    // itself and applies the same shooter rule as OnCollisionCull.
    kxCollisionCullPayload payload{&ray, other, 1};
    CullShooter(&payload, shooter);
    return payload.collide != 0;
}

void kxBullet::QueryContact(kxContactPayload& contact)
{
    // Contacts may come in any order; the strict comparison keeps the nearest and, at equal depth,
    // the first.
    if (contact.depth < hitDistance)
    {
        hitGeometry = contact.other;
        hitDistance = contact.depth;
        // One normal off the surface, so the hole made at this point does not lie in the wall's
        // own plane.
        hitPoint = contact.position + contact.normal;
        hitNormal = contact.normal;
        hitDirection = (contact.position - start).Normalize();
    }
    // Cleared for nearer and farther contacts alike: the bullet only reads them and must not push
    // what it hits.
    contact.use = 0;
}
