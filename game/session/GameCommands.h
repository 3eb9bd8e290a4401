#pragma once
// The game's debug console commands of test mode: the sky's fog, lights and flare, the camera-mode records
// of the player's car type or character, the world's step rate and gravity, the motion blur, the debug
// switches and displays, and the writers that keep what was tuned ("SAVELIGHT", "FLARESAVE", "SAVECAM").
// The game state adds them, with the editor's "MISSIONEDITOR", to its command table when it is made in
// test mode; they act on whatever game state is current.
class kxGameState;

void AddGameCommands(kxGameState& state);
