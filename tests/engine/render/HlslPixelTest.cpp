// The HLSL corpus in hlsl/ compiled, linked and drawn headless through the device layer: each program must
// make the pixels the original device makes from the same source and the same constant registers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/maths/Maths.h"
#include "engine/render/hlsl/HlslCompiler.h"
#include "platform/gfx/Device.h"
#include "support/SurfacePixels.h"

// The device's names unqualified in this file alone: a folder's sources compile as one unit, where a
// using-directive at file scope would reach every source after it.
namespace hlsl_pixel_test
{
using namespace gfx;

namespace
{

// Side of the square render target. The shaders that place vertices themselves divide by 32, half
// of this size, and many expected pixel positions are written as plain numbers, so a change here
// has to be carried into them too.
constexpr std::uint32_t kPixelSize = 64;
// The clear colour. A pixel that still holds it was reached by no draw or was drawn black, so
// tests of covered pixels expect some other colour.
constexpr std::uint32_t kOpaqueBlack = 0xFF000000;

// Matches the vertex declaration built in SetUp byte for byte: 16 bytes of position, 4 of packed
// colour and 8 of texture coordinate, 28 in all. A field added or moved here needs its offset
// changed there, since the draw passes raw memory with sizeof(Vertex) as the stride.
struct Vertex
{
    float x, y, z, w;
    std::uint32_t color;
    float u, v;
};

// Reads a whole corpus file into a string. A file that can't be opened gives an empty string and
// no failure at this point.
std::string ReadCorpus(const std::string& name)
{
    std::ifstream file(std::string(VR_TEST_SOURCE_DIR) + "/hlsl/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One compiled shader stage with its generated GLSL and its constant table. The fixture keeps one
// for vertices and one for pixels, and each compile writes its result into the matching one.
struct Stage
{
    HlslProgram program;

    // Looks a constant up by its exact name, in table order. The reference points into the
    // program's own table, so it holds until the next compile into this stage; a caller that needs
    // the entry for longer has to copy it.
    const HlslConstant& Constant(const std::string& name) const
    {
        for (const HlslConstant& c : program.constants)
        {
            if (c.name == name)
            {
                return c;
            }
        }
        // A non-fatal failure, because this method returns a value and gtest's ASSERT macros work
        // in void functions alone. The test is marked as failed and carries on with the default
        // constant below.
        ADD_FAILURE() << "no constant " << name;
        // Static so that the returned reference outlives the call.
        static const HlslConstant none;
        return none;
    }
};

// Opens a square device for each test and holds the shader pair that is current. A test first
// compiles its stages, then sets constants through the tables those compiles filled, draws with
// Quad, and compares pixels read back from the back buffer. Constants set before a compile would
// go to the registers of the earlier program.
class HlslPixelTest : public SquareGLDeviceFixture
{
protected:
    HlslPixelTest() : SquareGLDeviceFixture(kPixelSize) {}

    void SetUp() override
    {
        // A fatal assertion leaves just the function it stands in, so without this wrapper SetUp
        // would go on after a failed OpenDevice and use a device that is not there.
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        // Stream 0, with offsets 0, 16 and 20 following the fields of Vertex. The colour is a
        // packed DeclColor, which the shader sees as four floats from 0 to 1.
        const std::vector<VertexElement> elements{{0, 0, DeclFloat4, 0, UsagePosition, 0},
                                                  {0, 16, DeclColor, 0, UsageColor, 0},
                                                  {0, 20, DeclFloat2, 0, UsageTexCoord, 0},
                                                  kDeclEnd};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, declaration), Ok);
        device->SetVertexDeclaration(declaration.get());
        // Direct3D 9 culls counter-clockwise triangles unless told otherwise. The test of the face
        // input draws a quad in that direction and expects to see it.
        device->SetRenderState(RsCullMode, CullNone);
        // Depth is cleared here once. The loops in the tests clear the colour target alone, so a
        // quad drawn again at the default depth of 0.5 meets 0.5 in the depth buffer and has to
        // pass at equal depth.
        device->Clear(ClearTarget | ClearZBuffer, kOpaqueBlack, 1.0f, 0);
    }

    // The objects the device made are released before the device itself. Textures that a test
    // holds as locals are already gone, since the test body has returned by now.
    void TearDown() override
    {
        vertexShader.reset();
        pixelShader.reset();
        declaration.reset();
        device.reset();
    }

    // Compiles both corpus files and makes them current.
    void Use(const std::string& vertexFile, const std::string& vertexProfile, const std::string& pixelFile,
             const std::string& pixelProfile)
    {
        std::string errors;
        // The compile errors are streamed with the file name, so a corpus file that stops
        // compiling is named in the test output.
        ASSERT_TRUE(
            CompileHlsl(ReadCorpus(vertexFile), {}, nullptr, "main", vertexProfile, vs.program, errors))
            << vertexFile << ": " << errors;
        ASSERT_TRUE(CompileHlsl(ReadCorpus(pixelFile), {}, nullptr, "main", pixelProfile, ps.program, errors))
            << pixelFile << ": " << errors;
        std::string log;
        // When the driver rejects the generated GLSL, its log is printed together with the whole
        // text, because the line numbers in the log refer to that text and not to the HLSL source.
        ASSERT_EQ(device->CreateVertexShader(vs.program.glsl, vertexShader, &log), Ok)
            << log << vs.program.glsl;
        ASSERT_EQ(device->CreatePixelShader(ps.program.glsl, pixelShader, &log), Ok)
            << log << ps.program.glsl;
        device->SetVertexShader(vertexShader.get());
        device->SetPixelShader(pixelShader.get());
        // Screen pixels to clip space, stored transposed as the engine stores matrices for shaders.
        Matrix4 screen;
        screen.Identity();
        // A pixel x becomes x / 32 - 1 and a pixel y becomes 1 - y / 32, so (0, 0) lands on the
        // top-left corner (-1, 1) and (64, 64) on (1, -1). The y scale is negative because screen
        // rows count downwards while clip space points up. Depth stays as given.
        screen.m[0][0] = 2.0f / kPixelSize;
        screen.m[1][1] = -2.0f / kPixelSize;
        screen.m[3][0] = -1.0f;
        screen.m[3][1] = 1.0f;
        // Goes through the vertex stage's table, so a vertex file loaded by this method has to
        // declare WorldViewProj. The lookup records a failure if it does not.
        SetMatrix("WorldViewProj", screen);
    }

    // A row-vector matrix goes in transposed: register i holds column i, as many registers as the table says.
    void SetMatrix(const std::string& name, const Matrix4& m)
    {
        // With the screen matrix, register 0 gets {1/32, 0, 0, -1}. Its dot product with the
        // position (8, 8, 0.5, 1) is -0.75, the clip x of pixel 8.
        const HlslConstant& c = vs.Constant(name);
        const Matrix4 t = m.Transpose();
        // The count is the one the compiler reported, so a program that keeps three registers of
        // the matrix gets the first three columns and the register after them is left alone. It
        // must not exceed 4, the rows that t has.
        device->SetVertexShaderConstantF(static_cast<std::uint32_t>(c.registerIndex), &t.m[0][0],
                                         static_cast<std::uint32_t>(c.registerCount));
    }
    // Takes the table entry rather than a name. The number of registers comes from the values,
    // four floats to a register, and not from the entry: a longer list runs on into the registers
    // of the next constant, and a remainder of fewer than four floats is dropped.
    void SetVertexConstant(const HlslConstant& c, const std::vector<float>& values)
    {
        device->SetVertexShaderConstantF(static_cast<std::uint32_t>(c.registerIndex), values.data(),
                                         static_cast<std::uint32_t>(values.size() / 4));
    }
    // Finds the register by name in the pixel program compiled last, so it has to be called again
    // after each UseSource. Values go in whole registers, as for SetVertexConstant: a float is
    // passed as four numbers, of which the shader reads the first.
    void SetPixelConstant(const std::string& name, const std::vector<float>& values)
    {
        const HlslConstant& c = ps.Constant(name);
        device->SetPixelShaderConstantF(static_cast<std::uint32_t>(c.registerIndex), values.data(),
                                        static_cast<std::uint32_t>(values.size() / 4));
    }

    // Draws an axis-aligned rectangle given in screen pixels. With select at 0 the texture
    // coordinate u runs from 0 at the left to 1 at the right; any other value is held at all four
    // corners, which gives the shader a known constant u. The coordinate v runs from 0 at the top
    // to 1 at the bottom in both cases. Passing r smaller than l turns the triangles the other
    // way.
    void Quad(float l, float t, float r, float b, std::uint32_t color, float z = 0.5f, float select = 0)
    {
        // Strip order: top left, top right, bottom left, bottom right. The first three corners
        // form one triangle and the last three the other, so four vertices make the two primitives
        // drawn below.
        const Vertex v[4] = {{l, t, z, 1, color, select, 0},
                             {r, t, z, 1, color, select == 0 ? 1 : select, 0},
                             {l, b, z, 1, color, select, 1},
                             {r, b, z, 1, color, select == 0 ? 1 : select, 1}};
        ASSERT_EQ(device->DrawPrimitiveUP(TriangleStrip, 2, v, sizeof(Vertex)), Ok);
    }

    // Returns the back buffer as a fresh copy, row by row from the top, in the A8R8G8B8 form that
    // the expected values are written in. It holds whatever has been drawn up to this call.
    std::vector<std::uint32_t> ReadBack() { return ReadPixels(*device, device->GetBackBuffer(0)); }

    // An A8R8G8B8 texture of one level holding `texels` row by row.
    std::unique_ptr<Texture> MakeTexture(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint32_t>& texels)
    {
        std::unique_ptr<Texture> texture;
        // EXPECT here and below, because a method that returns a texture can't use the ASSERT
        // macros. The list of texels must hold at least width times height entries.
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok);
        for (std::uint32_t y = 0; y < height; ++y)
        {
            // Rows are copied one at a time because the locked pitch may be larger than width * 4
            // bytes; a single copy of the whole image would then shift every row after the first.
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * width],
                        width * 4);
        }
        EXPECT_EQ(texture->UnlockRect(0), Ok);
        return texture;
    }

    // Compiles a stage from its source and makes it current.
    void UseSource(const std::string& source, const std::string& profile,
                   const std::string& entryPoint = "main")
    {
        // The first letter of the profile chooses the stage: ps_2_0 goes to the pixel stage, and a
        // name that starts with anything else goes to the vertex stage.
        const bool pixel = profile[0] == 'p';
        // The other stage keeps its program, its table and its shader. That is why tests can load
        // a vertex shader once and then change the pixel shader case by case.
        Stage& stage = pixel ? ps : vs;
        std::string errors;
        ASSERT_TRUE(CompileHlsl(source, {}, nullptr, entryPoint, profile, stage.program, errors)) << errors;
        std::string log;
        if (pixel)
        {
            ASSERT_EQ(device->CreatePixelShader(stage.program.glsl, pixelShader, &log), Ok) << log;
            // The device is given a bare pointer while pixelShader owns the object, so the new
            // pointer has to be set each time the object is replaced.
            device->SetPixelShader(pixelShader.get());
        }
        else
        {
            ASSERT_EQ(device->CreateVertexShader(stage.program.glsl, vertexShader, &log), Ok) << log;
            device->SetVertexShader(vertexShader.get());
        }
    }

    // This and the two shaders below own what the device is handed as bare pointers, and keep it
    // alive for as long as it is current.
    std::unique_ptr<VertexDeclaration> declaration;
    std::unique_ptr<VertexShader> vertexShader;
    std::unique_ptr<PixelShader> pixelShader;
    // The program behind vertexShader, as ps is the one behind pixelShader. The constant setters
    // read their register numbers from these two, so they must describe the shaders that are
    // current.
    Stage vs;
    Stage ps;
};

// Pixel (8, 20) is entry 20 * 64 + 8 = 1288. Both coordinates have to lie between 0 and 63;
// nothing checks them here. The argument may be the temporary that ReadBack returns, since the
// value is copied out.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y)
{
    return pixels[static_cast<std::size_t>(y) * kPixelSize + x];
}

} // namespace

TEST_F(HlslPixelTest, MatrixByRegistersAndColourThroughStructs)
{
    Use("Transform.vsh", "vs_1_1", "Diffuse.psh", "ps_1_1");
    // Covers columns 8 to 23 and rows 8 to 19, as the right and bottom edges are not part of the
    // shape. The checks look at two opposite corners inside, then at the pixels just past the
    // left, right and bottom edges, so a matrix off by one pixel or a flipped axis fails.
    Quad(8, 8, 24, 20, 0xFF20C040);
    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 8, 8), 0xFF20C040u);
    EXPECT_EQ(At(pixels, 23, 19), 0xFF20C040u);
    EXPECT_EQ(At(pixels, 7, 8), kOpaqueBlack);
    EXPECT_EQ(At(pixels, 24, 8), kOpaqueBlack);
    EXPECT_EQ(At(pixels, 8, 20), kOpaqueBlack);
}

TEST_F(HlslPixelTest, ConstantArraysIndexedPerVertexAndMatrixArrays)
{
    Use("Palette.vsh", "vs_2_0", "Highlight.psh", "ps_2_0");
    EXPECT_EQ(vs.Constant("Palette").registerIndex, 8);
    // Offsets[1] moves by 32 pixels to the right; Offsets[0] would move down.
    const HlslConstant offsets = vs.Constant("Offsets");
    // Fatal, because the list below holds exactly two elements of three registers, 24 floats in
    // all, and another count would give the numbers another meaning.
    ASSERT_EQ(offsets.elements, 2);
    const std::vector<float> moves = {
        1, 0, 0, 0,  /**/ 0, 1, 0, 16, /**/ 0, 0, 1, 0,  // element 0: columns of a 4x3 moving y by 16
        1, 0, 0, 32, /**/ 0, 1, 0, 0,  /**/ 0, 0, 1, 0}; // element 1: moving x by 32
    SetVertexConstant(offsets, moves);
    // Entries 2 and 3 add up to (0.25, 0.5, 0), which is 0x408000 in the target. Entries 0 and 1
    // are full red and full green, so reading a wrong entry shows up clearly.
    SetVertexConstant(vs.Constant("Palette"),
                      {1, 0, 0, 1, /**/ 0, 1, 0, 1, /**/ 0.25f, 0, 0, 1, /**/ 0, 0.5f, 0, 0});
    SetPixelConstant("Scale", {1, 1, 1, 1});
    // A select of 2 puts u = 2 on all four corners, so each vertex carries the same index.
    Quad(0, 0, 8, 8, 0, 0.5f, 2.0f);
    const auto pixels = ReadBack();
    EXPECT_TRUE(Near(At(pixels, 34, 2), 0xFF408000u)) << "Palette[2] plus Palette[3] as the second colour";
    // Where the quad would be if no offset moved it. The next check, 16 rows lower, is where
    // element 0 would have put it.
    EXPECT_EQ(At(pixels, 2, 2), kOpaqueBlack);
    EXPECT_EQ(At(pixels, 2, 18), kOpaqueBlack);
}

TEST_F(HlslPixelTest, TwoDimensionalAndCubeSamplersOnTheirRegisters)
{
    Use("Transform.vsh", "vs_1_1", "Textured.psh", "ps_2_0");
    EXPECT_EQ(ps.Constant("Diffuse").registerIndex, 2);
    EXPECT_EQ(ps.Constant("Environment").type, HlslSamplerCube);
    // Red and green form the top row, blue and white the bottom one, so a texture that is mirrored
    // or turned upside down puts a wrong colour on at least two of the checked points.
    const std::uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::unique_ptr<Texture> texture;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok);
    for (int y = 0; y < 2; ++y)
    {
        // Two texels of four bytes make a row, placed at the start given by the pitch.
        std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * 2], 8);
    }
    ASSERT_EQ(texture->UnlockRect(0), Ok);
    std::unique_ptr<CubeTexture> cube;
    ASSERT_EQ(device->CreateCubeTexture(1, 1, 0, FormatA8R8G8B8, PoolManaged, cube), Ok);
    for (std::uint32_t face = 0; face < 6; ++face)
    {
        // The cube has a single texel on each face. The face number times 40 goes into the blue
        // channel, at most 5 * 40 = 200, so no two faces look alike and the colour tells which one
        // was read.
        ASSERT_EQ(cube->GetCubeMapSurface(face, 0)->LockRect(locked, nullptr, 0), Ok);
        *static_cast<std::uint32_t*>(locked.bits) = 0xFF000000u | (face * 40u);
        ASSERT_EQ(cube->GetCubeMapSurface(face, 0)->UnlockRect(), Ok);
    }
    // Textures are bound to the register found in the constant table, which joins what the
    // compiler reported to what the generated shader samples.
    device->SetTexture(static_cast<std::uint32_t>(ps.Constant("Diffuse").registerIndex), texture.get());
    device->SetTexture(static_cast<std::uint32_t>(ps.Constant("Environment").registerIndex), cube.get());

    // The weights change between the two draws, so the left quad shows the 2D texture alone and
    // the right one the cube alone, both from the same program.
    SetPixelConstant("Weights", {1, 0, 0, 0});
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    SetPixelConstant("Weights", {0, 1, 0, 0});
    Quad(32, 0, 64, 32, 0xFFFFFFFF);
    const auto pixels = ReadBack();
    // The quad stretches two texels over 32 pixels, so pixels 4 and 28 fall into the first and
    // second texel. The colours must match exactly, which relies on point sampling, the filter
    // Direct3D 9 starts with.
    EXPECT_EQ(At(pixels, 4, 4), texels[0]);
    EXPECT_EQ(At(pixels, 28, 4), texels[1]);
    EXPECT_EQ(At(pixels, 4, 28), texels[2]);
    EXPECT_EQ(At(pixels, 28, 28), texels[3]);
    EXPECT_EQ(At(pixels, 48, 16), 0xFF000000u | (FacePositiveY * 40u)) << "the +Y face";
}

TEST_F(HlslPixelTest, DepthOutputDecidesTheDepthTest)
{
    Use("Transform.vsh", "vs_1_1", "Depth.psh", "ps_2_0");
    // The quads begin at x = 0, 8 and 16 and all end at 32. Pixel 4 is therefore covered by the
    // first draw alone, pixel 12 by the first two and pixel 20 by all three.
    const std::pair<float, std::uint32_t> draws[] = {
        {0.3f, 0xFFFF0000}, {0.6f, 0xFF00FF00}, {0.1f, 0xFF0000FF}};
    for (int i = 0; i < 3; ++i)
    {
        // Splits the packed colour into floats from 0 to 1; c is the red channel, taken from bits
        // 16 to 23.
        const float c = static_cast<float>((draws[i].second >> 16) & 0xFF) / 255.0f;
        const float g = static_cast<float>((draws[i].second >> 8) & 0xFF) / 255.0f;
        const float b = static_cast<float>(draws[i].second & 0xFF) / 255.0f;
        SetPixelConstant("Colour", {c, g, b, 1});
        SetPixelConstant("Depth", {draws[i].first, 0, 0, 0});
        // The geometry is far; only the written depth can let the later draws win or lose.
        Quad(static_cast<float>(i * 8), 0, 32, 8, 0, 0.9f);
    }
    const auto pixels = ReadBack();
    // If the shader's depth were ignored, the draws would all tie at 0.9. Either ties pass and
    // pixel 12 turns green, or they fail and pixel 20 stays red, so the checks below could not all
    // hold.
    EXPECT_EQ(At(pixels, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 12, 4), 0xFFFF0000u) << "0.6 lies behind 0.3";
    EXPECT_EQ(At(pixels, 20, 4), 0xFF0000FFu);
}

TEST_F(HlslPixelTest, FmodKeepsTheSignOfItsFirstArgument)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // The sign matters because GLSL's mod rounds down: mod(-1.25, 1) is 0.75, while HLSL's
    // fmod(-1.25, 1) is -0.25. Positive values alone would not tell the two apart.
    SetPixelConstant("Values", {-1.25f, 1.75f, -2.5f, 2.0f});
    Quad(0, 0, 8, 8, 0);
    EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFF40BF80u));
}

TEST_F(HlslPixelTest, PixelShaderOneFourConstructs)
{
    Use("Transform.vsh", "vs_1_1", "Combine.psh", "ps_1_4");
    std::unique_ptr<Texture> texture;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok);
    *static_cast<std::uint32_t*>(locked.bits) = 0x80CC6600; // a 0.5, r 0.8, g 0.4, b 0
    ASSERT_EQ(texture->UnlockRect(0), Ok);
    device->SetTexture(static_cast<std::uint32_t>(ps.Constant("Base").registerIndex), texture.get());
    // The alpha of 0 differs from the colour channels, so the expected alpha below is worked out
    // separately from the expected grey.
    SetPixelConstant("Tint", {0.2f, 0.2f, 0.2f, 0.0f});
    Quad(0, 0, 8, 8, 0x80FFFFFF);

    // The exact value of the byte 0x80, which is the alpha of both the texel and the vertex
    // colour. It is slightly more than 0.5.
    const float a = 128.0f / 255.0f;
    // 0.2 + 0.2 = 0.4. The texel's blue is 0 and would add nothing, so it has no term here.
    const float grey = 0.25f * 0.8f + 0.5f * 0.4f;
    // Clamps at 1 as the render target does, then rounds to the nearest of the 256 levels. No
    // lower clamp is needed, as the values passed in are positive.
    const auto channel = [](float v)
    { return static_cast<std::uint32_t>(std::lround(std::min(v, 1.0f) * 255.0f)); };
    // From 0.4 towards 0.2 by about 0.502 gives 0.2996, doubled 0.599, level 153. The alpha goes
    // from about 0.502 towards 0 by the same factor, doubled just under 0.5, level 127.
    const std::uint32_t rgb = channel((grey + (0.2f - grey) * a) * 2);
    const std::uint32_t alpha = channel((a + (0.0f - a) * a) * 2);
    EXPECT_TRUE(Near(At(ReadBack(), 4, 4), alpha << 24 | rgb << 16 | rgb << 8 | rgb));
}

// Direct3D 9 takes these functions of a negative argument as of its magnitude (pow computes |x|^y) where
// GLSL gives no number.
TEST_F(HlslPixelTest, PowLogAndRootsOfNegativeArgumentsTakeTheirMagnitude)
{
    // Use is called for its vertex stage and the screen matrix. The loop below replaces the pixel
    // stage with one compiled from each case's source, and the vertex stage stays as it is. Many
    // later tests begin in the same way.
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // The cases are scaled to end at 0.25 or 0.5, inside the range a colour can hold. For example
    // log2(Values.x) takes 0.5 for -0.5 and gives -1, and adding 1.5 makes 0.5.
    const struct
    {
        const char* expression;
        float expected;
    } cases[] = {
        {"pow(Values.x, 2)", 0.25f},       {"pow(Values.y, 0.5)", 0.5f},  {"sqrt(Values.y)", 0.5f},
        {"rsqrt(Values.z)", 0.5f},         {"log2(Values.x) + 1.5", 0.5f}, {"log(Values.w) * 0.5", 0.5f},
        {"pow(Values.xy, 2).x", 0.25f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        // Several cases expect the same colour, so without this clear a draw that produced nothing
        // could pass on the pixels of the case before it.
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(
            std::string("float4 Values;\nfloat4 main() : COLOR { return float4(") + c.expression + ", 0, 0, 1); }",
            "ps_2_0"));
        // Set after the compile, because each case is a new program with a table of its own.
        SetPixelConstant("Values", {-0.5f, -0.25f, -4.0f, -2.7182818f});
        Quad(0, 0, 8, 8, 0);
        const auto red = static_cast<std::uint32_t>(std::lround(c.expected * 255.0f));
        EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFF000000u | red << 16));
    }
}

// A pixel stage's inout colour comes in interpolated and goes out to the target.
TEST_F(HlslPixelTest, APixelInoutColourIsReadAndWritten)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    ASSERT_NO_FATAL_FAILURE(
        UseSource("void main(inout float4 c : COLOR0) { c.rg = c.gr * 0.5; c.a = 1; }", "ps_3_0"));
    // The input is r 0, g 1, b 0.5. The swapped and halved pair makes r 0.5 and g 0, and b goes
    // through untouched, which shows that the interpolated value was there before the shader wrote
    // to it.
    Quad(0, 0, 8, 8, 0xFF00FF80);
    EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFF800080u));
}

// A one-component vector written through its swizzle, as a struct member, an array element of a member and
// a nested member, keeps what was written.
TEST_F(HlslPixelTest, OneComponentVectorsWrittenThroughTheirSwizzlesKeepTheirValues)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // The member fog is written as 0.25 and doubled to 0.5, the two list elements add up to 0.25,
    // and the nested depth is 0.5. A write lost on any of these paths changes its channel of the
    // expected 0x804080.
    ASSERT_NO_FATAL_FAILURE(UseSource(R"(
struct Inner { float1 depth; };
struct Work { float1 fog; float1 list[2]; Inner inner; };
float4 main(float4 c : COLOR0) : COLOR
{
    Work k;
    k.fog.x = 0.25;
    k.fog.r *= 2.0;
    k.list[0].x = 0.0;
    k.list[1].x = 0.25;
    k.inner.depth.x = 0.5;
    return float4(k.fog.x, k.list[1].x + k.list[0].x, k.inner.depth.r, 1);
}
)",
                                      "ps_3_0"));
    Quad(0, 0, 8, 8, 0);
    EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFF804080u));
}

// Tweening inputs: a vertex declaration's second position and normal reach a program that reads them, and a
// program that does not leaves the declaration as it was for the next.
TEST_F(HlslPixelTest, SecondPositionsAndNormalsReachTheProgramThatReadsThem)
{
    // The layout for this test alone, 48 bytes a vertex. The offsets 0, 16, 32 and 44 in the
    // declaration below must follow these fields.
    struct Tweened
    {
        float p0[4];
        float p1[4];
        float n1[3];
        std::uint32_t color;
    };
    // The second position and the normal carry usage index 1, which is how POSITION1 and NORMAL1
    // in the shader find them. There is no first normal and no texture coordinate.
    const std::vector<VertexElement> elements{{0, 0, DeclFloat4, 0, UsagePosition, 0},
                                              {0, 16, DeclFloat4, 0, UsagePosition, 1},
                                              {0, 32, DeclFloat3, 0, UsageNormal, 1},
                                              {0, 44, DeclColor, 0, UsageColor, 0},
                                              kDeclEnd};
    std::unique_ptr<VertexDeclaration> tweened;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, tweened), Ok);
    device->SetVertexDeclaration(tweened.get());
    // Use is not called in this test: the two vertex programs map pixels to clip space themselves
    // and need no matrix.
    ASSERT_NO_FATAL_FAILURE(UseSource("float4 main(float4 c : COLOR0) : COLOR { return c; }", "ps_2_0"));
    // The first position in screen pixels, the second moves it 16 to the right; the normal is the colour.
    const char* const kTween = R"(
float4 main(float4 p0 : POSITION0, float4 p1 : POSITION1, float3 n1 : NORMAL1, out float4 c : COLOR0) : POSITION
{
    c = float4(n1, 1);
    float4 p = p0 + p1;
    return float4(p.x / 32 - 1, 1 - p.y / 32, 0.5, 1);
}
)";
    const char* const kPlain = R"(
float4 main(float4 p0 : POSITION0, float4 c0 : COLOR0, out float4 c : COLOR0) : POSITION
{
    c = c0;
    return float4(p0.x / 32 - 1, 1 - p0.y / 32, 0.5, 1);
}
)";
    // Draws an 8 by 8 quad whose vertices carry a green normal and a red colour, so the drawn
    // colour tells which input the program read. The second position adds 16 to x. Both programs
    // write their own depth and w, so the zeros in the first position don't matter.
    const auto quad = [&](float l, float t)
    {
        Tweened v[4];
        const float corners[4][2] = {{l, t}, {l + 8, t}, {l, t + 8}, {l + 8, t + 8}};
        for (int i = 0; i < 4; ++i)
        {
            v[i] = Tweened{{corners[i][0], corners[i][1], 0, 0}, {16, 0, 0, 0}, {0, 1, 0}, 0xFFFF0000u};
        }
        ASSERT_EQ(device->DrawPrimitiveUP(TriangleStrip, 2, v, sizeof(Tweened)), Ok);
    };
    // The plain program is drawn between two uses of the tweening one. The second draw shows that
    // it finds its inputs in the same declaration, and the third that the extra inputs come back
    // afterwards.
    ASSERT_NO_FATAL_FAILURE(UseSource(kTween, "vs_3_0"));
    quad(0, 0);
    ASSERT_NO_FATAL_FAILURE(UseSource(kPlain, "vs_3_0"));
    quad(0, 16);
    ASSERT_NO_FATAL_FAILURE(UseSource(kTween, "vs_3_0"));
    quad(0, 32);
    const auto pixels = ReadBack();
    // The first quad covers columns 0 to 7 before the move and 16 to 23 after it. The next check
    // makes sure that nothing was left at the unmoved place.
    EXPECT_EQ(At(pixels, 20, 4), 0xFF00FF00u) << "moved by the second position, coloured by the second normal";
    EXPECT_EQ(At(pixels, 4, 4), kOpaqueBlack);
    EXPECT_EQ(At(pixels, 4, 20), 0xFFFF0000u) << "the plain program reads the colour where it always did";
    EXPECT_EQ(At(pixels, 20, 36), 0xFF00FF00u);
}


// The pixel stage's system values of ps_3_0: VPOS (and POSITION, which names it there) holds the pixel's whole
// coordinates from the top-left corner, VFACE is positive on a clockwise (front) triangle and negative on a
// counter-clockwise one; centroid inputs read as the plain ones.
TEST_F(HlslPixelTest, PixelPositionFaceAndCentroidInputs)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // The comparisons with 5 and 9 are exact on purpose. GLSL's own pixel coordinate lies on pixel
    // centres, 5.5 and 9.5 here, and would make both of them false, as would rows counted from the
    // bottom.
    const struct
    {
        const char* what;
        const char* source;
        int x, y;
        std::uint32_t expected;
    } cases[] = {
        {"VPOS on its pixel", "float4 main(float2 p : VPOS) : COLOR { return float4(p.x == 5, p.y == 9, 0, 1); }", 5,
         9, 0xFFFFFF00},
        {"VPOS beside it", "float4 main(float2 p : VPOS) : COLOR { return float4(p.x == 5, p.y == 9, 0, 1); }", 6, 10,
         0xFF000000},
        {"POSITION as VPOS", "float4 main(float4 p : POSITION) : COLOR { return float4(p.x == 5, p.y == 9, 0, 1); }",
         5, 9, 0xFFFFFF00},
        {"VPOS in a struct with a texture coordinate",
         "struct In { float2 uv : TEXCOORD0; float2 p : VPOS; };\n"
         "float4 main(In i) : COLOR { return float4(i.p.x == 5, i.uv.x, 0, 1); }",
         5, 9, 0xFFFF8000},
        {"centroid texture coordinate and colour",
         "float4 main(float2 uv : TEXCOORD0_centroid, float4 c : COLOR0_CENTROID) : COLOR { return float4(uv.x, c.g, 0, 1); }",
         5, 9, 0xFF80C000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(c.source, "ps_3_0"));
        // The select of 0.5 holds u at 0.5 over the whole quad, which the cases that read a
        // texture coordinate see as 0x80. Green is 0xC0 in the vertex colour for the centroid
        // case.
        Quad(0, 0, 16, 16, 0xFF20C040, 0.5f, 0.5f);
        EXPECT_TRUE(Near(At(ReadBack(), c.x, c.y), c.expected));
    }

    ASSERT_NO_FATAL_FAILURE(
        UseSource("float4 main(float face : VFACE) : COLOR { return face > 0 ? float4(1, 0, 0, 1) : float4(0, 1, 0, 1); }",
                  "ps_3_0"));
    // Quad's first three corners, top left, top right and bottom left, turn clockwise on the
    // screen.
    Quad(0, 0, 8, 8, 0);
    // The same quad from right to left: its triangles turn the other way.
    Quad(24, 0, 16, 8, 0);
    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 4, 4), 0xFFFF0000u) << "clockwise: the front";
    EXPECT_EQ(At(pixels, 20, 4), 0xFF00FF00u) << "counter-clockwise: the back";
}

// What the original compiler takes for writing: a constructor of variables and components as an assignment's
// target and as an out or inout argument, a swizzle of several matrix elements, a struct global with its
// initialiser, a global written by an intrinsic's out argument and a uniform parameter.
TEST_F(HlslPixelTest, ConstructorsSwizzlesAndConstantsWrittenAsTheOriginalCompilerWritesThem)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // In the first case K gives a = (0.25, 0.125) and b = (0.25, 0.75). Adding 0.25 to a.y and b.x
    // makes them 0.375 and 0.5, so the result is (0.5, 0.75, 0.625), or 0x80BF9F. In the second,
    // Fill spreads K over a, b and c, and Halve then takes a to 0.125 and c to 0.375 but leaves
    // b.y at 0.25.
    const struct
    {
        const char* what;
        const char* source;
        std::uint32_t expected;
    } cases[] = {
        {"a constructor assigned and added to", R"(
float4 K;
float4 main() : COLOR
{
    float2 a, b;
    float4(a, b) = K;
    float2(a.y, b.x) += 0.25;
    return float4(b.x, b.y, a.x + a.y, 1);
})",
         0xFF80BF9F},
        {"constructors as out and inout arguments, nested", R"(
float4 K;
void Fill(out float4 v) { v = K; }
void Halve(inout float2 v) { v *= 0.5; }
float4 main() : COLOR
{
    float a; float2 b; float c;
    Fill(float4(a, float3(b, c)));
    Halve(float2(a, c));
    return float4(a, b.y, c, 1);
})",
         0xFF204060},
        {"constructors as an intrinsic's out arguments", R"(
float4 main() : COLOR
{
    float2 s, c;
    sincos(float2(0, 0), float2(s.y, s.x), float2(c.x, c.y));
    return float4(s.y, c.x, c.y, 1);
})",
         0xFF00FFFF},
        {"a swizzle of matrix elements", R"(
float4 K;
float4 main() : COLOR
{
    float2x2 m = 0;
    m._m00_m11 = K.xw;
    return float4(m[0][0], m[1][1], m[0][1], 1);
})",
         0xFF40BF00},
        {"a struct global with its initialiser, written", R"(
struct W { float a; float4 b; };
W w[2] = { { 0.5, float4(0.25, 0.25, 0.25, 1) }, { 1, float4(0, 0.5, 0.75, 1) } };
float4 K;
float4 main() : COLOR
{
    w[0].a = K.x;
    return float4(w[0].a, w[1].b.yz, 1);
})",
         0xFF4080BF},
        {"a global through an intrinsic's out argument, a uniform parameter", R"(
float4 G;
float4 main(uniform float4 U) : COLOR
{
    sincos(0, G.x, G.y);
    U.z *= 2;
    return float4(G.x, G.y, U.z, 1);
})",
         0xFF00FF80},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(c.source, "ps_2_0"));
        // Initialisers are the registers' values until set; K and U are set here.
        for (const HlslConstant& constant : ps.program.constants)
        {
            // Initialised globals such as w carry their registers' values in the table. The device
            // doesn't get them from creating the shader in this test, so they are uploaded like
            // any other constant.
            std::vector<float> values = constant.defaultValue;
            if (constant.name == "K" || constant.name == "U")
            {
                values = {0.25f, 0.125f, 0.25f, 0.75f};
            }
            // A global without an initialiser, other than K and U, has nothing to upload and is
            // skipped.
            if (!values.empty())
            {
                device->SetPixelShaderConstantF(static_cast<std::uint32_t>(constant.registerIndex), values.data(),
                                                static_cast<std::uint32_t>(values.size() / 4));
            }
        }
        Quad(0, 0, 8, 8, 0);
        EXPECT_TRUE(Near(At(ReadBack(), 4, 4), c.expected));
    }
}

// A struct global is a constant of its own registers, a member on a register of its own.
TEST_F(HlslPixelTest, StructConstantsTakeARegisterAMember)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    ASSERT_NO_FATAL_FAILURE(UseSource(R"(
struct Light { float4 colour; float2 scale; };
float4 Tint;
Light Lights[2];
float4 main() : COLOR { return Lights[1].colour * Lights[1].scale.y + Tint; }
)",
                                      "ps_2_0"));
    // Tint takes register 0, so the array starts at 1. Two elements of two members make four
    // registers: the float2 takes a whole one although it fills half of it.
    const HlslConstant& lights = ps.Constant("Lights");
    EXPECT_EQ(lights.registerIndex, 1);
    EXPECT_EQ(lights.registerCount, 4);
    EXPECT_EQ(lights.elements, 2);
    SetPixelConstant("Tint", {0, 0, 0.25f, 0});
    // The third and fourth groups are Lights[1]. Its colour (0.5, 0.25, 0, 1) times scale.y = 2 is
    // (1, 0.5, 0, 2), and Tint adds 0.25 to blue. The alpha of 2 is clamped to 1 in the target.
    // The first element is white with a scale of 0 and would give blue alone if it were read
    // instead.
    SetPixelConstant("Lights", {1, 1, 1, 1, /**/ 0, 0, 0, 0, /**/ 0.5f, 0.25f, 0, 1, /**/ 0, 2, 0, 0});
    Quad(0, 0, 8, 8, 0);
    EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFFFF8040u));
}

// Declarations of the program text that give their variable no value, members of structs and blocks aside.
std::vector<std::string> DeclarationsWithoutValue(const std::string& glsl)
{
    // Matches a line made of optional qualifiers, a type, a name, optional array sizes and a
    // semicolon. So "vec4 t;" and "flat int k[8];" are found, while "vec4 t = vec4(0.0);" is not.
    // Static, so the expression is built once.
    static const std::regex kDeclaration(R"(^\s*(?:(?:flat|smooth|centroid|noperspective|const)\s+)*[A-Za-z_]\w*\s+[A-Za-z_]\w*(?:\[\d+\])*;\s*$)");
    std::vector<std::string> found;
    std::istringstream lines(glsl);
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line))
    {
        // GLSL allows no initialiser on the members of a struct or a uniform block, so their lines
        // must not count. Skipping starts at a line that begins with "struct " or contains
        // "uniform " and ends at a line that begins with a closing brace; an indented brace does
        // not end it.
        if (line.rfind("struct ", 0) == 0 || line.find("uniform ") != std::string::npos)
        {
            inBlock = true;
        }
        else if (inBlock && line.rfind("}", 0) == 0)
        {
            inBlock = false;
        }
        else if (!inBlock && line.find("return ") == std::string::npos && std::regex_match(line, kDeclaration))
        {
            // A statement such as "return x;" has the shape of a type followed by a name, which is
            // why the condition above rules out lines with "return " in them.
            found.push_back(line);
        }
    }
    return found;
}

// Lanes of an output that the program never writes, and elements of a variable written on some paths only,
// have a value, so that a draw is the same on every run: 0, where the driver could give anything.
TEST_F(HlslPixelTest, UnwrittenOutputLanesAreZero)
{
    // The w of every list element, and the w of the output t, are never written. The index comes
    // from a constant register, so which element is read is not known when the shader is compiled.
    ASSERT_NO_FATAL_FAILURE(UseSource(R"(
float4 Pick;
struct Out { float4 p : POSITION; float4 t : TEXCOORD1; };
Out main(float4 p : POSITION)
{
    Out o;
    o.p = float4(p.x / 32 - 1, 1 - p.y / 32, 0.5, 1);
    float4 list[8];
    for (int i = 0; i < 8; i++) list[i].xyz = float3(0.25, 0.5, 1) * (i + 1) / 8;
    o.t.xy = list[(int)Pick.x].xy;
    o.t.z = list[(int)Pick.x].w;
    return o;
}
)",
                                      "vs_3_0"));
    // Red adds the two lanes that were never written, and the output's alpha is not written at
    // all. All of them have to come out as 0.
    ASSERT_NO_FATAL_FAILURE(UseSource(R"(
void main(float4 t : TEXCOORD1, out float4 c : COLOR0) { c.rgb = float3(t.w + t.z, t.x, t.y); }
)",
                                      "ps_3_0"));
    // The software rasteriser happens to give 0 where nothing was written; another driver need not.
    EXPECT_EQ(DeclarationsWithoutValue(vs.program.glsl), std::vector<std::string>{}) << vs.program.glsl;
    // Looks at the generated text itself, so the test doesn't depend on what the driver makes of a
    // variable without a value.
    EXPECT_EQ(DeclarationsWithoutValue(ps.program.glsl), std::vector<std::string>{}) << ps.program.glsl;
    // Element 7 holds (0.25, 0.5, 1) * 8 / 8, so t.x and t.y arrive as 0.25 and 0.5 and the pixel
    // is 0x00004080.
    const float pick[4] = {7, 0, 0, 0};
    device->SetVertexShaderConstantF(static_cast<std::uint32_t>(vs.Constant("Pick").registerIndex), pick, 1);
    // Drawn four times with the same input, as a value left to chance may happen to be right once.
    for (int draw = 0; draw < 4; ++draw)
    {
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        Quad(0, 0, 8, 8, 0);
        EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0x00004080u)) << "draw " << draw;
    }
}

// Intrinsics of scalars where the front end wants vectors (all and any of a scalar or a matrix, the vector
// functions of a one-component vector, ldexp's float exponent), the others of scalars beside them, an integer
// literal multiplied with mul, and integer arguments of a helper function's uniform parameters: each as the
// original compiler takes it.
TEST_F(HlslPixelTest, ScalarAndIntegerArgumentsOfIntrinsicsAndHelpers)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // Helpers is placed ahead of the declaration of Values, so a helper function has to get what
    // it needs through its parameters. Most expressions are scaled to come out at 0.5. In
    // Pick(-1.5, Values.x) the int parameter cuts -1.5 to -1, and -0.5 * -1 is 0.5; rounding to -2
    // would give 1.
    const struct
    {
        const char* helpers;
        const char* expression;
        float expected;
    } cases[] = {
        {"", "all(Values.x)", 1.0f},
        {"", "any(Values.x * 0) + all((int)Values.z) * 0.5", 0.5f},
        {"", "any(Values.x > 0) + all(Values.xy) * 0.25", 0.25f},
        {"", "all(float2x2(Values.xy, Values.zw)) * 0.5 + all(float2x2(0, Values.yzw))", 0.5f},
        {"", "any(float3x2(0, 0, 0, 0, 0, Values.w)) * 0.25 + any(float2x3(0, 0, 0, 0, 0, 0))", 0.25f},
        {"", "normalize(Values.x) * -0.5", 0.5f},
        {"", "reflect(Values.x, 1)", 0.5f},
        {"", "-refract(Values.x, 1, 1)", 0.5f},
        {"", "faceforward(0.5, Values.x, 1)", 0.5f},
        {"", "ldexp(Values.y, 1) * -1 + ldexp(0.125, 2) - 0.5", 0.5f},
        {"", "ldexp(-Values.xy, 2).y * 0.5", 0.5f},
        {"", "length(Values.x)", 0.5f},
        {"", "dot(Values.x, Values.x) * 2", 0.5f},
        {"", "distance(Values.x, 0)", 0.5f},
        {"", "lerp(0, 1, -Values.x)", 0.5f},
        {"", "step(Values.x, 0) * 0.5", 0.5f},
        {"", "smoothstep(0, 1, -Values.x)", 0.5f},
        {"", "clamp(Values.z, 0.5, 1)", 0.5f},
        {"", "saturate(-Values.x)", 0.5f},
        {"", "sign(Values.x) * -0.5", 0.5f},
        {"", "frac(Values.x)", 0.5f},
        {"", "fmod(Values.z, 3) * -0.5", 0.5f},
        {"", "mul(-2, Values.y)", 0.5f},
        {"", "mul(Values.xy, 2).y * -1", 0.5f},
        {"float Scale(float x, uniform float k) { return x * k; }\n", "Scale(Values.x, -1)", 0.5f},
        {"float2 Twice(float2 t, uniform float k) { return t * k; }\n", "Twice(Values.xy, -2).y", 0.5f},
        {"float Pick(uniform int k, float x) { return x * k; }\n", "Pick(-1.5, Values.x)", 0.5f},
        {"float Pick(uniform bool b, float x) { return b ? x : 0; }\n", "Pick(1, -Values.x)", 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(std::string(c.helpers) +
                                              "float4 Values;\nfloat4 main() : COLOR { return float4(" +
                                              c.expression + ", 0, 0, 1); }",
                                          "ps_2_0"));
        SetPixelConstant("Values", {-0.5f, -0.25f, -4.0f, 2.0f});
        Quad(0, 0, 8, 8, 0);
        const auto red = static_cast<std::uint32_t>(std::lround(c.expected * 255.0f));
        EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFF000000u | red << 16));
    }
}

// faceforward(n, i, ng) is -n * sign(dot(i, ng)) for a scalar and every vector size: n against the normal, -n
// along it, and 0 where i lies across it (GLSL's own gives -n there).
TEST_F(HlslPixelTest, FaceforwardIsMinusNTimesTheSignOfTheDot)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // This and the next two arrays go together by index, one entry for each vector size: how to
    // cut a float4 down, the type that results, and how to reach its last component.
    const char* const swizzles[] = {".x", ".xy", ".xyz", ""};
    const char* const types[] = {"float", "float2", "float3", "float4"};
    const char* const lasts[] = {"", ".y", ".z", ".w"};
    // A colour can't hold a negative value, so the shader adds 0.5 to the result. With n = 0.25
    // the three outcomes 0.25, 0 and -0.25 become 0.75, 0.5 and 0.25.
    const struct
    {
        const char* what;
        std::vector<float> ng;
        float expected;
    } cases[] = {
        {"against i: n", {-1, 0, 0, 0}, 0.75f},
        {"across i: 0", {0, 1, 1, 1}, 0.5f},
        {"along i: -n", {1, 0, 0, 0}, 0.25f},
    };
    for (int size = 0; size < 4; ++size)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(types[size]) + ", " + c.what);
            device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
            const std::string s = swizzles[size];
            const std::string type = types[size];
            // Red shows the first component and green the last, so a function that handles the
            // first one alone fails on the longer vectors. A scalar has no swizzle here and shows
            // the same value twice.
            ASSERT_NO_FATAL_FAILURE(UseSource("float4 N; float4 I; float4 Ng;\nfloat4 main() : COLOR { " +
                                                  type + " r = faceforward(N" + s + ", I" + s + ", Ng" + s +
                                                  "); return float4(0.5 + r" + (size == 0 ? "" : ".x") +
                                                  ", 0.5 + r" + lasts[size] + ", 0, 1); }",
                                              "ps_2_0"));
            SetPixelConstant("N", {0.25f, 0.25f, 0.25f, 0.25f});
            SetPixelConstant("I", {1, 0, 0, 0});
            SetPixelConstant("Ng", c.ng);
            Quad(0, 0, 8, 8, 0);
            const auto level = static_cast<std::uint32_t>(std::lround(c.expected * 255.0f));
            EXPECT_TRUE(Near(At(ReadBack(), 4, 4), 0xFF000000u | level << 16 | level << 8))
                << std::hex << At(ReadBack(), 4, 4);
        }
    }
}

// Direct3D 9 binds a 2D texture to a sampler1D (it has no 1D textures): tex1D and its variants read the
// texels of the 2D texture on the register, declared in each way a source declares a 1D sampler. A volume
// read beside them.
TEST_F(HlslPixelTest, OneDimensionalSamplersReadTheTextureOnTheirRegister)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    const std::vector<std::uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    const std::unique_ptr<Texture> texture = MakeTexture(4, 1, texels);
    std::unique_ptr<VolumeTexture> volume;
    ASSERT_EQ(device->CreateVolumeTexture(4, 1, 2, 1, 0, FormatA8R8G8B8, PoolManaged, volume), Ok);
    LockedRect locked;
    std::int32_t slicePitch = 0;
    ASSERT_EQ(volume->LockBox(0, locked, slicePitch), Ok);
    // The first slice is cleared and the second gets the colours, so a read from the wrong slice
    // gives 0 and not a texel that could pass.
    std::memset(locked.bits, 0, static_cast<std::size_t>(slicePitch));
    // The volume is one row high, so 16 bytes hold the whole slice and no row pitch is needed.
    std::memcpy(static_cast<std::uint8_t*>(locked.bits) + slicePitch, texels.data(), 16);
    ASSERT_EQ(volume->UnlockBox(0), Ok);

    const char* const kSampler = "sampler1D S : register(s1);\n";
    const char* const kMain = "float4 main(float2 uv : TEXCOORD0) : COLOR { return ";
    // Every source samples at the same u in the end; tex1Dproj, for instance, doubles it and
    // divides by a w of 2. One set of expected texels therefore serves all the cases. The type is
    // what the constant table must report, also for the untyped sampler, whose kind follows from
    // the tex1D call that reads it.
    const struct
    {
        const char* what;
        std::string source;
        HlslParameterType type;
    } cases[] = {
        {"tex1D", std::string(kSampler) + kMain + "tex1D(S, uv.x); }", HlslSampler1D},
        {"tex1D of a float2", std::string(kSampler) + kMain + "tex1D(S, uv); }", HlslSampler1D},
        {"tex1D with gradients", std::string(kSampler) + kMain + "tex1D(S, uv.x, ddx(uv.x), ddy(uv.x)); }",
         HlslSampler1D},
        {"tex1Dlod", std::string(kSampler) + kMain + "tex1Dlod(S, float4(uv.x, 0, 0, 0)); }", HlslSampler1D},
        {"tex1Dbias", std::string(kSampler) + kMain + "tex1Dbias(S, float4(uv.x, 0, 0, 0)); }",
         HlslSampler1D},
        {"tex1Dgrad", std::string(kSampler) + kMain + "tex1Dgrad(S, uv.x, 0, 0); }", HlslSampler1D},
        {"tex1Dproj", std::string(kSampler) + kMain + "tex1Dproj(S, float4(uv.x * 2, 0, 0, 2)); }",
         HlslSampler1D},
        {"an untyped sampler read by tex1D",
         std::string("sampler S : register(s1);\n") + kMain + "tex1D(S, uv.x); }", HlslSampler1D},
        {"a texture1D through sampler_state",
         std::string("texture1D T;\nsampler1D S : register(s1) = sampler_state { Texture = <T>; };\n") +
             kMain + "tex1D(S, uv.x); }",
         HlslSampler1D},
        {"a sampler1D parameter",
         std::string(kSampler) + "float4 Read(sampler1D s, float u) { return tex1D(s, u); }\n" + kMain +
             "Read(S, uv.x); }",
         HlslSampler1D},
        {"a volume's second slice",
         std::string("sampler3D S : register(s1);\n") + kMain + "tex3D(S, float3(uv.x, 0.5, 0.75)); }",
         HlslSampler3D},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(c.source, "ps_3_0"));
        const HlslConstant& s = ps.Constant("S");
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.registerIndex, 1);
        // The cast gives both branches of the choice the common base pointer type; a VolumeTexture
        // pointer and a Texture pointer have no other type in common.
        device->SetTexture(1,
                           c.type == HlslSampler3D ? static_cast<BaseTexture*>(volume.get()) : texture.get());
        // Four texels over 64 pixels give 16 columns to a texel, and the checks at 8, 24, 40 and
        // 56 lie in their middles, away from the borders.
        Quad(0, 0, 64, 8, 0);
        const auto pixels = ReadBack();
        for (int texel = 0; texel < 4; ++texel)
        {
            EXPECT_EQ(At(pixels, 8 + texel * 16, 4), texels[static_cast<std::size_t>(texel)])
                << "texel " << texel;
        }
    }
}

// A struct constant's members each start a register, wherever GLSL's own layout of the struct would put them:
// scalars and vectors of every size, matrices of either majorness, nested structs, arrays in and of structs,
// and structs the program writes.
TEST_F(HlslPixelTest, StructConstantsReadEachMemberFromItsRegister)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // A 9 is clamped to a full channel in the target, and no case expects a full red, green or
    // blue, so a member read from a wrong place can't pass by accident.
    constexpr float x = 9.0f; // what no member reads
    // Each group of four floats is one register. In the row-major case, a takes register 0, the
    // two rows of m take 1 and 2, and b takes 3, so _m12 is the third float of register 2. The
    // column-major float3x2 is kept as two columns: _m21 is the third float of the second column
    // and _m10 the second float of the first.
    const struct
    {
        const char* what;
        const char* source;
        std::vector<float> registers;
        std::uint32_t expected;
    } cases[] = {
        {"two floats",
         "struct W { float a; float b; };\nW w;\nfloat4 main() : COLOR { return float4(w.a, w.b, 0, 1); }",
         {0.25f, x, x, x, /**/ 0.5f, x, x, x},
         0xFF408000},
        {"a float2, a float3 and a float",
         "struct W { float2 a; float3 b; float c; };\nW w;\n"
         "float4 main() : COLOR { return float4(w.a.y, w.b.z, w.c, 1); }",
         {x, 0.25f, x, x, /**/ x, x, 0.5f, x, /**/ 0.75f, x, x, x},
         0xFF4080BF},
        {"a row-major matrix between floats",
         "struct W { float a; row_major float2x3 m; float b; };\nW w;\n"
         "float4 main() : COLOR { return float4(w.a, w.m._m12, w.b, 1); }",
         {0.25f, x, x, x, /**/ x, x, x, x, /**/ x, x, 0.5f, x, /**/ 0.75f, x, x, x},
         0xFF4080BF},
        {"a column-major matrix after a float",
         "struct W { float a; float3x2 m; };\nW w;\n"
         "float4 main() : COLOR { return float4(w.a, w.m._m21, w.m._m10, 1); }",
         {0.25f, x, x, x, /**/ x, 0.75f, x, x, /**/ x, x, 0.5f, x},
         0xFF4080BF},
        {"a nested struct and an array member",
         "struct I { float2 x; float y; };\nstruct W { float a; I i; float b[2]; };\nW w;\n"
         "float4 main() : COLOR { return float4(w.i.y, w.b[1], w.i.x.y, 1); }",
         {x, x, x, x, /**/ x, 0.75f, x, x, /**/ 0.25f, x, x, x, /**/ x, x, x, x, /**/ 0.5f, x, x, x},
         0xFF4080BF},
        {"an array of structs indexed by a constant",
         "struct W { float a; float b; };\nW w[2];\nfloat4 K;\n"
         "float4 main() : COLOR { return float4(w[K.x].b, w[1].a, w[0].a, 1); }",
         {0.75f, x, x, x, /**/ x, x, x, x, /**/ 0.5f, x, x, x, /**/ 0.25f, x, x, x},
         0xFF4080BF},
        {"a struct the program writes",
         "struct W { float a; float b; };\nW w;\nfloat4 K;\n"
         "float4 main() : COLOR { w.a = K.y; return float4(w.a, w.b, 0, 1); }",
         {x, x, x, x, /**/ 0.5f, x, x, x},
         0xFF408000},
        {"an array of structs the program writes",
         "struct W { float a; float3 b; };\nW w[2];\nfloat4 K;\n"
         "float4 main() : COLOR { w[0].a = K.y; return float4(w[0].a, w[1].b.z, w[0].b.x, 1); }",
         {x, x, x, x, /**/ 0.75f, x, x, x, /**/ x, x, x, x, /**/ x, x, 0.5f, x},
         0xFF4080BF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(c.source, "ps_2_0"));
        const HlslConstant& w = ps.Constant("w");
        // Makes sure the list of values is as long as the constant, so that the upload neither
        // stops short nor runs into the registers of K.
        EXPECT_EQ(w.registerCount * 4, static_cast<std::int32_t>(c.registers.size()));
        SetPixelConstant("w", c.registers);
        // K is declared in some of the sources alone. The table is searched here because
        // SetPixelConstant would record a failure for a name that is absent.
        for (const HlslConstant& k : ps.program.constants)
        {
            if (k.name == "K")
            {
                SetPixelConstant("K", {1, 0.25f, 0, 0});
            }
        }
        Quad(0, 0, 8, 8, 0);
        EXPECT_TRUE(Near(At(ReadBack(), 4, 4), c.expected)) << std::hex << At(ReadBack(), 4, 4);
    }
}

// An overloaded entry point is the overload whose uniform parameters take the arguments of the technique's
// compile statement (none without one); arguments the statement gives are the uniform parameters' values.
TEST_F(HlslPixelTest, TheEntryPointIsTheOverloadItsCompileStatementFits)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // The second overload calls the first with k = 2, so at u = 0.25 it draws 0.5, or 0x80.
    // Choosing the first with an argument of 0.5 draws 0.125, or 0x20, and the red level tells
    // which overload ran and with what value.
    const std::string overloads =
        "float4 PS(float2 t : TEXCOORD0, uniform float k) : COLOR { return float4(t.x * k, 0, 0, 1); }\n"
        "float4 PS(float2 t : TEXCOORD0) : COLOR { return PS(t, 2); }\n";
    // The last case multiplies 0.25 by the given 6 and by j's default of 0.5, which makes 0.75, or
    // 0xBF. It shows that an argument list may be shorter than the uniform parameters when the
    // rest have defaults.
    const struct
    {
        const char* what;
        std::string source;
        std::uint32_t expected;
    } cases[] = {
        {"compiled without arguments",
         overloads + "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }", 0xFF800000},
        {"compiled with an argument",
         overloads + "technique T { pass P { PixelShader = compile ps_2_0 PS(0.5); } }", 0xFF200000},
        {"with no technique", overloads, 0xFF800000},
        {"a vertex stage's statement left to the vertex stage",
         overloads + "technique T { pass P { VertexShader = compile vs_2_0 PS(0.5); PixelShader = compile "
                     "ps_2_0 PS(); } }",
         0xFF800000},
        {"one definition given its argument",
         "float4 PS(float2 t : TEXCOORD0, uniform float k, uniform float j = 0.5) : COLOR { return "
         "float4(t.x * k * j, 0, 0, 1); }\n"
         "technique T { pass P { PixelShader = compile ps_2_0 PS(6); } }",
         0xFFBF0000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
        ASSERT_NO_FATAL_FAILURE(UseSource(c.source, "ps_2_0", "PS"));
        // A parameter whose value was bound in the compile takes no register, so the caller has
        // nothing left to set.
        EXPECT_TRUE(ps.program.constants.empty()) << "bound parameters are no constants";
        Quad(0, 0, 8, 8, 0, 0.5f, 0.25f);
        EXPECT_TRUE(Near(At(ReadBack(), 4, 4), c.expected)) << std::hex << At(ReadBack(), 4, 4);
    }
}

// Two techniques that compile one entry point with different arguments: neither's is bound for both. Each
// argument stays a constant of the program, and each technique, setting its own, draws with its own value.
TEST_F(HlslPixelTest, TechniquesGivingOneEntryPointDifferentArgumentsDrawWithTheirOwn)
{
    Use("Transform.vsh", "vs_1_1", "Fmod.psh", "ps_2_0");
    // Both statements name the same entry point and profile and differ in the argument alone, so
    // there is no single value that would be right for the two.
    const std::string techniques = "technique Dim { pass P { PixelShader = compile ps_2_0 PS(0.5); } }\n"
                                   "technique Bright { pass P { PixelShader = compile ps_2_0 PS(2); } }\n";
    const struct
    {
        const char* what;
        std::string source;
    } sources[] = {
        {"one definition",
         "float4 PS(float2 t : TEXCOORD0, uniform float k) : COLOR { return float4(t.x * k, 0, 0, 1); }\n" +
             techniques},
        {"overloaded",
         "float4 PS(float2 t : TEXCOORD0, uniform float k) : COLOR { return float4(t.x * k, 0, 0, 1); }\n"
         "float4 PS(float2 t : TEXCOORD0) : COLOR { return float4(1, 1, 1, 1); }\n" +
             techniques},
    };
    // The techniques' arguments, and what each draws at u = 0.25.
    const struct
    {
        float k;
        std::uint32_t expected;
    } draws[] = {{0.5f, 0xFF200000}, {2.0f, 0xFF800000}};
    for (const auto& s : sources)
    {
        SCOPED_TRACE(s.what);
        // Compiled once for both draws: the same program has to serve either technique, and only
        // the register of k changes between them.
        ASSERT_NO_FATAL_FAILURE(UseSource(s.source, "ps_2_0", "PS"));
        for (const auto& d : draws)
        {
            SCOPED_TRACE(d.k);
            device->Clear(ClearTarget, kOpaqueBlack, 1.0f, 0);
            // The lookup by name is part of the test, for it records a failure if k had been bound
            // to a value and left out of the table. In the overloaded source, choosing the version
            // without k would also draw white.
            SetPixelConstant("k", {d.k, 0, 0, 0});
            Quad(0, 0, 8, 8, 0, 0.5f, 0.25f);
            EXPECT_TRUE(Near(At(ReadBack(), 4, 4), d.expected)) << std::hex << At(ReadBack(), 4, 4);
        }
    }
}

} // namespace hlsl_pixel_test
