#pragma once
// A car type read from its ".KXC" file. This is a stand-in holding the fields the game session touches;
// the real car types replace this header and its source.
#include <string>

#include "game/common/GameMessages.h"

class kxCarType
{
public:
    std::u16string name;
    // One per camera mode 0 to 7.
    kxCamMode camModes[8];
};
