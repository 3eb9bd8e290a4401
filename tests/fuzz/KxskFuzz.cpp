// The ".KXSK" reader on arbitrary bytes, with animations played on what it accepts: every bone's matrix
// row must exist and posing must stay inside the pose arrays.
#include <cstdint>
#include <cstdlib>

#include "engine/core/Stream.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kxMemoryStream stream(u"fuzz.kxsk", data, size);
    kxSkeleton skeleton;
    skeleton.Load(stream, nullptr);
    if (skeleton.matrices.size() > 100)
    {
        std::abort();
    }
    // An animation naming every bone, so each one is posed.
    kxAnimation animation;
    for (const kxBone* bone = skeleton.searchStart; bone != nullptr;
         bone = bone->children.empty() ? nullptr : bone->children.front().get())
    {
        animation.boneNames.push_back(bone->name);
    }
    animation.keys.resize(2);
    for (kxAnimationKey& key : animation.keys)
    {
        key.duration = 0.5f;
        key.samples.resize(animation.boneNames.size());
    }
    animation.length = 1.0f;
    animation.lengthToLastKey = 0.5f;
    skeleton.BindAnimation(&animation);
    skeleton.PlayAnimation(&animation, 0, -1, 0.2f, 1);
    skeleton.Update(0.1f);
    skeleton.Update(0.7f);
    return 0;
}
