/*
 * Multiplies damage by a table factor; the table is all zero until it is filled.
 */
#include "game/common/DamageScale.h"

float DamageScale[3][5] = {};

float ScaleDamage(float amount, std::int32_t damageType, std::int32_t targetClass)
{
    if (targetClass < 0 || targetClass > 2 || damageType < 0 || damageType > 4)
    {
        return amount;
    }
    return amount * DamageScale[targetClass][damageType];
}
