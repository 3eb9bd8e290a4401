/*
 * Builds a figure's ragdoll joint table and fighting moves out of its skeleton, its character file
 * and the XML move files that one names. Load walks the skeleton first, which fills the bone names
 * and one default joint record per parent and child, then Read overlays the file's records and
 * starts on the move files. LoadMoveFile and the XML reader call each other for combos, sharing
 * the move cache and a depth counter. The order matters: damage bones are stored as indices into
 * the bone names, so the skeleton has to be walked before a move is parsed.
 */
#include "game/taxi/CharacterDescription.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/core/TypeName.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "engine/render/formats/XmlReader.h"

namespace
{

constexpr std::int32_t kHeaderBytes = 10;

std::int32_t TruncatedNumber(const std::u16string& text)
{
    // A number beyond what an int holds (or no number at all) counts as 0, as an unreadable one does.
    const float value = ToFloat(text);
    // Written as a negated range test so that a NaN, which fails both comparisons, also ends up as
    // 0. Both bounds are exclusive, so -2147483648 itself gives 0 too.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
    {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

// Applies every element's attributes to one move.
class MoveFileReader final : public kxXmlReader
{
public:
    // Both references are only borrowed. The reader lives on LoadMoveFile's stack, while the move
    // belongs to the description's cache.
    MoveFileReader(CharacterDescription& owner, FightingMove& target) : description(owner), move(target) {}

    // The element name is ignored, so nesting and tag names have no effect; only the attributes
    // and their order count.
    void OnElement(const std::u16string&, const std::vector<kxXmlAttribute>& attributes) override
    {
        for (const kxXmlAttribute& attribute : attributes)
        {
            // Upper-casing the name here makes attribute names case-insensitive; Apply compares
            // with upper-case literals and skips a name it doesn't know.
            Apply(ToUpperCopy(attribute.name), attribute.value);
        }
    }

private:
    void Apply(const std::u16string& name, const std::u16string& value)
    {
        if (name == u"KEY")
        {
            move.key = FightingKeyValue(value);
        }
        else if (name == u"KEYMODIFIER")
        {
            // Modifiers are joined bit by bit: AK_WALK and then AK_RUN give 32 | 64 = 96. An
            // unknown name adds 0 and leaves the earlier bits alone.
            move.keyModifiers |= FightingKeyValue(value);
        }
        else if (name == u"BEGIN")
        {
            move.beginAnimation = std::make_unique<kxAnimation>(value + u".KXA", false);
        }
        else if (name == u"END")
        {
            move.endAnimation = std::make_unique<kxAnimation>(value + u".KXA", false);
        }
        else if (name == u"COMBO")
        {
            // Re-enters LoadMoveFile while this file is still being parsed. That call appends to
            // this move's combos, and comboDepth limits how far the chain goes.
            description.LoadMoveFile(value, move.combos);
        }
        else if (name == u"DAMAGE")
        {
            move.damage = ToFloat(value);
        }
        else if (name == u"FORCE")
        {
            move.force = ToFloat(value);
        }
        else if (name == u"RAGDOLLTIME")
        {
            move.ragdollTime = ToFloat(value);
        }
        else if (name == u"BEGINSOUND")
        {
            // The number goes through float and back to text, which normalises it: "12.9" is kept
            // as "12", and unreadable text as "0".
            move.beginSound = FormatWide("%d", TruncatedNumber(value));
        }
        else if (name == u"HITSOUND")
        {
            move.hitSound = FormatWide("%d", TruncatedNumber(value));
        }
        else if (name == u"ENDSOUND")
        {
            move.endSound = FormatWide("%d", TruncatedNumber(value));
        }
        else if (name == u"DAMAGEBONE")
        {
            // Bone names were stored in upper case by AddBoneTree, so the value must be
            // upper-cased before the exact comparison.
            const std::u16string bone = ToUpperCopy(value);
            const auto found = std::find(description.boneNames.begin(), description.boneNames.end(), bone);
            if (found != description.boneNames.end())
            {
                // Stores the position in boneNames, not the name, so that list must keep its order
                // once moves are loaded. A bone named twice is listed twice.
                move.damageBones.push_back(static_cast<std::int32_t>(found - description.boneNames.begin()));
            }
        }
    }

    CharacterDescription& description;
    FightingMove& move;
};

} // namespace

std::int32_t FightingKeyValue(const std::u16string& name)
{
    static const struct
    {
        const char16_t* name;
        std::int32_t value;
    } kKeys[] = {{u"AK_HIPUNCH", kKeyHighPunch}, {u"AK_LOPUNCH", kKeyLowPunch}, {u"AK_HIKICK", kKeyHighKick},
                 {u"AK_LOKICK", kKeyLowKick},    {u"AK_WALK", kKeyWalk},          {u"AK_RUN", kKeyRun},
                 {u"AK_JUMP", kKeyJump}};
    // Only the argument is converted, so the names in the table must stay in upper case to be
    // found; "ak_run" matches AK_RUN and gives 64.
    const std::u16string upper = ToUpperCopy(name);
    for (const auto& key : kKeys)
    {
        if (upper == key.name)
        {
            return key.value;
        }
    }
    return 0;
}

// The constructors and destructors are defined here because the header only forward-declares the
// animation and skeleton classes, and deleting through a unique_ptr needs the complete type.
FightingMove::FightingMove() = default;
FightingMove::~FightingMove() = default;

CharacterDescription::CharacterDescription() = default;
CharacterDescription::~CharacterDescription() = default;

void CharacterDescription::AddBoneTree(const kxBone& bone, std::int32_t depth)
{
    // Bones are numbered in the order of this walk, a parent before its children, and damageBones
    // relies on those numbers.
    boneNames.push_back(ToUpperCopy(bone.name));
    for (const std::unique_ptr<kxBone>& child : bone.children)
    {
        RagdollJointRecord record;
        // Joint records keep the skeleton's own spelling, unlike boneNames, because JointRecord
        // compares names exactly.
        record.parentBone = bone.name;
        record.childBone = child->name;
        record.depth = depth;
        joints.push_back(record);
        AddBoneTree(*child, depth + 1);
    }
}

// The reference points into the joints vector, so it holds only until the next record is appended.
// Read finishes with one record before it asks for another.
RagdollJointRecord& CharacterDescription::JointRecord(const std::u16string& parent, const std::u16string& child)
{
    for (RagdollJointRecord& record : joints)
    {
        if (record.parentBone == parent && record.childBone == child)
        {
            return record;
        }
    }
    RagdollJointRecord added;
    added.parentBone = parent;
    added.childBone = child;
    joints.push_back(added);
    return joints.back();
}

void CharacterDescription::Load(const std::u16string& path)
{
    const std::int32_t dot = FindLastChar(path, u'.');
    // The dot counts only when it comes after the last backslash: "Pedestrians\Ped1.KXC" becomes
    // "Pedestrians\Ped1", while a dot in a folder name leaves the path whole.
    name = dot > FindLastChar(path, u'\\') ? SubString(path, 0, dot) : path;
    skeleton = std::make_unique<kxSkeleton>();
    skeleton->Load(name + u"\\Body.KXSK", nullptr);
    for (const std::unique_ptr<kxBone>& root : skeleton->roots)
    {
        AddBoneTree(*root, 0);
    }
    folder = name + u"\\";
    nameHash = static_cast<std::int32_t>(HashNameNoCase(name));
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(path);
    Read(*stream);
}

void CharacterDescription::Read(kxStream& stream)
{
    // Every passenger reads the file again: what it makes the log say is limited as the file's lines.
    const std::u16string path = stream.Path();
    const kxLogSourceScope source(kxLogSource::File(path));
    if (stream.Size() < kHeaderBytes)
    {
        return;
    }
    char magic[3] = {};
    stream.ReadBytes(magic, 3);
    if (std::memcmp(magic, "KX2", 3) != 0)
    {
        return;
    }
    // These two values are not used, but must be read to bring the stream to the version.
    stream.ReadInt32();
    stream.ReadInt32();
    const std::int32_t version = stream.ReadInt32();
    const std::int32_t count = stream.ReadInt32();
    // A record takes at least its two string counts, its mass and its kind.
    if (!stream.CountFits(count, 16))
    {
        LogWarning(gLog, "%s: %d joint records do not fit the file", path.c_str(), count);
        return;
    }
    for (std::int32_t i = 0; i < count && !stream.Failed(); ++i)
    {
        const std::u16string parent = stream.ReadString();
        const std::u16string child = stream.ReadString();
        // Checked before JointRecord is called, so a name cut off by the end of the file doesn't
        // add a stray record.
        if (stream.Failed())
        {
            break;
        }
        RagdollJointRecord& record = JointRecord(parent, child);
        record.mass = stream.ReadFloat();
        record.kind = stream.ReadInt32();
        // Version 0 files have no such flag; reading one anyway would shift every later field by
        // four bytes. The record keeps the value it had.
        if (version >= 1)
        {
            record.limit1Enabled = stream.ReadInt32();
        }
        record.limit1Low = stream.ReadFloat();
        record.limit1High = stream.ReadFloat();
        record.limit1Spare[0] = stream.ReadFloat();
        record.limit1Spare[1] = stream.ReadFloat();
        if (version >= 1)
        {
            record.limit2Enabled = stream.ReadInt32();
        }
        record.limit2Low = stream.ReadFloat();
        record.limit2High = stream.ReadFloat();
        record.limit2Spare[0] = stream.ReadFloat();
        record.limit2Spare[1] = stream.ReadFloat();
    }
    // After a failed read the position of the move list is unknown, so the joint records read so
    // far are kept and the moves are given up.
    if (version < 2 || stream.Failed())
    {
        return;
    }
    const std::int32_t moveCount = stream.ReadInt32();
    // Four bytes is the least a name can take: its length count, with no characters.
    if (!stream.CountFits(moveCount, 4))
    {
        LogWarning(gLog, "%s: %d move files do not fit the file", path.c_str(), moveCount);
        return;
    }
    for (std::int32_t i = 0; i < moveCount; ++i)
    {
        std::u16string file = stream.ReadString();
        if (stream.Failed())
        {
            break;
        }
        moveFileNames.push_back(std::move(file));
    }
    for (const std::u16string& file : moveFileNames)
    {
        LoadMoveFile(file, moves);
    }
}

void CharacterDescription::LoadMoveFile(const std::u16string& fileName, std::vector<FightingMove*>& list)
{
    // The lookup comes before the depth test, so a move that is already cached can be linked at
    // any depth. Names are compared exactly, so another spelling makes another move.
    if (const auto cached = moveCache.find(fileName); cached != moveCache.end())
    {
        list.push_back(cached->second.get());
        return;
    }
    if (!kxFileSystem::Exists(fileName) || comboDepth >= kMaxComboDepth)
    {
        return;
    }
    // The move is allocated on its own so that its address stays fixed while the cache grows; the
    // lists hold plain pointers to it, and the cache owns it.
    auto made = std::make_unique<FightingMove>();
    FightingMove& move = *made;
    moveCache.emplace(fileName, std::move(made));
    list.push_back(&move);
    // A move file is a short table; its size in a package's directory is only a claim.
    constexpr std::int32_t kMoveFileCeiling = 1 << 20;
    const std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(fileName);
    std::vector<std::uint8_t> bytes;
    stream->ReadWhole(bytes, kMoveFileCeiling, "fighting-move");
    MoveFileReader reader(*this, move);
    // Counts the files being parsed at this moment. In a chain of distinct files the first is
    // admitted at 0 and the 64th at 63; the 65th finds 64 and is not read.
    ++comboDepth;
    const bool parsed = reader.Parse(bytes.data(), bytes.size());
    --comboDepth;
    // A file with errors is only reported; its move stays in the cache and in the list.
    if (!parsed)
    {
        const kxLogSourceScope source(kxLogSource::File(fileName));
        LogWarning(gLog, "%s contains errors", fileName.c_str());
    }
}
