#pragma once
// How hard each kind of damage hits each kind of target: the world fills the table when it is made, and
// cars, the character and pedestrians scale what hits them by it.
#include <cstdint>

// Damage factors by target class (row: 0, 1 on foot and pedestrians, 2 cars) and damage type (column).
extern float DamageScale[3][5];
// The amount unchanged for a class or type outside the table.
float ScaleDamage(float amount, std::int32_t damageType, std::int32_t targetClass);
