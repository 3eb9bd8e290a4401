#pragma once
// kxRemoteDriver: the driver of a car whose player sits at another machine. The car moves by its network
// messages, so the driver steers nothing: it owns a player slot and counts as player-controlled, so that a
// flipped car rights itself as the local player's does.
#include "game/vehicles/drivers/Driver.h"

class kxRemoteDriver : public kxDriver
{
    KX_DECLARE_TYPE(kxRemoteDriver)

public:
    // Makes the player slot and registers it under a new handle in the game's entities.
    kxRemoteDriver();
    // Deletes the slot when it is still registered (and with it the car the slot still holds).
    ~kxRemoteDriver() override;
};
