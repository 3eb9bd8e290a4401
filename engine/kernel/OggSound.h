#pragma once
// The ".OGG" decoder of the sound factory. This is a stand-in that decodes nothing; the real sound loaders
// replace this header and its source.
#include "engine/kernel/ResourceFactory.h"

class kxOggDecoder final : public kxResourceDecoder
{
public:
    kxOggDecoder();
};
