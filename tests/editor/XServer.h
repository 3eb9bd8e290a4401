#pragma once
// What the tests ask of the X server itself, past wxWidgets: the mouse wheel (wxWidgets' input simulator has
// none) and the stacking of top-level windows, which a window manager decides.
#include <string>

// Notches away from the user (positive) or toward; sideways: to the right (positive) or left. False without
// a server that takes XTest input.
bool TurnMouseWheel(int notches);
bool TurnMouseWheelSideways(int notches);
// Whether a window manager runs on the display.
bool WindowManagerRuns();
// Whether the top-level window titled `upper` is stacked above the one titled `lower`, both on screen.
bool StackedAbove(const std::string& upper, const std::string& lower);
