#pragma once
// The credits panel, in its stand-in form: a screen that darkens what it covers and shows the game's
// title; any key takes the player to the main menu. Its end-of-game flag tells that the game's end brought
// it up (the mission's end-game node sets it); the panel clears the flag when it hands over to the menu.
#include <cstdint>

#include "engine/core/MLP.h"

class kxCreditsPanel final : public MLP
{
public:
    void HandleInput() override;
    void Render() override;

    std::uint8_t endOfGame = 0;
};

kxCreditsPanel* GetCreditsPanel();
// Sets the end-of-game flag and fades the panel in over the current state.
void ShowEndCredits();
