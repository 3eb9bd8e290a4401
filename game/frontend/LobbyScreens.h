#pragma once
// What the session reaches of the multiplayer screens: the lobby again after a match, and the multiplayer
// screen (MPScreen.h).
struct kxConnectMessagePayload;
struct kxFrontEndHooks;

// After a network match: a new lobby (hosting when `host`) takes the game state's network objects back.
// Without a network game, the multiplayer screen instead.
void OpenSetupScreen(bool host);

// The host turns away a machine that connects once the match has started: it is told so (the reason
// kKickedMatchStarted) and refused, so that it gets nothing more and no seat. Whoever takes the server's
// connect notices from the Start on (the load screen, the session) calls it with the notice.
void TurnAwayLatecomer(kxConnectMessagePayload& notice);

// Fills the hooks' entries of these screens.
void AddLobbyHooks(kxFrontEndHooks& hooks);
