// Effects drawn headless through the video device: every effect file of the sample data loads, compiles,
// links and validates; the sprite and line effects give their pixels; fixed-function descriptions light,
// fog, generate coordinates and combine texture stages as the descriptions set the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/TypeName.h"
#include "engine/files/FileSystem.h"
#include "engine/maths/Maths.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/LightingDescription.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/ShaderDescription.h"
#include "engine/render/ShaderInstance.h"
#include "engine/render/Texture.h"
#include "support/GLVideoFixture.h"
#include "support/SurfacePixels.h"
#include "tools/kxt/KxtWriter.h"

namespace
{

// Width and height of the square target; the pixel-to-clip conversions and the row stride in Pixel
// depend on it.
constexpr int kSize = 64;
// Steps each colour channel may be off by.
constexpr int kTolerance = 2;

// Must match spriteFormat byte for byte: position at 0, colour at 8, texture coordinates at 12, 20
// bytes in all.
struct SpriteVertex
{
    float x, y;
    std::uint32_t colour;
    float u, v;
};

// Must match litFormat: position at 0, normal at 12, colour at 24, texture coordinates at 28, 36
// bytes in all.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};

// Packs channels as Pixel returns them, alpha in the top byte. Values outside 0 to 1 are clamped
// and the rest rounded, so 0.5 becomes 127.5 and then 0x80.
std::uint32_t Argb(float r, float g, float b, float a)
{
    const auto c = [](float v)
    { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Keeps one scene open for the whole of a test: SetUp begins and clears it, the helpers draw into
// it at once, Pixel reads it back in between, and TearDown ends it. Tests therefore give each draw
// its own part of the target, or overlap draws on purpose.
class EffectGLTest : public GLVideoFixture
{
protected:
    EffectGLTest() : GLVideoFixture(kSize, kSize) {}

    void SetUp() override
    {
        // A fatal failure inside OpenVideo returns only from OpenVideo; this wrapper also leaves
        // SetUp, before the lines below use the device.
        ASSERT_NO_FATAL_FAILURE(OpenVideo(true));
        spriteFormat = video->GetVertexFormat({{0, 0, gfx::DeclFloat2, 0, gfx::UsagePosition, 0},
                                               {0, 8, gfx::DeclColor, 0, gfx::UsageColor, 0},
                                               {0, 12, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}});
        litFormat = video->GetVertexFormat({{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0},
                                            {0, 12, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
                                            {0, 24, gfx::DeclColor, 0, gfx::UsageColor, 0},
                                            {0, 28, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0}});
        spriteVertices = video->CreateDynamicVertexBuffer(sizeof(SpriteVertex), 1024, true);
        litVertices = video->CreateDynamicVertexBuffer(sizeof(LitVertex), 1024, true);
        video->BeginScene();
        // Opaque black, so a pixel that no draw has touched reads 0xFF000000. The alpha of 1
        // matters as well, since some effects blend by it.
        video->Clear(7, Colour{0, 0, 0, 1}, 1.0f, 0);
    }

    void TearDown() override
    {
        video->EndScene();
        // Texture() hands out pointers that the fixture keeps and deletes here, so a test must not
        // delete them. Textures, buffers and formats all go before CloseVideo, as they were made
        // through the device.
        for (kxTexture* t : textures)
        {
            delete t;
        }
        spriteVertices.reset();
        litVertices.reset();
        delete spriteFormat;
        delete litFormat;
        CloseVideo();
        SetShaderDetail(0);
    }

    // Stores the text as a file in memory under its upper-case name, replacing one already there.
    // It has to run before the CreateShader call that reads the file.
    void Add(const std::u16string& name, const std::string& text)
    {
        files->files[MemoryFileSource::Upper(name)] = std::vector<std::uint8_t>(text.begin(), text.end());
    }

    // A texture of B, G, R, A bytes from a texture file in memory.
    kxTexture* Texture(const std::u16string& name, int width, int height,
                       const std::vector<std::uint8_t>& bgra)
    {
        // The file goes in with its folder, while GetTexture gets the bare name and relies on the
        // folder list set below.
        files->files[MemoryFileSource::Upper(u"Textures\\" + name)] =
            EncodeKxt(MakeKxt(width, height, bgra, false, false));
        gTextureFactory->folders = {u"Textures"};
        textures.push_back(video->GetTexture(name));
        return textures.back();
    }

    // A screen rectangle in pixels as two triangles of overlay vertices (clip-space positions).
    void Sprite(kxShader* shader, float l, float t, float r, float b, std::uint32_t colour)
    {
        // Pixels 0, 32 and 64 become -1, 0 and 1 across; down the screen the sign is turned, so 0
        // becomes 1 and 64 becomes -1.
        const auto x = [](float p) { return p / (kSize / 2.0f) - 1.0f; };
        const auto y = [](float p) { return 1.0f - p / (kSize / 2.0f); };
        auto* v = static_cast<SpriteVertex*>(spriteVertices->Lock(4));
        // An assertion in a helper leaves the helper only: the test goes on without this sprite.
        ASSERT_NE(v, nullptr);
        // Strip order: top left, top right, bottom left, bottom right. The two triangles share the
        // diagonal from top right to bottom left.
        v[0] = {x(l), y(t), colour, 0, 0};
        v[1] = {x(r), y(t), colour, 1, 0};
        v[2] = {x(l), y(b), colour, 0, 1};
        v[3] = {x(r), y(b), colour, 1, 1};
        spriteVertices->Unlock(4);
        video->SetVertexBuffer(0, spriteVertices->vertices.get());
        video->SetVertexFormat(spriteFormat);
        // The quad is drawn straight away, so the shader's parameters must be set before this
        // helper is called.
        video->SetShader(shader, 0, 0);
        // The range starts at vertex 0 on every call, which relies on Lock giving the start of the
        // buffer each time.
        video->Draw(kxRange{0, 4}, gfx::TriangleStrip);
    }

    // A quad in camera space (pixels across and down, z into the screen) with one normal, drawn lit.
    void LitQuad(kxShader* shader, float l, float t, float r, float b, float z, Vec3 n, std::uint32_t colour)
    {
        // Positions are written as given, unlike in Sprite; the shader's "Proj" parameter has to
        // bring them to clip space.
        auto* v = static_cast<LitVertex*>(litVertices->Lock(4));
        ASSERT_NE(v, nullptr);
        v[0] = {l, t, z, n.x, n.y, n.z, colour, 0, 0};
        v[1] = {r, t, z, n.x, n.y, n.z, colour, 1, 0};
        v[2] = {l, b, z, n.x, n.y, n.z, colour, 0, 1};
        v[3] = {r, b, z, n.x, n.y, n.z, colour, 1, 1};
        litVertices->Unlock(4);
        video->SetVertexBuffer(0, litVertices->vertices.get());
        video->SetVertexFormat(litFormat);
        video->SetShader(shader, 0, 0);
        video->Draw(kxRange{0, 4}, gfx::TriangleStrip);
    }

    // Reads back the whole target for one pixel, counted from the top left, row by row: (26, 4) is
    // entry 4 × 64 + 26 = 282. Both coordinates must lie in 0 to 63, as nothing checks them.
    std::uint32_t Pixel(int x, int y)
    {
        gfx::Device& device = *video->Device();
        return ReadPixels(device, device.GetBackBuffer(0))[static_cast<std::size_t>(y) * kSize + x];
    }

    kxVertexFormat* spriteFormat = nullptr;
    kxVertexFormat* litFormat = nullptr;
    std::unique_ptr<kxDynamicBuffer> spriteVertices;
    std::unique_ptr<kxDynamicBuffer> litVertices;
    std::vector<kxTexture*> textures;
};

// Camera space in pixels to clip space, stored transposed as effect matrices are.
Matrix4 ScreenProjection(float depth)
{
    // x from 0 to 64 becomes -1 to 1, y from 0 to 64 becomes 1 to -1, and z from 0 to depth
    // becomes 0 to 1. w stays 1, so there is no perspective and a quad keeps its pixel size at any
    // z.
    Matrix4 m;
    m.Identity();
    m.m[0][0] = 2.0f / kSize;
    m.m[1][1] = -2.0f / kSize;
    m.m[2][2] = 1.0f / depth;
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    return m.Transpose();
}

} // namespace

TEST_F(EffectGLTest, EverySampleEffectCompilesLinksAndValidates)
{
    const kxArray<std::u16string> names = kxFileSystem::ListFiles(u"Shaders\\*.KXS");
    // The exact count keeps the loop from passing on an empty list; it has to change when an
    // effect is added to or taken from the sample data.
    ASSERT_EQ(names.count, 30);
    // One declaration with the inputs of all the effects' vertex programs, so that a single vertex
    // layout serves every draw below. The last element starts at 48 and takes 4 bytes, giving a
    // stride of 52.
    std::unique_ptr<gfx::VertexDeclaration> everything;
    ASSERT_EQ(
        video->Device()->CreateVertexDeclaration({{0, 0, gfx::DeclFloat4, 0, gfx::UsagePosition, 0},
                                                  {0, 16, gfx::DeclFloat3, 0, gfx::UsageNormal, 0},
                                                  {0, 28, gfx::DeclColor, 0, gfx::UsageColor, 0},
                                                  {0, 32, gfx::DeclFloat2, 0, gfx::UsageTexCoord, 0},
                                                  {0, 40, gfx::DeclFloat1, 0, gfx::UsageTexCoord, 1},
                                                  {0, 44, gfx::DeclFloat1, 0, gfx::UsageTexCoord, 2},
                                                  {0, 48, gfx::DeclFloat1, 0, gfx::UsageBlendIndices, 0},
                                                  gfx::kDeclEnd},
                                                 everything),
        gfx::Ok);
    // Three vertices of 13 floats, 13 × 4 = 52 bytes each. All of them are the same, so the
    // triangle has no area to fill: the draw only has to be accepted with the linked program.
    const float zeros[3 * 13] = {};
    for (std::int32_t i = 0; i < names.count; ++i)
    {
        const std::string name = WideToAnsi(names.data[i]);
        std::unique_ptr<kxShaderInstance> shader(
            static_cast<kxShaderInstance*>(video->CreateShader(names.data[i])));
        // Fatal, as the loops below walk the description.
        ASSERT_NE(shader->description, nullptr) << name;
        EXPECT_EQ(shader->Validate(), 0) << name;
        // Every program of every style links: draw a triangle with each fragment of each pass.
        kxShaderDescription* d = shader->description;
        for (std::size_t s = 0; s < d->styles.size(); ++s)
        {
            for (std::size_t t = 0; t < d->styles[s].techniques.size(); ++t)
            {
                for (const kxShaderPass& pass : d->styles[s].techniques[t].passes)
                {
                    // The pass is named by its own index field, but the fragment by its place in
                    // the vector.
                    for (std::size_t f = 0; f < pass.fragments.size(); ++f)
                    {
                        // New arrays for each fragment, so that no binding of the previous program
                        // is carried over.
                        kxBindingArray vertexBindings;
                        kxBindingArray pixelBindings;
                        ASSERT_TRUE(d->ApplyFragment(
                            static_cast<std::int32_t>(s), static_cast<std::int32_t>(t), pass.index,
                            static_cast<std::int32_t>(f), shader.get(), vertexBindings, pixelBindings))
                            << name << " style " << s << " technique " << t << " pass " << pass.index;
                        video->Device()->SetVertexDeclaration(everything.get());
                        EXPECT_EQ(video->Device()->DrawPrimitiveUP(gfx::TriangleList, 1, zeros, 52), gfx::Ok)
                            << name << " style " << s << " technique " << t << " pass " << pass.index;
                    }
                }
            }
        }
    }
    // The device was handed a pointer to the local declaration, so the format is reset before that
    // declaration is destroyed.
    video->SetVertexFormat(nullptr);
}

TEST_F(EffectGLTest, SpriteEffectsBlendAsTheirNamesSay)
{
    // The blue, opaque target is the destination in the blends below: blue 1, alpha 1.
    video->Clear(1, Colour{0, 0, 1, 1}, 1.0f, 0);
    // A texture of quarter-intensity red at half alpha, tinted by a white vertex colour.
    kxTexture* texture = Texture(u"Half.KXT", 1, 1, {0, 0, 0x40, 0x80});
    const float a = 128.0f / 255.0f, r = 64.0f / 255.0f;
    struct Case
    {
        const char16_t* effect;
        float x;
        std::uint32_t expected;
    };
    // Solid writes the source, alpha included. Alpha weighs the source by a and the target by 1 -
    // a: red 0.251 × 0.502 = 0.126, blue 0.498, alpha 0.252 + 0.498 = 0.75. Add keeps the whole
    // target, so blue stays 1 and the alpha sum is cut off at 1.
    const Case cases[] = {
        {u"kxSprite_Solid.KXS", 0, Argb(r, 0, 0, a)},
        {u"kxSprite_Alpha.KXS", 8, Argb(r * a, 0, 1 - a, a * a + 1 - a)},
        {u"kxSprite_Add.KXS", 16, Argb(r * a, 0, 1, 1)},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<kxShader> shader(video->CreateShader(c.effect));
        // The number passed goes with the setter used afterwards: 5 with SetTexture, 3 with
        // SetMatrix, 2 with SetValue of four floats, 1 with the single int, bool or float.
        const std::int32_t tex = shader->AddParameter(u"Tex0", 5, false);
        shader->SetTexture(tex, texture);
        Matrix4 identity;
        identity.Identity();
        shader->SetMatrix(shader->AddParameter(u"World", 3, false), &identity);
        Sprite(shader.get(), c.x, 0, c.x + 8, 8, 0xFFFFFFFF);
        // Reads the middle of the 8-pixel square, clear of its edges.
        EXPECT_TRUE(Near(Pixel(static_cast<int>(c.x) + 4, 4), c.expected, kTolerance))
            << WideToAnsi(c.effect);
    }
    // The minimap: the mask's alpha goes into the target, then the map shows where it is.
    kxTexture* mask = Texture(u"Mask.KXT", 1, 1, {0xFF, 0xFF, 0xFF, 0x00});
    kxTexture* map = Texture(u"Map.KXT", 1, 1, {0x00, 0xFF, 0x00, 0xFF});
    std::unique_ptr<kxShader> maskShader(video->CreateShader(u"kxSprite_MapMask.KXS"));
    std::unique_ptr<kxShader> mapShader(video->CreateShader(u"kxSprite_Map.KXS"));
    maskShader->SetTexture(maskShader->AddParameter(u"Tex0", 5, false), mask);
    mapShader->SetTexture(mapShader->AddParameter(u"Tex0", 5, false), map);
    // The mask must come first: it sets the target's alpha to 0 in columns 24 to 27 and leaves the
    // colour. The map, drawn over columns 24 to 31, then shows only where that alpha is still 1.
    Sprite(maskShader.get(), 24, 0, 28, 8, 0xFFFFFFFF);
    Sprite(mapShader.get(), 24, 0, 32, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(26, 4), 0x000000FF, kTolerance)) << "masked out: the target's colour stays";
    EXPECT_TRUE(Near(Pixel(30, 4), 0xFF00FF00, kTolerance))
        << "outside the mask the target's alpha of 1 shows the map";
    // A mark drawn on the map through its effect: the mark's transparent texel leaves the map as it was.
    kxTexture* mark = Texture(u"Mark.KXT", 4, 1,
                              {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00,
                               0xFF, 0xFF});
    std::unique_ptr<kxShader> markShader(video->CreateShader(u"kxSprite_Map.KXS"));
    markShader->SetTexture(markShader->AddParameter(u"Tex0", 5, false), mark);
    // Four texels over four pixels of one row: pixel 29 gets the second texel, which is
    // transparent, and pixel 31 the fourth, opaque red.
    Sprite(markShader.get(), 28, 4, 32, 5, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(29, 4), 0xFF00FF00, kTolerance)) << "the transparent half: the map";
    EXPECT_TRUE(Near(Pixel(31, 4), 0xFFFF0000, kTolerance)) << "the opaque half: the mark";
}

TEST_F(EffectGLTest, DebugLinesGoThroughTheLineEffect)
{
    kxParameterSet view;
    Matrix4 identity;
    identity.Identity();
    // With both matrices the identity, the line's ends are already clip-space positions.
    view.SetMatrix(view.AddParameter(u"View", 3, false), &identity);
    view.SetMatrix(view.AddParameter(u"Proj", 3, false), &identity);
    video->SetViewport(&view, Rect{0, 0, static_cast<float>(kSize), static_cast<float>(kSize)}, 0, 1);
    video->DrawLine(Vec3{-1, 0.5f, 0.5f}, Vec3{1, 0.5f, 0.5f}, Colour{1, 0, 0, 1});
    // y = 0.5 lies at row (1 - 0.5) × 32 = 16; row 32 below it must keep the cleared colour.
    EXPECT_EQ(Pixel(32, 16), 0xFFFF0000u);
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
}

TEST_F(EffectGLTest, FixedFunctionDescriptionsLightFogAndCombineStages)
{
    // Light 0 directional; lights 1 and 2 positional and spot, which the description leaves without a
    // range, so they light nothing (their ambient part included).
    Add(u"Shaders\\Lit.KXLS", R"(<Root Lighting="1"><Stage/>
        <Light Type="Directional" Direction="SunDir" Diffuse="SunDiffuse" Ambient="SunAmbient"/>
        <Light Type="Positional" Direction="SunDir" Diffuse="Bright" Ambient="Bright"/>
        <Light Type="Spot" Direction="SunDir" Diffuse="Bright" Ambient="Bright"/></Root>)");
    Add(u"Shaders\\Fog.KXLS", R"(<Root Lighting="0"><Stage/><Fogging/></Root>)");
    // Sends the normal on as texture coordinates, so that the normal given to LitQuad chooses the
    // texel.
    Add(u"Shaders\\Normal.KXLS", R"(<Root Lighting="0"><Stage TexCoordSource="0.CamSpaceNormal"/></Root>)");
    // Passes the incoming colour and alpha on unchanged, so for the lit and fogged quads the pixel
    // shows the vertex side's result itself.
    Add(u"Shaders\\Diffuse.KXLS",
        R"(<Root><Stage ColorOp="SelectArg1" ColorArg1="Diffuse" AlphaOp="SelectArg1"
                                      AlphaArg1="Diffuse"/></Root>)");
    Add(u"Shaders\\Stages.KXLS", R"(<Root>
        <Stage Texture="Tex0" ColorOp="Modulate" ColorArg1="Texture.Complement" ColorArg2="Diffuse"
               AlphaOp="SelectArg1" AlphaArg1="Texture"/>
        <Stage ColorOp="AddSigned" ColorArg1="Current" ColorArg2="Diffuse.Alpha" AlphaOp="Modulate"
               AlphaArg1="Current" AlphaArg2="Diffuse"/></Root>)");
    // Wraps two descriptions in a one-pass effect; states is pasted in as further attributes of
    // the fragment. With no culling and a depth test that passes always, neither winding nor
    // earlier depth can hide a quad.
    const auto effect = [](const char* vs, const char* ps, const char* states)
    {
        return std::string("<E><Style><Technique><Pass><Fragment VShader='") + vs + "' PShader='" + ps +
               "' Culling='None' ZTest='Always' " + states + "/></Pass></Technique></Style></E>";
    };
    Add(u"Shaders\\Lit.KXS", effect("Lit.KXLS", "Diffuse.KXLS", ""));
    Add(u"Shaders\\Fog.KXS", effect("Fog.KXLS", "Diffuse.KXLS", ""));
    Add(u"Shaders\\Stages.KXS", effect("Normal.KXLS", "Stages.KXLS",
                                       "AlphaTest='Greater' RefAlpha='100' "
                                       "AlphaBlend='1' SrcBlend='SrcAlpha' DestBlend='InvSrcAlpha'"));

    kxParameterSet world;
    // A depth of 20000 keeps the fogged quad inside the clip range: 5000.5 / 20000 is about 0.25.
    const Matrix4 projection = ScreenProjection(20000.0f);
    world.SetMatrix(world.AddParameter(u"Proj", 3, false), &projection);
    const float sunDir[4] = {0, 0, -1, 0}; // toward the light: the camera side
    const float sunDiffuse[4] = {0.5f, 0.5f, 0.5f, 1};
    const float sunAmbient[4] = {0.25f, 0.25f, 0.25f, 1};
    // Full white for the two lights without a range: if either lit the quad, its channels would
    // rise well above the expected values.
    const float bright[4] = {1, 1, 1, 1};
    const float emissive[4] = {0.5f, 0.5f, 0.5f, 1};
    const float fog[4] = {0, 0, 1, 1};
    world.SetValue(world.AddParameter(u"SunDir", 2, false), sunDir, 16);
    world.SetValue(world.AddParameter(u"SunDiffuse", 2, false), sunDiffuse, 16);
    world.SetValue(world.AddParameter(u"SunAmbient", 2, false), sunAmbient, 16);
    world.SetValue(world.AddParameter(u"Bright", 2, false), bright, 16);
    world.SetValue(world.AddParameter(u"MatEmissive", 2, false), emissive, 16);
    world.SetValue(world.AddParameter(u"FogColor", 2, false), fog, 16);

    std::unique_ptr<kxShader> lit(video->CreateShader(u"Lit.KXS"));
    std::unique_ptr<kxShader> fogged(video->CreateShader(u"Fog.KXS"));
    std::unique_ptr<kxShader> stages(video->CreateShader(u"Stages.KXS"));
    for (kxShader* s : {lit.get(), fogged.get(), stages.get()})
    {
        // The shared values reach the three shaders through this parent. It is declared before
        // them and so outlives them.
        s->SetParent(&world);
    }
    // The vertex colour (red) stands in for the material's diffuse colour; the material's ambient is
    // "MatEmissive": 0.5 x 0.25 ambient + red x 0.5 x n.l of 1.
    LitQuad(lit.get(), 0, 0, 8, 8, 10, Vec3{0, 0, -1}, 0xFFFF0000);
    // The normal and the direction to the light are both (0, 0, -1), so n.l is 1. Red comes to
    // 0.625, or 159; green and blue keep only the ambient 0.125, or 32.
    EXPECT_TRUE(Near(Pixel(4, 4), Argb(0.125f + 0.5f, 0.125f, 0.125f, 1), kTolerance));

    // Linear fog from 1 to 10000: halfway at 5000.5.
    LitQuad(fogged.get(), 8, 0, 16, 8, 5000.5f, Vec3{0, 0, -1}, 0xFFFF0000);
    // (10000 - 5000.5) / (10000 - 1) = 0.5, so half of the red stays and half of the blue fog
    // colour is added.
    EXPECT_TRUE(Near(Pixel(12, 4), Argb(0.5f, 0, 0.5f, 1), kTolerance));

    // Camera-space normals as texture coordinates pick the top-right texel; stage 0 multiplies its
    // complement by the vertex colour, stage 1 adds the vertex alpha less a half; alpha texel x diffuse.
    kxTexture* texture = Texture(
        u"Four.KXT", 2, 2, {0, 0, 0, 255, /**/ 0x00, 0x80, 0xC0, 0xE0, /**/ 0, 0, 0, 255, /**/ 0, 0, 0, 255});
    stages->SetTexture(stages->AddParameter(u"Tex0", 5, false), texture);
    // x and y of the normal, 0.75 and 0.25, are the centre of the top-right texel in a 2 × 2
    // texture. The z of -0.6 brings the length close to 1, so normalising hardly moves the point.
    LitQuad(stages.get(), 16, 0, 24, 8, 10, Vec3{0.75f, 0.25f, -0.6f}, 0xC0FFFFFF);
    LitQuad(stages.get(), 24, 0, 32, 8, 10, Vec3{0.75f, 0.25f, -0.6f}, 0x40FFFFFF);
    const float texR = 0xC0 / 255.0f, texG = 0x80 / 255.0f, texA = 0xE0 / 255.0f, d = 0xC0 / 255.0f;
    const float srcA = texA * d;
    // The vertex colour is white, so stage 0 gives the plain complement. Red: 1 - 0.753 + 0.753 -
    // 0.5 = 0.5; green: about 0.75; blue would be 1.25 and is cut off at 1.
    const float red = std::clamp(1 - texR + d - 0.5f, 0.0f, 1.0f),
                green = std::clamp(1 - texG + d - 0.5f, 0.0f, 1.0f),
                blue = std::clamp(1.0f + d - 0.5f, 0.0f, 1.0f);
    // The blend over opaque black scales the colour by the source alpha, 0.878 × 0.753 = 0.661.
    // This alpha, about 169 of 255, is above the reference of 100, so the quad is drawn.
    EXPECT_TRUE(
        Near(Pixel(20, 4), Argb(red * srcA, green * srcA, blue * srcA, srcA * srcA + 1 - srcA), kTolerance));
    EXPECT_EQ(Pixel(28, 4), 0xFF000000u) << "alpha 0xE0 x 0x40 fails the alpha test against 100";
}

TEST_F(EffectGLTest, IntegerBoolAndDefaultConstantsThroughTheParameterSets)
{
    Add(u"Shaders\\kxTestConstants.KXS", R"(<?xml version="1.0"?>
<Effect><Style Name="Default"><Technique DetailID="1"><Pass Index="0">
  <Fragment VShader="kxSprite.vsh" PShader="kxTestConstants.psh" Culling="None" ZTest="Always" ZWrite="0" AlphaBlend="0"/>
</Pass></Technique></Style></Effect>
)");
    // Each input leaves its mark in a channel of its own: Count and Scale in red, Green in green,
    // and Tint's initialiser in blue and alpha.
    Add(u"Shaders\\kxTestConstants.psh", R"(#define COMPILE_TARGET ps_3_0
int Count;
bool Green;
float Scale;
float4 Tint = {0, 0, 0.5, 1};
float4 main(float4 colour : COLOR0) : COLOR
{
    float4 r = Tint;
    for (int i = 0; i < Count; i++)
        r.r += 0.125 * Scale;
    if (Green)
        r.g = 1;
    return r;
}
)");
    std::unique_ptr<kxShader> shader(video->CreateShader(u"kxTestConstants.KXS"));
    Matrix4 identity;
    identity.Identity();
    shader->SetMatrix(shader->AddParameter(u"World", 3, false), &identity);
    const std::int32_t count = shader->AddParameter(u"Count", 1, false);
    const std::int32_t green = shader->AddParameter(u"Green", 1, false);
    const std::int32_t scale = shader->AddParameter(u"Scale", 1, false);
    // Red becomes 3 × 0.125 × 2 = 0.75.
    shader->SetInt(count, 3);
    shader->SetBool(green, true);
    shader->SetFloat(scale, 2.0f);
    Sprite(shader.get(), 0, 0, 8, 8, 0xFFFFFFFF);
    // Tint has no parameter: its initialiser is the value.
    EXPECT_TRUE(Near(Pixel(4, 4), Argb(0.75f, 1, 0.5f, 1), kTolerance));
    // Count is 1 only until the SetValue below: the expected red is 2 × 0.125 × 2 = 0.5, while a
    // Count left at 1 would give 0.25. Scale is not set again and must still be 2; with Green off,
    // the channel falls back to Tint's 0.
    shader->SetInt(count, 1);
    shader->SetBool(green, false);
    // A float where the program takes an integer, as the original constant table converts it.
    float two = 2.0f;
    shader->SetValue(count, &two, 4);
    Sprite(shader.get(), 8, 0, 16, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(12, 4), Argb(0.5f, 0, 0.5f, 1), kTolerance));
}
