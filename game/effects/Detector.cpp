#include "game/effects/Detector.h"

#include <unordered_map>

#include "engine/core/EntityManager.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/common/GameEntities.h"

namespace
{

void AddToGamePhysics(kxCollisionGeom& geom)
{
    if (GamePhysics != nullptr)
    {
        geom.AddToSpace(GamePhysics);
    }
}

// Many volumes watch the same few cars: each car's kxGetGeometry answer is asked once per round and shared.
// A round is one world step: it ends when a volume updates a second time. Whatever joins or leaves the
// registry in between starts the answers afresh, so a car that goes mid-step is never tested after it went.
// Each watched entry remembers its slot here, so a volume finds the answer without a search.
class SharedLookups
{
public:
    struct Answer
    {
        bool answered;
        kxCollisionGeom* geometry;
    };

    std::uint32_t Round() const { return round; }

    // Called as a volume starts its update with the round it last updated in.
    void BeginUpdate(kxEntityManager* entities, std::uint32_t& volumeRound)
    {
        if (volumeRound == round)
        {
            ++round;
        }
        volumeRound = round;
        if (entities != manager || entities->Registrations() != registrations)
        {
            Restart(entities);
        }
    }

    // After anything that may have run other entities' code (a report sent): an entity added or removed
    // meanwhile makes every answer kept untrustworthy.
    void Recheck(kxEntityManager* entities)
    {
        if (entities->Registrations() != registrations)
        {
            Restart(entities);
        }
    }

    // Only BeginUpdate, Recheck or a lookup of its own may come between two calls.
    Answer Find(kxEntityManager* entities, kxEntityDetector::Watched& entry)
    {
        if (entry.lookupsRun != run)
        {
            const auto [found, added] = byId.try_emplace(entry.entityId, static_cast<std::uint32_t>(slots.size()));
            if (added)
            {
                slots.push_back(Slot{entry.entityId, 0, Answer{false, nullptr}});
            }
            entry.lookupSlot = found->second;
            entry.lookupsRun = run;
        }
        Slot& slot = slots[entry.lookupSlot];
        if (slot.round == round)
        {
            return slot.answer;
        }
        kxGetGeometryPayload geometry;
        const bool answered = SendGetGeometry(entities, entry.entityId, geometry, 0) != 0;
        const Answer answer{answered, answered ? geometry.geometry : nullptr};
        if (entities->Registrations() == registrations)
        {
            slot.answer = answer;
            slot.round = round;
        }
        else
        {
            Restart(entities);
        }
        return answer;
    }

private:
    struct Slot
    {
        std::int32_t entityId;
        std::uint32_t round;
        Answer answer;
    };

    void Restart(kxEntityManager* entities)
    {
        slots.clear();
        byId.clear();
        ++run;
        manager = entities;
        registrations = entities->Registrations();
    }

    std::vector<Slot> slots;
    std::unordered_map<std::int32_t, std::uint32_t> byId;
    kxEntityManager* manager = nullptr;
    std::uint64_t registrations = 0;
    // Numbers the sets of slots: an entry's slot is good while its run is the current one.
    std::uint32_t run = 1;
    std::uint32_t round = 1;
};

SharedLookups& Lookups()
{
    static SharedLookups lookups;
    return lookups;
}

} // namespace

kxDetector::kxDetector()
{
    sphere.flags |= kxCollisionGeom::kProbe;
    AddToGamePhysics(sphere);
}

// The sphere leaves its space as it goes.
kxDetector::~kxDetector() = default;

kxDetector* kxDetector::Create(const Vec3& position, float radius, std::uint32_t categoryBits,
                               std::uint32_t collideBits, float lifetime)
{
    if (GameEntities == nullptr)
    {
        return nullptr;
    }
    auto* detector = new kxDetector();
    detector->lifetime = lifetime;
    detector->sphere.SetPosition(position);
    detector->sphere.SetRadius(radius);
    detector->sphere.SetCategoryBits(categoryBits);
    detector->sphere.SetCollideBits(collideBits);
    GameEntities->Add(detector);
    return detector;
}

void kxDetector::OnGameReset()
{
    if (lifetime != kUnlimited)
    {
        Delete();
    }
}

void kxDetector::OnUpdate(const float* dt)
{
    if (lifetime == kUnlimited)
    {
        return;
    }
    lifetime -= *dt;
    if (lifetime < 0.0f)
    {
        Delete();
    }
}

kxEntityDetector::kxEntityDetector(std::int32_t followed, const Vec3& position, float radius,
                                   bool destroyWhenFollowedGoes, const std::vector<std::int32_t>& watchedIds)
    : offset(position), followedId(followed), destroyWithFollowed(destroyWhenFollowedGoes),
      lookupRound(Lookups().Round())
{
    for (const std::int32_t entityId : watchedIds)
    {
        watched.push_back(Watched{entityId, -1});
    }
    sphere.SetPosition(position);
    sphere.SetRadius(radius);
    sphere.flags |= kxCollisionGeom::kYielding | kxCollisionGeom::kProbe;
    sphere.SetCategoryBits(16);
    sphere.SetCollideBits(0xFFFFFFFFu);
    sphere.Disable();
    AddToGamePhysics(sphere);
}

kxEntityDetector::~kxEntityDetector() = default;

void kxEntityDetector::OnOrientation(kxOrientationPayload* payload)
{
    payload->position = sphere.GetPosition();
}

void kxEntityDetector::OnTargetMessage(kxTargetPayload* payload)
{
    payload->geometry = &sphere;
    payload->position = sphere.GetPosition();
    payload->health = 1.0f;
    payload->maxHealth = 0.0f;
}

void kxEntityDetector::OnGetGeometry(kxGetGeometryPayload* payload)
{
    payload->geometry = &sphere;
}

void kxEntityDetector::OnUpdate()
{
    kxEntityManager* entities = owner != nullptr ? owner : GameEntities;
    if (followedId != 0)
    {
        kxOrientationPayload frame;
        if (SendOrientation(entities, followedId, frame, 0) == 0)
        {
            if (destroyWithFollowed)
            {
                Delete();
                return;
            }
            followedId = 0;
        }
        else
        {
            Matrix4 pose;
            pose.SetRotationTranslation(frame.rotation, frame.position);
            sphere.SetPosition(offset.TransformCoord(pose));
        }
    }
    if (entities == nullptr)
    {
        // Nobody answers without a registry.
        watched.clear();
        return;
    }
    if (watched.empty())
    {
        return;
    }
    SharedLookups& lookups = Lookups();
    lookups.BeginUpdate(entities, lookupRound);
    // Only this update moves the sphere: its box is read once for every watched entity.
    const kxPhysicsWorld::Bounds bounds = kxPhysicsWorld::BoundsOf(&sphere);
    for (std::size_t i = 0; i < watched.size();)
    {
        Watched& entry = watched[i];
        const SharedLookups::Answer geometry = lookups.Find(entities, entry);
        if (!geometry.answered)
        {
            watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A touch test only: the watched entity gets no contact from the invisible sphere.
        const std::int32_t state =
            geometry.geometry != nullptr && kxPhysicsWorld::TouchTest(&sphere, bounds, geometry.geometry) ? 1 : 0;
        if (state != entry.lastState)
        {
            kxVolumePayload report{followedId, entry.entityId};
            entry.lastState = state;
            if (state == 1)
            {
                SendVolumeEnter(entities, listenerId, report, 0);
            }
            else
            {
                SendVolumeLeave(entities, listenerId, report, 0);
            }
            lookups.Recheck(entities);
        }
        ++i;
    }
}
