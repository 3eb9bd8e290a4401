#pragma once
// The editor classes that are the binding layer alone: the palette places them and scripts holding them
// open and save whole, with their runtime link lists as Normal links, their palette caption as title and no
// settings ("No settings available for this object."). Each becomes a class of its own, with its lines,
// colours, link rules and dialog, by replacing its line here.
#include "editor/graph/EditBinding.h"
#include "game/taxi/CreatePassenger.h"
#include "game/taxi/Dropoff.h"
#include "game/taxi/TaxiDriver.h"
#include "game/taxi/TaxiManager.h"
#include "game/taxi/TaxiNodes.h"

using kxEditCreatePassenger = kxEditBinding<kxCreatePassenger, &kxEditCreatePassengerTypeName>;
using kxEditDropoff = kxEditBinding<kxDropoff, &kxEditDropoffTypeName>;
using kxEditTaxiEvent = kxEditBinding<kxTaxiEvent, &kxEditTaxiEventTypeName>;
using kxEditTaxiManager = kxEditBinding<kxTaxiManager, &kxEditTaxiManagerTypeName>;
using kxEditCreateTaxiDriver = kxEditBinding<kxCreateTaxiDriver, &kxEditCreateTaxiDriverTypeName>;
using kxEditTaxiCharacter = kxEditBinding<kxTaxiCharacter, &kxEditTaxiCharacterTypeName>;
