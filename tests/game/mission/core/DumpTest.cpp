// The script dump: every class read back at every data version from files of the tools' own writer, the
// game's writer giving the same bytes, references that close cycles, strings by their low byte, and damaged
// files that end the read with a log line, no object kept and no allocation larger than the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "game/mission/actions/ControlItem.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/GiveItem.h"
#include "game/mission/actions/ShowModel.h"
#include "game/mission/actions/SpawnBoss.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "game/mission/MissionTestSupport.h"
#include "support/LargestAllocation.h"
#include "support/LogCapture.h"

namespace
{

using Values = std::map<std::string, kxScriptValue>;

// Copies the three members a file holds into the tools' type, so that a node's teams can stand in
// a Values map and be compared with the sample by plain equality. Order is kept and an empty list
// stays empty.
std::vector<kxScriptTeam> TeamsOf(const std::vector<kxStartTeam>& teams)
{
    std::vector<kxScriptTeam> out;
    for (const kxStartTeam& team : teams)
    {
        out.push_back(kxScriptTeam{team.team, team.name, team.cars});
    }
    return out;
}

// Handles of references as the tools' node indices: the node itself is node 0, a null reference -1.
std::vector<std::int32_t> Indices(const kxMessageHandler* node, const std::vector<std::int32_t>& handles)
{
    std::vector<std::int32_t> out;
    for (const std::int32_t handle : handles)
    {
        // The result has one entry for each handle, in order. 99 marks a handle that is neither
        // the node itself nor null; the samples name no such node, so a reference resolved to the
        // wrong object shows up as an unequal value instead of passing for a null.
        out.push_back(handle == node->id ? 0 : handle == 0 ? -1 : 99);
    }
    return out;
}

// A single reference's index: -1 when it is null.
std::int32_t Single(const kxMessageHandler* node, std::int32_t handle)
{
    // The list holds exactly one entry here, so taking its front needs no check for empty.
    return Indices(node, {handle}).front();
}

// The first of a list as a single reference: -1 when the list is empty.
std::int32_t First(const std::vector<std::int32_t>& indices)
{
    // An old file's null single reference may leave the node with an empty list or with one 0
    // entry. Indices turns the 0 into -1, so both forms give -1 here.
    return indices.empty() ? -1 : indices.front();
}

// A node's own fields under the tools' names, as a file of the data version holds them; false for a class
// this test does not know.
bool OwnFields(kxMessageHandler* node, Values& out, std::int32_t version = 41)
{
    // The first cast that succeeds decides, so a class derived from another one in this chain has
    // to be tested before its base. A null node fails each cast and ends in the false at the
    // bottom.
    if (auto* boss = dynamic_cast<kxSpawnBoss*>(node))
    {
        // The node keeps one list whichever form the file had. Before the list version the list's
        // first entry is reported as the single field and the list as empty; from that version on
        // it is the other way round. The form a version lacks thus reports -1 or an empty list,
        // which the test compares with that field's default.
        const bool list = version >= kxSpawnBoss::kSourceListVersion;
        const std::vector<std::int32_t> sources = Indices(node, boss->targetSources);
        out = {{"kind", boss->kind},
               {"x", boss->position.x},
               {"y", boss->position.y},
               {"z", boss->position.z},
               {"rx", boss->rotation.x},
               {"ry", boss->rotation.y},
               {"rz", boss->rotation.z},
               {"rw", boss->rotation.w},
               {"spare", Single(node, boss->spare)},
               {"source", list ? -1 : First(sources)},
               {"sources", list ? sources : std::vector<std::int32_t>{}}};
        return true;
    }
    if (auto* show = dynamic_cast<kxShowModel*>(node))
    {
        // The same split as for the boss: one list in the node, reported as the single target or
        // as the target list depending on the version.
        const bool list = version >= kxShowModel::kTargetListVersion;
        const std::vector<std::int32_t> targets = Indices(node, show->targetNodes);
        out = {{"model", show->modelName},
               {"collision", show->collision},
               {"target", list ? -1 : First(targets)},
               {"targets", list ? targets : std::vector<std::int32_t>{}},
               {"x", show->offset.x},
               {"y", show->offset.y},
               {"z", show->offset.z},
               {"rx", show->rotation.x},
               {"ry", show->rotation.y},
               {"rz", show->rotation.z},
               {"rw", show->rotation.w}};
        return true;
    }
    if (auto* start = dynamic_cast<kxStartTrigger*>(node))
    {
        // Rebuilt in the tools' type, as with the teams, because the comparison needs the same
        // value type on both sides. Rows with an empty name are carried over too, so a row's
        // position counts.
        std::vector<kxScriptForcedCar> forced;
        for (const kxForcedCar& car : start->forcedCars)
        {
            forced.push_back(kxScriptForcedCar{car.carType, car.colour});
        }
        out = {{"pauseOnStart", start->pauseOnStart}, {"allowStart", start->allowStart},
               {"name", start->name},                 {"description", start->description},
               {"internalName", start->internalName}, {"imageName", start->imageName},
               {"multiplay", start->multiplay},       {"teams", TeamsOf(start->teams)},
               {"respect", start->respect},           {"money", start->money},
               {"contacts", start->contacts},         {"aiMode", start->aiMode},
               {"playOnce", start->playOnce},         {"forcedCars", forced}};
        return true;
    }
    if (auto* count = dynamic_cast<kxCountTrigger*>(node))
    {
        // The running count is not among the fields reported below, so the table-driven comparison
        // cannot see it. It is checked here instead: a node just made or just read has to stand at
        // its start value.
        EXPECT_EQ(count->current, count->start);
        out = {{"start", count->start}, {"target", count->target}, {"operation", count->operation}};
        return true;
    }
    if (auto* random = dynamic_cast<kxRandomTrigger*>(node))
    {
        out = {{"count", random->count}};
        return true;
    }
    if (auto* key = dynamic_cast<kxKeyTrigger*>(node))
    {
        out = {{"mode", key->mode}, {"keys", key->keys}};
        return true;
    }
    if (auto* time = dynamic_cast<kxTimeTrigger*>(node))
    {
        out = {{"duration", time->duration}};
        return true;
    }
    if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(node))
    {
        const Vec3& p = checkpoint->position;
        const Quaternion& r = checkpoint->rotation;
        out = {{"x", p.x},
               {"y", p.y},
               {"z", p.z},
               {"rx", r.x},
               {"ry", r.y},
               {"rz", r.z},
               {"rw", r.w},
               {"mesh", checkpoint->modelName},
               {"sound", checkpoint->soundName},
               {"hud", checkpoint->hudName},
               {"alwaysVisible", checkpoint->alwaysVisible},
               {"hidden", checkpoint->hidden},
               {"silent", checkpoint->silent},
               {"time", checkpoint->timeBonus},
               {"alternates", checkpoint->alternateLinks}};
        return true;
    }
    if (auto* finish = dynamic_cast<kxFinish*>(node))
    {
        out = {{"lapCount", finish->lapCount},
               {"endLinks", finish->endLinks},
               {"lapLinks", finish->lapLinks},
               {"racers", finish->racerSources}};
        return true;
    }
    if (auto* car = dynamic_cast<kxCreateCar*>(node))
    {
        out = {{"type", car->typeName},       {"x", car->position.x},         {"y", car->position.y},
               {"z", car->position.z},        {"rx", car->rotation.x},        {"ry", car->rotation.y},
               {"rz", car->rotation.z},       {"rw", car->rotation.w},        {"vx", car->velocity.x},
               {"vy", car->velocity.y},       {"vz", car->velocity.z},        {"health", car->health},
               {"maxHealth", car->maxHealth}, {"hornOn", car->hornOn},        {"lightsOn", car->lightsOn},
               {"driver", car->driverModel},  {"priority", car->priority},    {"colour", car->colour},
               {"allowSpot", car->allowSpot}, {"boost", car->boost}};
        return true;
    }
    // References to the node itself (the samples' only target) read as index 0, anything else as -1.
    const auto index = [node](std::int32_t handle) { return handle == node->id ? 0 : -1; };
    // The list form of the lambda above: one entry per handle, in order, so a list of the wrong
    // length still compares unequal.
    const auto indices = [&](const std::vector<std::int32_t>& handles) {
        std::vector<std::int32_t> list;
        for (const std::int32_t handle : handles)
        {
            list.push_back(index(handle));
        }
        return list;
    };
    if (auto* give = dynamic_cast<kxGiveItem*>(node))
    {
        out = {{"targets", indices(give->targetNodes)}, {"kind", give->kind}, {"lastOnly", give->lastOnly}};
        return true;
    }
    if (auto* control = dynamic_cast<kxControlItem*>(node))
    {
        out = {{"sources", indices(control->sourceNodes)}, {"item", control->item}, {"value", control->value},
               {"aim", index(control->aimNode)},           {"lastOnly", control->lastOnly}};
        return true;
    }
    if (auto* compare = dynamic_cast<kxCompareTrigger*>(node))
    {
        out = {{"operation", compare->operation},
               {"right", indices(compare->rightNodes)},
               {"left", indices(compare->leftNodes)},
               {"else", indices(compare->elseLinks)}};
        return true;
    }
    if (auto* parameter = dynamic_cast<kxScriptParameter*>(node))
    {
        out = {{"parameterName", parameter->parameterName}};
        return true;
    }
    if (auto* action = dynamic_cast<kxMPAction*>(node))
    {
        // The single receiver of old files joins the list; the samples' receivers are null.
        out = {{"source", -1},
               {"targets", indices(action->targetSources)},
               {"parameter", index(action->parameterSource)},
               {"action", action->action},
               {"value", action->value}};
        return true;
    }
    if (auto* mp = dynamic_cast<kxMPCreateCar*>(node))
    {
        out = {{"vx", mp->velocity.x},
               {"vy", mp->velocity.y},
               {"vz", mp->velocity.z},
               {"health", mp->health},
               {"maxHealth", mp->maxHealth},
               {"hornOn", mp->hornOn},
               {"lightsOn", mp->lightsOn},
               {"driver", mp->driverModel},
               {"priority", mp->priority},
               {"randomLocations", mp->randomLocations},
               {"spawnPoints", indices(mp->spawnPoints)}};
        return true;
    }
    if (auto* menu = dynamic_cast<kxMPScoreMenu*>(node))
    {
        out = {{"teams", indices(menu->teams)}};
        return true;
    }
    if (auto* player = dynamic_cast<kxRushCreatePlayer*>(node))
    {
        out = {{"name", player->name},
               {"allowAI", player->allowAI},
               {"allowCarSelect", player->allowCarSelect},
               {"aiName", player->aiName}};
        return true;
    }
    if (auto* start = dynamic_cast<kxRushStart*>(node))
    {
        out = {{"carSources", indices(start->carSources)}};
        return true;
    }
    if (auto* end = dynamic_cast<kxRushEndGame*>(node))
    {
        out = {{"respect", end->respect},
               {"money", end->money},
               {"contacts", end->contacts},
               {"earnCars", end->earnCars},
               {"loseCars", end->loseCars},
               {"showHighScores", end->showHighScores},
               {"endGame", end->endGame}};
        return true;
    }
    if (auto* keep = dynamic_cast<kxDestroyAIDriver*>(node))
    {
        out = {{"keepCar", keep->keepCar}};
        return true;
    }
    if (auto* hurt = dynamic_cast<kxHurtEntity*>(node))
    {
        out = {{"targets", indices(hurt->targetNodes)},
               {"attacker", index(hurt->attackerNode)},
               {"kind", hurt->damageKind},
               {"amount", hurt->amount}};
        return true;
    }
    if (auto* killed = dynamic_cast<kxEntityKilledEvent*>(node))
    {
        out = {{"referKiller", killed->referKiller}, {"fireMode", killed->fireMode}};
        return true;
    }
    if (auto* modify = dynamic_cast<kxModifyPed*>(node))
    {
        out = {{"setMode", modify->setMode},         {"mode", modify->mode},
               {"playAnimation", modify->playAnimation}, {"animation", modify->animationName},
               {"healthFlag", modify->healthFlag},   {"health", modify->health},
               {"maxHealthFlag", modify->maxHealthFlag}, {"maxHealth", modify->maxHealth},
               {"target", index(modify->targetNode)}, {"peds", indices(modify->pedNodes)},
               {"priorityFlag", modify->priorityFlag}, {"priority", modify->targetPriority}};
        return true;
    }
    if (auto* character = dynamic_cast<kxCreateCharacter*>(node))
    {
        const Vec3& p = character->position;
        const Quaternion& r = character->rotation;
        out = {{"name", character->name}, {"weaponType", character->weaponType}, {"health", character->health},
               {"maxHealth", character->maxHealth}, {"x", p.x}, {"y", p.y}, {"z", p.z}, {"rx", r.x},
               {"ry", r.y}, {"rz", r.z}, {"rw", r.w}, {"spawn", character->spawn}};
        return true;
    }
    if (auto* ped = dynamic_cast<kxCreatePed*>(node))
    {
        const Vec3& p = ped->position;
        const Quaternion& r = ped->rotation;
        out = {{"type", ped->pedType}, {"skin", ped->skin}, {"x", p.x}, {"y", p.y}, {"z", p.z},
               {"rx", r.x}, {"ry", r.y}, {"rz", r.z}, {"rw", r.w}, {"mode", ped->mode},
               {"animation", ped->animation}, {"health", ped->health}, {"maxHealth", ped->maxHealth},
               {"target", index(ped->targetNode)}, {"priority", ped->targetPriority}};
        return true;
    }
    // These classes add no fields of their own. They report an empty map and true, so the caller's
    // size comparison then demands that the tools' table lists no fields for them either.
    out.clear();
    return dynamic_cast<kxDelayTrigger*>(node) != nullptr || dynamic_cast<kxDummyTrigger*>(node) != nullptr ||
           dynamic_cast<kxEnableTrigger*>(node) != nullptr || dynamic_cast<kxDisableTrigger*>(node) != nullptr ||
           dynamic_cast<kxDestroyEntity*>(node) != nullptr || dynamic_cast<kxModifyCharacter*>(node) != nullptr;
}

// A new node of the named class from the class factory; null when it has none.
std::unique_ptr<kxMessageHandler> ClassNamed(const std::string& name)
{
    for (const kxClassCreator& creator : kxClassFactory)
    {
        // Creators are keyed by the hash of the class name as a signed 32-bit number, so the hash
        // is cast before comparing. The rows have to be there first: a caller runs
        // BuildClassFactory before this.
        if (creator.classId == static_cast<std::int32_t>(HashTypeName(name)))
        {
            return std::unique_ptr<kxMessageHandler>(creator.Create());
        }
    }
    return nullptr;
}

// A value unlike the default, with bytes above 0x7F in strings (they must widen to 0-255, not as signed).
kxScriptValue Sample(const kxScriptFieldSpec& field)
{
    // The length of the field's name varies the value, so two fields of different name lengths
    // that swap places are noticed. As floats, "x" gives 3.75 and "rx" 4.75; "health" gives 8.75
    // and "maxHealth" 11.75.
    const auto salt = static_cast<std::int32_t>(field.name.size());
    switch (field.kind)
    {
    case kxScriptFieldKind::Byte:
        // Above 0x7F, so a byte read as signed would come back negative: a four-letter name gives
        // 204, which would turn into -52. The sum fits a byte for names of up to 55 letters.
        return 200 + salt;
    case kxScriptFieldKind::Int32:
        // Negative and wider than 16 bits, so a value cut short or read in the wrong byte order
        // differs: a five-letter name gives -5000015.
        return -1000003 * salt;
    case kxScriptFieldKind::Float:
        // 2.75 plus a small whole number is exact in binary, so the value read back can be
        // compared with == and needs no tolerance.
        return 2.75f + static_cast<float>(salt);
    case kxScriptFieldKind::String:
        return std::u16string(u"Caf\u00e9 \u00ff");
    case kxScriptFieldKind::Int32List:
    case kxScriptFieldKind::PassengerEvents:
        return std::vector<std::int32_t>{1, -2, 300};
    case kxScriptFieldKind::Teams:
        // The second team has a negative name number and no cars, so a zero count inside a list is
        // read as well as a filled one.
        return std::vector<kxScriptTeam>{{1, 77, {u"Van", u"Caf\u00e9"}}, {3, -8, {}}};
    case kxScriptFieldKind::ForcedCars:
        // The row with the empty name stands between filled ones and the last colour is negative.
        // Both have to survive in place; skipping the empty row would shift the two behind it.
        return std::vector<kxScriptForcedCar>{{u"Van", 1}, {u"", 0}, {u"Bus \u00e9", 3}, {u"Cab", -1}};
    // Fields naming nodes, and the box, belong to the nodes with their own tests.
    case kxScriptFieldKind::Reference:
        return -1;
    case kxScriptFieldKind::ReferenceList:
        // An empty list needs no other node in the script, so a class can be tested with a single
        // node.
        return std::vector<std::int32_t>{};
    case kxScriptFieldKind::Box:
        return 0;
    case kxScriptFieldKind::StringList:
        return std::vector<std::u16string>{u"Van", u"Caf\u00e9 \u00ff", u""};
    }
    // Reached only by a kind outside the cases above. With no default label in the switch, a
    // compiler can warn when a new kind is added without a sample.
    return 0;
}

class DumpTest : public ::testing::Test
{
protected:
    // Runs even when a fatal assertion has left the test body early, so the nodes still registered
    // at that point are removed as well. It covers this manager alone; a test with a second one
    // empties that itself.
    void TearDown() override { DeleteAll(manager); }

    TestEntityManager manager;
};

TEST_F(DumpTest, EveryClassReadsTheFieldsOfEveryDataVersion)
{
    // The rows have to exist before their identifiers are collected below and before ClassNamed
    // searches them.
    BuildClassFactory();
    std::set<std::int32_t> factoryClasses;
    for (const kxClassCreator& creator : kxClassFactory)
    {
        factoryClasses.insert(creator.classId);
    }
    int classesRead = 0;
    for (const kxScriptClass& type : ScriptClasses())
    {
        Values known;
        // The identifier is looked up first, so ClassNamed finds a row for the name. The node it
        // makes is a probe that asks whether OwnFields knows the class: its values are thrown away
        // and it is deleted at the end of the condition.
        if (factoryClasses.count(static_cast<std::int32_t>(HashTypeName(type.name))) == 0 ||
            !OwnFields(ClassNamed(type.name).get(), known))
        {
            continue; // the taxi mode's classes and the later nodes' come with their own tests
        }
        ++classesRead;
        // Both ends are included, which makes 42 reads per class. A field that appears or ends
        // within this range is therefore tested on both sides of its change.
        for (std::int32_t version = 0; version <= 41; ++version)
        {
            SCOPED_TRACE(type.name + " version " + std::to_string(version));
            kxScript script;
            script.version = version;
            // Link 0 is the node's own index and closes a cycle on itself; -1 is a null link. With
            // those two the script needs no second node.
            kxScriptNode node = ScriptNode(type.name, {0, -1});
            node.box = {-5, 6, 700, 80000};
            for (const kxScriptFieldSpec& field : type.fields)
            {
                // Sampled whatever the version, even for fields this version does not hold. If
                // such a value found its way into the node, it would differ from the default
                // expected below.
                node.values[field.name] = Sample(field);
            }
            script.nodes.push_back(node);
            script.roots = {0};
            std::vector<std::int32_t> roots;
            ASSERT_TRUE(ReadScript(manager, script, roots));
            ASSERT_EQ(roots.size(), 1u);
            auto* read = NodeAt<kxTrigger>(manager, roots[0]);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(static_cast<std::int32_t>(read->GetTypeId()), static_cast<std::int32_t>(HashTypeName(type.name)));
            Values fields;
            ASSERT_TRUE(OwnFields(read, fields, version));
            for (const kxScriptFieldSpec& field : type.fields)
            {
                SCOPED_TRACE(field.name);
                // The range is half open: a field from version 5 until version 9 is expected in 5
                // to 8 and has its default in 9.
                const bool inFile = version >= field.fromVersion && version < field.untilVersion;
                const kxScriptValue& expected = inFile ? node.values[field.name] : field.defaultValue;
                // A name the table has but OwnFields does not report makes at() throw, and the
                // size comparison after the loop catches the opposite case, a reported name the
                // table lacks. Together they keep the two sets of names equal.
                EXPECT_TRUE(fields.at(field.name) == expected);
            }
            EXPECT_EQ(fields.size(), type.fields.size());
            EXPECT_EQ(std::vector<std::int32_t>(read->box, read->box + 4), std::vector<std::int32_t>(node.box.begin(), node.box.end()));
            // The link to itself resolves to its own handle; the null link reads as 0.
            EXPECT_EQ(read->links, (std::vector<std::int32_t>{read->id, 0}));
            // Each version starts with its own script and roots, and the node of the last one goes
            // before the next is read.
            manager.Delete(read);
        }
    }
    // The loop skips unknown classes silently, so this number is what notices one that drops out.
    // It equals the classes OwnFields knows: 26 with fields and 6 without. A class added there
    // needs the number raised.
    EXPECT_EQ(classesRead, 32);
}

// Every class at once, in a graph with two roots that link to each other and to themselves.
kxScript AllClassesScript()
{
    kxScript script;
    const std::vector<kxScriptClass>& classes = ScriptClasses();
    for (std::size_t i = 0; i < classes.size(); ++i)
    {
        kxScriptNode node = ScriptNode(classes[i].name);
        // The first box value is the node's index, so nodes of different classes can still be told
        // apart by their boxes.
        node.box = {static_cast<std::int32_t>(i), 2, 3, 4};
        for (const kxScriptFieldSpec& field : classes[i].fields)
        {
            node.values[field.name] = Sample(field);
        }
        script.nodes.push_back(node);
    }
    const auto count = static_cast<std::int32_t>(script.nodes.size());
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Links go to the next node, to the node itself and three further on, wrapping at the end:
        // of 40 nodes, node 39 links to 0, 39 and 2. They are set after the first loop because the
        // wrap needs the final count.
        script.nodes[static_cast<std::size_t>(i)].links = {(i + 1) % count, i, (i + 3) % count};
    }
    script.roots = {0, 1};
    return script;
}

TEST_F(DumpTest, TheGameWriterWritesTheToolsWritersBytes)
{
    kxScript script = AllClassesScript();
    // The classes the factory makes (not the taxi mode's, whose rows it fills itself, nor those without a
    // row) whose samples stand alone: single references and boxes belong to the nodes' own tests, and the HUD
    // link keeps its mode and kind wrapped into range, which the samples are not; the traffic spawner saves
    // its own radii.
    BuildClassFactory();
    // True drops the node. Removing nodes shifts the indices of those behind them, so the links
    // made by AllClassesScript no longer fit and are set anew below.
    std::erase_if(script.nodes, [](const kxScriptNode& node) {
        if (node.className == "kxHUDLink" || node.className == "kxSpawnTraffic")
        {
            return true;
        }
        const auto id = static_cast<std::int32_t>(HashTypeName(node.className));
        const kxScriptClass* type = FindScriptClass(node.className);
        // The test for a null type has to come before the two that look into it; the || stops
        // there for a class the tools' table does not know.
        return std::none_of(kxClassFactory.begin(), kxClassFactory.end(),
                            [id](const kxClassCreator& creator) { return creator.classId == id; }) ||
               type == nullptr || !type->nodeBase ||
               std::any_of(type->fields.begin(), type->fields.end(), [](const kxScriptFieldSpec& field) {
                   return field.kind == kxScriptFieldKind::Reference || field.kind == kxScriptFieldKind::Box;
               });
    });
    const auto count = static_cast<std::int32_t>(script.nodes.size());
    // Guards the filter above: if it removed nearly everything, the byte comparison would still
    // pass but prove little. It also ensures that the roots 0 and 1 both exist.
    ASSERT_GE(count, 12);
    for (std::int32_t i = 0; i < count; ++i)
    {
        // A ring in which each node also links to itself. Root 0 reaches the rest through the
        // first links, 0 to 1 to 2 and so on back to 0, so no node is left out of the file and the
        // entity count below can be exact.
        script.nodes[static_cast<std::size_t>(i)].links = {(i + 1) % count, i};
    }
    const std::vector<std::uint8_t> tools = WriteScript(script);
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(manager, tools, roots));
    EXPECT_EQ(manager.entities.size(), static_cast<std::size_t>(count));

    // Equal bytes cover more than field values: the order in which nodes are first met, their
    // serials and the places where a node is repeated by serial have to agree too, although the
    // manager gave the nodes handles of its own.
    EXPECT_EQ(WrittenBack(manager, roots), tools);
    // The second root was written inside the first: the file ends with its bare serial.
    EXPECT_EQ(std::vector<std::uint8_t>(tools.end() - 4, tools.end()), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST_F(DumpTest, SavingDropsDeadLinksAndStringsKeepTheirLowByte)
{
    auto* start = new kxStartTrigger();
    auto* kept = new kxDummyTrigger();
    auto* gone = new kxDummyTrigger();
    manager.Add(start);
    manager.Add(kept);
    manager.Add(gone);
    // Copied before the delete, because the node is not to be touched through its pointer
    // afterwards.
    const std::int32_t goneId = gone->id;
    manager.Delete(gone);
    start->internalName = u"\u0152\u00e9";
    // One link to a deleted node, one to a live node and one null. The first and the last are left
    // out on saving, so a single link comes back.
    start->links = {goneId, kept->id, 0};

    TestEntityManager other;
    std::vector<std::int32_t> roots;
    // Read into a second manager, so that what is found there can only come from the bytes and not
    // from the nodes still registered in the first. 424242 is a handle this manager never gave
    // out.
    ASSERT_TRUE(ReadScriptBytes(other, WrittenBack(manager, {start->id, 424242}), roots));
    // The unregistered root was written as a null reference.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1], 0);
    auto* read = NodeAt<kxStartTrigger>(other, roots[0]);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->internalName, u"R\u00e9");
    ASSERT_EQ(read->links.size(), 1u);
    EXPECT_NE(NodeAt<kxDummyTrigger>(other, read->links[0]), nullptr);
    // TearDown empties the fixture's manager only.
    DeleteAll(other);
}

// Handles a network client registered ahead of the counter are passed over: every node read is registered
// under a handle of its own, and its links reach the nodes read, not the entity already there.
TEST_F(DumpTest, ReadNodesTakeTheFirstFreeHandles)
{
    auto* squatter = new kxDummyTrigger();
    // Takes exactly the handle the counter would give out next, so the first node read runs into
    // it unless occupied handles are skipped.
    manager.Register(squatter, manager.nextId);
    kxScript script;
    // The two nodes link to each other, so both directions of resolving are tested: a link to a
    // node read later and one back to a node already begun.
    script.nodes = {ScriptNode("kxDummyTrigger", {1}), ScriptNode("kxDummyTrigger", {0})};
    script.roots = {0};
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScript(manager, script, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* first = NodeAt<kxDummyTrigger>(manager, roots[0]);
    ASSERT_NE(first, nullptr);
    // The squatter is of the same class as the nodes read, so NodeAt alone would accept it.
    // Comparing pointers is what tells them apart.
    EXPECT_NE(first, squatter);
    ASSERT_EQ(first->links.size(), 1u);
    auto* second = NodeAt<kxDummyTrigger>(manager, first->links[0]);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, squatter);
    EXPECT_EQ(second->links, std::vector<std::int32_t>{first->id});
    // The squatter and the two nodes read. A smaller number would mean that one of them had
    // displaced another.
    EXPECT_EQ(manager.entities.size(), 3u);
}

// A node's own lists of handles keep their length: an entry whose node is gone is written as a null reference
// and reads back as 0, where only the base's links drop theirs.
TEST_F(DumpTest, HandleListsKeepTheirGoneEntriesAsNull)
{
    using List = std::vector<std::int32_t>;
    const struct
    {
        const char* name;
        std::function<kxTrigger*()> make;
        // Returns a reference because the same function fills the list before saving and reads it
        // after loading. The lambdas spell out List& for that reason; a deduced return type would
        // give a copy. Each casts to the class its own row makes, so make and list have to be
        // changed together.
        std::function<List&(kxTrigger&)> list;
    } cases[] = {
        {"race manager's racer sources", [] { return new kxFinish(); },
         [](kxTrigger& n) -> List& { return static_cast<kxFinish&>(n).racerSources; }},
        {"race manager's lap links", [] { return new kxFinish(); },
         [](kxTrigger& n) -> List& { return static_cast<kxFinish&>(n).lapLinks; }},
        {"rush start's car sources", [] { return new kxRushStart(); },
         [](kxTrigger& n) -> List& { return static_cast<kxRushStart&>(n).carSources; }},
        {"checkpoint's alternate links", [] { return new kxCheckpoint(); },
         [](kxTrigger& n) -> List& { return static_cast<kxCheckpoint&>(n).alternateLinks; }},
        {"hurt-entity's targets", [] { return new kxHurtEntity(); },
         [](kxTrigger& n) -> List& { return static_cast<kxHurtEntity&>(n).targetNodes; }},
        {"modify-pedestrian's nodes", [] { return new kxModifyPed(); },
         [](kxTrigger& n) -> List& { return static_cast<kxModifyPed&>(n).pedNodes; }},
        {"match action's sources", [] { return new kxMPAction(); },
         [](kxTrigger& n) -> List& { return static_cast<kxMPAction&>(n).targetSources; }},
        {"match car's spawn points", [] { return new kxMPCreateCar(); },
         [](kxTrigger& n) -> List& { return static_cast<kxMPCreateCar&>(n).spawnPoints; }},
        {"score menu's teams", [] { return new kxMPScoreMenu(); },
         [](kxTrigger& n) -> List& { return static_cast<kxMPScoreMenu&>(n).teams; }},
    };
    for (const auto& c : cases)
    {
        kxTrigger* node = c.make();
        auto* kept = new kxDummyTrigger();
        auto* gone = new kxDummyTrigger();
        manager.Add(node);
        manager.Add(kept);
        manager.Add(gone);
        // Filled while both nodes are registered and have handles; the delete that follows turns
        // the first entry into a handle without a node.
        c.list(*node) = {gone->id, kept->id};
        manager.Delete(gone);

        TestEntityManager other;
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(other, WrittenBack(manager, {node->id}), roots)) << c.name;
        auto* read = NodeAt<kxTrigger>(other, roots[0]);
        ASSERT_NE(read, nullptr) << c.name;
        const List& list = c.list(*read);
        // Length and position both matter: {gone, kept} has to come back as a null followed by the
        // live node. Dropping the dead entry would leave one and move the live node to the front.
        ASSERT_EQ(list.size(), 2u) << c.name;
        EXPECT_EQ(list[0], 0) << c.name;
        EXPECT_NE(NodeAt<kxDummyTrigger>(other, list[1]), nullptr) << c.name;
        DeleteAll(other);
        // The rows share the fixture's manager, so it is emptied before the next row adds its
        // three nodes.
        DeleteAll(manager);
    }
}

std::vector<std::uint8_t> Int32Bytes(std::int32_t value)
{
    // Shifting the unsigned value is well defined for negative numbers too, and it gives the
    // lowest byte first on any machine. 0x00335858 becomes 58 58 33 00, and -1 becomes four times
    // FF.
    const auto u = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// The bytes with the int32 at `offset` replaced.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t offset, std::int32_t value)
{
    // The bytes come in by value, so the caller's file stays whole and can be patched again for
    // the next case. The length does not change, and four bytes have to be present from the offset
    // on.
    const std::vector<std::uint8_t> patch = Int32Bytes(value);
    std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// The offset of the first occurrence of the int32.
std::size_t Find(const std::vector<std::uint8_t>& bytes, std::int32_t value)
{
    const std::vector<std::uint8_t> pattern = Int32Bytes(value);
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    // A fatal assertion cannot be used in a function that returns a value, so a miss is recorded
    // as a failure and the size of the file is returned.
    EXPECT_NE(at, bytes.end());
    return static_cast<std::size_t>(at - bytes.begin());
}

TEST_F(DumpTest, DamagedFilesEndTheReadWithALogLineAndKeepNoObject)
{
    // A start trigger with a team, linked to a key trigger with three keys and to a count trigger.
    kxScript good;
    good.nodes = {ScriptNode("kxStartTrigger", {1, 2},
                             {{"teams", std::vector<kxScriptTeam>{{0, 5, {u"Van"}}}},
                              {"internalName", std::u16string(u"Name")}}),
                  ScriptNode("kxKeyTrigger", {}, {{"keys", std::vector<std::int32_t>{12345, 2, 3}}}),
                  ScriptNode("kxCountTrigger", {0})};
    good.roots = {0};
    const std::vector<std::uint8_t> bytes = WriteScript(good);

    kxScript unknownInside = good;
    // The class is changed below the root, so the reader has already begun the graph when it meets
    // the unknown identifier and has to give up what it made.
    unknownInside.nodes[2].className = "kxNearEvent";
    // A chain deeper than the reader goes.
    kxScript deep;
    // The bound is included, which makes one node more than the limit: 2049 for the 2048 named in
    // the log line. Each node links to the next, so each adds one level.
    for (std::int32_t i = 0; i <= kxDumpReader::kMaxDepth; ++i)
    {
        deep.nodes.push_back(ScriptNode("kxDummyTrigger", {i + 1}));
    }
    // The last node's link would point past the end of the node list.
    deep.nodes.back().links.clear();
    deep.roots = {0};

    // The root's fields start at 27, after the header (19) and its serial and class: pause and allow bytes,
    // name and description, the internal name's count at 37 ("Name"), the image name's (0) at 45, the
    // multiplay byte, the team count at 50 and the team's car count at 62.
    constexpr std::size_t kNameCount = 37;
    // Counted through the fields: the bytes at 27 and 28, name and description at 29 and 33, the
    // count at 37, four one-byte characters from 41, the image name's count at 45 and the
    // multiplay byte at 49. A longer internal name moves this offset and the next.
    constexpr std::size_t kTeamCount = 50;
    // After the team count at 50 come the team at 54 and its name number at 58, four bytes each.
    constexpr std::size_t kCarCount = 62;
    // The key trigger's key count follows its class identifier and its mode.
    const std::size_t keyCount = Find(bytes, static_cast<std::int32_t>(HashTypeName("kxKeyTrigger"))) + 8;
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> file;
        // A fragment of the expected log line; empty when the reader stays silent.
        std::u16string line;
    };
    // Besides the offsets above, the patches use the header's: the mark at 0, the format at 7 and
    // the root count at 15, just before the header ends at 19. Files without the mark or too short
    // for it are passed over silently; once a file is recognised, its damage is logged.
    const Case cases[] = {
        {"shorter than 10 bytes", {'K', 'X', '2', 0, 0, 0, 0, 5, 0}, u""},
        {"not KX2", Patched(bytes, 0, 0x00335858), u""},
        {"format 4", Patched(bytes, 7, 4), u"Scripts\\Test.kxScript is not a serialisation dump"},
        {"cut short", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() - 3)),
         u"Scripts\\Test.kxScript is damaged"},
        {"root count beyond the file", Patched(bytes, 15, 0x7FFFFFFF), u"is damaged"},
        {"negative root count", Patched(bytes, 15, -1), u"is damaged"},
        {"key count beyond the file", Patched(bytes, keyCount, 0x7FFFFFFF), u"is damaged"},
        {"team count beyond the file", Patched(bytes, kTeamCount, 0x3FFFFFFF), u"is damaged"},
        {"car count beyond the file", Patched(bytes, kCarCount, 0x7FFFFFFF), u"is damaged"},
        {"string longer than the file", Patched(bytes, kNameCount, 0x7FFFFFF0), u"is damaged"},
        {"unknown class inside the graph", WriteScript(unknownInside), u"Unknown ClassID while reading Scripts\\Test.kxScript"},
        {"nested deeper than the reader goes", WriteScript(deep), u"nested more than 2048 deep"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so a line logged by one case cannot satisfy the next.
        LogCapture captured;
        // 99 is a marker: a failed read has to leave the caller's roots as they were, neither
        // emptied nor partly filled.
        std::vector<std::int32_t> roots{99};
        bool read = true;
        const std::size_t largest = LargestAllocationOf([&] { read = ReadScriptBytes(manager, c.file, roots); });
        EXPECT_FALSE(read);
        EXPECT_EQ(roots, std::vector<std::int32_t>{99});
        // No node of a half-read graph may stay registered. The cases share this manager, so a
        // leftover would also show in those that follow.
        EXPECT_TRUE(manager.entities.empty());
        // The limit grows with the file but has a floor for small ones: below 4096 bytes a single
        // allocation has to stay under 16384. A count such as 0x7FFFFFFF therefore has to be
        // checked against the file before memory is reserved for it.
        EXPECT_LT(largest, std::max<std::size_t>(c.file.size(), 4096) * 4);
        if (c.line.empty())
        {
            EXPECT_TRUE(captured.Lines().empty());
        }
        else
        {
            EXPECT_TRUE(captured.Has(c.line));
        }
    }
    // The good file itself reads whole.
    std::vector<std::int32_t> roots;
    // Shows that the failures above come from the patches and not from the script itself. The
    // count trigger's link back to the root creates no fourth entity.
    EXPECT_TRUE(ReadScriptBytes(manager, bytes, roots));
    EXPECT_EQ(manager.entities.size(), 3u);
}

TEST(ClassFactoryTest, BuiltOnceEachCreatorMakesNodesOfItsOwnClass)
{
    BuildClassFactory();
    const std::size_t count = kxClassFactory.size();
    // The second call has to leave the rows alone; appending them again would double the count.
    BuildClassFactory();
    EXPECT_EQ(kxClassFactory.size(), count);
    std::set<std::int32_t> ids;
    for (const kxClassCreator& creator : kxClassFactory)
    {
        kxMessageHandler* node = creator.Create();
        EXPECT_EQ(static_cast<std::int32_t>(node->GetTypeId()), creator.classId);
        // A creator only makes the node. Handle and owner stay unset until a manager takes it,
        // which is also why the test deletes the node itself.
        EXPECT_EQ(node->id, 0);
        EXPECT_EQ(node->owner, nullptr);
        delete node;
        ids.insert(creator.classId);
    }
    // A set keeps one entry per identifier, so an equal size means that no two rows share one, as
    // two class names with the same hash would.
    EXPECT_EQ(ids.size(), count);
    // The first creator for an identifier stays.
    kxDumpReader reader;
    // A second creator for the same identifier, without a function, so that it differs from the
    // first.
    const kxClassCreator other{kxClassFactory[0].classId, nullptr};
    reader.AddClassCreator(&kxClassFactory[0]);
    reader.AddClassCreator(&other);
    // The reader keeps the pointer it was given, not a copy of the row, so a registered creator
    // has to stay in place for as long as the reader uses it.
    EXPECT_EQ(reader.classCreators.at(other.classId), &kxClassFactory[0]);
}

} // namespace
