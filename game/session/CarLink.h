#pragma once
// The game state's answers to what cars ask of the running game (kxCarGame): the halo groups, the motion
// blur, the local player's car, the main camera, the name-tag font and the network role.
class kxGameState;

// Installed for the game state while it lives.
void InstallCarGame(kxGameState& state);
void RemoveCarGame(kxGameState& state);
