#pragma once
// The main menu, in its first form: an engine menu screen over "Menu.KXT" whose first item resumes the
// game the player left with Escape (enabled only while there is one), whose second opens the select menu and
// whose third starts a new game. Escape resumes too, while the first item is enabled.
#include <memory>

#include "engine/runtime/menu/MenuScreen.h"

class kxFont;

class kxMainMenu final : public kxMenuScreen
{
public:
    static constexpr int kResumeItem = 0;
    static constexpr int kSelectMenuItem = 1;
    static constexpr int kNewGameItem = 2;

    kxMainMenu();
    ~kxMainMenu() override;

    void HandleInput() override;

    // The resume item; the menu opens on it while it is enabled, else on the select menu's.
    void SetResumeEnabled(bool enabled);

    std::unique_ptr<kxFont> itemFont;
};

// Pushes the game state back, with the world's sounds at the configured gain.
void ResumeGame();
// A new game: the player's parameters made afresh and the prologue loaded on the city.
void StartNewGame();
