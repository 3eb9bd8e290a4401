#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CarTestSupport.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "game/common/ControlSettings.h"
#include "game/vehicles/drivers/DriverHud.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"

namespace
{

// What the driver did to its controller's effects, one line per call.
struct EffectLog
{
    std::vector<std::string> lines;
};

class FakeEffect final : public kxForceEffect
{
public:
    FakeEffect(std::string name, EffectLog& log) : kxForceEffect(nullptr), name(std::move(name)), log(log) {}
    void Start() override { log.lines.push_back(name + " start"); }
    void Stop() override { log.lines.push_back(name + " stop"); }
    void SetStrength(float value, bool) override { log.lines.push_back(name + " offset " + std::to_string(value)); }
    void SetGain(float value, bool) override { log.lines.push_back(name + " gain " + std::to_string(value)); }

    std::string name;
    EffectLog& log;
};

class FakeInput final : public kxInputSystem
{
public:
    bool IsDown(int code) override { return down.count(code) != 0; }
    bool WasPressed(int code) override { return pressed.count(code) != 0; }
    Vec3 GetMouseMotion() override { return ZeroVector; }
    int GetJoystickCount() override { return 0; }
    kxForceEffect* LoadForceFeedback(int, const std::u16string& path) override
    {
        return new FakeEffect(std::string(path.begin() + 5, path.end() - 4), effects);
    }

    std::set<int> down;
    std::set<int> pressed;
    EffectLog effects;
};

// Counts the records a car is sent.
class HumanDriverTest : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        ControlSettings = kxControlSettings{};
        car = SpawnCar(coupe);
        coupe.gearCount = 4;
        auto* slot = new kxPlayer();
        entities.Add(slot);
        slot->SetCar(car->id);
        driver = new kxHumanDriver(&input);
        entities.Add(driver);
        driver->Attach(slot, &camera);
    }

    void Step()
    {
        const float dt = 0.02f;
        driver->OnUserInput(&dt);
    }

    FakeInput input;
    kxCar* car = nullptr;
    kxHumanDriver* driver = nullptr;
};

TEST_F(HumanDriverTest, GearboxCases)
{
    struct Case
    {
        const char* what;
        bool automatic;
        bool enabled;
        bool grounded;
        float vz; // the car's forward is -z
        bool accelerate;
        bool brake;
        float throttle;
        float brakeOut;
        std::int32_t gear; // -2: whatever the automatic gearbox chooses, forward
    };
    const Case cases[] = {
        {"rolling back fast, the accelerator brakes", true, true, true, 20.0f, true, false, 0.0f, 1.0f, 2},
        {"accelerating forward", true, true, true, -50.0f, true, false, 1.0f, 0.0f, -2},
        {"brake near standstill reverses", true, true, true, 0.0f, false, true, 1.0f, 0.0f, -1},
        {"brake while moving brakes", true, true, true, -50.0f, false, true, 0.0f, 1.0f, -2},
        {"in the air in reverse the accelerator brakes", true, true, false, 0.0f, true, false, 0.0f, 1.0f, -1},
        {"disabled automatic sends nothing", true, false, true, -50.0f, true, false, 0.0f, 0.0f, 0},
        {"disabled manual keeps pedals and gear", false, false, true, -50.0f, true, true, 1.0f, 1.0f, 2},
        {"manual pedals", false, true, true, 0.0f, true, false, 1.0f, 0.0f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        car->automaticGears = c.automatic ? 1 : 0;
        driver->enabled = c.enabled ? 1 : 0;
        car->Place(car->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, c.vz});
        for (float& t : car->wheelAirTime)
        {
            t = c.grounded ? 0.0f : 1.0f;
        }
        car->gear = std::string(c.what).find("reverse") != std::string::npos && !c.grounded ? -1 : 2;
        input.down.clear();
        if (c.accelerate)
        {
            input.down.insert(kxKey::Up);
        }
        if (c.brake)
        {
            input.down.insert(kxKey::Down);
        }
        // Boost held: only an enabled driver passes it on.
        input.down.insert(kxKey::LeftControl);
        driver->lastInput.gear = 99; // forces a send
        Step();
        const kxCarInputPayload& sent = driver->lastInput;
        EXPECT_FLOAT_EQ(sent.throttle, c.throttle);
        EXPECT_FLOAT_EQ(sent.brake, c.brakeOut);
        if (c.gear == -2)
        {
            EXPECT_GE(sent.gear, 1);
        }
        else
        {
            EXPECT_EQ(sent.gear, c.gear);
        }
        EXPECT_EQ((sent.buttons & kxCarInputPayload::kBoost) != 0, c.enabled);
    }
}

TEST_F(HumanDriverTest, SendsOnlyChangesAndTheDeadCarBrakesOnce)
{
    car->automaticGears = 0;
    input.down = {kxKey::Left};
    Step();
    // Left is positive steering, and the car took it.
    EXPECT_FLOAT_EQ(car->steer, 1.0f);
    car->steer = 0.5f;
    Step();
    EXPECT_FLOAT_EQ(car->steer, 0.5f) << "a steady input is not sent again";

    car->health = 0.0f;
    Step();
    EXPECT_FLOAT_EQ(car->brake, 1.0f);
    EXPECT_FLOAT_EQ(car->steer, 0.0f);
    car->brake = 0.25f;
    Step();
    EXPECT_FLOAT_EQ(car->brake, 0.25f) << "a dead car is told once";
}

TEST_F(HumanDriverTest, CamerasRespawnAndEffects)
{
    input.down = {kxKey::F1 + 3};
    Step();
    EXPECT_EQ(camera.mode, 3);
    input.down.clear();
    input.pressed = {kxKey::C};
    Step();
    EXPECT_EQ(camera.mode, 4);
    input.pressed.clear();
    input.down = {kxKey::B};
    Step();
    EXPECT_EQ(camera.reverse, 1);

    // The spring started at gain 0; the next update after its period sets offset and gain.
    EXPECT_EQ(input.effects.lines.front(), "SteerSpring gain 0.000000");
    input.effects.lines.clear();
    const float second = 0.2f;
    driver->OnUpdate(&second);
    Step();
    ASSERT_GE(input.effects.lines.size(), 2u);
    EXPECT_EQ(input.effects.lines[0].rfind("SteerSpring offset", 0), 0u);
}

TEST_F(HumanDriverTest, HudSpeedObjectiveWrapAndPanelSlide)
{
    car->Place(car->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, -100.0f});
    EXPECT_EQ(HudSpeedText(*car), u"36");
    car->inWater = 1;
    EXPECT_EQ(HudSpeedText(*car), u"0");
    car->inWater = 0;
    car->health = 0.0f;
    EXPECT_EQ(HudSpeedText(*car), u"0");

    // One unit per character: lines of at most 10.
    const auto width = [](const std::u16string& t) { return static_cast<float>(t.size()); };
    EXPECT_EQ(WrapObjective(u"Reach the harbour gate", 10.0f, width),
              (std::vector<std::u16string>{u"Reach the", u"harbour", u"gate"}));
    EXPECT_EQ(WrapObjective(u"Go to Overwhelmingly far", 10.0f, width),
              (std::vector<std::u16string>{u"Go to", u"Overwhelmingly far"}));
    EXPECT_EQ(WrapObjective(u"", 10.0f, width), std::vector<std::u16string>{});

    // The panel slides down towards 0 while there is an objective, back up to -200 without.
    const float second = 0.1f;
    EXPECT_FLOAT_EQ(driver->panelY, -200.0f);
    game.objectives = {u"Escape"};
    driver->OnUpdate(&second);
    EXPECT_FLOAT_EQ(driver->panelY, -200.0f * 0.7f);
    for (int i = 0; i < 50; ++i)
    {
        driver->OnUpdate(&second);
    }
    EXPECT_NEAR(driver->panelY, 0.0f, 0.01f);
    game.objectives.clear();
    driver->OnUpdate(&second);
    EXPECT_FLOAT_EQ(driver->panelY, -200.0f * 0.3f);
}

} // namespace
