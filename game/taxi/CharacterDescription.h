#pragma once
// A figure's character description: the ".KXC" file beside a pedestrian folder ("Pedestrians\<type>.KXC")
// that gives the joint limits of the ragdoll a passenger builds from its skeleton and, from format version 2
// on, a list of fighting-move files in XML. A passenger reads one while it is built and keeps nothing of it;
// the moves are read and checked (a file with XML errors is logged) and go with the description.
//
//   "KX2", int32, int32, int32 version, int32 record count n, n joint records, (version 2+) the move list
//   joint record: string parent bone, string child bone, float mass, int32 kind, (version 1+) int32 limit 1
//                 on, float limit 1 low, high, two spares, (version 1+) int32 limit 2 on, float limit 2
//                 low, high, two spares
//   move list:    int32 count m, m strings (move file names)
// Strings are an int32 byte count and that many 8-bit characters; limits are in degrees.
//
// A move file is XML whose elements' attributes all apply, in document order, to the one move the file
// gives: Key, KeyModifier (accumulates), Begin, End (animations), Combo (another move file, accumulates),
// Damage, Force, RagdollTime, BeginSound, HitSound, EndSound, DamageBone (a bone of the figure, accumulates).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class kxAnimation;
class kxSkeleton;
class kxStream;
struct kxBone;

struct RagdollJointRecord
{
    std::u16string parentBone;
    std::u16string childBone;
    // 0 for the root's children, one more per level.
    std::int32_t depth = 0;
    // Given to the child limb's body.
    float mass = 10.0f;
    // Read and kept.
    std::int32_t kind = 2;
    // The hinge's stops.
    std::int32_t limit1Enabled = 0;
    float limit1Low = 0.0f;
    float limit1High = 0.0f;
    float limit1Spare[2] = {};
    // Read and kept; hinges use only the first limit.
    std::int32_t limit2Enabled = 0;
    float limit2Low = 0.0f;
    float limit2High = 0.0f;
    float limit2Spare[2] = {};
};

// Key names of the moves, compared without regard to case.
enum kxFightingKey : std::int32_t
{
    kKeyHighPunch = 1,
    kKeyLowPunch = 2,
    kKeyHighKick = 3,
    kKeyLowKick = 4,
    kKeyWalk = 32,
    kKeyRun = 64,
    kKeyJump = 128,
};
// The value of a key name; 0 for any other text.
std::int32_t FightingKeyValue(const std::u16string& name);

struct FightingMove
{
    FightingMove();
    ~FightingMove();
    FightingMove(const FightingMove&) = delete;
    FightingMove& operator=(const FightingMove&) = delete;

    std::int32_t key = 0;
    std::int32_t keyModifiers = 0;
    std::unique_ptr<kxAnimation> beginAnimation;
    std::unique_ptr<kxAnimation> endAnimation;
    // Moves of the same description's cache.
    std::vector<FightingMove*> combos;
    float damage = 0.0f;
    float force = 0.0f;
    float ragdollTime = 0.0f;
    // The decimal text of a whole number.
    std::u16string beginSound;
    std::u16string hitSound;
    std::u16string endSound;
    std::vector<std::int32_t> damageBones;
};

class CharacterDescription
{
public:
    // Nested combo files deeper than this are not read (a chain of distinct files).
    static constexpr int kMaxComboDepth = 64;

    CharacterDescription();
    ~CharacterDescription();
    CharacterDescription(const CharacterDescription&) = delete;
    CharacterDescription& operator=(const CharacterDescription&) = delete;

    // The skeleton "<path without extension>\Body.KXSK", a default joint record per parent-child pair of
    // its bones, then the file: its records (an unknown pair is added as an extra record) and its move
    // files. A missing, short or foreign file leaves the default records and no moves.
    void Load(const std::u16string& path);
    // The file's part alone, on the bone tree already built.
    void Read(kxStream& stream);
    // Appends the move of the file to the list: the cached one when it was read before; nothing when the
    // file is missing. The move is cached before it is parsed, so a file naming itself as a combo gets its
    // own move back.
    void LoadMoveFile(const std::u16string& fileName, std::vector<FightingMove*>& list);
    // The record of the pair (names compared exactly), appended with the defaults when there is none.
    RagdollJointRecord& JointRecord(const std::u16string& parent, const std::u16string& child);

    // Depth-first from the root: every bone's upper-cased name, and a default record per parent-child pair.
    void AddBoneTree(const kxBone& bone, std::int32_t depth);

    std::int32_t nameHash = 0;
    // The path without its extension, and that with a trailing backslash.
    std::u16string name;
    std::u16string folder;
    std::vector<RagdollJointRecord> joints;
    std::vector<std::u16string> boneNames;
    std::vector<std::u16string> moveFileNames;
    std::vector<FightingMove*> moves;
    std::map<std::u16string, std::unique_ptr<FightingMove>> moveCache;
    std::unique_ptr<kxSkeleton> skeleton;

private:
    int comboDepth = 0;
};
