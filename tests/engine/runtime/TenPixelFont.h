#pragma once
#include "engine/render/Font.h"

// Every character is 10 pixels wide and 16 high (no outline room).
class TenPixelFont final : public kxFont
{
public:
    TenPixelFont()
    {
        for (char16_t c = 32; c < 127; ++c)
        {
            glyphs[c] = kxGlyph{nullptr, 0.0f, 0.0f, 10.0f, 16.0f, 10.0f};
        }
    }
    void AddGlyphs(const std::u16string&) override {}
};
