/*
 * Checks how a player slot, its driver and its vehicles are tied together. The slot passes
 * questions on to the car or the character, depending on inCar, and relays that vehicle's death to
 * its own listeners. A driver is given its slot first and then a car, and changing the car has to
 * move the slot's listener entry with it. The last test covers attaching a camera and the reset
 * that removes drivers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "car/CarTestSupport.h"
#include "engine/physics/RigidBody.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

using DriverTest = CarFixture;

// Stands for a vehicle: answers the orientation query with its own mark, hears deaths.
class FakeVehicle : public kxEntity
{
    KX_DECLARE_TYPE(FakeVehicle)
    KX_DECLARE_HANDLERS(FakeVehicle, kxEntity, kxOn<kxOrientation, &FakeVehicle::OnOrientation>,
                        kxOn<kxEntityKilled, &FakeVehicle::OnKilled>)

public:
    explicit FakeVehicle(float mark) : mark(mark) {}
    void OnOrientation(kxOrientationPayload* payload) { payload->position.x = mark; }
    // Keeps one entry per message, so a listener registered twice shows up as two.
    void OnKilled(const kxEntityKilledPayload* payload) { heard.push_back(payload->killedId); }

    float mark;
    std::vector<std::int32_t> heard;
};

// A driver class with a table of its own, as every real driver has.
class OwnTableDriver : public kxDriver
{
    KX_DECLARE_TYPE(OwnTableDriver)
    KX_DECLARE_HANDLERS(OwnTableDriver, kxDriver, kxOn<kxUpdate, &OwnTableDriver::OnUpdate>)

public:
    // Empty on purpose: the entry only gives the class its own table. A game reset is not in that
    // table and has to be found through the one of kxDriver.
    void OnUpdate(const float*) {}
};

TEST_F(DriverTest, TheSlotForwardsToTheVehicleItSitsInAndRelaysOnlyThatVehiclesDeath)
{
    auto* slot = new kxPlayer();
    auto* car = new FakeVehicle(1.0f);
    auto* character = new FakeVehicle(2.0f);
    auto* listener = new FakeVehicle(0.0f);
    // The element type is spelled out because a braced list of kxPlayer and FakeVehicle pointers
    // has no single type to deduce.
    for (kxEntity* e : std::initializer_list<kxEntity*>{slot, car, character, listener})
    {
        entities.Add(e);
    }
    // Without a vehicle nothing answers.
    kxOrientationPayload asked;
    // None of the vehicles has the mark -1, so an unchanged value proves that nobody answered.
    asked.position.x = -1.0f;
    kxSend(slot, kxOrientation, asked);
    EXPECT_EQ(asked.position.x, -1.0f);

    slot->carId = car->id;
    slot->characterId = character->id;
    kxEntityListenerPayload add{listener->id};
    kxSend(slot, kxAddEntityListener, add);
    kxSend(slot, kxAddEntityListener, add);
    // A death is relayed only if the killed id belongs to the vehicle inCar selects. With inCar 1
    // the car's death is heard twice, once for each registration, while the character's is not
    // heard at all; 12345 is neither of them.
    const struct
    {
        std::uint8_t inCar;
        float answer;
        std::int32_t killed;
        std::size_t heard;
    } cases[] = {
        {1, 1.0f, car->id, 2},       {1, 1.0f, character->id, 0}, {0, 2.0f, character->id, 2},
        {0, 2.0f, car->id, 0},       {1, 1.0f, 12345, 0},
    };
    for (const auto& c : cases)
    {
        slot->inCar = c.inCar;
        kxOrientationPayload query;
        kxSend(slot, kxOrientation, query);
        EXPECT_EQ(query.position.x, c.answer) << int(c.inCar);
        listener->heard.clear();
        kxEntityKilledPayload killed{7, c.killed};
        kxSend(slot, kxEntityKilled, killed);
        EXPECT_EQ(listener->heard.size(), c.heard) << int(c.inCar) << " killed " << c.killed;
    }
    // One removal takes one of the two entries.
    kxSend(slot, kxDelEntityListener, add);
    EXPECT_EQ(slot->listeners, std::vector<std::int32_t>{listener->id});
}

// The slot listens to one car at a time, so the old car must lose the entry when the new one gains
// it.
TEST_F(DriverTest, ChangingTheCarMovesTheSlotsListenerAndReleasesTheOldCar)
{
    auto* slot = new kxPlayer();
    entities.Add(slot);
    kxCar* first = SpawnCar(coupe);
    kxCar* second = SpawnCar(coupe, 400.0f);
    auto* driver = new kxDriver();
    driver->SetPlayer(slot);
    EXPECT_EQ(slot->inCar, 0) << "a slot without a car is on foot";
    driver->SetCar(first);
    EXPECT_EQ(first->listeners, std::vector<std::int32_t>{slot->id});
    // Set to values other than 0 so that the zeros below show the release; with its pedals left
    // down the old car would keep its last input.
    first->throttle = 1.0f;
    first->steer = 0.5f;
    driver->SetCar(second);
    EXPECT_TRUE(first->listeners.empty());
    EXPECT_EQ(second->listeners, std::vector<std::int32_t>{slot->id});
    EXPECT_EQ(first->throttle, 0.0f);
    EXPECT_EQ(first->steer, 0.0f);
    driver->SetCar(nullptr);
    EXPECT_EQ(slot->carId, 0);
    EXPECT_TRUE(second->listeners.empty());

    // Registering binds the slot's car to it.
    driver->SetCar(first);
    EXPECT_EQ(driver->Register(0), first);
    EXPECT_EQ(slot->driverId, driver->id);
    EXPECT_EQ(first->playerSlot, slot);
    EXPECT_EQ(first->GetDriver(), driver);
    // The base place stands the car still at the place.
    first->body->SetLinearVelocity(Vec3{0.0f, 0.0f, -100.0f});
    driver->Place(Vec3{50.0f, 0.0f, 50.0f}, IdentityQuaternion);
    EXPECT_EQ(first->GetLinearVelocity().Length(), 0.0f);
    EXPECT_EQ(first->GetPosition().x, 50.0f);
}

TEST_F(DriverTest, AttachKeepsOnlyFreeFlightAndAResetDeletesEveryDriver)
{
    auto* slot = new kxPlayer();
    entities.Add(slot);
    for (const auto& [mode, kept] : {std::pair{16, 16}, std::pair{9, 0}, std::pair{13, 0}})
    {
        kxEntityCamera view;
        view.mode = mode;
        // Declared after the view because it keeps a pointer to it: locals are destroyed in
        // reverse order, so the driver goes first.
        kxDriver driver;
        driver.Attach(slot, &view);
        EXPECT_EQ(view.mode, kept) << mode;
        EXPECT_EQ(view.targetId, slot->id);
        EXPECT_EQ(driver.camera, &view);
        driver.Disable();
        driver.Enable();
        EXPECT_EQ(driver.enabled, 1);
    }
    auto* plain = new kxDriver();
    auto* own = new OwnTableDriver();
    entities.Add(plain);
    entities.Add(own);
    std::uint8_t newMission = 1;
    entities.Broadcast(kxGameReset, newMission);
    // Deletes are carried out here, so the flush has to come before the search through the
    // entities.
    entities.FlushDeletes();
    for (const auto& [id, entity] : entities.entities)
    {
        // The cast also matches derived classes, so a surviving OwnTableDriver would be found just
        // like a plain driver.
        EXPECT_EQ(dynamic_cast<kxDriver*>(entity), nullptr) << id;
    }
}

} // namespace
