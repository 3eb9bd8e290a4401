// The volume trigger with its sensor volumes and the events it feeds: what is watched and followed, the
// reports of one world step in list order, what the events remember, the trigger target's answers in an
// attached entity's frame, and the file layouts of the volume trigger, the target and the player-car
// trigger (whose class, like the near event's, a game script cannot hold).
#include <gtest/gtest.h>

#include <numbers>

#include "engine/render/mesh/MeshInstance.h"
#include "game/common/GameEntities.h"
#include "game/effects/Detector.h"
#include "game/effects/SensorTestSupport.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/logic/TriggerTarget.h"
#include "game/mission/logic/VolumeEvents.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "support/LogCapture.h"

namespace
{

// Answers a target request with the handles it was given.
class TargetsNode : public kxTrigger
{
    KX_DECLARE_TYPE(TargetsNode)
    KX_DECLARE_HANDLERS(TargetsNode, kxTrigger, kxOn<kxGetTriggerTarget, &TargetsNode::OnTargets>)

public:
    // Appends its answer; with an empty one it handles the request but names nobody. The tests use
    // such nodes as a trigger's subject, as filter sources and as attach sources.
    void OnTargets(kxTriggerTargets* targets) { targets->insert(targets->end(), answer.begin(), answer.end()); }
    std::vector<std::int32_t> answer;
};

// Keeps the world matrix and pass of every draw.
class RecordingSphere final : public kxMeshInstance
{
public:
    RecordingSphere() : kxMeshInstance(u"UnitSphere.KXM", u"") {}
    void Draw(const Matrix4* matrices, std::int32_t count, std::int32_t pass, std::int32_t) override
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            // The matrix is copied because the caller's array need not outlive the call.
            drawn.push_back({matrices[i], pass});
        }
    }
    struct Drawn
    {
        Matrix4 world;
        std::int32_t pass;
    };
    std::vector<Drawn> drawn;
};

// Pairs a class's type identifier with its create function, as a dump reader needs it to turn an
// identifier in the file back into an object. The caller has to keep the result alive while a
// reader uses its address.
template <typename Class> kxClassCreator CreatorOf()
{
    const kxClassRow row = ClassRowOf<Class>();
    return kxClassCreator{static_cast<std::int32_t>(row.typeName().Id()), row.create};
}

class VolumeNodesTest : public ::testing::Test
{
protected:
    // The global points at this test's manager and is cleared only after DeleteAll, so entities
    // can still reach it while they are being deleted.
    void SetUp() override { GameEntities = &manager; }
    void TearDown() override
    {
        DeleteAll(manager);
        GameEntities = nullptr;
    }
    template <typename Entity, typename... Args> Entity* Add(Args&&... args)
    {
        auto* entity = new Entity(std::forward<Args>(args)...);
        manager.Add(entity);
        return entity;
    }
    SensorTarget* Car(const Vec3& at)
    {
        auto* car = Add<SensorTarget>();
        car->MoveTo(at);
        return car;
    }
    TargetsNode* Names(std::vector<std::int32_t> handles)
    {
        auto* node = Add<TargetsNode>();
        node->answer = std::move(handles);
        return node;
    }
    void Trigger(kxMessageHandler* node, std::int32_t subject)
    {
        manager.HandleById(node->id, kxTriggerMessage, subject);
    }
    // One world step: each entity gets the update, sensor volumes included, so moves made between
    // two steps are seen only by where they end.
    void Step() { manager.Broadcast(kxUpdate, dt); }
    std::vector<std::int32_t> Targets(kxMessageHandler* node)
    {
        // Starts from an empty list, so the result holds just what this node answers; a node that
        // does not answer gives an empty one.
        kxTriggerTargets targets;
        SendGetTriggerTarget(&manager, node->id, targets);
        return targets;
    }
    // A volume trigger whose enter and leave links are an enter event and a leave event, each firing a
    // probe named "enter" and "leave".
    kxVolumeTrigger* WatchedZone(float radius, std::int32_t refer = 0)
    {
        // Each call replaces enterEvent and leaveEvent, so they belong to the zone made last. An
        // event fires its links with its own handle as the subject, which is why the log reads
        // "enter" and the event's id rather than the car's.
        auto* volume = Add<kxVolumeTrigger>();
        volume->radius = radius;
        enterEvent = Add<kxEnterEvent>();
        leaveEvent = Add<kxLeaveEvent>();
        enterEvent->referToTarget = refer;
        leaveEvent->referToTarget = refer;
        enterEvent->links = {Add<ProbeNode>(log, "enter")->id};
        leaveEvent->links = {Add<ProbeNode>(log, "leave")->id};
        volume->enterLinks = {enterEvent->id};
        volume->leaveLinks = {leaveEvent->id};
        return volume;
    }

    TestEntityManager manager;
    std::vector<std::string> log;
    kxEnterEvent* enterEvent = nullptr;
    kxLeaveEvent* leaveEvent = nullptr;
    float dt = 1.0f / 75.0f;
};

TEST_F(VolumeNodesTest, AFixedSphereWatchesTheSubjectsTargetsAndReportsOnlyWhatAStepSees)
{
    SensorTarget* car = Car(Vec3{100.0f, 0.0f, 0.0f});
    kxVolumeTrigger* zone = WatchedZone(20.0f);
    // The subject is not the car but a node that names it: without filter sources the zone asks
    // its subject for the targets to watch.
    Trigger(zone, Names({car->id})->id);
    ASSERT_EQ(Targets(zone).size(), 1u);
    auto* volume = NodeAt<kxEntityDetector>(manager, Targets(zone)[0]);
    ASSERT_NE(volume, nullptr);
    // No followed entity means the sphere stays where it is, and the zone is the listener, so
    // reports come to it first and go on to its enter and leave links.
    EXPECT_EQ(volume->followedId, 0);
    EXPECT_EQ(volume->listenerId, zone->id);

    // This step settles the car as outside; whatever it logged is dropped so that the checks below
    // see only later changes.
    Step();
    log.clear();
    // Straight through between two steps: the sphere never sees it.
    car->MoveTo(Vec3{-100.0f, 0.0f, 0.0f});
    Step();
    EXPECT_TRUE(log.empty());

    // Five units from the centre is inside the radius of 20 at the moment of the step, so this
    // time it is reported.
    car->MoveTo(Vec3{5.0f, 0.0f, 0.0f});
    Step();
    ASSERT_EQ(log, (std::vector<std::string>{"enter " + std::to_string(enterEvent->id)}));
    // The car's handle is not in the fired subject; whoever gets the trigger has to ask the event
    // for it.
    EXPECT_EQ(Targets(enterEvent), (std::vector<std::int32_t>{car->id}));
}

TEST_F(VolumeNodesTest, OneEnteringWhileAnotherLeavesReportsBothInWatchOrder)
{
    // The first car starts outside and the second inside, and then they swap places, so a single
    // step has one of each report to make.
    SensorTarget* first = Car(Vec3{100.0f, 0.0f, 0.0f});
    SensorTarget* second = Car(Vec3{0.0f, 0.0f, 0.0f});
    kxVolumeTrigger* zone = WatchedZone(20.0f);
    // Two filter nodes: the watch list is their targets in order; the subject is not asked then.
    zone->filterSources = {Names({first->id})->id, Names({second->id})->id};
    Trigger(zone, Names({4242})->id);
    Step();
    log.clear();

    first->MoveTo(Vec3{});
    second->MoveTo(Vec3{100.0f, 0.0f, 0.0f});
    Step();
    // The enter comes first because the first car stands first in the watch list, not because
    // enters go before leaves: a sensor that sorted its reports by kind could not be told apart
    // here, but each event below must still hold its own car.
    EXPECT_EQ(log, (std::vector<std::string>{"enter " + std::to_string(enterEvent->id),
                                             "leave " + std::to_string(leaveEvent->id)}));
    EXPECT_EQ(Targets(enterEvent), (std::vector<std::int32_t>{first->id}));
    EXPECT_EQ(Targets(leaveEvent), (std::vector<std::int32_t>{second->id}));
}

TEST_F(VolumeNodesTest, EventsRememberTheEntityOrTheFollowedOneByReferToTarget)
{
    // The values of referToTarget: 0 remembers the entity that entered, 1 the one the volume
    // follows, 2 nothing.
    const struct
    {
        std::int32_t refer;
        bool remembersFollowed;
        bool remembersNothing;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}};
    for (const auto& c : cases)
    {
        SensorTarget* car = Car(Vec3{1000.0f, 0.0f, 0.0f});
        SensorTarget* pedestrian = Car(Vec3{2000.0f, 0.0f, 0.0f});
        // Zones of earlier cases stay in the manager, but each watches only its own pedestrian, so
        // the single log entry below belongs to this one.
        kxVolumeTrigger* zone = WatchedZone(20.0f, c.refer);
        zone->attachSources = {Names({4242, car->id})->id};
        zone->filterSources = {Names({pedestrian->id})->id};
        // A subject of 0 is enough, as the filter sources already say whom to watch.
        Trigger(zone, 0);
        Step();
        // The volume follows the car at x = 1000, so the pedestrian is 5 units from its centre and
        // well inside 20, though 1005 from the origin.
        pedestrian->MoveTo(Vec3{1005.0f, 0.0f, 0.0f});
        log.clear();
        Step();
        EXPECT_EQ(log.size(), 1u) << "refer " << c.refer << ": the event fires in every case";
        const std::vector<std::int32_t> expected =
            c.remembersNothing ? std::vector<std::int32_t>{}
                               : std::vector<std::int32_t>{c.remembersFollowed ? car->id : pedestrian->id};
        EXPECT_EQ(Targets(enterEvent), expected) << "refer " << c.refer;
    }
}

TEST_F(VolumeNodesTest, EachTriggerAddsVolumesAndOnlyLiveOnesAreTargets)
{
    SensorTarget* a = Car(Vec3{});
    SensorTarget* b = Car(Vec3{50.0f, 0.0f, 0.0f});
    auto* zone = Add<kxVolumeTrigger>();
    // Three attach sources, of which the middle one answers with no targets, so one trigger makes
    // two volumes, in source order.
    zone->attachSources = {Names({a->id})->id, Names({})->id, Names({b->id})->id};
    zone->filterSources = {Add<SensorTarget>()->id};
    Trigger(zone, 0);
    // Triggering again does not replace the earlier volumes: two triggers with two volumes each
    // make the four expected below.
    Trigger(zone, 0);
    const std::vector<std::int32_t> volumes = Targets(zone);
    ASSERT_EQ(volumes.size(), 4u) << "an attach node without targets makes no volume";
    EXPECT_EQ(NodeAt<kxEntityDetector>(manager, volumes[0])->followedId, a->id);
    EXPECT_EQ(NodeAt<kxEntityDetector>(manager, volumes[1])->followedId, b->id);
    EXPECT_TRUE(NodeAt<kxEntityDetector>(manager, volumes[0])->watched.empty()) << "a silent filter adds nothing";

    // The followed car goes: its volumes go with it (auto destroy) and leave the answer.
    manager.Delete(a);
    // The step is needed for the volumes to notice that the followed car is gone. Both that
    // followed a go, one from each trigger, and the two on b stay.
    Step();
    EXPECT_EQ(Targets(zone).size(), 2u);

    // Enable and disable nodes cannot switch it.
    std::uint8_t unused = 0;
    // A result of 0 means that the message was not handled.
    EXPECT_EQ(manager.HandleById(zone->id, kxTriggerDisable, unused), 0);
    EXPECT_EQ(manager.HandleById(zone->id, kxTriggerEnable, unused), 0);
}

TEST_F(VolumeNodesTest, ADisabledEventNeitherRemembersNorFiresButStillAnswers)
{
    auto* event = Add<kxEnterEvent>();
    event->links = {Add<ProbeNode>(log, "fired")->id};
    kxVolumePayload report{0, 77};
    manager.HandleById(event->id, kxVolumeEnter, report);
    // From here on the report of 88 must change nothing: the log stays at one entry and the event
    // goes on naming 77.
    event->enabled = 0;
    report.entityId = 88;
    manager.HandleById(event->id, kxVolumeEnter, report);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Targets(event), (std::vector<std::int32_t>{77}));
}

TEST_F(VolumeNodesTest, ATriggerTargetAnswersInTheFrameOfWhatItIsAttachedTo)
{
    SensorTarget* car = Car(Vec3{10.0f, 0.0f, 0.0f});
    auto* marker = Add<kxTriggerTarget>();
    marker->position = Vec3{100.0f, 0.0f, 50.0f};

    // Not attached yet, so the stored position is taken as a world position, by the orientation
    // answer and the target answer alike.
    kxOrientationPayload place;
    manager.HandleById(marker->id, kxOrientation, place);
    EXPECT_EQ(place.position, (Vec3{100.0f, 0.0f, 50.0f}));
    kxTargetPayload target;
    manager.HandleById(marker->id, kxTargetMessage, target);
    EXPECT_EQ(target.position, (Vec3{100.0f, 0.0f, 50.0f}));
    EXPECT_EQ(target.health, 1.0f);
    EXPECT_EQ(target.maxHealth, 0.0f);
    EXPECT_EQ(target.priority, 1.0f);
    EXPECT_EQ(Targets(marker), (std::vector<std::int32_t>{marker->id}));

    // The stored position now counts as an offset from the car: (10, 0, 0) + (0, 2, 0) = (10, 2,
    // 0).
    marker->attached = car->id;
    marker->position = Vec3{0.0f, 2.0f, 0.0f};
    manager.HandleById(marker->id, kxOrientation, place);
    EXPECT_EQ(place.position, (Vec3{10.0f, 2.0f, 0.0f}));

    // The car turned a quarter about y: the marker's offset turns with it, and its rotation comes first.
    car->rotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float> / 2.0f);
    marker->position = Vec3{2.0f, 0.0f, 0.0f};
    marker->rotation = Quaternion::FromAxisAngle(Vec3{1.0f, 0.0f, 0.0f}, 0.5f);
    manager.HandleById(marker->id, kxOrientation, place);
    // The offset (2, 0, 0) becomes (0, 0, -2), so the marker should stand at (10, 0, -2).
    const Vec3 turned = Vec3{2.0f, 0.0f, 0.0f}.TransformNormal(car->rotation.ToMatrix());
    EXPECT_NEAR(turned.z, -2.0f, 1e-5f) << "x turns into -z";
    EXPECT_NEAR(place.position.x, 10.0f + turned.x, 1e-5f);
    EXPECT_NEAR(place.position.z, turned.z, 1e-5f);
    // The order matters, since rotations do not commute: swapped, the marker would tilt about the
    // world's x axis instead of its own. A dot product of 1 means equal unit quaternions.
    const Quaternion expected = marker->rotation.Multiply(car->rotation);
    EXPECT_NEAR(place.rotation.Dot(expected), 1.0f, 1e-5f);

    // The car gone: the stored place.
    manager.Delete(car);
    // The marker still holds the car's handle, but as it leads nowhere the offset (2, 0, 0) is
    // given as it stands.
    manager.HandleById(marker->id, kxOrientation, place);
    EXPECT_EQ(place.position, (Vec3{2.0f, 0.0f, 0.0f}));
}

TEST_F(VolumeNodesTest, FilesKeepTheVolumeListsTheTargetRotationAndRefuseTheEditorOnlyClasses)
{
    kxScript script;
    // The numbers in the lists are indices into script.nodes: 1 is the enter event, 2 the leave
    // event and 3 the target. Nodes 1 and 3 are each named twice, to show that a shared node is
    // read once and both lists get the same handle.
    script.nodes = {ScriptNode("kxVolumeTrigger", {},
                               {{"cx", 1.0f},
                                {"radius", 30.0f},
                                {"autoDestroy", 0},
                                {"enter", std::vector<std::int32_t>{1}},
                                {"leave", std::vector<std::int32_t>{2}},
                                {"filter", std::vector<std::int32_t>{3, 1}},
                                {"attach", std::vector<std::int32_t>{3}}}),
                    ScriptNode("kxEnterEvent", {}, {{"refer", 1}}), ScriptNode("kxLeaveEvent"),
                    ScriptNode("kxTriggerTarget", {}, {{"x", 5.0f}, {"rx", 1.0f}, {"rw", 0.0f}})};
    script.nodes[0].box = {1, 2, 3, 4};
    // Only the zone is a root; the other three are reached through its lists, so the checks below
    // get their handles from there.
    script.roots = {0};
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(ReadScript(manager, script, roots));
    auto* zone = NodeAt<kxVolumeTrigger>(manager, roots[0]);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->radius, 30.0f);
    EXPECT_EQ(zone->autoDestroy, 0);
    EXPECT_EQ(zone->box[3], 4);
    const std::int32_t enter = zone->enterLinks.at(0);
    const std::int32_t target = zone->attachSources.at(0);
    EXPECT_EQ(zone->filterSources, (std::vector<std::int32_t>{target, enter}));
    EXPECT_EQ(NodeAt<kxEnterEvent>(manager, enter)->referToTarget, 1);
    EXPECT_EQ(NodeAt<kxTriggerTarget>(manager, target)->rotation.x, 1.0f);
    // Writing the loaded nodes must give the same bytes again, which also covers the fields not
    // checked one by one.
    EXPECT_EQ(WrittenBack(manager, roots), WriteScript(script));
    // Emptied so that the second reading starts without the first one's nodes.
    DeleteAll(manager);

    // Before data version 15 the target has no rotation.
    script.version = 14;
    ASSERT_TRUE(ReadScript(manager, script, roots));
    // The script still asks for rx 1 and rw 0, so a w of 1 shows that the target kept its identity
    // rotation.
    const Quaternion identity =
        NodeAt<kxTriggerTarget>(manager, NodeAt<kxVolumeTrigger>(manager, roots[0])->attachSources.at(0))->rotation;
    EXPECT_EQ(identity.w, 1.0f);
    DeleteAll(manager);

    for (const char* editorOnly : {"kxNearEvent", "kxPlayerCarTrigger"})
    {
        kxScript holding;
        // The refused class hangs below an ordinary root, so the failure comes while a node is
        // already under way; the empty manager checked below shows that nothing half read is left
        // behind.
        holding.nodes = {ScriptNode("kxDummyTrigger", {1}), ScriptNode(editorOnly)};
        holding.roots = {0};
        LogCapture captured;
        EXPECT_FALSE(ReadScript(manager, holding, roots)) << editorOnly;
        EXPECT_TRUE(captured.Has(u"Unknown ClassID while reading Scripts\\Test.kxScript")) << editorOnly;
        EXPECT_TRUE(manager.entities.empty());
    }
}

TEST_F(VolumeNodesTest, ThePlayerCarTriggerPassesEachReportToItsListAndKeepsItsFourLists)
{
    auto* relay = Add<kxPlayerCarTrigger>();
    auto* near = Add<kxNearEvent>();
    auto* enter = Add<kxEnterEvent>();
    near->links = {Add<ProbeNode>(log, "near")->id};
    relay->enterLinks = {enter->id};
    // The enter event stands in the enter list and in the plain list but not here, so it stays
    // silent unless a report goes to the wrong list. 4242 leads to no entity and must not disturb
    // the others.
    relay->nearLinks = {near->id, 4242};
    relay->leaveLinks = {};
    relay->links = {enter->id};
    kxVolumePayload report{3, 9};
    manager.HandleById(relay->id, kxVolumeNear, report);
    // The leave list is empty, so this report ends here and does not fall back to the plain links;
    // the log keeps its one entry from the near report.
    manager.HandleById(relay->id, kxVolumeLeave, report);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Targets(near), (std::vector<std::int32_t>{9}));
    EXPECT_TRUE(Targets(enter).empty());
    std::uint8_t unused = 0;
    EXPECT_EQ(manager.HandleById(relay->id, kxTriggerDestroy, unused), 0);

    // Written and read back by the classes themselves: box, then enter, leave, near and the plain list.
    auto* saved = Add<kxPlayerCarTrigger>();
    auto* first = Add<kxEnterEvent>();
    auto* second = Add<kxEnterEvent>();
    saved->box[0] = 7;
    saved->enterLinks = {first->id};
    saved->leaveLinks = {second->id};
    // Both events in reverse order, so that a swapped list or a lost order would show after
    // loading.
    saved->nearLinks = {second->id, first->id};
    saved->links = {first->id};
    const std::vector<std::uint8_t> bytes = WrittenBack(manager, {saved->id});
    TestEntityManager other;
    kxMemoryStream stream(u"Scripts\\Editor.kxScript", bytes);
    // A reader with its own two creators is used because the script reader refuses the player-car
    // class.
    kxDumpReader reader;
    reader.manager = &other;
    const kxClassCreator relayCreator = CreatorOf<kxPlayerCarTrigger>();
    const kxClassCreator eventCreator = CreatorOf<kxEnterEvent>();
    reader.AddClassCreator(&relayCreator);
    reader.AddClassCreator(&eventCreator);
    std::vector<std::int32_t> roots;
    ASSERT_TRUE(reader.ReadDump(stream, roots, 1));
    auto* loaded = NodeAt<kxPlayerCarTrigger>(other, roots.at(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->box[0], 7);
    // The events are known in the other manager only by the handles that loading gave them, so the
    // first two lists supply a and b and the other two are compared with these. They must differ,
    // or two events would have become one.
    const std::int32_t a = loaded->enterLinks.at(0);
    const std::int32_t b = loaded->leaveLinks.at(0);
    EXPECT_NE(a, b);
    EXPECT_EQ(loaded->nearLinks, (std::vector<std::int32_t>{b, a}));
    EXPECT_EQ(loaded->links, (std::vector<std::int32_t>{a}));
    EXPECT_EQ(WrittenBack(other, roots), bytes);
    // TearDown empties only the fixture's manager, so this one has to be emptied here.
    DeleteAll(other);
}

TEST_F(VolumeNodesTest, TheMarkerSphereStandsAtTheCentreOrInTheFrameOfEachAttachSourceThatAnswers)
{
    auto recording = std::make_unique<RecordingSphere>();
    RecordingSphere* sphere = recording.get();
    // The sphere is shared by all volume triggers, so the test must take it away again at the end
    // or it would still be set for later tests. The raw pointer is good until then.
    kxVolumeTrigger::markerSphere = std::move(recording);
    auto* volume = Add<kxVolumeTrigger>();
    volume->centre = Vec3{10.0f, 2.0f, 3.0f};
    volume->radius = 4.0f;
    // Vectors are rows here, so the position stands in the fourth row. The upper part must be the
    // radius on the diagonal and nothing else, also when attached: the marker's turn moves the
    // centre but does not turn the sphere.
    const auto drawnAt = [&](const RecordingSphere::Drawn& d, const Vec3& at) {
        EXPECT_EQ(d.pass, 5);
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                EXPECT_NEAR(d.world.m[row][column], row == column ? 4.0f : 0.0f, 1e-5f) << "scaled by the radius";
            }
        }
        EXPECT_NEAR(d.world.m[3][0], at.x, 1e-4f);
        EXPECT_NEAR(d.world.m[3][1], at.y, 1e-4f);
        EXPECT_NEAR(d.world.m[3][2], at.z, 1e-4f);
    };
    kxTriggerRenderPayload render;
    render.layer = 5;
    manager.HandleById(volume->id, kxTriggerRender, render);
    ASSERT_EQ(sphere->drawn.size(), 1u);
    drawnAt(sphere->drawn[0], volume->centre);

    // Attached: the centre in the frame of a marker at (100, 0, 0) turned a quarter about y (x turns into
    // -z, z into x); a node that does not answer, and one that is gone, draw nothing.
    auto* anchor = Add<kxTriggerTarget>();
    anchor->position = Vec3{100.0f, 0.0f, 0.0f};
    anchor->rotation = Quaternion::FromAxisAngle(Vec3{0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float> / 2.0f);
    volume->attachSources = {Names({})->id, anchor->id, 4242};
    // Drops the draw made without attach sources, so the count below is for the attached case
    // alone.
    sphere->drawn.clear();
    manager.HandleById(volume->id, kxTriggerRender, render);
    ASSERT_EQ(sphere->drawn.size(), 1u);
    // The centre (10, 2, 3) turns into (3, 2, -10): x 10 gives z -10 and z 3 gives x 3. Added to
    // the marker's (100, 0, 0) that is (103, 2, -10).
    drawnAt(sphere->drawn[0], Vec3{103.0f, 2.0f, -10.0f});
    kxVolumeTrigger::markerSphere.reset();
}

} // namespace
