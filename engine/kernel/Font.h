#pragma once
// Fonts whose glyphs the overlay draws. This is a stand-in without glyphs; the real fonts replace this
// header and its source.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/kernel/Maths.h"

class kxFont
{
public:
    virtual ~kxFont() = default;

    std::u16string face;
};

class kxTrueTypeFont : public kxFont
{
public:
    // `setFlags` picks the character sets to render.
    static std::unique_ptr<kxTrueTypeFont> CreateWithRanges(std::int32_t setFlags, const std::u16string& face,
                                                            std::int32_t size, bool bold, float blur,
                                                            float outlineWidth, const Colour& colour1,
                                                            const Colour& colour2);
};

// Makes a font file known to the rasteriser.
bool AddFontFile(const std::u16string& path);
