#pragma once
// The sound a world object makes when a hit sets it moving. One object per sound set serves every object
// that uses the set, so it is a shared extension, always last in a chain. This is a stand-in that keeps its
// set's name and plays nothing; the real sounds replace this header and its source.
#include <string>

#include "game/session/world/ObjectExtension.h"

class kxCollisionSound : public kxObjectExtension
{
public:
    explicit kxCollisionSound(const std::u16string& setName);

    std::u16string name;
};
