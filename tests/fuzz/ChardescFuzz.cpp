// A passenger's character description and the fighting-move files it lists, read as a passenger reads them:
// any bytes must give the default joint records at least, move references that stay in the description's
// own cache and damage bones the figure has, and never a read past the bytes or an allocation a count asks
// for. The figure is a small skeleton of six bones made here.
//
// Input: u16 description length n, n bytes of "Pedestrians\Fuzz.KXC", then the move files
// "Pedestrians\Fuzz\A.XML" and "Pedestrians\Fuzz\B.XML", split at the first NUL byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/files/FileSystem.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/core/Stream.h"
#include "game/taxi/CharacterDescription.h"

namespace
{

struct Bone
{
    const char16_t* name;
    std::vector<Bone> children;
};

void WriteBone(kxMemoryOutputStream& out, const Bone& bone, std::int32_t& index)
{
    out.WriteString(bone.name);
    for (int f = 0; f < 9; ++f)
    {
        out.WriteFloat(f == 4 ? -4.0f : (f >= 6 ? 0.5f : 0.0f));
    }
    out.WriteInt32(index++);
    for (int f = 0; f < 6; ++f)
    {
        out.WriteFloat(0.0f);
    }
    out.WriteInt32(static_cast<std::int32_t>(bone.children.size()));
    for (const Bone& child : bone.children)
    {
        WriteBone(out, child, index);
    }
}

// Root, Pelvis, LThigh, LCalf, Arm2_Hand and Leg2_Down: five parent-child pairs.
constexpr std::size_t kBones = 6;
constexpr std::size_t kPairs = 5;

std::vector<std::uint8_t> Skeleton()
{
    const Bone root{u"Root",
                    {Bone{u"Pelvis",
                          {Bone{u"LThigh", {Bone{u"LCalf", {}}}}, Bone{u"Arm2_Hand", {}}, Bone{u"Leg2_Down", {}}}}}};
    kxMemoryOutputStream out;
    out.Write("KX2", 3);
    for (const std::int32_t word : {0, 4, 4, 0, 1})
    {
        out.WriteInt32(word);
    }
    std::int32_t index = 0;
    WriteBone(out, root, index);
    return out.Bytes();
}

MemoryFileSource& Files()
{
    static MemoryFileSource* files = [] {
        auto source = std::make_unique<MemoryFileSource>();
        MemoryFileSource* kept = source.get();
        kxFileSystem::RemoveAllSources();
        kxFileSystem::AddSource(std::move(source));
        kept->files[MemoryFileSource::Upper(u"Pedestrians\\Fuzz\\Body.KXSK")] = Skeleton();
        return kept;
    }();
    return *files;
}

void Put(const char16_t* name, const std::uint8_t* data, std::size_t size)
{
    Files().files[MemoryFileSource::Upper(name)] = std::vector<std::uint8_t>(data, data + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 2);
    Put(u"Pedestrians\\Fuzz.KXC", data + 2, length);
    const std::uint8_t* rest = data + 2 + length;
    const std::size_t restSize = size - 2 - length;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(rest, 0, restSize));
    const std::size_t first = nul != nullptr ? static_cast<std::size_t>(nul - rest) : restSize;
    Put(u"Pedestrians\\Fuzz\\A.XML", rest, first);
    Put(u"Pedestrians\\Fuzz\\B.XML", rest + std::min(first + 1, restSize), restSize - std::min(first + 1, restSize));

    CharacterDescription description;
    description.Load(u"Pedestrians\\Fuzz.KXC");
    if (description.boneNames.size() != kBones || description.joints.size() < kPairs)
    {
        std::abort();
    }
    for (const auto& [name, move] : description.moveCache)
    {
        for (const FightingMove* combo : move->combos)
        {
            bool cached = false;
            for (const auto& [other, each] : description.moveCache)
            {
                cached = cached || each.get() == combo;
            }
            if (!cached)
            {
                std::abort();
            }
        }
        for (const std::int32_t bone : move->damageBones)
        {
            if (bone < 0 || static_cast<std::size_t>(bone) >= description.boneNames.size())
            {
                std::abort();
            }
        }
    }
    return 0;
}
