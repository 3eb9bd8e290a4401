/*
 * Defines the two type names that identify the occlusion messages program-wide.
 */
#include "game/common/OcclusionMessages.h"

const kxTypeName kxOcclusionData("kxOcclusionData");
const kxTypeName kxOcclusionRender("kxOcclusionRender");
