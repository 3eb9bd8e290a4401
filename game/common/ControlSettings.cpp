/*
 * Turns an integer input code into a strength by finding the range it falls in: pressed keys and
 * buttons give 1, while mouse and controller axes give the size of one half of their travel.
 * GetControlValue does the sorting, and IsControlActive puts a threshold on its result.
 * WasControlPressed bypasses both and asks the input system directly.
 */
#include "game/common/ControlSettings.h"

#include <algorithm>

#include "engine/input/InputSystem.h"

std::array<kxOptionValue<kxKeyBinding>, kActionCount> KeyBindings;

// The index is the action number; -1 leaves the second slot unbound.
const std::array<kxBindingPair, kActionCount> kKeyboardBindings{{{200, -1},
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

namespace
{

constexpr std::int32_t kMouseAxisFirst = kFirstMouseAxis;
constexpr std::int32_t kControllerFirst = kFirstJoystickCode;
constexpr std::int32_t kControllerCodes = kJoystickCodes;
constexpr std::int32_t kMainAxisFirst = 128;
constexpr std::int32_t kFurtherAxisFirst = 134;

float Component(const Vec3& v, std::int32_t axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Odd codes read the positive half of an axis, even ones the negative half.
float HalfAxis(float v, std::int32_t n)
{
    if (n % 2 != 0)
    {
        return v > 0.0f ? v : 0.0f;
    }
    return v < 0.0f ? -v : 0.0f;
}

} // namespace

float GetControlValue(kxInputSystem* input, std::int32_t code)
{
    if (code < 0 || input == nullptr)
    {
        return 0.0f;
    }
    // Asked before the ranges are sorted out, so one test serves keys, mouse buttons and
    // controller buttons alike.
    if (input->IsDown(code))
    {
        return 1.0f;
    }
    if (code < kMouseAxisFirst)
    {
        return 0.0f;
    }
    if (code < kControllerFirst)
    {
        const std::int32_t n = code - kMouseAxisFirst;
        // Motion of -5 along x scales to -0.5, so code 263 (n = 0) reads 0.5 and code 264 (n = 1)
        // reads 0. Motion of 10 or more reaches the full 1.
        const float v = std::clamp(Component(input->GetMouseMotion(), n / 2) * 0.1f, -1.0f, 1.0f);
        return HalfAxis(v, n);
    }
    // Code 536 is 267 past the first controller code: 267 / 138 gives controller 1 and the
    // remainder is control 129, the positive half of its x axis.
    const std::int32_t d = (code - kControllerFirst) / kControllerCodes;
    const std::int32_t n = (code - kControllerFirst) % kControllerCodes;
    if (d >= input->GetJoystickCount())
    {
        return 0.0f;
    }
    if (n >= kMainAxisFirst && n < kFurtherAxisFirst)
    {
        // Both axis ranges start at an even number, so n itself has the parity HalfAxis needs.
        return HalfAxis(Component(input->GetJoystickAxes(d), (n - kMainAxisFirst) / 2), n);
    }
    if (n >= kFurtherAxisFirst)
    {
        return HalfAxis(input->GetJoystickSlider(d, (n - kFurtherAxisFirst) / 2), n);
    }
    return 0.0f;
}

bool IsControlActive(kxInputSystem* input, std::int32_t code)
{
    return GetControlValue(input, code) >= 0.05f;
}

bool WasControlPressed(kxInputSystem* input, std::int32_t code)
{
    return code >= 0 && input != nullptr && input->WasPressed(code);
}
