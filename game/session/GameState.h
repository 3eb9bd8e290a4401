#pragma once
// The engine state "Game" in which the city is loaded and played. This is a stand-in that loads and shows
// nothing: it exists so the front end and the start-up can create it and set up a test session; the real
// game state replaces this header and its source.
#include "engine/kernel/MLP.h"

class kxGameState : public MLP
{
public:
    kxGameState();
};

// The one game state; set by its constructor.
extern kxGameState* GameState;
