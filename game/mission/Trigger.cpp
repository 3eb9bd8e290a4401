/*
 * Defines the names of three node messages and the constructor of the orientation payload.
 */
#include "game/mission/Trigger.h"

#include <atomic>

const kxTypeName kxTriggerDestroy("kxTriggerDestroy");
const kxTypeName kxTriggerRender("kxTriggerRender");
const kxTypeName kxTriggerSendOrientation("kxTriggerSendOrientation");

kxTriggerSendOrientationPayload::kxTriggerSendOrientationPayload()
{
    KX_RECORD_ID_NAME(kxTriggerSendOrientation);
}
