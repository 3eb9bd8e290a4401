// The taxi messages: cash given and asked for, the event records stored with the create-passenger node by
// data version, the forwarded messages taken from the host alone and at their size, and a passenger made,
// boarded and delivered on the host showing the same on a client over loopback.
#include <gtest/gtest.h>

#include <cmath>

#include "TaxiFixture.h"
#include "engine/net/NetMessages.h"
#include "game/mission/LoopbackPeers.h"
#include "game/mission/MissionTestSupport.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"
#include "support/LogCapture.h"

namespace
{

using TaxiMessagesTest = TaxiFixture;

TEST_F(TaxiMessagesTest, CashIsGivenWholeTruncatedTowardZeroAndScaledByTheDropoff)
{
    const struct
    {
        const char* name;
        float amount;
        float fareScale;
        bool viaDropoff;
        std::int32_t cash;
    } cases[] = {{"12.9 straight to the car", 12.9f, 1.0f, false, 112},
                 {"-0.5 straight to the car", -0.5f, 1.0f, false, 99},
                 {"a fare of 120 at a drop-off of scale 1.5", 120.0f, 1.5f, true, 280}};
    for (const auto& c : cases)
    {
        kxCar* car = MakeCar(Vec3{});
        car->cash = 100;
        auto* dropoff = Add(new kxDropoff());
        dropoff->fareScale = c.fareScale;
        kxGiveCashPayload give;
        give.amount = c.amount;
        give.carId = car->id;
        SendToEntity(kxGiveCash, &entities, c.viaDropoff ? dropoff->id : car->id, give, 0);
        EXPECT_EQ(car->cash, c.cash) << c.name;
    }
    auto* manager = Add(new kxTaxiManager());
    EXPECT_EQ(manager->GetCarCash(4242), 0.0f) << "a handle that is not registered reads as no cash";
}

TEST_F(TaxiMessagesTest, DataVersion35HoldsElevenEventRecordsAndStartKeepsItsDefaults)
{
    InstallTaxiClassRows();
    BuildClassFactory();
    for (const std::int32_t version : {35, 36, 41})
    {
        kxScript script;
        script.version = version;
        std::vector<std::int32_t> lines;
        for (std::int32_t kind = 0; kind < kPassengerEventCount; ++kind)
        {
            lines.push_back(1000 + kind);
        }
        script.nodes = {ScriptNode("kxCreatePassenger", {}, {{"lines", lines}})};
        script.roots = {0};
        std::vector<std::int32_t> roots;
        ASSERT_TRUE(ReadScript(entities, script, roots)) << version;
        auto* node = NodeAt<kxCreatePassenger>(entities, roots[0]);
        ASSERT_NE(node, nullptr);
        for (std::int32_t kind = 0; kind < kPassengerEventCount; ++kind)
        {
            const PassengerEventRecord& record = node->events.records[static_cast<std::size_t>(kind)];
            EXPECT_EQ(record.captionId, kFirstEventCaption + kind) << "captions are never stored";
            EXPECT_EQ(record.soundPattern, kPassengerEventSounds[kind]);
            if (kind == 0 && version == 35)
            {
                EXPECT_GE(record.messageId, kFirstEventMessage) << "the Start record keeps its default";
                EXPECT_LE(record.messageId, kFirstEventMessage + 9);
            }
            else
            {
                EXPECT_EQ(record.messageId, 1000 + kind) << version << " kind " << kind;
            }
        }
        EXPECT_EQ(entities.entities.size(), 1u) << "the records' own object is not kept";
        node->Delete();
    }
}

TEST_F(TaxiMessagesTest, ForwardedMessagesAreTakenFromTheHostAloneAndAtTheirSize)
{
    kxCar* cab = MakeCar(Vec3{});
    kxPassenger* passenger = MakePassenger(Vec3{});
    auto* maker = Add(new kxCreatePassenger());
    maker->meshName = u"Nobody";
    auto* manager = Add(new kxTaxiManager());
    const std::int32_t car[1] = {cab->id};
    const std::int32_t create[2] = {5000, 0};
    const std::int32_t shortCreate[1] = {5000};
    const float respawn[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const struct
    {
        const char* name;
        kxMessageHandler* receiver;
        const kxTypeName* message;
        const void* payload;
        std::int32_t size;
        std::int32_t sender;
        int handled;
    } cases[] = {
        {"boarding from the host", passenger, &kxPassengerEnter, car, 4, kHostSender, 1},
        {"boarding from a client", passenger, &kxPassengerEnter, car, 4, 3, 0},
        {"the passenger's damage from a client", passenger, &kxPassengerDamage, car, 4, 3, 0},
        {"a creation from a client", maker, &kxCreatePassengerMessage, create, 8, 3, 0},
        {"a relayed trigger to a create node", maker, &kxTriggerMessage, car, 4, kHostSender, 0},
        {"a creation from the host", maker, &kxCreatePassengerMessage, create, 8, kHostSender, 1},
        {"a respawn from a client", manager, &kxTaxiRespawnMessage, respawn, 32, 3, 0},
        {"a short respawn from the host", manager, &kxTaxiRespawnMessage, respawn, 28, kHostSender, 0},
        {"a cash request from the host", manager, &kxGetCash, car, 4, kHostSender, 0},
        {"a short creation from the host", maker, &kxCreatePassengerMessage, shortCreate, 4, kHostSender, 0},
        {"a leave from a client", passenger, &kxPassengerLeave, car, 4, 3, 0},
        {"a move from the host at the wrong size", passenger, &kxPassengerUpdate, respawn, 28, kHostSender, 0},
    };
    for (const auto& c : cases)
    {
        // Whatever is not handled was refused before any handler ran.
        const std::int64_t refused = RefusedPeerMessages();
        EXPECT_EQ(c.receiver->Handle(c.message->Id(), const_cast<void*>(c.payload), c.size, c.sender), c.handled)
            << c.name;
        EXPECT_EQ(RefusedPeerMessages(), refused + 1 - c.handled) << c.name;
    }
    EXPECT_EQ(passenger->car, cab->id);
    EXPECT_NE(entities.FindEntity(5000), nullptr) << "the host's passenger";

    LogCapture log;
    maker->Handle(kxCreatePassengerMessage.Id(), const_cast<std::int32_t*>(create), 8, kHostSender);
    EXPECT_TRUE(log.Has(u"handle 5000 is not free")) << "a handle in use is refused";
    const float notANumber[8] = {std::nanf(""), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    passenger->Handle(kxPassengerUpdate.Id(), const_cast<float*>(notANumber), 32, kHostSender);
    EXPECT_TRUE(log.Has(u"not a number")) << "a place that is not finite";
    EXPECT_TRUE(IsLocalOnlyMessage(kxAddPassenger.Id())) << "its lists live in the sender";
}

TEST_F(TaxiMessagesTest, APassengerMadeAndDeliveredOnTheHostDoesTheSameOnTheClient)
{
    LoopbackPeers peers;
    ASSERT_TRUE(peers.connected);
    GamePhysics = nullptr;
    game.networkGame = true;
    // The same mission on both machines: a create node and a drop-off under the same handles.
    kxEntityManager* nodes[2] = {&peers.hostNode, &peers.playerNode};
    kxCreatePassenger* makers[2] = {};
    kxDropoff* dropoffs[2] = {};
    kxCar* cabs[2] = {};
    for (int side = 0; side < 2; ++side)
    {
        nodes[side]->nextId = 100;
        dropoffs[side] = new kxDropoff();
        dropoffs[side]->position = Vec3{0.0f, 0.0f, 5000.0f};
        nodes[side]->Add(dropoffs[side]);
        makers[side] = new kxCreatePassenger();
        makers[side]->meshName = u"Nobody";
        makers[side]->destination = dropoffs[side]->id;
        nodes[side]->Add(makers[side]);
        cabs[side] = new kxCar(&taxi, 0, true);
        nodes[side]->Add(cabs[side]);
    }
    const auto onHost = [&] { game.server = &peers.hostNode; };
    const auto onClient = [&] { game.server = nullptr; };
    onHost();
    std::int32_t subject = 0;
    kxSend(makers[0], kxTriggerMessage, subject);
    ASSERT_EQ(makers[0]->createdPassengers.size(), 1u);
    const std::int32_t handle = makers[0]->createdPassengers[0];
    ASSERT_TRUE(peers.PumpUntil([&] { return !makers[1]->createdPassengers.empty(); }, onHost, onClient));
    EXPECT_EQ(makers[1]->createdPassengers[0], handle) << "the same handle on both machines";

    auto* hostPassenger = dynamic_cast<kxPassenger*>(peers.hostNode.FindEntity(handle));
    auto* clientPassenger = dynamic_cast<kxPassenger*>(peers.playerNode.FindEntity(handle));
    ASSERT_NE(hostPassenger, nullptr);
    ASSERT_NE(clientPassenger, nullptr);
    onHost();
    kxPassengerCarPayload enter(kxPassengerEnter);
    enter.carId = cabs[0]->id;
    SendAndForward(*hostPassenger, kxPassengerEnter, enter);
    kxPassengerLeavePayload leave;
    leave.reason = kxPassengerLeavePayload::kArrived;
    SendAndForward(*hostPassenger, kxPassengerLeave, leave);
    ASSERT_TRUE(peers.PumpUntil([&] { return !clientPassenger->active; }, onHost, onClient));
    EXPECT_EQ(clientPassenger->car, cabs[1]->id);
    EXPECT_GT(cabs[1]->cash, 0) << "the fare is paid on the client as well";
    EXPECT_EQ(cabs[1]->cash, cabs[0]->cash);
    game.server = nullptr;
    for (kxEntityManager* node : nodes)
    {
        DeleteAll(*node);
    }
}

} // namespace
