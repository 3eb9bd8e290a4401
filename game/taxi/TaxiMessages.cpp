/*
 * Defines the taxi game's message names, the payload constructors that record those names, and the
 * helpers that the taxi nodes use to find cars, learn their network role and pass messages on.
 * Sending goes through the mission game's server node, and a received frame is measured before it
 * is used. The passenger event tables and the saved event records are all indexed by event kind,
 * so their order must agree.
 */
#include "game/taxi/TaxiMessages.h"

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/net/NetNode.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "game/vehicles/car/Car.h"

const kxTypeName kxAddPassenger("kxAddPassenger");
const kxTypeName kxDelPassenger("kxDelPassenger");
const kxTypeName kxPassengerData("kxPassengerData");
const kxTypeName kxPassengerAIData("kxPassengerAIData");
const kxTypeName kxCreatePassengerMessage("kxCreatePassengerMessage");
const kxTypeName kxPassengerUpdate("kxPassengerUpdate");
const kxTypeName kxPassengerEnter("kxPassengerEnter");
const kxTypeName kxPassengerSwitch("kxPassengerSwitch");
const kxTypeName kxPassengerLeave("kxPassengerLeave");
const kxTypeName kxTaxiRespawnMessage("kxTaxiRespawnMessage");

// Entry for entry in step with the sound table below. The size is fixed by the count, so a kind
// added there without a text here would leave a null pointer at the end.
const char16_t* const kPassengerEventNames[kPassengerEventCount] = {
    u"Start",       u"PlayerPickup",         u"EnemyPickup",       u"LosePassenger",
    u"WinPassenger", u"PlayerDeliver Good",  u"PlayerDeliver Average", u"PlayerDeliver Bad",
    u"EnemyDeliver", u"FailedPlayer",        u"FailedEnemy",       u"FailedMad",
};

// The three delivery sounds are numbered by grade: Good at index 5 uses 0, Average at 6 uses 1 and
// Bad at 7 uses 2.
const char16_t* const kPassengerEventSounds[kPassengerEventCount] = {
    u"Passenger_Start*.WAV",         u"Passenger_PlayerPickup*.WAV",   u"Passenger_EnemyPickup*.WAV",
    u"Passenger_LosePassenger*.WAV", u"Passenger_WinPassenger*.WAV",   u"Passenger_PlayerDeliver0*.WAV",
    u"Passenger_PlayerDeliver1*.WAV", u"Passenger_PlayerDeliver2*.WAV", u"Passenger_EnemyDeliver*.WAV",
    u"Passenger_FailedPlayer*.WAV",  u"Passenger_FailedEnemy*.WAV",    u"Passenger_FailedMad*.WAV",
};

kxGiveCashPayload::kxGiveCashPayload()
{
    KX_RECORD_ID_NAME(kxGiveCash);
}

kxGetCashPayload::kxGetCashPayload()
{
    KX_RECORD_ID_NAME(kxGetCash);
}

kxAddPassengerPayload::kxAddPassengerPayload()
{
    KX_RECORD_ID_NAME(kxAddPassenger);
}

kxDelPassengerPayload::kxDelPassengerPayload()
{
    KX_RECORD_ID_NAME(kxDelPassenger);
}

kxPassengerDataPayload::kxPassengerDataPayload()
{
    KX_RECORD_ID_NAME(kxPassengerData);
}

kxPassengerAIDataPayload::kxPassengerAIDataPayload()
{
    KX_RECORD_ID_NAME(kxPassengerAIData);
}

kxCreatePassengerPayload::kxCreatePassengerPayload()
{
    KX_RECORD_ID_NAME(kxCreatePassengerMessage);
}

kxPassengerUpdatePayload::kxPassengerUpdatePayload()
{
    KX_RECORD_ID_NAME(kxPassengerUpdate);
}

kxPassengerCarPayload::kxPassengerCarPayload(const kxTypeName& message)
{
    // Several messages share this payload, so the name comes from the argument instead of being
    // fixed as in the other constructors.
    RecordIdName(static_cast<std::int32_t>(message.id), message.name);
}

kxPassengerLeavePayload::kxPassengerLeavePayload()
{
    KX_RECORD_ID_NAME(kxPassengerLeave);
}

kxTaxiRespawnPayload::kxTaxiRespawnPayload()
{
    KX_RECORD_ID_NAME(kxTaxiRespawnMessage);
}

void kxPassengerEvents::Save(kxDumpWriter* writer)
{
    for (const PassengerEventRecord& record : records)
    {
        writer->WriteInt32(record.messageId);
        writer->WriteString(record.soundPattern);
    }
}

void kxPassengerEvents::Load(kxDumpReader* reader)
{
    // Data older than kStartRecordVersion has no record for the first kind, Start. Reading then
    // begins at index 1, and record 0 keeps the values it had.
    const std::size_t first = reader->version >= kStartRecordVersion ? 0 : 1;
    // Stops at the first failed read, so the later records are not filled from a broken stream.
    for (std::size_t kind = first; kind < records.size() && !reader->Failed(); ++kind)
    {
        records[kind].messageId = reader->ReadInt32();
        reader->ReadString(records[kind].soundPattern);
    }
}

kxCar* FindCar(kxEntityManager* manager, std::int32_t handle)
{
    // Null covers both an unknown handle and an entity that is not a car, so callers need one
    // test.
    return dynamic_cast<kxCar*>(kxEntityManager::FindEntity(manager, handle));
}

bool IsTaxiNetworkGame()
{
    return MissionGame != nullptr && MissionGame->IsNetworkGame();
}

bool IsTaxiHost()
{
    // The host is recognised by owning a server node; ForwardToPeers relies on the same node.
    return MissionGame != nullptr && MissionGame->ServerNode() != nullptr;
}

bool IsTaxiAuthority()
{
    return MayFireLinks();
}

void ForwardToPeers(std::int32_t target, const kxTypeName& message, const void* payload, std::int32_t size)
{
    // Without a server node nothing is sent, so callers need not check their role first.
    if (kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr)
    {
        server->Send(target, static_cast<std::int32_t>(message.Id()), payload, size, 0);
    }
}

bool FrameFits(const kxMessageHandler& receiver, const void* payload, std::int32_t size, std::size_t expected)
{
    // The sign is tested before the cast, as -1 would turn into a huge unsigned size and pass. A
    // longer frame is accepted: with 16 expected, 20 passes and 12 is dropped.
    if (payload != nullptr && size >= 0 && static_cast<std::size_t>(size) >= expected)
    {
        return true;
    }
    std::u16string name;
    LogWarning(gLog, "%s %d: a message of %d bytes, %d expected; dropped", receiver.GetTypeName(name).c_str(),
               receiver.id, size, static_cast<int>(expected));
    return false;
}
