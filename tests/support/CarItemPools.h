#pragma once
// The car items' free lists and those of the projectiles they fire handed back: every object that waits in
// one is deleted (the shared models stay).
#include "game/effects/marks/Shell.h"
#include "game/effects/projectiles/Airstrike.h"
#include "game/effects/projectiles/Bullet.h"
#include "game/effects/projectiles/Grenade.h"
#include "game/effects/projectiles/Missile.h"
#include "game/vehicles/car/CarHorn.h"
#include "game/vehicles/equipment/CarWeapon.h"
#include "support/Pools.h"

inline void EmptyCarItemPools()
{
    EmptyPool(CarAirStrikeFreeList);
    EmptyPool(CarFlamerFreeList);
    EmptyPool(CarMineFreeList);
    EmptyPool(CarMiniGunFreeList);
    EmptyPool(CarMissileFreeList);
    EmptyPool(CarRocketFreeList);
    EmptyPool(CarRockFreeList);
}

inline void EmptyProjectilePools()
{
    EmptyPool(BulletFreeList);
    EmptyPool(GrenadeFreeList);
    EmptyPool(MineFreeList);
    EmptyPool(MissileFreeList);
    EmptyPool(RocketFreeList);
    EmptyPool(AirstrikeFreeList);
    EmptyPool(ShellPool);
    EmptyPool(ShellSensorPool);
}
