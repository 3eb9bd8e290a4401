#pragma once
// The render utility textures. This is a stand-in built with the world that does nothing; the real one
// replaces this header and its source.
#include "engine/core/Entity.h"

class kxWorld;

class kxRenderUtils : public kxEntity
{
    KX_DECLARE_TYPE(kxRenderUtils)

public:
    explicit kxRenderUtils(kxWorld* world);

    kxWorld* world;
};
