// Stand-in fonts: no glyph is ever rendered.
#include "engine/kernel/Font.h"
#include "engine/kernel/Log.h"

kxFont* kxTrueTypeFont::CreateWithRanges(int, const std::u16string& face, int, int, float, float, const float*,
                                         const float*)
{
    LogMessage(gLog, "kxFont: stand-in font \"%s\" without glyphs", face.c_str());
    auto* font = new kxTrueTypeFont();
    font->face = face;
    return font;
}

bool AddFontFile(const std::u16string&)
{
    return false;
}
