#pragma once
// What the session reaches of the multiplayer screens: the lobby again after a match, and the multiplayer
// screen (MPScreen.h).
struct kxFrontEndHooks;

// After a network match: a new lobby (hosting when `host`) takes the game state's network objects back.
// Without a network game, the multiplayer screen instead.
void OpenSetupScreen(bool host);

// Fills the hooks' entries of these screens.
void AddLobbyHooks(kxFrontEndHooks& hooks);
