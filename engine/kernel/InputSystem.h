#pragma once
// Keyboard, mouse and controllers. This is a stand-in that reads no device: nothing is ever pressed, but
// typed characters reach the front text receiver as they should. The real input system replaces this
// header and its source.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kernel/Maths.h"

class kxWindow;

// A text field that takes typed characters.
struct kxTextReceiver
{
    std::u16string text;
    std::int32_t cursor = 0;
};

// Keyboard codes the engine itself reads.
constexpr int kKeyEscape = 1;
constexpr int kKeyGrave = 41;
constexpr int kKeySysRq = 183;

class kxInputSystem
{
public:
    static kxInputSystem* Create();
    virtual ~kxInputSystem() = default;

    virtual void Init(kxWindow* window, bool exclusiveMouse) = 0;
    virtual void Update(float dt) = 0;
    virtual bool WasPressed(int code) = 0;
    virtual bool IsDown(int code);
    // True in the frame of the press, then once the code has been held `delay` seconds, and every
    // `interval` seconds after delay + interval.
    virtual bool WasPressedOrRepeated(int code, float delay, float interval);
    // x, y and wheel of this frame.
    virtual Vec3 GetMouseMotion();
    virtual void PushTextReceiver(kxTextReceiver* receiver);
    virtual void RemoveTextReceiver(kxTextReceiver* receiver);

    // Backspace (8) removes the last character of the front receiver; anything else is appended.
    void OnChar(char16_t character);

    std::vector<kxTextReceiver*> receivers; // front first
};
