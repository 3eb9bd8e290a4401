// The traffic spawner: its pool and parked cars, where cars appear and go, and the host's messages that a
// peer follows (and refuses when they do not fit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/net/NetNode.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/mission/LoopbackPeers.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarPathGraph.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/TrafficDriver.h"
#include "support/LogCapture.h"

namespace
{

// Only what the test names: which types and skins the cars were built of, in order.
std::vector<std::pair<std::u16string, std::int32_t>> Makes(const std::vector<kxCar*>& cars)
{
    std::vector<std::pair<std::u16string, std::int32_t>> makes;
    for (const kxCar* car : cars)
    {
        // Type names and skin numbers are compared rather than pointers, so lists built by two
        // spawners can be matched, and their order counts.
        makes.emplace_back(car->carType->name, car->skinIndex);
    }
    return makes;
}

bool Near(const Vec3& a, const Vec3& b, float within = 1e-3f)
{
    return (a - b).Length() < within;
}

std::vector<kxCar*> ParkedCars(const kxSpawnTraffic& node)
{
    // The list borrows the cars; the spawner's records keep pointing at them.
    std::vector<kxCar*> cars;
    for (const kxSpawnTraffic::Parked& record : node.parked)
    {
        cars.push_back(record.car);
    }
    return cars;
}

// A straight road of nodes 100 apart along +z, from z = -3000, each linked to both neighbours. The picker
// takes the next node (from where it stopped last) that every view accepts, so that successive cars take
// successive nodes.
class SpawnTrafficTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameEntities = &manager;
        GamePhysics = &physics;
        physics.CreateQuadTree(Vec3{}, Vec3{20000.0f, 5000.0f, 20000.0f}, 4);
        // The multipliers set the roles: the Coupe drives and parks, the Police car only drives
        // and the Truck only parks. The skin counts differ so that a wrong skin draw shows.
        const struct
        {
            const char16_t* name;
            std::int32_t id;
            std::int32_t traffic;
            std::int32_t parked;
            std::size_t skins;
        } types[] = {{u"Coupe", 11, 2, 1, 3}, {u"Police", 22, 1, 0, 1}, {u"Truck", 33, 0, 2, 2}};
        for (const auto& t : types)
        {
            auto type = std::make_unique<kxCarType>();
            type->name = t.name;
            type->id = t.id;
            type->trafficMultiplier = t.traffic;
            type->parkedMultiplier = t.parked;
            type->skins.resize(t.skins);
            type->mass = 1000.0f;
            type->chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
            CarTypes.push_back(std::move(type));
        }
        // The nodes are sized once, before pointers to them are stored; a later resize could move
        // them and leave the neighbours dangling. They run from z = -3000 to 2900.
        CarPathGraphA.nodes.resize(60);
        for (std::size_t i = 0; i < CarPathGraphA.nodes.size(); ++i)
        {
            kxPathNode& node = CarPathGraphA.nodes[i];
            node.position = Vec3{0.0f, 0.0f, 100.0f * static_cast<float>(i) - 3000.0f};
            node.neighbours.clear();
            // For the first node i - 1 wraps to the largest size_t and fails the range check
            // below, as 60 does for the last node, so both ends have one neighbour.
            for (const std::size_t j : {i - 1, i + 1})
            {
                if (j < CarPathGraphA.nodes.size())
                {
                    node.neighbours.push_back(&CarPathGraphA.nodes[j]);
                }
            }
        }
        // The cursor is static and outlives a test, so it must be put back for each one.
        Cursor = 0;
        PickTrafficNodeForViews = [](std::span<const SpawnView> views) -> kxPathNode* {
            auto& nodes = CarPathGraphA.nodes;
            for (std::size_t k = 0; k < nodes.size(); ++k)
            {
                // The search wraps round the end of the road and looks at each node once before
                // giving up.
                kxPathNode& node = nodes[(Cursor + k) % nodes.size()];
                if (std::all_of(views.begin(), views.end(), [&](const SpawnView& view) {
                        const float d = GroundDistanceSquared(node.position, view.viewPoint);
                        return d > view.minDistanceSquared && d < view.maxDistanceSquared;
                    }))
                {
                    // The cursor moves just past the node taken, so that the next car is not
                    // offered the same spot.
                    Cursor = (Cursor + k + 1) % nodes.size();
                    return &node;
                }
            }
            return nullptr;
        };
        scope.game.camera = &camera;
    }

    void TearDown() override
    {
        // Cars hold pointers to their types and drivers to path nodes, so the entities go before
        // both lists and before the physics world is unset.
        DeleteAll(manager);
        PickTrafficNodeForViews = nullptr;
        CarPathGraphA.nodes.clear();
        CarTypes.clear();
        GamePhysics = nullptr;
        GameEntities = nullptr;
    }

    // Reads a one-node script into the given manager. A caller that passes another manager than
    // the fixture's first points GameEntities at it.
    kxSpawnTraffic* Load(kxEntityManager& into, const std::map<std::string, kxScriptValue>& values)
    {
        kxScript script;
        script.nodes.push_back(ScriptNode("kxSpawnTraffic", {}, values));
        script.roots = {0};
        std::vector<std::int32_t> roots;
        EXPECT_TRUE(ReadScript(into, script, roots));
        return roots.empty() ? nullptr : NodeAt<kxSpawnTraffic>(into, roots[0]);
    }

    void Players(const std::vector<float>& zs)
    {
        // The old points are replaced, not added to. An empty list leaves no player, and the
        // spawner then goes by the camera.
        scope.game.points.clear();
        for (const float z : zs)
        {
            kxActivityPoint point;
            point.position = Vec3{0.0f, 0.0f, z};
            scope.game.points.push_back(point);
        }
    }

    static void Step(kxSpawnTraffic* node)
    {
        float dt = 1.0f / 75.0f;
        kxSend(node, kxUpdate, dt);
    }

    static inline std::size_t Cursor = 0;
    MissionGameScope scope;
    TestEntityManager manager;
    kxPhysicsWorld physics;
    kxEntityCamera camera;
};

TEST_F(SpawnTrafficTest, LoadingBuildsThePoolAndTheSameParkedCarsEverywhereAndIgnoresTheFileRadii)
{
    // Three markers start with PARKED_ and one does not, so three parked cars are expected. The
    // directions differ so that the rotations do too.
    scope.game.helpers = {{u"PARKED_01", Vec3{50.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f}},
                          {u"HOOKER_1", Vec3{}, Vec3{}},
                          {u"PARKED_02", Vec3{50.0f, 0.0f, 300.0f}, Vec3{1.0f, 0.0f, 0.0f}},
                          {u"PARKED_03", Vec3{50.0f, 0.0f, 600.0f}, Vec3{0.0f, 0.0f, 1.0f}}};
    // The radii in the file differ from the ones checked below, which shows that the traffic node
    // reads past them, unlike the pedestrian spawner.
    kxSpawnTraffic* node =
        Load(manager, {{"count", 6}, {"outerRadius", 900.0f}, {"innerRadius", 200.0f}, {"keepRadius", 1200.0f}});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->outerRadius, 1500.0f);
    EXPECT_EQ(node->innerRadius, 1000.0f);
    EXPECT_EQ(node->keepRadius, 2000.0f);
    ASSERT_EQ(node->idle.size(), 6u);
    for (const kxCar* car : node->idle)
    {
        EXPECT_NE(car->carType->name, u"Truck") << "a type without a traffic multiplier never drives";
        EXPECT_EQ(car->owner, nullptr) << "pooled, not in the scene";
    }
    ASSERT_EQ(node->parked.size(), 3u);
    for (const kxSpawnTraffic::Parked& record : node->parked)
    {
        EXPECT_NE(record.car->carType->name, u"Police");
        EXPECT_EQ(record.car->parked, 1);
        EXPECT_EQ(record.car->lightsOn, 0);
        EXPECT_FALSE(record.shown);
    }
    // The car's back (+z) along the marker's direction: the first faces +z.
    const Vec3 back = Vec3{0.0f, 0.0f, 1.0f}.TransformNormal(node->parked[0].rotation.ToMatrix());
    EXPECT_NEAR(back.z, -1.0f, 1e-5f);

    // A second machine (a client, which builds no pool) builds the same parked cars without a word.
    scope.game.networkGame = true;
    TestEntityManager other;
    // The global must follow the manager being loaded into, and stay there until its entities are
    // deleted.
    GameEntities = &other;
    kxSpawnTraffic* peer = Load(other, {{"count", 6}});
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->idle.empty());
    // The parked cars are not sent over the net, so both machines have to arrive at the same types
    // and skins by themselves.
    EXPECT_EQ(Makes(ParkedCars(*peer)), Makes(ParkedCars(*node)));
    DeleteAll(other);
    GameEntities = &manager;
    scope.game.networkGame = false;

    // A pool beyond reason is refused; a file cut short fails the read and builds nothing.
    LogCapture log;
    // The refusal concerns the pool alone; the node itself still loads.
    kxSpawnTraffic* greedy = Load(manager, {{"count", 1 << 30}});
    ASSERT_NE(greedy, nullptr);
    EXPECT_TRUE(greedy->idle.empty());
    EXPECT_TRUE(log.Has(u"cars refused"));
    kxScript script;
    script.nodes.push_back(ScriptNode("kxSpawnTraffic", {}, {{"count", 3}}));
    script.roots = {0};
    const std::vector<std::uint8_t> bytes = WriteScript(script);
    for (const std::size_t keep : {bytes.size() - 30, bytes.size() - 2})
    {
        // A manager for each cut keeps what the failed read left behind away from the fixture's.
        TestEntityManager cut;
        std::vector<std::int32_t> roots;
        EXPECT_FALSE(ReadScriptBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + keep), roots))
            << keep;
        DeleteAll(cut);
    }
}

TEST_F(SpawnTrafficTest, CarsAppearInTheRingOfEveryPlayerOnLevelFreeRoad)
{
    const struct
    {
        const char* name;
        std::vector<float> players;
        float cameraZ;
        float raise;
        bool blocked;
        // 0 means that no car is expected. That is free to use because no case expects a car at z
        // = 0.
        float expectedZ;
    } cases[] = {
        {"one player", {0.0f}, 0.0f, 0.0f, false, -1400.0f},
        {"two players 3000 apart share no ring", {-1500.0f, 1500.0f}, 0.0f, 0.0f, false, 0.0f},
        {"no player: the camera", {}, 1500.0f, 0.0f, false, 100.0f},
        {"a neighbour 0.1 higher is level", {0.0f}, 0.0f, 0.1f, false, -1400.0f},
        {"a neighbour more than 0.1 higher is not", {0.0f}, 0.0f, 0.11f, false, 0.0f},
        {"something on the spot", {0.0f}, 0.0f, 0.0f, true, 0.0f},
    };
    kxSpawnTraffic* node = Load(manager, {{"count", 2}});
    ASSERT_NE(node, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case searches from node 0 again, otherwise the car before it would shift the node
        // found.
        Cursor = 0;
        Players(c.players);
        camera.SetPosition(Vec3{0.0f, 0.0f, c.cameraZ});
        // Node 16 (z = -1400) is the first in the ring of a player at 0.
        kxPathNode& first = CarPathGraphA.nodes[16];
        // The front neighbour is node 15, since the lower index was linked first. Raising it makes
        // the road at node 16 uneven without moving node 16 itself.
        first.neighbours.front()->position.y = c.raise;
        kxCollisionSphere blocker{5.0f};
        blocker.SetCategoryBits(0x200);
        if (c.blocked)
        {
            blocker.SetPosition(first.position);
            blocker.AddToSpace(&physics);
            physics.ApplyPending();
        }
        // SpawnOne works with the views already built, so they must be renewed after the players
        // and the camera have moved.
        node->RebuildViews();
        // A call tries one node: when node 16 is uneven or blocked it returns false, although
        // other nodes in the ring are free.
        const bool spawned = node->SpawnOne();
        EXPECT_EQ(spawned, c.expectedZ != 0.0f);
        if (c.blocked)
        {
            EXPECT_GT(node->hits, 0);
            blocker.RemoveFromSpace(&physics);
        }
        // The height is put back before the early exit below, so that the road is level again for
        // the next case.
        first.neighbours.front()->position.y = 0.0f;
        if (!spawned)
        {
            continue;
        }
        ASSERT_EQ(node->inScene.size(), 1u);
        kxCar* car = node->inScene[0].car;
        EXPECT_EQ(manager.FindEntity(car->id), car);
        auto* driver = dynamic_cast<kxTrafficDriver*>(car->GetDriver());
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->previousNode->position.z, c.expectedZ);
        // It stands on its node facing the node it drives to (a car's nose is its -z).
        EXPECT_LT((car->GetPosition() - driver->previousNode->position).Length(), 20.0f);
        const Vec3 nose = Vec3{0.0f, 0.0f, -1.0f}.TransformNormal(car->GetRotation().ToMatrix());
        Vec3 ahead = driver->nextNode->position - driver->previousNode->position;
        // Only the heading counts, so the small height difference of the raised neighbour is taken
        // out.
        ahead.y = 0.0f;
        ahead.Normalize();
        // A cosine above 0.99 allows about 8 degrees of error.
        EXPECT_GT(nose.Dot(ahead), 0.99f);
        // Recycled by hand: the driver goes, the car returns to the pool.
        Players({100000.0f});
        // The camera is moved away as well as the player, and no road lies near either, so the
        // step cannot put a new car in place of the recycled one.
        camera.SetPosition(Vec3{0.0f, 0.0f, 100000.0f});
        // The update works only while the node is active. The flag is raised for this one step so
        // that no trigger fills the scene by itself.
        node->active = 1;
        Step(node);
        node->active = 0;
        EXPECT_TRUE(node->inScene.empty());
        EXPECT_EQ(node->idle.size(), 2u);
        EXPECT_EQ(car->owner, nullptr);
        EXPECT_EQ(car->playerSlot, nullptr);
    }
}

TEST_F(SpawnTrafficTest, TheUpdateKeepsCarsWithinTheKeepRadiusAndRefillsOneCarAStep)
{
    kxSpawnTraffic* node = Load(manager, {{"count", 4}});
    ASSERT_NE(node, nullptr);
    Players({0.0f, 3000.0f});
    std::int32_t subject = 0;
    kxSend(node, kxTriggerMessage, subject);
    // The rings of players at 0 and 3000 would touch at 1500 alone, and that distance is excluded.
    // The trigger still makes the node active, which the steps below rely on.
    EXPECT_TRUE(node->inScene.empty()) << "no road lies in both rings";

    // One player: the fill at start is not repeated by the update, which adds one car a step.
    Players({0.0f});
    Step(node);
    EXPECT_EQ(node->inScene.size(), 1u);
    Step(node);
    EXPECT_EQ(node->inScene.size(), 2u);
    kxTriggerTargets listed;
    kxSend(node, kxGetTriggerTarget, listed);
    // Two cars in the scene give their handles and the two idle ones give 0, so the list always
    // matches the pool of four here.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], node->inScene[0].handle);
    EXPECT_EQ(listed[3], 0) << "the idle cars follow, unregistered";

    // The player 500 further on keeps them (1900 and 1800 away, within 2000); 10,000 away recycles all.
    Players({500.0f});
    const std::size_t before = node->inScene.size();
    Step(node);
    // The count may grow, since the step may also add a car near the player's new place.
    EXPECT_GE(node->inScene.size(), before);
    Players({10000.0f});
    Step(node);
    EXPECT_TRUE(node->inScene.empty());
    EXPECT_EQ(node->idle.size(), 4u);
    kxTriggerTargets after;
    kxSend(node, kxGetTriggerTarget, after);
    EXPECT_EQ(after, kxTriggerTargets(4, 0)) << "back in the pool, the cars keep no handle";
    // Recycling must delete the drivers too; a driver left in the manager would go on steering a
    // pooled car.
    EXPECT_EQ(std::count_if(manager.entities.begin(), manager.entities.end(),
                            [](const auto& e) { return dynamic_cast<kxTrafficDriver*>(e.second) != nullptr; }),
              0);

    // A car the scene deletes (a game reset) is forgotten, untouched; the next car comes from the pool.
    Players({0.0f});
    Step(node);
    ASSERT_EQ(node->inScene.size(), 1u);
    kxCar* gone = node->inScene[0].car;
    // The scene's reset is imitated by deleting both entities behind the spawner's back, the
    // driver first because it is reached through the car.
    manager.Delete(gone->GetDriver());
    manager.Delete(gone);
    // One step both drops the record of the deleted car and adds a new one.
    Step(node);
    ASSERT_EQ(node->inScene.size(), 1u);
    // Of four cars one is deleted for good and one drives, which leaves two; the pool is not
    // topped up.
    EXPECT_EQ(node->idle.size(), 2u);
    EXPECT_NE(manager.FindEntity(node->inScene[0].handle), nullptr);
}

// The parked cars come from a generator of their own that starts at 0 on every load (state x 1664525 +
// 1013904223, by magnitude): one draw picks the type, each as often as its parked multiplier, the next
// the skin.
TEST_F(SpawnTrafficTest, ParkedCarsFollowTheirOwnGeneratorWeightedByTheMultipliers)
{
    // The weights add up to 6: remainders 0 to 2 pick the Coupe, 3 the Police car, 4 and 5 the
    // Truck.
    CarTypes[0]->parkedMultiplier = 3;
    CarTypes[1]->parkedMultiplier = 1;
    CarTypes[2]->parkedMultiplier = 2;
    for (int i = 0; i < 8; ++i)
    {
        scope.game.helpers.push_back(
            {u"PARKED_" + std::u16string(1, static_cast<char16_t>(u'A' + i)), Vec3{100.0f * i, 0.0f, 0.0f},
             Vec3{0.0f, 0.0f, -1.0f}});
    }
    // The first draw is 1013904223, which leaves 1 by 6: a Coupe. The second is 1196435762, which
    // leaves 2 by its 3 skins: skin 2. The third is -775096599 as a signed 32-bit number; its
    // magnitude leaves 3, the Police car. Read as unsigned it would leave 1 and give a Coupe, so
    // the sign handling matters.
    const std::pair<const char16_t*, std::int32_t> expected[] = {
        {u"Coupe", 2}, {u"Police", 0}, {u"Coupe", 1}, {u"Truck", 0},
        {u"Truck", 0}, {u"Truck", 0},  {u"Coupe", 2}, {u"Coupe", 0}};
    // The second load must repeat the first, which fails if the generator's state is carried over.
    for (int load = 0; load < 2; ++load)
    {
        kxSpawnTraffic* node = Load(manager, {{"count", 0}});
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->parked.size(), std::size(expected));
        for (std::size_t i = 0; i < node->parked.size(); ++i)
        {
            EXPECT_EQ(node->parked[i].car->carType->name, expected[i].first) << i;
            EXPECT_EQ(node->parked[i].car->skinIndex, expected[i].second) << i;
            // The records keep the order of the markers, and so each marker gets the same draws on
            // every machine.
            EXPECT_EQ(node->parked[i].position.x, 100.0f * static_cast<float>(i));
        }
        DeleteAll(manager);
    }
}

TEST_F(SpawnTrafficTest, AParkedCarAppearsWithin1000AndGoesOnlyBeyond2000)
{
    scope.game.helpers = {{u"PARKED_01", Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, -1.0f}}};
    kxSpawnTraffic* node = Load(manager, {{"count", 0}});
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->parked.size(), 1u);
    std::int32_t subject = 0;
    // Parked cars are shown and hidden by the update, which does nothing until the node has been
    // triggered.
    kxSend(node, kxTriggerMessage, subject);
    const struct
    {
        float player;
        // The order of the walk matters: at 1500 the car is hidden on the way in, shown after 999
        // and hidden again after 2001. The gap between the limits keeps a car from flickering at a
        // border. The -900 shows that the side does not matter.
        bool shown;
    } walk[] = {{1500.0f, false}, {999.0f, true}, {1500.0f, true}, {1999.0f, true},
                {2001.0f, false}, {1500.0f, false}, {-900.0f, true}};
    for (const auto& w : walk)
    {
        Players({w.player});
        Step(node);
        EXPECT_EQ(node->parked[0].shown, w.shown) << w.player;
        // The flag and the car's place in the scene must change together.
        EXPECT_EQ(node->parked[0].car->owner != nullptr, w.shown) << w.player;
    }
}

// A script node that listens on the spawner hears of every traffic car killed, once however often it
// asked; leaving, it is told whether it was listening.
TEST_F(SpawnTrafficTest, ListenersHearEveryCarKilledAndLeaveWithAnAnswer)
{
    kxSpawnTraffic* node = Load(manager, {{"count", 1}});
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->idle.empty());
    kxCar* car = node->idle.front();
    EXPECT_NE(std::find(car->listeners.begin(), car->listeners.end(), node->id), car->listeners.end())
        << "every car built reports its death to the spawner";

    std::vector<std::string> fired;
    auto* heard = new ProbeNode(fired, "heard");
    manager.Add(heard);
    auto* event = new kxEntityKilledEvent();
    manager.Add(event);
    event->links = {heard->id};
    for (int i = 0; i < 2; ++i)
    {
        // The subject names the entity to listen to. Asking twice must leave one entry, or the
        // kill below would be heard twice.
        kxSend(event, kxTriggerMessage, node->id);
    }
    // A handle without an entity behind it must not stop the report from reaching the real
    // listener.
    node->listeners.push_back(424242);
    // The second value is the victim's handle, the one the event node keeps as last reported.
    kxEntityKilledPayload death{7, car->id};
    kxSend(node, kxEntityKilled, death);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(event->lastReported, car->id);

    // The first request finds the listener and answers 1; the second finds nothing to remove and
    // answers 0.
    for (const std::int32_t removed : {1, 0})
    {
        kxEntityListenerPayload leave{event->id};
        kxSend(node, kxDelEntityListener, leave);
        EXPECT_EQ(leave.removed, removed);
    }
    kxSend(node, kxEntityKilled, death);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(SpawnTrafficTest, APeerRefusesMessagesThatDoNotFitAndTheHostDropsThemFromClients)
{
    scope.game.helpers = {{u"PARKED_01", Vec3{}, Vec3{0.0f, 0.0f, -1.0f}}};
    // With no server set the node acts as a peer, so the count of 1 sets the size of the pool but
    // builds no car yet.
    scope.game.networkGame = true;
    kxSpawnTraffic* node = Load(manager, {{"count", 1}});
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->idle.empty());
    // The payload is taken by value and its own size is sent as the length, so these messages
    // always have a fitting size; the short one below calls Handle directly.
    const auto send = [&](const kxTypeName& message, auto payload, std::int32_t sender) {
        return node->Handle(static_cast<std::int32_t>(message.Id()), &payload,
                            static_cast<std::int32_t>(sizeof payload), sender);
    };
    // Pool index 0 is to appear under the host's handle 900.
    kxAddCarPayload place{0, 900, Vec3{0.0f, 0.0f, 50.0f}, IdentityQuaternion};
    // Refused before the node sees it, and counted.
    const char16_t* const kRefused = u"";
    const struct
    {
        const char* name;
        std::function<void()> send;
        // Null means accepted, the marker means refused and counted, and other text must appear in
        // the log when the node itself turns the message down.
        const char16_t* logged;
    } cases[] = {
        {"a pool car", [&] { send(kxTrafficCarPool, kxTrafficCarPoolPayload{22, 0}, kHostSender); }, nullptr},
        {"the pool full",
         [&] { send(kxTrafficCarPool, kxTrafficCarPoolPayload{11, 0}, kHostSender); },
         u"pool is full"},
        {"a pool index out of range",
         [&] { send(kxAddCarMessage, kxAddCarPayload{1, 900, Vec3{}, IdentityQuaternion}, kHostSender); },
         u"out of range"},
        {"a handle in use",
         [&] { send(kxAddCarMessage, kxAddCarPayload{0, node->id, Vec3{}, IdentityQuaternion}, kHostSender); },
         u"is taken"},
        {"a car placed", [&] { send(kxAddCarMessage, place, kHostSender); }, nullptr},
        {"a parked index out of range",
         [&] { send(kxAddParked, kxAddParkedPayload{1, 901}, kHostSender); },
         u"out of range"},
        {"a parked car on a handle in use",
         [&] { send(kxAddParked, kxAddParkedPayload{0, 900}, kHostSender); },
         u"is taken"},
        {"a short message",
         [&] { node->Handle(static_cast<std::int32_t>(kxAddParked.Id()), &place, 4, kHostSender); },
         kRefused},
        {"the host hears them from a client",
         [&] { send(kxDelCarMessage, std::int32_t{900}, 5); },
         kRefused},
    };
    // The cases build on each other: the first fills the pool of one, so the second finds it full,
    // and the car placed later takes handle 900, which the parked car is then refused.
    for (const auto& c : cases)
    {
        LogCapture log;
        // The count runs on across tests, so each case looks at the difference alone.
        const std::int64_t refused = RefusedPeerMessages();
        c.send();
        EXPECT_EQ(RefusedPeerMessages(), refused + (c.logged == kRefused ? 1 : 0)) << c.name;
        if (c.logged != nullptr && c.logged != kRefused)
        {
            EXPECT_TRUE(log.Has(c.logged)) << c.name;
        }
    }
    // Of all the messages just one placed a car, and the delete that came from sender 5 did not
    // remove it.
    ASSERT_EQ(node->inScene.size(), 1u);
    // A trigger the host relays leaves the peer following, not deciding.
    std::int32_t subject = 0;
    // Sent with the host as sender, this is a relayed trigger. Were the peer to become active, it
    // would place and recycle cars by its own judgement and drift from the host.
    node->Handle(static_cast<std::int32_t>(kxTriggerMessage.Id()), &subject, sizeof subject, kHostSender);
    float dt = 0.1f;
    kxSend(node, kxUpdate, dt);
    EXPECT_EQ(node->active, 0);
    ASSERT_EQ(node->inScene.size(), 1u);
    kxCar* car = node->inScene[0].car;
    EXPECT_EQ(car->id, 900);
    // The type id 22 in the pool message chose the Police car.
    EXPECT_EQ(car->carType->name, u"Police");
    EXPECT_TRUE(Near(car->GetPosition(), Vec3{0.0f, 0.0f, 50.0f}, 10.0f)) << "raised by the car's lowest point only";
    EXPECT_EQ(car->GetDriver(), nullptr) << "peers build no drivers";
    EXPECT_FALSE(node->parked[0].shown);

    send(kxDelCarMessage, std::int32_t{900}, kHostSender);
    EXPECT_TRUE(node->inScene.empty());
    EXPECT_EQ(node->idle.size(), 1u);
    // The car is back in the pool and still exists, so its pointer may be read after the delete
    // message.
    EXPECT_EQ(car->owner, nullptr);
}

// The host and one client over loopback, each having loaded the same script: the client's node follows the
// host's pool, cars and parked cars.
TEST_F(SpawnTrafficTest, TwoPeersAgreeOnPoolCarsPlacesAndParkedCars)
{
    // One marker is 500 from the player's later place and so within 1000; the other, at 5000, has
    // to stay hidden on both sides.
    scope.game.helpers = {{u"PARKED_01", Vec3{0.0f, 0.0f, 500.0f}, Vec3{0.0f, 0.0f, -1.0f}},
                          {u"PARKED_02", Vec3{0.0f, 0.0f, 5000.0f}, Vec3{0.0f, 0.0f, -1.0f}}};
    LoopbackPeers peers;
    ASSERT_TRUE(peers.connected);
    kxServerNode& hostNode = peers.hostNode;
    kxClientNode& playerNode = peers.playerNode;
    // Both machines live in one process and share the game's globals, so each side's server and
    // entity manager are set before its code runs.
    const auto asHost = [&] {
        scope.game.server = &hostNode;
        GameEntities = &hostNode;
    };
    const auto asClient = [&] {
        scope.game.server = nullptr;
        GameEntities = &playerNode;
    };
    // The pump gets both switches, so that messages arriving at either side are handled under that
    // side's globals.
    const auto pumpUntil = [&](const std::function<bool()>& done) { return peers.PumpUntil(done, asHost, asClient); };
    scope.game.networkGame = true;

    // Both read the script with the same first handle, as two machines starting alike do.
    hostNode.nextId = playerNode.nextId = 500;
    asHost();
    kxSpawnTraffic* host = Load(hostNode, {{"count", 5}});
    asClient();
    kxSpawnTraffic* peer = Load(playerNode, {{"count", 5}});
    ASSERT_NE(host, nullptr);
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->id, host->id);
    // The cars placed from here on take handles from 7000, clear of those both sides gave out from
    // 500 while loading.
    hostNode.nextId = 7000;
    // The client built no cars of its own; these five come from the host's pool messages.
    ASSERT_TRUE(pumpUntil([&] { return peer->idle.size() == 5; }));
    EXPECT_EQ(Makes(peer->idle), Makes(host->idle));
    EXPECT_EQ(Makes(ParkedCars(*peer)), Makes(ParkedCars(*host)));

    // The pump may have left the client's globals set, so the host's are restored before the host
    // is driven.
    asHost();
    Players({0.0f});
    std::int32_t subject = 0;
    kxSend(host, kxTriggerMessage, subject);
    Step(host);
    ASSERT_FALSE(host->inScene.empty());
    ASSERT_TRUE(host->parked[0].shown);
    // Handles are compared position by position, because the host names cars by index and both
    // lists must stay in step.
    const auto sameScene = [&] {
        if (peer->inScene.size() != host->inScene.size() || peer->parked[0].shown != host->parked[0].shown)
        {
            return false;
        }
        for (std::size_t i = 0; i < host->inScene.size(); ++i)
        {
            if (peer->inScene[i].handle != host->inScene[i].handle)
            {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(pumpUntil(sameScene));
    // The cars left in the pool must keep the same order too, or the next index would mean another
    // car on the peer.
    EXPECT_EQ(Makes(peer->idle), Makes(host->idle));
    for (std::size_t i = 0; i < host->inScene.size(); ++i)
    {
        const kxCar* mine = host->inScene[i].car;
        const kxCar* theirs = peer->inScene[i].car;
        // The pointers can be compared directly because both sides use the one CarTypes list of
        // this process.
        EXPECT_EQ(theirs->carType, mine->carType);
        EXPECT_EQ(theirs->skinIndex, mine->skinIndex);
        EXPECT_TRUE(Near(theirs->GetPosition(), mine->GetPosition()));
        EXPECT_TRUE(Near(theirs->GetLinearVelocity(), mine->GetLinearVelocity()));
        const Quaternion a = theirs->GetRotation();
        const Quaternion b = mine->GetRotation();
        // The components are compared one by one, so the same rotation with all signs flipped
        // would count as different.
        EXPECT_TRUE(Near(Vec3{a.x, a.y, a.z}, Vec3{b.x, b.y, b.z}) && std::fabs(a.w - b.w) < 1e-4f);
        EXPECT_EQ(playerNode.FindEntity(theirs->id), theirs);
    }
    EXPECT_EQ(peer->parked[0].handle, host->parked[0].handle);
    EXPECT_TRUE(Near(peer->parked[0].car->GetPosition(), host->parked[0].car->GetPosition()));
    EXPECT_FALSE(peer->parked[1].shown);
    EXPECT_EQ(peer->active, 0) << "the peer only follows";

    // The player leaves: everything goes back on both.
    asHost();
    // 50000 lies beyond the keep radius of the cars and the parked car alike, so one step clears
    // the scene.
    Players({50000.0f});
    Step(host);
    EXPECT_TRUE(host->inScene.empty());
    ASSERT_TRUE(pumpUntil([&] { return peer->inScene.empty() && !peer->parked[0].shown; }));
    EXPECT_EQ(peer->idle.size(), 5u);

    // Each side's entities are deleted under its own globals and before the peers go out of scope.
    asHost();
    DeleteAll(hostNode);
    asClient();
    DeleteAll(playerNode);
    scope.game.server = nullptr;
    // TearDown deletes what is in the fixture's manager and needs the global to point at it again.
    GameEntities = &manager;
}

} // namespace
