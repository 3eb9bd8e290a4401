// The character description and its fighting moves: the joint records by format version, pairs the skeleton
// does not have, the move files (combos, their own cache, a file naming itself, XML errors) and files that
// claim more than they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "TaxiFixture.h"
#include "game/taxi/CharacterDescription.h"
#include "support/LogCapture.h"
#include "tools/model/MeshWriter.h"
#include "tools/model/SampleModels.h"

namespace
{

// Writes description, move and skeleton files below the test's own folder and lets
// CharacterDescription load them by their game paths. The tests overwrite Fig.KXC freely, because
// every load makes a new description.
class CharacterDescriptionTest : public TaxiFixture
{
protected:
    void Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        // A failed write ends this helper and marks the test as failed, but the test body runs on.
        ASSERT_TRUE(SaveBytesBelow(folder.Path(), path, bytes));
    }
    void WriteText(const std::string& path, const std::string& text)
    {
        Write(path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    void SetUp() override
    {
        TaxiFixture::SetUp();
        // The skeleton lies in the folder that has the description's name without its extension:
        // Fig.KXC goes with Fig/Body.KXSK. A description under another name needs a skeleton of
        // its own.
        Write("Pedestrians/Fig/Body.KXSK", EncodeKxsk(FigureSkeleton()));
    }

    // A record for one pair of the figure with a different number in each limit field, so that two
    // swapped fields show up. Mass 6 and kind 3 also differ from the defaults of 10 and 2, which
    // tells a record that was read from one that was not.
    static CharacterJointData Knee()
    {
        CharacterJointData knee;
        knee.parent = u"LThigh";
        knee.child = u"LCalf";
        knee.mass = 6.0f;
        knee.kind = 3;
        knee.limit1Enabled = 1;
        knee.limit1[0] = -120.0f;
        knee.limit1[1] = 5.0f;
        knee.limit1[2] = 1.0f;
        knee.limit1[3] = 2.0f;
        knee.limit2Enabled = 1;
        knee.limit2[0] = -7.0f;
        knee.limit2[1] = 9.0f;
        knee.limit2[2] = 3.0f;
        knee.limit2[3] = 4.0f;
        return knee;
    }
};

TEST_F(CharacterDescriptionTest, JointRecordsAreReadByFormatVersion)
{
    // The move file exists for all three versions. That no move appears in versions 0 and 1 is
    // then due to the format and not to a missing file.
    WriteText("Pedestrians/Fig/Move.XML", FightingMoveXml({{"Key", "AK_HIKICK"}}));
    for (const std::int32_t version : {0, 1, 2})
    {
        CharacterDescriptionData data;
        data.version = version;
        data.joints = {Knee()};
        data.moveFiles = {u"Pedestrians\\Fig\\Move.XML"};
        Write("Pedestrians/Fig.KXC", EncodeCharacterDescription(data));
        CharacterDescription description;
        description.Load(u"Pedestrians\\Fig.KXC");
        EXPECT_EQ(description.name, u"Pedestrians\\Fig");
        EXPECT_EQ(description.boneNames.size(), 20u);
        // Twenty bones with one root give 19 parent-child pairs. The knee's record fills in the
        // pair the skeleton already made and adds none.
        EXPECT_EQ(description.joints.size(), 19u) << "one per parent-child pair, the knee among them";
        const RagdollJointRecord& knee = description.JointRecord(u"LThigh", u"LCalf");
        EXPECT_EQ(knee.depth, 2) << "root, pelvis, thigh";
        EXPECT_EQ(knee.mass, 6.0f) << version;
        EXPECT_EQ(knee.kind, 3) << version;
        // A version 0 file has no enabled flags, so the limit stays disabled although its four
        // numbers are read. From version 1 on the flag comes from the file.
        EXPECT_EQ(knee.limit1Enabled, version >= 1 ? 1 : 0) << version;
        EXPECT_EQ(knee.limit1Low, -120.0f) << version;
        EXPECT_EQ(knee.limit1High, 5.0f) << version;
        EXPECT_EQ(knee.limit1Spare[0], 1.0f) << version;
        EXPECT_EQ(knee.limit1Spare[1], 2.0f) << version;
        EXPECT_EQ(knee.limit2Enabled, version >= 1 ? 1 : 0) << version;
        EXPECT_EQ(knee.limit2Low, -7.0f) << version;
        EXPECT_EQ(knee.limit2High, 9.0f) << version;
        EXPECT_EQ(knee.limit2Spare[0], 3.0f) << version;
        EXPECT_EQ(knee.limit2Spare[1], 4.0f) << version;
        EXPECT_EQ(description.moves.size(), version >= 2 ? 1u : 0u) << version;
        // A pair without a record in the file keeps the defaults.
        const RagdollJointRecord& other = description.JointRecord(u"Spine1", u"Spine2");
        EXPECT_EQ(other.mass, 10.0f) << "defaults elsewhere";
        EXPECT_EQ(other.kind, 2);
    }
}

// The file as its table lays it out, written here by hand (magic, two ignored int32, version, record count,
// the knee's record with its enabled flags from version 1 on and, from version 2, the move list), is what
// the tools write: the test above reads those bytes field by field.
TEST_F(CharacterDescriptionTest, TheWrittenFileStandsAtTheTablesOffsets)
{
    for (const std::int32_t version : {0, 1, 2})
    {
        HandBytes b;
        // The header sets the offsets the damage tests below rely on: 3 bytes of magic and three
        // int32 put the record count at 3 + 12 = 15, and the first record begins at 19 with the
        // length of the parent's name.
        b.Raw("KX2").I32(0).I32(0).I32(version).I32(1);
        b.Str("LThigh").Str("LCalf").F32(6.0f).I32(3);
        // Each flag stands directly before the four floats of its own limit, so a reader that
        // misses the version shifts everything behind it by four bytes.
        if (version >= 1)
        {
            b.I32(1);
        }
        b.F32(-120.0f).F32(5.0f).F32(1.0f).F32(2.0f);
        if (version >= 1)
        {
            b.I32(1);
        }
        b.F32(-7.0f).F32(9.0f).F32(3.0f).F32(4.0f);
        if (version >= 2)
        {
            b.I32(1).Str("Pedestrians\\Fig\\Move.XML");
        }
        CharacterDescriptionData data;
        data.version = version;
        data.joints = {Knee()};
        data.moveFiles = {u"Pedestrians\\Fig\\Move.XML"};
        // The whole byte vectors are compared, so a missing, extra or misplaced field fails here
        // even where the reader would forgive it.
        EXPECT_EQ(EncodeCharacterDescription(data), b.bytes) << version;
        // And the reader takes the hand-laid bytes as they stand.
        Write("Pedestrians/Fig.KXC", b.bytes);
        CharacterDescription description;
        description.Load(u"Pedestrians\\Fig.KXC");
        const RagdollJointRecord& knee = description.JointRecord(u"LThigh", u"LCalf");
        EXPECT_EQ(knee.mass, 6.0f) << version;
        EXPECT_EQ(knee.kind, 3) << version;
        EXPECT_EQ(knee.limit1Enabled, version >= 1 ? 1 : 0) << version;
        EXPECT_EQ(knee.limit1Spare[1], 2.0f) << version;
        EXPECT_EQ(knee.limit2Enabled, version >= 1 ? 1 : 0) << version;
        EXPECT_EQ(knee.limit2Spare[1], 4.0f) << version;
        // The names in the list are checked rather than the moves, since this test writes no
        // Move.XML for them to be read from.
        EXPECT_EQ(description.moveFileNames.size(), version >= 2 ? 1u : 0u) << version;
    }
}

TEST_F(CharacterDescriptionTest, APairTheSkeletonLacksIsAnExtraRecordAndNamesMatchExactly)
{
    CharacterDescriptionData data;
    // Both bones exist in the figure, but the skeleton does not join them as parent and child. The
    // record is therefore kept behind the 19 pairs, at index 19.
    CharacterJointData extra = Knee();
    extra.parent = u"Head";
    extra.child = u"LFoot";
    CharacterJointData otherCase = Knee();
    // Differs from the real bone by case alone. It does not match, so it becomes a second extra
    // record (19 + 2 = 21) and the true knee below keeps its default mass of 10.
    otherCase.parent = u"lthigh";
    data.joints = {extra, otherCase};
    Write("Pedestrians/Fig.KXC", EncodeCharacterDescription(data));
    CharacterDescription description;
    description.Load(u"Pedestrians\\Fig.KXC");
    ASSERT_EQ(description.joints.size(), 21u);
    EXPECT_EQ(description.joints[19].parentBone, u"Head");
    EXPECT_EQ(description.joints[20].parentBone, u"lthigh") << "compared with its case";
    EXPECT_EQ(description.JointRecord(u"LThigh", u"LCalf").mass, 10.0f);
}

TEST_F(CharacterDescriptionTest, MovesTakeEveryElementsAttributesAndCombosShareTheCache)
{
    // One move gathers the attributes of all the elements, whatever the elements are called. The
    // values try the loose parsing: names and keys in other case, a number with a blank before and
    // a letter behind (12.5), an empty number (0), a sound given as 7.9 (7), an unknown bone, and
    // combos that lead to no file.
    WriteText("Pedestrians/Fig/A.XML",
              "<?xml version=\"1.0\"?><Moves><First Key=\"ak_hipunch\" KeyModifier=\"AK_RUN\" Damage=\" 12.5x\"/>"
              "<Second KEYMODIFIER=\"AK_JUMP\" force=\"\" HitSound=\"7.9\" DamageBone=\"arm2_hand\"/>"
              "<Third DamageBone=\"NoSuchBone\" DamageBone2=\"Head\" Combo=\"Pedestrians\\Fig\\A.XML\"/>"
              "<Fourth Combo=\"Pedestrians\\Fig\\B.XML\" Combo2=\"x\" Combo3=\"y\"/>"
              "<Fifth Combo=\"Pedestrians\\Fig\\Missing.XML\" RagdollTime=\"2\"/></Moves>");
    // B names A in return, so the two files form a circle on top of A naming itself.
    WriteText("Pedestrians/Fig/B.XML", FightingMoveXml({{"Key", "AK_LOKICK"}, {"Combo", "Pedestrians\\Fig\\A.XML"}}));
    // The key is read before the wrong closing tag is met, so the move exists with its key even
    // though the file is faulty.
    WriteText("Pedestrians/Fig/Broken.XML", "<Move Key=\"AK_WALK\"><Unclosed></Move>");
    CharacterDescriptionData data;
    // Four names give three moves, in list order: A, Broken and A again. The missing file leaves
    // no empty place behind, so index 2 is the second A.
    data.moveFiles = {u"Pedestrians\\Fig\\A.XML", u"Pedestrians\\Fig\\Broken.XML", u"Pedestrians\\Fig\\A.XML",
                      u"Pedestrians\\Fig\\Missing.XML"};
    Write("Pedestrians/Fig.KXC", EncodeCharacterDescription(data));
    LogCapture log;
    CharacterDescription description;
    description.Load(u"Pedestrians\\Fig.KXC");
    ASSERT_EQ(description.moves.size(), 3u) << "a missing file gives no move";
    const FightingMove& a = *description.moves[0];
    EXPECT_EQ(a.key, kKeyHighPunch);
    // The modifiers of two elements are joined as bits, 128 + 64 = 192; the later element does not
    // replace the earlier one.
    EXPECT_EQ(a.keyModifiers, 192) << "AK_RUN and AK_JUMP";
    EXPECT_FLOAT_EQ(a.damage, 12.5f);
    EXPECT_EQ(a.force, 0.0f);
    EXPECT_EQ(a.hitSound, u"7");
    EXPECT_EQ(a.ragdollTime, 2.0f);
    EXPECT_EQ(a.damageBones, std::vector<std::int32_t>{13}) << "only a bone the figure has";
    ASSERT_EQ(a.combos.size(), 2u);
    // For this to end, a move must be in the cache before its combos are looked up; otherwise a
    // file naming itself, or A and B naming each other, would be read without end.
    EXPECT_EQ(a.combos[0], &a) << "a file naming itself gets its own move";
    EXPECT_EQ(a.combos[1]->key, kKeyLowKick);
    // B's combo is the same object as the first move, compared by pointer, not a second copy of A.
    EXPECT_EQ(a.combos[1]->combos, std::vector<FightingMove*>{description.moves[0]});
    EXPECT_EQ(description.moves[2], &a) << "read once per description";
    EXPECT_EQ(description.moves[1]->key, kKeyWalk) << "what was read before the error stays";
    EXPECT_TRUE(log.Has(u"Pedestrians\\Fig\\Broken.XML contains errors"));
    // A missing file is passed over without a line in the log, unlike a faulty one.
    EXPECT_FALSE(log.Has(u"Missing.XML"));

    // Made while the first description is still alive, so differing pointers prove separate moves
    // and not memory used again.
    CharacterDescription second;
    second.Load(u"Pedestrians\\Fig.KXC");
    ASSERT_EQ(second.moves.size(), 3u);
    EXPECT_NE(second.moves[0], description.moves[0]) << "each description has its own cache";
}

// Every passenger reads its figure's files again: what a faulty file makes the log say is limited as that
// file's lines, however many passengers are made.
TEST_F(CharacterDescriptionTest, AFaultyFileSpeaksAsItsOwnSourceForEveryPassenger)
{
    WriteText("Pedestrians/Fig/Broken.XML", "<Move Key=\"AK_WALK\"><Unclosed></Move>");
    CharacterDescriptionData data;
    data.moveFiles = {u"Pedestrians\\Fig\\Broken.XML"};
    std::vector<std::uint8_t> bytes = EncodeCharacterDescription(data);
    Write("Pedestrians/Fig.KXC", bytes);
    std::vector<std::uint8_t> overCounted = bytes;
    const std::int32_t twoBillion = 0x7FFFFFFF;
    // Offset 15 is the record count, behind the magic and three int32. The rest of the file stays
    // whole, so the count is its one fault.
    std::memcpy(&overCounted[15], &twoBillion, 4);
    Write("Pedestrians/Over.KXC", overCounted);
    // The second description needs a skeleton in its own folder, as its name is Pedestrians\Over.
    Write("Pedestrians/Over/Body.KXSK", EncodeKxsk(FigureSkeleton()));
    LogCapture log;
    // Three times the burst, so a limit that did not hold would show as counts well above it. New
    // descriptions in each round have empty caches and read the files again.
    for (int passenger = 0; passenger < 3 * static_cast<int>(kxLogManager::kSourceBurst); ++passenger)
    {
        CharacterDescription description;
        description.Load(u"Pedestrians\\Fig.KXC");
        CharacterDescription over;
        over.Load(u"Pedestrians\\Over.KXC");
    }
    const auto count = [&](std::u16string_view fragment) {
        return std::count_if(log.Lines().begin(), log.Lines().end(),
                             [&](const std::u16string& line) { return line.find(fragment) != std::u16string::npos; });
    };
    // The lower bounds keep the test from passing on a silent log. Counting the two messages
    // separately shows that one faulty file does not use up the lines of the other.
    EXPECT_GT(count(u"Broken.XML contains errors"), 0);
    EXPECT_LE(count(u"Broken.XML contains errors"), static_cast<long>(kxLogManager::kSourceBurst));
    EXPECT_GT(count(u"joint records do not fit"), 0);
    EXPECT_LE(count(u"joint records do not fit"), static_cast<long>(kxLogManager::kSourceBurst));
}

TEST_F(CharacterDescriptionTest, CountsAndStringsLargerThanTheFileReadNothingMore)
{
    CharacterDescriptionData data;
    data.joints = {Knee()};
    data.moveFiles = {u"Pedestrians\\Fig\\Move.XML"};
    std::vector<std::uint8_t> bytes = EncodeCharacterDescription(data);
    const struct
    {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        bool kneeRead;
        const char16_t* logged;
    } cases[] = {
        {"a record count of two billion", 15, 0x7FFFFFFF, false, u"joint records do not fit"},
        {"a negative record count", 15, -1, false, u"joint records do not fit"},
        {"a parent name longer than the file", 19, 0x7FFFFF00, false, nullptr},
        {"a move count of two billion", bytes.size() - 4 - 4 - 24, 0x7FFFFFFF, true, u"move files do not fit"},
    };
    for (const auto& c : cases)
    {
        // Each case damages a new copy, so it has a single fault.
        std::vector<std::uint8_t> damaged = bytes;
        std::memcpy(&damaged[c.offset], &c.value, 4);
        Write("Pedestrians/Fig.KXC", damaged);
        LogCapture log;
        CharacterDescription description;
        description.Load(u"Pedestrians\\Fig.KXC");
        // The 19 pairs come from the skeleton and survive a damaged file; records that do not fit
        // add nothing to them.
        EXPECT_EQ(description.joints.size(), 19u) << c.name;
        EXPECT_EQ(description.JointRecord(u"LThigh", u"LCalf").mass, c.kneeRead ? 6.0f : 10.0f) << c.name;
        EXPECT_TRUE(description.moves.empty()) << c.name;
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Has(c.logged)) << c.name;
        }
    }
    // Cuts through different parts of the file: 9 ends inside the second ignored int32, 12 inside
    // the version, and the last one takes three characters off the end of the move file's name.
    for (const std::size_t cut : {std::size_t{9}, std::size_t{12}, bytes.size() - 3})
    {
        Write("Pedestrians/Fig.KXC", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut));
        CharacterDescription description;
        description.Load(u"Pedestrians\\Fig.KXC");
        EXPECT_TRUE(description.moves.empty()) << cut;
    }
}

} // namespace
