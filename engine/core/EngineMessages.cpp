/*
 * Defines the single shared object behind each engine message, built from the message's own name.
 */
#include "engine/core/EngineMessages.h"

const kxTypeName kxSceneAdd("kxSceneAdd");
const kxTypeName kxSceneDel("kxSceneDel");
const kxTypeName kxUserInput("kxUserInput");
const kxTypeName kxUpdate("kxUpdate");
const kxTypeName kxFinalUpdate("kxFinalUpdate");
const kxTypeName kxRender("kxRender");
