/*
 * Turns the XML descriptions into plain records. Each reading function wraps the caller's data in
 * a small reader, and Parse drives its OnElement, which appends a record or sets a flag. Attribute
 * names become indices into a key list kept beside the code that acts on them, so list and code
 * must change together. Values go through the keyword functions, which give device numbers, or
 * through ParameterId, which also registers the name program-wide.
 */
#include "engine/render/formats/FixedFunctionFile.h"

#include "engine/core/WideString.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/render/formats/XmlReader.h"

namespace
{

// An element is recognised when its name begins with the keyword.
bool ElementIs(const std::u16string& upperName, std::u16string_view keyword)
{
    // The caller passes the name in upper case; the keyword is raised here. A longer name such as
    // "Stage0" still counts as "Stage".
    return StartsWith(upperName, ToUpperCopy(keyword));
}

// An attribute is recognised when the keyword begins with its name. Returns the index of the first of
// `keywords` that does, -1 for none.
template <std::size_t N> int AttributeIndex(const std::u16string& name, const char16_t* const (&keywords)[N])
{
    // With the light's keys, "D" fits both "Diffuse" and "Direction" and gives 2, the earlier one;
    // "Dir" gives 4. Reordering a key list therefore changes what abbreviations mean.
    const std::u16string upper = ToUpperCopy(name);
    for (std::size_t i = 0; i < N; ++i)
    {
        // An empty name would be a prefix of every keyword and match index 0, hence the test.
        if (!upper.empty() && StartsWith(ToUpperCopy(keywords[i]), upper))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Expects the value in upper case already; raises the searched text itself.
bool Contains(const std::u16string& upperValue, std::u16string_view what)
{
    return upperValue.find(ToUpperCopy(what)) != std::u16string::npos;
}

// Keeps a reference to the caller's data, which must outlive the reader. Lights and stages are
// appended, so reading a second document into the same data adds to the first.
class LightingReader : public kxXmlReader
{
public:
    explicit LightingReader(kxLightingData& data) : data(data) {}

    void OnElement(const std::u16string& element, const std::vector<kxXmlAttribute>& attributes) override
    {
        const std::u16string name = ToUpperCopy(element);
        if (ElementIs(name, u"Root"))
        {
            static const char16_t* const kKeys[] = {u"Lighting"};
            for (const kxXmlAttribute& a : attributes)
            {
                if (AttributeIndex(a.name, kKeys) == 0)
                {
                    data.lighting = ToInt(a.value) != 0;
                }
            }
        }
        else if (ElementIs(name, u"Stage"))
        {
            // A stage that names no source uses the coordinate set of its own position: the third
            // stage gets 2.
            std::int32_t source = static_cast<std::int32_t>(data.texCoordSources.size());
            static const char16_t* const kKeys[] = {u"TexCoordSource"};
            for (const kxXmlAttribute& a : attributes)
            {
                if (AttributeIndex(a.name, kKeys) == 0)
                {
                    source = TexCoordSourceValue(a.value);
                }
            }
            data.texCoordSources.push_back(source);
        }
        else if (ElementIs(name, u"Fogging"))
        {
            // The element's presence is enough; its attributes are not looked at.
            data.fogging = true;
        }
        else if (ElementIs(name, u"Specular"))
        {
            data.specular = true;
        }
        else if (ElementIs(name, u"Light"))
        {
            // Added before the attributes are read, so a light without any still takes its place
            // in the list with default values.
            kxFixedLightRecord& light = data.lights.emplace_back();
            // The order here fixes the case numbers in the switch below.
            static const char16_t* const kKeys[] = {u"Type", u"Ambient", u"Diffuse", u"Specular",
                                                    u"Direction"};
            for (const kxXmlAttribute& a : attributes)
            {
                switch (AttributeIndex(a.name, kKeys))
                {
                case 0:
                {
                    const std::u16string value = ToUpperCopy(a.value);
                    // Prefix tests on the upper-case value, so "Spotlight" also gives 2.
                    light.type = StartsWith(value, u"DIRECTIONA")   ? 3
                                 : StartsWith(value, u"POSITIONAL") ? 1
                                 : StartsWith(value, u"SPOT")       ? 2
                                                                    : kUnknownFixedValue;
                    break;
                }
                case 1:
                    light.ambient = ParameterId(a.value);
                    break;
                case 2:
                    light.diffuse = ParameterId(a.value);
                    break;
                case 3:
                    light.specular = ParameterId(a.value);
                    break;
                case 4:
                    light.direction = ParameterId(a.value);
                    break;
                default:
                    break;
                }
            }
        }
    }

private:
    kxLightingData& data;
};

// Appends one record per stage element; a record's place in the list is the stage's place in the
// document.
class TextureStageReader : public kxXmlReader
{
public:
    explicit TextureStageReader(std::vector<kxStageRecord>& stages) : stages(stages) {}

    void OnElement(const std::u16string& element, const std::vector<kxXmlAttribute>& attributes) override
    {
        if (!ElementIs(ToUpperCopy(element), u"Stage"))
        {
            return;
        }
        kxStageRecord& stage = stages.emplace_back();
        static const char16_t* const kKeys[] = {u"Texture",   u"ColorOp",   u"AlphaOp",   u"ResultArg",
                                                u"AlphaArg0", u"AlphaArg1", u"AlphaArg2", u"ColorArg0",
                                                u"ColorArg1", u"ColorArg2"};
        // Follows the key list from "ResultArg" on: "ColorArg1" has index 8 and so lands in entry
        // 5, colorArg1. Not static, because the pointers lead into this call's stage.
        std::int32_t* const arguments[] = {&stage.resultArg, &stage.alphaArg0, &stage.alphaArg1,
                                           &stage.alphaArg2, &stage.colorArg0, &stage.colorArg1,
                                           &stage.colorArg2};
        for (const kxXmlAttribute& a : attributes)
        {
            const int index = AttributeIndex(a.name, kKeys);
            if (index == 0)
            {
                stage.texture = ParameterId(a.value);
            }
            else if (index == 1)
            {
                stage.colorOp = TextureOperationKeyword(a.value);
            }
            else if (index == 2)
            {
                stage.alphaOp = TextureOperationKeyword(a.value);
            }
            else if (index >= 3)
            {
                *arguments[index - 3] = TextureArgumentKeyword(a.value);
            }
        }
    }

private:
    std::vector<kxStageRecord>& stages;
};

} // namespace

// Compares the whole keyword, unlike the argument lookup: "Modulate" is a prefix of "Modulate2x",
// so a prefix test would return 4 for both.
std::int32_t TextureOperationKeyword(const std::u16string& value)
{
    static const struct
    {
        const char16_t* keyword;
        std::int32_t value;
    } kTable[] = {
        {u"Disable", 1},    {u"SelectArg1", 2},   {u"SelectArg2", 3}, {u"Modulate", 4},    {u"Modulate2x", 5},
        {u"Modulate4x", 6}, {u"Add", 7},          {u"AddSigned", 8},  {u"AddSigned2x", 9}, {u"Subtract", 10},
        {u"AddSmooth", 11}, {u"DotProduct3", 24}, {u"Mad", 25},       {u"Lerp", 26},
    };
    const std::u16string upper = ToUpperCopy(value);
    for (const auto& k : kTable)
    {
        if (upper == ToUpperCopy(k.keyword))
        {
            return k.value;
        }
    }
    return kUnknownFixedValue;
}

// Matches the source by prefix because modifiers may follow it. "Texture.Alpha.Complement" gives 2
// + 0x20 + 0x10 = 0x32; the modifiers may stand in either order.
std::int32_t TextureArgumentKeyword(const std::u16string& value)
{
    static const struct
    {
        const char16_t* keyword;
        std::int32_t value;
    } kTable[] = {{u"Current", 1},  {u"Diffuse", 0}, {u"Texture", 2},
                  {u"Specular", 4}, {u"TFactor", 3}, {u"Temp", 5}};
    const std::u16string upper = ToUpperCopy(value);
    for (const auto& k : kTable)
    {
        if (StartsWith(upper, ToUpperCopy(k.keyword)))
        {
            std::int32_t result = k.value;
            if (Contains(upper, u".Alpha"))
            {
                result += 0x20;
            }
            if (Contains(upper, u".Complement"))
            {
                result += 0x10;
            }
            return result;
        }
    }
    return kUnknownFixedValue;
}

// Joins a coordinate set number with at most one generation mode: set 1 with ".SphereMap" gives
// 0x40001. The modes are numbers, not independent flags, since 0x10000 and 0x20000 combined would
// read as 0x30000, so the first match ends the chain.
std::int32_t TexCoordSourceValue(const std::u16string& value)
{
    const std::u16string upper = ToUpperCopy(value);
    std::int32_t source = ToInt(value);
    if (Contains(upper, u".CamSpaceNormal"))
    {
        source |= 0x10000;
    }
    else if (Contains(upper, u".CamSpacePosition"))
    {
        source |= 0x20000;
    }
    else if (Contains(upper, u".CamSpaceReflection"))
    {
        source |= 0x30000;
    }
    else if (Contains(upper, u".SphereMap"))
    {
        source |= 0x40000;
    }
    return source;
}

bool ReadLightingFile(const void* bytes, std::size_t size, kxLightingData& data)
{
    LightingReader reader(data);
    return reader.Parse(bytes, size);
}

bool ReadTextureStageFile(const void* bytes, std::size_t size, std::vector<kxStageRecord>& stages)
{
    TextureStageReader reader(stages);
    return reader.Parse(bytes, size);
}
