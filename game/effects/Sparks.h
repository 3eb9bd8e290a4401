#pragma once
// The spark effect. This is a stand-in that throws no sparks; the real effect replaces this header and
// its source.
#include "engine/core/Entity.h"

class kxWorld;

class kxSparks : public kxEntity
{
    KX_DECLARE_TYPE(kxSparks)

public:
    explicit kxSparks(kxWorld* world);
};
