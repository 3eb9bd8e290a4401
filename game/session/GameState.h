#pragma once
// The engine state "Game" in which the city is loaded and played. This is a stand-in that loads and shows
// nothing: it exists so the front end and the start-up can create it and set up a test session; the real
// game state replaces this header and its source.
#include <cstdint>

#include "engine/kernel/MLP.h"

class kxServerNode;

class kxGameState : public MLP
{
public:
    kxGameState();

    // The game's entity registry; identifiers start at 1000.
    kxServerNode* entities = nullptr;
    // Where the registry's identifiers start again when a game starts.
    std::int32_t firstGameEntityId = 0;
};

// The one game state; set by its constructor.
extern kxGameState* GameState;
