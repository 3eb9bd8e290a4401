#pragma once
// The sun flare. This is a stand-in that draws nothing; the real flare replaces this header and its
// source.
#include "engine/core/Entity.h"

class kxLensFlare : public kxEntity
{
    KX_DECLARE_TYPE(kxLensFlare)

public:
    kxLensFlare();
};
