#pragma once
// The ".WAV" decoder of the sound factory. This is a stand-in that decodes nothing; the real sound loaders
// replace this header and its source.
#include "engine/kernel/ResourceFactory.h"

class kxWavDecoder final : public kxResourceDecoder
{
public:
    kxWavDecoder();
};
