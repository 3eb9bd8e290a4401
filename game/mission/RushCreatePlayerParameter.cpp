/*
 * Defines the shared identifier list and the parameter entity's default constructor.
 */
#include "game/mission/RushCreatePlayerParameter.h"

std::vector<std::int32_t> PlayerParameterIds;

kxRushCreatePlayerParameter::kxRushCreatePlayerParameter() = default;
