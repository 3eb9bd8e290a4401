// The taxi mode's classes in the class factory: rows 56 to 62 in order once installed (the last the
// passenger events' stored object), and scripts holding the nodes read and written back byte for byte.
#include <gtest/gtest.h>

#include "game/mission/MissionTestSupport.h"
#include "game/common/GameConfig.h"
#include "game/taxi/TaxiNodes.h"

namespace
{

const char* const kTaxiClasses[] = {"kxCreatePassenger", "kxDropoff",          "kxTaxiEvent",      "kxTaxiManager",
                                    "kxCreateTaxiDriver", "kxTaxiCharacter", "kxPassengerEvents"};

TEST(TaxiNodesTest, TheFactorysLastRowsAreTheTaxiNodesInOrder)
{
    InstallTaxiClassRows();
    BuildClassFactory();
    ASSERT_GE(kxClassFactory.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
    {
        const kxClassCreator& creator = kxClassFactory[kxClassFactory.size() - 7 + i];
        EXPECT_EQ(creator.classId, static_cast<std::int32_t>(HashTypeName(kTaxiClasses[i])));
        kxMessageHandler* node = creator.Create();
        EXPECT_EQ(node->GetTypeId(), HashTypeName(kTaxiClasses[i]));
        delete node;
    }
}

TEST(TaxiNodesTest, ScriptsWithTaxiNodesReadAndWriteBackTheSameBytes)
{
    InstallTaxiClassRows();
    kxScript script;
    for (std::int32_t i = 0; i < 6; ++i)
    {
        kxScriptNode node = ScriptNode(kTaxiClasses[i], {(i + 1) % 6, i});
        node.box = {i, -i, 10 * i, 100};
        script.nodes.push_back(node);
    }
    script.roots = {0, 3};
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    TestEntityManager manager;
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(manager, bytes, roots));
    EXPECT_EQ(manager.entities.size(), 6u);
    EXPECT_EQ(WrittenBack(manager, roots), bytes);
    DeleteAll(manager);
}

} // namespace

namespace
{

TEST(TaxiNodesTest, EventsPassTheirSubjectOnAndTheCharacterNamesTheCareersDriver)
{
    std::vector<std::string> log;
    TestEntityManager manager;
    auto* probe = new ProbeNode(log, "probe");
    manager.Add(probe);
    auto* event = new kxTaxiEvent();
    manager.Add(event);
    event->links = {probe->id};
    auto* character = new kxTaxiCharacter();
    manager.Add(character);
    character->links = {probe->id};
    const struct
    {
        const char* name;
        kxTrigger* node;
        std::uint8_t enabled;
        std::u16string characterName;
        std::int32_t subject;
        std::vector<std::string> fired;
        std::u16string career;
    } cases[] = {
        {"an event triggered by another node", event, 1, u"", 42, {"probe 42"}, u"Old"},
        {"a disabled event", event, 0, u"", 42, {}, u"Old"},
        {"a named character", character, 1, u"Cabbie", 7, {"probe 7"}, u"Cabbie"},
        {"an unnamed character clears the name", character, 1, u"", 7, {"probe 7"}, u""},
        {"a disabled character", character, 0, u"Cabbie", 7, {}, u"Old"},
    };
    for (const auto& c : cases)
    {
        log.clear();
        GameConfig.characterName = u"Old";
        c.node->enabled = c.enabled;
        character->name = c.characterName;
        std::int32_t subject = c.subject;
        kxSend(c.node, kxTriggerMessage, subject);
        EXPECT_EQ(log, c.fired) << c.name;
        EXPECT_EQ(GameConfig.characterName, c.career) << c.name;
    }
    GameConfig.characterName = u"Driver";
    DeleteAll(manager);
}

} // namespace
