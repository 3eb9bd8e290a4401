#pragma once
// The reflection render target. This is a stand-in built with the world that does nothing; the real one
// replaces this header and its source.
#include "engine/core/Entity.h"

class kxWorld;

class kxReflection : public kxEntity
{
    KX_DECLARE_TYPE(kxReflection)

public:
    explicit kxReflection(kxWorld* world);

    kxWorld* world;
};
