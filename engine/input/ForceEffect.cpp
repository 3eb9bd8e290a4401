/*
 * Loads force-feedback effects from a stream and drives them on one controller. ReadForceEffects
 * fills a list of parameter sets; kxForceEffect keeps each set beside its device id, edits it in
 * memory and sends it to the device at once or on the next Start. The controller is only borrowed
 * and must outlive the effect object, whose destructor still reaches the device through it.
 */
#include "engine/input/ForceEffect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/input/InputSystem.h"

namespace
{
constexpr std::int32_t kRecordBytes = 13 * 4;

// The limits are tested before the cast, so a huge value cannot overflow the integer, and the
// negated test also sends NaN to `low`. With limits 0 and 10000, 0.25 gives 2500 and 10.0 gives
// 10000.
std::int32_t Scaled(float value, std::int32_t low, std::int32_t high)
{
    const float v = value * 10000.0f;
    if (!(v >= static_cast<float>(low)))
    {
        return low;
    }
    return v > static_cast<float>(high) ? high : static_cast<std::int32_t>(v);
}
} // namespace

bool ReadForceEffects(kxStream& stream, std::vector<platform::ForceEffect>& effects)
{
    effects.clear();
    std::uint8_t magic[4] = {};
    stream.ReadBytes(magic, 4);
    const std::int32_t version = stream.ReadInt32();
    const std::int32_t count = stream.ReadInt32();
    // Dividing the bytes left by the record size rejects a cut-short file before any effect is
    // read: 120 bytes hold 2 records, so a count of 3 fails and the list stays empty.
    if (stream.Failed() || magic[0] != 'V' || magic[1] != 'R' || magic[2] != 'F' || magic[3] != 'F' ||
        version != kForceEffectFileVersion || count < 0 || count > kMaxForceEffects ||
        count > stream.Remaining() / kRecordBytes)
    {
        LogMessage(gLog, "ENGINE: %s is not a force-feedback effect file", stream.Path().c_str());
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i)
    {
        platform::ForceEffect e;
        const std::int32_t kind = stream.ReadInt32();
        // Clamped so that the cast gives a known kind; the raw number decides below whether the
        // record is kept. The rest of the record is read either way, which keeps the next one
        // aligned.
        e.kind = static_cast<platform::ForceKind>(std::clamp(kind, 0, 10));
        e.duration = stream.ReadInt32();
        e.startDelay = stream.ReadInt32();
        e.gain = stream.ReadInt32();
        e.direction = stream.ReadInt32();
        e.attackLevel = stream.ReadInt32();
        e.attackTime = stream.ReadInt32();
        e.fadeLevel = stream.ReadInt32();
        e.fadeTime = stream.ReadInt32();
        for (std::int32_t& value : e.parameters)
        {
            value = stream.ReadInt32();
        }
        // An unknown kind is skipped: no controller could make it.
        if (kind >= 0 && kind <= 10)
        {
            effects.push_back(e);
        }
    }
    return true;
}

kxForceEffect::kxForceEffect(kxJoystick* joystick) : controller(joystick)
{
}

kxForceEffect::~kxForceEffect()
{
    if (platform::ForceDevice* device = Device())
    {
        for (const Effect& effect : effects)
        {
            device->Stop(effect.id);
            device->Destroy(effect.id);
        }
    }
}

platform::ForceDevice* kxForceEffect::Device()
{
    return controller != nullptr && controller->device ? controller->device->Force() : nullptr;
}

void kxForceEffect::Start()
{
    platform::ForceDevice* device = Device();
    // Without a device `started` stays false, so a later Stop does nothing.
    if (device == nullptr || started)
    {
        return;
    }
    started = true;
    for (const Effect& effect : effects)
    {
        // Changes made without applying them reach the controller here.
        device->Update(effect.id, effect.parameters);
        device->Start(effect.id, -1);
    }
}

void kxForceEffect::Stop()
{
    if (!started)
    {
        return;
    }
    started = false;
    if (platform::ForceDevice* device = Device())
    {
        for (const Effect& effect : effects)
        {
            device->Stop(effect.id);
        }
    }
}

void kxForceEffect::SetStrength(float value, bool apply)
{
    // Kept as given, before scaling and clamping.
    lastStrength = value;
    platform::ForceDevice* device = Device();
    for (Effect& effect : effects)
    {
        effect.parameters.parameters[0] = Scaled(value, -10000, 10000);
        if (apply && device != nullptr)
        {
            device->Update(effect.id, effect.parameters);
        }
    }
}

void kxForceEffect::SetGain(float value, bool apply)
{
    lastGain = value;
    platform::ForceDevice* device = Device();
    for (Effect& effect : effects)
    {
        // Gain has no negative range: -0.5 becomes 0, where SetStrength would store -5000.
        effect.parameters.gain = Scaled(value, 0, 10000);
        if (apply && device != nullptr)
        {
            device->Update(effect.id, effect.parameters);
        }
    }
}
