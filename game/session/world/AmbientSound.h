#pragma once
// A sound of the city placed by a "SOUND" marker: heard within its radius, fading out to twice that. This is
// a stand-in that keeps where and what it would play; the real emitter replaces this header and its source.
#include <string>

#include "engine/core/Entity.h"
#include "engine/maths/Maths.h"

class kxAmbientSound : public kxEntity
{
    KX_DECLARE_TYPE(kxAmbientSound)

public:
    kxAmbientSound();

    // The sounds of the name.
    void Load(const std::u16string& soundName);

    std::u16string name;
    Vec3 position;
    float radius = 0.0f;
    float outerRadius = 0.0f;
};
