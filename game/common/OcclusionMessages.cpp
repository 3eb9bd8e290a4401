#include "game/session/VisMessages.h"

const kxTypeName kxOcclusionData("kxOcclusionData");
const kxTypeName kxOcclusionRender("kxOcclusionRender");
