#pragma once
// Textured particle groups and the particle batch renderer. This is a stand-in whose groups hold no
// particles; the real groups replace this header and its source.
#include "engine/core/Entity.h"
#include "engine/render/formats/ParameterSet.h"

class kxTexture;

class kxParticleGroupImpl : public kxEntity
{
    KX_DECLARE_TYPE(kxParticleGroupImpl)

public:
    explicit kxParticleGroupImpl(kxTexture* texture);

    kxTexture* texture;
};

class kxParticleRenderer : public kxParameterSet
{
public:
    kxParticleRenderer();
};
