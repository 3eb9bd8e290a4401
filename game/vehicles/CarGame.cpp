/*
 * Defines the global game pointer, which starts as null.
 */
#include "game/vehicles/CarGame.h"

kxCarGame* CarGame = nullptr;
