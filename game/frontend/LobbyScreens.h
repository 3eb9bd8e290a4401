#pragma once
// Stand-ins for the screens of the select menu and the lobby, until they exist: each logs what it stands
// for and shows the main menu.
struct kxFrontEndHooks;

// The select menu's setup screen for a network game (after ConfigureForClient on a client).
void OpenSetupScreen(bool host);
// The multiplayer screen.
void ShowMPScreen();
// The single-player select menu.
void ShowSelectMenu();

// Fills the hooks' entries of these screens.
void AddLobbyHooks(kxFrontEndHooks& hooks);
