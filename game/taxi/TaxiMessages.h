#pragma once
// The taxi mode's messages and the passenger's event records. The mode's nodes and entities never call each
// other: a passenger, its drop-off, the create-passenger node and the manager talk through these messages.
// Six of them change what every machine sees (a passenger made, boarding, switching cars, leaving, moving
// after a hit, a taxi respawned): the sender handles each itself and, on the host, sends it on to every
// peer addressed to its own handle, which is the same on every machine. The others stay in one process.
//
// kxGiveCash, kxGetCash and kxPassengerDamage are declared with the car, which answers the first two and
// sends the third.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"
#include "game/mission/core/Trigger.h"
#include "game/vehicles/car/Car.h"

class kxCar;
class kxEntityManager;
class kxMessageHandler;

// int32 passenger; the drop-off fills the two lists with its delivery and failure links. The lists live in
// the sender, so the message never leaves the process.
extern const kxTypeName kxAddPassenger;
// int32 passenger.
extern const kxTypeName kxDelPassenger;
// uint8 answer: show the drop-off for this passenger.
extern const kxTypeName kxPassengerData;
// kxPassengerAIDataPayload.
extern const kxTypeName kxPassengerAIData;
// Forwarded: int32 new passenger handle, int32 destination.
extern const kxTypeName kxCreatePassengerMessage;
// Forwarded: position, orientation, fall time left.
extern const kxTypeName kxPassengerUpdate;
// Forwarded: int32 car.
extern const kxTypeName kxPassengerEnter;
extern const kxTypeName kxPassengerSwitch;
// Forwarded: int32 reason (kxPassengerLeavePayload).
extern const kxTypeName kxPassengerLeave;
// Forwarded: int32 car, position, orientation.
extern const kxTypeName kxTaxiRespawnMessage;

// Each payload's constructor records its message's name for the logs.
struct kxGiveCashPayload
{
    kxGiveCashPayload();

    float amount = 0.0f;
    std::int32_t carId = 0;
};
static_assert(sizeof(kxGiveCashPayload) == 8);

struct kxGetCashPayload
{
    kxGetCashPayload();

    float cash = 0.0f;
};

struct kxAddPassengerPayload
{
    kxAddPassengerPayload();

    std::int32_t passengerId = 0;
    std::vector<std::int32_t> deliveryLinks;
    std::vector<std::int32_t> failureLinks;
};

struct kxDelPassengerPayload
{
    kxDelPassengerPayload();

    std::int32_t passengerId = 0;
};

struct kxPassengerDataPayload
{
    kxPassengerDataPayload();

    std::uint8_t answer = 0;
};

struct kxPassengerAIDataPayload
{
    kxPassengerAIDataPayload();

    // In: the asking car.
    std::int32_t carId = 0;
    // Out: where the asking car should go.
    Vec3 target;
    std::uint8_t carriedByLocalPlayer = 0;
    std::uint8_t finished = 0;
};
static_assert(sizeof(kxPassengerAIDataPayload) == 20);

struct kxCreatePassengerPayload
{
    kxCreatePassengerPayload();

    std::int32_t passengerId = 0;
    std::int32_t destination = 0;
};
static_assert(sizeof(kxCreatePassengerPayload) == 8);

struct kxPassengerUpdatePayload
{
    kxPassengerUpdatePayload();

    Vec3 position;
    Quaternion orientation = IdentityQuaternion;
    float fallTimeLeft = 0.0f;
};
static_assert(sizeof(kxPassengerUpdatePayload) == 32);

// kxPassengerEnter and kxPassengerSwitch.
struct kxPassengerCarPayload
{
    explicit kxPassengerCarPayload(const kxTypeName& message);

    std::int32_t carId = 0;
};

struct kxPassengerLeavePayload
{
    enum Reason : std::int32_t
    {
        kOutOfTime = 0,
        kGaveUp = 1,
        kArrived = 2,
    };

    kxPassengerLeavePayload();

    std::int32_t reason = 0;
};

struct kxTaxiRespawnPayload
{
    kxTaxiRespawnPayload();

    std::int32_t carId = 0;
    Vec3 position;
    Quaternion orientation = IdentityQuaternion;
};
static_assert(sizeof(kxTaxiRespawnPayload) == 32);

// The twelve passenger events, in the order of the records.
enum kxPassengerEventKind : std::int32_t
{
    kEventStart = 0,
    kEventPlayerPickup = 1,
    kEventEnemyPickup = 2,
    kEventLosePassenger = 3,
    kEventWinPassenger = 4,
    kEventPlayerDeliverGood = 5,
    kEventPlayerDeliverAverage = 6,
    kEventPlayerDeliverBad = 7,
    kEventEnemyDeliver = 8,
    kEventFailedPlayer = 9,
    kEventFailedEnemy = 10,
    kEventFailedMad = 11,
    kPassengerEventCount = 12,
};

// The kinds' names as the editor lists them, and their default voice patterns.
extern const char16_t* const kPassengerEventNames[kPassengerEventCount];
extern const char16_t* const kPassengerEventSounds[kPassengerEventCount];
// Event kind k shows caption text kFirstEventCaption + k and says one of the lines kFirstEventMessage +
// 10 k to kFirstEventMessage + 10 k + 9.
constexpr std::int32_t kFirstEventCaption = 99100;
constexpr std::int32_t kFirstEventMessage = 90000;

// What a passenger does when one of its events happens: a caption, a line, a voice and the taxi-event nodes
// to trigger. -1 is no caption or no line; an empty pattern is silent.
struct PassengerEventRecord
{
    std::int32_t captionId = -1;
    std::int32_t messageId = -1;
    std::u16string soundPattern;
    // Not stored: filled for each passenger from the creating node's links.
    std::vector<std::int32_t> eventNodes;
};

// The twelve records as a stored object of the mission dump. The create-passenger node owns one and copies
// it into every passenger it makes. Stored: per record its line and its voice pattern; files of data version
// 35 and below hold no "Start" record.
class kxPassengerEvents : public kxEntity
{
    KX_DECLARE_TYPE(kxPassengerEvents)
    KX_DECLARE_HANDLERS(kxPassengerEvents, kxEntity, kxOn<kxSerializeLoad, &kxPassengerEvents::Load>,
                        kxOn<kxSerializeSave, &kxPassengerEvents::Save>)

public:
    // The first data version whose files hold the "Start" record.
    static constexpr std::int32_t kStartRecordVersion = 36;

    kxPassengerEvents() = default;

    void Save(kxDumpWriter* writer);
    void Load(kxDumpReader* reader);

    std::array<PassengerEventRecord, kPassengerEventCount> records;
};

// The car registered under the handle; null for anything else.
kxCar* FindCar(kxEntityManager* manager, std::int32_t handle);

// The network roles the mode asks about: a game over the network (the host included); this machine hosts;
// the decisions of the game are taken here (a single machine or the host).
bool IsTaxiNetworkGame();
bool IsTaxiHost();
bool IsTaxiAuthority();

// On the host, sends the message to every peer addressed to `target`; nothing elsewhere.
void ForwardToPeers(std::int32_t target, const kxTypeName& message, const void* payload, std::int32_t size);
// Delivers a forwarded message to its sender and, on the host, to every peer under the sender's handle.
template <typename Payload>
void SendAndForward(kxMessageHandler& sender, const kxTypeName& message, Payload& payload)
{
    const std::int32_t target = sender.id;
    kxSend(&sender, message, payload);
    ForwardToPeers(target, message, &payload, static_cast<std::int32_t>(sizeof(Payload)));
}

// A forwarded message's bytes as its payload: false, with a log line naming the receiver, when fewer than
// the payload's size arrived.
bool FrameFits(const kxMessageHandler& receiver, const void* payload, std::int32_t size, std::size_t expected);
template <typename Payload>
bool ReadFrame(const kxMessageHandler& receiver, const void* payload, std::int32_t size, Payload& out)
{
    if (!FrameFits(receiver, payload, size, sizeof(Payload)))
    {
        return false;
    }
    std::memcpy(static_cast<void*>(&out), payload, sizeof(Payload));
    return true;
}
