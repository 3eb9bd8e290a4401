#pragma once
// A drawable instance of a static mesh (".KXM"). This is a stand-in that loads and draws nothing; the real
// instance replaces this header and its source.
#include <string>

#include "engine/render/formats/ParameterSet.h"

class kxMeshInstance : public kxParameterSet
{
public:
    // The suffix selects texture variants; empty for most users.
    kxMeshInstance(const std::u16string& fileName, const std::u16string& textureSuffix);

    std::u16string fileName;
};
