/*
 * Runs the pickups a car drives over through being taken, their wait and their return, and checks
 * what each gives or charges. Place puts a pickup on a fake world object and into the scene, Touch
 * sends it the collision with the car, and Step sends it passing time; effects are read from the
 * object, the car and the player's money. Network play is set through the global game state, where
 * a network game without a server leaves decisions to someone else. The last test covers the
 * bill's text alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "car/CarTestSupport.h"
#include "engine/physics/RigidBody.h"
#include "game/common/GameConfig.h"
#include "game/common/PickupObject.h"
#include "game/vehicles/Bonus.h"
#include "game/vehicles/car/CarBoost.h"

namespace
{

class FakeObject final : public kxPickupObject
{
public:
    Vec3 GetPosition() override { return position; }
    Quaternion GetRotation() override { return rotation; }
    void SetPosition(const Vec3& p) override { position = p; }
    void SetRotation(const Quaternion& q) override { rotation = q; }
    void RebuildTransform() override { ++rebuilds; }
    void SetHidden(bool h) override { hidden = h; }
    void SetHiddenOnFoot(bool h) override { hiddenOnFoot = h; }
    // A centre and half sizes. With the object at (100, 0, 0) the pickup's sphere belongs at (100,
    // 2, 0), its radius the length of (3, 4, 0), which is 5.
    Box ModelBox() const override { return Box{Vec3{0.0f, 2.0f, 0.0f}, Vec3{3.0f, 4.0f, 0.0f}}; }

    Vec3 position{100.0f, 0.0f, 0.0f};
    Quaternion rotation = IdentityQuaternion;
    int rebuilds = 0;
    bool hidden = false;
    bool hiddenOnFoot = false;
};

class BonusTest : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        car = SpawnCar(coupe);
        money = GameConfig.money;
    }
    // The career's money is global, so the value saved in SetUp is put back for the tests that
    // follow.
    void TearDown() override
    {
        GameConfig.money = money;
        CarFixture::TearDown();
    }

public:
    // The pickup on its object, in the scene.
    template <typename Kind, typename... Args> Kind* Place(Args... args)
    {
        // The object is set before Add because being added already hides it on foot and places the
        // sphere around it; the first test checks both before any step.
        auto* pickup = new Kind(args...);
        pickup->worldObject = &object;
        entities.Add(pickup);
        return pickup;
    }
    // Sends the message directly, so the car need not be anywhere near the pickup and each call
    // counts as exactly one contact.
    void Touch(kxBonus* pickup)
    {
        kxCollisionPayload touch{&pickup->sphere, car->GetChassis(), 1};
        kxSend(pickup, kxCollision, touch);
    }
    static void Step(kxBonus* pickup, float seconds) { kxSend(pickup, kxUpdate, seconds); }

    FakeObject object;
    kxCar* car = nullptr;
    float money = 0.0f;
};

TEST_F(BonusTest, EachKindRearmsAfterTwentySecondsExceptTheRepairPadAndSpinsUnlessItBlowsUpOrIsEmpty)
{
    const struct
    {
        const char* kind;
        // Takes the fixture by reference, which is why Place is public: a test's class, derived
        // from BonusTest, cannot reach a protected member through a BonusTest reference.
        std::function<kxBonus*(BonusTest&)> make;
        bool spins;
        // The timer right after the touch. It starts at minus the wait and counts up, so -20 means
        // twenty seconds and 0 means back at the next step.
        float timer;
    } cases[] = {
        {"fuel", [](BonusTest& t) { return t.Place<kxFuelBonus>(); }, true, -20.0f},
        {"repair", [](BonusTest& t) { return t.Place<kxRepairBonus>(); }, true, 0.0f},
        {"mine", [](BonusTest& t) { return t.Place<kxWeaponBonus>(0); }, true, -20.0f},
        {"air strike", [](BonusTest& t) { return t.Place<kxWeaponBonus>(5); }, true, -20.0f},
        {"unknown weapon", [](BonusTest& t) { return t.Place<kxWeaponBonus>(9); }, true, -20.0f},
        {"empty", [](BonusTest& t) { return t.Place<kxEmptyBonus>(); }, false, -20.0f},
        {"rock", [](BonusTest& t) { return t.Place<kxRockBonus>(); }, true, -20.0f},
        {"explosion", [](BonusTest& t) { return t.Place<kxExplosionBonus>(); }, false, -20.0f},
        {"random", [](BonusTest& t) { return t.Place<kxRandomBonus>(); }, true, -20.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // Every row shares the one object, so its rotation, rebuild count and hidden flags start
        // afresh.
        object = FakeObject();
        kxBonus* pickup = c.make(*this);
        EXPECT_TRUE(object.hiddenOnFoot);
        EXPECT_EQ(pickup->sphere.GetPosition(), (Vec3{100.0f, 2.0f, 0.0f}));
        EXPECT_FLOAT_EQ(pickup->sphere.GetRadius(), 5.0f);
        Touch(pickup);
        EXPECT_TRUE(object.hidden);
        EXPECT_EQ(pickup->respawnTimer, c.timer);
        Step(pickup, 0.25f);
        // Turned by 4 radians a second about the vertical.
        const float turned = 2.0f * std::acos(std::min(std::abs(object.rotation.w), 1.0f));
        EXPECT_NEAR(turned, c.spins ? 1.0f : 0.0f, 1e-4f);
        EXPECT_EQ(object.rebuilds, c.spins ? 1 : 0);
        if (c.timer < 0.0f)
        {
            // 0.25 + 19.7 = 19.95 s, just short of the wait; the 0.1 s after it reaches 20.05 s.
            Step(pickup, 19.7f);
            EXPECT_TRUE(object.hidden) << "still taken after 19.95 s";
            Step(pickup, 0.1f);
        }
        EXPECT_FALSE(object.hidden) << "back";
        entities.Delete(pickup);
    }
}

TEST_F(BonusTest, FuelRefillsTheBoostByAQuarterOnlyWhereTheGameIsDecided)
{
    // A quarter on top of 0.5 gives 0.75 offline and on the host. In a network game without a
    // server the boost stays as it was.
    const struct
    {
        bool network;
        bool host;
        float boost;
    } cases[] = {{false, false, 0.75f}, {true, true, 0.75f}, {true, false, 0.5f}};
    // Only whether the pointer is null matters here; it does not point to a real server and must
    // not be followed.
    kxServerNode* someServer = reinterpret_cast<kxServerNode*>(&object);
    for (const auto& c : cases)
    {
        game.network = c.network;
        game.server = c.host ? someServer : nullptr;
        car->boost->amount = 0.5f;
        kxFuelBonus* pickup = Place<kxFuelBonus>();
        Touch(pickup);
        EXPECT_FLOAT_EQ(car->boost->amount, c.boost);
        entities.Delete(pickup);
    }
    // The global would otherwise keep pointing into this fixture after it is destroyed.
    game.server = nullptr;
}

TEST_F(BonusTest, TheEmptyPickupInANetworkGameRearmsAtOnce)
{
    game.network = true;
    kxEmptyBonus* pickup = Place<kxEmptyBonus>();
    Touch(pickup);
    // Offline the same pickup waits twenty seconds, as the table of kinds shows.
    EXPECT_EQ(pickup->respawnTimer, 0.0f);
    Step(pickup, 1.0f / 75.0f);
    EXPECT_FALSE(object.hidden);
}

TEST_F(BonusTest, TheRepairPadMendsATenthOfAPercentPerStepBelowTenKmhAndChargesTheCareer)
{
    kxRepairBonus* pickup = Place<kxRepairBonus>();
    // The money is the career's, so the car on the pad has to be the local one to be billed from
    // it.
    game.localCar = car->id;
    const struct
    {
        const char* what;
        float kmh;
        float health;
        float money;
        float healthAfter;
    } cases[] = {
        {"standing", 0.0f, 1000.0f, 100.0f, 1002.0f},
        {"rolling at 9 km/h", 9.0f, 1000.0f, 100.0f, 1002.0f},
        {"at 10 km/h", 10.0f, 1000.0f, 100.0f, 1000.0f},
        {"a wreck", 0.0f, 0.0f, 100.0f, 0.0f},
        {"without money", 0.0f, 1000.0f, 0.0f, 1000.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One unit a second is 0.36 km/h: 9 km/h becomes 25 units. The limit itself is excluded,
        // so a car at exactly 10 gets nothing.
        car->body->SetLinearVelocity(Vec3{0.0f, 0.0f, -c.kmh / 0.36f});
        car->health = c.health;
        car->fuel = 30.0f;
        GameConfig.money = c.money;
        Touch(pickup);
        EXPECT_FLOAT_EQ(car->health, c.healthAfter);
        if (c.healthAfter > c.health)
        {
            // 0.1 % of the health (2 of 2000) and of the fuel (0.06 of 60); the bill 0.001 x 250 + 0.06 x 2.
            EXPECT_FLOAT_EQ(car->fuel, 30.06f);
            EXPECT_FLOAT_EQ(GameConfig.money, c.money - 0.37f);
            EXPECT_EQ(game.messageAlpha, 1.0f);
        }
        // The pad is back at its next step: it acts on every step a car stands on it.
        Step(pickup, 1.0f / 75.0f);
        EXPECT_FALSE(object.hidden);
    }
    // Once its bill is off the screen, the next stays up as it grows.
    Step(pickup, 1.0f);
    car->body->SetLinearVelocity(Vec3{});
    car->health = 1000.0f;
    // The last row left no money, and without money the pad does nothing.
    GameConfig.money = 100.0f;
    Touch(pickup);
    // A second touch with no step between still repairs and bills, so the total becomes 0.37 +
    // 0.37.
    Touch(pickup);
    EXPECT_NEAR(pickup->total, 0.74f, 1e-4f);
}

// In a network game the bill comes off the car's whole cash, cut toward zero: a step's bill of 0.37 costs 1.
TEST_F(BonusTest, ANetworkRepairTakesEachStepsBillOffTheCarsCash)
{
    game.network = true;
    game.server = reinterpret_cast<kxServerNode*>(&object);
    kxRepairBonus* pickup = Place<kxRepairBonus>();
    car->health = 1000.0f;
    car->fuel = 30.0f;
    car->cash = 100;
    Touch(pickup);
    // 100 - 0.37 = 99.63 is cut to 99; rounding to the nearest would leave 100 and make the repair
    // free.
    EXPECT_EQ(car->cash, 99);
    Touch(pickup);
    EXPECT_EQ(car->cash, 98);
    EXPECT_FLOAT_EQ(car->health, 1004.0f);
    game.server = nullptr;
}

TEST(BillText, TheAmountGoesIntoTheFirstNumberAndNothingElseIsFormatted)
{
    // Amount 12.5 follows the first number's own format: two decimals give 12.50, a whole number
    // is cut to 12. The texts with %s and %n would make a printf call read arguments that were
    // never passed, so they have to come out unchanged, as does a lone % at the end.
    const struct
    {
        const char16_t* text;
        const char16_t* shown;
    } cases[] = {
        {u"Repair: $%.2f", u"Repair: $12.50"},
        {u"%d%% paid", u"12% paid"},
        {u"%s %n and %.1f then %f", u"%s %n and 12.5 then %f"},
        {u"no number", u"no number"},
        {u"trailing %", u"trailing %"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FormatBill(c.text, 12.5), c.shown);
    }
}

} // namespace
