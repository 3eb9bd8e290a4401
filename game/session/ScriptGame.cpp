#include "game/session/ScriptGame.h"

#include <cstring>
#include <limits>
#include <set>

#include "engine/core/EntityManager.h"
#include "engine/core/Log.h"
#include "engine/core/MLP.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/runtime/Engine.h"
#include "game/mission/GameModeNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/core/ClassFactory.h"
#include "game/mission/core/ScriptLoader.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/core/TriggerMessages.h"
#include "game/session/GameState.h"
#include "game/session/ProgramEntry.h"
#include "game/session/world/PathGraph.h"
#include "game/vehicles/car/Car.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "game/vehicles/drivers/Driver.h"
#include "game/vehicles/drivers/Player.h"
#include "game/vehicles/cartypes/CarType.h"

const kxTypeName kxRespawnMessage("kxRespawnMessage");

// "Scripts\<name>.kxScript" for a typed name; empty, with a log line, for a name that would leave the game
// folder.
std::u16string ScriptPath(const std::u16string& arguments)
{
    const std::u16string name = Trim(arguments);
    if (!kxFileSystem::IsInsideGameFolder(name))
    {
        LogMessage(gLog, "kxScriptGame: \"%s\" names no script inside the game folder", name.c_str());
        return {};
    }
    return FormatWide("Scripts\\%s.kxScript", name.c_str());
}

kxScriptGame* CurrentScriptGame()
{
    kxGame* game = GameState != nullptr ? GameState->gameMode : nullptr;
    if (game == nullptr || game->GetTypeId() != kxScriptGame::StaticTypeName().id)
    {
        return nullptr;
    }
    return static_cast<kxScriptGame*>(game);
}

namespace
{

constexpr int kPathTestPlayers = 4;
// "%s left the game", with the racer's name.
constexpr std::int32_t kLeftTheGameText = 1100402;

// A command on a script named by its argument, carried out on the current session.
class ScriptCommand final : public kxConsoleCommand
{
public:
    using Run = void (*)(kxScriptGame& session, const std::u16string& path);

    ScriptCommand(const char16_t* word, Run runOnScript) : kxConsoleCommand(word), run(runOnScript) {}

    void Execute(const std::u16string& arguments) override
    {
        kxScriptGame* session = CurrentScriptGame();
        const std::u16string path = ScriptPath(arguments);
        if (session != nullptr && !path.empty())
        {
            run(*session, path);
        }
    }

private:
    Run run;
};

// "LOADSCRIPT <name>": the script into the current session, then started.
void LoadAndStart(kxScriptGame& session, const std::u16string& path)
{
    session.LoadScript(path);
    session.Start();
}

// "PCPATH <name>": four computer players on the script, its rush and race nodes set going at once.
void PathTest(kxScriptGame& session, const std::u16string& path)
{
    kxEntityManager& entities = *GameState->entities;
    // The players of the game before go with their list, or they would stay registered for good.
    ClearScriptParameters(entities);
    const std::u16string carName = CarTypes.empty() ? std::u16string() : CarTypes.front()->name;
    for (int n = 1; n <= kPathTestPlayers; ++n)
    {
        auto* parameter = new kxRushCreatePlayerParameter();
        parameter->name = FormatWide("Player %d", n);
        parameter->playerName = FormatWide("AI %d", n);
        parameter->carType = carName;
        parameter->ai = 1;
        AddScriptParameter(entities, parameter);
    }
    RaceManagers.clear();
    RushPlayerCreators.clear();
    RushStarts.clear();
    session.LoadScript(path);
    StartListedNodesNow();
}

// The local player's car, when the player sits in one.
kxCar* PlayerCar()
{
    kxGame* game = GameState != nullptr ? GameState->gameMode : nullptr;
    if (game == nullptr || game->player == nullptr || game->player->inCar == 0)
    {
        return nullptr;
    }
    return game->player->GetCar();
}

// A weapon command: the item, created with the creator flag set, under a fresh identifier of the registry
// the car is in.
class GiveItemCommand final : public kxConsoleCommand
{
public:
    using Give = void (*)(kxCar& car, std::int32_t id);

    GiveItemCommand(const char16_t* word, Give giveItem) : kxConsoleCommand(word), give(giveItem) {}

    void Execute(const std::u16string&) override
    {
        kxCar* car = PlayerCar();
        if (car == nullptr || car->owner == nullptr)
        {
            return;
        }
        give(*car, car->owner->FreeId());
    }

private:
    Give give;
};

ScriptCommand loadScriptCommand{u"LOADSCRIPT", &LoadAndStart};
ScriptCommand pathTestCommand{u"PCPATH", &PathTest};
GiveItemCommand itemCommands[] = {
    {u"AIRSTRIKE", [](kxCar& car, std::int32_t id) { CreateCarAirStrike(&car, 1, id); }},
    {u"MISSILE", [](kxCar& car, std::int32_t id) { CreateCarMissile(&car, 1, id); }},
    {u"ROCKET", [](kxCar& car, std::int32_t id) { CreateCarRocket(&car, 1, id); }},
    {u"MINE", [](kxCar& car, std::int32_t id) { CreateCarMine(&car, 1, id); }},
    {u"FLAMER", [](kxCar& car, std::int32_t id) { CreateCarFlamer(&car, 1, id); }},
    {u"MINIGUN", [](kxCar& car, std::int32_t id) { CreateCarMiniGun(&car, 1, id); }},
    {u"ROCK",
     [](kxCar& car, std::int32_t id)
     {
         if (kxCarSpecial* rock = CreateCarRock(&car, 1, id))
         {
             rock->SwitchOn();
         }
     }},
};

} // namespace

bool kxScriptGame::AcceptsPeerMessage(kxMessageHandler* /*receiver*/, std::int32_t messageId, std::int32_t size,
                                      std::int32_t sender)
{
    // The respawn handler itself lets a peer respawn only the car it drives; a peer's leaving notice counts
    // for the sender, whatever id it names.
    static constexpr kxPeerMessage kDeclared[] = {
        {&kxRespawnMessage, kxPeerFrom::AnyPeer, 4, 4},
        {&kxDisconnectMessage, kxPeerFrom::AnyPeer, 4, 4},
        {&kxDisconnectMessage, kxPeerFrom::Host, 4, 4},
        {&kxConnectMessage, kxPeerFrom::AnyPeer, static_cast<std::int32_t>(sizeof(kxConnectMessagePayload)),
         static_cast<std::int32_t>(sizeof(kxConnectMessagePayload))},
    };
    return AdmitsPeerMessage(kDeclared, messageId, size, sender);
}

kxScriptGame::kxScriptGame(const std::u16string& path)
{
    scriptPath = path;
    scriptName = path;
    if (GameState == nullptr)
    {
        return;
    }
    if (TestMode != 0)
    {
        GameState->AddCommand(&loadScriptCommand);
        GameState->AddCommand(&pathTestCommand);
    }
    for (GiveItemCommand& command : itemCommands)
    {
        GameState->AddCommand(&command);
    }
}

kxScriptGame::~kxScriptGame()
{
    RunningMissionFile.clear();
    if (GameState == nullptr)
    {
        return;
    }
    for (ScriptCommand* command : {&loadScriptCommand, &pathTestCommand})
    {
        if (command->owner == GameState)
        {
            GameState->RemoveCommand(command);
        }
    }
    for (GiveItemCommand& command : itemCommands)
    {
        if (command.owner == GameState)
        {
            GameState->RemoveCommand(&command);
        }
    }
}

void kxScriptGame::Prepare()
{
    LoadCarTypes(false);
    Reload();
}

void kxScriptGame::Reload()
{
    LoadScript(scriptPath);
}

void kxScriptGame::Start()
{
    if (GameState == nullptr)
    {
        return;
    }
    if (IsLocalAuthority())
    {
        TriggerRoots(GameState->entities, rootHandles);
        std::uint8_t preCache = 0;
        KX_RECORD_ID_NAME(kxTriggerPreCache);
        GameState->entities->Broadcast(kxTriggerPreCache, preCache);
    }
    // The host hands out the identifiers every machine shares; a client's own entities count up from the
    // other end so that they never meet them.
    if (GameState->clientNode != nullptr)
    {
        GameState->clientNode->nextId = std::numeric_limits<std::int32_t>::min();
    }
}

std::u16string ScriptTitle(const std::u16string& path)
{
    const std::int32_t slash = FindLastChar(path, u'\\');
    const std::int32_t dot = FindLastChar(path, u'.');
    const std::int32_t start = slash + 1;
    return SubString(path, start, (dot > slash ? dot : static_cast<std::int32_t>(path.size())) - start);
}

void kxScriptGame::LoadScript(const std::u16string& path)
{
    scriptName = ScriptTitle(path);
    BuildClassFactory();
    if (GameState == nullptr)
    {
        return;
    }
    kxEntityManager* registry = owner != nullptr ? owner : GameState->entities;
    std::uint8_t newGame = 1;
    KX_RECORD_ID_NAME(kxGameReset);
    registry->Broadcast(kxGameReset, newGame);
    std::uint8_t unused = 0;
    KX_RECORD_ID_NAME(kxTriggerDestroy);
    GameState->entities->Broadcast(kxTriggerDestroy, unused);
    // The reader only adds roots; those of the script before are gone.
    rootHandles.clear();
    RunningMissionFile.clear();
    if (!kxFileSystem::Exists(path))
    {
        LogMessage(gLog, "kxScriptGame: there is no %s, the game stays empty", path.c_str());
        return;
    }
    // A damaged file is named in the log by the reader.
    ReadScript(GameState->entities, path, rootHandles, 1);
    RunningMissionFile = path;
    LogNotice(gLog, "kxScriptGame: %s loaded with %d root nodes", path.c_str(),
              static_cast<int>(rootHandles.size()));
}

void kxScriptGame::Respawn(kxPlayer* player)
{
    if (player == nullptr)
    {
        return;
    }
    // The car's identifier: the slot's own would name no car, and the request would move nothing.
    std::int32_t carId = player->carId;
    if (IsLocalAuthority())
    {
        kxSend(this, kxRespawnMessage, carId);
    }
    else if (GameState != nullptr && GameState->clientNode != nullptr)
    {
        GameState->clientNode->Send(id, static_cast<std::int32_t>(kxRespawnMessage.Id()), &carId,
                                    static_cast<std::int32_t>(sizeof carId));
    }
}

void kxScriptGame::OnRespawn(void* payload, std::int32_t size, std::int32_t sender)
{
    std::int32_t carId = 0;
    if (payload == nullptr || size < static_cast<std::int32_t>(sizeof carId))
    {
        return;
    }
    std::memcpy(&carId, payload, sizeof carId);
    kxMessageHandler* entity = carId != 0 ? kxEntityManager::FindEntity(owner, carId) : nullptr;
    if (entity == nullptr || entity->GetTypeId() != kxCar::StaticTypeName().id)
    {
        return;
    }
    auto* car = static_cast<kxCar*>(entity);
    if (sender != 0 && car->ownerPeer != sender)
    {
        LogWarning(gLog, "kxScriptGame: peer %d may not respawn car %d", sender, carId);
        return;
    }
    const std::int32_t node = CarPathGraphB.FindNearestNode(car->GetPosition(), false);
    kxDriver* driver = car->GetDriver();
    if (node < 0 || driver == nullptr)
    {
        return;
    }
    driver->Place(CarPathGraphB.nodes[static_cast<std::size_t>(node)].position, IdentityQuaternion);
}

void kxScriptGame::OnDisconnect(void* payload, std::int32_t size, std::int32_t sender)
{
    if (GameState == nullptr || payload == nullptr || size != static_cast<std::int32_t>(sizeof(std::int32_t)))
    {
        return;
    }
    if (sender > 0)
    {
        // The host hears of a peer gone (the server's own notice, or the peer's word): it goes, and every
        // machine hears it through its client, this one's too.
        if (GameState->serverNode == nullptr)
        {
            return;
        }
        if (GameState->netServer != nullptr)
        {
            GameState->netServer->DropPeer(sender);
        }
        GameState->serverNode->Send(kClientTarget, static_cast<std::int32_t>(kxDisconnectMessage.Id()), &sender,
                                    static_cast<std::int32_t>(sizeof sender), 0);
        return;
    }
    std::int32_t leaving = 0;
    std::memcpy(&leaving, payload, sizeof leaving);
    if (leaving > 0 && (GameState->netClient == nullptr || leaving != GameState->netClient->peerId))
    {
        RemovePlayer(leaving);
    }
}

void kxScriptGame::OnConnect(void* payload, std::int32_t size, std::int32_t sender)
{
    if (payload != nullptr && size == static_cast<std::int32_t>(sizeof(kxConnectMessagePayload)) && sender > 0 &&
        FrontEndHooks.turnAwayLatecomer != nullptr)
    {
        FrontEndHooks.turnAwayLatecomer(*static_cast<kxConnectMessagePayload*>(payload));
    }
}

bool kxScriptGame::RemovePlayer(std::int32_t peerId)
{
    std::vector<kxCar*> cars;
    for (const auto& [handle, entity] : GameState->entities->entities)
    {
        if (entity != nullptr && entity->GetTypeId() == kxCar::StaticTypeName().id &&
            static_cast<kxCar*>(entity)->ownerPeer == peerId)
        {
            cars.push_back(static_cast<kxCar*>(entity));
        }
    }
    for (kxCar* car : cars)
    {
        const std::u16string* text = gEngine->language.GetText(kLeftTheGameText);
        AddMessage(0, FormatWideW(text != nullptr ? text->c_str() : u"%s", car->racerName.c_str()));
        PlayMessageSound(kLeftTheGameText);
        LogMessage(gLog, "kxScriptGame: %s (player %d) left the game; car %d goes", car->racerName.c_str(), peerId,
                   car->id);
        GameState->entities->Delete(car);
    }
    return !cars.empty();
}

const char16_t* LostHostNotice(const kxNetClient& client, bool hosting)
{
    if (client.DroppedByHost())
    {
        return hosting ? kOwnConnectionLostNotice : kDroppedByHostNotice;
    }
    if (!client.IsConnected())
    {
        return hosting ? kOwnConnectionLostNotice : kHostLeftNotice;
    }
    return !hosting && client.GetState() == kxNetClient::State::Connected && client.HostSilence() > kHostSilenceLimit
               ? kHostSilentNotice
               : nullptr;
}

void LogLostMatch(const char* who, const char16_t* notice, const kxNetClient& client)
{
    // What the host did (or failed to do) is the host's line: within the host's allowance.
    const kxLogSourceScope host(kxLogSource::Host());
    if (notice == kHostSilentNotice)
    {
        LogMessage(gLog, "%hs: the host has sent nothing for %.0f s; the match is over", who,
                   static_cast<double>(client.HostSilence()));
    }
    else if (notice == kDroppedByHostNotice)
    {
        LogMessage(gLog, "%hs: the host dropped this machine; the match is over", who);
    }
    else if (notice == kOwnConnectionLostNotice)
    {
        LogMessage(gLog, "%hs: this machine's own connection to its game is lost; the match is over for every player",
                   who);
    }
    else
    {
        LogMessage(gLog, "%hs: the connection to the host is lost; the match is over", who);
    }
}

void LeaveForMultiplayerScreen(const char16_t* notice)
{
    if (notice != nullptr && FrontEndHooks.setConnectNotice != nullptr)
    {
        FrontEndHooks.setConnectNotice(notice);
    }
    if (FrontEndHooks.showMPScreen != nullptr)
    {
        FrontEndHooks.showMPScreen();
    }
    if (FrontEndHooks.setResumeItemEnabled != nullptr)
    {
        FrontEndHooks.setResumeItemEnabled(false);
    }
}

void kxScriptGame::OnUpdate(const float* frameTime)
{
    kxGame::OnUpdate(frameTime);
    if (hostGone || GameState == nullptr || GameState->netClient == nullptr)
    {
        return;
    }
    const bool hosting = GameState->serverNode != nullptr;
    const char16_t* notice = LostHostNotice(*GameState->netClient, hosting);
    if (notice == nullptr)
    {
        return;
    }
    hostGone = true;
    LogLostMatch("kxScriptGame", notice, *GameState->netClient);
    // A client: the host's players (the host and those it joined to this machine) are gone with it; this
    // machine's own cars (no owner) stay. A host leaves as a host does: its server ends with the game, and
    // every client hears that its host left.
    if (!hosting)
    {
        std::set<std::int32_t> owners;
        for (const auto& [handle, entity] : GameState->entities->entities)
        {
            if (entity != nullptr && entity->GetTypeId() == kxCar::StaticTypeName().id &&
                static_cast<kxCar*>(entity)->ownerPeer > 0)
            {
                owners.insert(static_cast<kxCar*>(entity)->ownerPeer);
            }
        }
        for (const std::int32_t owner : owners)
        {
            RemovePlayer(owner);
        }
    }
    // Nothing is left to play or to resume: back to the multiplayer screen, as from a lobby whose host went.
    LeaveForMultiplayerScreen(notice);
}
