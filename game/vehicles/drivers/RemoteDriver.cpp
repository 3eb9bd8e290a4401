/*
 * Ties a player slot's lifetime to the driver's and marks it player-controlled.
 */
#include "game/vehicles/drivers/RemoteDriver.h"

kxRemoteDriver::kxRemoteDriver()
{
    MakeOwnSlot();
    playerControlled = 1;
}

kxRemoteDriver::~kxRemoteDriver()
{
    DeleteOwnSlot();
}
