// Frames from the network into a loaded mission on a client, as the host (or anyone posing as it) might
// send them: each frame is addressed to a node of the mission, to an entity it made or to any handle, with
// a message the game's peers exchange or any identifier, and bytes of any length. Nothing may crash, and no
// handle may ever be registered twice: every car a node lists is the one registered under its handle, and
// no two lists share one.
//
// Input: frames of {u8 target choice, u8 message choice, u8 size, size bytes}; a target choice past the
// mission's handles takes the next four bytes as a handle, a message choice past the table likewise.
//
// Beside the mission stand six cars, each armed with one of the six weapons (its horn device and weapon
// listed after the car among the handles), so that every car, weapon and device message meets a receiver;
// after them the nodes of a two-player match and of a rush race, with their parameter objects, and last the
// taxi mode's: a create-passenger node with the passenger it made, its drop-off and event node and a taxi
// manager watching the coupe.
// Each input runs twice: through a client's node from the host, and through the host's node as frames of a
// peer that drives the first car.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "engine/core/EngineMessages.h"
#include "engine/core/Stream.h"
#include "engine/net/NetNode.h"
#include "engine/render/Texture.h"
#include "game/common/GameEntities.h"
#include "game/common/GameMessages.h"
#include "game/effects/marks/RockDebris.h"
#include "game/effects/projectiles/Explosion.h"
#include "game/effects/projectiles/Missile.h"
#include "engine/input/KeyCodes.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/actions/ShowModel.h"
#include "game/mission/actions/SoundNodes.h"
#include "game/mission/actions/SpawnBoss.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/core/Dump.h"
#include "game/mission/core/MissionGame.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/logic/VolumeEvents.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/Passenger.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/people/PedType.h"
#include "game/vehicles/people/ScriptPed.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/bosses/ChopperBoss.h"
#include "game/vehicles/cartypes/CarType.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "game/effects/marks/Shell.h"
#include "game/effects/projectiles/Airstrike.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/effects/projectiles/Missile.h"
#include "support/CarItemPools.h"
#include "support/Pools.h"
#include "support/TestEntityManager.h"

namespace
{

// A network game: a client, where links do not fire and the host's frames drive it; or the host, whose
// node hears the peers.
class ClientGame final : public kxMissionGame
{
public:
    kxServerNode* ServerNode() override { return server; }
    bool IsNetworkGame() override { return true; }
    void SetPlayOnce(std::uint8_t) override {}
    void PauseOnStart(const std::vector<std::int32_t>&) override {}
    float StartScreenFade() override { return 0.0f; }

    kxServerNode* server = nullptr;
};

// The peer whose player drives the first armed car on the host.
constexpr std::int32_t kPeer = 5;

void DeleteAll(kxEntityManager& manager)
{
    while (!manager.entities.empty())
    {
        manager.Delete(manager.entities.begin()->second);
    }
    manager.FlushDeletes();
}

// The sample test session's mission, as the game's writer stores it: the start, a key and a time trigger
// counted by a count node, and the coupe's and the police car's create-car nodes; the count also sets a
// checkpoint going whose pass counts a lap of the coupe's two-lap race, and a chopper hunts the coupe under
// an arrow.
const std::vector<std::uint8_t>& SampleMission()
{
    static const std::vector<std::uint8_t> bytes = [] {
        TestEntityManager made;
        auto* start = new kxStartTrigger();
        start->pauseOnStart = 1;
        auto* key = new kxKeyTrigger();
        key->keys = {kxKey::Enter};
        auto* time = new kxTimeTrigger();
        time->duration = 2.0f;
        auto* count = new kxCountTrigger();
        count->target = 2;
        auto* coupe = new kxCreateCar();
        coupe->typeName = u"Coupe";
        coupe->lightsOn = 1;
        auto* police = new kxCreateCar();
        police->typeName = u"Police";
        police->hornOn = 1;
        police->position = Vec3{0.0f, 0.0f, 30.0f};
        // A two-lap race of the coupe through one checkpoint.
        auto* gate = new kxCheckpoint();
        auto* race = new kxFinish();
        race->lapCount = 2;
        // The boss mission's chopper hunting the coupe, with its arrow.
        auto* boss = new kxSpawnBoss();
        auto* arrow = new kxShowModel();
        for (kxTrigger* node :
             std::initializer_list<kxTrigger*>{start, key, time, count, coupe, police, gate, race, boss, arrow})
        {
            made.Add(node);
        }
        gate->links = {race->id};
        race->racerSources = {coupe->id};
        race->lapLinks = {gate->id};
        count->links = {gate->id};
        boss->targetSources = {coupe->id};
        arrow->targetNodes = {boss->id};
        start->links = {key->id, time->id, coupe->id, police->id, boss->id, arrow->id};
        key->links = {count->id};
        time->links = {count->id};
        // A zone around the coupe watching the police car, whose entry slows time behind a screen image, a
        // looped sound, music, a clean and a link to another script: what peers relay to them.
        auto* zone = new kxVolumeTrigger();
        auto* entered = new kxEnterEvent();
        auto* slow = new kxTimeScalar();
        auto* image = new kxScreenImage();
        auto* sound = new kxCreateSound();
        sound->looped = 1;
        auto* music = new kxPlayMusic();
        auto* clean = new kxScriptClean();
        auto* link = new kxScriptLink();
        link->scriptName = u"Race";
        auto* traffic = new kxSpawnTraffic();
        traffic->count = 3;
        for (kxMessageHandler* node :
             std::initializer_list<kxMessageHandler*>{zone, entered, slow, image, sound, music, clean, link, traffic})
        {
            made.Add(node);
        }
        zone->attachSources = {coupe->id};
        zone->filterSources = {police->id};
        zone->enterLinks = {entered->id};
        entered->links = {slow->id, image->id};
        clean->links = {link->id};
        start->links.insert(start->links.end(), {zone->id, sound->id, music->id, clean->id, traffic->id});
        // A guard aiming at the coupe, made on the host and announced to the peers.
        auto* guard = new kxCreatePed();
        guard->pedType = u"GUARD";
        made.Add(guard);
        guard->targetNode = coupe->id;
        start->links.push_back(guard->id);
        kxMemoryOutputStream out;
        kxDumpWriter writer;
        writer.manager = &made;
        writer.WriteDump(out, {start->id});
        DeleteAll(made);
        return out.Bytes();
    }();
    return bytes;
}

ClientGame& Game()
{
    static ClientGame game;
    return game;
}

void Setup()
{
    InstallTaxiClassRows();
    BuildClassFactory();
    for (const char16_t* name : {u"Coupe", u"Police"})
    {
        auto type = std::make_unique<kxCarType>();
        type->name = name;
        type->skins.resize(1);
        type->mass = 1000.0f;
        type->chassisBox = Box{Vec3{0.0f, 7.0f, 0.0f}, Vec3{9.0f, 7.0f, 22.0f}};
        type->loaded = true;
        type->trafficMultiplier = 1;
        if (type->name == u"Police")
        {
            type->policeLights = {{Vec3{-3.0f, 14.5f, 0.0f}, 4.0f, 0}, {Vec3{3.0f, 14.5f, 0.0f}, 4.0f, 1}};
        }
        CarTypes.push_back(std::move(type));
    }
    // A type without files: the guard is built from empty resources.
    PedTypes.push_back(std::make_unique<kxPedType>(u"GUARD"));
    PedTypesLoaded = true;
    MissionGame = &Game();
}

// The six armed cars, made after the mission so that their handles follow its nodes'.
void ArmCars(kxEntityManager& node)
{
    const kxCarWeaponCreator creators[] = {&CreateCarMine,   &CreateCarMissile, &CreateCarRocket,
                                           &CreateCarMiniGun, &CreateCarFlamer,  &CreateCarAirStrike};
    for (const kxCarWeaponCreator create : creators)
    {
        auto* car = new kxCar(CarTypes.front().get(), 0, true);
        car->Spawn(Vec3{0.0f, 0.0f, static_cast<float>(node.entities.size()) * 100.0f}, IdentityQuaternion, Vec3{}, 0);
        create(car, 1, node.NewId());
        if (create == &CreateCarMine)
        {
            car->ownerPeer = kPeer;
        }
    }
}

// A match of two players with its nodes and a rush position with its start and end, made after the armed cars
// so that the handles before them stay where the seeds address them.
void AddMatchAndRush(kxEntityManager& node)
{
    auto* match = new kxScriptMPCarParameter();
    match->players = {{kPeer, u"Guest", u"Police", 0}, {0, u"Host", u"Coupe", 0}};
    AddScriptParameter(node, match);
    auto* rushPlayer = new kxRushCreatePlayerParameter();
    rushPlayer->name = u"Player 1";
    rushPlayer->carType = u"Coupe";
    AddScriptParameter(node, rushPlayer);
    auto* cars = new kxMPCreateCar();
    auto* menu = new kxMPScoreMenu();
    auto* action = new kxMPAction();
    auto* coupe = new kxCreateCar();
    coupe->typeName = u"Coupe";
    auto* position = new kxRushCreatePlayer();
    auto* start = new kxRushStart();
    auto* end = new kxRushEndGame();
    for (kxTrigger* made : std::initializer_list<kxTrigger*>{cars, menu, action, coupe, position, start, end})
    {
        node.Add(made);
    }
    menu->teams = {cars->id};
    action->targetSources = {cars->id};
    position->links = {coupe->id};
    start->carSources = {coupe->id};
}

// The taxi nodes after everything else, so that the handles before them stay where the seeds address them;
// the create node has made one passenger.
void AddTaxi(kxEntityManager& node)
{
    auto* dropoff = new kxDropoff();
    auto* event = new kxTaxiEvent();
    auto* maker = new kxCreatePassenger();
    auto* manager = new kxTaxiManager();
    for (kxTrigger* made : std::initializer_list<kxTrigger*>{dropoff, event, maker, manager})
    {
        node.Add(made);
    }
    maker->meshName = u"Fare";
    maker->destination = dropoff->id;
    maker->links = {event->id};
    manager->targetCash = 100;
    for (const auto& [id, entity] : node.entities)
    {
        if (auto* coupe = dynamic_cast<kxCreateCar*>(entity); coupe != nullptr && manager->carNodes.empty())
        {
            manager->carNodes = {coupe->id};
        }
    }
    kxCreatePassengerPayload create;
    create.passengerId = node.NewId();
    create.destination = dropoff->id;
    kxSend(maker, kxCreatePassengerMessage, create);
}

// Every registration is whole, and every listed car is the one registered under its handle, once.
void Check(kxEntityManager& manager)
{
    std::set<std::int32_t> listed;
    for (const auto& [id, entity] : manager.entities)
    {
        if (entity->id != id || entity->owner != &manager)
        {
            std::abort();
        }
        // Every car or pedestrian a create node lists is one registered under its handle, or nothing registered.
        const auto checkMade = [&](const std::vector<std::int32_t>& handles, auto isMade) {
            for (const std::int32_t handle : handles)
            {
                kxMessageHandler* made = manager.FindEntity(handle);
                if (!listed.insert(handle).second || (made != nullptr && !isMade(made)))
                {
                    std::abort();
                }
            }
        };
        const auto isCar = [](kxMessageHandler* made) { return dynamic_cast<kxCar*>(made) != nullptr; };
        if (auto* node = dynamic_cast<kxCreateCar*>(entity))
        {
            checkMade(node->createdCars, isCar);
        }
        if (auto* node = dynamic_cast<kxMPCreateCar*>(entity))
        {
            checkMade(node->createdCars, isCar);
        }
        if (auto* node = dynamic_cast<kxCreatePassenger*>(entity))
        {
            checkMade(node->createdPassengers,
                      [](kxMessageHandler* made) { return dynamic_cast<kxPassenger*>(made) != nullptr; });
        }
        if (auto* node = dynamic_cast<kxCreatePed*>(entity))
        {
            checkMade(node->createdPeds,
                      [](kxMessageHandler* made) { return dynamic_cast<kxScriptPed*>(made) != nullptr; });
        }
        // A spawner's car still in the scene is registered under its handle, which no other list names (one
        // the scene deleted is forgotten by the spawner's next message).
        if (auto* node = dynamic_cast<kxSpawnTraffic*>(entity))
        {
            for (const kxSpawnTraffic::Driving& entry : node->inScene)
            {
                if (manager.FindEntity(entry.handle) == entry.car && !listed.insert(entry.handle).second)
                {
                    std::abort();
                }
            }
        }
        // A boss handle names the boss made under it, or nothing registered.
        if (auto* node = dynamic_cast<kxSpawnBoss*>(entity))
        {
            kxMessageHandler* boss = manager.FindEntity(node->bossId);
            if (boss != nullptr && dynamic_cast<kxChopperBoss*>(boss) == nullptr && dynamic_cast<kxTank*>(boss) == nullptr)
            {
                std::abort();
            }
        }
    }
}

std::int32_t ReadInt(const std::uint8_t*& data, std::size_t& size)
{
    std::int32_t value = 0;
    const std::size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

template <typename Node> void RunFrames(Node& node, const std::uint8_t* data, std::size_t size,
                                         const kxTypeName* const* messages, std::size_t kMessages)
{
    GameEntities = &node;
    const auto dispatch = [&](std::int32_t target, std::int32_t messageId, std::vector<std::uint8_t>& payload) {
        if constexpr (std::is_same_v<Node, kxServerNode>)
        {
            node.Dispatch(target, messageId, payload.data(), static_cast<std::int32_t>(payload.size()), kPeer);
        }
        else
        {
            node.Dispatch(target, messageId, payload.data(), static_cast<std::int32_t>(payload.size()));
        }
    };
    std::vector<std::int32_t> roots;
    kxMemoryStream script(u"Scripts\\Autoload.kxScript", SampleMission());
    if (!ReadScript(&node, script, roots, 1))
    {
        std::abort();
    }
    ArmCars(node);
    AddMatchAndRush(node);
    AddTaxi(node);
    std::vector<std::int32_t> handles;
    for (const auto& [id, entity] : node.entities)
    {
        handles.push_back(id);
    }
    while (size >= 3)
    {
        const std::uint8_t targetChoice = data[0];
        const std::uint8_t messageChoice = data[1];
        std::size_t length = data[2];
        data += 3;
        size -= 3;
        std::int32_t target = 0;
        if (targetChoice < handles.size())
        {
            target = handles[targetChoice];
        }
        else if (targetChoice < 2 * handles.size())
        {
            // What the mission made since: the newest entities.
            target = node.nextId - 1 - static_cast<std::int32_t>(targetChoice - handles.size());
        }
        else
        {
            target = ReadInt(data, size);
        }
        const std::int32_t messageId = messageChoice < kMessages ? static_cast<std::int32_t>(messages[messageChoice]->Id())
                                                                 : ReadInt(data, size);
        length = length < size ? length : size;
        // A copy of just the frame's bytes, as the transport hands them over.
        std::vector<std::uint8_t> payload(data, data + length);
        data += length;
        size -= length;
        dispatch(target, messageId, payload);
        node.FlushDeletes();
        Check(node);
    }
    DeleteAll(node);
    ScriptParameters.clear();
    GameEntities = nullptr;
}

// What the cars released and the projectiles, explosions and rock debris that finished wait in their pools;
// the pools go with the input, so that every input starts as a new run does and nothing is left for the leak
// check at exit.
void EmptyPools()
{
    EmptyCarItemPools();
    EmptyProjectilePools();
    EmptyPool(ExplosionFreeList);
    EmptyPool(RockDebrisPool);
}

void RunFrames(const std::uint8_t* data, std::size_t size, const kxTypeName* const* messages, std::size_t kMessages)
{
    {
        Game().server = nullptr;
        kxClientNode client;
        RunFrames(client, data, size, messages, kMessages);
    }
    kxServerNode host;
    Game().server = &host;
    RunFrames(host, data, size, messages, kMessages);
    Game().server = nullptr;
    EmptyPools();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    static const kxTypeName* const messages[] = {
        &kxCreateCarMessage, &kxTriggerMessage, &kxGetTriggerTarget, &kxSerializeLoad, &kxTriggerDestroy,
        &kxTriggerPreCache,  &kxSpecialMessage, &kxUpdate,           &kxVisTest,       &kxGiveCash,
        &kxOrientation,      &kxCamModeMessage, &kxAddCheckpoint,    &kxSceneAdd,      &kxGameReset,
        &kxCarInit,          &kxCarInput,       &kxCarData,          &kxCarSetWeapon,  &kxMPActionMessage,
        &kxCarWeaponFire,    &kxAirStrikeFire,  &kxFlamerFire,       &kxMineFire,      &kxMiniGunFire,
        &kxMiniGunData,      &kxMissileFire,    &kxRocketFire,
        &kxScriptLinkMessage, &kxGetTriggerSound, &kxTriggerReset,    &kxVolumeEnter,
        &kxTriggerAddCheckpoint, &kxTriggerDelCheckpoint, &kxTriggerFinish, &kxEnterHighScores,
        &kxSpawnBossMessage, &kxChopperData,    &kxChopperRocket,    &kxDamageMessage, &kxTargetMessage,
        &kxTrafficCarPool,   &kxAddCarMessage,  &kxDelCarMessage,    &kxAddParked,     &kxDelParked,
        &kxMPCreateCarMessage, &kxRushEndAction, &kxDeadSequence, &kxUserInput,
        &kxCreatePedMessage, &kxPedScript,
        &kxCreatePassengerMessage, &kxPassengerEnter, &kxPassengerSwitch, &kxPassengerLeave, &kxPassengerUpdate,
        &kxTaxiRespawnMessage, &kxAddPassenger, &kxPassengerDamage, &kxKickMessage, &kxPassengerData,
    };
    constexpr std::size_t kMessages = sizeof messages / sizeof messages[0];

    RunFrames(data, size, messages, kMessages);
    return 0;
}
