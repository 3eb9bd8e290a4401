#pragma once
// The mouse wheel turned on the X server (wxWidgets' input simulator has no wheel): notches away from the
// user (positive) or toward. False without a server that takes XTest input.
bool TurnMouseWheel(int notches);
