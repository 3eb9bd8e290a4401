#include "game/mission/core/ClassFactory.h"

#include "game/mission/actions/ControlItem.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/GiveItem.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/logic/StartTrigger.h"

kxClassRow TaxiClassRows[kTaxiRowCount] = {};
std::vector<kxClassCreator> kxClassFactory;

namespace
{

// A row whose class the game does not have yet: a script holding one meets an unknown class.
constexpr kxClassRow kNotBuilt{};

// The order is the stored scripts' and the editor's; every row keeps its place.
const kxClassRow kMissionRows[kFirstTaxiRow] = {
    kNotBuilt,                        // 0 kxCreateAIDriver
    kNotBuilt,                        // 1 kxCreateCamera
    ClassRowOf<kxCreateCar>(),        // 2
    kNotBuilt,                        // 3 kxCreateHumanDriver
    kNotBuilt,                        // 4 kxCreatePed
    kNotBuilt,                        // 5 kxCreateSound
    kNotBuilt,                        // 6 kxDestroyAIDriver
    kNotBuilt,                        // 7 kxDestroyEntity
    kNotBuilt,                        // 8 kxResetTrigger
    ClassRowOf<kxEnableTrigger>(),    // 9
    ClassRowOf<kxDisableTrigger>(),   // 10
    ClassRowOf<kxCountTrigger>(),     // 11
    ClassRowOf<kxDummyTrigger>(),     // 12
    ClassRowOf<kxKeyTrigger>(),       // 13
    kNotBuilt,                        // 14 kxVolumeTrigger
    ClassRowOf<kxRandomTrigger>(),    // 15
    ClassRowOf<kxDelayTrigger>(),     // 16
    ClassRowOf<kxTimeTrigger>(),      // 17
    kNotBuilt,                        // 18 kxCreateTextMessage
    kNotBuilt,                        // 19 kxEndGame
    kNotBuilt,                        // 20 kxDestroySound
    ClassRowOf<kxStartTrigger>(),     // 21
    kNotBuilt,                        // 22 kxEnterEvent
    kNotBuilt,                        // 23 kxLeaveEvent
    kNotBuilt,                        // 24 kxEntityKilledEvent
    kNotBuilt,                        // 25 kxCutSceneBars
    kNotBuilt,                        // 26 kxScreenImage
    kNotBuilt,                        // 27 kxTriggerTarget
    ClassRowOf<kxGiveItem>(),         // 28
    ClassRowOf<kxControlItem>(),      // 29
    kNotBuilt,                        // 30 kxHUDLink
    kNotBuilt,                        // 31 kxShowModel
    kNotBuilt,                        // 32 kxScriptLink
    kNotBuilt,                        // 33 kxScriptClean
    kNotBuilt,                        // 34 kxTimeScalar
    kNotBuilt,                        // 35 kxHurtEntity
    kNotBuilt,                        // 36 kxModifyPed
    kNotBuilt,                        // 37 kxCreateCharacter
    kNotBuilt,                        // 38 kxModifyCharacter
    ClassRowOf<kxCompareTrigger>(),   // 39
    kNotBuilt,                        // 40 kxTextNote
    kNotBuilt,                        // 41 kxSpawnTraffic
    kNotBuilt,                        // 42 kxSpawnPedestrians
    kNotBuilt,                        // 43 kxPlayMusic
    kNotBuilt,                        // 44 kxLoadSky
    kNotBuilt,                        // 45 kxSpawnBoss
    kNotBuilt,                        // 46 kxScriptParameter
    kNotBuilt,                        // 47 kxMPCreateCar
    kNotBuilt,                        // 48 kxMPScoreMenu
    kNotBuilt,                        // 49 kxMPAction
    kNotBuilt,                        // 50 kxEntityCache
    kNotBuilt,                        // 51 kxCheckpoint
    kNotBuilt,                        // 52 kxFinish
    kNotBuilt,                        // 53 kxRushCreatePlayer
    kNotBuilt,                        // 54 kxRushEndGame
    kNotBuilt,                        // 55 kxRushStart
};

void AddRow(const kxClassRow& row)
{
    if (row.typeName != nullptr && row.create != nullptr)
    {
        kxClassFactory.push_back(kxClassCreator{row.typeName().Id(), row.create});
    }
}

} // namespace

void BuildClassFactory()
{
    if (!kxClassFactory.empty())
    {
        return;
    }
    kxClassFactory.reserve(kClassRowCount);
    for (const kxClassRow& row : kMissionRows)
    {
        AddRow(row);
    }
    for (const kxClassRow& row : TaxiClassRows)
    {
        AddRow(row);
    }
}
