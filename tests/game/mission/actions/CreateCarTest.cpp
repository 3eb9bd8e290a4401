#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "engine/net/NetNode.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/mission/LoopbackPeers.h"
#include "game/mission/MissionTestSupport.h"
#include "game/mission/modes/ModesTestSupport.h"
#include "game/mission/actions/CreateCar.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CarType.h"
#include "support/LogCapture.h"

namespace
{

// One loaded car type, "Coupe" with two skins; the game's entities are the nodes' own.
class CreateCarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AddBoxCarType(u"Coupe");
        GameEntities = &manager;
        node = new kxCreateCar();
        node->typeName = u"Coupe";
        manager.Add(node);
    }

    void TearDown() override
    {
        DeleteAll(manager);
        GameEntities = nullptr;
        CarTypes.clear();
    }

    void Fire(std::int32_t subject = 7)
    {
        kxSend(node, kxTriggerMessage, subject);
    }

    kxCar* Car(std::int32_t handle) { return dynamic_cast<kxCar*>(manager.FindEntity(handle)); }

    std::vector<std::int32_t> Targets()
    {
        kxTriggerTargets targets;
        kxSend(node, kxGetTriggerTarget, targets);
        return targets;
    }

    TestEntityManager manager;
    MissionGameScope scope;
    kxCreateCar* node = nullptr;
};

TEST_F(CreateCarTest, EachFiringBuildsACarTheTargetsListOldestFirstAndDeadOnesAreForgotten)
{
    std::vector<std::string> log;
    auto* probe = new ProbeNode(log, "probe");
    manager.Add(probe);
    node->links = {probe->id};
    node->health = 700.0f;
    node->hornOn = 1;
    node->lightsOn = 1;
    node->boost = 0.25f;
    node->colour = 5;
    for (int i = 0; i < 3; ++i)
    {
        Fire();
    }
    const std::vector<std::int32_t> cars = Targets();
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ(std::set<std::int32_t>(cars.begin(), cars.end()).size(), 3u);
    EXPECT_TRUE(std::is_sorted(cars.begin(), cars.end()));
    EXPECT_EQ(log, (std::vector<std::string>(3, "probe " + std::to_string(node->id))));
    const kxCar* car = Car(cars[0]);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->health, 700.0f);
    EXPECT_EQ(car->skinIndex, 1);
    EXPECT_EQ(car->special->on, 1);
    EXPECT_EQ(car->lightsOn, 1);
    EXPECT_EQ(car->boost->amount, 0.25f);
    EXPECT_EQ(car->plainContacts, 0);
    EXPECT_EQ(car->fuel, 60.0f);

    // A car deleted by other means drops out for good.
    manager.Delete(Car(cars[1]));
    EXPECT_EQ(Targets(), (std::vector<std::int32_t>{cars[0], cars[2]}));
    EXPECT_EQ(node->createdCars, (std::vector<std::int32_t>{cars[0], cars[2]}));

    // Disabled, the node builds nothing.
    node->Disable();
    Fire();
    EXPECT_EQ(node->createdCars.size(), 2u);
}

// Nodes of the running mission file that find no car type (the game has none): whatever the number of nodes
// that ask, the file writes no more lines than any one outside source may.
TEST_F(CreateCarTest, NodesThatFindNoCarTypeWriteWithinTheirFilesAllowance)
{
    CarTypes.clear();
    RunningMissionFile = u"Scripts\\Missing.kxScript";
    LogCapture log;
    const int nodes = 3 * static_cast<int>(kxLogManager::kSourceBurst);
    for (int i = 0; i < nodes; ++i)
    {
        auto* asking = new kxCreateCar();
        asking->typeName = u"Nothing";
        manager.Add(asking);
        std::int32_t subject = 7;
        kxSend(asking, kxTriggerMessage, subject);
        EXPECT_TRUE(asking->createdCars.empty());
    }
    RunningMissionFile.clear();
    const auto told = std::count_if(log.Lines().begin(), log.Lines().end(),
                                    [](const std::u16string& line)
                                    { return line.find(u"finds no car type") != std::u16string::npos; });
    EXPECT_EQ(told, static_cast<std::ptrdiff_t>(kxLogManager::kSourceBurst));
}

// The counter set back (as the select menu and each load do) while an entity of the last game still holds the
// next identifier: the car takes the first free one, rather than a handle that finds the old entity.
TEST_F(CreateCarTest, ACarTakesAFreeHandleWhenTheCounterMeetsAnEntityStillThere)
{
    std::vector<std::string> log;
    auto* leftOver = new ProbeNode(log, "left over");
    manager.Add(leftOver);
    manager.nextId = leftOver->id;
    Fire();
    const std::vector<std::int32_t> cars = Targets();
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_NE(cars[0], leftOver->id);
    EXPECT_NE(Car(cars[0]), nullptr);
}

// A node asked by a trigger with several sources adds its cars to what the others answered.
TEST_F(CreateCarTest, TheAnswerAddsToWhatTheAskerHoldsSoSeveralNodesFillOneList)
{
    auto* police = new kxCreateCar();
    police->typeName = u"Coupe";
    manager.Add(police);
    Fire();
    std::int32_t subject = 7;
    kxSend(police, kxTriggerMessage, subject);
    ASSERT_EQ(node->createdCars.size(), 1u);
    ASSERT_EQ(police->createdCars.size(), 1u);
    EXPECT_EQ(GatherTargets(&manager, {node->id, police->id}),
              (kxTriggerTargets{node->createdCars[0], police->createdCars[0]}));
    kxTriggerTargets held{42};
    kxSend(node, kxGetTriggerTarget, held);
    EXPECT_EQ(held, (kxTriggerTargets{42, node->createdCars[0]}));
}

TEST_F(CreateCarTest, TheVelocityIsTurnedScaledAgainstTheForwardAxisAndTurnedAgainBySpawn)
{
    node->velocity = Vec3{0.0f, 0.0f, 100.0f};
    EXPECT_EQ(node->SpawnVelocity(), (Vec3{0.0f, 0.0f, -36.0f}));
    Fire();
    EXPECT_EQ(Car(node->createdCars.back())->GetLinearVelocity(), (Vec3{0.0f, 0.0f, -36.0f}));
}

TEST_F(CreateCarTest, TheHostsMessageBuildsTheCarOnADisabledClientOnlyUnderAFreeHandle)
{
    node->Disable();
    scope.game.networkGame = true;
    const std::int32_t message[2] = {7, 5000};
    node->Handle(static_cast<std::int32_t>(kxCreateCarMessage.Id()), const_cast<std::int32_t*>(message), 8,
                 kHostSender);
    ASSERT_NE(Car(5000), nullptr);
    EXPECT_EQ(node->createdCars, std::vector<std::int32_t>{5000});

    LogCapture captured;
    const std::int32_t node_handle[2] = {7, node->id};
    const std::int32_t fresh[2] = {7, 5001};
    // Bytes the size of a handle list: a node's typed query must never read them as one.
    const std::uint8_t list[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const struct
    {
        const char* what;
        const kxTypeName& message;
        const void* payload;
        std::int32_t size;
        std::int32_t sender;
    } refused[] = {
        {"a taken handle", kxCreateCarMessage, message, 8, kHostSender},
        {"the node's own handle", kxCreateCarMessage, node_handle, 8, kHostSender},
        {"a short frame", kxCreateCarMessage, message, 4, kHostSender},
        {"a peer of the host", kxCreateCarMessage, fresh, 8, 9},
        {"a target request from the host", kxGetTriggerTarget, list, 32, kHostSender},
    };
    for (const auto& r : refused)
    {
        node->Handle(static_cast<std::int32_t>(r.message.Id()), const_cast<void*>(r.payload), r.size, r.sender);
        EXPECT_EQ(node->createdCars, std::vector<std::int32_t>{5000}) << r.what;
    }
    EXPECT_EQ(captured.Lines().size(), 5u);
    EXPECT_EQ(manager.entities.size(), 3u) << "the node, the car and its horn";
}

TEST_F(CreateCarTest, PreCachingBuildsAnUnspawnedCarAndDestroyingDeletesCarsOrTheirDrivers)
{
    std::uint8_t none = 0;
    kxSend(node, kxTriggerPreCache, none);
    ASSERT_NE(node->precachedCar, nullptr);
    EXPECT_EQ(node->precachedCar->owner, nullptr);
    Fire();
    Fire();
    // The second car has a driver: the driver goes, and the car with it when its owner deletes it.
    auto* driver = new kxDriver();
    manager.Add(driver);
    kxPlayer slot;
    slot.driverId = driver->id;
    const std::int32_t parked = node->createdCars[0];
    const std::int32_t driven = node->createdCars[1];
    Car(driven)->playerSlot = &slot;
    const std::int32_t driverId = driver->id;
    const std::int32_t nodeId = node->id;
    kxSend(node, kxTriggerDestroy, none);
    manager.FlushDeletes();
    EXPECT_EQ(manager.FindEntity(parked), nullptr);
    EXPECT_EQ(manager.FindEntity(driverId), nullptr);
    EXPECT_NE(manager.FindEntity(driven), nullptr);
    EXPECT_EQ(manager.FindEntity(nodeId), nullptr);
    Car(driven)->playerSlot = nullptr;
}

// Counts the cars of a manager at the moment the host's send finds no connection and says so.
struct CarsAtSend final : kxConsoleSink
{
    explicit CarsAtSend(kxEntityManager& m) : manager(m) {}
    void Write(const std::u16string& text) override
    {
        if (text.find(u"no connection to send on") != std::u16string::npos)
        {
            cars = static_cast<int>(std::count_if(manager.entities.begin(), manager.entities.end(), [](const auto& e)
                                                  { return dynamic_cast<kxCar*>(e.second) != nullptr; }));
        }
    }
    kxEntityManager& manager;
    int cars = -1;
};

// The peers hear of the car before it exists on the host, so that its own first messages find it there.
TEST_F(CreateCarTest, TheHostTellsThePeersBeforeItBuildsTheCar)
{
    kxServerNode hostNode;
    auto* hostCopy = new kxCreateCar();
    hostCopy->typeName = u"Coupe";
    hostNode.Register(hostCopy, 1000);
    scope.game.networkGame = true;
    scope.game.server = &hostNode;
    GameEntities = &hostNode;
    CarsAtSend sink(hostNode);
    gLog->AddSink(&sink);
    sink.SetLevel(3);

    std::int32_t subject = 3;
    kxSend(hostCopy, kxTriggerMessage, subject);
    gLog->RemoveSink(&sink);
    gLog->RecomputeLevel();
    EXPECT_EQ(sink.cars, 0);
    EXPECT_EQ(hostCopy->createdCars.size(), 1u);

    scope.game.server = nullptr;
    GameEntities = &manager;
    DeleteAll(hostNode);
}

// The host and one client over loopback, each having loaded the same script: the node has one handle.
TEST_F(CreateCarTest, AClientBuildsTheHostsCarUnderTheSameHandle)
{
    LoopbackPeers peers;
    ASSERT_TRUE(peers.connected);
    kxServerNode& hostNode = peers.hostNode;
    kxClientNode& playerNode = peers.playerNode;
    auto* hostCopy = new kxCreateCar();
    auto* playerCopy = new kxCreateCar();
    hostCopy->typeName = playerCopy->typeName = u"Coupe";
    hostNode.nextId = 7000;
    hostNode.Register(hostCopy, 1000);
    playerNode.Register(playerCopy, 1000);

    scope.game.networkGame = true;
    scope.game.server = &hostNode;
    GameEntities = &hostNode;
    std::int32_t subject = 3;
    kxSend(hostCopy, kxTriggerMessage, subject);
    ASSERT_EQ(hostCopy->createdCars.size(), 1u);
    scope.game.server = nullptr;
    GameEntities = &playerNode;
    ASSERT_TRUE(peers.PumpUntil([&] { return !playerCopy->createdCars.empty(); }));
    EXPECT_EQ(playerCopy->createdCars, hostCopy->createdCars);
    EXPECT_NE(dynamic_cast<kxCar*>(playerNode.FindEntity(hostCopy->createdCars[0])), nullptr);

    GameEntities = &manager;
    DeleteAll(hostNode);
    DeleteAll(playerNode);
}

} // namespace
