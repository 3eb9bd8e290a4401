// A host and a client over loopback in one process, each with the same mission loaded: the host's mission
// makes a car, gives it mines and drops them. The client builds the same car under the same handle, arms
// it with the same weapon under the same handle, follows the host's snapshots and sees the same drop.
#include <gtest/gtest.h>

#include "CarItemFixture.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/mission/actions/ControlItem.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/GiveItem.h"
#include "game/vehicles/car/CarGame.h"
#include "support/NetworkCarGame.h"
#include "platform/core/Clock.h"

namespace
{

class NetworkCarsTest : public CarItemFixture
{
protected:
    void SetUp() override
    {
        CarItemFixture::SetUp();
        auto loaded = std::make_unique<kxCarType>();
        loaded->name = type.name;
        loaded->skins.resize(1);
        loaded->mass = type.mass;
        loaded->chassisBox = type.chassisBox;
        loaded->loaded = true;
        CarTypes.push_back(std::move(loaded));
        CarGame = &cars;
        hostNode.AttachServer(&server);
        playerNode.AttachClient(&client);
    }

    void TearDown() override
    {
        client.Disconnect();
        server.Stop();
        AsHost();
        DeleteAll(hostNode);
        AsClient();
        DeleteAll(playerNode);
        CarGame = nullptr;
        GamePhysics = nullptr;
        CarTypes.clear();
        EmptyPool(MineFreeList);
        CarItemFixture::TearDown();
    }

    void AsHost()
    {
        cars.server = &hostNode;
        scope.game.server = &hostNode;
        scope.game.networkGame = true;
        GameEntities = &hostNode;
        GamePhysics = &hostPhysics;
    }

    void AsClient()
    {
        cars.server = nullptr;
        scope.game.server = nullptr;
        scope.game.networkGame = true;
        GameEntities = &playerNode;
        GamePhysics = &playerPhysics;
    }

    // The host sends what it queued; the client takes it in, as a client.
    template <typename Done> bool Deliver(Done done)
    {
        for (int i = 0; i < 5000 && !done(); ++i)
        {
            AsHost();
            server.Update(0.01f);
            AsClient();
            client.Update(0.01f, true);
            platform::SleepMilliseconds(1);
        }
        return done();
    }

    // The same mission on both machines: create the car, give it mines, drop them.
    template <class Node> Node* Both(std::int32_t handle, Node*& playerCopy)
    {
        auto* hostCopy = new Node();
        playerCopy = new Node();
        hostNode.Register(hostCopy, handle);
        playerNode.Register(playerCopy, handle);
        return hostCopy;
    }

    static int Mines(const kxEntityManager& node)
    {
        int n = 0;
        for (const auto& entry : node.entities)
        {
            n += dynamic_cast<kxMine*>(entry.second) != nullptr ? 1 : 0;
        }
        return n;
    }

    MissionGameScope scope;
    NetworkCarGame cars;
    // Each machine its own world, so that the two copies of a car never meet.
    kxPhysicsWorld hostPhysics;
    kxPhysicsWorld playerPhysics;
    kxServerNode hostNode;
    kxNetServer server;
    kxClientNode playerNode;
    kxNetClient client;
};

TEST_F(NetworkCarsTest, TheClientFollowsTheHostsCarAndSeesItsMinesDrop)
{
    ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
    ASSERT_TRUE(client.Connect(u"127.0.0.1", server.Port()));
    ASSERT_TRUE(Deliver([&] { return !server.Peers().empty() && server.Peers()[0]->active; }));
    hostNode.nextId = playerNode.nextId = 7000;

    kxCreateCar* playerCreate = nullptr;
    kxGiveItem* playerGive = nullptr;
    kxControlItem* playerControl = nullptr;
    kxCreateCar* create = Both(1000, playerCreate);
    kxGiveItem* give = Both(1001, playerGive);
    kxControlItem* control = Both(1002, playerControl);
    create->typeName = playerCreate->typeName = u"Coupe";
    give->targetNodes = playerGive->targetNodes = {1000};
    give->kind = playerGive->kind = kxGiveItem::kMines;
    control->sourceNodes = playerControl->sourceNodes = {1000};

    AsHost();
    std::int32_t subject = 0;
    kxSend(create, kxTriggerMessage, subject);
    ASSERT_EQ(create->createdCars.size(), 1u);
    auto* hostCar = dynamic_cast<kxCar*>(hostNode.FindEntity(create->createdCars[0]));
    ASSERT_NE(hostCar, nullptr);
    kxSend(give, kxTriggerMessage, subject);
    ASSERT_NE(hostCar->weapon, nullptr);
    kxSend(control, kxTriggerMessage, subject);
    EXPECT_EQ(Mines(hostNode), 3);

    ASSERT_TRUE(Deliver([&] { return Mines(playerNode) == 3; }));
    auto* playerCar = dynamic_cast<kxCar*>(playerNode.FindEntity(hostCar->id));
    ASSERT_NE(playerCar, nullptr) << "the same car under the same handle";
    ASSERT_NE(playerCar->weapon, nullptr);
    EXPECT_EQ(playerCar->weapon->id, hostCar->weapon->id);
    EXPECT_EQ(playerCar->weapon->GetTypeId(), hostCar->weapon->GetTypeId());
    EXPECT_EQ(playerCar->special->id, hostCar->special->id) << "the horn device under the host's handle";
    EXPECT_EQ(static_cast<kxCarMine*>(playerCar->weapon)->drops, kxCarMine::kDrops)
        << "the client drops what the host sends and counts nothing itself";

    // The host moves its car; the snapshots bring the client's copy along.
    AsHost();
    hostCar->Place(Vec3{300.0f, 0.0f, 500.0f}, IdentityQuaternion, Vec3{0.0f, 0.0f, -100.0f});
    for (int step = 0; step < 30; ++step)
    {
        AsHost();
        float dt = 1.0f / 75.0f;
        kxSend(hostCar, kxUpdate, dt);
        server.Update(0.0f);
        AsClient();
        client.Update(0.0f, true);
        kxSend(playerCar, kxUpdate, dt);
    }
    ASSERT_TRUE(Deliver([&] { return (playerCar->GetPosition() - hostCar->GetPosition()).Length() < 30.0f; }));
    EXPECT_LT((playerCar->GetPosition() - hostCar->GetPosition()).Length(), 30.0f);
}

} // namespace
