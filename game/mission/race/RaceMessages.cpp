/*
 * Defines the type names by which the race nodes' messages are told apart.
 */
#include "game/mission/race/RaceMessages.h"

const kxTypeName kxTriggerAddCheckpoint("kxTriggerAddCheckpoint");
const kxTypeName kxTriggerDelCheckpoint("kxTriggerDelCheckpoint");
const kxTypeName kxTriggerFinish("kxTriggerFinish");
const kxTypeName kxEnterHighScores("kxEnterHighScores");
