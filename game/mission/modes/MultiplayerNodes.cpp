/*
 * Runs the nodes of a multiplayer match: one sends score actions, one creates and revives a team's
 * cars, and one watches and draws the scores. A triggered car node chooses spawn points and
 * handles for all players, sends them to the peers and then builds the cars; a peer that gets the
 * message builds its cars by the same path from its own copy of the parameter node. Actions change
 * the team score, which the menu compares with its limit to end the round. Entities are kept as
 * handles and looked up at each use, since they may be gone.
 */
#include "game/mission/modes/MultiplayerNodes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/NetNode.h"
#include "engine/render/Font.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameEntities.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarBoost.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/cartypes/EntityCamera.h"
#include "game/vehicles/drivers/HumanDriver.h"
#include "game/vehicles/drivers/Player.h"
#include "platform/core/Rand.h"

const kxTypeName kxMPCreateCarMessage("kxMPCreateCarMessage");

namespace
{

// The scale from the editor's speed to the car's units, against the car's forward axis (-z).
constexpr float kMultiplayerSpeedScale = -0.36f;
constexpr std::int32_t kMiniMapPass = 30;
constexpr std::int32_t kTextAnchor = 9;
constexpr std::int32_t kLineStep = 30;

// A handle without an entity, 0 included, gives the world's origin without rotation.
kxOrientationPayload PlacementOf(kxEntityManager* manager, std::int32_t spawnPoint)
{
    kxOrientationPayload placement;
    placement.position = ZeroVector;
    placement.rotation = IdentityQuaternion;
    if (kxMessageHandler* point = kxEntityManager::FindEntity(manager, spawnPoint))
    {
        kxSend(point, kxOrientation, placement);
    }
    return placement;
}

// The size must not be zero, as the remainder would be undefined; the callers test for an empty
// list first. A draw of 17 with size 5 gives index 2.
std::int32_t RandomIndex(std::size_t size)
{
    return static_cast<std::int32_t>(static_cast<std::size_t>(platform::Rand()) % size);
}

std::vector<kxCar*> CarsOf(kxEntityManager* manager, std::int32_t node)
{
    kxTriggerTargets targets;
    SendGetTriggerTarget(manager, node, targets);
    std::vector<kxCar*> cars;
    for (const std::int32_t handle : targets)
    {
        // The cast drops handles that are gone as well as targets that are not cars.
        if (auto* car = dynamic_cast<kxCar*>(kxEntityManager::FindEntity(manager, handle)))
        {
            cars.push_back(car);
        }
    }
    return cars;
}

} // namespace

// ---- kxMPAction ----

void kxMPAction::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(targetSources);
    writer->WriteObject(parameterSource);
    writer->WriteInt32(action);
    writer->WriteInt32(value);
    kxTrigger::Save(writer);
}

void kxMPAction::Load(kxDumpReader* reader)
{
    ReadReferenceList(*reader, kListVersion, targetSources);
    reader->ReadObject(parameterSource);
    action = reader->ReadInt32();
    value = reader->ReadInt32();
    kxTrigger::Load(reader);
}

// Each receiver is tried as an entity that takes the action itself; one that does not handle it is
// asked for its targets, and these get the action instead. So a link can name a car node directly
// or a node that merely points at entities.
void kxMPAction::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0)
    {
        return;
    }
    kxTriggerTargets parameter;
    if (parameterSource != 0)
    {
        SendGetTriggerTarget(owner, parameterSource, parameter);
    }
    kxMPActionPayload message;
    message.action = action;
    message.amount = value;
    // The last target of the parameter node counts; 0 says that there is none.
    message.entityId = parameter.empty() ? 0 : parameter.back();
    kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr;
    // Repeats an action to the peers under the same handle, which works because an entity has one
    // handle on all machines. Without a server node nothing is sent.
    const auto mirror = [&](std::int32_t handle) {
        if (server != nullptr)
        {
            KX_RECORD_ID_NAME(kxMPActionMessage);
            server->Send(handle, kxMPActionMessage.Id(), &message, static_cast<std::int32_t>(sizeof message), 0);
        }
    };
    // A copy, so that receivers which change this node's list do not disturb the loop. Without a
    // list the subject is the one receiver.
    const std::vector<std::int32_t> receivers = targetSources.empty() ? std::vector<std::int32_t>{*subject}
                                                                      : targetSources;
    for (const std::int32_t receiver : receivers)
    {
        kxMessageHandler* entity = kxEntityManager::FindEntity(owner, receiver);
        // Receivers get a copy they may alter; the message itself stays as it was for the peers
        // and for the next receiver.
        kxMPActionPayload copy = message;
        if (entity != nullptr && kxSend(entity, kxMPActionMessage, copy) != 0)
        {
            mirror(receiver);
            continue;
        }
        kxTriggerTargets targets;
        SendGetTriggerTarget(owner, receiver, targets);
        for (const std::int32_t handle : targets)
        {
            // Sent before the local lookup, so the peers hear of the action even if the handle has
            // no entity here.
            mirror(handle);
            if (kxMessageHandler* target = kxEntityManager::FindEntity(owner, handle))
            {
                copy = message;
                kxSend(target, kxMPActionMessage, copy);
            }
        }
    }
    FireOwnLinks(false);
}

// ---- kxMPCreateCar ----

bool kxMPCreateCar::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                       std::int32_t sender)
{
    // The two messages are declared as the host's alone, with the payload's size as both size
    // bounds; whatever is not admitted here is left to the base rule.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxMPCreateCarMessage, kxPeerFrom::Host, sizeof(kxMPCreateCarPayload), sizeof(kxMPCreateCarPayload)},
        {&kxMPActionMessage, kxPeerFrom::Host, sizeof(kxMPActionPayload), sizeof(kxMPActionPayload)},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

void kxMPCreateCar::Save(kxDumpWriter* writer)
{
    // The five floats have no names in the file, so their order here and in Load is what tells
    // them apart.
    for (const float v : {velocity.x, velocity.y, velocity.z, health, maxHealth})
    {
        writer->WriteFloat(v);
    }
    writer->WriteByte(hornOn);
    writer->WriteByte(lightsOn);
    writer->WriteString(driverModel);
    writer->WriteFloat(priority);
    writer->WriteByte(randomLocations);
    writer->WriteObjectList(spawnPoints);
    kxTrigger::Save(writer);
}

void kxMPCreateCar::Load(kxDumpReader* reader)
{
    for (float* v : {&velocity.x, &velocity.y, &velocity.z, &health, &maxHealth})
    {
        *v = reader->ReadFloat();
    }
    hornOn = reader->ReadByte();
    lightsOn = reader->ReadByte();
    reader->ReadString(driverModel);
    priority = reader->ReadFloat();
    randomLocations = reader->ReadByte();
    reader->ReadObjectList(spawnPoints);
    kxTrigger::Load(reader);
}

// Returns null, with a warning, unless the subject is a usable parameter node. The callers index
// the message's per-player arrays by player without a test of their own, so the limit on the
// player count has to hold before they start.
kxScriptMPCarParameter* kxMPCreateCar::MatchParameter(std::int32_t subject) const
{
    auto* parameter = dynamic_cast<kxScriptMPCarParameter*>(kxEntityManager::FindEntity(owner, subject));
    if (parameter == nullptr)
    {
        // The scope ascribes the warning to the mission file, as the subject comes from the
        // script.
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxMPCreateCar: node %d: subject %d is no match parameter", id, subject);
        return nullptr;
    }
    if (parameter->players.size() > static_cast<std::size_t>(kMaxMatchPlayers))
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxMPCreateCar: node %d: %d players, a match holds at most %d", id,
                   static_cast<int>(parameter->players.size()), kMaxMatchPlayers);
        return nullptr;
    }
    return parameter;
}

// Makes one car under a handle chosen by the caller, or returns null if the type index is out of
// range, which includes a negative one.
kxCar* kxMPCreateCar::BuildCar(std::int32_t typeIndex, std::int32_t skin, std::int32_t spawnPoint,
                               std::int32_t handle)
{
    if (GameEntities == nullptr || typeIndex < 0 || typeIndex >= static_cast<std::int32_t>(CarTypes.size()))
    {
        const kxLogSourceScope source(MissionFileSource());
        LogWarning(gLog, "kxMPCreateCar: node %d finds no car type", id);
        return nullptr;
    }
    const kxOrientationPayload placement = PlacementOf(owner, spawnPoint);
    Matrix4 turn = IdentityMatrix;
    turn.SetRotation(placement.rotation);
    auto* car = new kxCar(CarTypes[static_cast<std::size_t>(typeIndex)].get(), skin);
    // The editor's velocity is relative to the spawn point, so it is turned with it before
    // scaling. At an unturned point, (0, 0, 100) becomes (0, 0, -36).
    car->Spawn(placement.position, placement.rotation, velocity.TransformNormal(turn) * kMultiplayerSpeedScale, handle);
    car->health = health;
    car->maxHealth = maxHealth;
    DressCar(*car, priority, hornOn, lightsOn, driverModel);
    // This list is what GetTargets answers from and what OnUpdate goes through to revive wrecks.
    createdCars.push_back(car->id);
    return car;
}

// Gives the car its player. Another machine's player gets a bare slot and driver, while the local
// one goes through MakeLocalPlayer.
void kxMPCreateCar::SetUpDriver(kxCar& car, std::int32_t playerId)
{
    if (owner == nullptr)
    {
        return;
    }
    const std::int32_t localId = MissionGame != nullptr ? MissionGame->LocalPlayerId() : 0;
    // Zero marks a car driven on this machine. With local id 3, player 3 gives 0 and player 7
    // gives 7.
    car.ownerPeer = playerId == localId ? 0 : playerId;
    if (playerId != localId)
    {
        auto* slot = new kxPlayer();
        // The slot and the driver are registered before they are linked, and the slot has its car
        // before the driver takes it.
        owner->Add(slot);
        slot->SetCar(car.id);
        auto* driver = new kxDriver();
        owner->Add(driver);
        driver->SetPlayer(slot);
        return;
    }
    MakeLocalPlayer(*owner, car.id, 0, true);
}

// Shared by the triggered machine and its peers. Player i of the parameter belongs to entry i of
// the message's arrays, so both sides need the same players in the same order.
void kxMPCreateCar::BuildCars(const kxScriptMPCarParameter& parameter, kxMPCreateCarPayload& message,
                              bool fromHost)
{
    teamName = parameter.teamName;
    for (std::size_t i = 0; i < parameter.players.size(); ++i)
    {
        const kxMPPlayerRecord& record = parameter.players[i];
        // Looked up by name on each machine, so no type index has to travel in the message.
        const std::int32_t typeIndex = FindCarType(record.carType, true);
        kxCar* car = BuildCar(typeIndex, fromHost ? 0 : record.skin, message.spawnPoints[i], message.cars[i]);
        if (car == nullptr)
        {
            // A player whose car type is unknown goes without a car; the others keep their index
            // and with it their own handle and spawn point.
            continue;
        }
        car->racerName = record.playerName;
        SetUpDriver(*car, record.playerId);
        LogMessage(gLog, "kxMPCreateCar: node %d: car %d for player %d", id, car->id, record.playerId);
    }
}

void kxMPCreateCar::OnTrigger(const std::int32_t* subject)
{
    if (enabled == 0 || owner == nullptr)
    {
        return;
    }
    // The creation check below counts three entities for each player, so four players ask for 12,
    // and a refusal creates none and sends nothing.
    kxScriptMPCarParameter* parameter = MatchParameter(*subject);
    // A car, a player slot and a driver for each player.
    if (parameter == nullptr ||
        !kxNestedDelivery::MayCreate(*this, 3 * static_cast<int>(parameter->players.size())))
    {
        return;
    }
    // Every choice is made first, so that the peers hear of the cars before the cars' own first messages.
    kxMPCreateCarPayload message;
    message.subject = *subject;
    // Points are taken out as they are used, so none comes up twice until all have had a turn.
    // With points 11 and 12, three players and no random choice, the result is 11, 12 and, after
    // the refill, 11 again.
    std::vector<std::int32_t> pool = spawnPoints;
    for (std::size_t i = 0; i < parameter->players.size(); ++i)
    {
        // Stays 0 when the node has no spawn points, which PlacementOf turns into the world's
        // origin.
        std::int32_t point = 0;
        if (!pool.empty())
        {
            const std::int32_t index = randomLocations != 0 ? RandomIndex(pool.size()) : 0;
            point = pool[static_cast<std::size_t>(index)];
            pool.erase(pool.begin() + index);
            if (pool.empty())
            {
                pool = spawnPoints;
            }
        }
        message.spawnPoints[i] = point;
        // Reserves the handle now, so that the peers can register the car under the same one and
        // later messages reach it.
        message.cars[i] = owner->NewId();
    }
    if (kxServerNode* server = MissionGame != nullptr ? MissionGame->ServerNode() : nullptr)
    {
        KX_RECORD_ID_NAME(kxMPCreateCarMessage);
        server->Send(id, kxMPCreateCarMessage.Id(), &message, static_cast<std::int32_t>(sizeof message), 0);
    }
    BuildCars(*parameter, message, false);
    FireOwnLinks(false);
}

// Builds the host's cars on a peer. The enabled flag is not tested and no links are fired here;
// both belong to OnTrigger.
void kxMPCreateCar::OnMPCreateCarMessage(void* payload, std::int32_t size, std::int32_t)
{
    kxMPCreateCarPayload message;
    // A longer message passes this test, but only the payload's own length is read from it.
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof message))
    {
        LogWarning(gLog, "kxMPCreateCar: node %d: a create-car message of %d bytes dropped", id, size);
        return;
    }
    // Copied out because the raw bytes need not be aligned for the struct.
    std::memcpy(&message, payload, sizeof message);
    // Only the handle of the parameter node travels, so the player list is this machine's own.
    kxScriptMPCarParameter* parameter = MatchParameter(message.subject);
    if (parameter == nullptr || owner == nullptr)
    {
        return;
    }
    // A handle in use (or none) would register a second entity under it, or take another's place.
    for (std::size_t i = 0; i < parameter->players.size(); ++i)
    {
        const std::int32_t handle = message.cars[i];
        // All handles are checked before the first car is built, so the message is taken whole or
        // not at all.
        if (handle <= 0 || owner->FindEntity(handle) != nullptr)
        {
            LogWarning(gLog, "kxMPCreateCar: node %d: car handle %d is taken; the message is dropped", id, handle);
            return;
        }
        // The lookup above cannot find a repeat inside the message, since none of its cars is
        // registered yet. Handles 40, 41, 40 are dropped at the third.
        for (std::size_t j = 0; j < i; ++j)
        {
            if (message.cars[j] == handle)
            {
                LogWarning(gLog, "kxMPCreateCar: node %d: car handle %d twice; the message is dropped", id, handle);
                return;
            }
        }
    }
    // What this machine adds for the cars (player slots, drivers) is numbered after the host's handles, as
    // on the host: a slot must never take the handle a later car of the message is registered under.
    std::int32_t last = 0;
    for (std::size_t i = 0; i < parameter->players.size(); ++i)
    {
        last = std::max(last, message.cars[i]);
    }
    // At the largest int32 the addition below would overflow, so the counter then stays as it is.
    if (last < std::numeric_limits<std::int32_t>::max())
    {
        // Never lowers the counter. With handles 50, 51 and 52 and a counter of 45, the next new
        // entity gets 53; a counter already at 60 stays.
        owner->nextId = std::max(owner->nextId, last + 1);
    }
    BuildCars(*parameter, message, true);
}

void kxMPCreateCar::GetTargets(kxTriggerTargets* targets)
{
    AnswerCreated(owner, createdCars, *targets);
}

// Action 0 adds to the team score and action 1 subtracts; other values are ignored.
void kxMPCreateCar::OnMPAction(const kxMPActionPayload* payload)
{
    // Worked out unsigned, where passing the range wraps round; with signed numbers it would be
    // undefined. 2147483647 plus 1 becomes -2147483648.
    const auto score = static_cast<std::uint32_t>(teamScore);
    const auto amount = static_cast<std::uint32_t>(payload->amount);
    if (payload->action == 0)
    {
        teamScore = static_cast<std::int32_t>(score + amount);
    }
    else if (payload->action == 1)
    {
        teamScore = static_cast<std::int32_t>(score - amount);
    }
}

// Brings back each created car that has been dead longer than the respawn delay, resetting the
// same car so that its handle, player and cash stay.
void kxMPCreateCar::OnUpdate(const float*)
{
    for (std::size_t i = 0; i < createdCars.size(); ++i)
    {
        auto* car = dynamic_cast<kxCar*>(kxEntityManager::FindEntity(owner, createdCars[i]));
        // Handles of cars that are gone stay in the list and are passed over, which keeps the
        // index of the other cars steady for the choice below. The negated comparison also makes a
        // NaN time count as not yet due.
        if (car == nullptr || car->health != 0.0f || !(car->deadTime > kRespawnDelay))
        {
            continue;
        }
        // Without spawn points the car comes back where it was wrecked.
        kxOrientationPayload placement;
        placement.position = car->GetPosition();
        placement.rotation = car->GetRotation();
        if (!spawnPoints.empty())
        {
            // In fixed order car i returns to point i modulo the number of points: with three
            // points, the car at index 4 takes point 1.
            const std::size_t index = randomLocations != 0 ? static_cast<std::size_t>(RandomIndex(spawnPoints.size()))
                                                           : i % spawnPoints.size();
            placement = PlacementOf(owner, spawnPoints[index]);
        }
        // Leaving zero health is also what keeps the next update from reviving the car again, as
        // the dead time is not reset here.
        car->health = car->maxHealth;
        car->wrecked = 0;
        car->damageCounter = 0.0f;
        car->fuelUsed = 0.0f;
        car->fuel = car->fuelCapacity;
        if (car->boost != nullptr)
        {
            car->boost->amount = 1.0f;
        }
        car->inWater = 0;
        // Placed with zero velocity, so the car does not carry on with the motion of the wreck.
        car->Place(placement.position, placement.rotation, ZeroVector);
        if (kxDriver* driver = car->GetDriver())
        {
            driver->Enable();
        }
    }
}

// ---- kxMPScoreMenu ----

bool kxMPScoreMenu::AcceptsPeerMessage(kxMessageHandler* receiver, std::int32_t messageId, std::int32_t size,
                                       std::int32_t sender)
{
    // The menu declares just the action message, which is how the host's end of the round gets in.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxMPActionMessage, kxPeerFrom::Host, sizeof(kxMPActionPayload), sizeof(kxMPActionPayload)},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender) ||
           kxTrigger::AcceptsPeerMessage(receiver, messageId, size, sender);
}

void kxMPScoreMenu::Save(kxDumpWriter* writer)
{
    writer->WriteObjectList(teams);
    kxTrigger::Save(writer);
}

void kxMPScoreMenu::Load(kxDumpReader* reader)
{
    reader->ReadObjectList(teams);
    kxTrigger::Load(reader);
}

// Reached from a score at the limit or from an action message. Calling it again restarts the
// delay.
void kxMPScoreMenu::EndRound()
{
    roundOver = 1;
    endTimer = kEndDelay;
    LogMessage(gLog, "kxMPScoreMenu: the match is over");
}

void kxMPScoreMenu::OnMPAction(const kxMPActionPayload*)
{
    // Whatever the action or amount, its arrival ends the round; the payload is not read.
    EndRound();
}

void kxMPScoreMenu::OnUpdate(const float* dt)
{
    if (roundOver != 0)
    {
        // Taken before the subtraction, so the end is acted on in the one update that crosses
        // zero. With 0.01 left and a step of 0.016 the timer becomes -0.006 and the branch runs;
        // in the next update it is already negative and does not.
        const bool running = endTimer >= 0.0f;
        endTimer -= *dt;
        if (running && endTimer < 0.0f && MissionGame != nullptr)
        {
            // A host's player goes where the host goes: the host's end of the match comes over the network,
            // and a host gone or silent ends the match in the session. Not its own clock: a stall of the
            // host's puts the host's end after it.
            if (MayFireLinks())
            {
                MissionGame->ShowMainMenu();
            }
            else
            {
                // The host's end of the match is what this machine waits on: the line counts against the host.
                const kxLogSourceScope source(kxLogSource::Host());
                LogMessage(gLog, "kxMPScoreMenu: the table's time is over; this machine waits for its host");
            }
        }
        // Once the round is over the scores are no longer compared, so the delay is not started
        // anew by a score still at the limit.
        return;
    }
    // A limit of 0 means that no score ends the match.
    if (scoreLimit == 0)
    {
        return;
    }
    for (const std::int32_t team : teams)
    {
        auto* side = dynamic_cast<kxMPCreateCar*>(kxEntityManager::FindEntity(owner, team));
        if (side == nullptr)
        {
            continue;
        }
        // Either the team's score or the cash of a single car is enough; cash is not added up.
        // With a limit of 10, a team score of 9 and one car with 10 end the round.
        bool reached = side->teamScore >= scoreLimit;
        for (const kxCar* car : CarsOf(owner, team))
        {
            reached = reached || car->cash >= scoreLimit;
        }
        if (reached)
        {
            EndRound();
            // The first side at the limit settles it, so later teams are not looked at.
            return;
        }
    }
}

// Draws the score table while Tab is held, and without the key once the round is over.
void kxMPScoreMenu::OnRender(const kxRenderPayload* payload)
{
    kxSpriteRenderer* overlay = gEngine != nullptr ? gEngine->overlay.get() : nullptr;
    kxFont* font = MissionGame != nullptr ? MissionGame->HudFont(12) : nullptr;
    if (payload->passIndex != kMiniMapPass || overlay == nullptr || font == nullptr)
    {
        return;
    }
    // The engine needs no null test here, because the overlay found above came from it.
    const bool tabHeld = gEngine->input != nullptr && gEngine->input->IsDown(kxKey::Tab);
    if (!tabHeld && roundOver == 0)
    {
        return;
    }
    // The positions below are for an 800 by 600 screen whatever the real size. The overlay is
    // shared, so the resolution must be reset before this method returns.
    overlay->SetVirtualResolution(800, 600);
    const auto text = [&](const std::u16string& line, float x, float y) {
        overlay->DrawStringAnchored(line, font, Vec2{x, y}, kTextAnchor, kWhite, kxSpriteRenderer::AlphaShader(),
                                    false);
    };
    for (std::size_t i = 0; i < teams.size(); ++i)
    {
        // Two teams stand side by side, 400 apart, and each further pair starts 300 lower: the
        // team at index 3 begins at x 400, y 400.
        const auto x = static_cast<float>((i % 2) * 400);
        float y = static_cast<float>((i / 2) * 300 + 100);
        const auto* side = dynamic_cast<const kxMPCreateCar*>(kxEntityManager::FindEntity(owner, teams[i]));
        // A lone team gets no heading, and its cars stand where they would under one.
        if (teams.size() > 1 && side != nullptr)
        {
            text(side->teamName, x + 80.0f, y);
            text(FormatWide("%d", side->teamScore), x + 280.0f, y);
        }
        for (const kxCar* car : CarsOf(owner, teams[i]))
        {
            // Moved down before drawing, so the first car is 30 below the heading: heading at 100,
            // cars at 130, 160 and on.
            y += static_cast<float>(kLineStep);
            text(car->racerName, x + 100.0f, y);
            text(FormatWide("%d", car->cash), x + 300.0f, y);
        }
    }
    overlay->ResetVirtualResolution();
}
