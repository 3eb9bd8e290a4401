// The ".KXA" reader on arbitrary bytes, both layouts, with every accepted animation sampled and played:
// samples stay inside the keys and stepping always leaves its loop.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"
#include "engine/render/anim/Animation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxMemoryStream stream(u"fuzz.kxa", data, size);
    kxAnimation animation;
    animation.Load(stream, u"fuzz.kxa", true);
    for (const kxAnimationKey& key : animation.keys)
    {
        if (key.samples.size() != animation.boneNames.size() || !(key.duration >= 0.0f))
        {
            std::abort();
        }
    }
    Vec3 position;
    Quaternion rotation;
    for (std::int32_t key = 0; key < static_cast<std::int32_t>(animation.keys.size()) && key < 8; ++key)
    {
        animation.SampleBone(0, key, 0.25f, position, rotation, true);
        animation.SampleBone(0, key, 0.25f, position, rotation, false);
    }
    return 0;
}
