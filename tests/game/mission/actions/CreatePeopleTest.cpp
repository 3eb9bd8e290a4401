/*
 * Checks the nodes that create pedestrians and characters, and the one that changes pedestrians
 * already made, inside the registry of the on-foot fixture. A trigger or a host message makes the
 * figures, a target request returns their handles, and the tests look those up to inspect the
 * figure itself. The same request makes a creating node drop figures that are gone, so some tests
 * send it just for that effect. Other tests read nodes from script data of several versions, from
 * files cut short, and from a node linked to itself that must stop at a fixed number of creations.
 */
#include <gtest/gtest.h>

#include "engine/net/NetNode.h"
#include "engine/render/anim/Animation.h"
#include "engine/render/anim/Skeleton.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/vehicles/people/Character.h"
#include "game/vehicles/people/OnFootFixture.h"
#include "game/vehicles/people/ScriptPed.h"
#include "support/LogCapture.h"
#include "tools/pedestrians/SampleFigures.h"

namespace
{

// Answers a target request with its list.
class HandlesNode : public kxTrigger
{
    KX_DECLARE_TYPE(HandlesNode)
    KX_DECLARE_HANDLERS(HandlesNode, kxTrigger, kxOn<kxGetTriggerTarget, &HandlesNode::OnTargets>)

public:
    // Appends and never clears, because the asking node may pass one list through several nodes to
    // collect their answers together.
    void OnTargets(kxTriggerTargets* targets) { targets->insert(targets->end(), handles.begin(), handles.end()); }
    std::vector<std::int32_t> handles;
};

// The sample gunman's type and the sample character in the game folder; the nodes live in the on-foot
// registry.
class CreatePeopleTest : public OnFootTest
{
protected:
    // The base set-up comes first, since the armed type and the node go into what it prepares. The
    // type is loaded before a test can trigger the node that names it.
    void SetUp() override
    {
        OnFootTest::SetUp();
        LoadArmedType(true);
        node = new kxCreatePed();
        node->pedType = u"TERRORIST";
        entities.Add(node);
    }

    template <class Node> Node* Add()
    {
        auto* added = new Node();
        entities.Add(added);
        return added;
    }

    void Trigger(kxTrigger* trigger, std::int32_t subject = 0) { kxSend(trigger, kxTriggerMessage, subject); }

    // Starts from an empty list, so the result is this trigger's answer alone. Asking also lets a
    // creating node forget deleted figures.
    std::vector<std::int32_t> Targets(kxTrigger* trigger)
    {
        kxTriggerTargets targets;
        kxSend(trigger, kxGetTriggerTarget, targets);
        return targets;
    }

    // Gives null both for a handle that is not registered and for an entity of another kind.
    kxScriptPed* Ped(std::int32_t handle) { return dynamic_cast<kxScriptPed*>(entities.FindEntity(handle)); }

    // The node read from a script of the data version.
    template <class Node> Node* Read(const kxScriptNode& scriptNode, std::int32_t version)
    {
        kxScript script;
        script.version = version;
        script.nodes = {scriptNode};
        script.roots = {0};
        std::vector<std::int32_t> roots;
        // Returns null when the script cannot be read, so callers assert on the pointer before
        // they use it.
        return ReadScript(entities, script, roots) ? NodeAt<Node>(entities, roots[0]) : nullptr;
    }

    MissionGameScope scope;
    kxCreatePed* node = nullptr;
};

TEST_F(CreatePeopleTest, APedestrianGetsTheNodesSettingsAndTwoShareOneSpecialAnimation)
{
    // A plain dummy trigger answers a target request with nothing, which is the case checked
    // through targetId below.
    kxDummyTrigger* targetless = Add<kxDummyTrigger>();
    node->animation = u"Wave.KXA";
    node->mode = kxScriptPed::kModeIdle;
    node->targetNode = targetless->id;
    node->position = Vec3{10.0f, 0.0f, 20.0f};
    Trigger(node);
    Trigger(node);
    const std::vector<std::int32_t> made = Targets(node);
    ASSERT_EQ(made.size(), 2u);
    kxScriptPed* first = Ped(made[0]);
    kxScriptPed* second = Ped(made[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(first->health, 25.0f);
    EXPECT_FLOAT_EQ(first->maxHealth, 25.0f);
    EXPECT_FLOAT_EQ(first->targetPriority, 0.35f);
    EXPECT_EQ(first->targetId, 0) << "a target node that answers nothing leaves the pedestrian's own";
    EXPECT_NEAR((first->GetPosition() - node->position).Length(), 0.0f, 1e-3f);
    ASSERT_NE(node->specialAnimation, nullptr);
    // The node owns the animation and the pedestrians point to it, so it has to live as long as
    // one of them may still play it.
    EXPECT_EQ(first->special, node->specialAnimation.get());
    EXPECT_EQ(second->special, first->special) << "read once, shared";
    EXPECT_EQ(first->skeleton->GetLastAnimation(), first->special) << "mode 0 plays it";

    // The animation goes with the last pedestrian.
    entities.Delete(first);
    // Called for its effect: the node drops the first pedestrian from its list, and must keep the
    // animation for the second.
    Targets(node);
    EXPECT_NE(node->specialAnimation, nullptr);
    entities.Delete(second);
    EXPECT_TRUE(Targets(node).empty());
    EXPECT_EQ(node->specialAnimation, nullptr);

    node->enabled = 0;
    Trigger(node);
    EXPECT_TRUE(Targets(node).empty()) << "a disabled node makes nobody";
}

TEST_F(CreatePeopleTest, AnAnimationNameMayNotLeaveTheTypesFolder)
{
    // The three names try a step to a parent folder, a drive letter and a forward slash. A new log
    // capture for each name means that each must cause its own line.
    for (const char16_t* name : {u"..\\..\\Player\\Hero\\Walk.KXA", u"C:Walk.KXA", u"sub/Walk.KXA"})
    {
        LogCapture log;
        EXPECT_EQ(LoadPedAnimation(*PedTypes[0], name), nullptr);
        EXPECT_TRUE(log.Has(u"not a file of the type's folder"));
    }
    // A plain file name of the same type loads, so the nulls above come from the form of the name.
    EXPECT_NE(LoadPedAnimation(*PedTypes[0], u"Wave.KXA"), nullptr);
}

// A message is two 32-bit numbers, a subject and the handle for the new pedestrian, hence the size
// of 8. Size and sender are checked before the node's handler runs, and failures there raise a
// counter. The handle is checked by the node, which logs a line and leaves the counter alone.
TEST_F(CreatePeopleTest, TheCreateMessageIsCheckedBeforeAnythingIsBuilt)
{
    auto* target = Add<kxDummyTrigger>();
    const struct
    {
        const char* what;
        std::int32_t handle;
        std::int32_t sender;
        std::int32_t size;
        const char16_t* line; // null: refused before the node sees it
    } cases[] = {
        {"a handle in use", target->id, kHostSender, 8, u"is taken"},
        {"no handle", 0, kHostSender, 8, u"is taken"},
        {"a short message", 77, kHostSender, 4, nullptr},
        {"a client's message on the host", 78, 2, 8, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        // The counter runs on across cases, so the value before the message is kept and the
        // difference compared.
        const std::int64_t refused = RefusedPeerMessages();
        std::int32_t message[2] = {0, c.handle};
        node->Handle(static_cast<std::int32_t>(kxCreatePedMessage.Id()), message, c.size, c.sender);
        EXPECT_TRUE(Targets(node).empty());
        EXPECT_EQ(RefusedPeerMessages(), refused + (c.line == nullptr ? 1 : 0));
        if (c.line != nullptr)
        {
            EXPECT_TRUE(log.Has(c.line));
        }
    }
    // The host's message builds the pedestrian under its handle and fires nothing.
    std::vector<std::string> fired;
    auto* probe = new ProbeNode(fired, "probe");
    entities.Add(probe);
    node->links = {probe->id};
    std::int32_t message[2] = {0, 4321};
    node->Handle(static_cast<std::int32_t>(kxCreatePedMessage.Id()), message, 8, kHostSender);
    EXPECT_EQ(Targets(node), (std::vector<std::int32_t>{4321}));
    EXPECT_NE(Ped(4321), nullptr);
    // The message builds the figure without triggering the links, unlike a normal trigger of the
    // node.
    EXPECT_TRUE(fired.empty());
}

// The priority is read from version 12 and the skin from 39; before that they are 0.35 and 0
// although the script gives 0.9 and 1. Mode and health come through in all four versions.
TEST_F(CreatePeopleTest, CreatePedFieldsComeByDataVersion)
{
    const struct
    {
        std::int32_t version;
        std::int32_t skin;
        float priority;
    } cases[] = {{11, 0, 0.35f}, {12, 0, 0.9f}, {38, 0, 0.9f}, {39, 1, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        auto* read = Read<kxCreatePed>(ScriptNode("kxCreatePed", {}, {{"type", std::u16string(u"COP1")},
                                                                      {"skin", 1},
                                                                      {"mode", 5},
                                                                      {"health", 40.0f},
                                                                      {"priority", 0.9f}}),
                                       c.version);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->skin, c.skin);
        EXPECT_FLOAT_EQ(read->targetPriority, c.priority);
        EXPECT_EQ(read->mode, 5);
        EXPECT_FLOAT_EQ(read->health, 40.0f);
    }
    // Cut anywhere, the node fails to read and leaves nothing behind.
    kxScript script;
    script.nodes = {ScriptNode("kxCreatePed", {}, {{"type", std::u16string(u"COP1")}})};
    script.roots = {0};
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    // The nodes read in the loop above are still registered, so the check is for an unchanged
    // count and not for an empty registry.
    const std::size_t before = entities.entities.size();
    // Tries each of the last 40 lengths short of the full file, so that cuts inside a value are
    // covered as well as cuts between values.
    for (std::size_t cut = bytes.size() - 40; cut < bytes.size(); ++cut)
    {
        std::vector<std::int32_t> roots;
        EXPECT_FALSE(ReadScriptBytes(entities, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut), roots))
            << cut;
        EXPECT_EQ(entities.entities.size(), before);
    }
}

// Being disabled does not stop this node, where a disabled create-pedestrian node makes nobody.
// The spawn flag does not decide whether the character exists, only whether it is active: with 0
// it is registered and has its health but stays inactive.
TEST_F(CreatePeopleTest, ACharacterIsMadeEvenWhenDisabledAndPlacedOnlyWithSpawn)
{
    for (const std::uint8_t spawn : {0, 1})
    {
        SCOPED_TRACE(static_cast<int>(spawn));
        auto* create = Add<kxCreateCharacter>();
        create->name = u"Hero";
        create->enabled = 0;
        create->spawn = spawn;
        create->health = 80.0f;
        create->position = Vec3{5.0f, 0.0f, 5.0f};
        Trigger(create);
        const std::vector<std::int32_t> made = Targets(create);
        ASSERT_EQ(made.size(), 1u);
        auto* character = dynamic_cast<kxCharacter*>(entities.FindEntity(made[0]));
        ASSERT_NE(character, nullptr);
        EXPECT_FLOAT_EQ(character->health, 80.0f);
        EXPECT_EQ(character->active, spawn);
    }
    // The script sets spawn for both versions, and version 9 still yields 0.
    for (const std::int32_t version : {9, 10})
    {
        auto* read = Read<kxCreateCharacter>(ScriptNode("kxCreateCharacter", {}, {{"spawn", 1}}), version);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->spawn, version >= 10 ? 1 : 0) << version;
    }
}

TEST_F(CreatePeopleTest, ASelfLinkedCreateNodeStopsMakingAtTheCascadeBudgetWithOneLine)
{
    // One create-character node whose links name itself twice: each character made would make two more.
    kxScript script;
    // Both links hold index 0, the node itself, so without a limit the firings would double at
    // each level: 1, 2, 4, 8 and so on.
    script.nodes = {ScriptNode("kxCreateCharacter", {0, 0})};
    script.roots = {0};
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    // Shows how small a file is enough to ask for an endless number of entities.
    EXPECT_LT(bytes.size(), 200u);
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(entities, bytes, roots));
    const auto characters = [&] {
        std::size_t count = 0;
        for (const auto& entry : entities.entities)
        {
            count += dynamic_cast<kxCharacter*>(entry.second) != nullptr ? 1 : 0;
        }
        return count;
    };
    LogCapture log;
    TriggerRoots(&entities, roots);
    // The count has to match exactly: the budget allows 1024 creations, and the triggers still
    // pending after that make nothing.
    EXPECT_EQ(characters(), static_cast<std::size_t>(kMaxCascadeCreations));
    EXPECT_TRUE(log.Has(u"kxTrigger: a cascade made 1024 entities; kxCreateCharacter"));
    // Many firings are turned away once the budget is spent, so the lines are counted to make sure
    // that they do not each write one.
    std::size_t lines = 0;
    for (const std::u16string& line : log.Lines())
    {
        lines += line.find(u"a cascade made") != std::u16string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u);
    // A trigger from outside starts a cascade, and a budget, of its own.
    TriggerRoots(&entities, roots);
    // The total doubles to 2048, which shows that the count begins again with a new outside
    // trigger and is not kept for the life of the node.
    EXPECT_EQ(characters(), 2u * kMaxCascadeCreations);
}

TEST_F(CreatePeopleTest, ModifyPedCommandsTheLivingAndSkipsTheDead)
{
    // Two creating nodes, each adding its own pedestrians to the answer.
    auto* other = Add<kxCreatePed>();
    other->pedType = node->pedType;
    Trigger(node);
    Trigger(other);
    // Taken while both pedestrians are alive, so the handle of the second is still at hand after
    // it is killed.
    const std::vector<std::int32_t> made = {Targets(node).at(0), Targets(other).at(0)};
    Ped(made[1])->Kill(true);
    auto* aim = Add<HandlesNode>();
    // The 9999 comes first to show that the last handle is used and not the first. The pedestrian
    // ends up with itself as its target, which is enough to check the choice.
    aim->handles = {9999, made[0]};
    auto* modify = Add<kxModifyPed>();
    // Two source nodes make the modify node gather one list from both, with a living and a dead
    // pedestrian in it.
    modify->pedNodes = {node->id, other->id};
    modify->targetNode = aim->id;
    modify->setMode = 1;
    modify->mode = kxScriptPed::kModeRunFire;
    modify->health = 60.0f;
    modify->maxHealth = 70.0f;
    modify->targetPriority = 0.8f;
    // The flags are saved but the values always apply.
    modify->healthFlag = 0;
    Trigger(modify);
    kxScriptPed* living = Ped(made[0]);
    EXPECT_EQ(living->mode, kxScriptPed::kModeRunFire);
    EXPECT_FLOAT_EQ(living->health, 60.0f);
    EXPECT_FLOAT_EQ(living->maxHealth, 70.0f);
    EXPECT_FLOAT_EQ(living->targetPriority, 0.8f);
    EXPECT_EQ(living->targetId, made[0]) << "the last handle of the target node's answer";
    EXPECT_EQ(Ped(made[1])->mode, kxScriptPed::kModeIdle) << "the dead are skipped";
    // The modify node answers with the pedestrians it commanded, so the dead one is missing here
    // too.
    EXPECT_EQ(Targets(modify), (std::vector<std::int32_t>{made[0]}));

    auto* old = Read<kxModifyPed>(ScriptNode("kxModifyPed", {}, {{"priority", 0.9f}}), 11);
    ASSERT_NE(old, nullptr);
    // Version 11 does not carry the priority, so the 0.9 in the script gives way to the default,
    // as it does for the create node.
    EXPECT_FLOAT_EQ(old->targetPriority, 0.35f);
}

} // namespace
