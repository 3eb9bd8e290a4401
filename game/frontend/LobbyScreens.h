#pragma once
// Stand-ins for the multiplayer screens and the lobby, until they exist: each logs what it stands for and
// shows the main menu. The single-player select menu is real (game/frontend/SelectMenu.h).
struct kxFrontEndHooks;

// The select menu's setup screen for a network game (after ConfigureForClient on a client).
void OpenSetupScreen(bool host);
// The multiplayer screen.
void ShowMPScreen();

// Fills the hooks' entries of these screens.
void AddLobbyHooks(kxFrontEndHooks& hooks);
