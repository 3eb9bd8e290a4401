#include "game/common/GameConfig.h"
#include "game/common/ScoreScreen.h"

#include "engine/core/Log.h"
#include "game/common/HighScoreScreen.h"

kxGameConfig GameConfig;

namespace
{

kxOptionItem reflectionItem;

} // namespace

kxOptionItem* ReflectionOptionItem = &reflectionItem;

bool WaterReflectionsAvailable()
{
    return GameConfig.reflection != 0 && ReflectionOptionItem != nullptr &&
           (ReflectionOptionItem->controlFlags & kxOptionItem::kEnabled) != 0;
}

void kxGameConfig::Save()
{
    LogMessage(gLog, "kxGameConfig: stand-in store, the settings are not saved");
}

void kxGameConfig::ResetCareer()
{
    career = 0;
    money = 0.0f;
    ownedCars.clear();
    currentCar.clear();
    currentColour = 0;
    rushWins = 0;
    optionFlag = 1;
    results.clear();
}
kxHighScoreScreen* (*MakeHighScoreScreen)() = nullptr;
kxScoreScreen* (*MakeScoreScreen)(bool) = nullptr;
