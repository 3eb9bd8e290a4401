#pragma once
// The race and rush nodes that the game reaches without a script link: each adds itself to its list when
// it is loaded, and the path test empties the lists, loads its script and then sets the listed nodes going.
// The rush part is a stand-in: its lists and operations, without the node classes, which the rush nodes
// bring with their own header. Race managers (kxFinish) join and leave their list themselves.
#include <vector>

class kxMessageHandler;

// kxFinish nodes, in the order they were made.
extern std::vector<kxMessageHandler*> RaceManagers;
// kxRushCreatePlayer nodes.
extern std::vector<kxMessageHandler*> RushPlayerCreators;
// kxRushStart nodes.
extern std::vector<kxMessageHandler*> RushStarts;

// Fires the node (kxTriggerMessage, its own handle as the subject).
void FireRushPlayerCreator(kxMessageHandler* node);
// Starts the rush: the node is triggered.
void StartRush(kxMessageHandler* node);
// Starts the race at once, without the count-down: the node is reset.
void StartRaceNow(kxMessageHandler* node);
