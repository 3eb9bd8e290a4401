// The taxi mode's nodes in the class factory: rows 56 to 61 in order once installed, and scripts holding
// them read and written back byte for byte with their base fields.
#include <gtest/gtest.h>

#include "game/mission/MissionTestSupport.h"
#include "game/taxi/TaxiNodes.h"

namespace
{

const char* const kTaxiClasses[] = {"kxCreatePassenger", "kxDropoff",          "kxTaxiEvent",
                                    "kxTaxiManager",     "kxCreateTaxiDriver", "kxTaxiCharacter"};

TEST(TaxiNodesTest, TheFactorysLastRowsAreTheTaxiNodesInOrder)
{
    InstallTaxiClassRows();
    BuildClassFactory();
    ASSERT_GE(kxClassFactory.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
    {
        const kxClassCreator& creator = kxClassFactory[kxClassFactory.size() - 6 + i];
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
