/*
 * Reads a bone animation from a stream in either of two layouts and answers name lookups and
 * interpolated samples from it. Loading starts from the empty state and returns to it on a failed
 * read, so the lookups work on a whole animation or on none. Bone names and samples run in
 * parallel: the index FindBone returns selects the same bone's sample in every key, and SampleBone
 * blends that sample with the one in the following key.
 */
#include "engine/render/anim/Animation.h"

#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/StreamValues.h"

namespace
{
// Equal to the header's initial values, so a failed load reports the same lengths as a fresh
// object.
constexpr float kEmptyLength = 0.00001f;

// A duration stepping can advance by: negative or not finite ones would never let a playback leave its key.
bool ValidDuration(float duration)
{
    return std::isfinite(duration) && duration >= 0.0f;
}
} // namespace

kxAnimation::kxAnimation(const std::u16string& name, bool logMissing)
{
    Load(name, logMissing);
}

void kxAnimation::Clear()
{
    boneNames.clear();
    keys.clear();
}

kxAnimation& kxAnimation::Load(const std::u16string& name, bool logMissing)
{
    Clear();
    length = kEmptyLength;
    lengthToLastKey = kEmptyLength;
    // The last four characters go whatever they are: "walk.abc" gives "walk.KXA", while a name of
    // four characters or fewer gives just ".KXA".
    const std::u16string path = (name.size() >= 4 ? name.substr(0, name.size() - 4) : std::u16string()) + u".KXA";
    if (!kxFileSystem::Exists(path))
    {
        if (logMissing)
        {
            LogMessage(gLog, "Failed loading animation %s", name.c_str());
        }
        return *this;
    }
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    return Load(*stream, name, logMissing);
}

kxAnimation& kxAnimation::Load(kxStream& stream, const std::u16string& name, bool logMissing)
{
    Clear();
    length = kEmptyLength;
    lengthToLastKey = kEmptyLength;
    if (stream.Size() < 10)
    {
        if (logMissing)
        {
            LogMessage(gLog, "Failed loading animation %s", name.c_str());
        }
        return *this;
    }
    char magic[3] = {};
    stream.ReadBytes(magic, 3);
    bool read = false;
    if (std::memcmp(magic, "KX2", 3) == 0)
    {
        // The first value after the tag tells the layouts apart. If it is kAnimationVersion, the
        // bone names follow at once; otherwise it is dropped, the second value must be
        // kAnimationVersion, and a third is dropped before the versioned body.
        if (stream.ReadInt32() == kAnimationVersion)
        {
            read = ReadUnversioned(stream);
        }
        else
        {
            const std::int32_t version = stream.ReadInt32();
            stream.ReadInt32();
            read = version == kAnimationVersion && ReadVersioned(stream);
        }
    }
    // Logged whatever logMissing says. The readers fill names and keys as they go, so a read that
    // stops halfway needs the second reset.
    if (!read)
    {
        LogMessage(gLog, "%s is NOT a KXA File", name.c_str());
        Clear();
        length = kEmptyLength;
        lengthToLastKey = kEmptyLength;
        return *this;
    }
    // Pedestrians ask how long a walk cycle takes up to its closing key, whichever layout it came in.
    lengthToLastKey = 0.0f;
    // Durations 0.2, 0.3 and 0.5 give 0.5. Writing k + 1 < size keeps an empty list from wrapping
    // the unsigned size; no key or a single key gives 0.
    for (std::size_t k = 0; k + 1 < keys.size(); ++k)
    {
        lengthToLastKey += keys[k].duration;
    }
    return *this;
}

bool kxAnimation::ReadNames(kxStream& stream, std::int32_t trailingBytes)
{
    const std::int32_t count = stream.ReadInt32();
    // Every name is taken to need at least four bytes plus its trailing ones, so 1000 names with
    // 28 trailing bytes need 32000 bytes left. The product is 64-bit and tested before the resize,
    // so a corrupt count cannot ask for a huge allocation.
    if (stream.Failed() || count < 0 || count * std::int64_t{4 + trailingBytes} > stream.Remaining())
    {
        return false;
    }
    boneNames.resize(static_cast<std::size_t>(count));
    for (std::u16string& boneName : boneNames)
    {
        boneName = stream.ReadString();
        stream.Skip(trailingBytes);
    }
    return !stream.Failed();
}

bool kxAnimation::ReadUnversioned(kxStream& stream)
{
    if (!ReadNames(stream, 0))
    {
        return false;
    }
    const std::int64_t bones = static_cast<std::int64_t>(boneNames.size());
    const std::int32_t keyCount = stream.ReadInt32();
    // A key is a 4-byte duration plus a 64-byte matrix per bone: 132 bytes for two bones.
    if (stream.Failed() || keyCount < 0 || keyCount * (4 + bones * 64) > stream.Remaining())
    {
        return false;
    }
    keys.resize(static_cast<std::size_t>(keyCount));
    length = 0.0f;
    for (kxAnimationKey& key : keys)
    {
        key.duration = stream.ReadFloat();
        if (!ValidDuration(key.duration))
        {
            return false;
        }
        length += key.duration;
        key.samples.resize(boneNames.size());
        for (kxBoneSample& sample : key.samples)
        {
            Matrix4 m;
            for (auto& row : m.m)
            {
                for (float& value : row)
                {
                    value = stream.ReadFloat();
                }
            }
            // The file's 4x4 matrix is split into a rotation and the translation in its last row,
            // so both layouts end up as the same kind of sample.
            sample.rotation.SetFromMatrix(m);
            sample.position = m.Row(3);
        }
    }
    return !stream.Failed();
}

// Unlike the unversioned layout, the total length is stored rather than summed, and a sample is 28
// bytes: three floats of position, then four of rotation. The 28 bytes after each bone name are
// skipped.
bool kxAnimation::ReadVersioned(kxStream& stream)
{
    const float storedLength = stream.ReadFloat();
    stream.ReadFloat();
    if (!ReadNames(stream, 28))
    {
        return false;
    }
    const std::int64_t bones = static_cast<std::int64_t>(boneNames.size());
    const std::int32_t keyCount = stream.ReadInt32();
    if (stream.Failed() || keyCount < 0 || keyCount * (4 + bones * 28) > stream.Remaining())
    {
        return false;
    }
    keys.resize(static_cast<std::size_t>(keyCount));
    for (kxAnimationKey& key : keys)
    {
        key.duration = stream.ReadFloat();
        if (!ValidDuration(key.duration))
        {
            return false;
        }
        key.samples.resize(boneNames.size());
        for (kxBoneSample& sample : key.samples)
        {
            sample.position = ReadVec3(stream);
            sample.rotation = ReadQuaternion(stream);
        }
    }
    length = storedLength;
    return !stream.Failed();
}

// With duplicate names the first one wins.
std::int32_t kxAnimation::FindBone(const std::u16string& name) const
{
    for (std::size_t i = 0; i < boneNames.size(); ++i)
    {
        if (boneNames[i] == name)
        {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

void kxAnimation::SampleBone(std::int32_t bone, std::int32_t key, float time, Vec3& position, Quaternion& rotation,
                             bool wrap) const
{
    const auto keyCount = static_cast<std::int32_t>(keys.size());
    // With no keys, every key index fails here, so the modulo below never divides by zero.
    if (key < 0 || key >= keyCount || bone < 0 || bone >= static_cast<std::int32_t>(boneNames.size()))
    {
        position = Vec3{};
        rotation = IdentityQuaternion;
        return;
    }
    // With three keys, key 2 goes on to key 0 when wrapping; otherwise it is paired with itself
    // and its pose holds.
    const std::int32_t next = wrap ? (key + 1) % keyCount : (key + 1 < keyCount ? key + 1 : key);
    const kxBoneSample& from = keys[static_cast<std::size_t>(key)].samples[static_cast<std::size_t>(bone)];
    const kxBoneSample& to = keys[static_cast<std::size_t>(next)].samples[static_cast<std::size_t>(bone)];
    const float duration = keys[static_cast<std::size_t>(key)].duration;
    // A key of no duration is already over.
    const float f = Clamp(duration > 0.0f ? time / duration : 1.0f, 0.0f, 1.0f);
    position = LerpVec3(from.position, to.position, f);
    rotation = from.rotation.Slerp(to.rotation, f);
}
