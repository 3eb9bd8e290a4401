#pragma once
// The particle makers of fire, smoke, sparks and blood. This is a stand-in whose makers emit nothing; the
// real makers replace this header and its source.
#include <string>

#include "engine/core/Entity.h"

class FireMaker : public kxEntity
{
    KX_DECLARE_TYPE(FireMaker)

public:
    FireMaker();
};

class SmokeMaker : public kxEntity
{
    KX_DECLARE_TYPE(SmokeMaker)

public:
    explicit SmokeMaker(const std::u16string& textureName);
};

class SparkMaker : public kxEntity
{
    KX_DECLARE_TYPE(SparkMaker)

public:
    explicit SparkMaker(const std::u16string& textureName);
};

class BloodMaker : public kxEntity
{
    KX_DECLARE_TYPE(BloodMaker)

public:
    BloodMaker();
};
