// Effects over the recording null device: shared descriptions and programs, the compile target, constant
// bindings, validation by detail level, the fragment's render states and the fixed-function stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/maths/Maths.h"
#include "engine/render/LightingDescription.h"
#include "engine/render/RenderTestSupport.h"
#include "engine/render/ShaderDescription.h"
#include "engine/render/ShaderInstance.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureStageDescription.h"
#include "support/LogCapture.h"

namespace
{

// World fills registers 0 to 3 and the three Tint elements fill 4 to 6. The upload counts in the
// constant test rely on this layout, so reordering or resizing the declarations breaks them.
const char* const kInstanceVertex = R"(
float4x4 World;
float4 Tint[3];
float4 main(float4 p : POSITION, out float4 c : COLOR0) : POSITION
{
    c = Tint[0] + Tint[1] + Tint[2];
    return mul(p, World);
}
)";

// The sampler is tied to register 3 so that a test can tell the register from the order of
// declaration. No test sets Colour, which makes it the missing constant whose report is counted.
const char* const kInstancePixel = R"(
sampler2D Tex0 : register(s3);
float4 Colour;
float4 main(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR { return tex2D(Tex0, uv) * c * Colour; }
)";

// Compares whole lines, so the expected text must match exactly, colour codes such as ^1 and ^7
// included.
bool HasLine(const LogCapture& log, const std::u16string& line)
{
    return std::find(log.Lines().begin(), log.Lines().end(), line) != log.Lines().end();
}

std::size_t CountLines(const LogCapture& log, const std::u16string& line)
{
    return static_cast<std::size_t>(std::count(log.Lines().begin(), log.Lines().end(), line));
}

// Counts by name because the stage caches are reached through free functions and not through the
// fixture's video. Entries for other files do not disturb the result.
template <class Stage>
std::size_t CachedWithName(const std::vector<Stage*>& cache, const std::u16string& name)
{
    return static_cast<std::size_t>(
        std::count_if(cache.begin(), cache.end(), [&](const Stage* s) { return s->name == name; }));
}

// Gives each test an in-memory file source, a D3D9Video over the null device and two working
// programs. The shader factory's folders, the file sources and the detail level live outside the
// fixture, so TearDown has to put them back.
class ShaderInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = InstallMemorySource();
        gShaderFactory->folders = {u"Shaders"};
        // The fixed-function values last sent belong to an earlier test's device.
        ResetTransformCache();
        // The raw pointer is taken before the move, since afterwards the video owns the system. It
        // stays usable until video.reset() in TearDown.
        auto system = gfx::CreateNullSystem();
        null = system.get();
        video = std::make_unique<D3D9Video>(std::move(system));
        std::vector<kxTexture*> none;
        // No window is created: the fixture's own address serves as a non-null handle.
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(this), kxVideoMode{64, 64}, none));
        Add(u"Shaders\\Common.vsh", kInstanceVertex);
        Add(u"Shaders\\Flat.psh", kInstancePixel);
    }

    void TearDown() override
    {
        video.reset();
        // The validation test finishes at level 1. Without this reset, later tests would start at
        // that level and might choose other techniques.
        SetShaderDetail(0);
        kxFileSystem::RemoveAllSources();
        gShaderFactory->folders.clear();
    }

    // Keys are stored in upper case, matching the upper-case paths the tests use for lookups.
    // Adding a name again replaces its text, which the compile failure test relies on when it
    // rewrites Uses.KXS in each round.
    void Add(const std::u16string& name, const std::string& text)
    {
        files->files[MemoryFileSource::Upper(name)] = std::vector<std::uint8_t>(text.begin(), text.end());
    }

    // The caller owns the result and must delete it while the video still exists. Two calls with
    // one name give two instances over one shared description.
    kxShaderInstance* Create(const std::u16string& name)
    {
        return static_cast<kxShaderInstance*>(video->CreateShader(name));
    }

    MemoryFileSource* files = nullptr;
    gfx::NullSystem* null = nullptr;
    std::unique_ptr<D3D9Video> video;
};

// A fragment that names the two programs, with extra attributes.
std::string Fragment(const std::string& extra = "", const std::string& vs = "Common.vsh",
                     const std::string& ps = "Flat.psh")
{
    // The attributes use single quotes, so the text fits into C++ string literals without escapes.
    // A .KXLS name can be passed in place of a program, as the fixed-function test does.
    return "<Fragment VShader='" + vs + "' PShader='" + ps + "' " + extra + "/>";
}

} // namespace

TEST_F(ShaderInstanceTest, DescriptionsAndProgramsAreSharedByPathAndDefines)
{
    const std::string one = Fragment();
    // Four techniques use the same two programs. The first two add no defines, and the last two
    // define A and B with equal values in opposite order.
    Add(u"Shaders\\Shared.KXS", "<Effect><Style Name='Default'>"
                                "<Technique DetailID='1'><Pass>" +
                                    one +
                                    "</Pass></Technique>"
                                    "<Technique DetailID='2'><Pass>" +
                                    one +
                                    "</Pass></Technique>"
                                    "<Technique><Define A='1' B='2'/><Pass>" +
                                    one +
                                    "</Pass></Technique>"
                                    "<Technique><Define B='2' A='1'/><Pass>" +
                                    one +
                                    "</Pass></Technique>"
                                    "</Style></Effect>");
    kxShaderInstance* a = Create(u"Shared.KXS");
    kxShaderInstance* b = Create(u"Shared.KXS");
    ASSERT_NE(a->description, nullptr);
    EXPECT_EQ(a->description, b->description);
    // Both instances count as users of the one description, which is what keeps it alive when
    // either of them is deleted.
    EXPECT_EQ(a->description->useCount, 2);
    EXPECT_EQ(a->GetName(), u"SHADERS\\SHARED.KXS");

    // One program for the two techniques without defines of their own; defines in another order are another.
    const auto& techniques = a->description->styles[0].techniques;
    EXPECT_EQ(techniques[0].passes[0].fragments[0].vertexStage,
              techniques[1].passes[0].fragments[0].vertexStage);
    // The count is per fragment that uses the stage, here one in each of the first two techniques.
    // The second instance adds nothing, because it shares the whole description.
    EXPECT_EQ(techniques[0].passes[0].fragments[0].vertexStage->useCount, 2);
    EXPECT_NE(techniques[2].passes[0].fragments[0].vertexStage,
              techniques[3].passes[0].fragments[0].vertexStage);
    // Three stages serve four techniques: one shared by the pair without defines, and one for each
    // order of A and B. Three device shaders created means that the second Create compiled nothing
    // again.
    EXPECT_EQ(CachedWithName(VertexStageCache(), u"SHADERS\\COMMON.VSH"), 3u);
    EXPECT_EQ(null->Count("CreateVertexShader"), 3u);

    // The clone shares the description instead of reading the file again. It must take and give
    // back its own use: the entry has to survive deleting the clone and a, and go away with b.
    kxShader* clone = a->Clone();
    EXPECT_EQ(static_cast<kxShaderInstance*>(clone)->description, a->description);
    EXPECT_EQ(static_cast<kxShaderInstance*>(clone)->currentStyle, 0);
    EXPECT_EQ(clone->parent, nullptr);
    delete clone;
    delete a;
    EXPECT_EQ(SharedShaderDescriptions().size(), 1u);
    delete b;
    EXPECT_TRUE(SharedShaderDescriptions().empty());
    // The stages leave their caches with the last description that used them, so a leaked stage
    // reference would show here.
    EXPECT_EQ(CachedWithName(VertexStageCache(), u"SHADERS\\COMMON.VSH"), 0u);
    EXPECT_EQ(CachedWithName(PixelStageCache(), u"SHADERS\\FLAT.PSH"), 0u);
}

TEST_F(ShaderInstanceTest, MissingFilesBrokenProgramsAndMalformedDocuments)
{
    LogCapture log(3);
    // A missing file still gives a usable object, with a null description. The calls below pin
    // what it answers: false for selections, -1 for indices and validation, 0 for the pass mask
    // and an empty name.
    kxShaderInstance* none = Create(u"Nope.KXS");
    EXPECT_TRUE(HasLine(log, u"ShaderFactory: Shader ^1Nope.KXS^7 not found!"));
    EXPECT_EQ(none->description, nullptr);
    EXPECT_EQ(none->currentStyle, -1);
    EXPECT_FALSE(none->SelectStyle(u"Default"));
    EXPECT_FALSE(none->SelectStyleIndex(0));
    EXPECT_EQ(none->GetName(), u"");
    EXPECT_EQ(none->GetPassMask(0), 0);
    EXPECT_EQ(none->Validate(), -1);
    EXPECT_EQ(none->IsValidated(0, 0), -1);
    EXPECT_EQ(none->FindStyle(0), -1);
    kxShader* noneClone = none->Clone();
    EXPECT_EQ(noneClone->GetName(), u"");
    delete noneClone;
    delete none;

    Add(u"Shaders\\Broken.psh", "float4 main( : COLOR {");
    // One document with three separate faults: a vertex file that does not exist, a pixel program
    // that does not compile, and a mismatched closing tag after two complete styles. Each must be
    // reported without losing the parts that worked.
    Add(u"Shaders\\Bad.KXS", "<E><Style Name='S'><Technique><Pass>" + Fragment("", "Gone.vsh") +
                                 Fragment("", "Common.vsh", "Broken.psh") +
                                 "</Pass></Technique></Style>"
                                 "<Style Name='After'/><Oops></E>");
    kxShaderInstance* bad = Create(u"Bad.KXS");
    EXPECT_TRUE(
        HasLine(log, u"ShaderFactory: Shader ^1Gone.vsh^7 not found while compiling SHADERS\\BAD.KXS!"));
    EXPECT_TRUE(HasLine(log, u"D3D9Video: Loading SHADERS\\BAD.KXS"));
    EXPECT_TRUE(HasLine(log, u"D3D9Video: SHADERS\\BAD.KXS contains errors"));
    EXPECT_TRUE(HasLine(log, u"D3D9Video: SHADERS\\BAD.KXS created"));
    ASSERT_EQ(bad->description->styles.size(), 2u) << "what came before the error stays";
    const auto& fragments = bad->description->styles[0].techniques[0].passes[0].fragments;
    EXPECT_EQ(fragments[0].vertexStage, nullptr);
    EXPECT_NE(fragments[1].vertexStage, nullptr);
    EXPECT_EQ(fragments[1].pixelStage, nullptr) << "a program that fails to compile is null";
    EXPECT_EQ(CachedWithName(PixelStageCache(), u"SHADERS\\BROKEN.PSH"), 0u);
    // The style argument -2 means the currently selected style. Validation fails as the style's
    // single technique has a null stage in both of its fragments.
    EXPECT_FALSE(bad->ValidatePass(0, -2));
    EXPECT_TRUE(HasLine(log, u"Shader 'SHADERS\\BAD.KXS', style 'S' failed to validate"));
    EXPECT_EQ(bad->styles[0].selected, -1);
    // Here -1 means tried and failed, as opposed to 0 for not validated yet.
    EXPECT_EQ(bad->IsValidated(0, 0), -1);
    delete bad;

    // What the compiler said is told once for the file, however many effects use it.
    const auto compileLines = [&] {
        // Matches just the start of the line: rfind with position 0 can succeed at the very
        // beginning and nowhere else. The compiler's own wording after the colon is left open.
        return std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::u16string& line) {
            return line.rfind(u"kxShaderCompiler: SHADERS\\BROKEN.PSH does not compile: ", 0) == 0;
        });
    };
    EXPECT_EQ(compileLines(), 1);
    Add(u"Shaders\\AlsoBad.KXS", "<E><Style Name='S'><Technique><Pass>" + Fragment("", "Common.vsh", "Broken.psh") +
                                      "</Pass></Technique></Style></E>");
    // The failed stage is not cached, as checked above, so this effect has to ask for the program
    // again. The count must stay at 1 all the same.
    delete Create(u"AlsoBad.KXS");
    EXPECT_EQ(compileLines(), 1);
}

// A program that does not compile is told with its file, its entry point and the cause, also where the HLSL
// front end itself gave no reason.
TEST_F(ShaderInstanceTest, ACompileFailureNamesTheFileTheEntryPointAndTheCause)
{
    LogCapture log(3);
    const struct
    {
        const char16_t* file;
        const char* source;
        // A fragment of the expected text, searched for anywhere in the line, so positions or
        // further text around it do not matter.
        const char16_t* cause;
    } cases[] = {
        {u"Syntax.psh", "float4 main( : COLOR {", u"'function parameter list' : Expected"},
        {u"Overloads.psh",
         "float4 main() : COLOR { return 1; }\nfloat4 main(float4 c : COLOR0) : COLOR { return c; }",
         u"entry point main has 2 overloads and more than one of them takes 0 uniform arguments"},
        {u"NoSemantic.psh", "float4 main(float4 c) : COLOR { return c; }", u"pixel input c has no semantic"},
    };
    for (const auto& c : cases)
    {
        const std::u16string file = c.file;
        Add(u"Shaders\\" + file, c.source);
        Add(u"Shaders\\Uses.KXS", "<E><Style Name='S'><Technique><Pass>" +
                                      Fragment("", "Common.vsh", std::string(file.begin(), file.end())) +
                                      "</Pass></Technique></Style></E>");
        // Deleting the instance at once also drops its shared description. If it stayed, the next
        // round's Create would get the old description for the same path and never see the
        // rewritten file.
        delete Create(u"Uses.KXS");
        std::u16string upper = file;
        // The log gives the path in upper case. Subtracting 32 turns 'a' (97) into 'A' (65) and is
        // applied to ASCII letters alone, leaving the dot as it is.
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? ch - 32 : ch; });
        // Stops after "ps_", so the test does not depend on which pixel target was tried.
        const std::u16string opening =
            u"kxShaderCompiler: SHADERS\\" + upper + u" does not compile: main (ps_";
        const auto line = std::find_if(log.Lines().begin(), log.Lines().end(),
                                       [&](const std::u16string& l) { return l.rfind(opening, 0) == 0; });
        // This has to be an ASSERT, because the next check dereferences the iterator and would
        // read past the end if no line were found.
        ASSERT_NE(line, log.Lines().end()) << std::string(upper.begin(), upper.end());
        EXPECT_NE(line->find(c.cause), std::u16string::npos) << std::string(line->begin(), line->end());
    }
}

TEST_F(ShaderInstanceTest, CompileTargetIsLoweredToTheDevice)
{
    const std::pair<std::string, std::string> cases[] = {
        {"ps_2_0", "ps_1_4"}, {"ps_1_1", "ps_1_1"}, {"ps_3_0", "ps_2_0"}, {"ps_2_", "ps_2_"}};
    // The device target is ps_1_4 for the ps_2_0 case and ps_2_0 for the others. A higher request
    // is lowered (ps_3_0 becomes ps_2_0) and a lower one is kept (ps_1_1). The unfinished ps_2_
    // checks only that its own prefix survives, since the result is cut to the expected length.
    for (const auto& [file, expected] : cases)
    {
        EXPECT_EQ(LowerCompileTarget(file, file == "ps_2_0" ? "ps_1_4" : "ps_2_0").substr(0, expected.size()),
                  expected)
            << file;
    }
    EXPECT_EQ(LowerCompileTarget("vs_2_0", "vs_1_1"), "vs_1_1");
    EXPECT_EQ(WideToAnsi(video->pixelShaderProfile), "ps_2_0");

    // Nine registers fit ps_2_0 but not ps_1_1; forty fit ps_3_0 but not the ps_2_0 it is lowered to.
    const auto source = [](const char* target, int registers)
    {
        // The array is indexed by an input value, so the compiler cannot reduce it to a few used
        // elements, and the register count decides whether the program fits its target.
        return std::string("#define COMPILE_TARGET ") + target + "\nfloat4 c[" + std::to_string(registers) +
               "];\nfloat4 main(float i : TEXCOORD0) : COLOR { return c[i]; }\n";
    };
    Add(u"Shaders\\Nine11.psh", source("ps_1_1", 9));
    Add(u"Shaders\\Nine30.psh", source("ps_3_0", 9));
    Add(u"Shaders\\Forty30.psh", source("ps_3_0", 40));
    // Names no target of its own. That it compiles with nine registers shows that the default is
    // not as small as ps_1_1, under which the same body fails.
    Add(u"Shaders\\Nine.psh", "float4 c[9];\nfloat4 main(float i : TEXCOORD0) : COLOR { return c[i]; }\n");
    const std::pair<const char16_t*, bool> compiles[] = {{u"SHADERS\\NINE11.PSH", false},
                                                         {u"SHADERS\\NINE30.PSH", true},
                                                         {u"SHADERS\\FORTY30.PSH", false},
                                                         {u"SHADERS\\NINE.PSH", true}};
    for (const auto& [path, ok] : compiles)
    {
        // Asks for the stage directly, without an effect around it. The path is given complete and
        // in upper case, as the effect loader would form it.
        kxPixelStage* stage = GetPixelStage(video.get(), path, {});
        EXPECT_EQ(stage != nullptr, ok) << WideToAnsi(path);
        ReleasePixelStage(stage);
    }
    // Includes come through the shader factory; a missing one is reported and compiles as empty.
    Add(u"Shaders\\Common.h", "float4 Shared;");
    Add(u"Shaders\\Includes.psh", "#include \"Common.h\"\n#include \"Gone.h\"\n"
                                  "float4 main() : COLOR { return Shared; }\n");
    {
        // The capture sits in its own block, so it covers this compile and has ended before the
        // vertex program below is built.
        LogCapture log(0);
        kxPixelStage* stage = GetPixelStage(video.get(), u"SHADERS\\INCLUDES.PSH", {});
        EXPECT_NE(stage, nullptr);
        EXPECT_TRUE(
            HasLine(log, u"kxShaderCompiler: Gone.h is not found while compiling SHADERS\\INCLUDES.PSH"));
        EXPECT_TRUE(HasLine(log, u"ShaderFactory: Shader ^1Gone.h^7 not found!"));
        ReleasePixelStage(stage);
    }
    // A vertex source asking for a higher target still compiles for vs_1_1, which takes it.
    Add(u"Shaders\\Two.vsh", std::string("#define COMPILE_TARGET vs_2_0\n") + kInstanceVertex);
    kxVertexStage* vertex = GetVertexStage(video.get(), u"SHADERS\\TWO.VSH", {});
    EXPECT_NE(vertex, nullptr);
    ReleaseVertexStage(vertex);
}

TEST_F(ShaderInstanceTest, ConstantsBindOnceByNameAndUploadThroughTheVideo)
{
    Add(u"Shaders\\Bind.KXS", "<E><Style><Technique><Pass>" + Fragment() + "</Pass></Technique></Style></E>");
    // The shader keeps using its parent for lookups, so both parameter sets are local objects and
    // the shader is deleted before they go out of scope.
    kxParameterSet mesh;
    kxShaderInstance* shader = Create(u"Bind.KXS");
    shader->SetParent(&mesh);
    Matrix4 world;
    world.Identity();
    // World is put on the parent and the tints on the shader itself, so the draw works only if the
    // lookup reaches both sets.
    mesh.SetMatrix(mesh.AddParameter(u"World", 3, false), &world);
    const float tint0[4] = {1, 0, 0, 1};
    const float tint2[4] = {0, 0, 1, 1};
    // The plain name Tint supplies element 0, and "Tint[2]" is a parameter of its own. Element 1
    // is left out on purpose to see how a gap is handled.
    shader->SetValue(shader->AddParameter(u"Tint", 2, false), tint0, 16);
    shader->SetValue(shader->AddParameter(u"Tint[2]", 2, false), tint2, 16);
    kxTexture* texture = video->GetTexture(u"missing.kxt");
    shader->SetTexture(shader->AddParameter(u"Tex0", 5, false), texture);

    // Stages can also be fixed-function ones without a constant table. The cast gives null for
    // those, so the check after it guards the loop.
    const kxVertexShader* vs = dynamic_cast<const kxVertexShader*>(
        shader->description->styles[0].techniques[0].passes[0].fragments[0].vertexStage);
    ASSERT_NE(vs, nullptr);
    std::vector<std::int32_t> ids;
    for (const kxConstantRecord& c : vs->constants)
    {
        ids.push_back(c.id);
    }
    // An array gets one record per element, the first under the bare name and the rest with their
    // index. World and three tints make four records.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{ParameterId(u"World"), ParameterId(u"Tint"),
                                              ParameterId(u"Tint[1]"), ParameterId(u"Tint[2]")}));

    LogCapture log(2);
    null->ClearCalls();
    video->BeginScene();
    ASSERT_TRUE(shader->ValidatePass(0, shader->FindStyle(0)));
    ASSERT_EQ(shader->FragmentCount(0, -2), 1);
    ASSERT_TRUE(shader->ApplyFragment(0, 0, -2));
    // The second identical apply is what the counts of 1 below test: values that have not changed
    // must not be sent again.
    ASSERT_TRUE(shader->ApplyFragment(0, 0, -2));
    EXPECT_EQ(null->Count("SetVertexShaderConstantF 0 4"), 1u) << "World, registers 0 to 3";
    EXPECT_EQ(null->Count("SetVertexShaderConstantF 4 1"), 1u) << "Tint, element 0";
    // Tint starts at register 4, so element 2 is at 4 + 2 = 6. Register 5 is not sent, as element
    // 1 has no parameter, and so the elements go up in separate calls.
    EXPECT_EQ(null->Count("SetVertexShaderConstantF 6 1"), 1u) << "Tint[2]";
    EXPECT_EQ(null->Count("SetTexture 3 set"), 1u) << "the sampler's register is its stage";
    EXPECT_EQ(null->Count("SetVertexShader set"), 1u);
    // Each missing constant is reported once per binding array (the validation's temporary ones included).
    EXPECT_EQ(CountLines(log, u"VertexShader Constant Tint[1] not found"), 2u);
    EXPECT_EQ(CountLines(log, u"PixelShader Constant Colour not found"), 2u);

    // The same parent keeps the cached lookups; another one looks everything up again.
    const auto cells = [&]() -> const kxBindingArray&
    { return shader->styles[0].techniques[0].passes[0].fragments[0].vertex; };
    ASSERT_EQ(cells().count, 4);
    shader->SetParent(&mesh);
    EXPECT_NE(cells().data[0], nullptr);
    kxParameterSet other;
    shader->SetParent(&other);
    ASSERT_EQ(cells().count, 4);
    // All four cells are cleared, even those for tints that the shader itself holds. They are
    // filled again by later lookups.
    EXPECT_EQ(std::count(cells().data, cells().data + 4, nullptr), 4);
    delete shader;
    // The test owns the texture and deletes it after the shader that refers to it.
    delete texture;
}

TEST_F(ShaderInstanceTest, ValidationChoosesTechniquesByDetailLevelAndFallsBack)
{
    const std::string good = Fragment();
    const std::string bad = Fragment("", "Gone.vsh");
    // The detail ids are 2, 1, 2 in style A and 0, 1, 3 in style B. In style C the first technique
    // lacks its vertex program, and in style D both do, which gives the fallback one case that
    // recovers and one that cannot.
    Add(u"Shaders\\Detail.KXS", "<E><Style Name='A'>"
                                "<Technique DetailID='2'><Pass>" +
                                    good +
                                    "</Pass></Technique>"
                                    "<Technique DetailID='1'><Pass>" +
                                    good +
                                    "</Pass></Technique>"
                                    "<Technique DetailID='2'><Pass>" +
                                    good +
                                    "</Pass></Technique></Style>"
                                    "<Style Name='B'>"
                                    "<Technique DetailID='0'><Pass>" +
                                    good +
                                    "</Pass></Technique>"
                                    "<Technique DetailID='1'><Pass>" +
                                    good +
                                    "</Pass></Technique>"
                                    "<Technique DetailID='3'><Pass>" +
                                    good +
                                    "</Pass></Technique></Style>"
                                    "<Style Name='C'>"
                                    "<Technique><Pass>" +
                                    bad +
                                    "</Pass></Technique>"
                                    "<Technique><Pass Index='5'>" +
                                    good +
                                    "</Pass></Technique></Style>"
                                    "<Style Name='D'><Technique><Pass>" +
                                    bad +
                                    "</Pass></Technique>"
                                    "<Technique><Pass>" +
                                    bad + "</Pass></Technique></Style></E>");
    kxShaderInstance* s = Create(u"Detail.KXS");
    // Level 0 takes the first technique whatever the ids; level 2 the last with id 2.
    EXPECT_EQ(s->Validate(), 0);
    SetShaderDetail(2);
    EXPECT_EQ(s->IsValidated(0, 0), 0) << "a new level clears the validations";
    EXPECT_EQ(s->Validate(), 2);
    EXPECT_EQ(s->IsValidated(0, StyleKey(u"A")), 1);

    // SetDetail picks the first technique at or above the level, else the last.
    ASSERT_TRUE(s->SelectStyle(u"B"));
    // For level 2 the ids 0, 1, 3 give index 2, as 3 is the first that is high enough. Level 5
    // finds none and takes the last, also index 2. Level 1 gives index 1.
    s->SetDetail(2);
    EXPECT_EQ(s->styles[1].selected, 2);
    s->SetDetail(5);
    EXPECT_EQ(s->styles[1].selected, 2);
    s->SetDetail(1);
    EXPECT_EQ(s->styles[1].selected, 1);

    // A technique that fails gives way to the next; the pass found by its index or the first one.
    LogCapture log(1);
    ASSERT_TRUE(s->SelectStyleById(StyleKey(u"C")));
    // Key 0 asks for the current style and is answered with -2, not with an index. A real key
    // gives its index even while that style is selected, and an unknown key gives -1.
    EXPECT_EQ(s->FindStyle(0), -2);
    EXPECT_EQ(s->FindStyle(StyleKey(u"C")), 2);
    EXPECT_EQ(s->FindStyle(12345), -1);
    SetShaderDetail(0);
    // The pass key 0 matches no pass in the second technique, whose pass has index 5, so the first
    // pass is used and validation still succeeds.
    EXPECT_TRUE(s->ValidatePass(0, -2));
    EXPECT_EQ(s->styles[2].selected, 1);
    // The mask has one bit per pass, at the position of the pass index: 1 << 5 is 32.
    EXPECT_EQ(s->GetPassMask(0), 1 << 5);

    // When every technique fails: one message, selection -1 until the level changes.
    ASSERT_TRUE(s->SelectStyle(u"D"));
    EXPECT_EQ(s->Validate(), -1);
    // Validates a second time to show that the failure is remembered: the result is again -1, but
    // the message must not be repeated.
    EXPECT_EQ(s->Validate(), -1);
    EXPECT_EQ(CountLines(log, u"Shader 'SHADERS\\DETAIL.KXS', style 'D' failed to validate"), 1u);
    EXPECT_FALSE(s->ValidatePass(0, -2));
    EXPECT_EQ(s->GetPassMask(0), 0);

    // A lost device validates nothing and marks nothing.
    ASSERT_TRUE(s->SelectStyle(u"A"));
    // Moving to another level first clears the validations, so the check below cannot be answered
    // from the earlier success of style A.
    SetShaderDetail(1);
    video->SimulateDeviceLoss();
    EXPECT_FALSE(s->ValidatePass(0, -2));
    // The result is 0 and not -1: a lost device says nothing about the technique, so it is left as
    // not tried instead of being recorded as failed.
    EXPECT_EQ(s->IsValidated(0, 0), 0);
    delete s;
}

TEST_F(ShaderInstanceTest, FragmentStatesGoThroughTheCaches)
{
    // The first fragment changes many states and the second sets none, so applying one after the
    // other shows both the setting and the return to defaults.
    Add(u"Shaders\\States.KXS",
        "<E><Style><Technique><Pass Index='40'>" +
            Fragment("Culling='None' ZWrite='0' ZTest='Greater' AlphaTest='GreaterEqual' RefAlpha='128' "
                     "AlphaBlend='1' SrcBlend='One' DestBlend='One' StencilEnable='1' StencilPass='Set' "
                     "RefStencil='3' TSSProject1='1' ClipPlane='Water' clipplane='Nothing'") +
            Fragment() + "</Pass></Technique></Style></E>");
    kxShaderInstance* s = Create(u"States.KXS");
    const float plane[4] = {0, 1, 0, -2};
    // Gives Water a value but leaves Nothing without a parameter. That second plane must be
    // skipped, which is why the enable mask expected below is 1, for plane 0 alone.
    s->SetValue(s->AddParameter(u"Water", 1, false), plane, 16);
    // The bit position wraps at 32, so 40 - 32 = 8. Passes whose indices differ by 32 therefore
    // share a bit.
    EXPECT_EQ(s->GetPassMask(0), 1 << 8) << "index 40 is bit 8";
    EXPECT_EQ(s->FragmentCount(7, -2), 2) << "an unknown key finds the first pass";
    null->ClearCalls();
    ASSERT_TRUE(s->ApplyFragment(40, 0, -2));
    // The numbers are Direct3D 9 state ids: 22, 14 and 23 carry culling, depth write and depth
    // test; 15, 25 and 24 the alpha test; 27, 19 and 20 blending; 52, 55 and 57 stencil; 152 the
    // clip planes. The values are the parsed keywords, for example Greater as 5 and GreaterEqual
    // as 7.
    for (const char* call :
         {"SetRenderState 22 1", "SetRenderState 14 0", "SetRenderState 23 5", "SetRenderState 15 1",
          "SetRenderState 25 7", "SetRenderState 24 128", "SetRenderState 27 1", "SetRenderState 19 2",
          "SetRenderState 20 2", "SetRenderState 52 1", "SetRenderState 55 3", "SetRenderState 57 3",
          "SetRenderState 185 0", "SetTextureStageState 1 24 256", "SetClipPlane 0", "SetRenderState 152 1"})
    {
        EXPECT_EQ(null->Count(call), 1u) << call;
    }
    null->ClearCalls();
    ASSERT_TRUE(s->ApplyFragment(40, 0, -2));
    EXPECT_EQ(null->Count("SetRenderState"), 0u) << "unchanged states make no device calls";
    // Attributes that a fragment leaves out are not inherited from the one applied before it. The
    // plain fragment has to turn clip planes, alpha test and stencil off again.
    ASSERT_TRUE(s->ApplyFragment(40, 1, -2));
    EXPECT_EQ(null->Count("SetRenderState 152 0"), 1u) << "no clip planes";
    EXPECT_EQ(null->Count("SetRenderState 15 0"), 1u);
    EXPECT_EQ(null->Count("SetRenderState 52 0"), 1u);
    delete s;
}

TEST_F(ShaderInstanceTest, FixedFunctionStagesSetTheDeviceFromParameters)
{
    // Describes the vertex side of the fixed-function pipeline. Both lights name the same
    // direction and specular parameters, so any difference between them in the result comes from
    // their position in the list.
    Add(u"Shaders\\Lit.KXLS",
        "<Root Lighting='1'><Stage/><Stage TexCoordSource='1.CamSpaceReflection'/><Specular/>"
        "<Light Type='Directional' Direction='SunDir' Diffuse='SunDiffuse' Specular='SunSpecular'/>"
        "<Light Type='Directional' Direction='SunDir' Specular='SunSpecular'/></Root>");
    Add(u"Shaders\\Two.KXLS",
        "<Root><Stage Texture='Tex0' ColorOp='Modulate'/><Stage ColorOp='Add'/></Root>");
    Add(u"Shaders\\Eight.KXLS",
        "<Root><Stage/><Stage/><Stage/><Stage/><Stage/><Stage/><Stage/><Stage/></Root>");
    // The .KXLS files stand where the fragment usually names HLSL programs, so the stages are
    // built from these descriptions instead of being compiled.
    Add(u"Shaders\\Lit.KXS", "<E><Style><Technique><Pass>" + Fragment("", "Lit.KXLS", "Two.KXLS") +
                                 "</Pass></Technique></Style></E>");
    EXPECT_EQ(GetPixelStage(video.get(), u"SHADERS\\EIGHT.KXLS", {}), nullptr)
        << "more stages than the device blends";

    kxShaderInstance* s = Create(u"Lit.KXS");
    const float emissive[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    const float diffuse[4] = {0, 0, 0, 0.5f};
    const float down[4] = {0, -1, 0, 0};
    const float sun[4] = {1, 0.5f, 0.25f, 1};
    const float specular[4] = {0.25f, 0.25f, 0.25f, 1};
    s->SetValue(s->AddParameter(u"MatEmissive", 2, false), emissive, 16);
    s->SetValue(s->AddParameter(u"MatDiffuse", 2, false), diffuse, 16);
    s->SetFloat(s->AddParameter(u"MatShininess", 0, false), 2.0f);
    s->SetValue(s->AddParameter(u"SunDir", 2, false), down, 16);
    s->SetValue(s->AddParameter(u"SunDiffuse", 2, false), sun, 16);
    s->SetValue(s->AddParameter(u"SunSpecular", 2, false), specular, 16);
    LogCapture log(2);
    null->ClearCalls();
    ASSERT_TRUE(s->ApplyFragment(0, 0, -2));

    gfx::Device* device = video->Device();
    const gfx::Material& m = device->GetMaterial();
    // MatEmissive ends up in the material's ambient colour, while the emissive colour itself is
    // expected to be zero.
    EXPECT_EQ((std::vector<float>{m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a}),
              (std::vector<float>{0.25f, 0.5f, 1.0f, 1.0f}));
    // MatDiffuse has a black colour here, and the expected red, green and blue are 1 minus the
    // emissive values: 1 - 0.25 = 0.75, 1 - 0.5 = 0.5 and 1 - 1 = 0. Alpha 0.5 comes from
    // MatDiffuse.
    EXPECT_EQ((std::vector<float>{m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a}),
              (std::vector<float>{0.75f, 0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(m.power, 32.0f);
    EXPECT_EQ(m.emissive.r + m.emissive.g + m.emissive.b + m.emissive.a, 0.0f);
    gfx::Light light;
    bool enabled = false;
    ASSERT_TRUE(device->GetLight(0, light, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(light.type, gfx::LightDirectional);
    // The device gets the parameter's direction reversed: (0, -1, 0) becomes (0, 1, 0).
    EXPECT_EQ((std::vector<float>{light.direction.x, light.direction.y, light.direction.z}),
              (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(light.specular.r, 0.5f) << "light 0 takes twice its specular parameter";
    EXPECT_EQ(light.range, 0.0f);
    ASSERT_TRUE(device->GetLight(1, light, enabled));
    EXPECT_EQ(light.specular.r, 0.0f) << "other lights none";
    // The coordinate source '1.CamSpaceReflection' is packed into one number: the coordinate set 1
    // in the low half and the generation mode in the high half, 3 * 65536 + 1 = 196609.
    EXPECT_EQ(null->Count("SetTextureStageState 1 11 196609"), 1u) << "0x30001";
    EXPECT_EQ(null->Count("SetRenderState 137 1"), 1u);
    EXPECT_EQ(null->Count("SetRenderState 29 1"), 1u);
    // Two.KXLS fills stages 0 and 1, so stage 2 has its colour and alpha operations disabled.
    // Otherwise stages left over from an earlier, longer cascade would still blend.
    EXPECT_EQ(null->Count("SetTextureStageState 2 1 1"), 1u) << "the stage after the last ends the cascade";
    EXPECT_EQ(null->Count("SetTextureStageState 2 4 1"), 1u);
    EXPECT_EQ(null->Count("SetTransform 256"), 0u)
        << "a missing World is the identity the device already has";
    EXPECT_EQ(CountLines(log, u"PixelShader Constant Tex0 not found"), 1u);

    // Unchanged parameters: no device calls for material or lights; the missing texture is reported again.
    null->ClearCalls();
    ASSERT_TRUE(s->ApplyFragment(0, 0, -2));
    // The values are compared with those sent last, so an apply without changes costs no material
    // or light calls.
    EXPECT_EQ(null->Count("SetMaterial"), 0u);
    EXPECT_EQ(null->Count("SetLight"), 0u);
    EXPECT_EQ(CountLines(log, u"PixelShader Constant Tex0 not found"), 2u);

    // After a reset the device has its defaults back, and the next apply sends everything again.
    std::vector<kxTexture*> none;
    video->SimulateDeviceLoss();
    // Present is the step that brings the lost device back. The remembered values must be
    // forgotten there: the parameters have not changed, and comparing them with the old values
    // would send nothing and leave the device on its defaults.
    video->Present();
    null->ClearCalls();
    ASSERT_TRUE(s->ApplyFragment(0, 0, -2));
    EXPECT_EQ(null->Count("SetMaterial"), 1u);
    EXPECT_EQ(null->Count("SetLight 0"), 1u);
    delete s;
}
