/*
 * Drives scripted pedestrians through the messages the running game would send and checks the
 * fields and side effects that result. Each test places the target entity first, creates a
 * pedestrian with a mode and that target's id, then steps it with update messages. The fixture
 * keeps one target for the whole test, and the pedestrian looks it up by id and queries it by
 * message, so moving the box or changing the health between steps is all it takes to change the
 * situation. Several tests swap engine globals for local doubles and put them back before the
 * locals go out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../car/CarTestSupport.h"
#include "OnFootFixture.h"
#include "engine/net/NetMessages.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "game/common/OptionValues.h"
#include "game/effects/ViewRay.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/people/PedPathNode.h"
#include "game/vehicles/people/ScriptPed.h"
#include "support/AudioDoubles.h"
#include "support/LogCapture.h"
#include "tools/pedestrians/SampleFigures.h"

namespace
{

// Something to aim at: a box in the world that answers the target queries and listens for deaths.
class Dummy : public kxEntity
{
    KX_DECLARE_TYPE(Dummy)
    KX_DECLARE_HANDLERS(Dummy, kxEntity, kxOn<kxTargetMessage, &Dummy::OnTarget>,
                        kxOn<kxOrientation, &Dummy::OnOrientation>, kxOn<kxEntityKilled, &Dummy::OnKilled>)

public:
    // With withGeometry false the answer still gives a position, health and radius, but no
    // geometry and a maximum health of 0. Only the sight test turns it on.
    void OnTarget(kxTargetPayload* payload)
    {
        payload->geometry = withGeometry ? &box : nullptr;
        payload->position = box.GetPosition();
        payload->health = health;
        payload->maxHealth = withGeometry ? 100.0f : 0.0f;
        payload->radius = radius;
    }
    void OnOrientation(kxOrientationPayload* payload) { payload->position = box.GetPosition(); }
    void OnKilled(const kxEntityKilledPayload* payload) { deaths.push_back(*payload); }

    kxCollisionBox box{Vec3{5.0f, 20.0f, 5.0f}};
    bool withGeometry = false;
    float health = 100.0f;
    float radius = 2.0f;
    std::vector<kxEntityKilledPayload> deaths;
};

class ScriptPedTest : public OnFootTest
{
protected:
    // The base fixture comes first because the physics space and the entity list used here must be
    // ready. LoadArmedType has to run before PedTypes[0] is read.
    void SetUp() override
    {
        OnFootTest::SetUp();
        LoadArmedType(false);
        type = PedTypes[0].get();
        target = new Dummy();
        target->box.owner = target;
        target->box.AddToSpace(&physics);
        entities.Add(target);
    }

    void TearDown() override
    {
        // The box has to leave the space while both still exist, so this precedes the base
        // teardown. Resetting PickPedNodeAround keeps a picker installed by one test from reaching
        // the next.
        target->box.RemoveFromSpace(&physics);
        PickPedNodeAround = nullptr;
        OnFootTest::TearDown();
    }

    // A pedestrian at the origin facing +z, given the mode and the dummy as its target.
    kxScriptPed* Ped(std::int32_t mode, bool brawler = false)
    {
        // Tests that need the pedestrian gone early remove it with entities.Delete, not with
        // delete. The command goes last, once the pedestrian is placed and its brawler flag is
        // set.
        auto* ped = new kxScriptPed(type, 0);
        ped->brawler = brawler ? 1 : 0;
        ped->Place(Vec3{}, FacingRotation(Vec3{0.0f, 0.0f, 1.0f}));
        Command(*ped, mode, target->id);
        return ped;
    }

    static void Command(kxScriptPed& ped, std::int32_t mode, std::int32_t targetId)
    {
        // A targetId of 0 is a command without a new target, which leaves the current one in
        // place.
        kxPedScriptPayload script;
        script.setMode = 1;
        script.mode = mode;
        script.targetId = targetId;
        kxSend(&ped, kxPedScript, script);
    }

    // A dt of 0 makes the pedestrian act on its mode without running any timer down, which lets a
    // test read the starting values exactly.
    void Step(kxScriptPed& ped, float dt = 0.01f) { kxSend(&ped, kxUpdate, dt); }

    kxPedType* type = nullptr;
    Dummy* target = nullptr;
};

TEST_F(ScriptPedTest, EachModeStopsAtItsOwnDistanceFromTheTarget)
{
    // The target's radius is 2; a brawler in modes 5 and 6 closes in to 1 beyond it, everyone else to 5.
    const struct
    {
        std::int32_t mode;
        bool brawler;
        float distance;
        std::int32_t state;
        bool attacks;
    } cases[] = {
        {kxScriptPed::kModeWalk, false, 6.5f, kxSmartPed::kIdle, false},
        {kxScriptPed::kModeWalk, false, 7.5f, kxSmartPed::kWalk, false},
        {kxScriptPed::kModeRun, false, 6.5f, kxSmartPed::kIdle, false},
        {kxScriptPed::kModeRun, false, 50.0f, kxSmartPed::kRun, false},
        {kxScriptPed::kModeStandFire, false, 50.0f, kxSmartPed::kStandShoot, false},
        {kxScriptPed::kModeStandFire, false, 6.5f, kxSmartPed::kStandShoot, false},
        {kxScriptPed::kModeStandFire, false, 2.5f, kxSmartPed::kStandShoot, true},
        {kxScriptPed::kModeStandFire, true, 6.5f, kxSmartPed::kStandShoot, true},
        {kxScriptPed::kModeWalkFire, false, 6.5f, kxSmartPed::kStandShoot, false},
        {kxScriptPed::kModeWalkFire, true, 6.5f, kxSmartPed::kWalkShoot, false},
        {kxScriptPed::kModeWalkFire, true, 2.5f, kxSmartPed::kStandShoot, true},
        {kxScriptPed::kModeRunFire, false, 50.0f, kxSmartPed::kRunShoot, false},
        {kxScriptPed::kModePray, false, 50.0f, kxSmartPed::kPray, false},
        {kxScriptPed::kModeIdle, false, 50.0f, kxSmartPed::kIdle, false},
    };
    // With radius 2 the usual stopping distance is 2 + 5 = 7, so 6.5 stands still and 7.5 walks
    // on. A brawler in kModeWalkFire stops at 2 + 1 = 3, so 6.5 still walks and 2.5 stands and
    // strikes. In kModeStandFire an ordinary pedestrian strikes at 2.5 but not at 6.5, while a
    // brawler already strikes at 6.5.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.brawler ? " brawler" : "") << " at "
                                        << c.distance);
        // The target moves before the pedestrian exists, and each row gets a fresh pedestrian, so
        // no timer or attack carries over from the row before.
        target->box.SetPosition(Vec3{0.0f, 0.0f, c.distance});
        kxScriptPed* ped = Ped(c.mode, c.brawler);
        Step(*ped);
        EXPECT_EQ(ped->state, c.state);
        EXPECT_EQ(ped->attacking != 0, c.attacks);
        if (c.attacks)
        {
            EXPECT_TRUE(ped->strikeTag == 1 || ped->strikeTag == 2);
            // The strike is drawn by the pedestrian, so the expected tag is worked out from the
            // animation it last started: 1 if that is among the high attacks, 2 otherwise.
            const bool high = std::find(type->highAttacks.begin(), type->highAttacks.end(),
                                        ped->skeleton->GetLastAnimation()) != type->highAttacks.end();
            EXPECT_EQ(ped->strikeTag, high ? 1 : 2) << "the tag names the kind of strike";
        }
        // The range test relies on the three firing modes having consecutive values. Firing is
        // expected even in rows where the pedestrian also strikes.
        EXPECT_EQ(ped->firing != 0, c.mode >= kxScriptPed::kModeStandFire && c.mode <= kxScriptPed::kModeRunFire);
        entities.Delete(ped);
    }
}

// Keeps the names of the sounds played in the world.
class WorldSounds final : public QuietAudio
{
public:
    using kxAudio::PlaySound3D;
    // Only the name is kept, as a copy, so it outlives the request. The using declaration above
    // keeps the base's other overloads visible, which this override would otherwise hide.
    void PlaySound3D(kxSoundRequest& request, const Vec3&, float, float, float, kxSoundHandle*) override
    {
        played.push_back(request.name);
    }
    std::vector<std::u16string> played;
};

TEST_F(ScriptPedTest, AHandToHandAttackSoundsItsOwnSound)
{
    const AudioFolderInUse wavs;
    auto log = std::make_unique<WorldSounds>();
    // The reference is taken before the pointer moves into the engine. Moving a unique_ptr leaves
    // the object where it is, so the reference stays good until the saved audio is put back.
    WorldSounds& sounds = *log;
    std::unique_ptr<kxAudio> saved = std::move(gEngine->audio);
    gEngine->audio = std::move(log);
    ASSERT_EQ(type->allAttacks.size(), 4u);
    // At 2.5 an ordinary pedestrian in kModeStandFire is close enough to strike at once.
    target->box.SetPosition(Vec3{0.0f, 0.0f, 2.5f});
    for (int attack = 0; attack < 8; ++attack)
    {
        kxScriptPed* ped = Ped(kxScriptPed::kModeStandFire);
        // Cleared after the pedestrian is made, so that only sounds from the step below are
        // counted.
        sounds.played.clear();
        Step(*ped);
        ASSERT_EQ(ped->attacking, 1);
        const kxAnimation* struck = ped->skeleton->GetLastAnimation();
        std::size_t index = 0;
        // allAttacks and attackSounds run in parallel, so the place of the animation in the first
        // gives the expected sound in the second. An animation that isn't found leaves index at
        // the size, which the assertion below stops before it is used.
        while (index < type->allAttacks.size() && type->allAttacks[index].get() != struck)
        {
            ++index;
        }
        ASSERT_LT(index, type->allAttacks.size());
        // The attack named "AttackH2.KXA" sounds "AttackH2.WAV", whichever attack is drawn.
        EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), type->attackSounds[index]), 1) << attack;
        entities.Delete(ped);
    }
    // This destroys the WorldSounds object, so sounds must not be used past this point.
    gEngine->audio = std::move(saved);
}

// Seen as every pedestrian is (none at the lowest detail setting) and, under the pause screen, standing still.
TEST_F(ScriptPedTest, ShownLikeEveryPedestrianAndStillUnderThePause)
{
    gEngine->video->deviceFlags |= kVideoHardwareShaders;
    FakeCarGame game;
    CarGame = &game;
    const std::int32_t detail = ShaderDetailOption.value;
    kxScriptPed* ped = Ped(kxScriptPed::kModeIdle);
    kxEntityCamera view;
    view.mainView = true;
    view.SetPosition(Vec3{0.0f, 10.0f, -200.0f});
    view.Update();
    gEngine->frameTime = 0.1f;
    const struct
    {
        std::int32_t detail;
        bool paused;
        bool visible;
        bool animated;
    } cases[] = {{2, false, true, true}, {2, true, true, false}, {0, false, false, false}};
    // A pause leaves the pedestrian visible but holds its animation, while detail 0 hides it and
    // so never advances it.
    for (const auto& c : cases)
    {
        ShaderDetailOption.value = c.detail;
        game.paused = c.paused;
        // No update message is sent in this test, so any change in the animation time comes from
        // the visibility test itself.
        const float before = ped->skeleton->GetLastAnimationTime();
        kxVisTestPayload payload;
        payload.camera = &view;
        kxSend(ped, kxVisTest, payload);
        EXPECT_EQ(payload.visible, c.visible) << c.detail << (c.paused ? " paused" : "");
        EXPECT_EQ(ped->skeleton->GetLastAnimationTime() != before, c.animated) << c.detail << (c.paused ? " paused" : "");
    }
    ShaderDetailOption.value = detail;
    CarGame = nullptr;
}

TEST_F(ScriptPedTest, ThePistolFiresOncePerCycleStartingAtAFractionOfTheAnimation)
{
    target->box.SetPosition(Vec3{0.0f, 0.0f, 50.0f});
    kxScriptPed* ped = Ped(kxScriptPed::kModeStandFire);
    // The zero step starts the firing and sets the timers without using up any of their time.
    Step(*ped, 0.0f);
    ASSERT_NE(ped->firing, 0);
    const float length = type->standShoot.GetLength(false);
    ASSERT_GT(length, 0.0f);
    const kxSmartPed::GunPoint& pistol = ped->gunPoints[1];
    const kxSmartPed::GunPoint& bazooka = ped->gunPoints[2];
    EXPECT_FLOAT_EQ(pistol.timer, length * 0.1725f);
    EXPECT_FLOAT_EQ(bazooka.timer, length * 0.5f);
    // Step until just past the first shot: one bullet each cycle after it.
    const float dt = 0.005f;
    float t = 0.0f;
    std::int32_t shots = 0;
    float firstShot = -1.0f;
    // Shots fall due at 0.1725, 1.1725 and 2.1725 animation lengths. The loop ends 0.05 s, or ten
    // steps, after the third, hence the count of 3 below.
    while (t < length * 0.1725f + 2.0f * length + 0.05f)
    {
        const float before = pistol.timer;
        Step(*ped, dt);
        t += dt;
        // The timer counts down and is raised again when the gun fires, so a rise across one step
        // marks a shot.
        if (pistol.timer > before)
        {
            ++shots;
            firstShot = firstShot < 0.0f ? t : firstShot;
        }
    }
    EXPECT_NEAR(firstShot, length * 0.1725f + dt, 2.0f * dt);
    EXPECT_EQ(shots, 3);
    entities.Delete(ped);
}

TEST_F(ScriptPedTest, BurstsFireTheMachineGunOnlyWhileOn)
{
    target->box.SetPosition(Vec3{0.0f, 0.0f, 50.0f});
    kxScriptPed* ped = Ped(kxScriptPed::kModeStandFire);
    Step(*ped);
    ASSERT_NE(ped->firing, 0);
    EXPECT_NE(ped->burstOn, 0) << "the first toggle starts a burst";
    // 0.1 s owed starts the gun; each further 0.05 s fires again.
    const int before = Count<kxBullet>();
    // Twenty steps of 0.05 s make 1 s. Setting the burst timer and all gun points to 10 s keeps
    // the burst from toggling and the other guns silent, so each new bullet is the machine gun's.
    ped->burstAccumulator = 0.0f;
    ped->burstTimer = 10.0f;
    for (auto& point : ped->gunPoints)
    {
        point.timer = 10.0f;
    }
    for (int i = 0; i < 20; ++i)
    {
        Step(*ped, 0.05f);
    }
    // The first step owes 0.05 s and fires nothing; the second reaches 0.1 s and fires, as does
    // each one after it, giving 19. The tolerance of 1 allows for float rounding at the threshold.
    EXPECT_NEAR(Count<kxBullet>() - before, 19, 1) << "a shot each 0.05 s once 0.1 s is owed";
    ped->burstTimer = 0.0f;
    Step(*ped, 0.0f);
    EXPECT_EQ(ped->burstOn, 0);
    entities.Delete(ped);
}

TEST_F(ScriptPedTest, ACommandWithoutTargetKeepsTheTargetNoPeerCommandsAndAWallReRoutes)
{
    kxScriptPed* ped = Ped(kxScriptPed::kModeWalk);
    EXPECT_EQ(ped->targetId, target->id);
    EXPECT_TRUE(IsLocalOnlyMessage(static_cast<std::int32_t>(kxPedScript.Id()))) << "it carries a pointer";
    {
        const std::int64_t refused = RefusedPeerMessages();
        kxPedScriptPayload forged;
        forged.setMode = 1;
        forged.mode = kxScriptPed::kModeDead;
        // Calling Handle directly lets the test name a sender, here 3, which kxSend does not take.
        // The refusal shows in three ways: a result of 0, one more refused message and an
        // unchanged mode.
        EXPECT_EQ(ped->Handle(static_cast<std::int32_t>(kxPedScript.Id()), &forged, sizeof forged, 3), 0);
        EXPECT_EQ(RefusedPeerMessages(), refused + 1);
        EXPECT_EQ(ped->mode, kxScriptPed::kModeWalk);
    }
    EXPECT_EQ(ped->nextNode, &ped->targetNode);
    Command(*ped, kxScriptPed::kModeRun, 0);
    EXPECT_EQ(ped->targetId, target->id) << "0 keeps the current target";
    EXPECT_EQ(ped->mode, kxScriptPed::kModeRun);
    EXPECT_EQ(ped->homeNode.neighbours.size(), 1u) << "the target node is linked once";

    // Static storage lets the lambda return the node without a capture, and keeps it alive for as
    // long as the pedestrian points to it.
    static kxPedPathNode elsewhere{Vec3{300.0f, 0.0f, 0.0f}, {}};
    PickPedNodeAround = [](const Vec3&, float, float) -> kxPedPathNode* { return &elsewhere; };
    ped->OnFloorContact(Vec3{0.0f, 1.0f, 0.0f}, 0.0f);
    EXPECT_EQ(ped->nextNode, &ped->targetNode) << "the floor is no wall";
    // This contact normal is nearly horizontal, with only 0.05 of it upward, so it counts as a
    // wall, unlike the straight-up normal before it.
    ped->OnFloorContact(Vec3{0.0f, 0.05f, 1.0f}, 0.0f);
    EXPECT_EQ(ped->nextNode, &elsewhere);
}

TEST_F(ScriptPedTest, SightNeedsAClearLineAndADeadTargetIsNotEngaged)
{
    kxViewRay ray;
    target->withGeometry = true;
    target->box.SetPosition(Vec3{0.0f, 10.0f, 300.0f});
    kxScriptPed* ped = Ped(kxScriptPed::kModeStandFire);
    Step(*ped);
    EXPECT_NE(ped->engaged, 0);
    EXPECT_EQ(ped->state, kxSmartPed::kStandShoot);
    EXPECT_FLOAT_EQ(ped->sightTimer, 0.25f);

    // A wall between them: seen no more at the next look.
    kxCollisionBox wall{Vec3{200.0f, 200.0f, 2.0f}};
    wall.SetCategoryBits(1);
    wall.SetPosition(Vec3{0.0f, 0.0f, 150.0f});
    GameWorldGeometry = &wall;
    // The look above set the timer to 0.25 s. This step leaves 0.15 s, so the wall goes unnoticed;
    // the next step of 0.2 s runs it out and forces a new look.
    Step(*ped, 0.1f);
    EXPECT_NE(ped->engaged, 0) << "looks only every 0.25 s";
    Step(*ped, 0.2f);
    EXPECT_EQ(ped->engaged, 0);
    EXPECT_EQ(ped->state, kxSmartPed::kIdle);
    GameWorldGeometry = nullptr;

    target->health = 0.0f;
    // Set by hand with the wall gone, so it is the target's health of 0 that must clear it. The
    // short step ends well before the next look is due.
    ped->engaged = 1;
    Step(*ped);
    EXPECT_EQ(ped->engaged, 0);
    EXPECT_EQ(ped->state, kxSmartPed::kIdle);
}

TEST_F(ScriptPedTest, DeathIsToldToListenersAndTheBodyGoesOnlyFarFromTheCamera)
{
    kxScriptPed* ped = Ped(kxScriptPed::kModeIdle);
    // The id is kept because the pedestrian may be deleted below, and looking it up is then the
    // only valid way to ask whether it exists.
    const std::int32_t handle = ped->id;
    kxEntityListenerPayload listener{target->id};
    kxSend(ped, kxAddEntityListener, listener);
    kxSend(ped, kxAddEntityListener, listener);
    kxDamagePayload hit;
    hit.amount = 5.0f;
    hit.type = kxDamagePayload::kInstantKill;
    hit.source = target;
    kxSend(ped, kxDamageMessage, hit);
    EXPECT_EQ(ped->state, kxSmartPed::kDead);
    ASSERT_EQ(target->deaths.size(), 1u) << "listed once, told once";
    EXPECT_EQ(target->deaths[0].killerId, target->id);
    EXPECT_EQ(target->deaths[0].killedId, handle);
    kxSend(ped, kxDamageMessage, hit);
    EXPECT_EQ(target->deaths.size(), 1u);

    FakeCarGame game;
    kxEntityCamera camera;
    game.camera = &camera;
    CarGame = &game;
    // The near distance must come first: the step at 4001 removes the pedestrian, after which ped
    // is dangling.
    for (const float distance : {3999.0f, 4001.0f})
    {
        camera.SetPosition(Vec3{distance, 0.0f, 0.0f});
        Step(*ped);
        EXPECT_EQ(entities.FindEntity(handle) != nullptr, distance < 4000.0f) << distance;
    }
    CarGame = nullptr;
}

} // namespace
