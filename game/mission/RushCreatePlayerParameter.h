#pragma once
// The set-up of one player of a rush game, handed to the mission script as a named entity before the script
// starts. This is a stand-in with the fields the start-up fills; the mission runtime's own replaces
// this header and its source.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Entity.h"

class kxRushCreatePlayerParameter : public kxEntity
{
    KX_DECLARE_TYPE(kxRushCreatePlayerParameter)

public:
    kxRushCreatePlayerParameter();

    // The player position it is meant for ("Player 1").
    std::u16string name;
    std::u16string playerName;
    std::u16string carType;
    std::u16string driverModel;
    float healthFactor = 1.0f;
    float fuel = 60.0f;
    std::uint8_t ai = 0;
    std::uint8_t local = 1;
};

// Entity identifiers of the player parameters of the next game: the start-up and the front end add them,
// the game state deletes them when the game ends.
extern std::vector<std::int32_t> PlayerParameterIds;
