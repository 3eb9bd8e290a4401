/*
 * Checks the car's boost: when it can be switched, how fast Update drains it, and how it moves the
 * game's motion blur. Update is called by hand with small steps, so each rate can be worked out
 * from the change over one step.
 */
#include <gtest/gtest.h>

#include "CarTestSupport.h"
#include "game/vehicles/car/CarBoost.h"

namespace
{

using CarBoostTest = CarFixture;

TEST_F(CarBoostTest, BelowAHundredthNeitherOnNorOffDoesAnything)
{
    kxCarBoost boost(nullptr);
    boost.amount = 0.005f;
    boost.SetActive(true);
    EXPECT_EQ(boost.active, 0);
    boost.active = 1;
    boost.SetActive(false);
    EXPECT_EQ(boost.active, 1) << "the amount is tested first";
    boost.amount = 0.5f;
    boost.SetActive(false);
    EXPECT_EQ(boost.active, 0);
    // 0.5 + 0.8 would be 1.3, so the refill stops at 1.
    boost.Refill(0.8f);
    EXPECT_EQ(boost.amount, 1.0f);
}

TEST_F(CarBoostTest, ARestedBoostDrainsAtThreeTenthsASecondAndStopsOnAWreck)
{
    kxCar* car = SpawnCar(coupe);
    kxCarBoost& boost = *car->boost;
    boost.SetActive(true);
    ASSERT_EQ(boost.active, 1);
    boost.Update(0.01f);
    EXPECT_NEAR((1.0f - boost.amount) / 0.01f, 0.3f, 0.002f);
    EXPECT_EQ(boost.engaged, 1.0f);
    EXPECT_LT(boost.power, 3.0f);
    // A long run drains towards 0.11 a second.
    for (int i = 0; i < 2000; ++i)
    {
        // Refilling before every update keeps the boost from running out during these 20 seconds,
        // and the last update alone gives the rate.
        boost.amount = 1.0f;
        boost.Update(0.01f);
    }
    EXPECT_NEAR((1.0f - boost.amount) / 0.01f, 0.11f, 0.01f);

    car->health = 0.0f;
    boost.Update(0.01f);
    EXPECT_EQ(boost.active, 0);
    // The first update after the wreck switches the boost off; engaged is checked after one more.
    boost.Update(0.01f);
    EXPECT_EQ(boost.engaged, 0.0f);
}

TEST_F(CarBoostTest, TheMotionBlurFollowsOnlyTheLocalPlayersCar)
{
    kxCar* mine = SpawnCar(coupe);
    kxCar* other = SpawnCar(coupe, 300.0f);
    game.localCar = mine->id;
    // On: towards 0.2 at twice the step; off: back towards 1 at three times.
    const struct
    {
        kxCar* car;
        bool active;
        float before;
        // At a step of 0.02, on gives 1 - 0.8 * 0.04 = 0.968 and off gives 0.96 + 0.04 * 0.06 =
        // 0.9624.
        float after;
    } cases[] = {{other, true, 1.0f, 1.0f}, {mine, true, 1.0f, 0.968f}, {mine, false, 0.96f, 0.9624f}};
    for (const auto& c : cases)
    {
        c.car->boost->SetActive(c.active);
        game.blur = c.before;
        c.car->boost->Update(0.02f);
        EXPECT_NEAR(game.blur, c.after, 1e-5f) << (c.car == mine ? "mine" : "other") << " " << c.active;
    }
}

} // namespace
