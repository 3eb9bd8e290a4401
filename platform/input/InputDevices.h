#pragma once
// The stand-in for DirectInput 8 as the engine uses it: a keyboard, a mouse and game controllers that
// deliver buffered records {offset, data} in DirectInput's data formats, and lose their acquisition when
// the window loses the focus. SDL events are taken with an event watch as SDL queues them, so injected
// events (SDL_PushEvent) count like real ones; key states are the engine's own, never SDL's.
//
// Offsets: a key's record carries its PC set-1 scan code (extended keys + 0x80); the mouse has x 0, y 4,
// wheel 8 (relative motion; the wheel in 120ths of a notch) and buttons at 12 + n; a controller records
// only its buttons, at 48 + n. Button data is 0x80 when pressed. A controller's axes are read as a state
// (GetState) rather than buffered, so that a moving stick cannot fill the buffer and crowd out presses;
// they run from -1000 to 1000. Which SDL axis feeds x, y, z and the two sliders is a setting
// (SetJoystickAxisMap, or VR_JOYSTICK_AXES="0,1,2,3,4" in the environment). SDL's event pump brings the
// controllers up to date.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

union SDL_Event;

namespace platform
{

struct DeviceEvent
{
    std::uint32_t offset = 0;
    std::int32_t data = 0;
};

enum class InputResult
{
    Ok,
    // Not acquired (again) since it was lost or unacquired.
    NotAcquired,
    // Lost since the last call (the window lost the focus, the controller was unplugged).
    InputLost,
    Failed,
};

constexpr std::uint32_t kMouseButtonOffset = 12;
constexpr std::uint32_t kJoystickButtonOffset = 48;
constexpr std::int32_t kPressed = 0x80;

class InputDevices;

class InputDevice
{
public:
    virtual ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    // How many records the device keeps between reads; later records are dropped when it is full.
    void SetBufferSize(std::size_t records);
    // Succeeds only while the window has the focus (and, for a controller, while it is attached).
    virtual bool Acquire();
    virtual void Unacquire();
    // Moves up to `count` records out of the buffer; `count` becomes the number delivered.
    InputResult GetDeviceData(DeviceEvent* records, std::size_t& count);

protected:
    explicit InputDevice(InputDevices* owner);
    friend class InputDevices;
    // Called under the owner's lock.
    void Push(std::uint32_t offset, std::int32_t data);
    void Lose();

    InputDevices* owner;
    std::vector<DeviceEvent> buffer;
    std::size_t capacity = 0;
    bool acquired = false;
    bool lost = false;
};

class Keyboard final : public InputDevice
{
public:
    explicit Keyboard(InputDevices* devices) : InputDevice(devices) {}
};

class Mouse final : public InputDevice
{
public:
    // Exclusive: while acquired the mouse is captured in relative mode and the system cursor hidden.
    Mouse(InputDevices* devices, bool exclusiveMouse) : InputDevice(devices), exclusive(exclusiveMouse) {}
    bool Acquire() override;
    void Unacquire() override;

private:
    bool exclusive;
};

// One effect as the controllers' force-feedback interface takes it. Levels and magnitudes run from
// -10000 to 10000 (gain 0 to 10000), times in milliseconds, the direction in hundredths of a degree.
enum class ForceKind : std::int32_t
{
    Constant = 0,
    Ramp = 1,
    Sine = 2,
    Square = 3,
    Triangle = 4,
    SawtoothUp = 5,
    SawtoothDown = 6,
    Spring = 7,
    Damper = 8,
    Inertia = 9,
    Friction = 10,
};

struct ForceEffect
{
    ForceKind kind = ForceKind::Constant;
    std::int32_t duration = -1; // -1: until stopped
    std::int32_t startDelay = 0;
    std::int32_t gain = 10000;
    std::int32_t direction = 0;
    std::int32_t attackLevel = 0;
    std::int32_t attackTime = 0;
    std::int32_t fadeLevel = 0;
    std::int32_t fadeTime = 0;
    // Constant: magnitude. Ramp: start, end. Periodic: magnitude, offset, phase, period.
    // Conditions: offset, positive coefficient, negative coefficient, dead band.
    std::array<std::int32_t, 4> parameters{};
};

// A controller's force feedback. Effects are uploaded by Create and Update and played by Start.
class ForceDevice
{
public:
    virtual ~ForceDevice() = default;
    virtual bool Supports(ForceKind kind) = 0;
    // An effect id, or -1.
    virtual int Create(const ForceEffect& effect) = 0;
    virtual bool Update(int id, const ForceEffect& effect) = 0;
    // Plays the effect `iterations` times; -1 repeats until Stop.
    virtual bool Start(int id, int iterations) = 0;
    virtual bool Stop(int id) = 0;
    virtual void Destroy(int id) = 0;
};

class Joystick;
// Makes the force-feedback device of a controller (null when it has none). Tests install their own.
using ForceDeviceFactory = std::unique_ptr<ForceDevice> (*)(Joystick& joystick);
void SetForceDeviceFactory(ForceDeviceFactory factory);

// The SDL axes that feed x, y, z, slider 0 and slider 1 (-1: none).
void SetJoystickAxisMap(const std::array<int, 5>& axes);

class Joystick final : public InputDevice
{
public:
    ~Joystick() override;
    bool Acquire() override;
    // Whether the controller is still attached.
    bool Poll();
    // x, y, z, slider 0, slider 1 in -1000..1000; false when the controller is gone.
    bool GetState(std::array<std::int32_t, 5>& axes);
    const std::string& Name() const { return name; }
    // The product GUID as Windows forms it for a HID device (vendor | product << 16, then "\0\0PIDVID"),
    // and an instance GUID from SDL's identifier, both as their 16 stored bytes.
    const std::array<std::uint8_t, 16>& ProductGuid() const { return productGuid; }
    const std::array<std::uint8_t, 16>& InstanceGuid() const { return instanceGuid; }
    std::int32_t InstanceId() const { return instance; }
    // The controller's SDL_Joystick.
    void* Handle() const { return joystick; }
    // The force-feedback device, opened on first use; null when the controller has none.
    ForceDevice* Force();

private:
    friend class InputDevices;
    Joystick(InputDevices* devices, void* sdlJoystick);

    void* joystick;
    std::int32_t instance;
    std::string name;
    std::array<std::uint8_t, 16> productGuid{};
    std::array<std::uint8_t, 16> instanceGuid{};
    std::unique_ptr<ForceDevice> force;
    bool forceOpened = false;
};

// The input object: owns the event watch and routes events to the devices made from it.
class InputDevices
{
public:
    // Starts SDL's event and controller subsystems; null when they cannot start.
    static std::unique_ptr<InputDevices> Create();
    ~InputDevices();
    InputDevices(const InputDevices&) = delete;
    InputDevices& operator=(const InputDevices&) = delete;

    // The SDL_Window whose focus and events count; null takes events of any window and counts as focused.
    void SetWindow(void* sdlWindow);
    bool HasFocus() const;

    std::unique_ptr<Keyboard> CreateKeyboard();
    std::unique_ptr<Mouse> CreateMouse(bool exclusive);
    int JoystickCount() const;
    std::unique_ptr<Joystick> CreateJoystick(int index);

    // The cursor in the window's client coordinates as SDL last reported it, and whether the mouse is
    // over the window. While the mouse is captured (relative mode) only motion is reported.
    void CursorPosition(int& x, int& y) const;
    bool MouseCaptured() const;
    void WarpCursor(int x, int y);

private:
    friend class InputDevice;
    friend class Mouse;
    friend class Joystick;
    InputDevices() = default;
    static int Watch(void* self, SDL_Event* event);
    void Handle(const SDL_Event& e);
    void Remove(InputDevice* device);
    bool FocusAlways() const;

    mutable std::recursive_mutex lock;
    std::vector<InputDevice*> devices;
    Keyboard* keyboard = nullptr;
    Mouse* mouse = nullptr;
    std::vector<Joystick*> joysticks;
    void* window = nullptr;
    std::uint32_t windowId = 0;
    bool focused = true;
    int cursorX = -1;
    int cursorY = -1;
    bool hapticStarted = false;
};

// The name of a key code (PC set-1 scan code, extended + 0x80) in English; empty for codes no key has.
std::string KeyName(int code);
// The key code of an SDL scancode; -1 for keys the set-1 table does not know.
int KeyCodeFromScancode(int scancode);

} // namespace platform
