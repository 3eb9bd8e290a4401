#include "game/vehicles/car/CarGame.h"

kxCarGame* CarGame = nullptr;
