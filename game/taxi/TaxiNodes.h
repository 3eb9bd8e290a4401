#pragma once
// The taxi mode's mission-script nodes, as stand-ins: each has its class and reads and writes the base
// fields of a node, so that the class factory knows them and scripts holding them load. Their own fields
// and behaviour come with the taxi mode.
#include "game/mission/core/Trigger.h"

class kxCreatePassenger : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreatePassenger)
};

class kxDropoff : public kxTrigger
{
    KX_DECLARE_TYPE(kxDropoff)
};

class kxTaxiEvent : public kxTrigger
{
    KX_DECLARE_TYPE(kxTaxiEvent)
};

class kxTaxiManager : public kxTrigger
{
    KX_DECLARE_TYPE(kxTaxiManager)
};

class kxCreateTaxiDriver : public kxTrigger
{
    KX_DECLARE_TYPE(kxCreateTaxiDriver)
};

class kxTaxiCharacter : public kxTrigger
{
    KX_DECLARE_TYPE(kxTaxiCharacter)
};

// Fills the class factory's taxi rows and installs the score screens' maker; called at start-up, before the
// first script loads.
void InstallTaxiClassRows();
