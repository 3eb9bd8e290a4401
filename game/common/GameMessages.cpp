/*
 * Defines the message name objects and the constructors of payloads tied to one message. Each
 * constructor starts from the header's member defaults, then runs KX_RECORD_ID_NAME with its
 * message, so a query nobody answers still reads as those defaults.
 */
#include "game/common/GameMessages.h"

#include <atomic>

// The header's extern declarations give these const objects external linkage; without them each
// would be private to this file.
const kxTypeName kxGameReset("kxGameReset");
const kxTypeName kxOrientation("kxOrientation");
const kxTypeName kxGetGeometry("kxGetGeometry");
const kxTypeName kxGetCamera("kxGetCamera");
const kxTypeName kxAddEntityListener("kxAddEntityListener");
const kxTypeName kxDelEntityListener("kxDelEntityListener");
const kxTypeName kxEntityKilled("kxEntityKilled");
const kxTypeName kxVolumeEnter("kxVolumeEnter");
const kxTypeName kxVolumeLeave("kxVolumeLeave");
const kxTypeName kxVolumeNear("kxVolumeNear");
const kxTypeName kxKickMessage("kxKickMessage");
const kxTypeName kxMPActionMessage("kxMPActionMessage");
const kxTypeName kxGetName("kxGetName");
const kxTypeName kxAddCheckpoint("kxAddCheckpoint");
const kxTypeName kxDelCheckpoint("kxDelCheckpoint");
const kxTypeName kxGetCheckpoint("kxGetCheckpoint");
const kxTypeName kxAddTarget("kxAddTarget");
const kxTypeName kxDelTarget("kxDelTarget");
const kxTypeName kxDamageMessage("kxDamageMessage");
const kxTypeName kxExtDamageMessage("kxExtDamageMessage");
const kxTypeName kxTargetMessage("kxTargetMessage");
const kxTypeName kxVisTest("kxVisTest");
const kxTypeName kxCamOrientation("kxCamOrientation");
// Named apart from its text because kxCamMode is the payload struct, which a variable of that name
// would hide.
const kxTypeName kxCamModeMessage("kxCamMode");
const kxTypeName kxCamModeOverride("kxCamModeOverride");

// The records peers exchange or that mirror stored bytes keep their sizes everywhere.
static_assert(sizeof(kxOrientationPayload) == 28);
static_assert(sizeof(kxEntityKilledPayload) == 8);
static_assert(sizeof(kxVolumePayload) == 8);
static_assert(sizeof(kxMPActionPayload) == 12);
static_assert(sizeof(kxAddCheckpointPayload) == 8);
static_assert(sizeof(kxEntityIdPayload) == 4);
static_assert(sizeof(kxGetCheckpointPayload) == 8);
// 4 for the mode, 12 + 16 + 16 + 12 + 12 for the vectors and rotations, 4 for the scale.
static_assert(sizeof(kxCamOrientationPayload) == 76);

kxOrientationPayload::kxOrientationPayload()
{
    KX_RECORD_ID_NAME(kxOrientation);
}

kxGetGeometryPayload::kxGetGeometryPayload()
{
    KX_RECORD_ID_NAME(kxGetGeometry);
}

kxGetCameraPayload::kxGetCameraPayload()
{
    KX_RECORD_ID_NAME(kxGetCamera);
}

kxGetNamePayload::kxGetNamePayload()
{
    KX_RECORD_ID_NAME(kxGetName);
}

kxGetCheckpointPayload::kxGetCheckpointPayload()
{
    KX_RECORD_ID_NAME(kxGetCheckpoint);
}

// A type left unset is 0, which is kFire.
kxDamagePayload::kxDamagePayload()
{
    KX_RECORD_ID_NAME(kxDamageMessage);
}

// The base constructor has already run with kxDamageMessage; this body follows with the extended
// message.
kxExtDamagePayload::kxExtDamagePayload()
{
    // The plain message follows the extended one when nobody handles it.
    KX_RECORD_ID_NAME(kxExtDamageMessage);
}

// Health and priority start at 0, so an unanswered query reads as no target.
kxTargetPayload::kxTargetPayload()
{
    KX_RECORD_ID_NAME(kxTargetMessage);
}

kxVisTestPayload::kxVisTestPayload()
{
    KX_RECORD_ID_NAME(kxVisTest);
}

kxCamOrientationPayload::kxCamOrientationPayload()
{
    KX_RECORD_ID_NAME(kxCamOrientation);
}

kxCamMode::kxCamMode()
{
    KX_RECORD_ID_NAME(kxCamModeMessage);
}
