#pragma once
// The game state's answers to what the mission nodes ask of the running game (kxMissionGame): its network
// role, the current session's play-once flag and the start screen.
class kxGameState;

// Installed for the game state while it lives.
void InstallMissionGame(kxGameState& state);
void RemoveMissionGame(kxGameState& state);
