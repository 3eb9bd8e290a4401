#pragma once
// The water effect. This is a stand-in built with the world that does nothing; the real one replaces this
// header and its source.
#include <cstdint>

#include "engine/core/Entity.h"

class kxWorld;

class kxWaterEffect : public kxEntity
{
    KX_DECLARE_TYPE(kxWaterEffect)

public:
    explicit kxWaterEffect(kxWorld* world);

    kxWorld* world;
    // The engine frame in which a water object was last seen.
    std::int32_t frameStamp = -1;
};
