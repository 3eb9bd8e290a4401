#include "game/mission/RushCreatePlayerParameter.h"

kxRushCreatePlayerParameter::kxRushCreatePlayerParameter() = default;
