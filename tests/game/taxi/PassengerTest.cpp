// The passenger's life: the fare rules, choosing and walking to a car, boarding, the ride's happiness,
// arriving and paying, the decisions when the ride goes wrong, the events and their fallbacks, and the body:
// knocked down by a fast car or on a limb, the camera's range, the skin a seed picks.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include "TaxiFixture.h"
#include "engine/maths/Camera.h"
#include "engine/physics/RigidBody.h"
#include "engine/runtime/TenPixelFont.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/LoopbackPeers.h"
#include "game/mission/MissionTestSupport.h"
#include "game/taxi/CharacterDescription.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "support/LogCapture.h"
#include "tools/cartype/SampleCars.h"

namespace
{

using PassengerTest = TaxiFixture;

TEST_F(PassengerTest, FaresFallWithTheRideTimeAndUnhappiness)
{
    const struct
    {
        const char* name;
        float minTime, maxTime, happiness, rideTime;
        float timeFactor, paid, estimate;
        std::int32_t grade;
    } cases[] = {
        // c = 1: the full fare below the minimum time.
        {"below the minimum time", 60, 90, 2.0f, 30, 1.0f, 150.0f, 150.0f, 0},
        {"halfway, happiness 1", 60, 90, 1.0f, 75, 0.5f, 125.0f, 112.5f, 1},
        {"past the maximum time", 60, 90, 2.0f, 95, 0.0f, 100.0f, 100.0f, 2},
        {"unhappy below the minimum", 60, 90, 0.4f, 10, 1.0f, 120.0f, 105.0f, 1},
        {"min equals max, at it", 60, 60, 2.0f, 60, 1.0f, 150.0f, 150.0f, 0},
        {"min equals max, past it", 60, 60, 2.0f, 60.01f, 0.0f, 100.0f, 100.0f, 2},
    };
    kxPassenger* passenger = MakePassenger(Vec3{});
    passenger->minFare = 100.0f;
    passenger->maxFare = 150.0f;
    for (const auto& c : cases)
    {
        passenger->minTime = c.minTime;
        passenger->maxTime = c.maxTime;
        passenger->happiness = c.happiness;
        passenger->rideTime = c.rideTime;
        EXPECT_FLOAT_EQ(passenger->TimeFactor(), c.timeFactor) << c.name;
        EXPECT_NEAR(passenger->FarePaid(), c.paid, 1e-3f) << c.name;
        EXPECT_NEAR(passenger->FareEstimate(), c.estimate, 1e-3f) << c.name;
        EXPECT_EQ(passenger->DeliveryGrade(), c.grade) << c.name;
    }
}

TEST_F(PassengerTest, AtEqualDistancesTheEarlierCarWinsUnlessOnlyTheLaterIsSlow)
{
    const struct
    {
        bool firstSlow, secondSlow;
        int winner;
    } cases[] = {{true, true, 0}, {false, false, 0}, {false, true, 1}, {true, false, 0}};
    for (const auto& c : cases)
    {
        game.points.clear();
        kxPassenger* passenger = MakePassenger(Vec3{});
        // Both doors 100 from the passenger: one car to its left facing the other way, one to its right.
        const float fast = 30.0f * kKmh;
        kxCar* first = MakeCar(Vec3{-87.0f, 0.0f, -4.0f}, Vec3{0.0f, 0.0f, c.firstSlow ? 0.0f : -fast});
        kxCar* second = MakeCar(Vec3{87.0f, 0.0f, 4.0f}, Vec3{0.0f, 0.0f, c.secondSlow ? 0.0f : -fast});
        first->Place(first->GetPosition(), Quaternion::FromAxisAngle(Vec3{0, 1, 0}, kPi),
                     Vec3{0.0f, 0.0f, c.firstSlow ? 0.0f : -fast});
        float distance = 0.0f;
        EXPECT_EQ(passenger->BestCar(true, distance), c.winner == 0 ? first->id : second->id)
            << c.firstSlow << c.secondSlow;
        EXPECT_NEAR(distance, 10000.0f, 1.0f);
        passenger->Delete();
        first->Delete();
        second->Delete();
    }
}

TEST_F(PassengerTest, AWaitingPassengerWalksToTheStoppedCarsDoorRidesAndPaysAtItsDropoff)
{
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 2000.0f};
    dropoff->fareScale = 1.5f;
    auto* delivered = Add(new TriggerProbe());
    dropoff->links = {delivered->id};
    // The manager fades the captions.
    Add(new kxTaxiManager());
    kxCar* cab = MakeCar(Vec3{0.0f, 0.0f, 0.0f});
    carGame.localCar = cab->id;
    // Behind the car, on the far side from its door.
    kxPassenger* passenger = MakePassenger(Vec3{-20.0f, 0.0f, 60.0f}, dropoff->id);
    passenger->records[kEventPlayerPickup].captionId = 99101;
    passenger->nearCamera = true;
    ASSERT_EQ(dropoff->passengers, std::vector<std::int32_t>{passenger->id});
    passenger->minFare = 100.0f;
    passenger->maxFare = 120.0f;
    for (int step = 0; step < 400 && passenger->car == 0; ++step)
    {
        Run(kStep);
    }
    ASSERT_EQ(passenger->car, cab->id) << "it walked round to the door";
    EXPECT_EQ(cab->passengerId, passenger->id);
    EXPECT_EQ(cab->doorCycle, 0.0f) << "the door opens";
    EXPECT_EQ(game.caption.text, RaceText(99101)) << "the player's pickup caption";
    EXPECT_EQ(passenger->boardingState, kxPassenger::kGettingIn);
    EXPECT_TRUE(passenger->BodyShown()) << "seen getting in";
    Run(1.0f);
    // Seated, it rides inside the cab: not drawn standing through its roof, and carried along with it.
    EXPECT_EQ(passenger->boardingState, kxPassenger::kStill);
    EXPECT_FALSE(passenger->BodyShown());
    cab->Place(Vec3{0.0f, 0.0f, 500.0f}, IdentityQuaternion, Vec3{});
    Run(kStep);
    EXPECT_NEAR(passenger->position.z, 500.0f, 30.0f) << "it goes where the cab goes";
    EXPECT_FALSE(passenger->BodyShown());
    // Driven to the drop-off and stopped there.
    cab->Place(Vec3{0.0f, 0.0f, 1950.0f}, IdentityQuaternion, Vec3{});
    Run(kStep);
    EXPECT_FALSE(passenger->active);
    EXPECT_EQ(cab->cash, 180) << "the full fare of 120 times the drop-off's 1.5";
    EXPECT_EQ(cab->passengerId, 0);
    EXPECT_EQ(delivered->subjects, std::vector<std::int32_t>{passenger->id}) << "no good-delivery nodes: the "
                                                                                 "drop-off's links fire";
    EXPECT_EQ(game.caption.text, WithNumber(99105, 120.0));
}

// The door a waiting fare measures to and the seat a riding fare sits in are those of the body as it is
// drawn: leaned by the car's visual pitch and roll.
TEST_F(PassengerTest, TheDoorAndTheSeatLeanWithTheCarsBody)
{
    kxCar* cab = MakeCar(Vec3{});
    cab->pitchLean = 0.2f;
    cab->rollLean = -0.3f;
    const Vec3 door = taxi.passengerStart.TransformCoord(cab->GetTransform(true));
    ASSERT_GT((door - cab->LocalToWorld(taxi.passengerStart)).Length(), 1.0f) << "the lean moves the door";
    kxPassenger* waiting = MakePassenger(Vec3{60.0f, 0.0f, 40.0f});
    float distance = 0.0f;
    ASSERT_EQ(waiting->BestCar(true, distance), cab->id);
    const Vec3 apart = waiting->position - door;
    EXPECT_NEAR(distance, apart.x * apart.x + apart.z * apart.z, 1e-2f);

    // Seated (boarded and still): the figure moves with the seat as the body leans.
    kxPassenger* riding = MakePassenger(Vec3{}, 0);
    riding->car = cab->id;
    riding->boardingProgress = 1.0f;
    riding->active = false;
    const Vec3 seatLeaned = taxi.passengerEnd.TransformCoord(cab->GetTransform(true));
    float dt = kStep;
    // The first update turns the figure to face across the car; the next ones keep that.
    kxSend(riding, kxUpdate, dt);
    kxSend(riding, kxUpdate, dt);
    const Vec3 leaned = riding->position;
    cab->pitchLean = 0.0f;
    cab->rollLean = 0.0f;
    const Vec3 seatUpright = taxi.passengerEnd.TransformCoord(cab->GetTransform(true));
    ASSERT_GT((seatLeaned - seatUpright).Length(), 1.0f);
    kxSend(riding, kxUpdate, dt);
    EXPECT_NEAR(((leaned - riding->position) - (seatLeaned - seatUpright)).Length(), 0.0f, 1e-3f);
}

TEST_F(PassengerTest, TheSampleFareWalksRoundTheSampleCarsBodyToItsDoorAndBoards)
{
    // The fare's box pushes off the car's body; the walk round the car must keep clear of it, or the fare
    // stalls against the body short of the door.
    WritePassengerType();
    const std::u16string root = platform::Utf16FromUtf8(folder.Path()) + u"/";
    const SampleCarType coupe = SampleCarTypes()[0];
    ASSERT_TRUE(WriteSampleCar(root, coupe));
    kxCarType sample;
    ASSERT_TRUE(sample.Load(coupe.name + u".KXC", false));
    auto* cab = new kxCar(&sample, 0, true);
    cab->Spawn(Vec3{}, IdentityQuaternion, Vec3{}, 0);
    kxActivityPoint point;
    point.handle = cab->id;
    game.points.push_back(point);
    // Behind the car on the side away from its door, and in front on the door's side.
    for (const Vec3 start : {Vec3{-20.0f, 0.0f, 60.0f}, Vec3{25.0f, 0.0f, -60.0f}})
    {
        kxPassenger* passenger = MakePassenger(start, 0, u"Pedestrians\\PedMan");
        passenger->nearCamera = true;
        for (int step = 0; step < 400 && passenger->car == 0; ++step)
        {
            physics.Collide();
            Run(kStep);
        }
        EXPECT_EQ(passenger->car, cab->id) << start.x << "," << start.z;
        passenger->Delete();
        cab->SetPassengerSlot(0, 0.0f);
    }
    cab->Delete();
}

TEST_F(PassengerTest, WaitingSlowlyCostsHappinessAfterThreeSeconds)
{
    kxCar* cab = MakeCar(Vec3{});
    carGame.localCar = cab->id;
    kxPassenger* passenger = MakePassenger(Vec3{100.0f, 0.0f, 0.0f});
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 5000.0f};
    passenger->destination = dropoff->id;
    passenger->minTime = 60.0f;
    passenger->maxTime = 90.0f;
    kxPassengerCarPayload enter(kxPassengerEnter);
    enter.carId = cab->id;
    kxSend(passenger, kxPassengerEnter, enter);
    Run(5.0f);
    EXPECT_NEAR(passenger->happiness, 2.0f - 0.2f, 0.01f) << "2 s past the first 3 at 0.1 a second";
}

TEST_F(PassengerTest, DamageSoursTheFareFiveTimesMoreFromAnAttacker)
{
    kxCar* cab = MakeCar(Vec3{});
    kxCar* freePlayer = MakeCar(Vec3{100.0f, 0.0f, 0.0f});
    kxCar* busyPlayer = MakeCar(Vec3{200.0f, 0.0f, 0.0f});
    busyPlayer->passengerId = 77;
    kxCar* stranger = MakeCar(Vec3{300.0f, 0.0f, 0.0f}, Vec3{}, false);
    const struct
    {
        const char* name;
        std::int32_t source;
        float loss;
    } cases[] = {
        {"a free player car", freePlayer->id, 2.5f},   {"the carrying car", cab->id, 0.5f},
        {"a player car with a fare", busyPlayer->id, 0.5f}, {"a car outside the player list", stranger->id, 0.5f},
        {"no source", 0, 0.5f},                        {"a handle no car has", 4242, 0.5f},
    };
    kxPassenger* passenger = MakePassenger(Vec3{500.0f, 0.0f, 0.0f});
    passenger->car = cab->id;
    for (const auto& c : cases)
    {
        passenger->happiness = 5.0f;
        kxPassengerDamagePayload hurt{0.1f, c.source};
        kxSend(passenger, kxPassengerDamage, hurt);
        EXPECT_NEAR(passenger->happiness, 5.0f - c.loss, 1e-4f) << c.name;
    }
}

TEST_F(PassengerTest, ACarWithoutFuelMakesTheRideDecideEveryUpdate)
{
    const struct
    {
        const char* name;
        bool local;
        bool wrecked;
        bool stillActive;
        float happinessGain;
        std::int32_t event;
    } cases[] = {
        {"the player's car gives up", true, false, false, 0.0f, kEventFailedMad},
        {"a computer taxi carries on, happier", false, false, true, 0.75f, -1},
        {"a wrecked computer taxi loses its fare", false, true, false, 0.0f, kEventFailedEnemy},
    };
    for (const auto& c : cases)
    {
        game.points.clear();
        kxCar* cab = MakeCar(Vec3{}, Vec3{}, true, c.local);
        cab->fuel = 0.0f;
        cab->wrecked = c.wrecked ? 1 : 0;
        carGame.localCar = c.local ? cab->id : 0;
        auto* dropoff = Add(new kxDropoff());
        dropoff->position = Vec3{0.0f, 0.0f, 5000.0f};
        kxPassenger* passenger = MakePassenger(Vec3{5000.0f, 0.0f, 0.0f}, dropoff->id);
        for (PassengerEventRecord& record : passenger->records)
        {
            record.captionId = -1;
        }
        if (c.event >= 0)
        {
            passenger->records[static_cast<std::size_t>(c.event)].captionId = 7;
        }
        passenger->car = cab->id;
        cab->passengerId = passenger->id;
        passenger->happiness = 2.0f;
        Run(3 * kStep);
        EXPECT_EQ(passenger->active, c.stillActive) << c.name;
        EXPECT_NEAR(passenger->happiness, 2.0f + c.happinessGain, 1e-4f) << c.name;
        EXPECT_EQ(game.caption.text, c.event >= 0 ? RaceText(7) : std::u16string()) << c.name;
        game.caption = kxGameCaption{};
        passenger->Delete();
        cab->Delete();
    }
}

// On the host a fare riding in another player's car that can neither go on nor change cars gives up, and the
// client's copy leaves with it: the host never keeps it on, nor drops it alone.
TEST_F(PassengerTest, OnTheHostAFareInAnotherPlayersStrandedCarGivesUpOnEveryMachine)
{
    LoopbackPeers peers;
    ASSERT_TRUE(peers.connected);
    GamePhysics = nullptr;
    game.networkGame = true;
    const struct
    {
        const char* name;
        bool wrecked;
    } cases[] = {{"an empty tank", false}, {"a wreck", true}};
    kxEntityManager* nodes[2] = {&peers.hostNode, &peers.playerNode};
    std::int32_t firstId = 100;
    for (const auto& c : cases)
    {
        // The client player's cab, far from the fare's destination at the origin, on both machines.
        kxCar* cabs[2] = {};
        kxPassenger* fares[2] = {};
        for (int side = 0; side < 2; ++side)
        {
            nodes[side]->nextId = firstId;
            cabs[side] = new kxCar(&taxi, 0, true);
            nodes[side]->Add(cabs[side]);
            cabs[side]->Place(Vec3{5000.0f, 0.0f, 0.0f}, IdentityQuaternion, Vec3{});
            cabs[side]->fuel = 0.0f;
            cabs[side]->wrecked = c.wrecked ? 1 : 0;
            cabs[side]->health = c.wrecked ? 0.0f : cabs[side]->health;
            fares[side] = new kxPassenger(u"Pedestrians\\Nobody", 0);
            nodes[side]->Add(fares[side]);
            fares[side]->car = cabs[side]->id;
            cabs[side]->passengerId = fares[side]->id;
        }
        firstId += 100;
        game.points.clear();
        kxActivityPoint point;
        point.handle = cabs[0]->id;
        game.points.push_back(point);
        const auto onHost = [&] {
            game.server = &peers.hostNode;
            carGame.localCar = 0;
        };
        const auto onClient = [&] {
            game.server = nullptr;
            carGame.localCar = cabs[1]->id;
        };
        onHost();
        float dt = kStep;
        for (int step = 0; step < 3; ++step)
        {
            kxSend(fares[0], kxUpdate, dt);
        }
        EXPECT_FALSE(fares[0]->active) << c.name << ": the host's fare gave up";
        EXPECT_EQ(cabs[0]->passengerId, 0) << c.name;
        EXPECT_TRUE(peers.PumpUntil([&] { return !fares[1]->active; }, onHost, onClient))
            << c.name << ": the client's fare left too";
        EXPECT_EQ(cabs[1]->passengerId, 0) << c.name;
        game.server = nullptr;
        for (kxEntityManager* node : nodes)
        {
            DeleteAll(*node);
        }
    }
}

TEST_F(PassengerTest, ARecordWithoutNodesFallsBackToTheDropoffsFailureLinks)
{
    // A disabled event node still counts as present: nothing falls back, nothing fires.
    const struct
    {
        const char* name;
        bool withEvent;
        bool eventEnabled;
        bool fallback;
    } cases[] = {{"no event node", false, false, true},
                 {"an enabled event node", true, true, false},
                 {"a disabled event node", true, false, false}};
    for (const auto& c : cases)
    {
        auto* dropoff = Add(new kxDropoff());
        auto* failed = Add(new TriggerProbe());
        dropoff->failureLinks = {failed->id};
        auto* eventFired = Add(new TriggerProbe());
        auto* event = Add(new kxTaxiEvent());
        event->kind = kEventFailedPlayer;
        event->enabled = c.eventEnabled ? 1 : 0;
        event->links = {eventFired->id};
        kxCar* cab = MakeCar(Vec3{});
        carGame.localCar = cab->id;
        auto* passenger = new kxPassenger(u"Pedestrians\\Nobody", 0);
        passenger->destination = dropoff->id;
        if (c.withEvent)
        {
            passenger->records[kEventFailedPlayer].eventNodes = {event->id};
        }
        entities.Add(passenger);
        passenger->car = cab->id;
        kxPassengerLeavePayload leave;
        leave.reason = kxPassengerLeavePayload::kOutOfTime;
        kxSend(passenger, kxPassengerLeave, leave);
        EXPECT_EQ(failed->subjects.size(), c.fallback ? 1u : 0u) << c.name;
        EXPECT_EQ(eventFired->subjects, c.eventEnabled ? std::vector<std::int32_t>{passenger->id}
                                                       : std::vector<std::int32_t>{})
            << c.name;
        EXPECT_FALSE(passenger->active) << c.name;
    }
}

TEST_F(PassengerTest, AKickOutsideANetworkGameThrowsTheFareOutToFall)
{
    kxCar* cab = MakeCar(Vec3{});
    carGame.localCar = cab->id;
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 5000.0f};
    kxPassenger* passenger = MakePassenger(Vec3{30.0f, 0.0f, 0.0f}, dropoff->id);
    passenger->records[kEventFailedMad].captionId = kFirstEventCaption + kEventFailedMad;
    kxPassengerCarPayload enter(kxPassengerEnter);
    enter.carId = cab->id;
    kxSend(passenger, kxPassengerEnter, enter);
    Run(1.0f);
    std::uint8_t kick = 0;
    kxSend(passenger, kxKickMessage, kick);
    EXPECT_FALSE(passenger->active);
    EXPECT_TRUE(passenger->kicked);
    EXPECT_EQ(cab->passengerId, 0);
    EXPECT_EQ(game.caption.text, RaceText(kFirstEventCaption + kEventFailedMad));
    // Halfway out of the door it falls.
    Run(kStep);
    EXPECT_EQ(passenger->car, 0);
    EXPECT_GT(passenger->fallTimeLeft, 2.9f);

    game.networkGame = true;
    kxPassenger* second = MakePassenger(Vec3{}, passenger->destination);
    second->car = cab->id;
    kxSend(second, kxKickMessage, kick);
    EXPECT_TRUE(second->active) << "never thrown out in a network game";
}

TEST_F(PassengerTest, OnlyACarFasterThan35KmhKnocksTheBoxOverButALimbFallsAtAnySpeed)
{
    WritePassengerType();
    const struct
    {
        const char* name;
        float kmh;
        bool limb;
        bool falls;
    } cases[] = {{"30 km/h on the box", 30.0f, false, false},
                 {"40 km/h on the box", 40.0f, false, true},
                 {"a standing car on a limb", 0.0f, true, true}};
    for (const auto& c : cases)
    {
        kxCar* hitter = MakeCar(Vec3{}, Vec3{0.0f, 0.0f, -c.kmh * kKmh}, false);
        kxPassenger* passenger = MakePassenger(Vec3{0.0f, 0.0f, 50.0f}, 0, u"Pedestrians\\PedMan");
        const kxPassenger::Limb* limb = nullptr;
        for (const kxPassenger::Limb& each : passenger->limbs)
        {
            limb = limb == nullptr && each.geometry != nullptr ? &each : limb;
        }
        ASSERT_NE(limb, nullptr) << "the sample figure's bones carry boxes";
        kxContactPayload contact{};
        contact.self = c.limb ? static_cast<kxCollisionGeom*>(limb->geometry.get()) : passenger->box.get();
        contact.other = hitter->GetChassis();
        contact.otherOwner = hitter;
        contact.use = 1;
        kxSend(passenger, kxContact, contact);
        EXPECT_EQ(passenger->fallTimeLeft, c.falls ? 3.0f : 0.0f) << c.name;
        EXPECT_EQ(passenger->syncTimeLeft, 10.0f) << c.name << ": any car opens the update window";
        passenger->Delete();
        hitter->Delete();
    }
}

TEST_F(PassengerTest, BeyondTheCamerasRangeAFareNeitherAnimatesNorWalksButKeepsItsHud)
{
    WritePassengerType();
    kxCar* cab = MakeCar(Vec3{});
    carGame.localCar = cab->id;
    kxEntityCamera camera;
    camera.mainView = true;
    camera.SetPosition(Vec3{0.0f, 0.0f, 0.0f});
    // A little inside and beyond the range: the figure settles its body a unit or so from where it was put.
    for (const float distance : {2990.0f, 3010.0f})
    {
        kxPassenger* passenger = MakePassenger(Vec3{distance, 0.0f, 0.0f}, 0, u"Pedestrians\\PedMan");
        kxVisTestPayload test;
        test.camera = &camera;
        kxSend(passenger, kxVisTest, test);
        EXPECT_TRUE(test.visible) << distance << ": the main view draws its HUD in any case";
        EXPECT_EQ(passenger->nearCamera, distance < 3000.0f) << distance;
        const Vec3 before = passenger->position;
        const float animated = passenger->skeleton->GetLastAnimationTime();
        cab->Place(Vec3{distance - 30.0f, 0.0f, 0.0f}, IdentityQuaternion, Vec3{});
        Run(0.5f);
        EXPECT_EQ(passenger->skeleton->GetLastAnimationTime() != animated, distance < 3000.0f) << distance;
        EXPECT_EQ(passenger->position.x != before.x, distance < 3000.0f) << distance;
        passenger->Delete();
    }
}

TEST_F(PassengerTest, TheSeedPicksTheSkinAmongTheFoldersVariants)
{
    WritePassengerType();
    const struct
    {
        std::int32_t seed;
        std::int32_t skin;
    } cases[] = {{0, 0}, {7, 1}, {8, 0}, {-7, 1}};
    for (const auto& c : cases)
    {
        kxPassenger passenger(u"Pedestrians\\PedMan", c.seed);
        EXPECT_EQ(passenger.skinIndex, c.skin) << c.seed;
        EXPECT_EQ(passenger.fallSounds.size(), 2u);
    }
    kxPassenger bare(u"Pedestrians\\Nobody", 7);
    EXPECT_EQ(bare.skinIndex, 0) << "one empty variant";
    EXPECT_EQ(bare.fallSounds, std::vector<std::u16string>{u"Pedestrians\\Nobody\\Fall.WAV"});
}

// Each hinged limb takes its record's mass and a size of its bone's own half extents (at least 1), not the
// drawn figure's.
TEST_F(PassengerTest, EachHingedLimbTakesItsRecordsMassAndItsBonesOwnSize)
{
    WritePassengerType();
    kxPassenger passenger(u"Pedestrians\\PedMan", 0);
    CharacterDescription description;
    description.Load(u"Pedestrians\\PedMan.KXC");
    int hinged = 0;
    for (const kxPassenger::Limb& limb : passenger.limbs)
    {
        if (limb.parent < 0)
        {
            continue;
        }
        ASSERT_NE(limb.body, nullptr);
        const kxBone& parent = *passenger.limbs[static_cast<std::size_t>(limb.parent)].bone;
        const float mass = description.JointRecord(parent.name, limb.bone->name).mass;
        const float size = std::max(limb.bone->thirdPoint.Length(), 1.0f);
        dMass held;
        dBodyGetMass(limb.body->OdeBody(), &held);
        EXPECT_FLOAT_EQ(static_cast<float>(held.mass), mass) << WideToAnsi(limb.bone->name);
        EXPECT_NEAR(static_cast<float>(held.I[0]), 0.4f * mass * size * size, 1e-3f * mass * size * size)
            << WideToAnsi(limb.bone->name);
        ++hinged;
    }
    EXPECT_GT(hinged, 0);
}

// A ride that cannot go on moves to a free player car within 200 units of the fare (the local player losing
// it), else the fare gives up.
TEST_F(PassengerTest, AStrandedFareMovesToAFreeCarWithin200UnitsElseGivesUp)
{
    const struct
    {
        const char* name;
        float doorDistance;
        bool otherBusy;
        bool switches;
    } cases[] = {{"a free car 150 away", 150.0f, false, true},
                 {"a free car 250 away", 250.0f, false, false},
                 {"a busy car 150 away", 150.0f, true, false}};
    for (const auto& c : cases)
    {
        game.points.clear();
        game.caption = kxGameCaption{};
        kxCar* cab = MakeCar(Vec3{0.0f, 0.0f, 3000.0f});
        carGame.localCar = cab->id;
        cab->fuel = 0.0f;
        // The other car's door (13 right of it, 4 ahead) at the distance from the fare at the origin.
        kxCar* other = MakeCar(Vec3{c.doorDistance - 13.0f, 0.0f, 4.0f});
        other->passengerId = c.otherBusy ? 99 : 0;
        kxPassenger* fare = MakePassenger(Vec3{});
        fare->records[kEventLosePassenger].captionId = kFirstEventCaption + kEventLosePassenger;
        fare->records[kEventFailedMad].captionId = kFirstEventCaption + kEventFailedMad;
        fare->car = cab->id;
        cab->passengerId = fare->id;
        fare->position = Vec3{};
        fare->happiness = 0.5f;
        LogCapture log;
        fare->DecideLeaveOrSwitch();
        EXPECT_EQ(log.Has(u"gives up in the player's car"), !c.switches) << c.name;
        EXPECT_EQ(fare->car == other->id, c.switches) << c.name;
        EXPECT_EQ(fare->active, c.switches) << c.name;
        EXPECT_EQ(cab->passengerId, 0) << c.name;
        EXPECT_EQ(other->passengerId, c.switches ? fare->id : (c.otherBusy ? 99 : 0)) << c.name;
        EXPECT_EQ(game.caption.text,
                  RaceText(kFirstEventCaption + (c.switches ? kEventLosePassenger : kEventFailedMad)))
            << c.name;
        if (c.switches)
        {
            EXPECT_EQ(fare->happiness, fare->startingHappiness) << c.name;
        }
        fare->Delete();
        cab->Delete();
        other->Delete();
    }
}

// What a fare answers its drop-off (show yourself?) and a computer taxi (where to, who has it, finished?).
TEST_F(PassengerTest, AFareAnswersItsDropoffAndTheComputerTaxis)
{
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 4000.0f};
    kxCar* local = MakeCar(Vec3{100.0f, 0.0f, 0.0f});
    carGame.localCar = local->id;
    kxCar* rival = MakeCar(Vec3{500.0f, 0.0f, 0.0f}, Vec3{}, true, false);
    kxPassenger* fare = MakePassenger(Vec3{-300.0f, 0.0f, 0.0f}, dropoff->id);
    const Vec3 onFoot = fare->position;
    const struct
    {
        const char* name;
        std::int32_t carrier;
        bool active;
        bool localBusy;
        std::uint8_t shown;
        // The rival asks.
        Vec3 target;
        std::uint8_t carriedByLocal;
    } cases[] = {
        {"on foot", 0, true, false, 0, onFoot, 0},
        {"in the local car", local->id, true, false, 1, local->GetPosition(), 1},
        {"in the rival, the local car free", rival->id, true, false, 1, dropoff->position, 0},
        {"in the rival, the local car busy", rival->id, true, true, 0, dropoff->position, 0},
        {"delivered from the local car", local->id, false, false, 0, local->GetPosition(), 1},
    };
    for (const auto& c : cases)
    {
        fare->car = c.carrier;
        fare->active = c.active;
        local->passengerId = c.localBusy ? 77 : 0;
        kxPassengerDataPayload shown;
        kxSend(fare, kxPassengerData, shown);
        EXPECT_EQ(shown.answer, c.shown) << c.name;
        kxPassengerAIDataPayload asked;
        asked.carId = rival->id;
        kxSend(fare, kxPassengerAIData, asked);
        EXPECT_EQ(asked.target, c.target) << c.name;
        EXPECT_EQ(asked.carriedByLocalPlayer, c.carriedByLocal) << c.name;
        EXPECT_EQ(asked.finished, c.active ? 0 : 1) << c.name;
    }
    fare->car = 0;
    local->passengerId = 0;
}

// A fare is dropped only by a car nearly stopped (below 10 km/h) within 100 units of its drop-off; a finished
// fare goes 3 s after it was last seen; a kill, or damage that must land, throws it out.
TEST_F(PassengerTest, ArrivalNeedsANearlyStoppedCarCloseByAndAFinishedFareGoesOnceUnseen)
{
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 3000.0f};
    const struct
    {
        const char* name;
        float kmh;
        float distance;
        bool delivered;
    } arrivals[] = {{"stopped 90 away", 0.0f, 90.0f, true},
                    {"at 15 km/h 50 away", 15.0f, 50.0f, false},
                    {"stopped 110 away", 0.0f, 110.0f, false}};
    for (const auto& c : arrivals)
    {
        kxCar* cab = MakeCar(Vec3{0.0f, 0.0f, 3000.0f - c.distance}, Vec3{0.0f, 0.0f, -c.kmh * kKmh});
        carGame.localCar = cab->id;
        kxPassenger* fare = MakePassenger(Vec3{}, dropoff->id);
        fare->car = cab->id;
        fare->position = Vec3{0.0f, 0.0f, 3000.0f - c.distance};
        fare->UpdateBehaviour(0.01f);
        EXPECT_EQ(fare->active, !c.delivered) << c.name;
        EXPECT_EQ(cab->cash > 0, c.delivered) << c.name;
        fare->Delete();
        cab->Delete();
    }

    for (const bool seen : {false, true})
    {
        kxPassenger* finished = MakePassenger(Vec3{});
        const std::int32_t handle = finished->id;
        finished->active = false;
        finished->inView = seen;
        for (int step = 0; step < 62; ++step)
        {
            finished->UpdateBehaviour(kStep);
            if (entities.FindEntity(handle) == nullptr)
            {
                break;
            }
        }
        EXPECT_EQ(entities.FindEntity(handle) == nullptr, !seen) << seen;
        if (seen)
        {
            finished->Delete();
        }
    }
    {
        // The update in which a fare is out of the car already counts toward its going unseen.
        kxPassenger* alighting = MakePassenger(Vec3{});
        alighting->active = false;
        alighting->inView = false;
        alighting->boardingState = kxPassenger::kGettingOut;
        alighting->boardingProgress = 0.01f;
        alighting->UpdateBehaviour(0.5f);
        EXPECT_EQ(alighting->boardingState, kxPassenger::kStill);
        EXPECT_EQ(alighting->unseenTimer, 0.5f);
        alighting->Delete();
    }

    const struct
    {
        const char* name;
        std::int32_t type;
        std::uint8_t forced;
        bool thrownOut;
    } hits[] = {{"a kill", kxDamagePayload::kInstantKill, 0, true},
                {"damage that must land", kxDamagePayload::kBullet, 1, true},
                {"a bullet", kxDamagePayload::kBullet, 0, false}};
    for (const auto& c : hits)
    {
        kxCar* cab = MakeCar(Vec3{0.0f, 0.0f, -2000.0f});
        kxPassenger* fare = MakePassenger(Vec3{}, dropoff->id);
        fare->car = cab->id;
        cab->passengerId = fare->id;
        kxDamagePayload hit;
        hit.type = c.type;
        hit.forced = c.forced;
        kxSend(fare, kxDamageMessage, hit);
        EXPECT_EQ(fare->active, !c.thrownOut) << c.name;
        EXPECT_EQ(cab->passengerId, c.thrownOut ? 0 : fare->id) << c.name;
        fare->Delete();
        cab->Delete();
    }
}

// The HUD of a fare in the local car: the panel, the satisfaction bar filling upward, the time left (red in
// its last quarter), the fare estimate and the destination's name; a fare the local car could take: its arrow
// and its mini-map mark, on foot or in another car.
TEST_F(PassengerTest, TheTaxiHudAndTheMiniMapMarksAreLaidOutAsTheHudHasThem)
{
    HudRecorder& overlay = RecordHud();
    TenPixelFont font;
    game.hudFont = &font;
    game.radar = [](const Vec3& at) { return Vec2{at.x / 100.0f, at.z / 100.0f}; };
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 4000.0f};
    dropoff->nameId = 99800;
    kxCar* cab = MakeCar(Vec3{});
    carGame.localCar = cab->id;
    kxPassenger* fare = MakePassenger(Vec3{3000.0f, 0.0f, 0.0f}, dropoff->id);
    ASSERT_TRUE(fare->hudTextures[0] != nullptr && fare->hudTextures[1] != nullptr);
    fare->car = cab->id;
    cab->passengerId = fare->id;
    fare->minTime = 60.0f;
    fare->maxTime = 90.0f;
    fare->happiness = 1.0f;
    const auto render = [&](std::int32_t pass) {
        overlay.drawn.clear();
        game.arrows.clear();
        kxRenderPayload payload;
        payload.passIndex = pass;
        kxSend(fare, kxRender, payload);
    };
    const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const float rideTime : {75.0f, 85.0f})
    {
        fare->rideTime = rideTime;
        render(30);
        ASSERT_EQ(game.arrows.size(), 1u);
        EXPECT_EQ(game.arrows[0], dropoff->position) << "the arrow points to the destination";
        const HudRecorder::Drawn* panel = overlay.Of(fare->hudTextures[0]);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(Same(panel->at, Vec2{0.0f, 0.0f}));
        EXPECT_EQ(panel->element, 0x21);
        EXPECT_EQ(panel->screen, 0x21);
        const HudRecorder::Drawn* bar = overlay.Of(fare->hudTextures[1]);
        ASSERT_NE(bar, nullptr);
        const Rect full = fare->hudTextures[1]->GetFullRect();
        EXPECT_TRUE(Same(bar->at, Vec2{-52.0f, 87.0f}));
        EXPECT_EQ(bar->element, 0x0C);
        EXPECT_EQ(bar->screen, 0x21);
        EXPECT_FLOAT_EQ(bar->source.top, full.bottom * (1.0f - fare->Satisfaction())) << "filled from below";
        EXPECT_EQ(bar->source.bottom, full.bottom);
        const std::u16string time = FormatMinutesSeconds(90.0f - rideTime);
        const HudRecorder::Drawn* clock = overlay.Of(time);
        ASSERT_NE(clock, nullptr);
        EXPECT_TRUE(Same(clock->at, Vec2{-102.0f - 0.5f * font.MeasureString(time), 16.0f}));
        EXPECT_EQ(clock->screen, 0x21);
        EXPECT_TRUE(Same(clock->colour, rideTime == 75.0f ? white : Colour{1.0f, 0.0f, 0.0f, 1.0f})) << rideTime;
        const std::u16string estimate = WithNumber(99041, static_cast<double>(fare->FareEstimate()));
        const HudRecorder::Drawn* fareText = overlay.Of(estimate);
        ASSERT_NE(fareText, nullptr);
        EXPECT_TRUE(Same(fareText->at, Vec2{-63.0f - font.MeasureString(estimate), 55.0f}));
        EXPECT_EQ(fareText->screen, 0x21);
        const HudRecorder::Drawn* name = overlay.Of(RaceText(99800));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(Same(name->at, Vec2{-310.0f, -38.0f}));
        EXPECT_EQ(name->screen, 0x24);
    }
    render(29);
    EXPECT_TRUE(overlay.drawn.empty()) << "the HUD is drawn in pass 30";

    // Free to take: the fare's arrow and mark.
    for (const bool inAnotherCar : {false, true})
    {
        kxCar* rival = MakeCar(Vec3{800.0f, 0.0f, 0.0f}, Vec3{}, true, false);
        fare->car = inAnotherCar ? rival->id : 0;
        cab->passengerId = 0;
        render(30);
        ASSERT_EQ(game.arrows.size(), 1u) << inAnotherCar;
        EXPECT_EQ(game.arrows[0], fare->position) << inAnotherCar;
        ASSERT_EQ(overlay.drawn.size(), 1u) << inAnotherCar;
        EXPECT_EQ(overlay.drawn[0].texture, fare->hudTextures[inAnotherCar ? 3 : 2]) << inAnotherCar;
        EXPECT_TRUE(Same(overlay.drawn[0].at, game.radar(fare->position))) << inAnotherCar;
        EXPECT_EQ(overlay.drawn[0].element, 0x12) << inAnotherCar;
        EXPECT_EQ(overlay.drawn[0].screen, 9) << inAnotherCar;
        rival->Delete();
    }
    fare->car = 0;
    game.hudFont = nullptr;
    entities.Delete(fare);
}

} // namespace
