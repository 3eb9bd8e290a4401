/*
 * Feeds XML text held in memory to ReadShaderFile and checks the tree of styles, techniques,
 * passes and fragments that comes back. The Read helper passes each text on together with a
 * RecordingStages, which answers requests for programs with addresses into its own buffer and logs
 * the file name and defines, so neither a device nor a shader compiler is involved. The tests
 * cover attribute parsing, nesting against flat siblings, misplaced elements and broken documents.
 * The last test calls the keyword lookups and StyleKey directly, without XML.
 */
#include "engine/render/formats/ShaderFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Hands out distinct stand-in stages (never dereferenced by the reader) and records what was asked for.
struct RecordingStages : kxShaderStageSource
{
    // The request is logged before the address is taken, so the first stage is &storage[1], the
    // second &storage[2], and so on. Both overrides use the one growing list, so a vertex stage
    // and a pixel stage never get the same address.
    kxVertexStage* VertexStage(const std::u16string& fileName,
                               const std::vector<kxShaderDefine>& defines) override
    {
        requests.push_back({u"V:" + fileName, defines});
        return fileName == u"missing.vsh" ? nullptr
                                          : reinterpret_cast<kxVertexStage*>(&storage[requests.size()]);
    }
    kxPixelStage* PixelStage(const std::u16string& fileName,
                             const std::vector<kxShaderDefine>& defines) override
    {
        requests.push_back({u"P:" + fileName, defines});
        return reinterpret_cast<kxPixelStage*>(&storage[requests.size()]);
    }

    // One logged call: the file name with a V: or P: prefix that tells the two kinds apart, and
    // the full define list, program-wide defines included.
    struct Request
    {
        std::u16string name;
        std::vector<kxShaderDefine> defines;
    };
    std::vector<Request> requests;
    // The index is the request count after logging, so addresses stay inside the buffer for up to
    // 63 requests per object. A test that asks for more needs a larger array.
    char storage[64] = {};
};

// Returns the styles whether or not the read succeeded, because the malformed cases check what was
// kept after a failure. A wrong result is a non-fatal failure that prints the XML, and the caller
// still gets its vector.
std::vector<kxShaderStyle> Read(const std::string& xml, RecordingStages& stages, bool expectOk = true)
{
    std::vector<kxShaderStyle> styles;
    EXPECT_EQ(ReadShaderFile(xml.data(), xml.size(), styles, stages), expectOk) << xml;
    return styles;
}

// Defines of a technique after the program-wide ones it starts from.
std::vector<kxShaderDefine> OwnDefines(const kxShaderTechnique& technique)
{
    // The count is clamped to the technique's own size, so a technique with fewer defines than the
    // program-wide list gives an empty result instead of an iterator past the end.
    const std::size_t global = ShaderDefines().size();
    return {technique.defines.begin() +
                static_cast<std::ptrdiff_t>(std::min(global, technique.defines.size())),
            technique.defines.end()};
}

} // namespace

TEST(ShaderFile, ReadsStylesTechniquesPassesAndFragments)
{
    RecordingStages stages;
    // The spelling varies on purpose of coverage: technique beside Technique, tssproject3 beside
    // TSSProject0, cw, zero and decr in lower case. The expectations below hold only if element
    // names, attribute names and keywords match without regard to case.
    const auto styles = Read(R"(<?xml version="1.0"?>
<Shader>
  <Style Name="Default">
    <technique DetailID="2">
      <Define USE_FOG="1" LIGHTS="3"/>
      <Pass Index="40">
        <Fragment VShader="a.vsh" PShader="a.psh" Culling="cw" ZBias="0.5" ZSlopeBias="1.5" TSS0="2.5"
                  ZWrite="0" ZTest="Less" AlphaTest="GreaterEqual" RefAlpha="300" AlphaBlend="1"
                  SrcBlend="SrcAlphaSat" DestBlend="BothInvSrcAlpha" SeperateAlphaBlend="2"
                  SrcBlendAlpha="zero" DestBlendAlpha="Bogus" StencilEnable="1" StencilFail="Set"
                  StencilZFail="IncrSat" StencilPass="decr" StencilTest="NotEqual" StencilEnable2="1"
                  StencilFail2="Invert" StencilZFail2="Incr" StencilPass2="Zero" StencilTest2="Never"
                  RefStencil="7" StencilMask="15" StencilWriteMask="-1" TSSProject0="" tssproject3="x"
                  ClipPlane="WaterPlane" clipplane="MirrorPlane" Unknown="9"/>
        <Fragment VShader="b.vsh" PShader="b.psh" Culling="Back"/>
      </Pass>
    </technique>
    <Technique><Pass><Fragment/></Pass></Technique>
  </Style>
  <Style/>
</Shader>)",
                             stages);
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(styles[0].name, u"Default");
    EXPECT_EQ(styles[0].id, 349289726);
    EXPECT_EQ(styles[1].name, u"");
    // An unnamed style gets id 0, the same value StyleKey gives for an empty name in the last
    // test.
    EXPECT_EQ(styles[1].id, 0);
    ASSERT_EQ(styles[0].techniques.size(), 2u);

    const kxShaderTechnique& t = styles[0].techniques[0];
    EXPECT_EQ(t.detailId, 2);
    EXPECT_FALSE(t.validated);
    EXPECT_EQ(OwnDefines(t), (std::vector<kxShaderDefine>{{u"USE_FOG", u"1"}, {u"LIGHTS", u"3"}}));
    // The second technique has no DetailID, and -1 marks that absence, which keeps it apart from
    // an explicit level 0.
    EXPECT_EQ(styles[0].techniques[1].detailId, -1);
    EXPECT_TRUE(OwnDefines(styles[0].techniques[1]).empty()) << "defines stay with their own technique";
    ASSERT_EQ(t.passes.size(), 1u);
    EXPECT_EQ(t.passes[0].index, 40);
    ASSERT_EQ(t.passes[0].fragments.size(), 2u);

    const kxShaderFragment& f = t.passes[0].fragments[0];
    EXPECT_NE(f.vertexStage, nullptr);
    EXPECT_NE(f.pixelStage, nullptr);
    ASSERT_GE(stages.requests.size(), 2u);
    EXPECT_EQ(stages.requests[0].name, u"V:a.vsh");
    // Wraps the logged defines in a temporary technique so that OwnDefines can strip the
    // program-wide part. This proves that the stage source was handed the defines of the enclosing
    // technique.
    EXPECT_EQ(OwnDefines({-1, false, stages.requests[0].defines, {}}), OwnDefines(t));
    EXPECT_EQ(f.cullMode, 2);
    EXPECT_EQ(f.depthBias, 0.5f);
    EXPECT_EQ(f.slopeScaledDepthBias, 2.5f) << "TSS0 after ZSlopeBias wins";
    EXPECT_FALSE(f.depthWrite);
    EXPECT_EQ(f.depthCompare, 2);
    EXPECT_EQ(f.alphaCompare, 7);
    // The reference is cut to its low byte: 300 & 0xFF is 44.
    EXPECT_EQ(f.alphaReference, 300 & 0xFF);
    EXPECT_TRUE(f.alphaBlend);
    EXPECT_EQ(f.sourceBlend, 11);
    EXPECT_EQ(f.destinationBlend, 13);
    EXPECT_TRUE(f.separateAlphaBlend);
    EXPECT_EQ(f.alphaSourceBlend, 1);
    // An unrecognised blend word is stored as kUnknownKeyword. Culling behaves differently: the
    // second fragment's unknown value leaves the default in place.
    EXPECT_EQ(f.alphaDestinationBlend, kUnknownKeyword);
    EXPECT_TRUE(f.stencilEnable);
    EXPECT_EQ(f.stencilFail, 3);
    EXPECT_EQ(f.stencilDepthFail, 4);
    EXPECT_EQ(f.stencilPass, 8);
    EXPECT_EQ(f.stencilCompare, 6);
    EXPECT_TRUE(f.twoSidedStencil);
    EXPECT_EQ(f.backStencilFail, 6);
    EXPECT_EQ(f.backStencilDepthFail, 7);
    EXPECT_EQ(f.backStencilPass, 2);
    EXPECT_EQ(f.backStencilCompare, 1);
    EXPECT_EQ(f.stencilReference, 7);
    EXPECT_EQ(f.stencilReadMask, 15);
    // A mask of -1 has all bits set, and its low byte is 255.
    EXPECT_EQ(f.stencilWriteMask, 255);
    EXPECT_EQ(f.textureTransformFlags[0], kTextureTransformProjected);
    EXPECT_EQ(f.textureTransformFlags[1], 0);
    // The value "x" is not a number and still sets the flag, so it is the attribute's presence
    // that counts. The digit that ends the name picks the element, and element 1 stays 0 because
    // nothing names it.
    EXPECT_EQ(f.textureTransformFlags[3], kTextureTransformProjected);
    // XML forbids repeating an attribute but treats names as case-sensitive, so ClipPlane and
    // clipplane can stand in one element. Both are collected, in document order, as parameter ids.
    EXPECT_EQ(f.clipPlanes,
              (std::vector<std::int32_t>{ParameterId(u"WaterPlane"), ParameterId(u"MirrorPlane")}));
    EXPECT_EQ(f.blendOperation, 1);

    const kxShaderFragment& g = t.passes[0].fragments[1];
    EXPECT_EQ(g.cullMode, 3) << "an unknown culling value keeps the default";
    EXPECT_TRUE(g.clipPlanes.empty());
    // These are the defaults, as the second fragment sets no blend or alpha attributes.
    EXPECT_EQ(g.sourceBlend, 5);
    EXPECT_EQ(g.destinationBlend, 6);
    EXPECT_EQ(g.alphaReference, 255);

    const kxShaderFragment& d = styles[0].techniques[1].passes[0].fragments[0];
    EXPECT_EQ(d.vertexStage, nullptr);
    EXPECT_EQ(d.pixelStage, nullptr);
}

TEST(ShaderFile, SiblingsBuildWhatNestingBuilds)
{
    RecordingStages a;
    RecordingStages b;
    const auto nested =
        Read("<S><Style Name='X'><Technique DetailID='1'><Pass Index='3'><Fragment ZTest='Equal'/>"
             "</Pass><Pass><Fragment/><Fragment/></Pass></Technique></Style></S>",
             a);
    // Here the elements are closed at once and follow each other as siblings. Each must attach to
    // the latest style, technique or pass before it, giving pass 0 (index 3) one fragment and pass
    // 1 two.
    const auto flat =
        Read("<S><Style Name='X'/><Technique DetailID='1'/><Pass Index='3'/><Fragment ZTest='Equal'/>"
             "<Pass/><Fragment/><Fragment/></S>",
             b);
    ASSERT_EQ(flat.size(), 1u);
    ASSERT_EQ(nested.size(), 1u);
    ASSERT_EQ(flat[0].techniques.size(), 1u);
    const auto& np = nested[0].techniques[0].passes;
    const auto& fp = flat[0].techniques[0].passes;
    ASSERT_EQ(fp.size(), np.size());
    for (std::size_t i = 0; i < np.size(); ++i)
    {
        EXPECT_EQ(fp[i].index, np[i].index);
        ASSERT_EQ(fp[i].fragments.size(), np[i].fragments.size());
    }
    EXPECT_EQ(fp[0].fragments[0].depthCompare, 3);
}

TEST(ShaderFile, OrphansAndUnknownsAreIgnored)
{
    RecordingStages stages;
    // The elements before the Style have no parent to join. After it, the Pass comes before any
    // Technique and is dropped, so the last Fragment finds a technique but no pass. Read expects
    // success here: misplaced or unknown elements are not errors.
    const auto styles = Read("<Root><Technique/><Pass/><Fragment VShader='x.vsh'/><Define A='1'/><Weird/>"
                             "<Style Name='S' Colour='red'/><Pass/><Fragment/><Technique/><Fragment/></Root>",
                             stages);
    ASSERT_EQ(styles.size(), 1u);
    ASSERT_EQ(styles[0].techniques.size(), 1u);
    EXPECT_TRUE(styles[0].techniques[0].passes.empty());
    EXPECT_TRUE(stages.requests.empty()) << "a fragment with nothing to attach to asks for no program";
}

TEST(ShaderFile, MalformedDocumentsKeepWhatWasReadBeforeTheError)
{
    // The expected counts are totals over the whole result, so a case need not say which pass
    // holds its fragments.
    struct Case
    {
        const char* what;
        std::string xml;
        std::size_t styles;
        std::size_t fragments;
    };
    // The third Fragment of the bad token case breaks inside its tag, so just two count. The
    // embedded nul case gives the length 24 explicitly (3 + 8 + 1 + 8 + 4), since building the
    // string from the literal alone would stop at the zero byte and never test what follows it.
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"unclosed", "<S><Style/><Technique/><Pass/><Fragment/>", 1, 1},
        {"bad token", "<S><Style/><Technique/><Pass/><Fragment/><Fragment/><Fragment <</S>", 1, 2},
        {"two roots", "<S><Style/></S><Style/>", 1, 0},
        {"embedded nul", std::string("<S><Style/>\0<Style/></S>", 24), 1, 0},
    };
    for (const Case& c : cases)
    {
        RecordingStages stages;
        const auto styles = Read(c.xml, stages, false);
        EXPECT_EQ(styles.size(), c.styles) << c.what;
        std::size_t fragments = 0;
        for (const auto& s : styles)
        {
            for (const auto& t : s.techniques)
            {
                for (const auto& p : t.passes)
                {
                    fragments += p.fragments.size();
                }
            }
        }
        EXPECT_EQ(fragments, c.fragments) << c.what;
    }
}

TEST(ShaderFile, KeywordTables)
{
    // Holds the lookup as a function pointer, so the three keyword tables share one loop.
    struct Case
    {
        std::int32_t (*table)(const std::u16string&);
        const char16_t* value;
        std::int32_t expected;
    };
    // Mixed case must match, while the shortened SrcAlph must not, so a common prefix is not
    // enough. The stencil word incr gives 7 here, whereas IncrSat gave 4 in the first test.
    const Case cases[] = {
        {BlendKeyword, u"zero", 1},
        {BlendKeyword, u"InvBlendFactor", 15},
        {BlendKeyword, u"SrcAlphaSat", 11},
        {BlendKeyword, u"BothInvSrcAlpha", 13},
        {BlendKeyword, u"SrcAlph", kUnknownKeyword},
        {CompareKeyword, u"LESSEQUAL", 4},
        {CompareKeyword, u"Equal", 3},
        {CompareKeyword, u"Greater", 5},
        {CompareKeyword, u"", kUnknownKeyword},
        {StencilKeyword, u"Set", 3},
        {StencilKeyword, u"incr", 7},
        {StencilKeyword, u"Replace", kUnknownKeyword},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.table(c.value), c.expected)
            << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value));
    }
    EXPECT_EQ(StyleKey(u""), 0);
    // Keys are signed 32-bit values and may be negative. The number is pinned, so any change to
    // how StyleKey computes keys shows up here.
    EXPECT_EQ(StyleKey(u"Shadow"), -1925427487);
}
