#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Crc32.h"
#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"
#include "engine/core/WideString.h"
#include "engine/files/Language.h"
#include "engine/input/ForceEffect.h"
#include "engine/input/InputSystem.h"
#include "engine/window/Window.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/VirtualControllers.h"
#include "tools/input/ForceEffectWriter.h"

namespace
{

// A window the size the game opens; no system window, so every injected event counts as ours.
class TestWindow : public kxWindow
{
public:
    TestWindow()
    {
        width = 800;
        height = 600;
    }
    void Show() override {}
    void PumpMessages() override {}
    bool IsForeground() const override { return true; }
};

void Key(SDL_Scancode scancode, bool down, bool repeat = false)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
}

void Motion(int x, int y, int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

void Button(Uint8 button, bool down, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void Wheel(int notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    SDL_PushEvent(&e);
}

class Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input.Init(&window, false, &language);
        ASSERT_TRUE(input.devices);
    }
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    TestWindow window;
    kxIdNameMap languageTexts;
    kxLanguage language{&languageTexts};
    kxInputSystem input;
};

TEST_F(Input, KeysPressReleaseAndHold)
{
    // Pressed and released within one frame.
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    input.Update(0.01f);
    EXPECT_TRUE(input.WasPressed(30));
    EXPECT_TRUE(input.WasReleased(30));
    EXPECT_FALSE(input.IsDown(30));

    // Extended keys arrive with their + 0x80 codes; auto-repeat is not a press.
    Key(SDL_SCANCODE_KP_ENTER, true);
    input.Update(0.01f);
    EXPECT_TRUE(input.WasPressed(156));
    EXPECT_TRUE(input.IsDown(156));
    EXPECT_FALSE(input.WasPressed(30));
    Key(SDL_SCANCODE_KP_ENTER, true, true);
    input.Update(0.01f);
    EXPECT_FALSE(input.WasPressed(156));
    EXPECT_TRUE(input.IsDown(156));
    EXPECT_TRUE(input.WasPressedOrHeld(156, 0.01f));
    EXPECT_FALSE(input.WasPressedOrHeld(156, 0.02f));

    // Of two keys pressed in one frame the first is the last key pressed; holding the other repeats nothing.
    Key(SDL_SCANCODE_PRINTSCREEN, true);
    Key(SDL_SCANCODE_HOME, true);
    input.Update(0.01f);
    EXPECT_EQ(input.lastKey, 183);
    EXPECT_TRUE(input.IsDown(199));
    input.Update(0.5f);
    EXPECT_FALSE(input.WasPressedOrHeld(199, 0.1f));
    EXPECT_TRUE(input.WasPressedOrHeld(183, 0.1f));
    Key(SDL_SCANCODE_PRINTSCREEN, false);
    input.Update(0.01f);
    EXPECT_EQ(input.lastKey, -1);

    // Codes that are no key state.
    EXPECT_FALSE(input.IsDown(-1));
    EXPECT_FALSE(input.IsDown(263));
    EXPECT_FALSE(input.WasPressed(268));
    EXPECT_FALSE(input.IsDown(269 + 5));
}

TEST_F(Input, EveryPressOfAFrameIsCounted)
{
    // Tapped twice before the frame: two presses, one state (released).
    for (const bool down : {true, false, true, false})
    {
        Key(SDL_SCANCODE_DOWN, down);
    }
    Key(SDL_SCANCODE_UP, true);
    Button(SDL_BUTTON_LEFT, true, 10, 10);
    Button(SDL_BUTTON_LEFT, false, 10, 10);
    Button(SDL_BUTTON_LEFT, true, 10, 10);
    input.Update(0.01f);
    EXPECT_EQ(input.PressCount(208), 2);
    EXPECT_EQ(input.PressCount(200), 1);
    EXPECT_EQ(input.PressCount(255), 2);
    EXPECT_EQ(input.PressCount(30), 0);
    EXPECT_FALSE(input.IsDown(208));
    input.Update(0.01f);
    EXPECT_EQ(input.PressCount(208), 0) << "counted in its own frame only";
}

TEST_F(Input, HeldKeyRepeatsAfterTheDelayEveryInterval)
{
    Key(SDL_SCANCODE_DOWN, true);
    std::vector<int> repeats;
    // Frames of 1/100 s: the press, then nothing until 0.30 s held, then every 0.05 s.
    for (int frame = 0; frame <= 50; ++frame)
    {
        input.Update(0.01f);
        if (input.WasPressedOrRepeated(208, 0.25f, 0.05f))
        {
            repeats.push_back(frame);
        }
    }
    ASSERT_GE(repeats.size(), 4u);
    EXPECT_EQ(repeats[0], 0);
    for (std::size_t i = 1; i < repeats.size(); ++i)
    {
        EXPECT_NEAR(repeats[i], 30 + 5 * (static_cast<int>(i) - 1), 1) << i;
    }
    // A key that is not the last one pressed does not repeat, and an interval of 0 does not hang.
    EXPECT_FALSE(input.WasPressedOrRepeated(30, 0.0f, 0.05f));
    input.Update(0.3f);
    EXPECT_TRUE(input.WasPressedOrRepeated(208, 0.1f, 0.0f));
}

TEST_F(Input, KeyboardNotAcquiredKeepsItsStatesUntilAcquiredAgain)
{
    Key(SDL_SCANCODE_W, true);
    input.Update(0.01f);
    input.keyboard->Unacquire();
    Key(SDL_SCANCODE_W, false); // missed while not acquired
    input.Update(0.01f);
    EXPECT_TRUE(input.IsDown(17));
    EXPECT_EQ(input.keyEventCount, 0);
    Key(SDL_SCANCODE_W, false); // acquired again by that update
    input.Update(0.01f);
    EXPECT_TRUE(input.WasReleased(17));
}

TEST_F(Input, MouseMotionButtonsAndCursor)
{
    Motion(100, 200, 5, -3);
    Motion(110, 190, 10, -10);
    Wheel(1);
    Wheel(2);
    Button(SDL_BUTTON_RIGHT, true, 110, 190);
    input.Update(0.01f);
    const Vec3 motion = input.GetMouseMotion();
    EXPECT_EQ(motion.x, 15.0f);
    EXPECT_EQ(motion.y, -13.0f);
    EXPECT_EQ(motion.z, -360.0f); // the negated sum of the wheel records
    EXPECT_TRUE(input.WasPressed(256));
    EXPECT_TRUE(input.IsDown(256));
    EXPECT_EQ(input.GetCursorPosition().x, 110);
    EXPECT_EQ(input.GetCursorPosition().y, 190);

    // Outside the client area the cursor stays on its edge and no button reads as pressed.
    Motion(900, -5, 790, -195);
    Button(SDL_BUTTON_LEFT, true, 900, -5);
    input.Update(0.01f);
    EXPECT_EQ(input.GetCursorPosition().x, 799);
    EXPECT_EQ(input.GetCursorPosition().y, 0);
    EXPECT_FALSE(input.WasPressed(255));
    EXPECT_FALSE(input.IsDown(256));
}

TEST_F(Input, CursorPositionsAreInThePicturesPixelsWhenTheWindowScalesIt)
{
    // The 800x600 picture on a 1280x1024 desktop: 1280x960 with bars of 32 rows above and below.
    window.width = 1280;
    window.height = 1024;
    input.pictureSize = IntPoint{800, 600};
    const struct
    {
        int x, y;
        IntPoint expected;
    } cases[] = {
        {0, 32, {0, 0}},         // the picture's top-left corner
        {640, 512, {400, 300}},  // its centre
        {1279, 991, {799, 599}}, // its bottom-right pixel
        {1000, 5, {625, 0}},     // on the top bar: the picture's top edge
        {100, 1020, {62, 599}},  // on the bottom bar: its bottom edge
    };
    for (const auto& c : cases)
    {
        Motion(c.x, c.y, 1, 1);
        input.Update(0.01f);
        EXPECT_EQ(input.GetCursorPosition().x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(input.GetCursorPosition().y, c.expected.y) << c.x << "," << c.y;
    }
    // A click on a bar is still inside the window.
    Button(SDL_BUTTON_LEFT, true, 20, 10);
    input.Update(0.01f);
    EXPECT_TRUE(input.WasPressed(255));
    // Placing the cursor puts it where that picture pixel is shown, and it reads back the same.
    input.SetCursorPosition(401, 301);
    input.Update(0.01f);
    EXPECT_EQ(input.GetCursorPosition().x, 401);
    EXPECT_EQ(input.GetCursorPosition().y, 301);
}

TEST_F(Input, TheMousePositionIsInTheLayoutsEightHundredBySixHundredWhateverThePicturesSize)
{
    // A game picture of 1024x768 filling a window of that size.
    window.width = 1024;
    window.height = 768;
    input.pictureSize = IntPoint{1024, 768};
    const struct
    {
        int x, y;
        IntPoint expected;
    } cases[] = {{0, 0, {0, 0}}, {512, 384, {400, 300}}, {1023, 767, {799, 599}}};
    for (const auto& c : cases)
    {
        Motion(c.x, c.y, 1, 1);
        input.Update(0.01f);
        EXPECT_EQ(input.GetMousePosition().x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(input.GetMousePosition().y, c.expected.y) << c.x << "," << c.y;
    }
    // The menus' 800x600 picture: the cursor as it stands.
    input.pictureSize = IntPoint{800, 600};
    window.width = 800;
    window.height = 600;
    Motion(123, 456, 1, 1);
    input.Update(0.01f);
    EXPECT_EQ(input.GetMousePosition().x, 123);
    EXPECT_EQ(input.GetMousePosition().y, 456);
}

TEST_F(Input, TypedCharactersGoToTheFrontReceiver)
{
    kxTextReceiver console;
    kxTextReceiver field;
    input.OnChar(u'x'); // no receiver: nothing happens
    input.PushTextReceiver(&console);
    input.PushTextReceiver(&field);
    for (const char16_t c : std::u16string(u"ab\x00E9"))
    {
        input.OnChar(c);
    }
    input.OnChar(8);
    EXPECT_EQ(field.text, u"ab");
    EXPECT_EQ(field.cursor, 2);
    EXPECT_TRUE(console.text.empty());
    input.RemoveTextReceiver(&field);
    input.OnChar(8); // backspace on an empty text changes nothing
    EXPECT_TRUE(console.text.empty());
    EXPECT_EQ(console.cursor, 0);
    input.OnChar(u'q');
    EXPECT_EQ(console.text, u"q");
}

TEST_F(Input, ControlNames)
{
    // The language's texts for controls, each standing for its key here.
    for (std::int32_t key = 32768; key <= 32791; ++key)
    {
        languageTexts[key] = FormatWide("<%d>", key);
    }
    struct Case
    {
        int code;
        const char16_t* name;
    };
    const Case cases[] = {
        {-1, u"<32768>"},
        {30, u"A"},
        {199, u"Home"},
        {84, u"<32769> 84"},
        {255 + 2, u"<32772>"},
        {263 + 5, u"<32783>"},
        {269 + 138 + 5, u"<32784>2 <32791> 6"},
        {269 + 129, u"<32784>1 <32786>"},
        {269 + 134, u"<32784>1 <32787>"},
        {269 + 137, u"<32784>1 <32790>"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(input.GetControlName(c.code), c.name) << c.code;
    }
}

// Two virtual controllers with 6 axes and 16 buttons, attached before the input system starts.
class Controllers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controllers = std::make_unique<VirtualControllers>();
        ASSERT_TRUE(controllers->attached);
        for (int i = 0; i < 2; ++i)
        {
            pads[i] = controllers->pads[i];
        }
        input->Init(&window, false, nullptr);
        // Virtual controllers come after any real ones.
        ASSERT_GE(input->GetJoystickCount(), 2);
        first = input->GetJoystickCount() - 2;
    }
    void TearDown() override
    {
        input.reset();
        controllers.reset();
    }

    // One frame as the game runs it: SDL's event pump (the window's, in the game) brings the controllers up
    // to date, then the input system reads them.
    void Frame(float dt)
    {
        SDL_PumpEvents();
        input->Update(dt);
    }

    TestWindow window;
    std::unique_ptr<VirtualControllers> controllers;
    std::unique_ptr<kxInputSystem> input = std::make_unique<kxInputSystem>();
    SDL_Joystick* pads[2] = {};
    int first = 0;
};

TEST_F(Controllers, ButtonsAxesAndInfo)
{
    const int second = first + 1;
    const int code = kFirstJoystickCode + kJoystickCodes * second + 5;
    SDL_JoystickSetVirtualButton(pads[1], 5, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pads[1], 0, 32767);
    SDL_JoystickSetVirtualAxis(pads[1], 1, -32768);
    SDL_JoystickSetVirtualAxis(pads[1], 2, 16384);
    SDL_JoystickSetVirtualAxis(pads[1], 4, -16384);
    Frame(0.01f);
    EXPECT_TRUE(input->WasPressed(code));
    EXPECT_TRUE(input->IsDown(code));
    EXPECT_FALSE(input->IsDown(code - kJoystickCodes)); // the same button of the other controller
    EXPECT_FALSE(input->IsDown(kFirstJoystickCode + kJoystickCodes * second + 128)); // an axis direction
    const Vec3 axes = input->GetJoystickAxes(second);
    EXPECT_FLOAT_EQ(axes.x, 1.0f);
    EXPECT_FLOAT_EQ(axes.y, -1.0f);
    EXPECT_NEAR(axes.z, 0.5f, 0.001f);
    EXPECT_NEAR(input->GetJoystickSlider(second, 1), -0.5f, 0.001f);
    EXPECT_EQ(input->GetJoystickSlider(second, 2), 0.0f);
    EXPECT_EQ(input->GetJoystickAxes(99).x, 0.0f);

    Frame(0.5f);
    EXPECT_FALSE(input->WasPressed(code));
    EXPECT_TRUE(input->WasPressedOrHeld(code, 0.4f));
    SDL_JoystickSetVirtualButton(pads[1], 5, SDL_RELEASED);
    Frame(0.01f);
    EXPECT_TRUE(input->WasReleased(code));
    EXPECT_FALSE(input->IsDown(code));

    std::u16string name;
    std::uint32_t product = 0;
    std::uint32_t instance = 0;
    ASSERT_TRUE(input->GetJoystickInfo(second, name, product, instance));
    EXPECT_EQ(name, u"Test Pad Two");
    // The product GUID as Windows forms it for a HID device: vendor | product << 16, then "\0\0PIDVID".
    const std::uint8_t guid[16] = {0x6D, 0x04, 0x19, 0xC2, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    EXPECT_EQ(product, UpdateCrc32(0, guid, 16));
    EXPECT_FALSE(input->GetJoystickInfo(-1, name, product, instance));
    EXPECT_FALSE(input->GetJoystickInfo(second + 1, name, product, instance));
}

TEST_F(Controllers, StickMotionLeavesRoomForButtons)
{
    const int code = kFirstJoystickCode + kJoystickCodes * first + 3;
    SDL_Event e{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = SDL_JoystickInstanceID(pads[0]);
    for (int i = 0; i < 100; ++i)
    {
        e.jaxis.axis = static_cast<Uint8>(i % 2);
        e.jaxis.value = static_cast<Sint16>(i * 300);
        SDL_PushEvent(&e);
    }
    SDL_JoystickSetVirtualButton(pads[0], 3, SDL_PRESSED);
    Frame(0.01f);
    EXPECT_TRUE(input->WasPressed(code));
}

TEST_F(Controllers, UnpluggedControllerReadsAsReleased)
{
    const int code = kFirstJoystickCode + kJoystickCodes * first + 2;
    SDL_JoystickSetVirtualButton(pads[0], 2, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pads[0], 0, 32767);
    Frame(0.01f);
    ASSERT_TRUE(input->IsDown(code));
    SDL_JoystickClose(pads[0]);
    SDL_JoystickDetachVirtual(controllers->indices[0]);
    pads[0] = controllers->pads[0] = nullptr;
    Frame(0.01f);
    EXPECT_FALSE(input->IsDown(code));
    EXPECT_EQ(input->GetJoystickAxes(first).x, 0.0f);
    Frame(0.01f); // cannot be acquired again while gone
    EXPECT_FALSE(input->IsDown(code));
}

// A force-feedback device that records what the effects ask of it.
struct FakeForce : platform::ForceDevice
{
    static inline std::vector<std::string> calls;
    static inline std::vector<platform::ForceEffect> uploaded;

    bool Supports(platform::ForceKind kind) override { return kind != platform::ForceKind::Square; }
    int Create(const platform::ForceEffect& effect) override
    {
        uploaded.push_back(effect);
        calls.push_back("create");
        return static_cast<int>(uploaded.size()) - 1;
    }
    bool Update(int id, const platform::ForceEffect& effect) override
    {
        uploaded[static_cast<std::size_t>(id)] = effect;
        calls.push_back("update " + std::to_string(id));
        return true;
    }
    bool Start(int id, int iterations) override
    {
        calls.push_back("start " + std::to_string(id) + " " + std::to_string(iterations));
        return true;
    }
    bool Stop(int id) override
    {
        calls.push_back("stop " + std::to_string(id));
        return true;
    }
    void Destroy(int id) override { calls.push_back("destroy " + std::to_string(id)); }
};

std::unique_ptr<platform::ForceDevice> MakeFakeForce(platform::Joystick&)
{
    return std::make_unique<FakeForce>();
}

TEST_F(Controllers, ForceFeedbackFromAnEffectFile)
{
    platform::SetForceDeviceFactory(&MakeFakeForce);
    FakeForce::calls.clear();
    FakeForce::uploaded.clear();
    TempDir dir;
    platform::ForceEffect bump;
    bump.kind = platform::ForceKind::Constant;
    bump.duration = 300;
    bump.parameters = {8000, 0, 0, 0};
    platform::ForceEffect buzz;
    buzz.kind = platform::ForceKind::Square; // this controller cannot make it
    platform::ForceEffect rumble;
    rumble.kind = platform::ForceKind::Sine;
    rumble.parameters = {5000, 0, 0, 40};
    {
        kxOutputStream out(WideFromNarrow(dir.File("Collision.FFE").c_str()));
        ASSERT_TRUE(WriteForceEffects(out, {bump, buzz, rumble}));
    }
    const std::u16string path = WideFromNarrow(dir.File("Collision.FFE").c_str());
    std::unique_ptr<kxForceEffect> effect(input->LoadForceFeedback(first, path));
    ASSERT_EQ(effect->effects.size(), 2u);
    EXPECT_EQ(effect->lastGain, 10.0f);
    EXPECT_EQ(FakeForce::uploaded[1].parameters[3], 40);

    effect->SetStrength(-2.0f, false); // remembered, sent when the effects start
    EXPECT_EQ(FakeForce::calls.size(), 2u);
    effect->Start();
    effect->Start(); // once only
    EXPECT_EQ(FakeForce::calls, (std::vector<std::string>{"create", "create", "update 0", "start 0 -1", "update 1",
                                                           "start 1 -1"}));
    EXPECT_EQ(FakeForce::uploaded[0].parameters[0], -10000);
    effect->SetGain(0.25f, true);
    EXPECT_EQ(FakeForce::uploaded[1].gain, 2500);
    FakeForce::calls.clear();
    effect->Stop();
    effect.reset();
    EXPECT_EQ(FakeForce::calls, (std::vector<std::string>{"stop 0", "stop 1", "stop 0", "destroy 0", "stop 1",
                                                           "destroy 1"}));

    // No controller at that index: an empty set that does nothing.
    std::unique_ptr<kxForceEffect> none(input->LoadForceFeedback(7, path));
    EXPECT_EQ(none->controller, nullptr);
    none->Start();
    EXPECT_FALSE(none->started);

    // A file that is not an effect file is reported and gives no effects.
    dir.Write("Bad.FFE", "VRFF\x01\0\0\0\xff\xff\0\0");
    LogCapture log;
    std::unique_ptr<kxForceEffect> bad(input->LoadForceFeedback(first, WideFromNarrow(dir.File("Bad.FFE").c_str())));
    EXPECT_TRUE(bad->effects.empty());
    EXPECT_TRUE(log.Has(u"is not a force-feedback effect file"));
    log.Clear();
    std::unique_ptr<kxForceEffect> missing(input->LoadForceFeedback(first, u"Misc\\NoSuch.FFE"));
    EXPECT_TRUE(missing->effects.empty());
    EXPECT_TRUE(log.Lines().empty());
    platform::SetForceDeviceFactory(nullptr);
}

} // namespace
