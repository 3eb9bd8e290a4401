#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "car/CarTestSupport.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Shader.h"
#include "engine/render/mesh/MeshInstance.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/TenPixelFont.h"
#include "game/common/GameConfig.h"
#include "game/vehicles/drivers/DriverHud.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/gfx/NullDevice.h"
#include "support/SizedTexture.h"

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

// What the HUD draws: filled rectangles, pictures, and where the turned one went.
class HudOverlay final : public kxSpriteRenderer
{
public:
    struct Fill
    {
        Rect rect;
        Colour colour;
    };

    using kxSpriteRenderer::kxSpriteRenderer;
    void FillRect(const Rect& rect, const Colour& colour, kxShader*) override
    {
        fills.push_back({rect, colour});
    }
    void DrawImageAnchored(kxTexture* texture, const Rect&, std::int32_t, const Vec2&, std::int32_t,
                           const Colour&, kxShader*) override
    {
        pictures.push_back(texture);
    }
    void DrawImageRotated(kxTexture* texture, const Rect&, std::int32_t, const Vec2& centre,
                          const kxRotation&, std::int32_t, const Colour&, kxShader*) override
    {
        pictures.push_back(texture);
        turnedAt = centre;
    }
    void DrawStringAnchored(const std::u16string& text, kxFont*, const Vec2&, std::int32_t, const Colour&,
                            kxShader*, bool) override
    {
        texts.push_back(text);
    }

    std::vector<Fill> fills;
    std::vector<kxTexture*> pictures;
    std::vector<std::u16string> texts;
    Vec2 turnedAt;
};

// Where the objective arrow is drawn and in which colour.
class RecordingArrow final : public kxMeshInstance
{
public:
    RecordingArrow() : kxMeshInstance(u"Models\\Arrow.KXM", u"") {}
    void Render(const Matrix4& matrix, std::int32_t pass, std::int32_t) override
    {
        const kxParameterSlot* slot = FindSlot(ParameterId(u"ArrowColor"));
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->Size(), sizeof(Colour));
        drawn.push_back({matrix, pass, *static_cast<const Colour*>(slot->Data())});
    }

    struct Draw
    {
        Matrix4 matrix;
        std::int32_t pass = 0;
        Colour colour;
    };
    std::vector<Draw> drawn;
};

// Counts the records a car is sent.
class HumanDriverTest : public CarFixture
{
protected:
    void SetUp() override
    {
        CarFixture::SetUp();
        // The keyboard's default bindings, no controller entry selected.
        for (std::size_t k = 0; k < kActionCount; ++k)
        {
            KeyBindings[k].value = kxKeyBinding{kKeyboardBindings[k].primary, u"", kKeyboardBindings[k].secondary, u""};
        }
        GameConfig.selectedController = -1;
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
    // Left is negative steering (the car turns to its right for positive values), and the car took it.
    EXPECT_FLOAT_EQ(car->steer, -1.0f);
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

// A taxi passenger: counts the times it is thrown out.
class KickedPassenger : public kxEntity
{
    KX_DECLARE_TYPE(KickedPassenger)
    KX_DECLARE_HANDLERS(KickedPassenger, kxEntity, kxOn<kxKickMessage, &KickedPassenger::OnKick>)

public:
    void OnKick() { ++kicks; }
    int kicks = 0;
};

TEST_F(HumanDriverTest, RespawnOnlyBelowFiveKmhAndNoPassengerThrownOutInANetworkGame)
{
    auto* passenger = new KickedPassenger();
    entities.Add(passenger);
    car->passengerId = passenger->id;
    const struct
    {
        float kmh;
        bool network;
        int respawns;
        int kicks;
    } cases[] = {{4.95f, false, 1, 1}, {5.05f, false, 0, 1}, {0.0f, true, 1, 0}};
    for (const auto& c : cases)
    {
        game.respawns = 0;
        passenger->kicks = 0;
        game.network = c.network;
        car->Place(car->GetPosition(), IdentityQuaternion, Vec3{0.0f, 0.0f, -c.kmh / 0.36f});
        input.pressed = {KeyBindings[kxHumanDriver::kRespawn].value.primaryCode,
                         KeyBindings[kxHumanDriver::kKick].value.primaryCode};
        Step();
        EXPECT_EQ(game.respawns, c.respawns) << c.kmh << " km/h";
        EXPECT_EQ(passenger->kicks, c.kicks) << (c.network ? "network game" : "alone");
    }
    game.network = false;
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

TEST_F(HumanDriverTest, TheFlashShowsWithTheHudOffTheMapLiesUnderTheDotAndThePanelHidesAboveItsEdge)
{
    D3D9Video video{gfx::CreateNullSystem()};
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
    HudOverlay overlay(&video);
    SizedTexture background(160.0f, 160.0f), image(512.0f, 512.0f), frame(160.0f, 160.0f);
    std::unique_ptr<kxShader> mask(video.CreateShader(u"kxSprite_MapMask.KXS"));
    std::unique_ptr<kxShader> shown(video.CreateShader(u"kxSprite_Map.KXS"));
    game.miniMap =
        kxMiniMap{&background, mask.get(), &image, shown.get(), &frame, Vec3{}, Vec3{1000.0f, 1.0f, 1000.0f}, 66.0f};
    game.camera = &camera;

    // Switched off, only the flash.
    game.hudVisible = false;
    driver->flash = 0.25f;
    DrawDriverHud(*driver, overlay);
    ASSERT_EQ(overlay.fills.size(), 1u);
    EXPECT_FLOAT_EQ(overlay.fills[0].colour.a, 0.25f);
    EXPECT_TRUE(overlay.pictures.empty());
    // The arrow targets go all the same, or they would pile up while the HUD is off.
    EXPECT_EQ(game.arrowClears, 1);

    // Switched on: the arrow targets go, the map's picture turns under the player's dot in the window's
    // centre. The view looks along -z (its own z axis points back), so south is up and 500 east of the map's
    // centre is 128 pixels right of the window's.
    game.hudVisible = true;
    driver->flash = 0.0f;
    overlay.fills.clear();
    camera.orientation = IdentityQuaternion;
    camera.SetPosition(Vec3{500.0f, 0.0f, 0.0f});
    DrawDriverHud(*driver, overlay);
    EXPECT_EQ(game.arrowClears, 2);
    for (kxTexture* part : {static_cast<kxTexture*>(&background), static_cast<kxTexture*>(&image),
                            static_cast<kxTexture*>(&frame)})
    {
        EXPECT_NE(std::find(overlay.pictures.begin(), overlay.pictures.end(), part), overlay.pictures.end());
    }
    EXPECT_FLOAT_EQ(overlay.turnedAt.x, 720.0f + 128.0f);
    EXPECT_FLOAT_EQ(overlay.turnedAt.y, 520.0f);
    // First the screen loses the mask's alpha wherever the turned picture or a radar mark may fall (a mark
    // of up to 128 pixels at the marks' reach from the window's centre), so neither shows outside the window
    // wherever the 3-D picture left alpha behind; the rest of the screen is not drawn over.
    ASSERT_EQ(overlay.fills.size(), 2u);
    const Rect& cleared = overlay.fills[0].rect;
    EXPECT_LE(cleared.left, 720.0f - 66.0f - 64.0f);
    EXPECT_LE(cleared.top, 520.0f - 66.0f - 64.0f);
    EXPECT_EQ(cleared.right, 800.0f);
    EXPECT_EQ(cleared.bottom, 600.0f);
    EXPECT_LT((cleared.right - cleared.left) * (cleared.bottom - cleared.top), 0.25f * 800.0f * 600.0f);
    EXPECT_EQ(overlay.fills[0].colour.a, 0.0f);
    const HudOverlay::Fill& dot = overlay.fills.back();
    EXPECT_EQ(dot.rect.left, 719.0f);
    EXPECT_EQ(dot.rect.bottom, 522.0f);
    EXPECT_GT(dot.colour.r, dot.colour.b);

    // The objective panel shows only while it has slid below -175.
    SizedTexture top(256.0f, 16.0f);
    driver->hud.objectiveTop = &top;
    for (const auto& [y, shown] : {std::pair{-180.0f, false}, std::pair{-170.0f, true}})
    {
        overlay.pictures.clear();
        driver->panelY = y;
        DrawDriverHud(*driver, overlay);
        EXPECT_EQ(std::find(overlay.pictures.begin(), overlay.pictures.end(), &top) != overlay.pictures.end(),
                  shown)
            << y;
    }
    driver->hud.objectiveTop = nullptr;
    game.camera = nullptr;
}

// Seen from the game's view and from the HUD's, the arrow's front (-z) and the target lie the same way.
TEST(ObjectiveArrowTest, TheArrowPointsWhereTheTargetLiesInTheView)
{
    const struct
    {
        const char* name;
        float yaw;
        Vec3 target;
        // In the game's view: +x right, +z ahead.
        Vec3 seen;
    } cases[] = {
        {"ahead", 0.0f, {0.0f, 40.0f, -100.0f}, {0.0f, 0.0f, 1.0f}},
        {"right", 0.0f, {-100.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"behind", 0.0f, {0.0f, -10.0f, 100.0f}, {0.0f, 0.0f, -1.0f}},
        {"turned a quarter, ahead", kPi / 2.0f, {100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {"turned a quarter, ahead right", kPi / 2.0f, {100.0f, 0.0f, -100.0f}, {0.7071f, 0.0f, 0.7071f}},
    };
    const Vec3 eye{10.0f, 5.0f, 20.0f};
    for (const auto& c : cases)
    {
        kxCamera game;
        game.SetPosition(eye);
        game.orientation = Quaternion::FromAxisAngle(UpAxis, c.yaw);
        game.SetViewport(IntRect{0, 0, 800, 600});
        game.Update();
        Vec3 seen = (eye + c.target).TransformCoord(game.view);
        seen.y = 0.0f;
        seen.Normalize();
        EXPECT_NEAR(seen.x, c.seen.x, 1e-3f) << c.name;
        EXPECT_NEAR(seen.z, c.seen.z, 1e-3f) << c.name;

        kxCamera hud;
        hud.Update();
        const Vec3 front =
            RotateVector(ObjectiveArrowTurn(eye, game.orientation, eye + c.target), Vec3{0, 0, -1});
        const Vec3 shown = front.TransformNormal(hud.view);
        EXPECT_NEAR(shown.x, seen.x, 1e-4f) << c.name;
        EXPECT_NEAR(shown.y, 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(shown.z, seen.z, 1e-4f) << c.name;
    }
}

TEST_F(HumanDriverTest, TheArrowIsDrawnInItsTargetsColourOnlyWhileThereIsOne)
{
    D3D9Video video{gfx::CreateNullSystem()};
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
    HudOverlay overlay(&video);
    auto* arrow = new RecordingArrow();
    driver->arrow.reset(arrow);
    driver->arrowColourId = arrow->AddParameter(u"ArrowColor", 0, false);
    camera.SetViewport(IntRect{0, 0, 800, 600});
    camera.SetFov(1.2f);
    camera.SetPosition(Vec3{0.0f, 0.0f, 0.0f});
    camera.orientation = IdentityQuaternion;
    game.camera = &camera;

    DrawDriverHud(*driver, overlay, 0);
    EXPECT_TRUE(arrow->drawn.empty());
    // The HUD's own view: close planes, the game's picture and angle.
    EXPECT_FLOAT_EQ(game.shaderView.near, 0.01f);
    EXPECT_FLOAT_EQ(game.shaderView.far, 50.0f);
    EXPECT_FLOAT_EQ(game.shaderView.fov, 1.2f);
    EXPECT_EQ(game.shaderView.viewport.right, 800);
    EXPECT_EQ(game.shaderView.Position(), ZeroVector);

    game.hasArrow = true;
    game.arrowAt = Vec3{0.0f, 0.0f, -300.0f};
    game.arrowColour = Colour{1.0f, 0.8f, 0.2f, 0.5f};
    DrawDriverHud(*driver, overlay, 0);
    ASSERT_EQ(arrow->drawn.size(), 1u);
    EXPECT_EQ(arrow->drawn[0].pass, kxHumanDriver::kHudPass);
    EXPECT_EQ(arrow->drawn[0].matrix.Row(3), kObjectiveArrowAt);
    EXPECT_EQ(arrow->drawn[0].colour.ToArgb(), game.arrowColour.ToArgb());
    // Straight ahead: the arrow points into the picture.
    EXPECT_NEAR(arrow->drawn[0].matrix.Row(2).z, 1.0f, 1e-5f);

    // The HUD switched off draws no arrow.
    game.hudVisible = false;
    DrawDriverHud(*driver, overlay, 0);
    EXPECT_EQ(arrow->drawn.size(), 1u);
    game.hudVisible = true;
    game.camera = nullptr;
}

// The gear alone, never with an ordinal that would read as a place ("2nd" in a match without places).
TEST_F(HumanDriverTest, TheGearReadoutIsReverseNeutralOrTheGearsNumber)
{
    const std::pair<std::int32_t, const char16_t*> texts[] = {{60040, u"R"}, {60041, u"N"}, {60043, u"nd"}};
    for (const auto& [key, text] : texts)
    {
        gEngine->languageTexts[key] = text;
    }
    const std::pair<std::int32_t, const char16_t*> cases[] = {{-1, u"R"}, {0, u"N"}, {2, u"2"}, {6, u"6"}};
    for (const auto& [gear, text] : cases)
    {
        EXPECT_EQ(GearText(gear), text) << gear;
    }
    D3D9Video video{gfx::CreateNullSystem()};
    std::vector<kxTexture*> none;
    ASSERT_TRUE(video.Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{800, 600}, none));
    HudOverlay overlay(&video);
    TenPixelFont font;
    game.hudFont = &font;
    car->gear = 2;
    DrawDriverHud(*driver, overlay);
    EXPECT_NE(std::find(overlay.texts.begin(), overlay.texts.end(), u"2"), overlay.texts.end());
    EXPECT_EQ(std::find(overlay.texts.begin(), overlay.texts.end(), u"nd"), overlay.texts.end());
    game.hudFont = nullptr;
    for (const auto& [key, text] : texts)
    {
        gEngine->languageTexts.erase(key);
    }
}

} // namespace
