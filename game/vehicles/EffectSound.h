#pragma once
// The effect channels moved down to the effects, which play them too.
#include "game/effects/EffectSound.h"
