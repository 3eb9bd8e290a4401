#pragma once
// A picture of a given size without pixels, for code that only measures and places textures.
#include <cstdint>

#include "engine/render/Texture.h"

class SizedTexture final : public kxTexture
{
public:
    SizedTexture(float width, float height) : kxTexture(0), width(width), height(height) {}
    float GetWidth() override { return width; }
    float GetHeight() override { return height; }
    float GetImageWidth() override { return width; }
    float GetImageHeight() override { return height; }
    std::int32_t GetFormat() override { return 0; }

    float width;
    float height;
};
