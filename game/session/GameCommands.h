#pragma once
// The game's debug console commands of test mode, registered in the game state's command table. This is a
// stand-in that registers only the editor's "MISSIONEDITOR"; the real commands replace this header and
// its source.
class kxGameState;

void AddGameCommands(kxGameState& state);
