// The taxi mode's classes in the class factory: rows 56 to 62 in order once installed (the last the
// passenger events' stored object), and scripts holding the nodes read and written back byte for byte.
#include <gtest/gtest.h>

#include "TaxiFixture.h"
#include "game/mission/MissionTestSupport.h"
#include "game/common/GameConfig.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiManager.h"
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

std::int32_t ClassId(const char* name)
{
    return static_cast<std::int32_t>(HashTypeName(name));
}

// A mission dump laid out by hand from the stored forms' tables: a create-passenger node whose destination
// is a drop-off, a taxi manager and a taxi-driver node, with the drop-off's, the manager's and the driver
// node's own lists each holding a node that was gone when saved (a null reference: serial and class 0).
// Older data versions lack the colour, Auto Finish, the no-passengers flag and the "Start" record.
std::vector<std::uint8_t> HandLaidTaxiDump(std::int32_t version)
{
    const auto box = [](HandBytes& b, std::int32_t first) {
        b.I32(first).I32(first + 1).I32(first + 2).I32(first + 3);
    };
    HandBytes b;
    b.Raw("KX2").I32(0).I32(5).I32(version).I32(4);
    // Root: the create-passenger node, serial 0.
    b.I32(0).I32(ClassId("kxCreatePassenger"));
    b.F32(1.0f).F32(2.0f).F32(3.0f);        // pickup position
    b.F32(0.0f).F32(0.0f).F32(0.6f).F32(0.8f); // orientation x, y, z, w
    b.Str("PedMan");                         // mesh name
    if (version > 38)
    {
        b.I32(7);                            // colour
    }
    b.U8(1);                                 // auto calculate
    b.F32(61.0f).F32(91.0f).F32(101.0f).F32(151.0f); // min time, max time, min fare, max fare
    b.I32(1).I32(ClassId("kxPassengerEvents"));      // the events, serial 1
    for (int kind = version > 35 ? 0 : 1; kind < 12; ++kind)
    {
        b.I32(91000 + kind).Str("V" + std::to_string(kind) + "*.WAV");
    }
    b.F32(2.5f).F32(1.5f);                   // happiness, happiness scale
    // Destination: the drop-off, serial 2, written here in full.
    b.I32(2).I32(ClassId("kxDropoff"));
    b.F32(10.0f).F32(20.0f).F32(30.0f);      // position
    b.F32(0.0f).F32(0.6f).F32(0.0f).F32(0.8f); // orientation
    b.I32(99500);                            // name id
    b.Str("Models\\Stop.KXM");             // mesh name
    b.F32(1.5f);                             // fare scale
    b.I32(2);                                // failure links: a node that was gone, then a taxi event
    b.I32(3).I32(0);
    b.I32(4).I32(ClassId("kxTaxiEvent")).I32(9);
    box(b, 40);
    b.I32(0);
    box(b, 20);                              // the drop-off's node part: box, no links
    b.I32(0);
    box(b, 10);                              // the create-passenger's node part: box, one link to the event
    b.I32(1).I32(4);
    // Root: the drop-off again, its serial alone.
    b.I32(2);
    // Root: the taxi manager, serial 5.
    b.I32(5).I32(ClassId("kxTaxiManager"));
    b.I32(1000);                             // target cash
    if (version > 37)
    {
        b.U8(0);                             // Auto Finish
    }
    b.I32(1).I32(6).I32(0);                  // failure links: a node that was gone
    b.I32(2).I32(4).I32(2);                  // car nodes: the event and the drop-off
    box(b, 50);
    b.I32(0);
    // Root: the taxi-driver node, serial 7.
    b.I32(7).I32(ClassId("kxCreateTaxiDriver"));
    b.U8(0);                                 // pursuit
    if (version > 39)
    {
        b.U8(1);                             // no passengers
    }
    b.F32(0.75f).F32(180.0f).F32(0.5f);      // maximum acceleration, maximum velocity, aggressiveness
    b.I32(1).I32(8).I32(ClassId("kxTaxiCharacter")).Str("Cabbie"); // car nodes: a taxi character
    box(b, 60);
    b.I32(0);
    b.I32(2).I32(9).I32(0).I32(4);           // passenger nodes: a node that was gone, the event
    box(b, 70);
    b.I32(0);
    return b.bytes;
}

// The stored forms, field by field as their tables give them: read with the game's reader, and written back
// by the game's writer to the same bytes (the nodes' own lists keep their null references).
TEST(TaxiNodesTest, StoredFormsLaidOutByHandAreReadAndWrittenFieldByField)
{
    InstallTaxiClassRows();
    for (const std::int32_t version : {35, 41})
    {
        const std::vector<std::uint8_t> bytes = HandLaidTaxiDump(version);
        TestEntityManager manager;
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(manager, bytes, roots)) << version;
        ASSERT_EQ(roots.size(), 4u);
        auto* maker = NodeAt<kxCreatePassenger>(manager, roots[0]);
        auto* dropoff = NodeAt<kxDropoff>(manager, roots[1]);
        auto* taxiManager = NodeAt<kxTaxiManager>(manager, roots[2]);
        auto* taxis = NodeAt<kxCreateTaxiDriver>(manager, roots[3]);
        ASSERT_TRUE(maker != nullptr && dropoff != nullptr && taxiManager != nullptr && taxis != nullptr) << version;
        ASSERT_EQ(dropoff->failureLinks.size(), 2u) << version;
        auto* event = NodeAt<kxTaxiEvent>(manager, dropoff->failureLinks[1]);
        ASSERT_NE(event, nullptr) << version;

        EXPECT_EQ(maker->pickupPosition, (Vec3{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(maker->orientation.z, 0.6f);
        EXPECT_EQ(maker->orientation.w, 0.8f);
        EXPECT_EQ(maker->meshName, u"PedMan");
        EXPECT_EQ(maker->colour, version > 38 ? 7 : 0) << version;
        EXPECT_EQ(maker->autoCalculate, 1);
        EXPECT_EQ(maker->minTime, 61.0f);
        EXPECT_EQ(maker->maxTime, 91.0f);
        EXPECT_EQ(maker->minFare, 101.0f);
        EXPECT_EQ(maker->maxFare, 151.0f);
        for (int kind = 0; kind < kPassengerEventCount; ++kind)
        {
            const PassengerEventRecord& record = maker->events.records[static_cast<std::size_t>(kind)];
            const bool stored = kind > 0 || version > 35;
            EXPECT_EQ(record.captionId, kFirstEventCaption + kind);
            EXPECT_EQ(record.messageId / 1000, stored ? 91 : 90) << version << " kind " << kind;
            EXPECT_EQ(record.soundPattern, stored ? AnsiToWide(("V" + std::to_string(kind) + "*.WAV").c_str())
                                                  : std::u16string(kPassengerEventSounds[kind]))
                << version << " kind " << kind;
        }
        EXPECT_EQ(maker->happiness, 2.5f);
        EXPECT_EQ(maker->happinessScale, 1.5f);
        EXPECT_EQ(maker->destination, dropoff->id);
        EXPECT_EQ(maker->box[0], 10);
        EXPECT_EQ(maker->links, std::vector<std::int32_t>{event->id});

        EXPECT_EQ(dropoff->position, (Vec3{10.0f, 20.0f, 30.0f}));
        EXPECT_EQ(dropoff->orientation.y, 0.6f);
        EXPECT_EQ(dropoff->nameId, 99500);
        EXPECT_EQ(dropoff->meshName, u"Models\\Stop.KXM");
        EXPECT_EQ(dropoff->fareScale, 1.5f);
        EXPECT_EQ(dropoff->failureLinks[0], 0) << "a node gone when saved";
        EXPECT_EQ(dropoff->box[3], 23);
        EXPECT_EQ(event->kind, 9);

        EXPECT_EQ(taxiManager->targetCash, 1000);
        EXPECT_EQ(taxiManager->autoFinish, version > 37 ? 0 : 1) << version;
        EXPECT_EQ(taxiManager->failureLinks, std::vector<std::int32_t>{0});
        EXPECT_EQ(taxiManager->carNodes, (std::vector<std::int32_t>{event->id, dropoff->id}));

        EXPECT_EQ(taxis->pursuit, 0);
        EXPECT_EQ(taxis->noPassengers, version > 39 ? 1 : 0) << version;
        EXPECT_EQ(taxis->maxAcceleration, 0.75f);
        EXPECT_EQ(taxis->maxVelocity, 180.0f);
        EXPECT_EQ(taxis->aggressiveness, 0.5f);
        ASSERT_EQ(taxis->carNodes.size(), 1u);
        auto* character = NodeAt<kxTaxiCharacter>(manager, taxis->carNodes[0]);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->name, u"Cabbie");
        EXPECT_EQ(taxis->passengerNodes, (std::vector<std::int32_t>{0, event->id}));

        if (version == kxDumpWriter::kEditorVersion)
        {
            EXPECT_EQ(WrittenBack(manager, roots), bytes);
        }
        DeleteAll(manager);
    }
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
