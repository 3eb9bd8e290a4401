// Pooled projectiles over flat ground: reuse of the last finished object, empty skies after a reset, bullets,
// grenades and mines, missiles and rockets, the target seeker and the air strike.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>

#include "ProjectileTestSupport.h"
#include "platform/core/CodePage.h"

namespace
{

const Vec3 kDown{0.0f, -1.0f, 0.0f};
const Vec3 kProjectileAhead{0.0f, 0.0f, -1.0f};
constexpr float kStep = 1.0f / 75.0f;

using ProjectileTest = ProjectileFixture;

// Returns a copy of the list, so a count taken before a step stays as it was; the pointers in it
// are the game's own objects.
std::vector<kxExplosion*> Explosions()
{
    return ActiveExplosions;
}

} // namespace

TEST_F(ProjectileTest, ALaunchReusesTheObjectFinishedLast)
{
    struct Case
    {
        const char* name;
        std::function<kxEntity*()> launch;
        // Finish is called through the concrete class, so each case casts the entity back to the
        // type its own launch made.
        std::function<void(kxEntity*)> finish;
    };
    // Nothing in this test steps the game, so the objects stay live until they are finished by
    // hand.
    const Vec3 sky{0.0f, 500.0f, 0.0f};
    const Case cases[] = {
        {"bullet", [&] { return kxBullet::FireSimple(nullptr, sky, kProjectileAhead, true, 1.0f); },
         [](kxEntity* e) { static_cast<kxBullet*>(e)->Finish(); }},
        {"grenade", [&] { return kxGrenade::Throw(nullptr, sky, Vec3{}, 3.0f, 0); },
         [](kxEntity* e) { static_cast<kxGrenade*>(e)->Finish(); }},
        {"mine", [&] { return kxMine::Drop(nullptr, sky, Vec3{}, 3.0f, 0); },
         [](kxEntity* e) { static_cast<kxMine*>(e)->Finish(); }},
        {"missile", [&] { return kxMissile::FireAt(nullptr, sky, kProjectileAhead, 0.0f, 0); },
         [](kxEntity* e) { static_cast<kxMissile*>(e)->Finish(); }},
        {"rocket", [&] { return kxRocket::FireAt(nullptr, sky, kProjectileAhead, 0.0f, 0); },
         [](kxEntity* e) { static_cast<kxRocket*>(e)->Finish(); }},
        {"air strike", [&] { return kxAirstrike::Launch(nullptr, 0); },
         [](kxEntity* e) { static_cast<kxAirstrike*>(e)->Finish(); }},
    };
    for (const Case& c : cases)
    {
        kxEntity* first = c.launch();
        kxEntity* second = c.launch();
        ASSERT_NE(first, second) << c.name;
        EXPECT_TRUE(Registered(first)) << c.name;
        // The order matters: the second object is finished last and so must come back first, which
        // a queue would get wrong.
        c.finish(first);
        c.finish(second);
        EXPECT_FALSE(Registered(second)) << c.name;
        EXPECT_EQ(c.launch(), second) << c.name;
        EXPECT_EQ(c.launch(), first) << c.name;
        // The two launches above took both objects back out, so this one finds the pool empty and
        // cannot return an object still in use.
        EXPECT_NE(c.launch(), first) << c.name << ": an empty pool makes a new one";
    }
}

TEST_F(ProjectileTest, AResetEmptiesTheSkiesIntoFullPools)
{
    const Vec3 sky{0.0f, 500.0f, 0.0f};
    kxShell::LoadResources();
    // The sensor comes before the casing in the list, because the casing is given a pointer to it.
    kxShellSensor* sensor = kxShellSensor::Spawn(sky, Vec3{});
    std::vector<kxMessageHandler*> launched = {
        kxBullet::FireSimple(nullptr, sky, kProjectileAhead, true, 1.0f),
        kxGrenade::Throw(nullptr, sky, Vec3{}, 3.0f, 0),
        kxMine::Drop(nullptr, sky, Vec3{}, 3.0f, 0),
        kxMissile::Fire(nullptr, sky, kProjectileAhead, sky, kProjectileAhead, 0.0f),
        kxRocket::Fire(nullptr, sky, kProjectileAhead, sky, kProjectileAhead, 0.0f),
        kxAirstrike::Launch(nullptr, 0),
        kxShell::Spawn(sky, IdentityQuaternion, Vec3{}, Vec3{}, sensor),
        sensor,
    };
    // Two steps put the objects in flight, so the reset meets them under way and not just as they
    // were launched.
    Steps(2);
    std::uint8_t end = 0;
    entities.Broadcast(kxGameReset, end);
    // The objects are still readable after leaving the game, since they go back to pools and are
    // not destroyed; the type name is there only to say which one failed.
    for (kxMessageHandler* entity : launched)
    {
        std::u16string name;
        EXPECT_FALSE(Registered(entity)) << platform::Utf8FromUtf16(entity->GetTypeName(name));
    }
    // One object of each of eight kinds was launched, so the pools must hold eight in all. The sum
    // only comes out if the pools were empty at the start, and it does not check each pool by
    // itself.
    EXPECT_EQ(BulletFreeList.size() + GrenadeFreeList.size() + MineFreeList.size() + MissileFreeList.size() +
                  RocketFreeList.size() + AirstrikeFreeList.size() + ShellPool.size() + ShellSensorPool.size(),
              launched.size());
    EXPECT_EQ(sensor->flags & kxCollisionGeom::kInSpace, 0) << "the sensor's sphere left the space";
    EXPECT_EQ(physics.BodyCount(), 0) << "grenade and mine bodies are gone";
}

TEST_F(ProjectileTest, BulletsHitTheNearestThingAndNeverTheirShooter)
{
    // From 100 above the ground, straight down; the trail bullet covers 133 units a step.
    const Vec3 above{0.0f, 100.0f, 0.0f};
    kxBullet* bullet = kxBullet::FireSimple(nullptr, above, kDown, true, 2.0f);
    // Read before the step: the counter holds the id that the next decal will get, which is how
    // the test knows the hole it looks for.
    const std::int32_t holeId = DecalCounter;
    Steps(1);
    EXPECT_FALSE(Registered(bullet)) << "a first-step hit ends the bullet in that step";
    EXPECT_EQ(bullet->flightTime, 0.0f) << "its trail never moved";
    ASSERT_EQ(groundDecals, (std::vector<std::int32_t>{holeId})) << "the hole belongs to the city";
    const kxDecal* hole = GetDecal(holeId);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->type, BulletHoleDecals);
    for (const Vec3& corner : hole->corners)
    {
        EXPECT_NEAR(corner.y, 1.0f, 1e-4f) << "lifted one unit off the surface";
        // 2 x sqrt 2, about 2.83, is the distance of the corners from the middle of a square with
        // sides of 4, so the size 2 given when firing is half a side. Only the distance is tested,
        // so the hole may be turned any way about the vertical.
        EXPECT_NEAR(std::hypot(corner.x, corner.z), 2.0f * std::sqrt(2.0f), 1e-4f);
    }

    // A target in the way takes the damage; its own shots pass through it.
    struct Case
    {
        bool shooterIsTarget;
        bool pointTarget;
        // How many hits must arrive in each form: a target that takes hit points gets the extended
        // one and no plain one, while an ordinary target gets the plain one.
        std::size_t extended;
        std::size_t plain;
    };
    // A target that takes points, an ordinary one, and one that is itself the shooter and must get
    // no hit in either form.
    for (const Case c : {Case{false, true, 1, 0}, Case{false, false, 0, 1}, Case{true, false, 0, 0}})
    {
        Target* target = c.pointTarget ? AddTarget<PointTarget>(Vec3{0.0f, 50.0f, 0.0f})
                                       : AddTarget(Vec3{0.0f, 50.0f, 0.0f});
        const std::size_t holes = groundDecals.size();
        kxBullet::FireSimple(c.shooterIsTarget ? &target->box : nullptr, above, kDown, false, 2.0f);
        Steps(1);
        // The cast gives null for an ordinary target, which lets one set of checks serve all three
        // cases.
        const auto* point = dynamic_cast<PointTarget*>(target);
        EXPECT_EQ(point != nullptr ? point->extendedHits.size() : 0u, c.extended);
        EXPECT_EQ(target->hits.size(), c.plain);
        // Whichever form is expected supplies the payload; it stays null when the shooter is the
        // target and there is nothing to look at.
        const kxDamagePayload* hit = c.extended != 0 ? &point->extendedHits[0] : c.plain != 0 ? &target->hits[0]
                                                                                               : nullptr;
        if (hit != nullptr)
        {
            EXPECT_EQ(hit->amount, 10.0f);
            EXPECT_EQ(hit->type, kxDamagePayload::kBullet);
        }
        if (c.extended != 0)
        {
            // The box reaches 10 units from its centre at 50, so its top is at 60, and the point
            // is reported at 61.
            EXPECT_NEAR(point->extendedHits[0].hitPosition.y, 61.0f, 1e-3f) << "top of the box, one unit up";
            EXPECT_NEAR(point->extendedHits[0].hitDirection.y, -1.0f, 1e-5f);
        }
        EXPECT_EQ(groundDecals.size(), holes + (c.shooterIsTarget ? 1 : 0)) << "through its shooter to the ground";
        // The box must leave the space, or the next case's bullet would meet this target too.
        target->box.RemoveFromSpace(&physics);
    }
}

// A bullet with a trail covers 10000 units a second, one without 50000, its first two steps over the same
// stretch: the step that meets a target across the square tells the speed.
TEST_F(ProjectileTest, TrailBulletsFlyAFifthAsFastAsTheOthers)
{
    // At 75 steps a second a trail bullet covers about 133 units a step. Steps 1 and 2 both search
    // 0 to 133, step 3 searches 133 to 267 and step 4 searches 267 to 400, so a target at 300 is
    // met on step 4. A plain bullet covers about 667 units, so 300 is met on step 1 and 1000 on
    // step 3, which searches 667 to 1333.
    const struct
    {
        bool trail;
        float distance;
        int hitStep;
    } cases[] = {{true, 120.0f, 1}, {true, 300.0f, 4}, {false, 300.0f, 1}, {false, 1000.0f, 3}};
    for (const auto& c : cases)
    {
        // The near face of the target's box lies `distance` ahead.
        Target* target = AddTarget(Vec3{c.distance + 10.0f, 500.0f, 0.0f});
        kxBullet::FireSimple(nullptr, Vec3{0.0f, 500.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}, c.trail, 2.0f);
        int step = 0;
        // The limit of ten steps turns a bullet that misses into a failed comparison and not an
        // endless loop.
        while (target->hits.empty() && step < 10)
        {
            Steps(1);
            ++step;
        }
        EXPECT_EQ(step, c.hitStep) << (c.trail ? "trail" : "plain") << " at " << c.distance;
        target->box.RemoveFromSpace(&physics);
    }
}

TEST_F(ProjectileTest, OfTwoContactsInAStepTheShallowerWins)
{
    // The game is not stepped here: the contacts are handed in directly, so their order and depths
    // are under the test's control.
    kxBullet* bullet = kxBullet::FireSimple(nullptr, Vec3{0.0f, 5000.0f, 0.0f}, kDown, true, 1.0f);
    kxCollisionSphere near{1.0f};
    kxCollisionSphere far{1.0f};
    // The shallowest contact comes in the middle, so keeping the first, the last or the deepest
    // one would each give a wrong answer. For a ray the depth is the distance from its start.
    for (const auto& [geometry, depth] : {std::pair{&far, 9.0f}, std::pair{&near, 3.0f}, std::pair{&far, 5.0f}})
    {
        kxContactPayload contact{};
        contact.self = &bullet->ray;
        contact.other = geometry;
        contact.depth = depth;
        // Set beforehand, so that a zero afterwards can only come from the bullet's own handler.
        contact.use = 1;
        bullet->OnContact(&contact);
        EXPECT_EQ(contact.use, 0) << "a bullet makes no joint";
    }
    EXPECT_EQ(bullet->hitGeometry, &near);
    EXPECT_EQ(bullet->hitDistance, 3.0f);
}

TEST_F(ProjectileTest, ABulletThatMeetsNothingGoesAfterOneSecondNotCountingItsFirstUpdate)
{
    kxBullet* bullet = kxBullet::FireSimple(nullptr, Vec3{0.0f, 100.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, true, 1.0f);
    // The first of the five updates does not count, which leaves 4 x 0.25 = 1.0 exactly; quarters
    // add up without rounding, so the equality below is sound. The limit must be passed and not
    // just reached, and the sixth update takes the time to 1.25.
    Steps(5, 0.25f);
    EXPECT_TRUE(Registered(bullet)) << "flight time 1.0 has not passed 1 s";
    EXPECT_EQ(bullet->flightTime, 1.0f);
    Steps(1, 0.25f);
    EXPECT_FALSE(Registered(bullet));
}

TEST_F(ProjectileTest, CasingsBounceHalvedClinkOnceAndRestOnTheirSensor)
{
    // Without gravity a casing's speed changes only by its bounces, so the halved values can be
    // checked closely.
    physics.SetGravity(Vec3{});
    kxShell::LoadResources();
    kxShellSensor* sensor = kxShellSensor::Spawn(Vec3{0.0f, 8.0f, 0.0f}, Vec3{});
    // The sensor learns its planes from contacts, so one step has to pass before there is a plane
    // to bounce on.
    Steps(1);
    ASSERT_EQ(sensor->planes.size(), 1u) << "the sensor touches the ground";
    const Plane ground = sensor->planes[0];
    EXPECT_NEAR(ground.normal.y, 1.0f, 1e-5f);

    // Just 0.01 above the plane, so that one step of 1/75 s carries the casing through it: at
    // speed 4 it moves about 0.053, and even at speed 1 about 0.013.
    const Vec3 start{0.0f, ground.d + 0.01f, 0.0f};
    kxShell* shell = kxShell::Spawn(start, IdentityQuaternion, Vec3{0.0f, -4.0f, 0.0f}, Vec3{}, sensor);
    // One reference comes from spawning the sensor and one from the casing that uses it.
    EXPECT_EQ(sensor->references, 2);
    Steps(1);
    EXPECT_NEAR(shell->velocity.Length(), 2.0f, 1e-5f);
    EXPECT_GT(shell->velocity.y, 0.0f);
    // The first bounce uses up the casing's single sound, and the shared channel index moves from
    // 0 to 1.
    EXPECT_FALSE(shell->soundPending);
    EXPECT_EQ(ShellChannelIndex, 1);
    // Down again: a second bounce, still halved, without a second clink; then one too slow to go on.
    shell->position = start;
    // Position and velocity are put back by hand, but the sound flag is not, so this is the second
    // bounce of the same casing.
    shell->velocity = Vec3{0.0f, -4.0f, 0.0f};
    Steps(1);
    EXPECT_NEAR(shell->velocity.Length(), 2.0f, 1e-5f);
    EXPECT_EQ(ShellChannelIndex, 1) << "one clink per casing";
    shell->position = start;
    shell->velocity = Vec3{0.0f, -1.0f, 0.0f};
    Steps(1);
    // Speed 1 halves to 0.5, whose square is 0.25. A casing at rest lets go of its sensor, which
    // drops the count back to the reference from spawning.
    EXPECT_EQ(shell->sensor, nullptr) << "squared speed 0.25 is at rest";
    EXPECT_EQ(sensor->references, 1);

    // Nine casings landing in turn go round the eight channels.
    for (std::int32_t i = 0; i < 9; ++i)
    {
        kxShell::Spawn(start, IdentityQuaternion, Vec3{0.0f, -4.0f, 0.0f}, Vec3{}, sensor);
        Steps(1);
        // The index stands at 1 before the loop, so after casing i it is (i + 2) % 8: casing 6
        // wraps it to 0 and casing 8 leaves it at 2.
        EXPECT_EQ(ShellChannelIndex, (i + 2) % 8) << i;
    }
    // One clink from the first casing and nine from the loop; the second bounce added none.
    EXPECT_EQ(std::count(audio->channelCalls.begin(), audio->channelCalls.end(), "play"), 10);
    // This gives up the reference from spawning. The nine casings have bounced but not come to
    // rest, so their references remain.
    sensor->Release();
    EXPECT_TRUE(Registered(sensor)) << "its casings still hold it";
}

TEST_F(ProjectileTest, ACasingOutOfViewGoesOnlyAfterItsFirstFiveSeconds)
{
    kxShell::LoadResources();
    ShellModel->passMask = 1 << 3;
    // The camera looks along -z, so a casing at z = 100 is behind it and one at z = -100 is in
    // view.
    kxCamera camera = FrontCamera();
    struct Case
    {
        Vec3 at;
        // Seconds left, counting down, so a smaller number means an older casing. The limit for
        // one out of view lies between 24.5 and 25.5.
        float life;
        bool stays;
    };
    // Young and out of view, old and out of view, then nearly spent but in view: age alone must
    // not remove a casing that can be seen.
    for (const Case c : {Case{{0, 0, 100}, 25.5f, true}, Case{{0, 0, 100}, 24.5f, false},
                         Case{{0, 0, -100}, 1.0f, true}})
    {
        kxShell* shell = kxShell::Spawn(c.at, IdentityQuaternion, Vec3{}, Vec3{}, nullptr);
        shell->life = c.life;
        // The check happens while a frame is rendered, since that is when the casing is compared
        // with the view; no game step is needed.
        RenderFrame(camera);
        EXPECT_EQ(Registered(shell), c.stays) << c.at.z << " " << c.life;
        shell->Release();
    }
}

TEST_F(ProjectileTest, BeyondTheLiveCapTheOldestCasingIsRecycledWithItsSensorReference)
{
    kxShell::LoadResources();
    kxShellSensor* sensor = kxShellSensor::Spawn(Vec3{0.0f, 500.0f, 0.0f}, Vec3{});
    std::vector<kxShell*> spawned;
    // This fills the list exactly to the cap, so no casing has been recycled yet.
    for (std::size_t i = 0; i < kxShell::kMaxLive; ++i)
    {
        spawned.push_back(kxShell::Spawn(Vec3{}, IdentityQuaternion, Vec3{}, Vec3{}, sensor));
    }
    EXPECT_EQ(sensor->references, static_cast<std::int32_t>(kxShell::kMaxLive) + 1);
    // Two more: the two oldest go (and come back as the new ones), the rest keep living.
    kxShell* oldest = spawned[0];
    kxShell* next = spawned[1];
    // These two have no sensor, so the reference count can only go down, by the two that the
    // recycled casings held.
    kxShell* late = kxShell::Spawn(Vec3{1.0f, 0.0f, 0.0f}, IdentityQuaternion, Vec3{}, Vec3{}, nullptr);
    kxShell* later = kxShell::Spawn(Vec3{2.0f, 0.0f, 0.0f}, IdentityQuaternion, Vec3{}, Vec3{}, nullptr);
    // The recycled casing goes through the pool and comes straight back, so the new casing has the
    // old one's address. Pointers kept to the oldest casings now refer to new ones.
    EXPECT_EQ(late, oldest);
    EXPECT_EQ(later, next);
    EXPECT_EQ(LiveShells.size(), kxShell::kMaxLive);
    // The list runs from oldest to newest: the third casing spawned has moved to the front and the
    // newest stands at the back.
    EXPECT_EQ(LiveShells.front(), spawned[2]);
    EXPECT_EQ(LiveShells.back(), later);
    EXPECT_EQ(later->position.x, 2.0f);
    // The object held a sensor in its former life and must not carry it over into the new one.
    EXPECT_EQ(late->sensor, nullptr);
    // kMaxLive + 1 references before, less the two of the recycled casings.
    EXPECT_EQ(sensor->references, static_cast<std::int32_t>(kxShell::kMaxLive) - 1);
    EXPECT_TRUE(Registered(spawned[2]));
    // A casing that goes by itself leaves the count too.
    spawned[2]->Release();
    EXPECT_EQ(LiveShells.size(), kxShell::kMaxLive - 1);
}

TEST_F(ProjectileTest, AGrenadeGoesOffOnItsSecondSeparateTouchOrAtOnceOnACar)
{
    // Held in place (the world does not step): resting in the ground, then lifted clear, then back.
    kxGrenade* grenade = kxGrenade::Throw(nullptr, Vec3{0.0f, 4.0f, 0.0f}, Vec3{}, 10.0f, 0);
    // The test moves the grenade through its body, so it stops here if there is none.
    ASSERT_NE(grenade->body, nullptr);
    const auto hold = [&](float height, std::int32_t steps)
    {
        for (std::int32_t i = 0; i < steps; ++i)
        {
            // Put back before each step, so that the height alone decides whether that step finds
            // a contact.
            grenade->body->SetPosition(Vec3{0.0f, height, 0.0f});
            Steps(1);
        }
    };
    hold(4.0f, 5);
    EXPECT_EQ(grenade->bounces, 1) << "five steps in touch are one bounce";
    // One step clear of the ground ends the first touch; without it the next contact would count
    // as more of the same one.
    hold(50.0f, 1);
    EXPECT_TRUE(Registered(grenade));
    EXPECT_TRUE(Explosions().empty());
    hold(4.0f, 1);
    EXPECT_FALSE(Registered(grenade)) << "the second touch, with fuse left";
    ASSERT_EQ(Explosions().size(), 1u);
    // The ground is no target, so the explosion has nothing to follow.
    EXPECT_EQ(Explosions().back()->targetId, 0);

    Target* car = AddTarget(Vec3{0.0f, 300.0f, 0.0f});
    // The car's box reaches 10 units from its centre, so at 12 the grenade's own size makes them
    // overlap. At height 300 the ground is out of reach, so the car must be the cause.
    kxGrenade* again = kxGrenade::Throw(nullptr, Vec3{0.0f, 300.0f, 12.0f}, Vec3{}, 10.0f, 0);
    EXPECT_EQ(again, grenade) << "from the pool";
    Steps(1);
    EXPECT_FALSE(Registered(again));
    ASSERT_EQ(Explosions().size(), 2u);
    EXPECT_EQ(Explosions().back()->targetId, car->id) << "the explosion follows the car";
}

// A grenade's body has its own gravity off and a force of half the world's; a mine falls at the world's.
TEST_F(ProjectileTest, GrenadesFallAtHalfTheWorldsGravityMinesAtAll)
{
    // The speed that the world's gravity adds in 0.1 s, the measure for both bodies.
    const float fall = GamePhysics->GetGravity().y * 0.1f;
    kxGrenade* grenade = kxGrenade::Throw(nullptr, Vec3{0.0f, 1000.0f, 0.0f}, Vec3{}, 10.0f, 0);
    kxMine* mine = kxMine::Drop(nullptr, Vec3{500.0f, 1000.0f, 0.0f}, Vec3{}, 10.0f, 0);
    // The game step comes first because the grenade's half-gravity force is applied in its update;
    // the world step then turns forces into speed. The other way round the grenade would not have
    // fallen yet.
    Steps(1, 0.1f);
    physics.Step(0.1f);
    // Both start at rest, so the mine's own slowing has nothing to take away and the two speeds
    // can be compared directly with the fall.
    EXPECT_NEAR(grenade->body->GetLinearVelocity().y, 0.5f * fall, 1e-3f);
    EXPECT_NEAR(mine->body->GetLinearVelocity().y, fall, 1e-3f);
}

TEST_F(ProjectileTest, AMineSlowsAndIsNeverSetOffByItsLayer)
{
    kxMine* rolling = kxMine::Drop(nullptr, Vec3{0.0f, 500.0f, 0.0f}, Vec3{100.0f, 0.0f, 0.0f}, 30.0f, 0);
    Steps(1, 0.1f);
    // The physics world is not stepped, so the loss comes from the mine's update: a tenth of its
    // speed in 0.1 s, from 100 to 90.
    EXPECT_NEAR(rolling->body->GetLinearVelocity().x, 90.0f, 1e-3f);
    rolling->Finish();

    Target* layer = AddTarget(Vec3{0.0f, 200.0f, 0.0f});
    Target* other = AddTarget(Vec3{0.0f, 200.0f, 500.0f});
    for (Target* car : {layer, other})
    {
        // The same car is the layer both times; only the car being touched changes. At 10.5 from
        // the centre the mine lies half a unit off the face of the box, close enough for its own
        // size to touch. The fuse of 30 s is far from running out.
        kxMine* mine = kxMine::Drop(&layer->box, car->position + Vec3{0.0f, 0.0f, 10.5f}, Vec3{}, 30.0f, 0);
        const std::size_t before = Explosions().size();
        Steps(3);
        EXPECT_EQ(Registered(mine), car == layer);
        EXPECT_EQ(Explosions().size(), before + (car == layer ? 0 : 1));
        if (car != layer)
        {
            // The explosion follows the car that set off the mine, not the one that laid it.
            EXPECT_EQ(Explosions().back()->targetId, other->id);
        }
        mine->Finish();
    }
}

TEST_F(ProjectileTest, MissilesAndRocketsSpeedUpSteerAndRunOutOfFuel)
{
    // 5000 x (1 - (1 - dt / 5)^n) first passes 1000 on the 84th step, 1.12 s.
    kxMissile* missile = kxMissile::Fire(nullptr, Vec3{0.0f, 500.0f, 0.0f}, kProjectileAhead * 100.0f,
                                         Vec3{0.0f, 500.0f, 0.0f}, kProjectileAhead, 0.0f);
    // Checking on both sides of the limit pins down the acceleration: the speed is about 994 after
    // 83 steps and about 1005 after 84.
    Steps(83);
    EXPECT_LT(missile->speed, 1000.0f);
    Steps(1);
    EXPECT_GE(missile->speed, 1000.0f);
    EXPECT_NEAR(missile->direction.z, -1.0f, 1e-4f) << "along its guide line";
    missile->Finish();

    // A target behind: the missile turns round, the rocket flies on.
    Target* behind = AddTarget(Vec3{300.0f, 500.0f, 3000.0f});
    // Missile and rocket get the same start, heading and target, so any difference after the 30
    // steps comes from how each one steers.
    kxMissile* turner = kxMissile::FireAt(nullptr, Vec3{0.0f, 500.0f, 0.0f}, kProjectileAhead, 100.0f, behind->id);
    kxRocket* rocket = kxRocket::FireAt(nullptr, Vec3{0.0f, 500.0f, 0.0f}, kProjectileAhead, 100.0f, behind->id);
    Steps(30);
    EXPECT_GT(turner->direction.z, 0.5f);
    // The target lies almost straight behind, far outside the cone in which a rocket turns, so its
    // heading stays as launched.
    EXPECT_NEAR(rocket->direction.z, -1.0f, 1e-5f);
    // The target stops answering: the missile keeps to where it was last seen.
    const Vec3 aim = turner->lastAim;
    behind->Delete();
    Steps(1);
    EXPECT_EQ(turner->lastAim, aim);
    // The point passed in makes no difference here: with the target gone the answer is the
    // remembered aim, not something worked out from the projectile's place.
    EXPECT_EQ(turner->AimPoint(Vec3{}), aim);
    turner->Finish();

    // Fuel out: an explosion where the rocket is, facing up, at nothing.
    rocket->fuel = 0.001f;
    // A step takes 1/75 s, about 0.013, so 0.001 s of fuel runs out within it.
    Steps(1);
    EXPECT_FALSE(Registered(rocket));
    // Just one, which also shows that the two missiles ended by Finish above left no explosion
    // behind.
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_EQ(Explosions().back()->targetId, 0);
    const Matrix4 frame = Explosions().back()->sphere.GetRotation().ToMatrix();
    // The middle element of the diagonal is the y part of the turned y axis; at 1 the explosion
    // stands upright.
    EXPECT_NEAR(frame.m[1][1], 1.0f, 1e-5f);
    // The rocket has left the game by now, but its object is pooled and not destroyed, so its last
    // position can still be read.
    EXPECT_NEAR((Explosions().back()->centre - rocket->sphere.GetPosition()).Length(), 0.0f, 1e-3f);
}

// The aim leads a target by a quarter second of its motion, 5 above it, or runs ahead on the guide line by
// five seconds of speed from the point nearest the projectile; a rocket turns only toward an aim within 60
// degrees of its heading.
TEST_F(ProjectileTest, TheAimLeadsATargetOrRunsAheadOnTheGuideAndARocketTurnsOnlyWithin60Degrees)
{
    // The guide aim lies some 50000 units out, where neighbouring floats are about 0.004 apart, so
    // the tolerance has to be wider than that.
    const auto near = [](const Vec3& a, const Vec3& b) { return (a - b).Length() < 1e-2f; };
    const Vec3 from{0.0f, 500.0f, 0.0f};
    Target* moving = AddTarget(Vec3{0.0f, 500.0f, -1000.0f});
    moving->velocity = Vec3{400.0f, 0.0f, 40.0f};
    kxMissile* chaser = kxMissile::FireAt(nullptr, from, kProjectileAhead, 100.0f, moving->id);
    // A quarter second at (400, 0, 40) moves the target from (0, 500, -1000) to (100, 500, -990),
    // and the aim is 5 above that.
    EXPECT_PRED2(near, chaser->AimPoint(from), (Vec3{100.0f, 505.0f, -990.0f}));
    chaser->Finish();
    kxMissile* guided = kxMissile::Fire(nullptr, from, Vec3{0.0f, 0.0f, -100.0f}, from, kProjectileAhead, 100.0f);
    // The nearest point of the guide line to (3, 500, -50) is (0, 500, -50), and the aim lies
    // 50000 further along -z. The sideways offset of 3 drops out, which brings a projectile that
    // has strayed back to its line.
    EXPECT_PRED2(near, guided->AimPoint(Vec3{3.0f, 500.0f, -50.0f}), (Vec3{0.0f, 500.0f, -50050.0f}));
    guided->Finish();

    // One angle on each side of the 60 degree limit.
    for (const auto& [degrees, turns] : {std::pair{50.0f, true}, std::pair{70.0f, false}})
    {
        const float a = degrees * kPi / 180.0f;
        // At 495 the target's aim point, 5 higher, is level with the rocket at 500, so the angle
        // between them is purely sideways and equals the one given.
        Target* aside = AddTarget(Vec3{1000.0f * std::sin(a), 495.0f, -1000.0f * std::cos(a)});
        kxRocket* rocket = kxRocket::FireAt(nullptr, from, kProjectileAhead, 100.0f, aside->id);
        Steps(1);
        // The rocket starts with no x in its heading, so a positive value means that it has begun
        // to turn.
        EXPECT_EQ(rocket->direction.x > 0.0f, turns) << degrees << " degrees off";
        rocket->Finish();
    }
}

TEST_F(ProjectileTest, OnContactAMissileHitsHardAndPassesPedestriansARocketHitsLightly)
{
    struct Case
    {
        bool missile;
        float damage;
        // What the collide field must hold after the pair is offered: 0 if the projectile refuses
        // the pedestrian, 1 if it lets the pair stand.
        std::uint8_t pedestrianPair;
    };
    // Apart, so that the first case's explosion does not reach the second's car.
    for (const Case c : {Case{true, 10500.0f, 0}, Case{false, 50.0f, 1}})
    {
        const float x = c.missile ? 0.0f : 1000.0f;
        Target* car = AddTarget(Vec3{x, 100.0f, -200.0f});
        Target* shooter = AddTarget(Vec3{x, 100.0f, 0.0f}, 0x1);
        const Vec3 from{x, 100.0f, -20.0f};
        kxHomingProjectile* projectile =
            c.missile ? static_cast<kxHomingProjectile*>(kxMissile::FireAt(&shooter->box, from, kProjectileAhead, 1000.0f, car->id))
                      : kxRocket::FireAt(&shooter->box, from, kProjectileAhead, 1000.0f, car->id);
        kxCollisionSphere pedestrian{1.0f};
        pedestrian.SetCategoryBits(0x1000);
        // The field goes in as 1, so a 0 afterwards is the projectile's own refusal.
        kxCollisionCullPayload cull{&projectile->sphere, &pedestrian, 1};
        projectile->OnCollisionCull(&cull);
        EXPECT_EQ(cull.collide, c.pedestrianPair);
        // Both kinds must refuse the geometry they were launched from, whatever they do with
        // pedestrians.
        kxCollisionCullPayload own{&projectile->sphere, &shooter->box, 1};
        projectile->OnCollisionCull(&own);
        EXPECT_EQ(own.collide, 0);

        const std::size_t before = Explosions().size();
        // The limit ends the loop if the projectile misses. At a speed of 1000 it covers over 13
        // units a step, and the near face of the car is 170 away, so 30 steps are ample.
        for (std::int32_t i = 0; i < 30 && Registered(projectile); ++i)
        {
            Steps(1);
            // The step has moved the projectile, so the pairs are tested again at its new place.
            physics.Collide();
        }
        Steps(1);
        EXPECT_FALSE(Registered(projectile));
        ASSERT_GE(car->hits.size(), 1u) << "the contact first, then the explosion's wave";
        // Only the first hit is checked, since it is the one from the contact itself; later
        // entries may come from the explosion.
        EXPECT_EQ(car->hits[0].amount, c.damage);
        // The projectile was given the shooter's box, but the damage names the entity that owns
        // it.
        EXPECT_EQ(car->hits[0].source, shooter);
        ASSERT_EQ(Explosions().size(), before + 1);
        EXPECT_EQ(Explosions().back()->targetId, car->id);
        // Both boxes leave the space so that the second case meets only its own car and shooter.
        car->box.RemoveFromSpace(&physics);
        shooter->box.RemoveFromSpace(&physics);
    }
}

// A strike in the step its fuel runs out is one explosion, not a second one where it stands.
TEST_F(ProjectileTest, AMissileThatStrikesAsItsFuelRunsOutExplodesOnce)
{
    Target* car = AddTarget(Vec3{0.0f, 100.0f, -200.0f});
    kxMissile* missile = kxMissile::FireAt(nullptr, Vec3{0.0f, 100.0f, -20.0f}, kProjectileAhead, 1000.0f, car->id);
    // With no fuel left the next step has two reasons to end the missile: the empty tank and the
    // contact handed in below.
    missile->fuel = 0.0f;
    kxContactPayload contact{};
    contact.self = &missile->sphere;
    contact.other = &car->box;
    // The near face of the car: its centre is at -200 and the box reaches 10 units from it.
    contact.position = Vec3{0.0f, 100.0f, -190.0f};
    contact.normal = Vec3{0.0f, 0.0f, 1.0f};
    contact.use = 1;
    const std::size_t before = Explosions().size();
    // The contact is reported before the step, so the update finds the strike already recorded
    // when it comes to the fuel.
    missile->OnContact(&contact);
    Steps(1);
    EXPECT_FALSE(Registered(missile));
    ASSERT_EQ(Explosions().size(), before + 1);
    // The explosion follows the car, which shows that the strike was the one that counted and not
    // the empty tank, whose explosion has no target.
    EXPECT_EQ(Explosions().back()->targetId, car->id);
    car->box.RemoveFromSpace(&physics);
}

TEST_F(ProjectileTest, TheSeekerKeepsTargetsStraightAheadRankedByDirection)
{
    kxTargetSeeker seeker;
    // The seeker takes the game's physics world when it is built; the test sets only the axis.
    EXPECT_EQ(seeker.world, &physics);
    seeker.axis = kProjectileAhead;
    struct Case
    {
        Vec3 at;
        float priority;
        bool kept;
    };
    const float up40 = 40.0f * kPi / 180.0f;
    // The seeker stands at the origin, so each position is also the direction to its target. (30,
    // 0, -100) has a cosine of about 0.96 and is kept while 0.77 is not, so the limit lies between
    // them. The two kept targets come in the wrong order on purpose.
    const Case cases[] = {
        {{0.0f, 100.0f * std::sin(up40), -100.0f * std::cos(up40)}, 1.0f, false}, // cosine 0.77
        {{0.0f, 0.0f, -300.0f}, 0.0f, false},                                       // never chosen
        {{30.0f, 0.0f, -100.0f}, 1.0f, true},
        {{0.0f, 0.0f, -300.0f}, 1.0f, true},
    };
    std::vector<std::int32_t> kept;
    for (const Case& c : cases)
    {
        Target* target = AddTarget(c.at);
        target->priority = c.priority;
        kxContactPayload contact{};
        contact.self = &seeker;
        contact.other = &target->box;
        contact.use = 1;
        // Contacts are handed in one at a time, and the list has to come out ranked without a
        // separate call to sort it.
        seeker.OnContact(&contact);
        EXPECT_EQ(contact.use, 0);
        if (c.kept)
        {
            kept.push_back(target->id);
        }
    }
    ASSERT_EQ(seeker.candidates.size(), 2u);
    // The straight target is 300 away and the one to the side only about 104, so direction
    // outranks distance.
    EXPECT_EQ(seeker.candidates[0].targetId, kept[1]) << "straight ahead before off to the side";
    EXPECT_EQ(seeker.candidates[1].targetId, kept[0]);
    // The squared distance from the origin, 300 x 300.
    EXPECT_EQ(seeker.candidates[0].distanceSquared, 90000.0f);

    // A straighter candidate does not pass one of higher priority.
    seeker.candidates.clear();
    // The more important target is off to the side and comes first; the straight one, which would
    // win by direction alone, comes second and must stay behind it.
    Target* important = AddTarget(Vec3{30.0f, 0.0f, -100.0f});
    important->priority = 2.0f;
    Target* straight = AddTarget(Vec3{0.0f, 0.0f, -300.0f});
    for (Target* target : {important, straight})
    {
        kxContactPayload contact{};
        contact.self = &seeker;
        contact.other = &target->box;
        seeker.OnContact(&contact);
    }
    ASSERT_EQ(seeker.candidates.size(), 2u);
    EXPECT_EQ(seeker.candidates[0].targetId, important->id);
}

// What launched a projectile may leave the game while it flies, its geometry with it: the projectile then
// names no shooter, as an explosion does when its shooter goes.
TEST_F(ProjectileTest, AProjectileWhoseShooterLeftTheGameNamesNoShooter)
{
    const auto launchers = std::initializer_list<std::pair<const char*, std::function<void(Target*, Target*)>>>{
        {"air strike", [](Target* shooter, Target* victim) { kxAirstrike::Launch(&shooter->box, victim->id); }},
        {"mine",
         [](Target* shooter, Target* victim)
         { kxMine::Drop(&shooter->box, victim->position + Vec3{0.0f, 0.0f, 30.0f}, Vec3{}, 0.5f, 0); }},
        {"missile",
         [](Target* shooter, Target* victim)
         { kxMissile::FireAt(&shooter->box, victim->position + Vec3{0.0f, 0.0f, 40.0f}, kProjectileAhead, 1000.0f, victim->id); }},
    };
    float x = 0.0f;
    for (const auto& [what, launch] : launchers)
    {
        Target* victim = AddTarget(Vec3{x, 100.0f, 0.0f});
        auto* shooter = new Target(Vec3{x, 100.0f, 400.0f}, 0x1);
        entities.Add(shooter);
        launch(shooter, victim);
        // The shooter goes after the launch and before any step, so the whole flight happens
        // without it and the projectile cannot rely on the geometry it was given.
        shooter->Delete();
        const std::size_t before = Explosions().size();
        // Three seconds at most, which covers the mine's fuse of half a second and the quiet first
        // second of the air strike; the loop stops at the first explosion.
        for (std::int32_t i = 0; i < 3 * 75 && Explosions().size() == before; ++i)
        {
            Steps(1);
            physics.Collide();
        }
        ASSERT_GT(Explosions().size(), before) << what;
        EXPECT_EQ(Explosions().back()->shooterId, 0) << what;
        // The damage must name no source either, so the explosion and the hits are checked apart.
        for (const kxDamagePayload& hit : victim->hits)
        {
            EXPECT_EQ(hit.source, nullptr) << what;
        }
        std::uint8_t end = 0;
        // An air strike goes on well after its first explosion, so the reset clears whatever is
        // still flying before the next case.
        entities.Broadcast(kxGameReset, end);
        victim->box.RemoveFromSpace(&physics);
        // Each case gets its own stretch of ground, far from the explosions of the one before.
        x += 2000.0f;
    }
}

TEST_F(ProjectileTest, AnAirStrikeHitsTheGroundAroundItsTargetForFifteenSeconds)
{
    Target* target = AddTarget(Vec3{100.0f, 0.0f, 100.0f});
    // Without its box the target cannot be struck in place of the ground, yet the strike still
    // finds it by its id.
    target->box.RemoveFromSpace(&physics);
    kxAirstrike* strike = kxAirstrike::Launch(nullptr, target->id);
    Steps(75);
    EXPECT_TRUE(Explosions().empty()) << "nothing in the first second";
    std::int32_t near = 0;
    std::int32_t far = 0;
    std::size_t seen = 0;
    // The count goes on from the 75 steps already made and ends two steps past 15 s, which leaves
    // room for rounding in the summed step times.
    for (std::int32_t i = 75; i < 15 * 75 + 2; ++i)
    {
        Steps(1);
        // A longer list than after the last step means a new explosion, and the newest one is at
        // the back.
        if (ActiveExplosions.size() > seen)
        {
            const kxExplosion* explosion = ActiveExplosions.back();
            const Vec3 offset = explosion->centre - target->position;
            EXPECT_NEAR(explosion->centre.y, 0.0f, 1e-3f) << "on the ground";
            EXPECT_LE(std::hypot(offset.x, offset.z), 250.0f);
            // An explosion within 100 units of the target follows it, and one further out, up to
            // 250, names no target.
            const bool follows = offset.Length() < 100.0f;
            EXPECT_EQ(explosion->targetId, follows ? target->id : 0);
            (follows ? near : far) += 1;
        }
        // Set on every step, so the comparison stays right when explosions have left the list.
        seen = ActiveExplosions.size();
    }
    // Both kinds must have turned up, or one half of the rule about following would have gone
    // untested.
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
    EXPECT_FALSE(Registered(strike)) << "done after 15 s";
}
