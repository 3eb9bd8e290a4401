#pragma once
// The editor classes that are the binding layer alone: the palette places them and scripts holding them
// open and save whole, with their runtime link lists as Normal links, their palette caption as title and no
// settings ("No settings available for this object."). Each becomes a class of its own, with its lines,
// colours, link rules and dialog, by replacing its line here.
#include "editor/graph/EditBinding.h"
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
#include "game/mission/logic/TriggerTarget.h"
#include "game/mission/logic/VolumeEvents.h"
#include "game/mission/logic/VolumeTrigger.h"
#include "game/mission/modes/MultiplayerNodes.h"
#include "game/mission/modes/RushNodes.h"
#include "game/mission/modes/ScriptParameter.h"
#include "game/mission/race/Checkpoint.h"
#include "game/mission/race/Finish.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"

using kxEditVolumeTrigger = kxEditBinding<kxVolumeTrigger, &kxEditVolumeTriggerTypeName>;
using kxEditTriggerTarget = kxEditBinding<kxTriggerTarget, &kxEditTriggerTargetTypeName>;
using kxEditNearEvent = kxEditBinding<kxNearEvent, &kxEditNearEventTypeName>;
using kxEditPlayerCarTrigger = kxEditBinding<kxPlayerCarTrigger, &kxEditPlayerCarTriggerTypeName>;
using kxEditCreateCarTrigger = kxEditBinding<kxCreateCar, &kxEditCreateCarTriggerTypeName>;
using kxEditCreateAIDriverTrigger = kxEditBinding<kxCreateAIDriver, &kxEditCreateAIDriverTriggerTypeName>;
using kxEditCreateDriverTrigger = kxEditBinding<kxCreateHumanDriver, &kxEditCreateDriverTriggerTypeName>;
using kxEditCreateCameraTrigger = kxEditBinding<kxCreateCamera, &kxEditCreateCameraTriggerTypeName>;
using kxEditCreateSound = kxEditBinding<kxCreateSound, &kxEditCreateSoundTypeName>;
using kxEditDestroySound = kxEditBinding<kxDestroySound, &kxEditDestroySoundTypeName>;
using kxEditPlayMusic = kxEditBinding<kxPlayMusic, &kxEditPlayMusicTypeName>;
using kxEditCreatePed = kxEditBinding<kxCreatePed, &kxEditCreatePedTypeName>;
using kxEditModifyPed = kxEditBinding<kxModifyPed, &kxEditModifyPedTypeName>;
using kxEditCreateCharacter = kxEditBinding<kxCreateCharacter, &kxEditCreateCharacterTypeName>;
using kxEditModCharacter = kxEditBinding<kxModifyCharacter, &kxEditModCharacterTypeName>;
using kxEditCreateCharacterAI = kxEditBinding<kxCreateCharacterAI, &kxEditCreateCharacterAITypeName>;
using kxEditScreenImage = kxEditBinding<kxScreenImage, &kxEditScreenImageTypeName>;
using kxEditTimeScalar = kxEditBinding<kxTimeScalar, &kxEditTimeScalarTypeName>;
using kxEditScriptClean = kxEditBinding<kxScriptClean, &kxEditScriptCleanTypeName>;
using kxEditScriptLink = kxEditBinding<kxScriptLink, &kxEditScriptLinkTypeName>;
using kxEditScriptParameter = kxEditBinding<kxScriptParameter, &kxEditScriptParameterTypeName>;
using kxEditMPAction = kxEditBinding<kxMPAction, &kxEditMPActionTypeName>;
using kxEditMPCreateCar = kxEditBinding<kxMPCreateCar, &kxEditMPCreateCarTypeName>;
using kxEditMPScoreMenu = kxEditBinding<kxMPScoreMenu, &kxEditMPScoreMenuTypeName>;
using kxEditEntityCache = kxEditBinding<kxEntityCache, &kxEditEntityCacheTypeName>;
using kxEditCheckpoint = kxEditBinding<kxCheckpoint, &kxEditCheckpointTypeName>;
using kxEditFinish = kxEditBinding<kxFinish, &kxEditFinishTypeName>;
using kxEditSpawnBoss = kxEditBinding<kxSpawnBoss, &kxEditSpawnBossTypeName>;
using kxEditControlItem = kxEditBinding<kxControlItem, &kxEditControlItemTypeName>;
using kxEditGiveItem = kxEditBinding<kxGiveItem, &kxEditGiveItemTypeName>;
using kxEditEntityKilledEvent = kxEditBinding<kxEntityKilledEvent, &kxEditEntityKilledEventTypeName>;
using kxEditCompareTrigger = kxEditBinding<kxCompareTrigger, &kxEditCompareTriggerTypeName>;
using kxEditDestroyAIDriver = kxEditBinding<kxDestroyAIDriver, &kxEditDestroyAIDriverTypeName>;
using kxEditDestroyEntity = kxEditBinding<kxDestroyEntity, &kxEditDestroyEntityTypeName>;
using kxEditHurtEntity = kxEditBinding<kxHurtEntity, &kxEditHurtEntityTypeName>;
using kxEditEndGame = kxEditBinding<kxEndGame, &kxEditEndGameTypeName>;
using kxEditCreateTextMessage = kxEditBinding<kxCreateTextMessage, &kxEditCreateTextMessageTypeName>;
using kxEditCutSceneBars = kxEditBinding<kxCutSceneBars, &kxEditCutSceneBarsTypeName>;
using kxEditHUDLink = kxEditBinding<kxHUDLink, &kxEditHUDLinkTypeName>;
using kxEditTextNote = kxEditBinding<kxTextNote, &kxEditTextNoteTypeName>;
using kxEditLoadSky = kxEditBinding<kxLoadSky, &kxEditLoadSkyTypeName>;
using kxEditShowModel = kxEditBinding<kxShowModel, &kxEditShowModelTypeName>;
using kxEditSpawnPedestrians = kxEditBinding<kxSpawnPedestrians, &kxEditSpawnPedestriansTypeName>;
using kxEditSpawnTraffic = kxEditBinding<kxSpawnTraffic, &kxEditSpawnTrafficTypeName>;
using kxEditRushCreatePlayer = kxEditBinding<kxRushCreatePlayer, &kxEditRushCreatePlayerTypeName>;
using kxEditRushEndGame = kxEditBinding<kxRushEndGame, &kxEditRushEndGameTypeName>;
using kxEditRushStart = kxEditBinding<kxRushStart, &kxEditRushStartTypeName>;
using kxEditCreatePassenger = kxEditBinding<kxCreatePassenger, &kxEditCreatePassengerTypeName>;
using kxEditDropoff = kxEditBinding<kxDropoff, &kxEditDropoffTypeName>;
using kxEditTaxiEvent = kxEditBinding<kxTaxiEvent, &kxEditTaxiEventTypeName>;
using kxEditTaxiManager = kxEditBinding<kxTaxiManager, &kxEditTaxiManagerTypeName>;
using kxEditCreateTaxiDriver = kxEditBinding<kxCreateTaxiDriver, &kxEditCreateTaxiDriverTypeName>;
using kxEditTaxiCharacter = kxEditBinding<kxTaxiCharacter, &kxEditTaxiCharacterTypeName>;
