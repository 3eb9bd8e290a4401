#include <gtest/gtest.h>

#include "OnFootFixture.h"
#include "engine/maths/Camera.h"
#include "engine/render/anim/Skeleton.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/people/Character.h"
#include "support/LogCapture.h"

namespace
{

// Counts the deaths it is told of.
class KillListener : public kxEntity
{
    KX_DECLARE_TYPE(KillListener)
    KX_DECLARE_HANDLERS(KillListener, kxEntity, kxOn<kxEntityKilled, &KillListener::OnKilled>)

public:
    void OnKilled(const kxEntityKilledPayload* payload) { kills.push_back(*payload); }
    std::vector<kxEntityKilledPayload> kills;
};

class CharacterTest : public OnFootTest
{
protected:
    // The registry holds the character from here on: tests remove it with entities.Delete, and the
    // fixture's tear-down deletes whatever is left.
    kxCharacter* Make()
    {
        WriteFigure("Player/Hero", {"Idle.KXA", "Idle_Idle.KXA", "HitH.KXA", "HitL.KXA", "DieF.KXA", "DieB.KXA"});
        auto* character = new kxCharacter(u"Player\\Hero");
        entities.Add(character);
        return character;
    }

    static kxDamagePayload Blow(float amount, std::int32_t side)
    {
        kxDamagePayload blow;
        blow.amount = amount;
        blow.type = kxDamagePayload::kBullet;
        blow.hitSide = side;
        return blow;
    }
};

TEST_F(CharacterTest, InactiveUntilPlacedNeverShownNorFalling)
{
    kxCharacter* character = Make();
    kxCamera camera;
    kxVisTestPayload vis;
    vis.camera = &camera;
    kxSend(character, kxVisTest, vis);
    EXPECT_FALSE(vis.visible);
    // Well above the ground, so one second of falling would show in the height.
    character->position = Vec3{0.0f, 50.0f, 0.0f};
    Run(1.0f);
    EXPECT_EQ(character->position.y, 50.0f);
    // Queries are still answered.
    kxTargetPayload target;
    EXPECT_EQ(kxSend(character, kxTargetMessage, target), 1);
    EXPECT_EQ(target.health, 150.0f);
    EXPECT_EQ(target.priority, 0.5f);

    character->Place(Vec3{0.0f, 30.0f, 0.0f}, IdentityQuaternion, 0);
    kxSend(character, kxVisTest, vis);
    EXPECT_TRUE(vis.visible);
    Run(2.0f);
    // The position is the middle of the body, so at rest it lies half the box's height above y =
    // 0.
    EXPECT_NEAR(character->position.y, character->box.GetHalfExtents().y, 1.0f) << "stands on the ground";
    character->Deactivate();
    // Still true from the send above, so it is cleared first; otherwise the last check would read
    // the old answer.
    vis.visible = false;
    kxSend(character, kxVisTest, vis);
    EXPECT_FALSE(vis.visible);
}

TEST_F(CharacterTest, OneHitSoundPerOneToTwoSecondsHoweverOftenHit)
{
    kxCharacter* character = Make();
    character->Place(Vec3{}, IdentityQuaternion, 0);
    // Enough to outlast the 300 blows of one point each (100 steps of 3), as a death would end the
    // hit sounds.
    character->maxHealth = character->health = 1.0e6f;
    LogCapture log;
    int sounds = 0;
    for (int step = 0; step < 100; ++step)
    {
        for (int hit = 0; hit < 3; ++hit)
        {
            kxDamagePayload blow = Blow(1.0f, 0);
            kxSend(character, kxDamageMessage, blow);
        }
        Run(kStep);
        // With no sound files in the folder, each attempt to play one leaves a log line instead,
        // so lines stand for sounds.
        sounds = static_cast<int>(log.Lines().size());
    }
    // Five seconds of hits: between 5 / 2 and 5 / 1 chances of a sound, one at once.
    EXPECT_GE(sounds, 3);
    EXPECT_LE(sounds, 6);
    EXPECT_TRUE(log.Has(u"No hitsounds for character")) << "the folder has none";
}

TEST_F(CharacterTest, DiesBackOnlyOnSideTwoAndTellsItsListenersOnce)
{
    const struct
    {
        std::int32_t side;
        bool back;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const auto& c : cases)
    {
        kxCharacter* character = Make();
        character->Place(Vec3{}, IdentityQuaternion, 0);
        auto* listener = new KillListener();
        entities.Add(listener);
        kxEntityListenerPayload add{listener->id};
        kxSend(character, kxAddEntityListener, add);
        // Registered twice on purpose: together with the second blow below, this could give up to
        // four notices, and one is expected.
        kxSend(character, kxAddEntityListener, add);
        // More than the 150 health it starts with, so a single blow kills and health must stop at
        // zero.
        kxDamagePayload blow = Blow(200.0f, c.side);
        kxSend(character, kxDamageMessage, blow);
        kxSend(character, kxDamageMessage, blow);
        EXPECT_EQ(character->health, 0.0f);
        EXPECT_EQ(character->skeleton->GetLastAnimation(), c.back ? character->dieBack : character->dieFront)
            << c.side;
        ASSERT_EQ(listener->kills.size(), 1u) << c.side;
        EXPECT_EQ(listener->kills[0].killerId, character->id) << "no sender: it names itself";
        EXPECT_EQ(listener->kills[0].killedId, character->id);
        entities.Delete(character);
        entities.Delete(listener);
    }
}

// Keeps the flashes it is asked for.
class FlashingDriver : public kxDriver
{
public:
    void Flash(float amount) override { flashes.push_back(amount); }
    std::vector<float> flashes;
};

TEST_F(CharacterTest, AHitOnFootFlashesTheDriversViewByTenTimesTheShareOfHealthLost)
{
    const struct
    {
        const char* what;
        bool bound;
        std::uint8_t inCar;
        std::vector<float> flashes;
    } cases[] = {
        {"on foot", true, 0, {0.2f}},
        {"in the car", true, 1, {}},
        {"without a driver", false, 0, {}},
    };
    for (const auto& c : cases)
    {
        kxCharacter* character = Make();
        character->Place(Vec3{}, IdentityQuaternion, 0);
        kxPlayer slot;
        slot.inCar = c.inCar;
        FlashingDriver driver;
        driver.player = &slot;
        character->driver = c.bound ? &driver : nullptr;
        kxDamagePayload blow = Blow(3.0f, 1);
        kxSend(character, kxDamageMessage, blow);
        ASSERT_EQ(driver.flashes.size(), c.flashes.size()) << c.what;
        for (std::size_t i = 0; i < c.flashes.size(); ++i)
        {
            EXPECT_NEAR(driver.flashes[i], c.flashes[i], 1e-6f) << c.what;
        }
        // Driver and player slot are locals of this round, so the character lets go of them before
        // they go out of scope.
        character->driver = nullptr;
        entities.Delete(character);
    }
}

} // namespace
