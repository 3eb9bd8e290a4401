// Public Direct3D 9 shaders of other projects (hlsl/corpus, sources in its README) compiled entry point by
// entry point, linked with a partner stage and drawn into a small float target: no compile failure beyond
// the few named below, no GL error and no NaN in what they draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/render/hlsl/HlslCompiler.h"
#include "platform/gfx/Device.h"
#include "support/SurfacePixels.h"

// The device's names unqualified in this file alone: a folder's sources compile as one unit, where a
// using-directive at file scope would reach every source after it.
namespace hlsl_corpus_test
{
using namespace gfx;

namespace
{

// Ends in a slash because file names from the list and include folders are appended to it as plain
// text.
const std::string kCorpus = std::string(VR_TEST_SOURCE_DIR) + "/hlsl/corpus/";

// A file that cannot be opened gives an empty string and no error, so a missing source reaches the
// compiler as empty text and a missing list yields no entries.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Includes resolve against the folder of the including file, as the projects' own tools do.
class FolderIncludes : public HlslIncludeHandler
{
public:
    // The folder must end in a slash or be empty, since Open puts the name straight after it.
    explicit FolderIncludes(std::string folder) : folder(std::move(folder)) {}
    // The folder stays the one given at construction, also for an include asked for from within
    // another include. False tells the compiler that the file was not found, and contents is then
    // left as it was.
    bool Open(const std::string& name, std::string& contents) override
    {
        std::ifstream file(folder + name);
        if (!file)
        {
            return false;
        }
        std::stringstream text;
        text << file.rdbuf();
        contents = text.str();
        return true;
    }

private:
    std::string folder;
};

// One line of entries.txt: which file to compile, from which function, for which profile and with
// which macros.
struct Entry
{
    std::string file;
    std::string entryPoint;
    std::string profile;
    std::vector<HlslMacro> macros;

    // This text is both the trace shown with a failure and the key looked up in kLeftOut, so a
    // change of its form must be carried over to the keys of that map.
    std::string Name() const
    {
        std::string name = file + " " + entryPoint + " " + profile;
        // Only the macro names go in, not their values: an entry with FOO=2 ends in " FOO", and
        // two entries that differ only in a value share one name.
        for (const HlslMacro& m : macros)
        {
            name += " " + m.name;
        }
        return name;
    }
};

// Each line holds file, entry point and profile, then any number of macros, split at white space.
// None of them can therefore contain a space.
std::vector<Entry> ReadEntries()
{
    std::vector<Entry> entries;
    std::istringstream lines(ReadFile(kCorpus + "entries.txt"));
    std::string line;
    while (std::getline(lines, line))
    {
        // The mark counts only in the first column; a '#' after a leading space would be read as a
        // file name.
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        std::istringstream words(line);
        Entry e;
        // A line with fewer than three words still becomes an entry, with the rest of its fields
        // empty.
        words >> e.file >> e.entryPoint >> e.profile;
        std::string macro;
        while (words >> macro)
        {
            // The first '=' splits name from value: "A=2" gives A with "2", "A=" gives A with an
            // empty value. Without one, find returns npos, substr(0, npos) takes the whole word,
            // and the value is "1", as with a compiler's -D switch.
            const std::size_t equals = macro.find('=');
            e.macros.push_back({macro.substr(0, equals), equals == std::string::npos ? "1" : macro.substr(equals + 1)});
        }
        entries.push_back(e);
    }
    return entries;
}

// Fills program on success and errors on failure. The include handler lives on this function's
// stack, so it serves only for the length of the call.
bool Compile(const Entry& e, HlslProgram& program, std::string& errors)
{
    // "ogre/Bloom2_ps20.hlsl" has its slash at 4, so the folder is the first five characters,
    // "ogre/". Without a slash rfind gives npos, npos + 1 wraps to 0, and the corpus folder itself
    // is used.
    const std::size_t slash = e.file.rfind('/');
    FolderIncludes includes(kCorpus + e.file.substr(0, slash + 1));
    return CompileHlsl(ReadFile(kCorpus + e.file), e.macros, &includes, e.entryPoint, e.profile, program, errors);
}

// The partner stages: a vertex program that covers the target and hands every pixel input a plain value,
// and a pixel program that shows what the vertex program hands on.
const char* const kPartnerVertex = R"(
struct Out { float4 p : POSITION; float4 c0 : COLOR0; float4 c1 : COLOR1;
             float4 t0 : TEXCOORD0; float4 t1 : TEXCOORD1; float4 t2 : TEXCOORD2; float4 t3 : TEXCOORD3;
             float4 t4 : TEXCOORD4; float4 t5 : TEXCOORD5; float4 t6 : TEXCOORD6; float4 t7 : TEXCOORD7; };
Out main(float4 p : POSITION, float2 uv : TEXCOORD0)
{
    Out o;
    o.p = p;
    o.c0 = float4(0.5, 0.25, 0.75, 1);
    o.c1 = float4(0.25, 0.5, 0.125, 0.5);
    o.t0 = float4(0.25 + uv * 0.5, 0.5, 1);
    o.t1 = float4(uv.yx, 0.25, 1);
    o.t2 = float4(0.3, 0.6, 0.7, 1);
    o.t3 = float4(uv, 0.75, 1);
    o.t4 = o.t5 = o.t6 = o.t7 = float4(0.5, 0.5, 0.5, 1);
    return o;
}
)";

// The plain sum lets a NaN in any of these six inputs reach the target, where Draw looks for it.
const char* const kPartnerPixel = R"(
float4 main(float4 c0 : COLOR0, float4 c1 : COLOR1, float4 t0 : TEXCOORD0, float4 t1 : TEXCOORD1,
            float4 t2 : TEXCOORD2, float4 t3 : TEXCOORD3) : COLOR
{
    return c0 + c1 + t0 + t1 + t2 + t3;
}
)";

// Side of the square target in pixels. The hand-worked test counts on 8: its halved quad covers
// columns 2 to 5, so another size needs those bounds changed.
constexpr std::uint32_t kTarget = 8;

class HlslCorpusTest : public SquareGLDeviceFixture
{
protected:
    HlslCorpusTest() : SquareGLDeviceFixture(kTarget) {}

    // Runs before each test. The device comes first because everything else is created from it. An
    // ASSERT inside a helper leaves only that helper, hence the ASSERT_NO_FATAL_FAILURE around the
    // calls that contain some.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        // Every vertex input semantic the corpus reads, so any program finds its attributes.
        const std::vector<VertexElement> elements{{0, 0, DeclFloat4, 0, UsagePosition, 0},
                                                  {0, 16, DeclFloat2, 0, UsageTexCoord, 0},
                                                  {0, 24, DeclFloat3, 0, UsageNormal, 0},
                                                  {0, 36, DeclColor, 0, UsageColor, 0},
                                                  {0, 40, DeclFloat4, 0, UsageBlendWeight, 0},
                                                  {0, 56, DeclUByte4, 0, UsageBlendIndices, 0},
                                                  {0, 60, DeclFloat3, 0, UsageTangent, 0},
                                                  {0, 72, DeclFloat3, 0, UsageTexCoord, 1},
                                                  {0, 84, DeclFloat3, 0, UsageTexCoord, 2},
                                                  kDeclEnd};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, declaration), Ok);
        // Four floats a pixel, so a NaN survives to the readback and values above 1 are not
        // clamped; the "times four" case below needs that.
        ASSERT_EQ(device->CreateRenderTarget(kTarget, kTarget, FormatA32B32G32R32F, false, target), Ok);
        ASSERT_NO_FATAL_FAILURE(MakeTextures());
        // One program object serves both partners, so the vertex shader has to be created from its
        // glsl before the second compile replaces the text.
        HlslProgram program;
        std::string errors;
        ASSERT_TRUE(CompileHlsl(kPartnerVertex, {}, nullptr, "main", "vs_3_0", program, errors)) << errors;
        ASSERT_EQ(device->CreateVertexShader(program.glsl, partnerVertex), Ok);
        ASSERT_TRUE(CompileHlsl(kPartnerPixel, {}, nullptr, "main", "ps_3_0", program, errors)) << errors;
        ASSERT_EQ(device->CreatePixelShader(program.glsl, partnerPixel), Ok);
    }

    // Everything created from the device is released first and the device last, so that no
    // resource outlives it.
    void TearDown() override
    {
        partnerVertex.reset();
        partnerPixel.reset();
        textures.clear();
        cube.reset();
        volume.reset();
        target.reset();
        declaration.reset();
        device.reset();
    }

    // Makes a 2x2 texture and a cube map with one texel a face, the only images the programs
    // sample.
    void MakeTextures()
    {
        std::unique_ptr<Texture> texture;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, FormatA8R8G8B8, PoolManaged, texture), Ok);
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), Ok);
        for (int y = 0; y < 2; ++y)
        {
            // The words are alpha, red, green, blue from the top byte down: 0x80C06040 is alpha
            // 0x80, red 0xC0, green 0x60, blue 0x40. Both rows are the same, so only the
            // horizontal coordinate decides which texel is read.
            const std::uint32_t row[2] = {0x80C06040u, 0xFF408020u};
            // Rows are placed by the pitch, which may be larger than the 8 bytes that two texels
            // take.
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, row, 8);
        }
        ASSERT_EQ(texture->UnlockRect(0), Ok);
        textures.push_back(std::move(texture));
        ASSERT_EQ(device->CreateCubeTexture(1, 1, 0, FormatA8R8G8B8, PoolManaged, cube), Ok);
        // All six faces get the same single colour, so a lookup gives the same result whatever its
        // direction.
        for (std::uint32_t face = 0; face < 6; ++face)
        {
            ASSERT_EQ(cube->GetCubeMapSurface(face, 0)->LockRect(locked, nullptr, 0), Ok);
            *static_cast<std::uint32_t*>(locked.bits) = 0xFF204080u;
            ASSERT_EQ(cube->GetCubeMapSurface(face, 0)->UnlockRect(), Ok);
        }
    }

    // Plain values for every constant: matrices the identity (element by element), vectors a small
    // positive pattern, integers 2 and bools true; textures on every sampler.
    void SetConstants(const HlslProgram& program)
    {
        for (const HlslConstant& c : program.constants)
        {
            const std::uint32_t first = static_cast<std::uint32_t>(c.registerIndex);
            switch (c.registerSet)
            {
            case HlslRegisterSampler:
                // Pixel samplers are numbered from 0, while Direct3D 9 numbers vertex samplers
                // from 257, so s1 of a vertex program becomes 258. Every type but the cube gets
                // the 2D texture. The cast gives both arms of the choice one pointer type.
                device->SetTexture(program.pixel ? first : first + 257,
                                   c.type == HlslSamplerCube ? static_cast<BaseTexture*>(cube.get())
                                                             : textures[0].get());
                break;
            case HlslRegisterInt4:
            {
                // An integer register has four components, so the array holds four values for each
                // register.
                const std::vector<std::int32_t> values(static_cast<std::size_t>(c.registerCount) * 4, 2);
                program.pixel ? device->SetPixelShaderConstantI(first, values.data(), c.registerCount)
                              : device->SetVertexShaderConstantI(first, values.data(), c.registerCount);
                break;
            }
            case HlslRegisterBool:
            {
                // A bool register takes a single 32-bit value, not four.
                const std::vector<std::int32_t> values(static_cast<std::size_t>(c.registerCount), 1);
                program.pixel ? device->SetPixelShaderConstantB(first, values.data(), c.registerCount)
                              : device->SetVertexShaderConstantB(first, values.data(), c.registerCount);
                break;
            }
            default:
            {
                // Registers taken by one array element; max keeps a constant with an element count
                // of 0 from dividing by zero. An array of two float4x4 has 8 registers, so 8 / 2 =
                // 4, while an array of six float4 gives 6 / 6 = 1.
                const std::int32_t perElement = c.registerCount / std::max(c.elements, 1);
                std::vector<float> values(static_cast<std::size_t>(c.registerCount) * 4);
                for (std::int32_t r = 0; r < c.registerCount; ++r)
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        // Three or more registers an element are taken for a matrix. The remainder
                        // restarts the identity at each element: in that array of two float4x4,
                        // register 5 is row 5 % 4 = 1 and has its 1 in component 1. Anything
                        // smaller gets 0.25, 0.375, 0.5, 0.625, none of them zero, so a program
                        // may divide by a component.
                        const bool matrix = perElement >= 3;
                        values[static_cast<std::size_t>(r) * 4 + k] =
                            matrix ? (r % perElement == k ? 1.0f : 0.0f) : 0.25f + 0.125f * static_cast<float>(k);
                    }
                }
                program.pixel ? device->SetPixelShaderConstantF(first, values.data(), c.registerCount)
                              : device->SetVertexShaderConstantF(first, values.data(), c.registerCount);
            }
            }
        }
    }

    // Draws a quad over the whole target; false with a message when it cannot.
    ::testing::AssertionResult Draw(VertexShader* vs, PixelShader* ps)
    {
        // Must match the declaration made in SetUp field by field: the offsets are 0, 16, 24, 36,
        // 40, 56, 60, 72 and 84, and the size of 96 bytes is the stride of the draw. A field added
        // or moved here needs the same change there.
        struct Vertex
        {
            float position[4];
            float uv[2];
            float normal[3];
            std::uint32_t colour;
            float weights[4];
            std::uint8_t indices[4];
            float tangent[3];
            float uv1[3];
            float uv2[3];
        };
        Vertex v[4];
        for (int i = 0; i < 4; ++i)
        {
            // Bit 0 of i picks right, bit 1 picks bottom: top left, top right, bottom left, bottom
            // right, the order in which a strip of two triangles fills the square.
            const float x = (i & 1) != 0 ? 1.0f : -1.0f;
            const float y = (i & 2) != 0 ? -1.0f : 1.0f;
            // w is 1, so positions pass the perspective divide unchanged. uv runs from (0, 0) at
            // the top left to (1, 1) at the bottom right. Normal and tangent have unit length and
            // are at right angles, and the four weights add up to 1, as skinning programs expect.
            v[i] = Vertex{{x, y, 0.5f, 1.0f},     {(x + 1) / 2, (1 - y) / 2}, {0, 0.6f, 0.8f},
                          0xFF808080u,            {0.5f, 0.25f, 0.125f, 0.125f}, {0, 1, 2, 3},
                          {1, 0, 0},              {0.5f, 0.5f, 0.5f},          {0.25f, 0.5f, 0.25f}};
        }
        if (device->SetRenderTarget(0, target.get()) != Ok)
        {
            return ::testing::AssertionFailure() << "no target";
        }
        // The target has no depth buffer to go with it, so depth is unbound and the test switched
        // off. Culling is off because a program's own transform may turn the winding round.
        device->SetDepthStencilSurface(nullptr);
        device->SetRenderState(RsZEnable, 0);
        device->SetRenderState(RsCullMode, CullNone);
        device->SetVertexDeclaration(declaration.get());
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        // Pixels the quad misses read back as 0 in all channels, which the halved quad of the
        // hand-worked test checks. It also removes what an earlier draw left in the shared target.
        device->Clear(ClearTarget, 0, 1.0f, 0);
        if (device->DrawPrimitiveUP(TriangleStrip, 2, v, sizeof(Vertex)) != Ok)
        {
            return ::testing::AssertionFailure() << "the draw failed";
        }
        std::vector<std::uint8_t> bytes;
        std::int32_t pitch = 0;
        // The readback is also where an error raised during the draw is reported, so its result
        // counts as part of the draw.
        if (device->GetRenderTargetData(target.get(), bytes, pitch) != Ok)
        {
            return ::testing::AssertionFailure() << "a GL error";
        }
        // The bytes are copied into floats rather than read through a cast pointer, which would
        // break the aliasing rules. The scan needs no pixel positions and so leaves the pitch
        // aside.
        std::vector<float> pixels(bytes.size() / 4);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        for (float value : pixels)
        {
            // Only NaN fails here; an infinity or any finite colour passes.
            if (std::isnan(value))
            {
                return ::testing::AssertionFailure() << "NaN in the target";
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VertexDeclaration> declaration;
    std::unique_ptr<Surface> target;
    // SetConstants binds the first of these to every sampler that is not a cube, so MakeTextures
    // must have run before it.
    std::vector<std::unique_ptr<Texture>> textures;
    std::unique_ptr<CubeTexture> cube;
    std::unique_ptr<VolumeTexture> volume;
    // The partners declare no constants of their own, so they can be paired with any program
    // without disturbing the registers SetConstants fills.
    std::unique_ptr<VertexShader> partnerVertex;
    std::unique_ptr<PixelShader> partnerPixel;
};

// Entry points the translator leaves out, each with its reason.
const std::map<std::string, std::string> kLeftOut = {};

} // namespace

// Takes each entry through compile, shader creation, constants and draw. A failure is recorded
// without ending the loop, so one run reports every entry that breaks.
TEST_F(HlslCorpusTest, EveryEntryPointCompilesLinksAndDraws)
{
    const std::vector<Entry> entries = ReadEntries();
    std::size_t files = 0;
    // Counts the shader sources on disk, listed or not. The iterator throws if the folder does not
    // exist.
    for (const auto& file : std::filesystem::recursive_directory_iterator(kCorpus))
    {
        const std::string extension = file.path().extension().string();
        files += extension == ".fx" || extension == ".fxh" || extension == ".hlsl" ? 1 : 0;
    }
    int passed = 0;
    for (const Entry& e : entries)
    {
        SCOPED_TRACE(e.Name());
        HlslProgram program;
        std::string errors;
        const bool compiled = Compile(e, program, errors);
        // A listed entry has to fail, so that the list cannot go stale once the translator learns
        // to handle it. It is not added to passed but still counts in the total the ratio is taken
        // from.
        if (kLeftOut.count(e.Name()) != 0)
        {
            EXPECT_FALSE(compiled) << "now compiles: take it off the list";
            continue;
        }
        if (!compiled)
        {
            ADD_FAILURE() << errors;
            continue;
        }
        std::string log;
        std::unique_ptr<VertexShader> vs;
        std::unique_ptr<PixelShader> ps;
        // Creates exactly one of the two shaders; the other pointer stays null, and the draw below
        // puts the partner in its place.
        const Result created = program.pixel ? device->CreatePixelShader(program.glsl, ps, &log)
                                             : device->CreateVertexShader(program.glsl, vs, &log);
        if (created != Ok)
        {
            // The generated GLSL is printed after the log so that the positions the log names can
            // be looked up.
            ADD_FAILURE() << log << program.glsl;
            continue;
        }
        SetConstants(program);
        const bool drawn = Draw(vs ? vs.get() : partnerVertex.get(), ps ? ps.get() : partnerPixel.get());
        EXPECT_TRUE(drawn);
        passed += drawn ? 1 : 0;
    }
    EXPECT_GE(files, 30u);
    // With no entries this is 0.0 / 0.0, a NaN, and the comparison below is then false: an empty
    // or unreadable list fails the test instead of passing it.
    const double ratio = static_cast<double>(passed) / static_cast<double>(entries.size());
    std::printf("corpus: %d of %zu entry points from %zu files compile, link and draw (%.1f%%)\n", passed,
                entries.size(), files, 100.0 * ratio);
    EXPECT_GE(ratio, 0.95);
}

// Programs of the corpus whose output can be worked out by hand, drawn with known constants and textures.
TEST_F(HlslCorpusTest, HandWorkedOutputsMatch)
{
    // Keeps the programs beside their shaders because the constant lookup returns references into
    // them; the object must live as long as those references are used.
    struct Drawn
    {
        std::unique_ptr<VertexShader> vs;
        std::unique_ptr<PixelShader> ps;
        HlslProgram vertex;
        HlslProgram pixel;
    };
    // An empty file name in vsEntry means no vertex program: d.vs stays null and the caller draws
    // with the partner. The ASSERTs leave only this lambda, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto use = [&](const Entry& vsEntry, const Entry& psEntry, Drawn& d)
    {
        std::string errors;
        ASSERT_TRUE(vsEntry.file.empty() || Compile(vsEntry, d.vertex, errors)) << errors;
        ASSERT_TRUE(Compile(psEntry, d.pixel, errors)) << errors;
        if (!vsEntry.file.empty())
        {
            ASSERT_EQ(device->CreateVertexShader(d.vertex.glsl, d.vs), Ok);
        }
        ASSERT_EQ(device->CreatePixelShader(d.pixel.glsl, d.ps), Ok);
    };
    // The return type is spelled out because a lambda would otherwise deduce a value and copy the
    // constant.
    const auto constant = [](const HlslProgram& p, const char* name) -> const HlslConstant&
    {
        for (const HlslConstant& c : p.constants)
        {
            if (c.name == name)
            {
                return c;
            }
        }
        ADD_FAILURE() << "no constant " << name;
        // A miss is recorded as a failure, but a reference still has to be returned; the static
        // object keeps it valid after the call.
        static const HlslConstant none;
        return none;
    };
    // Draws, then reads the target again and packs the rows without padding: 8 pixels of 16 bytes
    // make 128 bytes a row, taken from y * pitch. Constants must be set before the call.
    const auto pixels = [&](VertexShader* vs, PixelShader* ps)
    {
        EXPECT_TRUE(Draw(vs, ps));
        std::vector<std::uint8_t> bytes;
        std::int32_t pitch = 0;
        EXPECT_EQ(device->GetRenderTargetData(target.get(), bytes, pitch), Ok);
        std::vector<float> values(kTarget * kTarget * 4);
        for (std::uint32_t y = 0; y < kTarget; ++y)
        {
            std::memcpy(&values[y * kTarget * 4], &bytes[static_cast<std::size_t>(y) * pitch], kTarget * 16);
        }
        return values;
    };
    // Channel 1 of pixel (2, 3) is at (3 * 8 + 2) * 4 + 1 = 105.
    const auto at = [](const std::vector<float>& v, int x, int y, int channel)
    { return v[(static_cast<std::size_t>(y) * kTarget + x) * 4 + channel]; };
    // The first texel (0x80C06040) as the sampler returns it: r, g, b, a.
    const float texel0[4] = {0xC0 / 255.0f, 0x60 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f};

    {
        SCOPED_TRACE("a transform and the vertex colour passed through");
        Drawn d;
        ASSERT_NO_FATAL_FAILURE(use({"monogame-extended/PolygonEffect.fx", "VertexShaderFunction", "vs_2_0", {}},
                                    {"monogame-extended/PolygonEffect.fx", "PixelShaderFunction", "ps_2_0", {}}, d));
        // Halves x: the quad covers the middle four columns.
        const float halfX[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const HlslConstant& wvp = constant(d.vertex, "WorldViewProjection");
        EXPECT_EQ(wvp.registerCount, 4);
        // The matrix is diagonal, so it reads the same by rows or by columns and the check does
        // not depend on the storage order.
        device->SetVertexShaderConstantF(static_cast<std::uint32_t>(wvp.registerIndex), halfX, 4);
        const std::vector<float> v = pixels(d.vs.get(), d.ps.get());
        for (int x = 0; x < static_cast<int>(kTarget); ++x)
        {
            // x from -1 to 1 becomes -0.5 to 0.5, which is 2 to 6 on a scale of 8 columns. Inside,
            // the vertex colour 0xFF808080 gives red 128 / 255 and alpha 1; outside, the clear
            // value 0 remains.
            const bool inside = x >= 2 && x < 6;
            EXPECT_EQ(at(v, x, 3, 0), inside ? 128.0f / 255.0f : 0.0f) << x;
            EXPECT_EQ(at(v, x, 3, 3), inside ? 1.0f : 0.0f) << x;
        }
    }
    {
        SCOPED_TRACE("weighted sum of two untyped samplers");
        Drawn d;
        ASSERT_NO_FATAL_FAILURE(use({}, {"ogre/Bloom2_ps20.hlsl", "main", "ps_2_0", {}}, d));
        EXPECT_EQ(constant(d.pixel, "RT").type, HlslSampler2D);
        // Has to come before the weights: it writes a pattern into every float constant of the
        // program and would overwrite them.
        SetConstants(d.pixel);
        const float weights[2][4] = {{0.25f, 0, 0, 0}, {0.5f, 0, 0, 0}};
        device->SetPixelShaderConstantF(static_cast<std::uint32_t>(constant(d.pixel, "OriginalImageWeight").registerIndex),
                                        weights[0], 1);
        device->SetPixelShaderConstantF(static_cast<std::uint32_t>(constant(d.pixel, "BlurWeight").registerIndex),
                                        weights[1], 1);
        const std::vector<float> v = pixels(partnerVertex.get(), d.ps.get());
        for (int channel = 0; channel < 4; ++channel)
        {
            // Both samplers hold the same texture, so red is 192 / 255 * 0.75, about 0.565. At the
            // first pixel uv is at most 1/16, so the partner's t0.x is at most 0.28125, still in
            // the left texel, which ends at 0.5.
            EXPECT_FLOAT_EQ(at(v, 0, 0, channel), texel0[channel] * 0.5f + texel0[channel] * 0.25f) << channel;
        }
    }
    {
        SCOPED_TRACE("diffuse times texture times four");
        Drawn d;
        ASSERT_NO_FATAL_FAILURE(use({}, {"irrlicht/d3d9.hlsl", "pixelMain", "ps_2_0", {}}, d));
        SetConstants(d.pixel);
        const std::vector<float> v = pixels(partnerVertex.get(), d.ps.get());
        // The COLOR0 value kPartnerVertex hands on; the two must be changed together. Red comes to
        // 0.5 * 192 / 255 * 4, about 1.506, which only an unclamped target can hold.
        const float diffuse[4] = {0.5f, 0.25f, 0.75f, 1.0f};
        for (int channel = 0; channel < 4; ++channel)
        {
            EXPECT_FLOAT_EQ(at(v, 0, 0, channel), diffuse[channel] * texel0[channel] * 4.0f) << channel;
        }
    }
}

// Uses a small program of its own, so that the loop count and the branch each leave a mark in a
// channel of their own.
TEST_F(HlslCorpusTest, IntegerAndBoolConstantsSteerLoopsAndBranches)
{
    const char* const source = R"(
int Count;
bool Green;
float4 main() : COLOR
{
    float4 r = 0;
    for (int i = 0; i < Count; i++)
        r.r += 0.125;
    if (Green)
        r.g = 1;
    return r;
}
)";
    HlslProgram program;
    std::string errors;
    ASSERT_TRUE(CompileHlsl(source, {}, nullptr, "main", "ps_3_0", program, errors)) << errors;
    std::unique_ptr<PixelShader> ps;
    ASSERT_EQ(device->CreatePixelShader(program.glsl, ps), Ok);
    std::uint32_t countRegister = 99, greenRegister = 99;
    // Whatever is not Count is taken for Green, which holds because the source declares just these
    // two. Both may have the same index, since integers and bools live in separate register sets.
    for (const HlslConstant& c : program.constants)
    {
        (c.name == "Count" ? countRegister : greenRegister) = static_cast<std::uint32_t>(c.registerIndex);
    }
    // A Direct3D 9 loop register holds count, start and step: three rounds, from 0, by 1.
    const std::int32_t three[4] = {3, 0, 1, 0};
    const std::int32_t yes = 1;
    device->SetPixelShaderConstantI(countRegister, three, 1);
    device->SetPixelShaderConstantB(greenRegister, &yes, 1);
    ASSERT_TRUE(Draw(partnerVertex.get(), ps.get()));
    std::vector<std::uint8_t> bytes;
    std::int32_t pitch = 0;
    ASSERT_EQ(device->GetRenderTargetData(target.get(), bytes, pitch), Ok);
    float pixel[4];
    // The program gives every pixel the same colour, so the first 16 bytes, one pixel of four
    // floats, are enough.
    std::memcpy(pixel, bytes.data(), 16);
    // Three rounds of 0.125 make 0.375. Both are exact in binary, so the comparison needs no
    // tolerance.
    EXPECT_EQ(pixel[0], 0.375f);
    EXPECT_EQ(pixel[1], 1.0f);
}

} // namespace hlsl_corpus_test
