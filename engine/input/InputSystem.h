#pragma once
// Keyboard, mouse and game controllers, read once per frame from their buffered records. One integer code
// space covers every device, so key bindings can name any control:
//   0-254    keys, by PC set-1 scan code (extended keys + 0x80)
//   255-262  mouse buttons 0-7
//   263-268  mouse axis directions: 263/264 x, 265/266 y, 267/268 wheel (never down, pressed or released)
//   269+     controller j, item n: 269 + 138 j + n; n 0-127 buttons, 128-133 directions of x, y and z,
//            134-137 directions of the two sliders
//   negative no control
// The system also tracks the cursor inside the engine window (in the pixels of the picture it shows, which
// may be scaled to the window's size), hands typed characters to the front text
// receiver, names every code for the key-binding menus and loads force-feedback effects.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "platform/core/PictureFit.h"
#include "platform/input/InputDevices.h"

class kxForceEffect;
class kxLanguage;
class kxWindow;

// Input codes past the keyboard's (engine/input/KeyCodes.h): mouse buttons, mouse axes, controllers.
constexpr int kFirstMouseButton = 255;
constexpr int kFirstMouseAxis = 263;
constexpr int kFirstJoystickCode = 269;
constexpr int kJoystickCodes = 138;

// A text field that takes typed characters.
struct kxTextReceiver
{
    std::u16string text;
    std::int32_t cursor = 0;
};

struct kxJoystick
{
    std::unique_ptr<platform::Joystick> device;
    // x, y, z, slider 0, slider 1, each -1..1.
    std::array<float, 5> axes{};
    std::array<std::uint8_t, 128> buttons{};
    std::int32_t lastButton = -1;
    float heldTime = 0.0f;
    std::array<platform::DeviceEvent, 32> events{};
    std::int32_t eventCount = 0;
};

class kxInputSystem
{
public:
    // The engine keeps the input system for the whole run.
    static kxInputSystem* Create();
    kxInputSystem();
    // Releases every device.
    virtual ~kxInputSystem();
    kxInputSystem(const kxInputSystem&) = delete;
    kxInputSystem& operator=(const kxInputSystem&) = delete;

    // Control names come from `language` (the engine's table, which outlives the input system); without
    // one they are empty.
    virtual void Init(kxWindow* engineWindow, bool exclusiveMouse, kxLanguage* language);
    virtual void Update(float dt);
    virtual bool WasReleased(int code);
    virtual bool IsDown(int code);
    virtual bool WasPressed(int code);
    // True in the frame of the press, then once the code has been held `delay` seconds, and every
    // `interval` seconds after delay + interval.
    virtual bool WasPressedOrRepeated(int code, float delay, float interval);
    // How often the code was pressed in this frame: a key tapped twice before the frame came counts twice.
    virtual int PressCount(int code);
    virtual bool WasPressedOrHeld(int code, float seconds);
    // The key's English name, or texts of the engine's language table.
    virtual std::u16string GetControlName(int code);
    virtual void PushTextReceiver(kxTextReceiver* receiver);
    virtual void RemoveTextReceiver(kxTextReceiver* receiver);
    // x, y and wheel of this frame (the wheel negated: rolling away from the player is negative).
    virtual Vec3 GetMouseMotion();
    virtual IntPoint GetCursorPosition();
    // The cursor in the 800 x 600 screen the front end's screens are laid out in, whatever the video mode:
    // the cursor scaled by the picture's (or, without one, the window's) size.
    virtual IntPoint GetMousePosition();
    virtual void SetCursorPosition(int x, int y);
    virtual int GetJoystickCount();
    // Effects of a loose effect file for a controller; the caller owns the result, which is empty (and
    // has no controller) for an index out of range.
    virtual kxForceEffect* LoadForceFeedback(int index, const std::u16string& path);
    virtual bool GetJoystickInfo(int index, std::u16string& name, std::uint32_t& productId, std::uint32_t& instanceId);
    virtual Vec3 GetJoystickAxes(int index);
    virtual float GetJoystickSlider(int index, int slider);

    // A typed character for the front receiver; backspace (8) removes the last character.
    void OnChar(char16_t character);

    std::unique_ptr<platform::InputDevices> devices;
    std::unique_ptr<platform::Keyboard> keyboard;
    std::array<std::uint8_t, 256> keyStates{};
    std::int32_t lastKey = -1;
    float keyHeldTime = 0.0f;
    std::array<platform::DeviceEvent, 32> keyEvents{};
    std::int32_t keyEventCount = 0;
    // Front first.
    std::vector<kxTextReceiver*> receivers;
    std::unique_ptr<platform::Mouse> mouse;
    Vec3 mouseMotion;
    std::array<std::uint8_t, 8> mouseButtons{};
    std::int32_t lastMouseButton = -1;
    float mouseHeldTime = 0.0f;
    std::vector<platform::DeviceEvent> mouseEvents;
    std::int32_t mouseEventCount = 0;
    // In the picture's pixels (see pictureSize).
    IntPoint cursor;
    // The size of the picture the window shows (the video's back buffer), which the present scales into the
    // client area with its aspect kept; cursor positions are given in its pixels. {0, 0}: the client area.
    IntPoint pictureSize;
    std::vector<std::unique_ptr<kxJoystick>> joysticks;
    kxWindow* window = nullptr;
    kxLanguage* language = nullptr;

private:
    void Release();
    // Where the picture lies in the client area.
    platform::PictureFit PictureInClient() const;
    void UpdateKeyboard(float dt);
    void UpdateMouse(float dt);
    void UpdateJoystick(int index, kxJoystick& joystick, float dt);
    // Whether a press (or a release) of the code is among this frame's records of its device.
    bool HasEvent(int code, bool pressed);
    int CountEvents(int code, bool pressed);
    // The held timer of the code when it is the last control pressed on its device, else null.
    float* HeldTimer(int code);
};
