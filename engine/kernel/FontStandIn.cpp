// Stand-in fonts: no glyph is ever rendered.
#include "engine/kernel/Font.h"
#include "engine/kernel/Log.h"

// Keeps only the face name; size, character sets, outline and colours are dropped. The result is a
// real object, not null, whatever the face.
std::unique_ptr<kxTrueTypeFont> kxTrueTypeFont::CreateWithRanges(std::int32_t, const std::u16string& face, std::int32_t,
                                                                 bool, float, float, const Colour&, const Colour&)
{
    LogMessage(gLog, "kxFont: stand-in font \"%s\" without glyphs", face.c_str());
    auto font = std::make_unique<kxTrueTypeFont>();
    font->face = face;
    return font;
}

// Every path is reported as not added.
bool AddFontFile(const std::u16string&)
{
    return false;
}
