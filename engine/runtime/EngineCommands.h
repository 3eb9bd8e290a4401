#pragma once
// The engine's own console commands: "EXIT", the statistics switches "FPS", "POLY", "VERTEX",
// "RENDERCALL", "SHADERVAR", "SHADERVARIGNORE", "TEXSWITCH", then "SETWARNINGLEVEL", "T", "PRINTMLPSTACK",
// "WIREFRAME", "MEMREPORT" and the global "SLEEPTIME". They run only when no state knows the word.
#include <string_view>

class kxEngine;

// Creates the thirteen engine commands and adds them, then "SLEEPTIME", to the engine's table. The
// commands live as long as the program.
void AddEngineCommands(kxEngine& engine);

// A switch argument: "0" after any leading blanks is 0, "1" is 1; anything else (or nothing) is -1,
// meaning toggle.
int ParseSwitch(std::u16string_view arguments);
