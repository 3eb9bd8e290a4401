/*
 * Holds the two screen maker pointers, null until installed, so test them before calling.
 */
#include "game/common/ScoreScreen.h"

#include "game/common/HighScoreScreen.h"

kxHighScoreScreen* (*MakeHighScoreScreen)() = nullptr;
kxScoreScreen* (*MakeScoreScreen)(bool) = nullptr;
