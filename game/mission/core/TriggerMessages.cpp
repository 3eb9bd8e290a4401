/*
 * Defines the one object behind each message name that the mission nodes' header declares extern,
 * so that handler tables and senders refer to the same object. A new message needs both its extern
 * declaration and a definition here, or code that uses it does not link. Building a
 * send-orientation payload also runs KX_RECORD_ID_NAME for its message.
 */
#include "game/mission/core/TriggerMessages.h"

#include <atomic>

const kxTypeName kxTriggerMessage("kxTriggerMessage");
const kxTypeName kxTriggerAlternateMessage("kxTriggerAlternateMessage");
const kxTypeName kxTriggerDelay("kxTriggerDelay");
const kxTypeName kxTriggerReset("kxTriggerReset");
const kxTypeName kxTriggerEnable("kxTriggerEnable");
const kxTypeName kxTriggerDisable("kxTriggerDisable");
const kxTypeName kxTriggerEnabled("kxTriggerEnabled");
const kxTypeName kxTriggerDestroy("kxTriggerDestroy");
const kxTypeName kxGetTriggerTarget("kxGetTriggerTarget");
const kxTypeName kxTriggerOrientation("kxTriggerOrientation");
const kxTypeName kxTriggerRender("kxTriggerRender");
const kxTypeName kxTriggerText("kxTriggerText");
const kxTypeName kxTriggerPreCache("kxTriggerPreCache");
const kxTypeName kxTriggerSendOrientation("kxTriggerSendOrientation");
const kxTypeName kxSerializeLoad("kxSerializeLoad");
const kxTypeName kxSerializeSave("kxSerializeSave");

kxTriggerSendOrientationPayload::kxTriggerSendOrientationPayload()
{
    KX_RECORD_ID_NAME(kxTriggerSendOrientation);
}
