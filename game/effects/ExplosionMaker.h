#pragma once
// The explosion maker: explosion sounds, debris and animated fireballs. This is a stand-in that makes
// nothing; the real maker replaces this header and its source.
#include "engine/core/Entity.h"

class kxExplosionMaker : public kxEntity
{
    KX_DECLARE_TYPE(kxExplosionMaker)

public:
    kxExplosionMaker();
    // Loads the explosion animations once; later calls return at once.
    static void LoadKinds();
};
