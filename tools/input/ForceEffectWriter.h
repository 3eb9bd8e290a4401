#pragma once
// Writes force-feedback effect files (".FFE") in the layout the input system reads (engine/kernel/
// ForceEffect.h), for tests and the sample data.
#include <vector>

#include "platform/input/InputDevices.h"

class kxOutputStream;

// False when a write failed.
bool WriteForceEffects(kxOutputStream& out, const std::vector<platform::ForceEffect>& effects);
