/*
 * Steps detectors and entity volumes with broadcast updates and watches what they report and when
 * they disappear. A volume asks its watched entities for their geometry, compares it with its
 * sphere and tells its listener about changes: a positive id for entering, a negative one for
 * leaving. Entities can vanish between steps or in the middle of one, and a volume may follow an
 * entity that goes. The tests observe this through the manager's registered entities and the
 * reports the listener collects.
 */
#include <gtest/gtest.h>

#include "SensorTestSupport.h"
#include "engine/core/EngineMessages.h"
#include "game/common/GameEntities.h"
#include "game/effects/Detector.h"
#include "support/TestEntityManager.h"

namespace
{

// kxDetector::Create is given no manager, so the global GameEntities is pointed at the fixture's
// own for the length of a test.
class DetectorTest : public testing::Test
{
protected:
    void SetUp() override { GameEntities = &entities; }
    void TearDown() override
    {
        // Takes the first entry afresh each time, since a deletion changes the map and would
        // invalidate a running iterator. The global is cleared only after the last entity is gone.
        while (!entities.entities.empty())
        {
            entities.Delete(entities.entities.begin()->second);
        }
        GameEntities = nullptr;
    }
    void Step(float dt) { entities.Broadcast(kxUpdate, dt); }
    // Looks for the address only and never dereferences the argument, so it can be asked about an
    // entity that may already be deleted.
    bool Registered(const kxMessageHandler* entity) const
    {
        for (const auto& [id, registered] : entities.entities)
        {
            if (registered == entity)
            {
                return true;
            }
        }
        return false;
    }

    TestEntityManager entities;
};

TEST_F(DetectorTest, LivesItsLifetimeAndOnlyUnlimitedOnesOutliveAReset)
{
    kxDetector* timed = kxDetector::Create(Vec3{}, 50.0f, 0x2010, 0x1000, 10.0f);
    // Ten steps of 1 s bring the lifetime from 10 to exactly 0, without rounding. The 0.01 s step
    // after them takes it below 0 and ends the detector.
    for (int i = 0; i < 10; ++i)
    {
        Step(1.0f);
    }
    EXPECT_TRUE(Registered(timed)) << "exactly 10 s consumed: not yet below 0";
    Step(0.01f);
    EXPECT_FALSE(Registered(timed));

    const struct
    {
        float lifetime;
        // Only exactly -1 means unlimited: -2 is negative too but goes with the reset. No step
        // runs before the reset, so an expired lifetime cannot be what removes the others.
        bool survives;
    } cases[] = {{-1.0f, true}, {-2.0f, false}, {10.0f, false}, {0.0f, false}};
    for (const auto& c : cases)
    {
        kxDetector* detector = kxDetector::Create(Vec3{}, 1.0f, 16, 16, c.lifetime);
        std::uint8_t newMission = 1;
        entities.Broadcast(kxGameReset, newMission);
        EXPECT_EQ(Registered(detector), c.survives) << c.lifetime;
    }
}

TEST_F(DetectorTest, ReportsEachChangeOnceAndDropsWhatStopsAnswering)
{
    auto* listener = new SensorTarget();
    auto* outside = new SensorTarget();
    auto* inside = new SensorTarget();
    entities.Add(listener);
    entities.Add(outside);
    entities.Add(inside);
    outside->MoveTo(Vec3{100.0f, 0.0f, 0.0f});
    inside->MoveTo(Vec3{5.0f, 0.0f, 0.0f});
    const std::int32_t never = 4242;
    // The 0 means that nothing is followed, so the sphere of radius 10 stays at the origin. One
    // entity is at 100, one at 5, and one id was never registered.
    auto* volume = new kxEntityDetector(0, Vec3{}, 10.0f, false, {outside->id, never, inside->id});
    volume->listenerId = listener->id;
    entities.Add(volume);

    Step(0.1f);
    EXPECT_EQ(listener->reports, (std::vector<std::int32_t>{-outside->id, inside->id}))
        << "the first step reports every entity; one never registered leaves silently";
    listener->reports.clear();
    Step(0.1f);
    EXPECT_TRUE(listener->reports.empty());
    // At 8 it is within the radius of 10. The other entity has not moved, so the step yields a
    // single report.
    outside->MoveTo(Vec3{8.0f, 0.0f, 0.0f});
    Step(0.1f);
    EXPECT_EQ(listener->reports, std::vector<std::int32_t>{outside->id});

    listener->reports.clear();
    entities.Delete(inside);
    Step(0.1f);
    EXPECT_TRUE(listener->reports.empty()) << "a vanished entity leaves without a report";
    // Only the outside entity is left: the unknown id and the deleted one have both been dropped
    // from the list.
    ASSERT_EQ(volume->watched.size(), 1u);
}

// Deletes an entity when it hears its first enter report.
class Remover : public kxEntity
{
    KX_DECLARE_TYPE(Remover)
    KX_DECLARE_HANDLERS(Remover, kxEntity, kxOn<kxVolumeEnter, &Remover::OnEnter>)

public:
    void OnEnter()
    {
        if (victim != nullptr)
        {
            victim->Delete();
            // Cleared so that a later enter report does not delete the same entity a second time.
            victim = nullptr;
        }
    }
    kxMessageHandler* victim = nullptr;
};

TEST_F(DetectorTest, VolumesAskEachWatchedEntityOncePerStepAndNeverTestOneThatWent)
{
    auto* listener = new SensorTarget();
    auto* remover = new Remover();
    auto* a = new SensorTarget();
    auto* b = new SensorTarget();
    for (kxEntity* entity : std::initializer_list<kxEntity*>{listener, remover, a, b})
    {
        entities.Add(entity);
    }
    a->MoveTo(Vec3{1.0f, 0.0f, 0.0f});
    b->MoveTo(Vec3{100.0f, 0.0f, 0.0f});
    std::vector<kxEntityDetector*> volumes;
    for (int i = 0; i < 3; ++i)
    {
        volumes.push_back(new kxEntityDetector(0, Vec3{}, 10.0f, false, {a->id, b->id}));
        volumes.back()->listenerId = listener->id;
        entities.Add(volumes.back());
    }
    for (int step = 1; step <= 3; ++step)
    {
        Step(0.1f);
        // Three volumes watch both entities, yet each is asked once a step, so the volumes share
        // the answer. This holds for b too, which is out of range.
        EXPECT_EQ(a->geometryAsked, step);
        EXPECT_EQ(b->geometryAsked, step);
    }

    // The first volume's report removes b in the middle of the step: the volumes after it drop b at once,
    // as they would asking for themselves.
    listener->reports.clear();
    remover->victim = b;
    // From here the first volume's reports go to the remover and no longer appear in the
    // listener's list.
    volumes[0]->listenerId = remover->id;
    b->MoveTo(Vec3{2.0f, 0.0f, 0.0f});
    a->MoveTo(Vec3{100.0f, 0.0f, 0.0f});
    Step(0.1f);
    // The first volume sees b enter at x = 2, and the remover deletes b. The other two report a,
    // now at 100, as leaving and say nothing about b.
    EXPECT_EQ(listener->reports, (std::vector<std::int32_t>{-a->id, -a->id}))
        << "the later volumes report only a leaving";
    // The first volume had b's answer before b went, so it still lists both after this step.
    EXPECT_EQ(volumes[0]->watched.size(), 2u);
    EXPECT_EQ(volumes[1]->watched.size(), 1u);
    EXPECT_EQ(volumes[2]->watched.size(), 1u);
}

TEST_F(DetectorTest, AVolumeFollowingAVanishedCarFreezesOrGoes)
{
    for (const bool destroyWithFollowed : {false, true})
    {
        auto* car = new SensorTarget();
        entities.Add(car);
        car->MoveTo(Vec3{50.0f, 0.0f, 0.0f});
        // A quarter turn about y carries the offset (0, 0, 10) to (10, 0, 0), so the centre should
        // be at x = 50 + 10 = 60 and z = 0.
        car->rotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, kPi / 2.0f);
        auto* volume = new kxEntityDetector(car->id, Vec3{0.0f, 0.0f, 10.0f}, 10.0f, destroyWithFollowed, {});
        entities.Add(volume);
        Step(0.1f);
        const Vec3 followed = volume->sphere.GetPosition();
        EXPECT_NEAR(followed.x, 60.0f, 1e-3f) << "the offset turns with the car";
        EXPECT_NEAR(followed.z, 0.0f, 1e-3f);
        entities.Delete(car);
        Step(0.1f);
        EXPECT_EQ(Registered(volume), !destroyWithFollowed);
        if (!destroyWithFollowed)
        {
            // 0 is the same value a volume gets when it follows nothing, so it stays where the car
            // last put it.
            EXPECT_EQ(volume->followedId, 0);
            EXPECT_EQ(volume->sphere.GetPosition(), followed);
        }
    }
}

// A volume names the entity it follows in its reports, answers where its sphere is without touching the
// rotation the asker put in, and is never a target: health but no priority.
TEST_F(DetectorTest, AVolumeNamesWhatItFollowsAndAnswersWithItsSphereButIsNoTarget)
{
    auto* car = new SensorTarget();
    auto* listener = new SensorTarget();
    auto* walker = new SensorTarget();
    entities.Add(car);
    entities.Add(listener);
    entities.Add(walker);
    car->MoveTo(Vec3{50.0f, 0.0f, 0.0f});
    walker->MoveTo(Vec3{55.0f, 0.0f, 0.0f});
    auto* volume = new kxEntityDetector(car->id, Vec3{0.0f, 0.0f, 2.0f}, 10.0f, false, {walker->id});
    volume->listenerId = listener->id;
    entities.Add(volume);
    Step(0.1f);
    // The walker is 5 away in x and 2 in z from the centre, about 5.4, which is inside the radius
    // of 10.
    EXPECT_EQ(listener->reports, std::vector<std::int32_t>{walker->id});
    EXPECT_EQ(listener->volumeOwners, std::vector<std::int32_t>{car->id});

    const Vec3 centre{50.0f, 0.0f, 2.0f};
    kxOrientationPayload place;
    // A rotation other than identity, so that an answer overwriting it would be noticed.
    place.rotation = Quaternion::FromAxisAngle(UpAxis, 1.0f);
    const Quaternion asked = place.rotation;
    ASSERT_EQ(SendOrientation(&entities, volume->id, place, 0), 1);
    EXPECT_EQ(place.position, centre);
    EXPECT_EQ(place.rotation, asked);

    kxTargetPayload target;
    ASSERT_EQ(SendTargetMessage(&entities, volume->id, target, 0), 1);
    // The answer points at the volume's own sphere and not at a copy, so the pointer is good only
    // while the volume lives.
    EXPECT_EQ(target.geometry, &volume->sphere);
    EXPECT_EQ(target.position, centre);
    EXPECT_EQ(target.health, 1.0f);
    EXPECT_EQ(target.maxHealth, 0.0f);
    EXPECT_EQ(target.priority, 0.0f) << "a seeker or a driver would take it for a target";

    kxGetGeometryPayload geometry;
    ASSERT_EQ(SendGetGeometry(&entities, volume->id, geometry, 0), 1);
    EXPECT_EQ(geometry.geometry, &volume->sphere);
}

} // namespace
