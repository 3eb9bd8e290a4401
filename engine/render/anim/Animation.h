#pragma once
// kxAnimation: a bone animation read from a ".KXA" file, per key a duration and a position and rotation
// for every animated bone. Skeletons bind animations to their bones by name and play them (Skeleton.h).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"

class kxStream;

struct kxBoneSample
{
    Vec3 position;
    Quaternion rotation = IdentityQuaternion;
};

struct kxAnimationKey
{
    // Seconds from this key to the next.
    float duration = 0.0f;
    // One per animated bone.
    std::vector<kxBoneSample> samples;
};

// Both stored layouts start with this value; the unversioned one right after the tag.
constexpr std::int32_t kAnimationVersion = 0x100000;

class kxAnimation
{
public:
    kxAnimation() = default;
    // Load(name, logMissing).
    kxAnimation(const std::u16string& name, bool logMissing);

    // The name's last four characters are replaced by ".KXA". A missing, short or foreign file leaves the
    // animation empty (lengths 0.00001); with `logMissing` a missing or short file is logged.
    kxAnimation& Load(const std::u16string& name, bool logMissing);
    // Reads from an open stream; `name` is the one logged.
    kxAnimation& Load(kxStream& stream, const std::u16string& name, bool logMissing);
    // To the last key: the sum of the durations of all keys but the last.
    float GetLength(bool toLastKey) const { return toLastKey ? lengthToLastKey : length; }
    // The sample index of a bone; -1 when no bone has the name (letter case counts).
    std::int32_t FindBone(const std::u16string& name) const;
    // Bone b between key k and the next (key 0 after the last with wrap, else the last again), at `time`
    // into key k.
    void SampleBone(std::int32_t bone, std::int32_t key, float time, Vec3& position, Quaternion& rotation,
                    bool wrap) const;
    void Clear();

    std::vector<std::u16string> boneNames;
    float length = 0.00001f;
    float lengthToLastKey = 0.00001f;
    std::vector<kxAnimationKey> keys;

private:
    bool ReadUnversioned(kxStream& stream);
    bool ReadVersioned(kxStream& stream);
    bool ReadNames(kxStream& stream, std::int32_t trailingBytes);
};
