#pragma once
// The car shadow effect. This is a stand-in that draws no shadows; the real effect replaces this header
// and its source.
#include "engine/core/Entity.h"
#include "engine/render/formats/ParameterSet.h"

class kxCarShadow : public kxParameterSet, public kxEntity
{
    KX_DECLARE_TYPE(kxCarShadow)

public:
    kxCarShadow();
};
