/*
 * Two nodes put time between being triggered and firing. The trigger handler merely arms the key
 * node or sets the countdown; a later input or update message fires the links, with the node's own
 * handle as subject instead of the one received. A disabled node ignores triggers, but one already
 * armed or counting still fires.
 */
#include "game/mission/logic/KeyTimeTriggers.h"

#include <cmath>
#include <limits>

#include "engine/core/EntityManager.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/runtime/Engine.h"
#include "game/mission/core/Dump.h"

namespace
{

// A countdown of 0 still waits for the next world step.
constexpr float kShortestCountdown = 1e-9f;

// Toward zero; NaN counts as 0 and values beyond the int32 range stop at its ends (durations come from
// files).
std::int32_t Truncate(float value)
{
    if (!(value == value))
    {
        return 0;
    }
    // A double holds both int32 ends exactly, where a float would round 2147483647 up to
    // 2147483648.
    const double t = std::trunc(static_cast<double>(value));
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(t);
}

// Load takes the mode as the file gives it; a mode outside these three passes no key, so such a
// node never fires.
bool KeyTest(kxInputSystem& input, std::int32_t mode, int code)
{
    switch (mode)
    {
    case kxKeyTrigger::kPressed:
        return input.WasPressed(code);
    case kxKeyTrigger::kReleased:
        return input.WasReleased(code);
    case kxKeyTrigger::kHeld:
        return input.IsDown(code);
    default:
        return false;
    }
}

} // namespace

std::u16string FormatMinutesSeconds(float seconds)
{
    if (seconds < 0.0f)
    {
        seconds = 0.0f;
    }
    // Fractions are cut off, not rounded: 125.9 gives 2 minutes and 5 seconds, shown as "2:05",
    // and 59.9 gives "0:59".
    const std::int32_t minutes = Truncate(seconds * 0.016666668f);
    const std::int32_t secs = Truncate(seconds - static_cast<float>(minutes) * 60.0f);
    return FormatWide(secs < 10 ? "%d:0%d" : "%d:%d", minutes, secs);
}

void kxKeyTrigger::OnUserInput()
{
    kxInputSystem* input = gEngine != nullptr ? gEngine->input : nullptr;
    if (armed == 0 || input == nullptr)
    {
        return;
    }
    // The first key in list order that passes ends the scan, so several keys pressed together fire
    // the links once.
    for (const std::int32_t key : keys)
    {
        if (KeyTest(*input, mode, key))
        {
            // A linked node may destroy this one; it is disarmed before it goes.
            kxEntityManager* manager = owner;
            if (manager != nullptr)
            {
                manager->BeginDispatch();
            }
            FireOwnLinks(false);
            // Cleared after the firing, so a link that triggers this node back meanwhile does not
            // leave it armed.
            armed = 0;
            if (manager != nullptr)
            {
                manager->EndDispatch();
            }
            return;
        }
    }
}

void kxKeyTrigger::OnReset()
{
    armed = 0;
}

void kxKeyTrigger::OnTrigger(const std::int32_t*)
{
    if (enabled != 0)
    {
        armed = 1;
    }
}

void kxKeyTrigger::Save(kxDumpWriter* writer)
{
    writer->WriteInt32(mode);
    writer->WriteInt32(static_cast<std::int32_t>(keys.size()));
    for (const std::int32_t key : keys)
    {
        writer->WriteInt32(key);
    }
    kxTrigger::Save(writer);
}

void kxKeyTrigger::Load(kxDumpReader* reader)
{
    mode = reader->ReadInt32();
    const std::int32_t count = reader->ReadInt32();
    // The default keys go even when the count is refused; the list is then empty and no key can
    // fire the node.
    keys.clear();
    if (reader->CountFits(count, 4))
    {
        keys.resize(static_cast<std::size_t>(count));
        for (std::int32_t& key : keys)
        {
            key = reader->ReadInt32();
        }
    }
    kxTrigger::Load(reader);
}

void kxTimeTrigger::OnReset()
{
    // Cancels a running countdown without firing the links.
    remaining = 0.0f;
}

void kxTimeTrigger::OnUpdate(const float* dt)
{
    if (!(remaining > 0.0f))
    {
        return;
    }
    remaining -= *dt;
    if (remaining <= 0.0f)
    {
        // Zeroed before the links fire: one that triggers this node back starts a new countdown,
        // which clearing afterwards would wipe out. The overshoot is dropped, so 0.05 left and a
        // step of 0.1 end at 0, not at -0.05.
        remaining = 0.0f;
        FireOwnLinks(false);
    }
}

void kxTimeTrigger::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    RelayTrigger(id, *subject);
    // The comparison is false for NaN as well, so zero, negative and NaN durations all take the
    // shortest countdown. A trigger during a countdown starts it again from the full duration.
    remaining = duration > kShortestCountdown ? duration : kShortestCountdown;
}

void kxTimeTrigger::OnText(kxTriggerTextPayload* payload)
{
    const float elapsed = duration - remaining;
    // The duration picks the format, not the value shown: with 90 seconds in all and 5 left, mode
    // 1 gives "0:05" and mode 2 "1:25/1:30". A duration of exactly 60 still shows tenths.
    const bool minutes = duration > 60.0f;
    switch (payload->mode)
    {
    case 0:
        payload->text = minutes ? FormatMinutesSeconds(elapsed) : FormatWide("%.1f", static_cast<double>(elapsed));
        break;
    case 1:
        payload->text =
            minutes ? FormatMinutesSeconds(remaining) : FormatWide("%.1f", static_cast<double>(remaining));
        break;
    case 2:
        payload->text = minutes ? FormatWide("%s/%s", FormatMinutesSeconds(elapsed).c_str(),
                                             FormatMinutesSeconds(duration).c_str())
                                : FormatWide("%.1f/%.1f", static_cast<double>(elapsed), static_cast<double>(duration));
        break;
    default:
        break;
    }
}

void kxTimeTrigger::Save(kxDumpWriter* writer)
{
    // A countdown in progress is not stored, just its length.
    writer->WriteFloat(duration);
    kxTrigger::Save(writer);
}

void kxTimeTrigger::Load(kxDumpReader* reader)
{
    duration = reader->ReadFloat();
    kxTrigger::Load(reader);
}
