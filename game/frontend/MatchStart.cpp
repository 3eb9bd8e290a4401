// The start of a multiplayer match: every machine, the host included, builds the same match from its
// lobby's players and the host's seed, hands the network objects to the game state and starts loading.
#include <algorithm>
#include <cstdlib>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetNode.h"
#include "engine/net/NetServer.h"
#include "engine/runtime/Engine.h"
#include "game/common/GameConfig.h"
#include "game/common/GameEntities.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/LoadScreen.h"
#include "game/frontend/MissionSection.h"
#include "game/frontend/NewCarMPSection.h"
#include "game/frontend/SelectMenu.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/session/GameState.h"
#include "game/vehicles/cartypes/CarType.h"

namespace
{

constexpr std::int32_t kSlots = 4;

const kxCarType* TypeAt(std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < CarTypes.size() ? CarTypes[static_cast<std::size_t>(index)].get()
                                                                            : nullptr;
}

std::int32_t Colours(const kxCarType& type)
{
    return std::max(static_cast<std::int32_t>(type.skins.size()), 1);
}

// A row of the car table the computer drivers' pool is made from: one of this machine's car types (its
// index), or a player's car this machine lacks (-1) as that player's machine told it.
struct PoolRow
{
    std::int32_t index = -1;
    std::int32_t colours = 1;
    std::int32_t carClass = 0;
};

} // namespace

std::int32_t kxMatchSequence::Draw(std::int32_t count)
{
    state = state * 1664525u + 1013904223u;
    if (count <= 0)
    {
        return 0;
    }
    const auto value = static_cast<std::int32_t>(state);
    // |INT_MIN| does not fit: taken through 64 bits.
    return static_cast<std::int32_t>(std::llabs(static_cast<long long>(value)) % count);
}

kxMatchPlan PlanMatch(const std::vector<kxLobbyPlayer>& players, const std::vector<kxMissionRecord>& records,
                      std::int32_t seed, std::int32_t localId, bool host, std::uint8_t optionFlag)
{
    kxMatchPlan plan;
    kxMatchSequence sequence(seed);
    const kxMissionRecord* record =
        records.empty() ? nullptr : &records[static_cast<std::size_t>(sequence.Draw(static_cast<std::int32_t>(records.size())))];
    const std::int32_t fileCount = record != nullptr ? static_cast<std::int32_t>(record->scriptFiles.size()) : 0;
    const std::int32_t file = sequence.Draw(fileCount);
    if (record == nullptr || fileCount == 0)
    {
        return plan;
    }
    plan.script = record->scriptFiles[static_cast<std::size_t>(file)];
    const std::uint8_t option = record->secondFlag != 0 ? 0 : optionFlag;

    // Each player's car type, and the classes the computer drivers' cars come from. A car this machine lacks
    // but its player's machine has (it told the car's colours, one at least, and its class, which may be 0) is
    // stood in for by a draw from a sequence of this machine's own, so the match's sequence is drawn as on the
    // machines that have the car; a car no machine told of is drawn from the match's sequence, on every machine
    // alike.
    kxMatchSequence own(seed);
    const auto typeCount = static_cast<std::int32_t>(CarTypes.size());
    std::vector<std::int32_t> types;
    std::vector<std::int32_t> classes;
    std::vector<const kxLobbyPlayer*> lacked;
    for (const kxLobbyPlayer& player : players)
    {
        std::int32_t index = FindCarTypeByHash(player.car, false);
        if (index >= 0)
        {
            classes.push_back(CarTypes[static_cast<std::size_t>(index)]->carClass);
        }
        else if (player.carColours != 0)
        {
            index = own.Draw(typeCount);
            classes.push_back(player.carClass);
            const std::int32_t car = player.car;
            if (std::none_of(lacked.begin(), lacked.end(), [car](const kxLobbyPlayer* p) { return p->car == car; }))
            {
                lacked.push_back(&player);
            }
        }
        else
        {
            index = sequence.Draw(typeCount);
            if (const kxCarType* type = TypeAt(index))
            {
                classes.push_back(type->carClass);
            }
        }
        types.push_back(index);
    }
    // The car table as the machines that have every player's car hold it: a lacked car goes back in at the
    // place its player's machine told, with its colours, so the pool counts what theirs does.
    std::vector<PoolRow> table;
    for (std::int32_t t = 0; t < typeCount; ++t)
    {
        const kxCarType& type = *CarTypes[static_cast<std::size_t>(t)];
        table.push_back(PoolRow{t, Colours(type), type.carClass});
    }
    std::stable_sort(lacked.begin(), lacked.end(),
                     [](const kxLobbyPlayer* a, const kxLobbyPlayer* b) { return a->carPlace < b->carPlace; });
    for (const kxLobbyPlayer* player : lacked)
    {
        const std::size_t place = std::min<std::size_t>(player->carPlace, table.size());
        table.insert(table.begin() + static_cast<std::ptrdiff_t>(place),
                     PoolRow{-1, player->carColours, player->carClass});
    }
    // Every colour of every car type of a class some player drives, in table order (row, colour); without
    // one, every colour of every car type.
    std::vector<std::pair<std::size_t, std::int32_t>> pool;
    for (const bool anyClass : {false, true})
    {
        for (std::size_t row = 0; row < table.size(); ++row)
        {
            const PoolRow& type = table[row];
            if (anyClass || std::find(classes.begin(), classes.end(), type.carClass) != classes.end())
            {
                for (std::int32_t c = 0; c < type.colours; ++c)
                {
                    pool.emplace_back(row, c);
                }
            }
        }
        if (!pool.empty())
        {
            break;
        }
    }
    const auto fullPool = pool;

    for (std::size_t i = 0; i < players.size(); ++i)
    {
        const kxLobbyPlayer& player = players[i];
        const kxCarType* type = TypeAt(types[i]);
        kxMatchRacer racer;
        racer.slot = FormatWide("Player %d", static_cast<int>(i) + 1);
        racer.playerName = player.name;
        racer.carType = type != nullptr ? type->name : std::u16string();
        racer.colour = player.colour;
        racer.local = player.id == localId ? 1 : 0;
        racer.firstFlag = racer.local != 0 ? option : 1;
        // The peer whose input steers the car: none for this machine's own player.
        racer.owner = racer.local != 0 ? 0 : player.id;
        plan.racers.push_back(racer);
    }
    while (static_cast<std::int32_t>(plan.racers.size()) < kSlots && !fullPool.empty())
    {
        if (pool.empty())
        {
            pool = fullPool;
        }
        const std::int32_t n = static_cast<std::int32_t>(plan.racers.size());
        const auto drawn = static_cast<std::size_t>(sequence.Draw(static_cast<std::int32_t>(pool.size())));
        const auto [row, colour] = pool[drawn];
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(drawn));
        // A car this machine lacks is stood in for as a player's is, in a colour the stand-in has.
        const std::int32_t index = table[row].index >= 0 ? table[row].index : own.Draw(typeCount);
        const kxCarType* type = TypeAt(index);
        kxMatchRacer racer;
        racer.slot = FormatWide("Player %d", n + 1);
        racer.playerName = FormatWide("AI %d", n);
        racer.carType = type != nullptr ? type->name : std::u16string();
        racer.colour = type != nullptr && colour < Colours(*type) ? colour : 0;
        racer.ai = 1;
        racer.local = host ? 1 : 0;
        plan.racers.push_back(racer);
    }
    return plan;
}

void AdoptNetworkNode(kxEntityManager& node)
{
    if (GameState == nullptr || GameState->entities == &node)
    {
        return;
    }
    kxEntityManager* old = GameState->entities;
    old->MoveAllTo(node);
    node.defaultHandler = nullptr;
    GameState->entities = &node;
    if (GameEntities == old)
    {
        GameEntities = &node;
    }
    delete old;
}

void kxNewCarMPSection::OnStartLoad(void* payload, std::int32_t size, std::int32_t sender)
{
    if (sender > 0 || payload == nullptr || size != kStartLoadSize)
    {
        Refuse("a start", size, sender);
        return;
    }
    // Once: a lobby that started has handed its network objects on.
    if (netClient == nullptr || GameState == nullptr || Menu() == nullptr)
    {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    const std::int32_t firstId = LoadLE32(bytes);
    const std::int32_t seed = LoadLE32(bytes + 4);

    GameConfig.playerName = playerNameBox.GetText();
    GameConfig.gameName = gameNameBox.GetText();
    StoreSelection(GameConfig.lastCar, GameConfig.colour);
    GameConfig.optionFlag = optionState;

    // The host's own start comes back through its client after whatever its lobby heard meanwhile.
    const std::vector<kxLobbyPlayer>& matchPlayers = startSent ? startPlayers : players;
    const kxMissionGroup* group = Menu()->missionSection->SelectedGroup();
    const kxMatchPlan plan = PlanMatch(matchPlayers, group != nullptr ? group->records : std::vector<kxMissionRecord>{}, seed,
                                       netClient->peerId, Hosting(), GameConfig.optionFlag);
    if (plan.script.empty())
    {
        LogWarning(gLog, "kxNewCarMPSection: no multiplayer mission to start");
        return;
    }
    LogMessage(gLog, "kxNewCarMPSection: the match is %s with seed %d", plan.script.c_str(), seed);

    auto* screen = new kxLoadScreen(0);
    screen->scriptPath = plan.script;
    screen->worldPath = u"Maps\\World.KXW";
    for (const kxLobbyPlayer& player : matchPlayers)
    {
        kxLoadingPlayer loading;
        loading.peerId = player.id;
        loading.name = player.name;
        screen->players.push_back(loading);
    }
    kxGameState& game = *GameState;
    for (kxEntityManager* node : Nodes())
    {
        if (node != nullptr)
        {
            node->nextId = firstId;
        }
    }
    // One registration only, in the game's registry: the same id on every machine.
    game.entities->nextId = firstId;
    game.entities->Add(screen);

    game.netServer = netServer;
    game.serverNode = serverNode;
    game.netClient = netClient;
    game.clientNode = clientNode;
    game.registeredWithService = registered;
    ScriptParameters.clear();

    for (const kxMatchRacer& racer : plan.racers)
    {
        // Computer drivers wear the figure the select menu gives them, "Player\Drivers\AI.KXM".
        kxRushCreatePlayerParameter* parameter = AddRacer(racer.slot, racer.playerName,
                                                          racer.ai != 0 ? u"AI" : GameConfig.characterName,
                                                          racer.carType, racer.colour, racer.ai);
        parameter->local = racer.local;
        parameter->automaticGears = racer.firstFlag;
        parameter->ownerPeer = racer.owner;
        // Every machine builds every car: one career's worn car would make the match differ between them.
        parameter->healthFactor = 1.0f;
        parameter->fuel = 60.0f;
    }
    auto* match = new kxScriptMPCarParameter();
    match->name = u"Red";
    match->teamName = u"Red";
    for (std::size_t i = 0; i < matchPlayers.size(); ++i)
    {
        const kxLobbyPlayer& player = matchPlayers[i];
        match->players.push_back(kxMPPlayerRecord{player.id, player.name,
                                                  i < plan.racers.size() ? plan.racers[i].carType : u"", player.colour});
    }
    AddScriptParameter(*game.entities, match);

    if (netServer != nullptr)
    {
        netServer->SetAnnounce(false);
    }
    netServer = nullptr;
    serverNode = nullptr;
    netClient = nullptr;
    clientNode = nullptr;
    // The registration stays: this lobby takes the game off the service's list when it goes (no one can
    // join a match under way), and the game state's copy lists it anew in the lobby after the match.
    game.entities->nextId = game.firstGameEntityId;
    gEngine->PushMLP(screen, true);
}
