// The taxi messages: cash given and asked for, the event records stored with the create-passenger node by
// data version, the forwarded messages taken from the host alone and at their size, and a passenger made,
// boarded and delivered on the host showing the same on a client over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TaxiFixture.h"
#include "engine/net/NetMessages.h"
#include "game/mission/LoopbackPeers.h"
#include "game/mission/MissionTestSupport.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"
#include "engine/core/WideString.h"
#include "support/LogCapture.h"

namespace
{

using TaxiMessagesTest = TaxiFixture;

// Keeps the bytes of every frame it is handed, whatever the message.
class FrameProbe final : public kxEntity
{
    KX_DECLARE_TYPE(FrameProbe)

public:
    // Overriding Handle itself puts each message here before any handler is chosen by type, and
    // returning 1 reports it as taken. The bytes are copied, so they outlive the caller's buffer.
    // A negative size counts as zero, which keeps the copied range from running backwards.
    int Handle(std::int32_t messageId, void* payload, std::int32_t size, std::int32_t) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(payload);
        frames.push_back({messageId, std::vector<std::uint8_t>(bytes, bytes + std::max(size, 0))});
        return 1;
    }
    // The bytes of the first frame of the message; empty when none came.
    std::vector<std::uint8_t> Frame(const kxTypeName& message) const
    {
        // Frames stand in order of arrival, so a repeated message yields its earliest frame and
        // later ones stay out of reach. A frame that came with no bytes also returns empty, so
        // callers can't tell it from one that never came.
        for (const auto& [id, bytes] : frames)
        {
            if (id == static_cast<std::int32_t>(message.Id()))
            {
                return bytes;
            }
        }
        return {};
    }

    std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> frames;
};

// A read that would pass the end gives 0 instead of touching memory outside the frame: in 32 bytes
// the last offset that fits is 28. The copy goes through memcpy because an offset into a byte
// vector promises no alignment for an int32.
std::int32_t Int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::int32_t value = 0;
    if (offset + 4 <= bytes.size())
    {
        std::memcpy(&value, &bytes[offset], 4);
    }
    return value;
}

// A read past the end gives NaN, which compares unequal even to itself. A frame that is too short
// therefore fails an EXPECT_EQ even where the expected field is 0, which a fallback of 0 would let
// through.
float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    float value = std::nanf("");
    if (offset + 4 <= bytes.size())
    {
        std::memcpy(&value, &bytes[offset], 4);
    }
    return value;
}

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
        // Each case gets a new car and drop-off, so every sum starts from 100 and no earlier
        // payment or scale carries over.
        kxCar* car = MakeCar(Vec3{});
        car->cash = 100;
        auto* dropoff = Add(new kxDropoff());
        dropoff->fareScale = c.fareScale;
        kxGiveCashPayload give;
        give.amount = c.amount;
        give.carId = car->id;
        // The same payload goes to either receiver. Sent to the drop-off, it still has to name the
        // car in carId, because that is the car whose cash is checked afterwards.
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
    // Versions 35 and 36 stand on either side of the change in the stored records; 41 checks that
    // a later version still reads the full set.
    for (const std::int32_t version : {35, 36, 41})
    {
        kxScript script;
        script.version = version;
        std::vector<std::int32_t> lines;
        for (std::int32_t kind = 0; kind < kPassengerEventCount; ++kind)
        {
            // Each kind gets an id of its own, so a record read into the wrong slot shows: kind 3
            // must come back as 1003, and a shift by one would give 1002 or 1004.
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
                // The default may be any id from kFirstEventMessage to nine above it, so the check
                // is a range. A stored value would show up as 1000.
                EXPECT_GE(record.messageId, kFirstEventMessage) << "the Start record keeps its default";
                EXPECT_LE(record.messageId, kFirstEventMessage + 9);
            }
            else
            {
                EXPECT_EQ(record.messageId, 1000 + kind) << version << " kind " << kind;
            }
        }
        EXPECT_EQ(entities.entities.size(), 1u) << "the records' own object is not kept";
        // The node has to go before the next version is read, or the count of one entity above
        // would find this one as well.
        node->Delete();
    }
}

// The rows run in order on shared receivers, and two of them leave something behind for the checks
// after the loop: the host's boarding sets the passenger's car, and the host's creation takes
// handle 5000.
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
    // Eight floats make the full 32 bytes; the rows that pass 28 cut off the last one. Every row
    // using this array expects a refusal, so its values don't matter, only its size and sender.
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
        // The counter must rise by one for a refused row and stay put for a handled one: refused +
        // 1 - 0 against refused + 1 - 1. This tells a real refusal from a handler that ran and
        // merely returned 0.
        EXPECT_EQ(RefusedPeerMessages(), refused + 1 - c.handled) << c.name;
    }
    EXPECT_EQ(passenger->car, cab->id);
    EXPECT_NE(entities.FindEntity(5000), nullptr) << "the host's passenger";

    LogCapture log;
    // This is the same frame that succeeded in the table. Sender and size are still right, so the
    // handle, now held by the passenger made there, is what gets it refused.
    maker->Handle(kxCreatePassengerMessage.Id(), const_cast<std::int32_t*>(create), 8, kHostSender);
    EXPECT_TRUE(log.Has(u"handle 5000 is not free")) << "a handle in use is refused";
    // Only the first position value is bad. The frame has the full 32 bytes, comes from the host
    // and carries a valid orientation (0, 0, 0, 1), so it gets past the sender and size checks and
    // reaches the one on its values.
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
        // Both sides count from the same number and add the drop-off, the create node and the car
        // in the same order. The handles match because of that order, and a forwarded message
        // finds its receiver by handle, so an Add put in on one side alone would break the
        // pairing.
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
    // One process plays both machines and game.server is shared, so it has to be switched with the
    // turn: the host's node while the host acts, null while the client does. PumpUntil is given
    // both switches, and either role may be left set when it returns, so host code calls onHost
    // again first.
    const auto onHost = [&] { game.server = &peers.hostNode; };
    const auto onClient = [&] { game.server = nullptr; };
    onHost();
    std::int32_t subject = 0;
    kxSend(makers[0], kxTriggerMessage, subject);
    ASSERT_EQ(makers[0]->createdPassengers.size(), 1u);
    const std::int32_t handle = makers[0]->createdPassengers[0];
    // The passenger exists on the client only once the creation has crossed the loopback, so the
    // lookups below must wait for this.
    ASSERT_TRUE(peers.PumpUntil([&] { return !makers[1]->createdPassengers.empty(); }, onHost, onClient));
    EXPECT_EQ(makers[1]->createdPassengers[0], handle) << "the same handle on both machines";

    auto* hostPassenger = dynamic_cast<kxPassenger*>(peers.hostNode.FindEntity(handle));
    auto* clientPassenger = dynamic_cast<kxPassenger*>(peers.playerNode.FindEntity(handle));
    ASSERT_NE(hostPassenger, nullptr);
    ASSERT_NE(clientPassenger, nullptr);
    onHost();
    kxPassengerCarPayload enter(kxPassengerEnter);
    enter.carId = cabs[0]->id;
    // SendAndForward acts on the host's passenger and sends the message on to the client. Boarding
    // and leaving are both sent before the next pump, so the client must take them in that order
    // for its own car to be paid.
    SendAndForward(*hostPassenger, kxPassengerEnter, enter);
    kxPassengerLeavePayload leave;
    leave.reason = kxPassengerLeavePayload::kArrived;
    SendAndForward(*hostPassenger, kxPassengerLeave, leave);
    ASSERT_TRUE(peers.PumpUntil([&] { return !clientPassenger->active; }, onHost, onClient));
    // The message carries a handle, not a pointer. The client looks up the number among its own
    // entities and so pays its own car, not the host's.
    EXPECT_EQ(clientPassenger->car, cabs[1]->id);
    EXPECT_GT(cabs[1]->cash, 0) << "the fare is paid on the client as well";
    EXPECT_EQ(cabs[1]->cash, cabs[0]->cash);
    // The global outlives the local peers, so it must not keep pointing at the host's node.
    // Clearing it first also means the entities are deleted with no host role set.
    game.server = nullptr;
    for (kxEntityManager* node : nodes)
    {
        DeleteAll(*node);
    }
}

// The forwarded messages as their table lays them out, written here by hand and read by their receivers as
// frames from the host.
TEST_F(TaxiMessagesTest, ForwardedFramesLaidOutByHandAreReadFieldByField)
{
    kxCar* first = MakeCar(Vec3{});
    kxCar* second = MakeCar(Vec3{500.0f, 0.0f, 0.0f});
    auto* dropoff = Add(new kxDropoff());
    dropoff->position = Vec3{0.0f, 0.0f, 9000.0f};
    kxPassenger* fare = MakePassenger(Vec3{3000.0f, 0.0f, 0.0f}, dropoff->id);
    auto* maker = Add(new kxCreatePassenger());
    maker->meshName = u"Nobody";
    auto* manager = Add(new kxTaxiManager());
    // The frame is taken by value because Handle wants writable bytes, which must last through the
    // call. The size comes from what was written, so a field left out makes the frame too short
    // instead of being filled in.
    const auto deliver = [](kxMessageHandler* receiver, const kxTypeName& message, HandBytes frame) {
        return receiver->Handle(message.Id(), frame.bytes.data(), static_cast<std::int32_t>(frame.bytes.size()),
                                kHostSender);
    };

    // New passenger id, destination.
    ASSERT_EQ(deliver(maker, kxCreatePassengerMessage, HandBytes().I32(5000).I32(dropoff->id)), 1);
    auto* made = dynamic_cast<kxPassenger*>(entities.FindEntity(5000));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->destination, dropoff->id);
    // Car id.
    deliver(fare, kxPassengerEnter, HandBytes().I32(first->id));
    EXPECT_EQ(fare->car, first->id);
    deliver(fare, kxPassengerSwitch, HandBytes().I32(second->id));
    EXPECT_EQ(fare->car, second->id);
    // Position, orientation x, y, z, w, fall time left.
    deliver(fare, kxPassengerUpdate,
            HandBytes().F32(1.0f).F32(2.0f).F32(3.0f).F32(0.0f).F32(0.6f).F32(0.0f).F32(0.8f).F32(2.5f));
    // The values are compared exactly because they should be stored as received. 0.6 and 0.8 form
    // a unit quaternion (0.36 + 0.64 = 1) and differ, so y and w swapped in reading would show.
    EXPECT_EQ(fare->boxFrame, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(fare->boxRotation.y, 0.6f);
    EXPECT_EQ(fare->boxRotation.w, 0.8f);
    EXPECT_EQ(fare->fallTimeLeft, 2.5f);
    // Reason 2, arrived: the carrying car is paid at the drop-off.
    deliver(fare, kxPassengerLeave, HandBytes().I32(2));
    EXPECT_FALSE(fare->active);
    // The payment goes to the second car because the switch came before the leave.
    EXPECT_GT(second->cash, 0);
    // Car id, position, orientation x, y, z, w.
    first->health = 0.0f;
    deliver(manager, kxTaxiRespawnMessage,
            HandBytes().I32(first->id).F32(10.0f).F32(20.0f).F32(30.0f).F32(0.0f).F32(0.0f).F32(0.6f).F32(0.8f));
    EXPECT_EQ(first->health, first->maxHealth);
    EXPECT_EQ(first->GetPosition(), (Vec3{10.0f, 20.0f, 30.0f}));
    // The car's rotation gets a small tolerance, unlike the fare's fields above. The turn is about
    // z this time, so a mix-up with y would show too.
    EXPECT_NEAR(first->GetRotation().z, 0.6f, 1e-6f);
    EXPECT_NEAR(first->GetRotation().w, 0.8f, 1e-6f);
}

// What the host sends its peers, read back at the table's offsets where a client receives it: the new
// passenger, boarding, switching, a hit's update, leaving, and a respawn.
TEST_F(TaxiMessagesTest, WhatTheHostSendsStandsAtTheTablesOffsets)
{
    LoopbackPeers peers;
    ASSERT_TRUE(peers.connected);
    GamePhysics = nullptr;
    game.networkGame = true;
    kxServerNode& host = peers.hostNode;
    host.nextId = 100;
    auto* dropoff = new kxDropoff();
    host.Add(dropoff);
    auto* maker = new kxCreatePassenger();
    maker->meshName = u"Nobody";
    maker->destination = dropoff->id;
    host.Add(maker);
    auto* cab = new kxCar(&taxi, 0, true);
    host.Add(cab);
    // Three different values, none zero, let the respawn frame at the end show a swapped or
    // shifted coordinate.
    cab->Place(Vec3{7.0f, 8.0f, 9.0f}, IdentityQuaternion, Vec3{});
    auto* other = new kxCar(&taxi, 0, true);
    host.Add(other);
    auto* cars = new TriggerProbe();
    cars->answer = {cab->id};
    host.Add(cars);
    auto* manager = new kxTaxiManager();
    host.Add(manager);
    // The client's receivers under the same handles.
    const auto probe = [&](std::int32_t handle) {
        auto* made = new FrameProbe();
        // The client holds probes in place of real nodes. As its create node is a probe, no
        // passenger is made there, which leaves the fare's handle free for a probe of its own once
        // the host has chosen it.
        peers.playerNode.AddWithId(made, handle);
        return made;
    };
    FrameProbe* makerProbe = probe(maker->id);
    FrameProbe* managerProbe = probe(manager->id);
    const auto onHost = [&] { game.server = &host; };
    const auto onClient = [&] { game.server = nullptr; };
    // This waits for the first frame with any bytes in it. The pump may leave the client's role
    // set, hence the onHost before each later send.
    const auto arrived = [&](FrameProbe* at, const kxTypeName& message) {
        return peers.PumpUntil([&] { return !at->Frame(message).empty(); }, onHost, onClient);
    };

    onHost();
    std::int32_t subject = 0;
    kxSend(maker, kxTriggerMessage, subject);
    ASSERT_EQ(maker->createdPassengers.size(), 1u);
    auto* fare = dynamic_cast<kxPassenger*>(host.FindEntity(maker->createdPassengers[0]));
    ASSERT_NE(fare, nullptr);
    ASSERT_TRUE(arrived(makerProbe, kxCreatePassengerMessage));
    std::vector<std::uint8_t> frame = makerProbe->Frame(kxCreatePassengerMessage);
    EXPECT_EQ(frame.size(), 8u);
    EXPECT_EQ(Int32At(frame, 0), fare->id) << "the new passenger";
    EXPECT_EQ(Int32At(frame, 4), dropoff->id) << "its destination";

    FrameProbe* fareProbe = probe(fare->id);
    // A hit opened the update window: the host sends where the fare lies and how long it stays down.
    fare->SetOrientation(Quaternion{0.0f, 0.6f, 0.0f, 0.8f});
    fare->SetPosition(Vec3{1.0f, 2.0f, 3.0f});
    fare->syncTimeLeft = 5.0f;
    fare->fallTimeLeft = 2.0f;
    // Taken from boxFrame after the fare is placed, and before the update that sends it, so the
    // comparison doesn't depend on how SetPosition turns its argument into the box's frame or on
    // what the update does next.
    const Vec3 lying = fare->boxFrame;
    float dt = 0.3f;
    onHost();
    kxSend(fare, kxUpdate, dt);
    ASSERT_TRUE(arrived(fareProbe, kxPassengerUpdate));
    frame = fareProbe->Frame(kxPassengerUpdate);
    EXPECT_EQ(frame.size(), 32u);
    EXPECT_EQ((Vec3{FloatAt(frame, 0), FloatAt(frame, 4), FloatAt(frame, 8)}), lying);
    EXPECT_EQ((Quaternion{FloatAt(frame, 12), FloatAt(frame, 16), FloatAt(frame, 20), FloatAt(frame, 24)}),
              (Quaternion{0.0f, 0.6f, 0.0f, 0.8f}));
    // The frame carries the 2.0 set above, not 1.7: the time as it stood before this step of 0.3
    // s. Position fills bytes 0 to 11, orientation 12 to 27 and this last field 28 to 31.
    EXPECT_EQ(FloatAt(frame, 28), 2.0f);

    fare->fallTimeLeft = 0.0f;
    onHost();
    kxPassengerCarPayload enter(kxPassengerEnter);
    enter.carId = cab->id;
    SendAndForward(*fare, kxPassengerEnter, enter);
    kxPassengerCarPayload change(kxPassengerSwitch);
    change.carId = other->id;
    SendAndForward(*fare, kxPassengerSwitch, change);
    // The car runs dry far from any other: the fare gives up (reason 1).
    other->fuel = 0.0f;
    other->Place(Vec3{5000.0f, 0.0f, 0.0f}, IdentityQuaternion, Vec3{});
    fare->UpdateBehaviour(0.05f);
    ASSERT_TRUE(arrived(fareProbe, kxPassengerLeave));
    // Only the leave was waited for. The other two were sent before it, so their frames are
    // expected to be here already; a missing one would read as size 0 and fail.
    for (const auto& [message, value] : {std::pair{&kxPassengerEnter, cab->id}, std::pair{&kxPassengerSwitch, other->id},
                                         std::pair{&kxPassengerLeave, 1}})
    {
        frame = fareProbe->Frame(*message);
        EXPECT_EQ(frame.size(), 4u) << WideToAnsi(message->name);
        EXPECT_EQ(Int32At(frame, 0), value) << WideToAnsi(message->name);
    }

    // A network car wrecked for more than 5 s: the host puts it back.
    manager->watchedNodes = {cars->id};
    cab->health = 0.0f;
    cab->deadTime = 6.0f;
    // Copied before the update, which respawns the car and may move it.
    const Vec3 wreck = cab->GetPosition();
    onHost();
    kxSend(manager, kxUpdate, dt);
    ASSERT_TRUE(arrived(managerProbe, kxTaxiRespawnMessage));
    frame = managerProbe->Frame(kxTaxiRespawnMessage);
    EXPECT_EQ(frame.size(), 32u);
    EXPECT_EQ(Int32At(frame, 0), cab->id);
    EXPECT_EQ((Vec3{FloatAt(frame, 4), FloatAt(frame, 8), FloatAt(frame, 12)}), wreck) << "no road graph: where it is";
    EXPECT_EQ((Quaternion{FloatAt(frame, 16), FloatAt(frame, 20), FloatAt(frame, 24), FloatAt(frame, 28)}),
              IdentityQuaternion);

    game.server = nullptr;
    DeleteAll(host);
    DeleteAll(peers.playerNode);
}

} // namespace
