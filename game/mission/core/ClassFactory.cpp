/*
 * Turns a fixed table of mission node classes, followed by the taxi mode's rows, into the list of
 * creators that dump readers look classes up in. BuildClassFactory passes both tables through
 * AddRow, which drops empty rows and resolves each class's identifier at that moment. The taxi
 * table has to be filled before the first call, because a list that already has entries is left as
 * it is. Readers keep pointers into the list, so its elements must not move once they have been
 * handed out.
 */
#include "game/mission/core/ClassFactory.h"

#include "game/mission/actions/ControlItem.h"
#include "game/mission/actions/CreateCamera.h"
#include "game/mission/actions/CreateCar.h"
#include "game/mission/actions/CreateDriver.h"
#include "game/mission/actions/CreatePeople.h"
#include "game/mission/actions/EntityActions.h"
#include "game/mission/actions/GiveItem.h"
#include "game/mission/actions/ScreenNodes.h"
#include "game/mission/actions/SessionNodes.h"
#include "game/mission/actions/ShowModel.h"
#include "game/mission/actions/SoundNodes.h"
#include "game/mission/actions/SpawnBoss.h"
#include "game/mission/actions/SpawnPedestrians.h"
#include "game/mission/actions/SpawnTraffic.h"
#include "game/mission/logic/EntityCache.h"
#include "game/mission/logic/KeyTimeTriggers.h"
#include "game/mission/logic/LogicNodes.h"
#include "game/mission/logic/StartTrigger.h"
#include "game/mission/logic/TriggerTarget.h"
#include "game/mission/logic/VolumeEvents.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"

// The empty initialiser leaves both pointers of each row null until the taxi mode fills it; AddRow
// passes over rows still in that state.
kxClassRow TaxiClassRows[kTaxiRowCount] = {};
std::vector<kxClassCreator> kxClassFactory;

namespace
{

// The order is the stored scripts' and the editor's; every row keeps its place.
const kxClassRow kMissionRows[kFirstTaxiRow] = {
    ClassRowOf<kxCreateAIDriver>(),   // 0
    ClassRowOf<kxCreateCamera>(),     // 1
    ClassRowOf<kxCreateCar>(),        // 2
    ClassRowOf<kxCreateHumanDriver>(), // 3
    ClassRowOf<kxCreatePed>(),        // 4
    ClassRowOf<kxCreateSound>(),      // 5
    ClassRowOf<kxDestroyAIDriver>(),  // 6
    ClassRowOf<kxDestroyEntity>(),    // 7
    ClassRowOf<kxResetTrigger>(),     // 8
    ClassRowOf<kxEnableTrigger>(),    // 9
    ClassRowOf<kxDisableTrigger>(),   // 10
    ClassRowOf<kxCountTrigger>(),     // 11
    ClassRowOf<kxDummyTrigger>(),     // 12
    ClassRowOf<kxKeyTrigger>(),       // 13
    ClassRowOf<kxVolumeTrigger>(),    // 14
    ClassRowOf<kxRandomTrigger>(),    // 15
    ClassRowOf<kxDelayTrigger>(),     // 16
    ClassRowOf<kxTimeTrigger>(),      // 17
    ClassRowOf<kxCreateTextMessage>(), // 18
    ClassRowOf<kxEndGame>(),          // 19
    ClassRowOf<kxDestroySound>(),     // 20
    ClassRowOf<kxStartTrigger>(),     // 21
    ClassRowOf<kxEnterEvent>(),       // 22
    ClassRowOf<kxLeaveEvent>(),       // 23
    ClassRowOf<kxEntityKilledEvent>(), // 24
    ClassRowOf<kxCutSceneBars>(),     // 25
    ClassRowOf<kxScreenImage>(),      // 26
    ClassRowOf<kxTriggerTarget>(),    // 27
    ClassRowOf<kxGiveItem>(),         // 28
    ClassRowOf<kxControlItem>(),      // 29
    ClassRowOf<kxHUDLink>(),          // 30
    ClassRowOf<kxShowModel>(),        // 31
    ClassRowOf<kxScriptLink>(),       // 32
    ClassRowOf<kxScriptClean>(),      // 33
    ClassRowOf<kxTimeScalar>(),       // 34
    ClassRowOf<kxHurtEntity>(),       // 35
    ClassRowOf<kxModifyPed>(),        // 36
    ClassRowOf<kxCreateCharacter>(),  // 37
    ClassRowOf<kxModifyCharacter>(),  // 38
    ClassRowOf<kxCompareTrigger>(),   // 39
    ClassRowOf<kxTextNote>(),         // 40
    ClassRowOf<kxSpawnTraffic>(),     // 41
    ClassRowOf<kxSpawnPedestrians>(), // 42
    ClassRowOf<kxPlayMusic>(),        // 43
    ClassRowOf<kxLoadSky>(),          // 44
    ClassRowOf<kxSpawnBoss>(),        // 45
    ClassRowOf<kxScriptParameter>(),  // 46
    ClassRowOf<kxMPCreateCar>(),      // 47
    ClassRowOf<kxMPScoreMenu>(),      // 48
    ClassRowOf<kxMPAction>(),         // 49
    ClassRowOf<kxEntityCache>(),      // 50
    ClassRowOf<kxCheckpoint>(),       // 51
    ClassRowOf<kxFinish>(),           // 52
    ClassRowOf<kxRushCreatePlayer>(), // 53
    ClassRowOf<kxRushEndGame>(),      // 54
    ClassRowOf<kxRushStart>(),        // 55
};

// A row needs both its type name and its create function to get a creator. A skipped row leaves no
// gap, so a creator's index equals its row number only while no earlier row was skipped: with rows
// 0 to 55 filled and row 56 empty, row 57 lands at index 56.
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
    // kxDumpReader::AddClassCreator stores a creator's address. Filling the list again would add
    // the classes twice and could reallocate the vector, leaving those addresses dangling.
    if (!kxClassFactory.empty())
    {
        return;
    }
    // Room for the 56 mission rows and the 7 taxi rows, 63 in all, so the list does not reallocate
    // while it is being filled.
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
