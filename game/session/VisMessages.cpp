/*
 * Defines the type names by which the visibility messages are identified.
 */
#include "game/session/VisMessages.h"

const kxTypeName kxVisTest("kxVisTest");
const kxTypeName kxOcclusionData("kxOcclusionData");
const kxTypeName kxOcclusionRender("kxOcclusionRender");
