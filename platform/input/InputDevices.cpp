/*
 * Turns SDL events into buffered records for a keyboard, a mouse and joysticks, and drives force
 * feedback through SDL's haptic interface. An event watch passes events to Handle, which under the
 * shared lock tracks focus and cursor and pushes offset and data pairs into acquired devices;
 * GetDeviceData drains them oldest first. Joystick axes bypass the buffer and are read directly
 * from SDL. Losing the focus drops the acquired devices, and they have to be acquired again before
 * they record anything. Devices keep a plain pointer to their InputDevices, which must outlive
 * them.
 */
#include "platform/input/InputDevices.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace platform
{

namespace
{
// Entry i is the SDL axis that GetState reports as axis i; a negative number, or one the joystick
// does not have, reads as 0. One map serves every joystick.
std::array<int, 5> axisMap{0, 1, 2, 3, 4};

std::unique_ptr<ForceDevice> OpenSdlForce(Joystick& joystick);
// Not null at any time, because SetForceDeviceFactory turns null back into the SDL factory;
// Joystick::Force calls it unchecked.
ForceDeviceFactory forceFactory = &OpenSdlForce;

bool Headless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver means SDL video is not initialised; the two named drivers run without a
    // visible window.
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

std::int32_t ScaleAxis(int value)
{
    // Maps SDL's signed 16-bit range to -1000..1000, truncating toward zero: 16384 * 1000 / 32767
    // gives 500.
    return std::clamp(value * 1000 / 32767, -1000, 1000);
}

// SDL's buttons (1 left, 2 middle, 3 right, 4 and 5 the side buttons) in the order of the mouse format.
int MouseButton(int sdlButton)
{
    // Right and middle swap places against SDL's numbering. Buttons 4 to 8 become 3 to 7; anything
    // else gives -1, for which Handle pushes no record.
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1 : -1;
    }
}

void ReadAxisMapFromEnvironment()
{
    const char* text = std::getenv("VR_JOYSTICK_AXES");
    if (text == nullptr)
    {
        return;
    }
    // Axes the text leaves out stay at -1, so "1,0" swaps the first two axes and silences the
    // other three.
    std::array<int, 5> axes{-1, -1, -1, -1, -1};
    std::stringstream in(text);
    std::string item;
    for (std::size_t i = 0; i < axes.size() && std::getline(in, item, ','); ++i)
    {
        // An empty or non-numeric item becomes 0, which is SDL's first axis; switching an axis off
        // takes a negative number.
        axes[i] = std::atoi(item.c_str());
    }
    SetJoystickAxisMap(axes);
}
} // namespace

void SetForceDeviceFactory(ForceDeviceFactory factory)
{
    forceFactory = factory != nullptr ? factory : &OpenSdlForce;
}

void SetJoystickAxisMap(const std::array<int, 5>& axes)
{
    axisMap = axes;
}

InputDevice::InputDevice(InputDevices* devices) : owner(devices)
{
}

InputDevice::~InputDevice()
{
    // Unregisters the device under the owner's lock, so Handle no longer finds a pointer to it.
    owner->Remove(this);
}

// Shrinking discards the newest records and keeps the oldest. With a capacity of 0, Push stores
// nothing.
void InputDevice::SetBufferSize(std::size_t records)
{
    std::lock_guard<std::recursive_mutex> guard(owner->lock);
    capacity = records;
    if (buffer.size() > capacity)
    {
        buffer.resize(capacity);
    }
}

// Fails without focus and changes nothing then. Success also cancels a loss not yet reported, and
// acquiring twice keeps the records already buffered.
bool InputDevice::Acquire()
{
    std::lock_guard<std::recursive_mutex> guard(owner->lock);
    if (!owner->focused && !owner->FocusAlways())
    {
        return false;
    }
    acquired = true;
    lost = false;
    return true;
}

// Unread records are discarded, but a loss still waiting to be reported stays pending for
// GetDeviceData.
void InputDevice::Unacquire()
{
    std::lock_guard<std::recursive_mutex> guard(owner->lock);
    acquired = false;
    buffer.clear();
}

// On entry count is the room in records, on return the number copied. With 5 records buffered and
// a count of 3, the 3 oldest are handed out and 2 wait for the next call.
InputResult InputDevice::GetDeviceData(DeviceEvent* records, std::size_t& count)
{
    std::lock_guard<std::recursive_mutex> guard(owner->lock);
    // Tested before acquired, since Lose clears that flag too and the loss would otherwise show up
    // as NotAcquired. Clearing it here makes the loss reported once; later calls return
    // NotAcquired.
    if (lost)
    {
        lost = false;
        count = 0;
        return InputResult::InputLost;
    }
    if (!acquired)
    {
        count = 0;
        return InputResult::NotAcquired;
    }
    const std::size_t n = std::min(count, buffer.size());
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n), records);
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    count = n;
    return InputResult::Ok;
}

// Takes no lock itself; Handle calls it with the lock held. When the buffer is full the new record
// is dropped and the older ones stay.
void InputDevice::Push(std::uint32_t offset, std::int32_t data)
{
    if (acquired && buffer.size() < capacity)
    {
        buffer.push_back({offset, data});
    }
}

void InputDevice::Lose()
{
    // A device that was not acquired has nothing to lose, so its next read does not report
    // InputLost.
    if (acquired)
    {
        acquired = false;
        lost = true;
        buffer.clear();
    }
}

bool Mouse::Acquire()
{
    if (!InputDevice::Acquire())
    {
        return false;
    }
    // Relative mode hides the cursor and keeps motion coming when the pointer would have hit an
    // edge. It is entered only after the base class has granted the acquisition.
    if (exclusive && owner->window != nullptr)
    {
        SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    return true;
}

void Mouse::Unacquire()
{
    InputDevice::Unacquire();
    // Does not ask whether the mouse was still acquired, so the cursor is also released after a
    // loss of focus.
    if (exclusive && owner->window != nullptr)
    {
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
}

// Takes over the opened SDL joystick, which the destructor closes. The instance id is stored
// because SDL's button and removal events name a joystick by it, not by the index it was opened
// with.
Joystick::Joystick(InputDevices* devices, void* sdlJoystick) : InputDevice(devices), joystick(sdlJoystick)
{
    auto* j = static_cast<SDL_Joystick*>(joystick);
    instance = SDL_JoystickInstanceID(j);
    const char* text = SDL_JoystickName(j);
    name = text != nullptr ? text : "";
    const std::uint32_t vendor = SDL_JoystickGetVendor(j);
    const std::uint32_t product = SDL_JoystickGetProduct(j);
    // Vendor goes into the low half and product into the high half, stored lowest byte first:
    // vendor 0x1234 and product 0x5678 give the bytes 34 12 78 56.
    const std::uint32_t data1 = vendor | (product << 16);
    for (int i = 0; i < 4; ++i)
    {
        productGuid[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(data1 >> (8 * i));
    }
    const char tail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    std::memcpy(productGuid.data() + 8, tail, 8);
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(j);
    std::memcpy(instanceGuid.data(), guid.data, 16);
}

Joystick::~Joystick()
{
    // The force device was opened from this joystick, so it has to be closed before the joystick
    // is.
    force.reset();
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
}

bool Joystick::Acquire()
{
    if (!SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(joystick)))
    {
        return false;
    }
    return InputDevice::Acquire();
}

bool Joystick::Poll()
{
    return SDL_JoystickGetAttached(static_cast<SDL_Joystick*>(joystick)) == SDL_TRUE;
}

// Works whether or not the device is acquired and fails only when the joystick is detached,
// leaving axes untouched. The values are those of SDL's last joystick update.
bool Joystick::GetState(std::array<std::int32_t, 5>& axes)
{
    auto* j = static_cast<SDL_Joystick*>(joystick);
    if (!SDL_JoystickGetAttached(j))
    {
        return false;
    }
    const int count = SDL_JoystickNumAxes(j);
    for (std::size_t i = 0; i < axes.size(); ++i)
    {
        const int axis = axisMap[i];
        axes[i] = axis >= 0 && axis < count ? ScaleAxis(SDL_JoystickGetAxis(j, axis)) : 0;
    }
    return true;
}

ForceDevice* Joystick::Force()
{
    if (!forceOpened)
    {
        // Set before the attempt, so a failed open is remembered as null and not retried on each
        // call. A factory installed later has no effect on this joystick. The joystick keeps
        // ownership of the returned device.
        forceOpened = true;
        force = forceFactory(*this);
    }
    return force.get();
}

std::unique_ptr<InputDevices> InputDevices::Create()
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0)
    {
        return nullptr;
    }
    std::unique_ptr<InputDevices> devices(new InputDevices());
    // Haptics are optional: a failure here does not fail Create, and the flag keeps the destructor
    // from quitting a subsystem that never started.
    devices->hapticStarted = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    // Without this hint SDL holds back joystick events while the application has no focused
    // window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_JoystickEventState(SDL_ENABLE);
    ReadAxisMapFromEnvironment();
    // Registered last, so the first event meets a fully set up object. SDL keeps the raw address,
    // which stays valid when the unique_ptr is moved.
    SDL_AddEventWatch(&InputDevices::Watch, devices.get());
    return devices;
}

InputDevices::~InputDevices()
{
    // The watch goes first, so SDL cannot call into this object while the rest is torn down.
    SDL_DelEventWatch(&InputDevices::Watch, this);
    if (hapticStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK);
}

// A null window means id 0, which makes Handle accept input events from any window, and counts as
// focused.
void InputDevices::SetWindow(void* sdlWindow)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    window = sdlWindow;
    auto* w = static_cast<SDL_Window*>(window);
    windowId = w != nullptr ? SDL_GetWindowID(w) : 0;
    focused = w == nullptr || (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
    // Starts from the real pointer position when it is already over the window; otherwise the old
    // position stays until an event updates it.
    if (w != nullptr && SDL_GetMouseFocus() == w)
    {
        SDL_GetMouseState(&cursorX, &cursorY);
    }
}

bool InputDevices::FocusAlways() const
{
    // Nothing can take the focus away from a window nobody sees.
    return window == nullptr || Headless();
}

bool InputDevices::HasFocus() const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return focused || FocusAlways();
}

std::unique_ptr<Keyboard> InputDevices::CreateKeyboard()
{
    auto device = std::make_unique<Keyboard>(this);
    std::lock_guard<std::recursive_mutex> guard(lock);
    // One keyboard is tracked at a time: creating a second redirects key events to it, and the
    // first receives no more. The caller owns the device; only a plain pointer is kept here.
    keyboard = device.get();
    return device;
}

std::unique_ptr<Mouse> InputDevices::CreateMouse(bool exclusive)
{
    auto device = std::make_unique<Mouse>(this, exclusive);
    std::lock_guard<std::recursive_mutex> guard(lock);
    mouse = device.get();
    return device;
}

int InputDevices::JoystickCount() const
{
    return std::max(0, SDL_NumJoysticks());
}

std::unique_ptr<Joystick> InputDevices::CreateJoystick(int index)
{
    SDL_Joystick* j = SDL_JoystickOpen(index);
    if (j == nullptr)
    {
        return nullptr;
    }
    std::unique_ptr<Joystick> device(new Joystick(this, j));
    std::lock_guard<std::recursive_mutex> guard(lock);
    joysticks.push_back(device.get());
    return device;
}

void InputDevices::CursorPosition(int& x, int& y) const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    x = cursorX;
    y = cursorY;
}

bool InputDevices::MouseCaptured() const
{
    return window != nullptr && SDL_GetRelativeMouseMode() == SDL_TRUE;
}

void InputDevices::WarpCursor(int x, int y)
{
    // A captured mouse has no cursor to move, so only the stored position changes then, as it does
    // without a window.
    if (window != nullptr && !MouseCaptured())
    {
        SDL_WarpMouseInWindow(static_cast<SDL_Window*>(window), x, y);
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    cursorX = x;
    cursorY = y;
}

void InputDevices::Remove(InputDevice* device)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Destroying a device that a newer one has already replaced leaves the newer one registered.
    // This runs from the base destructor, so the pointer is only compared, not used.
    if (keyboard == device)
    {
        keyboard = nullptr;
    }
    if (mouse == device)
    {
        mouse = nullptr;
    }
    joysticks.erase(std::remove(joysticks.begin(), joysticks.end(), device), joysticks.end());
}

int InputDevices::Watch(void* self, SDL_Event* event)
{
    static_cast<InputDevices*>(self)->Handle(*event);
    // SDL ignores the result of an event watch. It may call the watch from whichever thread adds
    // the event, which is why Handle takes the lock.
    return 1;
}

void InputDevices::Handle(const SDL_Event& e)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Events of another window are not ours; injected events without a window are.
    const auto ours = [&](std::uint32_t id) { return windowId == 0 || id == 0 || id == windowId; };
    switch (e.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const int code = KeyCodeFromScancode(e.key.keysym.scancode);
        // SDL repeats the down event while a key is held; skipping repeats leaves one record per
        // press and one per release. Scancodes without a key code are negative and are skipped.
        if (keyboard != nullptr && e.key.repeat == 0 && code >= 0 && ours(e.key.windowID))
        {
            keyboard->Push(static_cast<std::uint32_t>(code), e.type == SDL_KEYDOWN ? kPressed : 0);
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (ours(e.motion.windowID))
        {
            cursorX = e.motion.x;
            cursorY = e.motion.y;
            // Each axis is its own record, x at offset 0 and y at 4, so a diagonal move takes two
            // buffer places and a purely horizontal one takes one.
            if (mouse != nullptr && e.motion.xrel != 0)
            {
                mouse->Push(0, e.motion.xrel);
            }
            if (mouse != nullptr && e.motion.yrel != 0)
            {
                mouse->Push(4, e.motion.yrel);
            }
        }
        break;
    case SDL_MOUSEWHEEL:
        if (mouse != nullptr && e.wheel.y != 0 && ours(e.wheel.windowID))
        {
            // A flipped wheel reports reversed values, and negating them restores the physical
            // direction. Each notch counts 120, so 3 notches away from the user push 360 at offset
            // 8.
            const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            mouse->Push(8, notches * 120);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int button = MouseButton(e.button.button);
        if (ours(e.button.windowID))
        {
            cursorX = e.button.x;
            cursorY = e.button.y;
            if (mouse != nullptr && button >= 0)
            {
                mouse->Push(kMouseButtonOffset + static_cast<std::uint32_t>(button),
                            e.type == SDL_MOUSEBUTTONDOWN ? kPressed : 0);
            }
        }
        break;
    }
    case SDL_WINDOWEVENT:
        // Stricter than the test for input events: with no window set, focus changes are ignored
        // altogether.
        if (windowId != 0 && e.window.windowID == windowId)
        {
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            {
                focused = false;
                // With a headless driver the devices stay acquired, and HasFocus keeps answering
                // true although focused is now false.
                if (!FocusAlways())
                {
                    // The casts give both pointers the one type the list needs; either may be
                    // null.
                    for (InputDevice* device : {static_cast<InputDevice*>(keyboard), static_cast<InputDevice*>(mouse)})
                    {
                        if (device != nullptr)
                        {
                            device->Lose();
                        }
                    }
                    for (Joystick* joystick : joysticks)
                    {
                        joystick->Lose();
                    }
                }
            }
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            {
                // Lost devices are not acquired again here; their user has to call Acquire.
                focused = true;
            }
            else if (e.window.event == SDL_WINDOWEVENT_LEAVE)
            {
                // Marks the pointer as outside the window until a motion or button event,
                // WarpCursor or SetWindow stores a new position.
                cursorX = -1;
                cursorY = -1;
            }
        }
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        for (Joystick* joystick : joysticks)
        {
            // SDL button numbers go up to 255; the bound keeps the offsets inside a block of 128
            // buttons.
            if (joystick->instance == e.jbutton.which && e.jbutton.button < 128)
            {
                joystick->Push(kJoystickButtonOffset + e.jbutton.button, e.type == SDL_JOYBUTTONDOWN ? kPressed : 0);
            }
        }
        break;
    case SDL_JOYDEVICEREMOVED:
        for (Joystick* joystick : joysticks)
        {
            if (joystick->instance == e.jdevice.which)
            {
                // The next read reports the loss, and Acquire fails from then on because the
                // joystick is detached.
                joystick->Lose();
            }
        }
        break;
    default:
        break;
    }
}

namespace
{
// Force feedback through SDL's haptic interface, which has no per-effect gain: levels are scaled by it.
class SdlForceDevice final : public ForceDevice
{
public:
    // Takes ownership of the haptic handle, which the destructor closes.
    explicit SdlForceDevice(SDL_Haptic* device) : haptic(device) {}
    ~SdlForceDevice() override { SDL_HapticClose(haptic); }

    bool Supports(ForceKind kind) override
    {
        const std::uint16_t type = TypeOf(kind);
        return type != 0 && (SDL_HapticQuery(haptic) & type) != 0;
    }
    int Create(const ForceEffect& effect) override
    {
        SDL_HapticEffect e = Translate(effect);
        // A kind without an SDL type gives -1, the same value SDL returns when it cannot create
        // the effect.
        return e.type != 0 ? SDL_HapticNewEffect(haptic, &e) : -1;
    }
    bool Update(int id, const ForceEffect& effect) override
    {
        SDL_HapticEffect e = Translate(effect);
        // SDL cannot change the type of an existing effect, so the kind must be the one given to
        // Create.
        return e.type != 0 && SDL_HapticUpdateEffect(haptic, id, &e) == 0;
    }
    bool Start(int id, int iterations) override
    {
        return SDL_HapticRunEffect(haptic, id, iterations < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(iterations)) == 0;
    }
    bool Stop(int id) override { return SDL_HapticStopEffect(haptic, id) == 0; }
    void Destroy(int id) override { SDL_HapticDestroyEffect(haptic, id); }

private:
    static std::uint16_t TypeOf(ForceKind kind)
    {
        switch (kind)
        {
        case ForceKind::Constant:
            return SDL_HAPTIC_CONSTANT;
        case ForceKind::Ramp:
            return SDL_HAPTIC_RAMP;
        case ForceKind::Sine:
            return SDL_HAPTIC_SINE;
        case ForceKind::Triangle:
            return SDL_HAPTIC_TRIANGLE;
        case ForceKind::SawtoothUp:
            return SDL_HAPTIC_SAWTOOTHUP;
        case ForceKind::SawtoothDown:
            return SDL_HAPTIC_SAWTOOTHDOWN;
        case ForceKind::Spring:
            return SDL_HAPTIC_SPRING;
        case ForceKind::Damper:
            return SDL_HAPTIC_DAMPER;
        case ForceKind::Inertia:
            return SDL_HAPTIC_INERTIA;
        case ForceKind::Friction:
            return SDL_HAPTIC_FRICTION;
        default:
            return 0; // no square wave in SDL
        }
    }
    // Value and gain both run to 10000 for full strength. A value of 5000 at gain 8000 becomes
    // 4000, and 4000 * 32767 / 10000 gives 13106.
    static Sint16 Level(std::int32_t value, std::int32_t gain)
    {
        const std::int64_t v = std::int64_t{std::clamp(value, -10000, 10000)} * std::clamp(gain, 0, 10000) / 10000;
        return static_cast<Sint16>(v * 32767 / 10000);
    }
    static Uint16 Magnitude(std::int32_t value, std::int32_t gain)
    {
        // Drops the sign and doubles the level to fill the unsigned range: 13106 becomes 26212,
        // and full strength gives 65534.
        return static_cast<Uint16>(std::abs(Level(value, gain)) * 2);
    }
    static Uint32 Length(std::int32_t ms) { return ms < 0 ? SDL_HAPTIC_INFINITY : static_cast<Uint32>(ms); }
    static Uint16 Time(std::int32_t ms) { return static_cast<Uint16>(std::clamp(ms, 0, 65535)); }

    static SDL_HapticEffect Translate(const ForceEffect& f)
    {
        SDL_HapticEffect e;
        // Fields that a case below does not set must be zero, and the type stays 0 for an
        // unsupported kind, which Create and Update check.
        std::memset(&e, 0, sizeof e);
        e.type = TypeOf(f.kind);
        SDL_HapticDirection direction{};
        direction.type = SDL_HAPTIC_POLAR;
        // Passed on unscaled; SDL reads a polar direction in hundredths of a degree, so 9000 is a
        // quarter turn.
        direction.dir[0] = f.direction;
        const auto& p = f.parameters;
        // The meaning of the parameters depends on the kind: a level for constant, start and end
        // for ramp, magnitude, offset, phase and period for waves, and centre, right and left
        // coefficients and dead band for conditions.
        switch (f.kind)
        {
        case ForceKind::Constant:
            e.constant.direction = direction;
            e.constant.length = Length(f.duration);
            e.constant.delay = Time(f.startDelay);
            e.constant.level = Level(p[0], f.gain);
            e.constant.attack_length = Time(f.attackTime);
            e.constant.attack_level = Magnitude(f.attackLevel, f.gain);
            e.constant.fade_length = Time(f.fadeTime);
            e.constant.fade_level = Magnitude(f.fadeLevel, f.gain);
            break;
        case ForceKind::Ramp:
            e.ramp.direction = direction;
            e.ramp.length = Length(f.duration);
            e.ramp.delay = Time(f.startDelay);
            e.ramp.start = Level(p[0], f.gain);
            e.ramp.end = Level(p[1], f.gain);
            e.ramp.attack_length = Time(f.attackTime);
            e.ramp.attack_level = Magnitude(f.attackLevel, f.gain);
            e.ramp.fade_length = Time(f.fadeTime);
            e.ramp.fade_level = Magnitude(f.fadeLevel, f.gain);
            break;
        case ForceKind::Sine:
        case ForceKind::Triangle:
        case ForceKind::SawtoothUp:
        case ForceKind::SawtoothDown:
            e.periodic.direction = direction;
            e.periodic.length = Length(f.duration);
            e.periodic.delay = Time(f.startDelay);
            e.periodic.magnitude = Level(p[0], f.gain);
            e.periodic.offset = Level(p[1], f.gain);
            // Hundredths of a degree, held below one full turn.
            e.periodic.phase = static_cast<Uint16>(std::clamp(p[2], 0, 35999));
            e.periodic.period = Time(p[3]);
            e.periodic.attack_length = Time(f.attackTime);
            e.periodic.attack_level = Magnitude(f.attackLevel, f.gain);
            e.periodic.fade_length = Time(f.fadeTime);
            e.periodic.fade_level = Magnitude(f.fadeLevel, f.gain);
            break;
        case ForceKind::Spring:
        case ForceKind::Damper:
        case ForceKind::Inertia:
        case ForceKind::Friction:
            e.condition.direction = direction;
            e.condition.length = Length(f.duration);
            e.condition.delay = Time(f.startDelay);
            e.condition.center[0] = Level(p[0], f.gain);
            e.condition.right_coeff[0] = Level(p[1], f.gain);
            e.condition.left_coeff[0] = Level(p[2], f.gain);
            // The dead band is a range of positions, not a force, so full gain is passed to leave
            // it unscaled: 1000 becomes 6552.
            e.condition.deadband[0] = Magnitude(p[3], 10000);
            // Full saturation on both sides leaves the strength to the coefficients. Only the
            // first axis is filled in; the others stay zero.
            e.condition.right_sat[0] = 0xFFFF;
            e.condition.left_sat[0] = 0xFFFF;
            break;
        default:
            break;
        }
        return e;
    }

    SDL_Haptic* haptic;
};

std::unique_ptr<ForceDevice> OpenSdlForce(Joystick& joystick)
{
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(static_cast<SDL_Joystick*>(joystick.Handle()));
    // A joystick without haptics ends here, and Joystick::Force then returns null.
    if (haptic == nullptr)
    {
        return nullptr;
    }
    return std::make_unique<SdlForceDevice>(haptic);
}
} // namespace

} // namespace platform
