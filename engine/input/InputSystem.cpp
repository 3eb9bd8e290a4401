/*
 * Turns the buffered records of keyboard, mouse and controllers into per-frame answers about input
 * codes. Init creates the devices, and Update, meant to run once per frame, replaces the records,
 * button states and held timers that the queries then read, so a press or release is visible until
 * the next Update. Each device tracks one last pressed control and one timer, which drive key
 * repeat and long presses. The cursor is kept in picture pixels and converted to and from window
 * pixels at the edges. Force effects and text receivers are linked by plain pointers, so their
 * lifetimes matter.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Crc32.h"
#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"
#include "engine/core/WideString.h"
#include "engine/files/Language.h"
#include "engine/input/ForceEffect.h"
#include "engine/window/Window.h"
#include "platform/core/CodePage.h"

namespace
{
// The keyboard and controller counts equal the sizes of the event arrays in kxInputSystem and
// kxJoystick; change them together, or the device buffer and the array that is read into no longer
// match.
constexpr std::size_t kKeyboardRecords = 32;
constexpr std::size_t kMouseRecords = 512;
constexpr std::size_t kJoystickRecords = 32;
// The screen the front end lays its screens out in.
constexpr std::int64_t kLayoutWidth = 800;
constexpr std::int64_t kLayoutHeight = 600;

// Control names are texts of the engine's language table.
std::u16string Text(kxLanguage* language, std::int32_t key)
{
    const std::u16string* text = language != nullptr ? language->GetText(key) : nullptr;
    return text != nullptr ? *text : std::u16string();
}

bool Pressed(const platform::DeviceEvent& e)
{
    return (e.data & platform::kPressed) != 0;
}
} // namespace

kxInputSystem* kxInputSystem::Create()
{
    return new kxInputSystem();
}

// The vector needs its full size from the start, because UpdateMouse passes its size as the room
// for records.
kxInputSystem::kxInputSystem() : mouseEvents(kMouseRecords)
{
}

kxInputSystem::~kxInputSystem()
{
    Release();
}

// Devices are unacquired and destroyed before the `devices` object that made them. All states,
// timers and counts are reset too, so no key stays down after a new Init. Text receivers, window,
// language and picture size are kept.
void kxInputSystem::Release()
{
    if (keyboard)
    {
        keyboard->Unacquire();
    }
    if (mouse)
    {
        mouse->Unacquire();
    }
    keyboard.reset();
    mouse.reset();
    for (auto& joystick : joysticks)
    {
        joystick->device->Unacquire();
    }
    joysticks.clear();
    devices.reset();
    keyStates.fill(0);
    lastKey = -1;
    keyHeldTime = 0.0f;
    keyEventCount = 0;
    mouseMotion = Vec3{};
    mouseButtons.fill(0);
    lastMouseButton = -1;
    mouseHeldTime = 0.0f;
    mouseEventCount = 0;
    cursor = IntPoint{};
}

void kxInputSystem::Init(kxWindow* engineWindow, bool exclusiveMouse, kxLanguage* languageTable)
{
    // A second Init starts over: it destroys every kxJoystick, so force effects loaded earlier
    // must be deleted first, since they point to those objects.
    if (devices)
    {
        Release();
    }
    window = engineWindow;
    language = languageTable;
    devices = platform::InputDevices::Create();
    // On this path keyboard and mouse stay null and there are no joysticks, so Update does nothing
    // and the queries find no input.
    if (!devices)
    {
        LogTrace(gLog, "ENGINE: Failed initing input");
        return;
    }
    devices->SetWindow(window != nullptr ? window->hwnd : nullptr);

    // An acquisition refused because the window is not in front yet is retried by Update; it does not
    // leave the system without its devices.
    keyboard = devices->CreateKeyboard();
    keyboard->SetBufferSize(kKeyboardRecords);
    keyboard->Acquire();
    LogTrace(gLog, "ENGINE: Keyboard inited");

    mouse = devices->CreateMouse(exclusiveMouse);
    mouse->SetBufferSize(kMouseRecords);
    mouse->Acquire();
    LogTrace(gLog, "ENGINE: Mouse inited");

    const int count = devices->JoystickCount();
    for (int i = 0; i < count; ++i)
    {
        // A controller that cannot be created is skipped without leaving a gap: if the second of
        // three fails, the third gets index 1 and the codes that go with it.
        if (auto device = devices->CreateJoystick(i))
        {
            auto joystick = std::make_unique<kxJoystick>();
            joystick->device = std::move(device);
            joysticks.push_back(std::move(joystick));
        }
    }
    for (std::size_t j = 0; j < joysticks.size(); ++j)
    {
        const int number = static_cast<int>(j);
        LogTrace(gLog, "ENGINE: Setting up joystick %d", number);
        LogTrace(gLog, "ENGINE: a");
        LogTrace(gLog, "ENGINE: b");
        LogTrace(gLog, "ENGINE: c");
        LogTrace(gLog, "ENGINE: d");
        LogTrace(gLog, "ENGINE: e");
        joysticks[j]->device->SetBufferSize(kJoystickRecords);
        LogTrace(gLog, "ENGINE: f");
        // A controller that refuses here stays in the list; UpdateJoystick acquires it again
        // whenever reading its records fails.
        if (joysticks[j]->device->Acquire())
        {
            LogTrace(gLog, "ENGINE: Joystick %d set up", number);
        }
    }
}

void kxInputSystem::Update(float dt)
{
    UpdateKeyboard(dt);
    UpdateMouse(dt);
    for (std::size_t j = 0; j < joysticks.size(); ++j)
    {
        UpdateJoystick(static_cast<int>(j), *joysticks[j], dt);
    }
}

void kxInputSystem::UpdateKeyboard(float dt)
{
    if (!keyboard)
    {
        return;
    }
    // `count` goes in as the room in the array and comes back as the number of records read.
    std::size_t count = keyEvents.size();
    const platform::InputResult result = keyboard->GetDeviceData(keyEvents.data(), count);
    if (result != platform::InputResult::Ok)
    {
        keyboard->Acquire();
        // After other failures releases may have been missed, so every key is taken as up.
        // NotAcquired leaves the states as they were. Either way the frame has no key events and
        // the held timer stands still.
        if (result != platform::InputResult::NotAcquired)
        {
            keyStates.fill(0);
        }
        keyEventCount = 0;
        return;
    }
    keyEventCount = static_cast<std::int32_t>(count);
    // The timer advances before the records are read, so a key pressed in this frame ends it at 0
    // and first reaches dt in the next one.
    keyHeldTime += dt;
    for (std::int32_t i = 0; i < keyEventCount; ++i)
    {
        const platform::DeviceEvent& e = keyEvents[static_cast<std::size_t>(i)];
        const auto code = static_cast<std::int32_t>(e.offset & 0xFF);
        keyStates[static_cast<std::size_t>(code)] = Pressed(e) ? 1 : 0;
        if (Pressed(e))
        {
            // Of several keys pressed in one frame the first one counts.
            if (keyHeldTime != 0.0f)
            {
                lastKey = code;
                keyHeldTime = 0.0f;
            }
        }
        else if (code == lastKey)
        {
            lastKey = -1;
        }
    }
}

void kxInputSystem::UpdateMouse(float dt)
{
    if (!mouse)
    {
        return;
    }
    std::size_t count = mouseEvents.size();
    // A failed read drops the buttons and events, but the code goes on: motion becomes zero and
    // the cursor is still brought up to date below.
    if (mouse->GetDeviceData(mouseEvents.data(), count) != platform::InputResult::Ok)
    {
        count = 0;
        mouse->Acquire();
        mouseButtons.fill(0);
    }
    mouseEventCount = static_cast<std::int32_t>(count);
    mouseHeldTime += dt;
    float x = 0.0f;
    float y = 0.0f;
    float wheel = 0.0f;
    for (std::int32_t i = 0; i < mouseEventCount; ++i)
    {
        const platform::DeviceEvent& e = mouseEvents[static_cast<std::size_t>(i)];
        // Offsets 0, 4 and 8 are x, y and wheel. Several records of one axis can arrive in a
        // frame, so they are summed.
        if (e.offset == 0)
        {
            x += static_cast<float>(e.data);
        }
        else if (e.offset == 4)
        {
            y += static_cast<float>(e.data);
        }
        else if (e.offset == 8)
        {
            wheel -= static_cast<float>(e.data);
        }
        else if (e.offset >= platform::kMouseButtonOffset && e.offset < platform::kMouseButtonOffset + 8)
        {
            const auto button = static_cast<std::int32_t>(e.offset - platform::kMouseButtonOffset);
            mouseButtons[static_cast<std::size_t>(button)] = Pressed(e) ? 1 : 0;
            if (Pressed(e))
            {
                // Same rule as for keys: the first press in a frame sets the timer to 0, which
                // keeps later presses in that frame from replacing it.
                if (mouseHeldTime != 0.0f)
                {
                    lastMouseButton = kFirstMouseButton + button;
                    mouseHeldTime = 0.0f;
                }
            }
            else if (lastMouseButton == kFirstMouseButton + button)
            {
                lastMouseButton = -1;
            }
        }
    }
    mouseMotion = Vec3{x, y, wheel};

    const int clientWidth = window != nullptr ? window->width : 0;
    const int clientHeight = window != nullptr ? window->height : 0;
    const platform::PictureFit fit = PictureInClient();
    // The cursor's range is the picture when both of its sides are set, otherwise the client area.
    const int width = pictureSize.x > 0 && pictureSize.y > 0 ? pictureSize.x : clientWidth;
    const int height = pictureSize.x > 0 && pictureSize.y > 0 ? pictureSize.y : clientHeight;
    bool inside;
    // While the mouse is captured the cursor is moved by the motion of this frame, one picture
    // pixel per unit, and always counts as inside.
    if (devices->MouseCaptured())
    {
        cursor.x += static_cast<std::int32_t>(x);
        cursor.y += static_cast<std::int32_t>(y);
        inside = true;
    }
    else
    {
        int cx = 0;
        int cy = 0;
        devices->CursorPosition(cx, cy);
        // Tested before the conversion, because the client size is in window pixels while the
        // cursor is stored in picture pixels.
        inside = cx >= 0 && cy >= 0 && cx < clientWidth && cy < clientHeight;
        platform::WindowToPicture(fit, width, height, cx, cy);
        cursor = IntPoint{cx, cy};
    }
    // The order of min and max matters for a width of 0: min gives -1 and max lifts it to 0. A
    // width of 800 allows 0 to 799.
    cursor.x = std::max(0, std::min(cursor.x, width - 1));
    cursor.y = std::max(0, std::min(cursor.y, height - 1));
    // Clicks outside the client area do not count. A button held while the cursor leaves reads as
    // up, even after it returns, until it is pressed again. The motion of the frame is kept.
    if (!inside)
    {
        mouseEventCount = 0;
        mouseButtons.fill(0);
    }
}

void kxInputSystem::UpdateJoystick(int index, kxJoystick& joystick, float dt)
{
    platform::Joystick& device = *joystick.device;
    device.Poll();
    joystick.heldTime += dt;
    std::array<std::int32_t, 5> axes{};
    if (device.GetState(axes))
    {
        for (std::size_t i = 0; i < axes.size(); ++i)
        {
            // The device reports thousandths, so 500 becomes 0.5.
            joystick.axes[i] = static_cast<float>(axes[i]) / 1000.0f;
        }
    }
    else
    {
        // Only x, y and z return to the centre; the two sliders keep their last positions.
        joystick.axes[0] = joystick.axes[1] = joystick.axes[2] = 0.0f;
    }
    std::size_t count = joystick.events.size();
    // The held timer and last button survive a failed read, but with the buttons cleared IsDown is
    // false, so nothing repeats.
    if (device.GetDeviceData(joystick.events.data(), count) != platform::InputResult::Ok)
    {
        joystick.eventCount = 0;
        device.Acquire();
        joystick.buttons.fill(0);
        return;
    }
    joystick.eventCount = static_cast<std::int32_t>(count);
    for (std::int32_t i = 0; i < joystick.eventCount; ++i)
    {
        const platform::DeviceEvent& e = joystick.events[static_cast<std::size_t>(i)];
        if (e.offset < platform::kJoystickButtonOffset)
        {
            continue; // axes are read from the state
        }
        const auto button = static_cast<std::int32_t>(e.offset - platform::kJoystickButtonOffset);
        // Keeps the index inside the 128-entry button array.
        if (button >= 128)
        {
            continue;
        }
        joystick.buttons[static_cast<std::size_t>(button)] = Pressed(e) ? 1 : 0;
        // The full code is stored, not the button number, so HeldTimer can compare it directly.
        // Button 3 of controller 1 gives 269 + 138 + 3 = 410.
        const std::int32_t code = kFirstJoystickCode + kJoystickCodes * index + button;
        if (Pressed(e))
        {
            if (joystick.heldTime != 0.0f)
            {
                joystick.lastButton = code;
                joystick.heldTime = 0.0f;
            }
        }
        else if (joystick.lastButton == code)
        {
            joystick.lastButton = -1;
        }
    }
}

// Picks the device by the range of the code and counts its matching records of this frame;
// PressCount, WasPressed and WasReleased all rest on it. Negative codes and mouse axis directions
// have no such records and give 0.
int kxInputSystem::CountEvents(int code, bool pressed)
{
    if (code < 0 || (code >= kFirstMouseAxis && code < kFirstJoystickCode))
    {
        return 0;
    }
    int count = 0;
    if (code < kFirstMouseButton)
    {
        for (std::int32_t i = 0; i < keyEventCount; ++i)
        {
            const auto& e = keyEvents[static_cast<std::size_t>(i)];
            if (e.offset == static_cast<std::uint32_t>(code) && Pressed(e) == pressed)
            {
                ++count;
            }
        }
        return count;
    }
    if (code < kFirstMouseAxis)
    {
        const auto offset = platform::kMouseButtonOffset + static_cast<std::uint32_t>(code - kFirstMouseButton);
        for (std::int32_t i = 0; i < mouseEventCount; ++i)
        {
            const auto& e = mouseEvents[static_cast<std::size_t>(i)];
            if (e.offset == offset && Pressed(e) == pressed)
            {
                ++count;
            }
        }
        return count;
    }
    // Undoes the code built in UpdateJoystick: 410 - 269 = 141, which is controller 1, item 3.
    // Items from 128 up are axis and slider directions, which are not counted.
    const int j = (code - kFirstJoystickCode) / kJoystickCodes;
    const int n = (code - kFirstJoystickCode) % kJoystickCodes;
    if (j >= static_cast<int>(joysticks.size()) || n >= 128)
    {
        return 0;
    }
    const kxJoystick& joystick = *joysticks[static_cast<std::size_t>(j)];
    const auto offset = platform::kJoystickButtonOffset + static_cast<std::uint32_t>(n);
    for (std::int32_t i = 0; i < joystick.eventCount; ++i)
    {
        const auto& e = joystick.events[static_cast<std::size_t>(i)];
        if (e.offset == offset && Pressed(e) == pressed)
        {
            ++count;
        }
    }
    return count;
}

bool kxInputSystem::HasEvent(int code, bool pressed)
{
    return CountEvents(code, pressed) > 0;
}

int kxInputSystem::PressCount(int code)
{
    return CountEvents(code, true);
}

bool kxInputSystem::WasReleased(int code)
{
    return HasEvent(code, false);
}

bool kxInputSystem::WasPressed(int code)
{
    return HasEvent(code, true);
}

// Reads the state left after all records of the frame, so a key tapped and released within one
// frame has WasPressed true but IsDown false.
bool kxInputSystem::IsDown(int code)
{
    if (code < 0 || (code >= kFirstMouseAxis && code < kFirstJoystickCode))
    {
        return false;
    }
    if (code < kFirstMouseButton)
    {
        return keyStates[static_cast<std::size_t>(code)] != 0;
    }
    if (code < kFirstMouseAxis)
    {
        return mouseButtons[static_cast<std::size_t>(code - kFirstMouseButton)] != 0;
    }
    const int j = (code - kFirstJoystickCode) / kJoystickCodes;
    const int n = (code - kFirstJoystickCode) % kJoystickCodes;
    return j < static_cast<int>(joysticks.size()) && n < 128 &&
           joysticks[static_cast<std::size_t>(j)]->buttons[static_cast<std::size_t>(n)] != 0;
}

// Returns a pointer rather than a value because WasPressedOrRepeated winds the timer back through
// it.
float* kxInputSystem::HeldTimer(int code)
{
    if (code < 0)
    {
        return nullptr;
    }
    if (code < kFirstMouseButton)
    {
        return code == lastKey ? &keyHeldTime : nullptr;
    }
    if (code < kFirstMouseAxis)
    {
        return code == lastMouseButton ? &mouseHeldTime : nullptr;
    }
    if (code < kFirstJoystickCode)
    {
        return nullptr;
    }
    const auto j = static_cast<std::size_t>((code - kFirstJoystickCode) / kJoystickCodes);
    if (j >= joysticks.size() || joysticks[j]->lastButton != code)
    {
        return nullptr;
    }
    return &joysticks[j]->heldTime;
}

// Works by winding back the held timer of the device. With delay 0.5 and interval 0.1, a hold of
// 0.55 gives false; at 0.73 the excess 0.23 is cut to 0.03, the timer becomes 0.53 and the result
// is true, and the next repeat comes at 0.6. A second call for the same code in that frame
// therefore normally gives false, and WasPressedOrHeld sees the shortened time.
bool kxInputSystem::WasPressedOrRepeated(int code, float delay, float interval)
{
    if (WasPressed(code))
    {
        return true;
    }
    float* held = IsDown(code) ? HeldTimer(code) : nullptr;
    if (held == nullptr || !(*held > 0.0f) || *held < delay)
    {
        return false;
    }
    float diff = *held - delay;
    // A hold of exactly `delay` counts at once; otherwise the first repeat waits for delay +
    // interval.
    if (diff == 0.0f)
    {
        return true;
    }
    if (diff < interval)
    {
        return false;
    }
    // Whole intervals are dropped; an interval of 0 or less would never run out of them.
    diff = interval > 0.0f ? std::fmod(diff, interval) : 0.0f;
    *held = delay + diff;
    return true;
}

// Leaves the timer alone, so once `seconds` is reached it stays true every frame until the release
// or until another control of the device is pressed.
bool kxInputSystem::WasPressedOrHeld(int code, float seconds)
{
    if (WasPressed(code))
    {
        return true;
    }
    const float* held = IsDown(code) ? HeldTimer(code) : nullptr;
    return held != nullptr && *held > 0.0f && *held >= seconds;
}

std::u16string kxInputSystem::GetControlName(int code)
{
    if (code < 0)
    {
        return Text(language, 32768);
    }
    // A key without a name gets the text 32769 followed by its code, so it can still be told
    // apart.
    if (code < kFirstMouseButton)
    {
        const std::string name = platform::KeyName(code);
        if (!name.empty())
        {
            return WideFromNarrow(name.c_str());
        }
        return FormatWide("%s %d", Text(language, 32769).c_str(), code);
    }
    if (code < kFirstMouseAxis)
    {
        // Texts follow the order of the codes: button 255 uses 32770 and button 262 uses 32777.
        // The axis directions continue from 32778.
        return Text(language, 32770 + (code - kFirstMouseButton));
    }
    if (code < kFirstJoystickCode)
    {
        return Text(language, 32778 + (code - kFirstMouseAxis));
    }
    // Controllers and buttons are shown counting from 1: code 410 is controller 2, button 4.
    const int j1 = (code - kFirstJoystickCode) / kJoystickCodes + 1;
    const int n = (code - kFirstJoystickCode) % kJoystickCodes;
    const std::u16string joystickText = Text(language, 32784);
    if (n < 128)
    {
        return FormatWide("%s%d %s %d", joystickText.c_str(), j1, Text(language, 32791).c_str(), n + 1);
    }
    const int text = n < 134 ? 32785 + (n - 128) : 32787 + (n - 134);
    return FormatWide("%s%d %s", joystickText.c_str(), j1, Text(language, text).c_str());
}

// The newest receiver gets the typing until it is removed, then the one before it does. Only the
// pointer is kept, so a receiver must be removed before it is destroyed.
void kxInputSystem::PushTextReceiver(kxTextReceiver* receiver)
{
    receivers.insert(receivers.begin(), receiver);
}

void kxInputSystem::RemoveTextReceiver(kxTextReceiver* receiver)
{
    // Removes the frontmost entry only, so a receiver pushed twice must be removed twice. One that
    // is not in the list is ignored.
    const auto it = std::find(receivers.begin(), receivers.end(), receiver);
    if (it != receivers.end())
    {
        receivers.erase(it);
    }
}

void kxInputSystem::OnChar(char16_t character)
{
    if (receivers.empty())
    {
        return;
    }
    kxTextReceiver& receiver = *receivers.front();
    // Only code 8 is special; every other character, control characters included, is appended.
    // Both paths work at the end of the text, whatever `cursor` says, and the cursor never drops
    // below 0.
    if (character == 8)
    {
        if (!receiver.text.empty())
        {
            receiver.text.pop_back();
            receiver.cursor = std::max(0, receiver.cursor - 1);
        }
        return;
    }
    receiver.text.push_back(character);
    ++receiver.cursor;
}

Vec3 kxInputSystem::GetMouseMotion()
{
    return mouseMotion;
}

IntPoint kxInputSystem::GetCursorPosition()
{
    return cursor;
}

IntPoint kxInputSystem::GetMousePosition()
{
    const IntPoint at = GetCursorPosition();
    const bool picture = pictureSize.x > 0 && pictureSize.y > 0;
    const int width = picture ? pictureSize.x : (window != nullptr ? window->width : 0);
    const int height = picture ? pictureSize.y : (window != nullptr ? window->height : 0);
    // Without a size there is nothing to scale by, and the division below would be by zero.
    if (width <= 0 || height <= 0)
    {
        return at;
    }
    // Multiplied before dividing, in 64 bits, to keep precision without overflow: x 960 in a
    // picture 1920 wide gives 400, and the last pixel, 1919, gives 799.
    return IntPoint{static_cast<std::int32_t>(static_cast<std::int64_t>(at.x) * kLayoutWidth / width),
                    static_cast<std::int32_t>(static_cast<std::int64_t>(at.y) * kLayoutHeight / height)};
}

void kxInputSystem::SetCursorPosition(int x, int y)
{
    // Stored in picture pixels before x and y are converted to window pixels for the warp. It is
    // not clamped here; the next mouse update does that.
    cursor = IntPoint{x, y};
    if (devices)
    {
        if (pictureSize.x > 0 && pictureSize.y > 0)
        {
            platform::PictureToWindow(PictureInClient(), pictureSize.x, pictureSize.y, x, y);
        }
        devices->WarpCursor(x, y);
    }
}

platform::PictureFit kxInputSystem::PictureInClient() const
{
    const int clientWidth = window != nullptr ? window->width : 0;
    const int clientHeight = window != nullptr ? window->height : 0;
    // Without a picture size the whole client area is the picture, so both coordinate systems are
    // the same.
    if (pictureSize.x <= 0 || pictureSize.y <= 0)
    {
        return platform::PictureFit{0, 0, clientWidth, clientHeight};
    }
    return platform::FitPicture(pictureSize.x, pictureSize.y, clientWidth, clientHeight);
}

int kxInputSystem::GetJoystickCount()
{
    return static_cast<int>(joysticks.size());
}

// The result is never null: a bad index, a controller without force feedback or an unreadable file
// gives an object with no effects, whose methods can still be called. It points to the kxJoystick,
// so delete it before Init or the destructor drops the controllers.
kxForceEffect* kxInputSystem::LoadForceFeedback(int index, const std::u16string& path)
{
    const bool valid = index >= 0 && index < static_cast<int>(joysticks.size());
    auto* effect = new kxForceEffect(valid ? joysticks[static_cast<std::size_t>(index)].get() : nullptr);
    platform::ForceDevice* force = valid ? effect->controller->device->Force() : nullptr;
    if (force == nullptr)
    {
        return effect;
    }
    // Effect files are read from the folder tree only.
    kxFileStream file(path);
    std::vector<platform::ForceEffect> loaded;
    if (!file.Exists() || !ReadForceEffects(file, loaded))
    {
        return effect;
    }
    for (const platform::ForceEffect& parameters : loaded)
    {
        // Effects the controller does not support or fails to create are left out, so the result
        // may hold fewer than the file.
        if (!force->Supports(parameters.kind))
        {
            continue;
        }
        const int id = force->Create(parameters);
        if (id >= 0)
        {
            // The parameters are stored with the id because SetStrength and SetGain change this
            // copy and send it whole.
            effect->effects.push_back({id, parameters});
        }
    }
    return effect;
}

bool kxInputSystem::GetJoystickInfo(int index, std::u16string& name, std::uint32_t& productId,
                                    std::uint32_t& instanceId)
{
    // On failure the three outputs are left untouched.
    if (index < 0 || index >= static_cast<int>(joysticks.size()))
    {
        return false;
    }
    const platform::Joystick& device = *joysticks[static_cast<std::size_t>(index)]->device;
    name = platform::Utf16FromUtf8(device.Name());
    // Each 16-byte GUID is reduced to a CRC-32, so equal GUIDs always give equal ids.
    productId = UpdateCrc32(0, device.ProductGuid().data(), 16);
    instanceId = UpdateCrc32(0, device.InstanceGuid().data(), 16);
    return true;
}

Vec3 kxInputSystem::GetJoystickAxes(int index)
{
    if (index < 0 || index >= static_cast<int>(joysticks.size()))
    {
        return Vec3{};
    }
    const auto& axes = joysticks[static_cast<std::size_t>(index)]->axes;
    return Vec3{axes[0], axes[1], axes[2]};
}

float kxInputSystem::GetJoystickSlider(int index, int slider)
{
    if (index < 0 || index >= static_cast<int>(joysticks.size()) || slider < 0 || slider > 1)
    {
        return 0.0f;
    }
    // Sliders follow x, y and z in the array: slider 0 is entry 3, slider 1 is entry 4.
    return joysticks[static_cast<std::size_t>(index)]->axes[3 + static_cast<std::size_t>(slider)];
}
