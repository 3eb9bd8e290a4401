#pragma once
// The player's control settings: the 14 action bindings of the selected controller entry, its option byte
// (bit 0: direct steering), its force-feedback strength and the controller's device number. This is a
// stand-in holding the keyboard entry's defaults until the front end's controls panel fills it; it sits
// with the settings store so that the drivers below the front end can read it.
#include <array>
#include <cstdint>

class kxInputSystem;

struct kxKeyBinding
{
    std::int32_t primary = -1;
    std::int32_t secondary = -1;
};

struct kxControlSettings
{
    static constexpr std::size_t kActionCount = 14;
    // Option byte bit 0.
    static constexpr std::uint8_t kDirectSteering = 1;

    // Up, Down, Left, Right, Space/left Alt, left/right Ctrl, A, Z, H, L, C, B, R, K.
    std::array<kxKeyBinding, kActionCount> bindings{{{200, -1},
                                                     {208, -1},
                                                     {203, -1},
                                                     {205, -1},
                                                     {57, 56},
                                                     {29, 157},
                                                     {30, -1},
                                                     {44, -1},
                                                     {35, -1},
                                                     {38, -1},
                                                     {46, -1},
                                                     {48, -1},
                                                     {19, -1},
                                                     {37, -1}}};
    std::uint8_t option = 0;
    float forceFeedback = 0.0f;
    // 0 the keyboard, d + 1 controller d.
    std::int32_t joystick = 0;
};

extern kxControlSettings ControlSettings;

// The value of an input code, 0 to 1 for keys, buttons and mouse axes (controller axes are not scaled);
// 0 for -1, an unknown code or without an input system.
float GetControlValue(kxInputSystem* input, std::int32_t code);
bool IsControlActive(kxInputSystem* input, std::int32_t code);
bool WasControlPressed(kxInputSystem* input, std::int32_t code);
