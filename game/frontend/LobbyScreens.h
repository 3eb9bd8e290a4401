#pragma once
// Stand-ins for the multiplayer screens a finished rush race leaves to, until the lobby exists: each logs
// what it stands for and shows the main menu. The main menu's career item and the quick-game flag are kept
// here for the same time.
struct kxFrontEndHooks;

// The select menu's setup screen for a network game (after ConfigureForClient on a client).
void OpenSetupScreen(bool host);
// The multiplayer screen.
void ShowMPScreen();
// The main menu's item of the select menu.
void SetCareerItemEnabled(bool enabled);
bool CareerItemEnabled();
// Set when the front end starts a quick single-player game.
bool QuickGame();
void SetQuickGame(bool quick);

// Fills the hooks' entries of these screens.
void AddLobbyHooks(kxFrontEndHooks& hooks);
