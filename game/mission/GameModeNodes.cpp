/*
 * Keeps the lists of race and rush nodes and sets them going without a script. StartListedNodesNow
 * walks the lists in a fixed order, player creators first, then rush starts, then races, and hands
 * each node to the helper for its list.
 */
#include "game/mission/GameModeNodes.h"

#include <cstdint>

#include "engine/core/MessageHandler.h"
#include "game/mission/core/Trigger.h"
#include "game/mission/core/TriggerMessages.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/race/Finish.h"

std::vector<kxMessageHandler*> RaceManagers;
std::vector<kxMessageHandler*> RushPlayerCreators;
std::vector<kxMessageHandler*> RushStarts;

void FireRushPlayerCreator(kxMessageHandler* node)
{
    SendTrigger(node, kxTriggerMessage, node->id);
}

void StartRush(kxMessageHandler* node)
{
    // A node of another type is passed over.
    if (auto* start = dynamic_cast<kxRushStart*>(node))
    {
        start->StartNow();
    }
}

void StartRaceNow(kxMessageHandler* node)
{
    // Finish nodes, told by their type id, are started by a direct call; another handler gets the
    // reset message with zero flags.
    if (node->GetTypeId() == kxFinish::StaticTypeName().id)
    {
        static_cast<kxFinish*>(node)->StartNow();
        return;
    }
    std::uint8_t flags = 0;
    kxSend(node, kxTriggerReset, flags);
}

void StartListedNodesNow()
{
    // Copies: a node set going may add to or leave the lists.
    for (kxMessageHandler* node : std::vector<kxMessageHandler*>(RushPlayerCreators))
    {
        FireRushPlayerCreator(node);
    }
    for (kxMessageHandler* node : std::vector<kxMessageHandler*>(RushStarts))
    {
        StartRush(node);
    }
    for (kxMessageHandler* node : std::vector<kxMessageHandler*>(RaceManagers))
    {
        StartRaceNow(node);
    }
}
