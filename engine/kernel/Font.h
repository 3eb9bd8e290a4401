#pragma once
// Fonts whose glyphs the overlay draws. This is a stand-in without glyphs; the real fonts replace this
// header and its source.
#include <string>

class kxFont
{
public:
    virtual ~kxFont() = default;

    std::u16string face;
};

class kxTrueTypeFont : public kxFont
{
public:
    // `setFlags` picks the character sets to render; colours as red, green, blue, alpha.
    static kxFont* CreateWithRanges(int setFlags, const std::u16string& face, int size, int bold, float blur,
                                    float outlineWidth, const float colour1[4], const float colour2[4]);
};

// Makes a font file known to the rasteriser.
bool AddFontFile(const std::u16string& path);
