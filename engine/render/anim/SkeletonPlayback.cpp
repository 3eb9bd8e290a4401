// Playing animations on a skeleton: key stepping, fades, dropping superseded playbacks, posing each
// playback's bones, root motion and the blend into the bone matrices.
#include <algorithm>

#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"

namespace
{
float Weight01(float weight)
{
    return Clamp(weight, 0.0f, 1.0f);
}

// Matches by address. The skeleton's list owns the binding and a playback keeps a bare pointer, so
// the binding must outlive its playbacks.
kxAnimationBinding* FindBinding(const std::vector<std::unique_ptr<kxAnimationBinding>>& bindings,
                                const kxAnimation* animation)
{
    for (const auto& binding : bindings)
    {
        if (binding->animation == animation)
        {
            return binding.get();
        }
    }
    return nullptr;
}

// Steps the playback's key while its key time covers the key's duration; wraps or holds at the last key.
void StepKeys(kxPlayback& playback, const kxAnimation& animation)
{
    const auto lastKey = static_cast<std::int32_t>(animation.keys.size()) - 1;
    // Without time before the last key, stepping would never leave the loop.
    if (lastKey < 1 || playback.loopsLeft == 0 || !(animation.lengthToLastKey > 0.0f))
    {
        return;
    }
    // Reaching the last key ends the loop; its own duration is not waited out. With three keys,
    // the first two 0.5 long, a key time of 1.2 becomes 0.7 at key 1, then 0.2 at key 2, which
    // wraps to key 0 with 0.2 left over.
    while (playback.keyTime >= animation.keys[static_cast<std::size_t>(playback.key)].duration)
    {
        playback.keyTime -= animation.keys[static_cast<std::size_t>(playback.key)].duration;
        ++playback.key;
        if (playback.key < lastKey)
        {
            continue;
        }
        // -1 loops without end. Any other count drops by one per finished loop, and at zero the
        // playback stays on the last key.
        if (playback.loopsLeft != -1 && --playback.loopsLeft == 0)
        {
            return;
        }
        playback.loopsDone += 1.0f;
        playback.key = 0;
        playback.loopTime = 0.0f;
    }
}

// Derives the blend weight from the time left in a fade. A looping playback takes the fade-in
// branch on each call; a one-shot goes from fade-in through full weight to fade-out. A frozen one
// keeps the weight it had.
void UpdateWeight(kxPlayback& playback, float length, float dt)
{
    if (playback.frozen)
    {
        return;
    }
    if (!playback.oneShot || playback.fadeInLeft > 0.0f)
    {
        playback.fadeInLeft = std::max(playback.fadeInLeft - dt, 0.0f);
        // A fade-in of 0.5 with 0.4 left gives 0.2. A zero fade time is answered with full weight,
        // since the division would be 0 by 0.
        playback.weight = playback.fadeInTime == 0.0f ? 1.0f : 1.0f - playback.fadeInLeft / playback.fadeInTime;
    }
    else if (length - playback.loopTime < playback.fadeOutTime)
    {
        // Reached once less than the fade-out time remains: for a length of 2 and a fade of 0.5,
        // when the loop time passes 1.5.
        playback.fadeOutLeft = std::max(playback.fadeOutLeft - dt, 0.0f);
        playback.weight = playback.fadeOutTime == 0.0f ? 1.0f : playback.fadeOutLeft / playback.fadeOutTime;
    }
    else
    {
        playback.weight = 1.0f;
    }
}
} // namespace

void kxSkeleton::AddPlayback(kxAnimationBinding* binding, std::int32_t loops, float fadeIn, float speed)
{
    kxPlayback& playback = playbacks.emplace_back();
    playback.binding = binding;
    playback.loopsLeft = loops;
    playback.fadeInLeft = fadeIn;
    playback.fadeInTime = fadeIn;
    playback.speed = speed;
    playback.poses.resize(static_cast<std::size_t>(boneCount));
    for (kxPose& pose : playback.poses)
    {
        pose.matrix.Identity();
    }
}

void kxSkeleton::PlayAnimation(kxAnimation* animation, float start, std::int32_t loops, float fadeIn, float speed)
{
    kxAnimationBinding* binding = FindBinding(bindings, animation);
    if (binding == nullptr)
    {
        return;
    }
    AddPlayback(binding, loops, fadeIn, speed);
    kxPlayback& playback = playbacks.back();
    playback.loopTime = start;
    playback.keyTime = start;
    // The reference bone's travel over one loop, and where it starts.
    const auto found = std::find(binding->boneMap.begin(), binding->boneMap.end(), searchStart);
    if (searchStart != nullptr && found != binding->boneMap.end() && !animation->keys.empty())
    {
        const auto sample = static_cast<std::size_t>(found - binding->boneMap.begin());
        playback.rootTravel =
            animation->keys.back().samples[sample].position - animation->keys.front().samples[sample].position;
        Quaternion ignored;
        animation->SampleBone(static_cast<std::int32_t>(sample), 0, 0.0f, playback.rootReference, ignored, false);
    }
}

void kxSkeleton::PlayAnimationOnce(kxAnimation* animation, float fadeIn, float fadeOut, float speed)
{
    kxAnimationBinding* binding = FindBinding(bindings, animation);
    if (binding == nullptr)
    {
        return;
    }
    // With a single loop StepKeys does not reset the loop time at the end, so UpdateWeight can
    // carry the fade-out through.
    AddPlayback(binding, 1, fadeIn, speed);
    kxPlayback& playback = playbacks.back();
    playback.oneShot = true;
    playback.fadeOutLeft = fadeOut;
    playback.fadeOutTime = fadeOut;
}

void kxSkeleton::Update(float dt)
{
    for (kxPlayback& playback : playbacks)
    {
        const kxAnimation& animation = *playback.binding->animation;
        StepKeys(playback, animation);
        playback.loopTime += dt * playback.speed;
        playback.keyTime += dt * playback.speed;
        UpdateWeight(playback, animation.length, dt);
    }

    // A fully faded-in looping playback hides every older one.
    for (std::size_t i = playbacks.size(); i-- > 1;)
    {
        const kxPlayback& playback = playbacks[i];
        // The search runs from the newest down. With four playbacks and a match at index 2, 0 and
        // 1 are dropped and 3 still blends on top. One-shots don't qualify, as their weight falls
        // again.
        if (!playback.frozen && !playback.oneShot && playback.fadeInLeft <= 0.0f)
        {
            playbacks.erase(playbacks.begin(), playbacks.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (playbacks.empty())
    {
        // With nothing playing, the root motion and bone matrices keep their last values.
        return;
    }

    // Rebuilt from each playback's distance to its reference, so several updates without a
    // TakeRootMotion between them report the whole travel since the last take.
    rootMotion = Vec3{};
    for (kxPlayback& playback : playbacks)
    {
        for (const auto& root : roots)
        {
            PoseBone(playback, *root, nullptr, true);
        }
        rootMotion += (playback.rootPosition - playback.rootReference) * Weight01(playback.weight);
    }

    // The oldest playback is the base; each later one pulls towards its pose by its weight.
    for (const kxBone* bone : allBones)
    {
        const auto i = static_cast<std::size_t>(bone->index);
        // The base's own weight is not applied here, so a lone playback that is still fading in
        // shows its full pose.
        Vec3 position = playbacks.front().poses[i].position;
        Quaternion orientation = playbacks.front().poses[i].orientation;
        for (std::size_t p = 1; p < playbacks.size(); ++p)
        {
            const float w = Weight01(playbacks[p].weight);
            position = LerpVec3(position, playbacks[p].poses[i].position, w);
            orientation = orientation.Slerp(playbacks[p].poses[i].orientation, w);
        }
        FinalMatrix(*bone, position, orientation);
    }
}

// Poses one bone and recurses into its children. The bone's matrix must be complete before the
// recursion, because each child multiplies its local matrix by it.
void kxSkeleton::PoseBone(kxPlayback& playback, const kxBone& bone, const Matrix4* parent, bool root)
{
    const kxAnimation& animation = *playback.binding->animation;
    const std::int32_t sample = playback.binding->sampleOfBone[static_cast<std::size_t>(bone.index)];
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
    if (sample >= 0)
    {
        animation.SampleBone(sample, playback.key, playback.keyTime, position, rotation, playback.loopsLeft != 0);
    }
    const bool rootMotionBone = root && rootMotionMode;
    if (rootMotionBone)
    {
        // The root's travel goes to root motion; the figure is drawn where its owner places it.
        if (sample >= 0)
        {
            Quaternion ignored;
            animation.SampleBone(sample, playback.key, playback.keyTime, playback.rootPosition, ignored, false);
        }
        // Cleared after the sampling above, so the bone keeps its animated rotation but loses its
        // travel.
        position = Vec3{};
    }
    kxPose& pose = playback.poses[static_cast<std::size_t>(bone.index)];
    Matrix4 local;
    local.Identity();
    local.SetRotationTranslation(rotation, position);
    pose.matrix = parent != nullptr ? local.Multiply(*parent) : local;
    pose.position = bone.restPoint.TransformCoord(pose.matrix);
    pose.orientation.SetFromMatrix(bone.restFrame.Multiply(pose.matrix));
    if (rootMotionBone)
    {
        // Adds the travel of finished loops so the position runs on across a wrap: with a travel
        // of 2 along z, three loops done and a sampled z of 0.5, it reads 6.5.
        playback.rootPosition += playback.rootTravel * playback.loopsDone;
    }
    for (const auto& child : bone.children)
    {
        PoseBone(playback, *child, &pose.matrix, false);
    }
}

// Hands out the horizontal motion and moves the references to the current positions, so the next
// Update measures from here. rootMotion itself keeps its value until Update rebuilds it.
Vec3 kxSkeleton::TakeRootMotion()
{
    for (kxPlayback& playback : playbacks)
    {
        playback.rootReference = playback.rootPosition;
    }
    return Vec3{rootMotion.x, 0.0f, rootMotion.z};
}

kxAnimation* kxSkeleton::GetLastAnimation() const
{
    return playbacks.empty() ? nullptr : playbacks.back().binding->animation;
}

float kxSkeleton::GetLastAnimationTime() const
{
    return playbacks.empty() ? 0.0f : playbacks.back().loopTime;
}
