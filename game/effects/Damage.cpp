/*
 * Defines the damage message names and has each payload's constructor record the names it goes by.
 */
#include "game/effects/Damage.h"

#include <atomic>

const kxTypeName kxDamageMessage("kxDamageMessage");
const kxTypeName kxExtDamageMessage("kxExtDamageMessage");

kxDamagePayload::kxDamagePayload()
{
    KX_RECORD_ID_NAME(kxDamageMessage);
}

kxExtDamagePayload::kxExtDamagePayload()
{
    KX_RECORD_ID_NAME(kxDamageMessage);
    KX_RECORD_ID_NAME(kxExtDamageMessage);
}
