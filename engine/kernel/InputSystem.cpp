/*
 * Keeps a stack of text receivers and edits the front one as characters arrive. Pushing a receiver
 * gives it the typing, and removing it returns the typing to the one pushed before. The list holds
 * bare pointers it does not own, so a receiver has to be removed before it is destroyed.
 */
#include "engine/kernel/InputSystem.h"

#include <algorithm>

#include "engine/kernel/Log.h"

void kxInputSystem::PushTextReceiver(kxTextReceiver* receiver)
{
    receivers.insert(receivers.begin(), receiver);
}

void kxInputSystem::RemoveTextReceiver(kxTextReceiver* receiver)
{
    const auto it = std::find(receivers.begin(), receivers.end(), receiver);
    // One entry goes per call, so a receiver pushed twice stays listed once; an unlisted one is
    // ignored.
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
    kxTextReceiver& front = *receivers.front();
    if (character == 8)
    {
        // Backspace on an empty text is still consumed and never lands in the text as a character.
        if (!front.text.empty())
        {
            front.text.pop_back();
            front.cursor = std::max(front.cursor - 1, 0);
        }
        return;
    }
    front.text.push_back(character);
    ++front.cursor;
}

namespace
{

// Stand-in: no device is read.
class kxStandInInput final : public kxInputSystem
{
public:
    void Init(kxWindow*, bool) override { LogMessage(gLog, "kxInputSystem: stand-in, no input device is read"); }
    void Update(float) override {}
    bool WasPressed(int) override { return false; }
};

} // namespace

kxInputSystem* kxInputSystem::Create()
{
    return new kxStandInInput();
}

bool kxInputSystem::IsDown(int)
{
    return false;
}

bool kxInputSystem::WasPressedOrRepeated(int code, float, float)
{
    return WasPressed(code);
}

Vec3 kxInputSystem::GetMouseMotion()
{
    return Vec3{};
}
