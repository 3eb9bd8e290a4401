#pragma once
// The race and rush nodes that the game reaches without a script link: each adds itself to its list when
// it is made and leaves it when it goes, and the path test empties the lists, loads its script and then sets
// the listed nodes going.
#include <vector>

class kxMessageHandler;

// kxFinish nodes, in the order they were made.
extern std::vector<kxMessageHandler*> RaceManagers;
// kxRushCreatePlayer nodes; a node's place selects its radar colour.
extern std::vector<kxMessageHandler*> RushPlayerCreators;
// kxRushStart nodes.
extern std::vector<kxMessageHandler*> RushStarts;

// Fires the node (kxTriggerMessage, its own handle as the subject).
void FireRushPlayerCreator(kxMessageHandler* node);
// Starts the rush at once: the drivers are made and let go without the countdown.
void StartRush(kxMessageHandler* node);
// Starts the race at once, without the count-down: the node is reset.
void StartRaceNow(kxMessageHandler* node);
// The path test's start: every rush position fired, then every rush and every race started at once.
void StartListedNodesNow();
