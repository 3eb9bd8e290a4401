#include <gtest/gtest.h>

#include <cmath>

#include "CarTestSupport.h"
#include "game/vehicles/car/CarHorn.h"

namespace
{

using CarHornTest = CarFixture;

TEST_F(CarHornTest, AHornSoundsWhileHeldAndASirenTogglesOncePerPress)
{
    kxCar* coupeCar = SpawnCar(coupe);
    kxCar* copCar = SpawnCar(police, 300.0f);
    const struct
    {
        bool held;
        bool pressed;
        std::uint8_t horn;
        std::uint8_t siren;
    } steps[] = {
        {true, true, 1, 1}, {true, false, 1, 1}, {false, false, 0, 1}, {false, true, 0, 0}, {true, false, 1, 0},
    };
    for (const auto& s : steps)
    {
        coupeCar->special->Press(s.held, s.pressed);
        copCar->special->Press(s.held, s.pressed);
        EXPECT_EQ(coupeCar->special->on, s.horn) << s.held << s.pressed;
        EXPECT_EQ(copCar->special->on, s.siren) << s.held << s.pressed;
    }
    // Resetting the controls lets go of both buttons: the horn falls silent, the siren keeps sounding.
    copCar->special->Press(false, true);
    ASSERT_EQ(copCar->special->on, 1);
    coupeCar->ResetControls();
    copCar->ResetControls();
    EXPECT_EQ(coupeCar->special->on, 0);
    EXPECT_EQ(copCar->special->on, 1);
}

TEST_F(CarHornTest, PoliceLightsFlashWhileOnAndADestroyedCarsFadeInAQuarterSecond)
{
    kxCar* car = SpawnCar(police);
    auto& siren = static_cast<kxCarCop&>(*car->special);
    ASSERT_EQ(siren.lights.size(), 2u);
    EXPECT_EQ(siren.lights[0].group, game.halos[kxCarGame::kCopRedHalo].get());
    EXPECT_EQ(siren.lights[1].group, game.halos[kxCarGame::kCopBlueHalo].get());
    siren.SwitchOn();
    car->visible = 1;
    float step = 1.0f / 75.0f;
    float brightest[2] = {};
    float dimmest[2] = {1.0f, 1.0f};
    for (int i = 0; i < 150; ++i)
    {
        kxSend(&siren, kxUpdate, step);
        for (int l = 0; l < 2; ++l)
        {
            const float a = siren.lights[l].particle->colour.a;
            brightest[l] = std::max(brightest[l], a);
            dimmest[l] = std::min(dimmest[l], a);
        }
    }
    EXPECT_EQ(siren.brightness, 1.0f);
    for (int l = 0; l < 2; ++l)
    {
        EXPECT_GT(brightest[l], 0.5f) << l;
        EXPECT_LT(dimmest[l], 0.1f) << "the lights flash " << l;
    }
    // Placed on the car, turned with it.
    EXPECT_NEAR(siren.lights[0].particle->position.y, car->GetPosition().y + 14.5f, 1e-3f);

    car->health = 0.0f;
    step = 0.125f;
    kxSend(&siren, kxUpdate, step);
    EXPECT_EQ(siren.on, 0);
    EXPECT_NEAR(siren.brightness, 0.5f, 1e-5f);
    kxSend(&siren, kxUpdate, step);
    EXPECT_EQ(siren.brightness, 0.0f);
}

} // namespace
