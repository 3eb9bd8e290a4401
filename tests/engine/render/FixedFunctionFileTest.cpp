/*
 * Checks the readers that turn XML descriptions of lighting and of texture stages into records,
 * and the functions that turn single attribute values into numbers. The first two tests pass a
 * whole document through a reader and compare the filled record with literal numbers. The last one
 * calls the value functions directly, so a failure there points at a keyword and not at the XML
 * walk. Parameter names are compared through ParameterId, so the tests do not depend on the number
 * a name gets.
 */
#include "engine/render/formats/FixedFunctionFile.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/formats/ParameterSet.h"

namespace
{

// Returns the record even when the read is expected to fail, so a caller can see what was stored
// before the error.
kxLightingData Lighting(const std::string& xml, bool ok = true)
{
    kxLightingData data;
    EXPECT_EQ(ReadLightingFile(xml.data(), xml.size(), data), ok) << xml;
    return data;
}

} // namespace

TEST(FixedFunctionFile, LightingDescriptions)
{
    const kxLightingData d = Lighting(R"(<Root Lighting="2">
        <Stage/><Stage TexCoordSource="1.CamSpaceReflection"/><Stage TexCoord="3"/>
        <Stage TexCoordSource="0.spheremap"/><Stage TexCoordSource="2.CamSpaceNormal"/>
        <Stage TexCoordSource="0.CamSpacePosition"/>
        <Fogging/><SpecularHighlights/>
        <Lights Type="Directional" Dir="FF.SunDir" Amb="FF.SunAmbient" D="FF.SunDiffuse" S="FF.SunSpecular"/>
        <Light Type="Positional"/><Light Type="spotlight"/><Light Type="Ambient"/><Light/>
        </Root>)");
    EXPECT_TRUE(d.lighting);
    EXPECT_TRUE(d.fogging);
    EXPECT_TRUE(d.specular);
    // The low 16 bits hold the coordinate index and the bits above them the source:
    // 1.CamSpaceReflection gives (3 << 16) | 1 = 0x30001. A stage without the attribute still adds
    // a 0, so list positions match stage positions.
    EXPECT_EQ(d.texCoordSources, (std::vector<std::int32_t>{0, 0x30001, 3, 0x40000, 0x10002, 0x20000}));
    ASSERT_EQ(d.lights.size(), 5u);
    EXPECT_EQ(d.lights[0].type, 3);
    EXPECT_EQ(d.lights[0].direction, ParameterId(u"FF.SunDir"));
    EXPECT_EQ(d.lights[0].ambient, ParameterId(u"FF.SunAmbient"));
    EXPECT_EQ(d.lights[0].diffuse, ParameterId(u"FF.SunDiffuse"));
    EXPECT_EQ(d.lights[0].specular, ParameterId(u"FF.SunSpecular"));
    EXPECT_EQ(d.lights[1].type, 1);
    EXPECT_EQ(d.lights[2].type, 2);
    EXPECT_EQ(d.lights[3].type, kUnknownFixedValue);
    EXPECT_EQ(d.lights[4].type, kUnknownFixedValue);
    EXPECT_EQ(d.lights[4].direction, -1);

    // Only a number other than zero switches lighting on: a word such as "on" leaves it off, as a
    // missing attribute does.
    for (const char* off : {R"(<Root Lighting="0"/>)", R"(<Root Lighting="on"/>)", "<Root/>"})
    {
        EXPECT_FALSE(Lighting(off).lighting) << off;
    }
    // The text breaks off inside the second Light. The read fails, yet what came before stays in
    // the record, and the unfinished element adds no light.
    const kxLightingData broken = Lighting("<Root Lighting='1'><Fogging/><Light Type='Spot'/><Light", false);
    EXPECT_TRUE(broken.lighting);
    EXPECT_TRUE(broken.fogging);
    EXPECT_EQ(broken.lights.size(), 1u);
}

TEST(FixedFunctionFile, TextureStageDescriptions)
{
    std::vector<kxStageRecord> stages;
    const std::string xml = R"(<Root>
        <Stage Texture="FF.Tex0" ColorOp="Modulate2x" ColorArg1="Texture" ColorArg2="Diffuse" AlphaOp="SelectArg1"
               AlphaArg1="Texture.Alpha"/>
        <Stages Col="AddSmooth" Alpha="disable" Result="Temp" ColorArg0="Diffuse.Complement"
                AlphaArg0="Current.Alpha.Complement" AlphaArg2="TFactor" ColorArg="Specular" AlphaArg1="Bogus"/>
        <Stage/>
    </Root>)";
    ASSERT_TRUE(ReadTextureStageFile(xml.data(), xml.size(), stages));
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_EQ(stages[0].texture, ParameterId(u"FF.Tex0"));
    EXPECT_EQ(stages[0].colorOp, 5);
    EXPECT_EQ(stages[0].colorArg1, 2);
    EXPECT_EQ(stages[0].colorArg2, 0);
    EXPECT_EQ(stages[0].alphaOp, 2);
    // Texture is 2 and the Alpha suffix adds 0x20. Complement adds 0x10, so
    // Current.Alpha.Complement in the next stage is 1 + 0x20 + 0x10 = 0x31.
    EXPECT_EQ(stages[0].alphaArg1, 0x22);
    EXPECT_EQ(stages[1].texture, -1);
    // Col and Alpha are shortened attribute names, taken as ColorOp and AlphaOp.
    EXPECT_EQ(stages[1].colorOp, 11);
    EXPECT_EQ(stages[1].alphaOp, 1);
    EXPECT_EQ(stages[1].resultArg, 5);
    EXPECT_EQ(stages[1].alphaArg0, 0x31);
    EXPECT_EQ(stages[1].alphaArg2, 3);
    EXPECT_EQ(stages[1].colorArg0, 4)
        << "the later \"ColorArg\" abbreviates ColorArg0, the first that begins with it";
    EXPECT_EQ(stages[1].alphaArg1, kUnknownFixedValue);
    const kxStageRecord defaults;
    EXPECT_EQ(stages[2].colorOp, 4);
    EXPECT_EQ(stages[2].colorArg1, 2);
    EXPECT_EQ(stages[2].colorArg2, 0);
    EXPECT_EQ(stages[2].resultArg, 1);
    EXPECT_EQ(stages[2].alphaArg0, defaults.alphaArg0);
}

TEST(FixedFunctionFile, ValueTables)
{
    // Letter case does not matter, but a blank inside a keyword makes it unknown.
    const std::pair<const char16_t*, std::int32_t> operations[] = {
        {u"Modulate2x", 5},   {u"ADDSMOOTH", 11}, {u"Mad", 25},
        {u"DotProduct3", 24}, {u"Lerp", 26},      {u"Modulate 2x", kUnknownFixedValue},
        {u"Add", 7},          {u"AddSigned2x", 9}};
    for (const auto& [text, value] : operations)
    {
        EXPECT_EQ(TextureOperationKeyword(text), value);
    }
    // The suffixes may come in either order, and text after a complete keyword is ignored, as in
    // TFactorX. An empty value is unknown, not 0, because 0 already means Diffuse.
    const std::pair<const char16_t*, std::int32_t> arguments[] = {{u"Texture.Alpha", 0x22},
                                                                  {u"Diffuse.Complement", 0x10},
                                                                  {u"Current.Complement.Alpha", 0x31},
                                                                  {u"Specular", 4},
                                                                  {u"TFactorX", 3},
                                                                  {u"Temp", 5},
                                                                  {u"Constant", kUnknownFixedValue},
                                                                  {u"", kUnknownFixedValue}};
    for (const auto& [text, value] : arguments)
    {
        EXPECT_EQ(TextureArgumentKeyword(text), value);
    }
    EXPECT_EQ(TexCoordSourceValue(u"1.CamSpaceReflection"), 0x30001);
    EXPECT_EQ(TexCoordSourceValue(u"x"), 0);
}
