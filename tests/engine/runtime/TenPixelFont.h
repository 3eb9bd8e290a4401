#pragma once
#include "engine/render/Font.h"

// Every printable character is `advance` pixels wide and 16 high (no outline room).
class FixedPitchFont : public kxFont
{
public:
    explicit FixedPitchFont(float advance)
    {
        for (char16_t c = 32; c < 127; ++c)
        {
            glyphs[c] = kxGlyph{nullptr, 0.0f, 0.0f, advance, 16.0f, advance};
        }
    }
    void AddGlyphs(const std::u16string&) override {}
};

// Every character is 10 pixels wide and 16 high.
class TenPixelFont final : public FixedPitchFont
{
public:
    TenPixelFont() : FixedPitchFont(10.0f) {}
};
