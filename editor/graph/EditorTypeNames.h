#pragma once
// The type names of the editor classes. Each has the editor class's own name and the identifier of the
// runtime class it edits: the dump writer stores only identifiers, so a script the editor saves loads in
// the game as runtime nodes, and the editor's node factories are found under the same identifiers. Built on
// first use, so they are ready for code that runs before the program's entry.
#include "engine/core/TypeName.h"

// The name of the editor class, the identifier of the runtime class's name.
kxTypeName EditorTypeName(const char* editorClass, const char* runtimeClass);

// Declares Editor##TypeName(), the editor class's type-name object.
#define KX_EDITOR_TYPE_NAME(Editor, Runtime)                                                                 \
    inline const kxTypeName& Editor##TypeName()                                                              \
    {                                                                                                        \
        static const kxTypeName typeName = EditorTypeName(#Editor, #Runtime);                                \
        return typeName;                                                                                     \
    }

KX_EDITOR_TYPE_NAME(kxEditTimeTrigger, kxTimeTrigger)
KX_EDITOR_TYPE_NAME(kxEditCountTrigger, kxCountTrigger)
KX_EDITOR_TYPE_NAME(kxEditResetTrigger, kxResetTrigger)
KX_EDITOR_TYPE_NAME(kxEditKeyTrigger, kxKeyTrigger)
KX_EDITOR_TYPE_NAME(kxEditVolumeTrigger, kxVolumeTrigger)
KX_EDITOR_TYPE_NAME(kxEditDummyTrigger, kxDummyTrigger)
KX_EDITOR_TYPE_NAME(kxEditCreateCarTrigger, kxCreateCar)
KX_EDITOR_TYPE_NAME(kxEditCreateAIDriverTrigger, kxCreateAIDriver)
KX_EDITOR_TYPE_NAME(kxEditCreateCameraTrigger, kxCreateCamera)
KX_EDITOR_TYPE_NAME(kxEditRandomTrigger, kxRandomTrigger)
KX_EDITOR_TYPE_NAME(kxEditEnableTrigger, kxEnableTrigger)
KX_EDITOR_TYPE_NAME(kxEditDisableTrigger, kxDisableTrigger)
KX_EDITOR_TYPE_NAME(kxEditDelayTrigger, kxDelayTrigger)
KX_EDITOR_TYPE_NAME(kxEditCreateSound, kxCreateSound)
KX_EDITOR_TYPE_NAME(kxEditEnterEvent, kxEnterEvent)
KX_EDITOR_TYPE_NAME(kxEditLeaveEvent, kxLeaveEvent)
KX_EDITOR_TYPE_NAME(kxEditCreatePed, kxCreatePed)
KX_EDITOR_TYPE_NAME(kxEditModifyPed, kxModifyPed)
KX_EDITOR_TYPE_NAME(kxEditScreenImage, kxScreenImage)
KX_EDITOR_TYPE_NAME(kxEditTriggerTarget, kxTriggerTarget)
KX_EDITOR_TYPE_NAME(kxEditScriptClean, kxScriptClean)
KX_EDITOR_TYPE_NAME(kxEditTimeScalar, kxTimeScalar)
KX_EDITOR_TYPE_NAME(kxEditScriptLink, kxScriptLink)
KX_EDITOR_TYPE_NAME(kxEditControlItem, kxControlItem)
KX_EDITOR_TYPE_NAME(kxEditGiveItem, kxGiveItem)
KX_EDITOR_TYPE_NAME(kxEditEntityKilledEvent, kxEntityKilledEvent)
KX_EDITOR_TYPE_NAME(kxEditCompareTrigger, kxCompareTrigger)
KX_EDITOR_TYPE_NAME(kxEditCreateCharacter, kxCreateCharacter)
KX_EDITOR_TYPE_NAME(kxEditMission, kxStartTrigger)
KX_EDITOR_TYPE_NAME(kxEditScriptParameter, kxScriptParameter)
KX_EDITOR_TYPE_NAME(kxEditMPCreateCar, kxMPCreateCar)
KX_EDITOR_TYPE_NAME(kxEditMPScoreMenu, kxMPScoreMenu)
KX_EDITOR_TYPE_NAME(kxEditEntityCache, kxEntityCache)
KX_EDITOR_TYPE_NAME(kxEditMPAction, kxMPAction)
KX_EDITOR_TYPE_NAME(kxEditCheckpoint, kxCheckpoint)
KX_EDITOR_TYPE_NAME(kxEditSpawnBoss, kxSpawnBoss)
KX_EDITOR_TYPE_NAME(kxEditFinish, kxFinish)
KX_EDITOR_TYPE_NAME(kxEditCreateCharacterAI, kxCreateCharacterAI)
KX_EDITOR_TYPE_NAME(kxEditCreateTextMessage, kxCreateTextMessage)
KX_EDITOR_TYPE_NAME(kxEditCutSceneBars, kxCutSceneBars)
KX_EDITOR_TYPE_NAME(kxEditDestroyAIDriver, kxDestroyAIDriver)
KX_EDITOR_TYPE_NAME(kxEditDestroyEntity, kxDestroyEntity)
KX_EDITOR_TYPE_NAME(kxEditDestroySound, kxDestroySound)
KX_EDITOR_TYPE_NAME(kxEditEndGame, kxEndGame)
KX_EDITOR_TYPE_NAME(kxEditHUDLink, kxHUDLink)
KX_EDITOR_TYPE_NAME(kxEditHurtEntity, kxHurtEntity)
KX_EDITOR_TYPE_NAME(kxEditLoadSky, kxLoadSky)
KX_EDITOR_TYPE_NAME(kxEditModCharacter, kxModifyCharacter)
KX_EDITOR_TYPE_NAME(kxEditNearEvent, kxNearEvent)
KX_EDITOR_TYPE_NAME(kxEditPlayerCarTrigger, kxPlayerCarTrigger)
KX_EDITOR_TYPE_NAME(kxEditPlayMusic, kxPlayMusic)
KX_EDITOR_TYPE_NAME(kxEditShowModel, kxShowModel)
KX_EDITOR_TYPE_NAME(kxEditSpawnPedestrians, kxSpawnPedestrians)
KX_EDITOR_TYPE_NAME(kxEditSpawnTraffic, kxSpawnTraffic)
KX_EDITOR_TYPE_NAME(kxEditTextNote, kxTextNote)
KX_EDITOR_TYPE_NAME(kxEditRushCreatePlayer, kxRushCreatePlayer)
KX_EDITOR_TYPE_NAME(kxEditRushEndGame, kxRushEndGame)
KX_EDITOR_TYPE_NAME(kxEditRushStart, kxRushStart)
KX_EDITOR_TYPE_NAME(kxEditCreateDriverTrigger, kxCreateHumanDriver)
KX_EDITOR_TYPE_NAME(kxEditCreatePassenger, kxCreatePassenger)
KX_EDITOR_TYPE_NAME(kxEditDropoff, kxDropoff)
KX_EDITOR_TYPE_NAME(kxEditTaxiEvent, kxTaxiEvent)
KX_EDITOR_TYPE_NAME(kxEditTaxiManager, kxTaxiManager)
KX_EDITOR_TYPE_NAME(kxEditCreateTaxiDriver, kxCreateTaxiDriver)
KX_EDITOR_TYPE_NAME(kxEditTaxiCharacter, kxTaxiCharacter)
