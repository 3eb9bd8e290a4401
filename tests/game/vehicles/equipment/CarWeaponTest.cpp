#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "../WeaponTestSupport.h"
#include "support/LogCapture.h"

namespace
{

using CarWeaponTest = WeaponFixture;

// Each weapon, fired by a mission's kxCarWeaponFire on the host: its fire message goes to the player,
// addressed to the weapon, and the weapon itself launches.
TEST_F(CarWeaponTest, EachWeaponTellsThePeersAndLaunchesItsProjectile)
{
    Host();
    const struct
    {
        const char* name;
        kxCarWeaponCreator create;
        const kxTypeName* fireMessage;
        std::size_t payloadSize;
        const char* activeSound;
        std::function<bool()> launched;
    } weapons[] = {
        {"air strike", &CreateCarAirStrike, &kxAirStrikeFire, 4, "AIRSTRIKE_ACTIVE.WAV",
         [this] { return Registered<kxAirstrike>() == 1; }},
        {"mines", &CreateCarMine, &kxMineFire, 60, "MINE_ACTIVE.WAV",
         [this] { return Registered<kxMine>() == 3; }},
        {"missile", &CreateCarMissile, &kxMissileFire, 60, "MISSILE_ACTIVE.WAV",
         [this] { return Registered<kxMissile>() == 1; }},
        {"rocket", &CreateCarRocket, &kxRocketFire, 60, "ROCKET_ACTIVE.WAV",
         [this] { return Registered<kxRocket>() == 1; }},
        {"chain gun", &CreateCarMiniGun, &kxMiniGunFire, 1, "CHAIN_ACTIVE.WAV",
         [] { return true; }},
        {"flamer", &CreateCarFlamer, &kxFlamerFire, 1, "FLAMER_ACTIVE.WAV", [] { return true; }},
    };
    for (const auto& w : weapons)
    {
        SCOPED_TRACE(w.name);
        kxCar* car = SpawnCar(coupe);
        kxDriver* driver = Drive(car);
        kxCarWeapon* weapon = w.create(car, 1, entities.NewId());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(car->weapon, weapon);
        EXPECT_EQ(weapon->car, car);
        EXPECT_EQ(weapon->creatorFlag, 1);
        EXPECT_EQ(weapon->AmmoFraction(), 1.0f);
        EXPECT_EQ(sounds->Count(w.activeSound), 1);
        host.TakeQueued();

        std::int32_t fire = 1;
        kxSend(weapon, kxCarWeaponFire, fire);
        const std::vector<LoopbackHost::Frame> frames = host.TakeQueued();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].target, weapon->id);
        EXPECT_EQ(frames[0].messageId, w.fireMessage->Id());
        EXPECT_EQ(frames[0].payload.size(), w.payloadSize);
        EXPECT_TRUE(frames[0].reliable);
        EXPECT_TRUE(w.launched());

        std::uint8_t end = 0;
        entities.Broadcast(kxGameReset, end);
        (void)driver;
    }
}

// The weapons that run over time, each on its own: the chain gun spins up and fires, sending its aim; the
// flamer grows to full strength and burns fuel; both stop when told.
TEST_F(CarWeaponTest, TheChainGunAndTheFlamerRunWhileOnAndStopWhenTold)
{
    Host();
    kxCar* car = SpawnCar(coupe);
    Drive(car);
    auto* gun = static_cast<kxCarMiniGun*>(CreateCarMiniGun(car, 1, entities.NewId()));
    std::int32_t fire = 1;
    kxSend(gun, kxCarWeaponFire, fire);
    EXPECT_EQ(gun->firing, 1);
    EXPECT_EQ(sounds->Count("CHAIN_START.WAV"), 1);
    host.TakeQueued();
    Step(gun, 1.0f);
    EXPECT_NEAR(gun->spin, 1.0f, 1e-5f);
    EXPECT_GT(gun->bulletsFired, 40);
    EXPECT_EQ(gun->rounds, kxCarMiniGun::kRounds - gun->bulletsFired);
    int aimFrames = 0;
    for (const LoopbackHost::Frame& frame : host.TakeQueued())
    {
        aimFrames += frame.messageId == kxMiniGunData.Id() && frame.payload.size() == 24 ? 1 : 0;
    }
    EXPECT_GE(aimFrames, 3) << "the aim goes out four times a second";
    // "Stop" releases the trigger: the barrels spin down and fall silent.
    fire = 0;
    kxSend(gun, kxCarWeaponFire, fire);
    EXPECT_EQ(gun->firing, 0);
    Step(gun, 1.0f);
    EXPECT_LT(gun->spin, kxCarMiniGun::kFiringSpin);
    EXPECT_EQ(sounds->Count("CHAIN_END.WAV"), 1);
    const std::int32_t fired = gun->bulletsFired;
    Step(gun, 1.0f);
    EXPECT_EQ(gun->bulletsFired, fired);

    auto* flamer = static_cast<kxCarFlamer*>(CreateCarFlamer(car, 1, entities.NewId()));
    EXPECT_EQ(gun->owner, nullptr) << "the chain gun went back to its pool";
    ASSERT_EQ(flamer->boxes.size(), 1u);
    fire = 1;
    kxSend(flamer, kxCarWeaponFire, fire);
    Step(flamer, 0.5f);
    EXPECT_EQ(flamer->strength, 1.0f);
    EXPECT_NEAR(flamer->fuel, kxCarFlamer::kFuel - 0.5f, 0.02f);
    EXPECT_NEAR(flamer->AmmoFraction(), flamer->fuel / 15.0f, 1e-6f);
    fire = 0;
    kxSend(flamer, kxCarWeaponFire, fire);
    Step(flamer, 0.5f);
    EXPECT_EQ(flamer->strength, 0.0f);
}

// Chain-gun bullets fly along the aim, spread a little: the driver's, or without a driver the car's nose
// from the muzzle.
TEST_F(CarWeaponTest, ChainGunBulletsFlyAlongTheAim)
{
    const Quaternion turned = Quaternion::FromAxisAngle(UpAxis, 1.2f);
    const struct
    {
        bool driven;
        Vec3 aim;
    } cases[] = {{true, Vec3{0.6f, 0.0f, 0.8f}}, {false, RotateVector(turned, Vec3{0.0f, 0.0f, -1.0f})}};
    for (const auto& c : cases)
    {
        kxCar* car = SpawnCar(coupe);
        car->Place(car->GetPosition(), turned, ZeroVector);
        if (c.driven)
        {
            Drive(car)->aimDirection = c.aim;
        }
        auto* gun = static_cast<kxCarMiniGun*>(CreateCarMiniGun(car, 1, entities.NewId()));
        std::int32_t fire = 1;
        kxSend(gun, kxCarWeaponFire, fire);
        Step(gun, 0.5f);
        int bullets = 0;
        for (const auto& entry : entities.entities)
        {
            if (const auto* bullet = dynamic_cast<const kxBullet*>(entry.second))
            {
                ++bullets;
                EXPECT_GT(bullet->direction.Dot(c.aim), 0.99f) << c.driven;
            }
        }
        EXPECT_GT(bullets, 5) << c.driven;
        std::uint8_t end = 0;
        entities.Broadcast(kxGameReset, end);
    }
}

// The edge cases of the single-shot weapons, the rocket pods and a wreck.
TEST_F(CarWeaponTest, UsedWeaponsFireAgainPodsReloadAndAWreckLetsGo)
{
    kxCar* car = SpawnCar(coupe);
    Drive(car);
    std::int32_t fire = 1;

    // A used air strike or missile fires again; what is left reads 0 after the first shot.
    auto* strike = CreateCarAirStrike(car, 1, entities.NewId());
    kxSend(strike, kxCarWeaponFire, fire);
    EXPECT_EQ(strike->AmmoFraction(), 0.0f);
    kxSend(strike, kxCarWeaponFire, fire);
    EXPECT_EQ(Registered<kxAirstrike>(), 2);
    auto* missile = CreateCarMissile(car, 1, entities.NewId());
    kxSend(missile, kxCarWeaponFire, fire);
    kxSend(missile, kxCarWeaponFire, fire);
    EXPECT_EQ(Registered<kxMissile>(), 2);
    EXPECT_EQ(missile->AmmoFraction(), 0.0f);
    // "Stop" does not fire.
    std::int32_t stop = 0;
    kxSend(missile, kxCarWeaponFire, stop);
    EXPECT_EQ(Registered<kxMissile>(), 2);

    // Pods take turns and reload for a second: a request for a reloading pod is dropped and costs nothing.
    auto* rocket = static_cast<kxCarRocket*>(CreateCarRocket(car, 1, entities.NewId()));
    ASSERT_EQ(rocket->rockets, 4);
    kxSend(rocket, kxCarWeaponFire, fire);
    kxSend(rocket, kxCarWeaponFire, fire);
    EXPECT_EQ(rocket->rockets, 2) << "the second pod fires at once";
    kxSend(rocket, kxCarWeaponFire, fire);
    EXPECT_EQ(rocket->rockets, 2) << "the first pod is reloading";
    EXPECT_EQ(sounds->Count("ROCKET_START.WAV"), 2);
    Step(rocket, 1.05f);
    kxSend(rocket, kxCarWeaponFire, fire);
    EXPECT_EQ(rocket->rockets, 1);
    EXPECT_FLOAT_EQ(rocket->AmmoFraction(), 0.25f);

    // A wreck fires its rocket launcher's last rocket and empties it.
    car->health = 0.0f;
    Step(rocket, 1.1f);
    EXPECT_EQ(rocket->rockets, 0);
    EXPECT_EQ(sounds->Count("ROCKET_START.WAV"), 4);

    // ... and a missile it still carries leaves it, once.
    kxCar* other = SpawnCar(coupe, 400.0f);
    auto* last = CreateCarMissile(other, 1, entities.NewId());
    other->health = 0.0f;
    Step(last, 0.1f);
    EXPECT_EQ(last->used, 1);
    Step(last, 0.1f);
    EXPECT_EQ(sounds->Count("MISSILE_START.WAV"), 3);
}

// A chain gun handed over for a chain gun by a creator keeps quiet; any other change sounds.
TEST_F(CarWeaponTest, AChainGunReplacingAChainGunIsSilent)
{
    kxCar* car = SpawnCar(coupe);
    const struct
    {
        kxCarWeaponCreator create;
        std::uint8_t flag;
        int sounds;
    } steps[] = {
        {&CreateCarMiniGun, 1, 1},
        {&CreateCarMiniGun, 1, 1},
        {&CreateCarMiniGun, 0, 2},
        {&CreateCarMine, 1, 2},
        {&CreateCarMiniGun, 1, 3},
    };
    for (const auto& s : steps)
    {
        s.create(car, s.flag, entities.NewId());
        EXPECT_EQ(sounds->Count("CHAIN_ACTIVE.WAV"), s.sounds);
    }
}

// Creators take the last released item of their class; a handle in use makes nothing.
TEST_F(CarWeaponTest, CreatorsReuseTheLastReleasedItemAndRefuseATakenHandle)
{
    kxCar* first = SpawnCar(coupe);
    kxCar* second = SpawnCar(coupe, 400.0f);
    kxCarWeapon* mines = CreateCarMine(first, 1, entities.NewId());
    CreateCarMissile(first, 1, entities.NewId());
    EXPECT_EQ(mines->owner, nullptr);
    EXPECT_EQ(CarMineFreeList.back(), mines);
    const std::int32_t handle = entities.NewId();
    EXPECT_EQ(CreateCarMine(second, 0, handle), mines);
    EXPECT_EQ(mines->id, handle);
    EXPECT_EQ(mines->creatorFlag, 0);
    EXPECT_TRUE(CarMineFreeList.empty());

    LogCapture log;
    EXPECT_EQ(CreateCarRocket(second, 0, handle), nullptr);
    EXPECT_EQ(second->weapon, mines);
    EXPECT_EQ(CreateCarRocket(second, 0, first->id), nullptr);

    // The rock is mounted as the car's special item and goes back to its own list when replaced.
    kxCarSpecial* rock = GiveCarRock(first, 1);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(first->special, rock);
    EXPECT_EQ(sounds->Count("ROCK.WAV"), 1);
    first->SetSpecial(nullptr);
    EXPECT_EQ(CarRockFreeList.back(), rock);
    EXPECT_EQ(GiveCarRock(second, 1), rock);
}

// What arrives from the network: a client takes the host's fire messages, checked; a peer's frames to a
// weapon never reach it.
// A network client's weapon launches only what the host sends it, never on its own trigger; a mine layer
// with no drops left drops nothing.
TEST_F(CarWeaponTest, AClientsWeaponWaitsForTheHostAndAnEmptyMineLayerDropsNothing)
{
    const struct
    {
        const char* name;
        kxCarWeaponCreator create;
        std::function<int()> launched;
    } weapons[] = {
        {"air strike", &CreateCarAirStrike, [this] { return Registered<kxAirstrike>(); }},
        {"mines", &CreateCarMine, [this] { return Registered<kxMine>(); }},
        {"missile", &CreateCarMissile, [this] { return Registered<kxMissile>(); }},
        {"rocket", &CreateCarRocket, [this] { return Registered<kxRocket>(); }},
        {"chain gun", &CreateCarMiniGun, [this] { return Registered<kxBullet>(); }},
    };
    for (const bool client : {true, false})
    {
        game.network = client;
        for (const auto& w : weapons)
        {
            kxCar* car = SpawnCar(coupe);
            Drive(car);
            kxCarWeapon* weapon = w.create(car, 1, entities.NewId());
            ASSERT_NE(weapon, nullptr) << w.name;
            std::int32_t fire = 1;
            kxSend(weapon, kxCarWeaponFire, fire);
            Step(weapon, 0.5f);
            EXPECT_EQ(w.launched() > 0, !client) << w.name << (client ? " on a client" : " alone");
            std::uint8_t end = 0;
            entities.Broadcast(kxGameReset, end);
        }
    }

    game.network = false;
    kxCar* car = SpawnCar(coupe);
    Drive(car);
    auto* mines = static_cast<kxCarMine*>(CreateCarMine(car, 1, entities.NewId()));
    mines->drops = 0;
    std::int32_t fire = 1;
    kxSend(mines, kxCarWeaponFire, fire);
    EXPECT_EQ(Registered<kxMine>(), 0);
    EXPECT_EQ(mines->drops, 0);
}

TEST_F(CarWeaponTest, OnlyTheHostsWholeFireMessagesReachAWeapon)
{
    kxCar* car = SpawnCar(coupe);
    auto* mines = static_cast<kxCarMine*>(CreateCarMine(car, 0, entities.NewId()));
    kxMineFirePayload drop;
    drop.position = car->GetPosition();
    for (kxMineFirePayload::Mine& mine : drop.mines)
    {
        mine.velocity = Vec3{0.0f, 30.0f, 150.0f};
        mine.lifetime = 2.0f;
    }
    kxMineFirePayload broken = drop;
    broken.mines[1].velocity.y = std::nanf("");
    std::int32_t fire = 1;
    const struct
    {
        const char* what;
        std::int32_t sender;
        std::int32_t messageId;
        const void* payload;
        std::int32_t size;
        int mines;
    } cases[] = {
        {"the host's drop", kHostSender, kxMineFire.Id(), &drop, 60, 3},
        {"a short drop", kHostSender, kxMineFire.Id(), &drop, 59, 0},
        {"a drop with a NaN", kHostSender, kxMineFire.Id(), &broken, 60, 0},
        {"a peer's drop", 5, kxMineFire.Id(), &drop, 60, 0},
        {"the host's mission fire", kHostSender, kxCarWeaponFire.Id(), &fire, 4, 0},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const int before = Registered<kxMine>();
        std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(c.payload),
                                        static_cast<const std::uint8_t*>(c.payload) + c.size);
        mines->Handle(c.messageId, bytes.data(), c.size, c.sender);
        EXPECT_EQ(Registered<kxMine>() - before, c.mines) << c.what;
        EXPECT_EQ(mines->drops, kxCarMine::kDrops) << c.what;
        if (c.mines == 0)
        {
            EXPECT_FALSE(log.Lines().empty()) << c.what;
        }
    }
}

} // namespace
