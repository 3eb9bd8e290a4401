#pragma once
// The game's 14 actions and the controls bound to them. The binding records hold the bindings of the
// selected controller entry (the Controls panel edits them); each input device the machine has or once had
// keeps an entry of its own in the settings. The drivers read an action's value through GetControlValue.
//
// Input codes: 0-254 keys, 255-262 mouse buttons, 263-268 mouse axes (263/264 x, 265/266 y, 267/268 the
// third axis; the second of each pair the positive direction), and for game controller d, control n:
// 269 + 138 d + n, n 0-127 buttons and 128-137 five axes with two directions each. -1 is unbound.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/runtime/menu/MenuItems.h"
#include "game/common/OptionValues.h"

class kxInputSystem;

constexpr std::size_t kActionCount = 14;
// A controller entry's option byte: the car steers straight to the stick's angle.
constexpr std::uint8_t kDirectSteeringOption = 1;

struct kxBindingPair
{
    std::int32_t primary = -1;
    std::int32_t secondary = -1;

    bool operator==(const kxBindingPair&) const = default;
};

// One input device's bindings and settings.
struct kxControllerEntry
{
    // The product identifier the input system reports for a controller; -1 for the keyboard entry.
    std::int32_t productId = -1;
    // In action order; at least kActionCount pairs.
    std::vector<kxBindingPair> bindings;
    // The Controls panel's on/off choice (bit 0: direct steering) and slider (force-feedback strength).
    std::uint8_t option = 0;
    float setting = 0.0f;
    // 1 for a game controller: the choice and the slider apply. Not stored.
    std::uint8_t gameController = 1;
    // 0 the keyboard, d + 1 game controller d, -1 while the device is not present. Not stored.
    std::int32_t device = -1;
};

// The binding records of actions 0 to 13, shown by the Controls panel's key-binding items.
extern std::array<kxOptionValue<kxKeyBinding>, kActionCount> KeyBindings;

// The keyboard entry's bindings of a new settings file: up, down, left, right, Space and left Alt, left
// and right Ctrl, A, Z, H, L, C, B, R, K.
extern const std::array<kxBindingPair, kActionCount> kKeyboardBindings;

// The value of an input code, 0 to 1 for keys, buttons and mouse axes (controller axes are not scaled);
// 0 for -1, an unknown code or without an input system.
float GetControlValue(kxInputSystem* input, std::int32_t code);
// GetControlValue >= 0.05.
bool IsControlActive(kxInputSystem* input, std::int32_t code);
// False for -1; else the input system's pressed-this-frame test.
bool WasControlPressed(kxInputSystem* input, std::int32_t code);
