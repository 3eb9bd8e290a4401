// The spawn-boss and show-model nodes: their files by data version, the boss's handle and the host's word to
// the peers, and where the marker is drawn.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/actions/ShowModel.h"
#include "game/mission/actions/SpawnBoss.h"
#include "game/vehicles/bosses/ChopperBoss.h"
#include "support/LogCapture.h"

namespace
{

// An entity answering kxTargetMessage (when it has health) or kxOrientation only.
class Marked final : public kxEntity
{
    KX_DECLARE_TYPE(Marked)
    KX_DECLARE_HANDLERS(Marked, kxEntity, kxOn<kxTargetMessage, &Marked::OnTarget>,
                        kxOn<kxOrientation, &Marked::OnOrientation>)

public:
    // Reports a fixed maximum of 100, so a test makes the entity dead just by setting health to 0.
    void OnTarget(kxTargetPayload* payload)
    {
        payload->position = position;
        payload->health = health;
        payload->maxHealth = 100.0f;
    }
    void OnOrientation(kxOrientationPayload* payload) { payload->position = position; }

    Vec3 position;
    float health = 100.0f;
};

// A node whose target is one entity.
class TargetNode final : public kxTrigger
{
    KX_DECLARE_TYPE(TargetNode)
    KX_DECLARE_HANDLERS(TargetNode, kxTrigger, kxOn<kxGetTriggerTarget, &TargetNode::OnTargets>)

public:
    // Appends the handle as it stands, so a node left at its default puts a 0 in the list instead
    // of leaving it empty.
    void OnTargets(kxTriggerTargets* list) { list->push_back(target); }
    std::int32_t target = 0;
};

// Records where it is drawn.
class RecordingModel final : public kxMeshInstance
{
public:
    RecordingModel() : kxMeshInstance(u"Models\\Arrow.KXM", u"") {}
    void Render(const Matrix4& matrix, std::int32_t, std::int32_t) override
    {
        // Row 3 of the matrix is its translation, so each entry is the world position of one draw,
        // in drawing order.
        drawn.push_back(matrix.Row(3));
    }
    // -1 has every bit set, so the mask from this model rules out no render pass.
    std::int32_t UpdatePassMask(std::int32_t) override { return -1; }
    std::vector<Vec3> drawn;
};

class BossNodesTest : public ::testing::Test
{
protected:
    void SetUp() override { GameEntities = &manager; }
    void TearDown() override
    {
        // The manager doesn't delete its entities, and they go while GameEntities still points at
        // it, in case their clean-up looks there.
        DeleteAll(manager);
        GameEntities = nullptr;
    }
    // Takes a node made with new. It stays valid until DeleteAll, so tests must not delete it
    // themselves.
    template <typename Node> Node* Add(Node* node)
    {
        manager.Add(node);
        return node;
    }
    static void Trigger(kxTrigger* node, std::int32_t subject = 7)
    {
        kxSend(node, kxTriggerMessage, subject);
    }
    std::vector<std::int32_t> Targets(kxTrigger* node)
    {
        kxTriggerTargets targets;
        kxSend(node, kxGetTriggerTarget, targets);
        return targets;
    }
    template <typename Node> std::size_t Count() const
    {
        // The cast also matches classes derived from Node, and a null result counts as false.
        return static_cast<std::size_t>(std::count_if(manager.entities.begin(), manager.entities.end(),
                                                      [](const auto& e)
                                                      { return dynamic_cast<Node*>(e.second); }));
    }

    TestEntityManager manager;
    MissionGameScope scope;
};

TEST_F(BossNodesTest, OlderFilesHoldOneReferenceWhereNewerOnesHoldAList)
{
    const struct
    {
        const char* className;
        const char* single;
        const char* list;
        // The last data version with the single field. The next one reads the list: 28 and 29 for
        // the boss node, 15 and 16 for the model node.
        std::int32_t oldVersion;
    } classes[] = {{"kxSpawnBoss", "source", "sources", 28}, {"kxShowModel", "target", "targets", 15}};
    for (const auto& c : classes)
    {
        const struct
        {
            std::int32_t version;
            const char* field;
            kxScriptValue refs;
            // Entries expected after loading. A single -1 leaves the list empty, while a list
            // keeps its length with duplicates and -1 included, so {1, 1, -1} gives 3.
            std::size_t loaded;
        } cases[] = {{c.oldVersion, c.single, -1, 0},
                     {c.oldVersion, c.single, 1, 1},
                     {c.oldVersion + 1, c.list, std::vector<std::int32_t>{1, 1, -1}, 3}};
        for (const auto& v : cases)
        {
            SCOPED_TRACE(std::string(c.className) + " " + std::to_string(v.version));
            kxScript script;
            script.version = v.version;
            // The dummy sits at index 1, the index that the references above name.
            script.nodes = {ScriptNode(c.className, {}, {{v.field, v.refs}}), ScriptNode("kxDummyTrigger")};
            script.roots = {0};
            std::vector<std::int32_t> roots;
            ASSERT_TRUE(ReadScript(manager, script, roots));
            const auto* boss = NodeAt<kxSpawnBoss>(manager, roots[0]);
            const auto* show = NodeAt<kxShowModel>(manager, roots[0]);
            // Each script has one root of one of the two classes, so the cast that succeeds picks
            // which member holds the references.
            const std::vector<std::int32_t>& list = boss != nullptr ? boss->targetSources : show->targetNodes;
            EXPECT_EQ(list.size(), v.loaded);
            // All cases read into the same manager, so each has to start with it empty.
            DeleteAll(manager);
        }
    }
}

TEST_F(BossNodesTest, EachTriggerMakesTheKindsBossUnderANewHandleAndFiresTheLinks)
{
    std::vector<std::string> log;
    auto* probe = Add(new ProbeNode(log, "probe"));
    auto* node = Add(new kxSpawnBoss());
    node->links = {probe->id};
    // Before the first spawn the node still answers with one entry, handle 0, not with an empty
    // list.
    EXPECT_EQ(Targets(node), std::vector<std::int32_t>{0}) << "nothing spawned yet";
    const struct
    {
        const char16_t* kind;
        std::size_t choppers;
        std::size_t tanks;
        // The counts add up over the cases, as no boss is deleted between them. Kinds match by
        // exact case: "chopper" makes nothing, so the count stays at 1 and bossId keeps its value.
        bool newHandle;
    } cases[] = {
        {u"Chopper", 1, 0, true}, {u"chopper", 1, 0, false}, {u"Tank", 1, 1, true}, {u"Chopper", 2, 1, true}};
    std::int32_t last = 0;
    for (const auto& c : cases)
    {
        node->kind = c.kind;
        log.clear();
        Trigger(node);
        EXPECT_EQ(Count<kxChopperBoss>(), c.choppers);
        EXPECT_EQ(Count<kxTank>(), c.tanks);
        // The link fires even when the kind is unknown, and its subject is the spawning node's own
        // handle, not the 7 that triggered it.
        EXPECT_EQ(log, std::vector<std::string>{"probe " + std::to_string(node->id)});
        EXPECT_EQ(node->bossId != last, c.newHandle);
        EXPECT_NE(manager.FindEntity(node->bossId), nullptr);
        last = node->bossId;
    }
    // Three bosses exist by now, but only the latest is reported as the target.
    EXPECT_EQ(Targets(node), std::vector<std::int32_t>{last});

    // Disabled: no handle is taken, nothing made, no link fires.
    node->Disable();
    const std::int32_t next = manager.nextId;
    log.clear();
    Trigger(node);
    EXPECT_EQ(manager.nextId, next);
    EXPECT_TRUE(log.empty());
}

// Counts the bosses of a manager at the moment the host's send finds no connection and says so.
struct BossesAtSend final : kxConsoleSink
{
    explicit BossesAtSend(kxEntityManager& m) : manager(m) {}
    void Write(const std::u16string& text) override
    {
        // The host node in this test has no server attached, so its attempt to send shows up as
        // this log line, written while the send is under way.
        if (text.find(u"no connection to send on") != std::u16string::npos)
        {
            // One entry per send: the size tells how often the host sent, the value how many
            // choppers existed then.
            sends.push_back(static_cast<int>(std::count_if(
                manager.entities.begin(), manager.entities.end(),
                [](const auto& e) { return dynamic_cast<kxChopperBoss*>(e.second) != nullptr; })));
        }
    }
    kxEntityManager& manager;
    std::vector<int> sends;
};

TEST_F(BossNodesTest, TheHostTellsThePeersOnceBeforeTheBossExistsAndAClientMakesItUnderThatHandle)
{
    kxServerNode hostNode;
    auto* hostCopy = new kxSpawnBoss();
    hostNode.Register(hostCopy, 1000);
    scope.game.networkGame = true;
    scope.game.server = &hostNode;
    // The boss must be made among the host's entities, where the checks below look it up.
    GameEntities = &hostNode;
    BossesAtSend sink(hostNode);
    gLog->AddSink(&sink);
    sink.SetLevel(3);
    Trigger(hostCopy);
    // The sink is local to the test and must leave the log before it is destroyed; the log level
    // is then worked out without it.
    gLog->RemoveSink(&sink);
    gLog->RecomputeLevel();
    // One entry means one send, and its 0 means the chopper did not exist yet.
    EXPECT_EQ(sink.sends, std::vector<int>{0});
    ASSERT_NE(dynamic_cast<kxChopperBoss*>(hostNode.FindEntity(hostCopy->bossId)), nullptr);
    scope.game.server = nullptr;
    GameEntities = &manager;
    DeleteAll(hostNode);

    // A client, disabled as peers' nodes may be: the host's message alone makes the boss.
    auto* node = Add(new kxSpawnBoss());
    node->Disable();
    // The subject, then the handle the boss must take; together they are the 8 bytes passed as the
    // length.
    std::int32_t message[2] = {7, 5000};
    node->Handle(kxSpawnBossMessage.Id(), message, 8, kHostSender);
    EXPECT_NE(dynamic_cast<kxChopperBoss*>(manager.FindEntity(5000)), nullptr);
    EXPECT_EQ(node->bossId, 5000);
    LogCapture captured;
    // Refused with a line each: the handle again, a short frame, a peer of the host.
    node->Handle(kxSpawnBossMessage.Id(), message, 8, kHostSender);
    // A fresh handle, so the next two refusals can't be put down to 5000 being taken. Length 4
    // cuts the handle off, and sender 9 is not the host.
    message[1] = 5001;
    node->Handle(kxSpawnBossMessage.Id(), message, 4, kHostSender);
    node->Handle(kxSpawnBossMessage.Id(), message, 8, 9);
    EXPECT_EQ(Count<kxChopperBoss>(), 1u);
    EXPECT_EQ(captured.Lines().size(), 3u);
}

TEST_F(BossNodesTest, TheMarkerStandsOnEachTargetButNotOnADeadOne)
{
    auto* alive = Add(new Marked());
    alive->position = Vec3{10.0f, 0.0f, 0.0f};
    auto* dead = Add(new Marked());
    dead->position = Vec3{20.0f, 0.0f, 0.0f};
    dead->health = 0.0f;
    auto* placed = Add(new kxTrigger());
    auto* first = Add(new TargetNode());
    first->target = alive->id;
    auto* second = Add(new TargetNode());
    second->target = dead->id;
    auto* third = Add(new TargetNode());
    third->target = placed->id;
    auto* node = Add(new kxShowModel());
    node->offset = Vec3{0.0f, 5.0f, 0.0f};
    node->targetNodes = {first->id, second->id, third->id};
    Trigger(node);
    ASSERT_NE(node->model, nullptr);
    auto* model = new RecordingModel();
    // The node owns the recorder from here on; the raw pointer is good only until the node drops
    // its model.
    node->model.reset(model);
    kxRenderPayload payload;
    payload.passIndex = 3;
    // The mask holds just the bit of pass 3, matching passIndex.
    payload.passMask = 1 << 3;
    kxSend(node, kxRender, payload);
    // The entity without kxTargetMessage or kxOrientation gets the marker at its own offset.
    EXPECT_EQ(model->drawn, (std::vector<Vec3>{{10.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}}));

    std::uint8_t none = 0;
    // The reset makes the node let go of its model, which destroys the recorder, so its draws are
    // checked before this.
    kxSend(node, kxTriggerReset, none);
    EXPECT_EQ(node->model, nullptr);
}

} // namespace
