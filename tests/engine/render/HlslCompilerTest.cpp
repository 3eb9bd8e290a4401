/*
 * Compiles small Direct3D 9 HLSL programs and checks what comes back: the table of constants and
 * their registers, the generated GLSL, or the error text. Sources that should compile mostly go
 * through Compile, after which Find looks up a constant or the GLSL is searched for a fragment;
 * LinksAsGlsl goes further and has glslang parse and link a vertex and pixel pair. Sources that
 * should fail call CompileHlsl directly so that the message can be examined. One test runs this
 * same executable again as a child process, so it relies on Linux's /proc and on the name of
 * another test here.
 */
#include "engine/render/hlsl/HlslCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace
{

// The entry point is always main. A failed compile is recorded with its error text but does not
// stop the test, so the caller goes on with whatever the program then holds and should check a
// constant for null before using it.
HlslProgram Compile(const std::string& source, const std::string& profile, std::vector<HlslMacro> macros = {},
                    HlslIncludeHandler* includes = nullptr)
{
    HlslProgram program;
    std::string errors;
    EXPECT_TRUE(CompileHlsl(source, macros, includes, "main", profile, program, errors)) << errors;
    return program;
}

// Returns null when the program has no such constant, which is also how a test shows that an
// unused one was left out. The pointer leads into program.constants, so it is good only while that
// program lives and is not compiled into again.
const HlslConstant* Find(const HlslProgram& program, const std::string& name)
{
    for (const HlslConstant& c : program.constants)
    {
        if (c.name == name)
        {
            return &c;
        }
    }
    return nullptr;
}

// Compiles and links the two stages as an OpenGL 4.50 program would, with glslang's GLSL front end.
bool LinksAsGlsl(const std::string& vertex, const std::string& pixel, std::string& log)
{
    // The shaders are declared before the TProgram below, so they are destroyed after it; glslang
    // requires that order because the program keeps pointers to them. setStrings keeps pointers
    // too and copies no text, so v, p and the two strings must last until parse has run.
    glslang::TShader vs(EShLangVertex);
    glslang::TShader ps(EShLangFragment);
    const char* v = vertex.c_str();
    const char* p = pixel.c_str();
    vs.setStrings(&v, 1);
    ps.setStrings(&p, 1);
    for (glslang::TShader* s : {&vs, &ps})
    {
        s->setEnvInput(glslang::EShSourceGlsl, s == &vs ? EShLangVertex : EShLangFragment,
                       glslang::EShClientOpenGL, 450);
        s->setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
        // The 450 here is only the version assumed for a source that names none. The log is
        // written on failure alone, so a caller's string stays as it was when both stages link.
        if (!s->parse(GetDefaultResources(), 450, false, EShMsgDefault))
        {
            log = s->getInfoLog();
            return false;
        }
    }
    glslang::TProgram program;
    program.addShader(&vs);
    program.addShader(&ps);
    if (!program.link(EShMsgDefault))
    {
        log = program.getInfoLog();
        return false;
    }
    return true;
}

// The declarations are picked for the register rules. WorldViewProj takes c0 to c3 and Colors c4
// to c6, while Scale is pinned to c10. That leaves three free registers before Scale, too few for
// the six of Bones, which therefore starts at c11. Unused is not read and must not get an entry.
// Two tests share this source, so a change to a declaration moves the numbers expected in the
// first and the names searched for in the second.
const char* const kVertex = R"(
float4x4 WorldViewProj;
float4 Colors[3];
float Scale : register(c10);
float4x3 Bones[2];
float4 Unused;
struct VS_IN { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; float3 n : NORMAL; };
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = mul(i.pos, WorldViewProj);
    o.uv = i.uv * Scale + mul(float4(i.n, 1), Bones[1]).xy;
    o.col = i.col * Colors[1];
    return o;
}
)";

// The semicolon inside the annotation string must not be taken for the end of the texture
// declaration. The scalars a and b could share one register but must not. TEXCOORD1 is read here
// although kVertex does not write it, so linking the two also covers an input without a matching
// output. The POSITION member is declared but not read, which is accepted; reading one in ps_2_0
// is refused, as RefusalsNameWhatIsNotTaken checks.
const char* const kPixel = R"(
texture DiffuseMap < string name = "a;b.tga"; >;
sampler2D Tex0 : register(s1) = sampler_state { Texture = <DiffuseMap>; MinFilter = Linear; };
samplerCUBE Env;
float4 Tint;
float a;
float b;
struct PS_IN { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 r : TEXCOORD1; float4 col : COLOR0; };
struct PS_OUT { float4 c : COLOR0; float d : DEPTH; };
PS_OUT main(PS_IN i)
{
    PS_OUT o;
    o.c = tex2D(Tex0, i.uv) * i.col * Tint + texCUBE(Env, i.r) * a * b;
    o.d = fmod(i.uv.x, 0.5);
    return o;
}
)";

} // namespace

TEST(HlslCompiler, ConstantsTakeRegistersInDeclarationOrderWithExplicitOnesKept)
{
    const HlslProgram vs = Compile(kVertex, "vs_1_1");
    struct Expected
    {
        const char* name;
        int set, index, count, elements, type;
    };
    const Expected expected[] = {
        {"WorldViewProj", HlslRegisterFloat4, 0, 4, 1, HlslFloat}, // one register per stored row
        {"Colors", HlslRegisterFloat4, 4, 3, 3, HlslFloat},
        {"Scale", HlslRegisterFloat4, 10, 1, 1, HlslFloat}, // register(c10) kept
        {"Bones", HlslRegisterFloat4, 11, 6, 2, HlslFloat}, // float4x3: three registers each
    };
    // This must stop the test on a mismatch, since the loop indexes both arrays with one counter.
    // The table is expected in declaration order.
    ASSERT_EQ(vs.constants.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const HlslConstant& c = vs.constants[i];
        EXPECT_EQ(c.name, expected[i].name);
        EXPECT_EQ(c.registerSet, expected[i].set);
        EXPECT_EQ(c.registerIndex, expected[i].index);
        EXPECT_EQ(c.registerCount, expected[i].count);
        EXPECT_EQ(c.elements, expected[i].elements);
        EXPECT_EQ(c.type, expected[i].type);
    }
    EXPECT_EQ(Find(vs, "Unused"), nullptr);

    // An element is cut out of its array by stepping whole elements: Bones starts at c11 with
    // three registers each, so element 1 starts at 11 + 3 = 14 and counts as a single element.
    const HlslConstant bone1 = HlslConstantElement(*Find(vs, "Bones"), 1);
    EXPECT_EQ(bone1.registerIndex, 14);
    EXPECT_EQ(bone1.registerCount, 3);
    EXPECT_EQ(bone1.elements, 1);
}

TEST(HlslCompiler, ScalarsAndSamplersFollowTheOriginalRegisterRules)
{
    const HlslProgram ps = Compile(kPixel, "ps_2_0");
    // Every scalar has a register of its own; the sampler with register(s1) keeps it, the other takes s0.
    const std::map<std::string, std::pair<int, int>> expected = {{"Tint", {0, HlslFloat}},
                                                                 {"a", {1, HlslFloat}},
                                                                 {"b", {2, HlslFloat}},
                                                                 {"Tex0", {1, HlslSampler2D}},
                                                                 {"Env", {0, HlslSamplerCube}}};
    // Equal sizes, together with every expected name being found below, show that the table holds
    // nothing else; the texture DiffuseMap, for one, gets no entry.
    ASSERT_EQ(ps.constants.size(), expected.size());
    for (const auto& [name, where] : expected)
    {
        const HlslConstant* c = Find(ps, name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->registerIndex, where.first) << name;
        EXPECT_EQ(c->type, where.second) << name;
        EXPECT_EQ(c->registerSet, where.second == HlslFloat ? HlslRegisterFloat4 : HlslRegisterSampler)
            << name;
    }
    // The GLSL binding repeats the sampler register: Tex0 is pinned to s1 and so is bound to unit
    // 1, although it is declared before Env.
    EXPECT_NE(ps.glsl.find("layout(binding = 1) uniform sampler2D Tex0;"), std::string::npos) << ps.glsl;
    EXPECT_NE(ps.glsl.find("gl_FragDepth"), std::string::npos);
    // HLSL's fmod, not GLSL's mod, whose sign differs for negative values.
    EXPECT_EQ(ps.glsl.find("mod("), std::string::npos) << ps.glsl;
}

TEST(HlslCompiler, StagesLinkBySemanticIntoTheDeviceRegisterFiles)
{
    const HlslProgram vs = Compile(kVertex, "vs_2_0");
    const HlslProgram ps = Compile(kPixel, "ps_2_0");
    // Both stages end up in one GLSL program, so their constant blocks need different bindings: 0
    // for the vertex stage and 1 for the pixel stage. These strings fix the names and numbers that
    // code binding the buffers has to match.
    EXPECT_NE(vs.glsl.find("uniform gfxVertexConstants"), std::string::npos);
    EXPECT_NE(vs.glsl.find("layout(binding = 0, std140)"), std::string::npos);
    EXPECT_NE(ps.glsl.find("layout(binding = 1, std140) uniform gfxPixelConstants"), std::string::npos);
    EXPECT_NE(vs.glsl.find("gl_Position ="), std::string::npos);
    // TEXCOORD0 is the second input of kVertex and still takes location 8, so the location comes
    // from the semantic and not from the order of declaration.
    EXPECT_NE(vs.glsl.find("layout(location = 8) in vec2 vrAttribute_TEXCOORD0"), std::string::npos);
    EXPECT_NE(ps.glsl.find("out vec4 gfxColor0"), std::string::npos);
    std::string log;
    EXPECT_TRUE(LinksAsGlsl(vs.glsl, ps.glsl, log)) << log << vs.glsl << ps.glsl;
}

TEST(HlslCompiler, ReturnValuesAndOutParametersReachTheBuiltIns)
{
    // Here the position is the return value and the rest are out parameters, where kVertex returns
    // one struct. COLOR without an index must mean COLOR0, the semantic the pixel program below
    // reads.
    const HlslProgram vs = Compile(R"(
float4x4 WVP;
float4 main(float4 p : POSITION, out float2 uv : TEXCOORD0, out half4 c : COLOR, out float size : PSIZE) : POSITION
{ uv = p.xy; c = p; size = 2; return mul(p, WVP); }
)",
                                   "vs_1_1");
    EXPECT_NE(vs.glsl.find("gl_Position ="), std::string::npos) << vs.glsl;
    EXPECT_NE(vs.glsl.find("gl_PointSize ="), std::string::npos) << vs.glsl;
    const HlslProgram ps = Compile("float4 main(float4 c : COLOR0) : COLOR { return c; }", "ps_1_1");
    std::string log;
    EXPECT_TRUE(LinksAsGlsl(vs.glsl, ps.glsl, log)) << log;
}

// AProgramThatCompiledLeavesNoCompilerProcessBehind runs this test by name in a child process. If
// it is renamed, the filter there must change too: a filter that matches nothing would compile
// nothing and leave nothing to check.
TEST(HlslCompiler, MacrosAndIncludes)
{
    struct Includes : HlslIncludeHandler
    {
        // Records the name before deciding, so refused files are listed as well.
        bool Open(const std::string& name, std::string& contents) override
        {
            opened.push_back(name);
            if (name != "Common.h")
            {
                return false;
            }
            contents = "float4 Shared;";
            return true;
        }
        std::vector<std::string> opened;
    } includes;
    // Missing.h is refused by the handler, yet the first compile must succeed: a header that
    // cannot be opened is not an error by itself. What decides is whether the program needs
    // something that is then undefined, as the second compile shows by leaving out SCALE.
    const char* source = "#include \"Common.h\"\n#include \"Missing.h\"\n"
                         "float4 main() : COLOR { return Shared * SCALE; }";
    const HlslProgram ps = Compile(source, "ps_2_0", {{"SCALE", "2.0"}}, &includes);
    // This has to be checked before the second compile, which uses the same handler and may add to
    // the list.
    EXPECT_EQ(includes.opened, (std::vector<std::string>{"Common.h", "Missing.h"}));
    ASSERT_NE(Find(ps, "Shared"), nullptr);

    HlslProgram program;
    std::string errors;
    EXPECT_FALSE(CompileHlsl(source, {}, &includes, "main", "ps_2_0", program, errors)) << "SCALE undefined";
    EXPECT_FALSE(errors.empty());
}

TEST(HlslCompiler, AFileThatIncludesItselfFailsTheCompile)
{
    struct Includes : HlslIncludeHandler
    {
        // Whatever name is asked for, the text returned includes a file again, so the chain has no
        // end of its own and only a limit in the compiler can stop it.
        bool Open(const std::string&, std::string& contents) override
        {
            ++opened;
            contents = "#include \"Common.h\"\nfloat4 Shared;";
            return true;
        }
        int opened = 0;
    } includes;
    HlslProgram program;
    std::string errors;
    EXPECT_FALSE(CompileHlsl("#include \"Common.h\"\nfloat4 main() : COLOR { return 1; }", {}, &includes, "main",
                             "ps_2_0", program, errors));
    EXPECT_FALSE(errors.empty());
    // The bound keeps the failure cheap: the compile has to give up after at most 256 opened files
    // and report an error, not run until memory or stack is used up.
    EXPECT_LE(includes.opened, 256);
}

// The children of this process, from every thread's list.
std::set<pid_t> Children()
{
    std::set<pid_t> children;
    // Linux lists children under the thread that created them, so reading the main thread's list
    // alone would miss a process started from another thread.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream in(task.path() / "children");
        // If a thread ends between the listing and the opening of its file, the stream fails and
        // the loop simply reads nothing.
        for (pid_t pid = 0; in >> pid;)
        {
            children.insert(pid);
        }
    }
    return children;
}

// A program that compiled ends with its compiler process reaped: none is left over for the process that takes
// in orphans (here this test, as the first process of a container would), where it would stay a zombie.
TEST(HlslCompiler, AProgramThatCompiledLeavesNoCompilerProcessBehind)
{
    // As a subreaper this process becomes the parent of descendants whose own parent has died.
    // Without it they would go to another process and a leftover could not be seen here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Taken before the fork, because compiles in earlier tests of the same run may already have
    // left this process with a child of its own, which must not be counted.
    const std::set<pid_t> before = Children();
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0)
    {
        // A fresh copy of this test program that runs one compiling test, quietly, and ends normally.
        const int quiet = open("/dev/null", O_WRONLY);
        // Only standard output is silenced; errors of the child still reach the terminal.
        dup2(quiet, 1);
        // Its one test, whatever share of the tests this run has.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        // Starting the executable afresh gives the child none of this process's compiler state, so
        // its compile has to set everything up itself. The second argument is only the name the
        // child sees as its own.
        execl("/proc/self/exe", "HlslCompilerTest", "--gtest_filter=HlslCompiler.MacrosAndIncludes", nullptr);
        // Reached only if execl failed. _exit skips the exit handlers and buffered output copied
        // from the parent, and 127 makes the status check below fail.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    // The exit status matters as much as the count of leftovers: a child that failed early might
    // never have started a compiler, and the check on leftovers would then pass without proving
    // anything.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Orphans are handed over when their parent dies, so any is among the children by now.
    std::set<pid_t> left = Children();
    // The child itself was reaped by waitpid above, so what remains after this loop are processes
    // it left behind.
    for (const pid_t pid : before)
    {
        left.erase(pid);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " process(es) left behind";
    // Reaps what was found, so that a failure here does not disturb later tests. waitpid blocks
    // until each process has ended.
    for (const pid_t pid : left)
    {
        waitpid(pid, &status, 0);
    }
    // The setting belongs to the whole process and would otherwise stay on for the tests that
    // follow.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Every failure says which entry point and profile failed and why.
TEST(HlslCompiler, FailuresReportAndReturnFalse)
{
    // The cause is a fragment that must occur in the error text, so rewording a message means
    // changing it here as well.
    struct Case
    {
        const char* what;
        const char* source;
        const char* profile;
        const char* cause;
    };
    // Several cases sit just past a limit. An array of nine float4 needs nine registers where
    // ps_1_1 has eight, c0 to c7, and 17 bools are one more than the 16 bool registers of ps_3_0.
    // In the overlap case the message names b, the later of the two declarations that ask for c0.
    // The sources that crash the front end stand last, so that the compile after the loop directly
    // follows a crash.
    const Case cases[] = {
        {"syntax", "float4 main( : COLOR { }", "ps_2_0", "Expected"},
        {"profile", "float4 main() : COLOR { return 1; }", "gs_4_0", "unknown profile gs_4_0"},
        {"stage of profile", "float4 main(float4 p : POSITION) : POSITION { return p; }", "xs_2_0",
         "unknown profile"},
        {"missing entry point", "float4 other() : COLOR { return 1; }", "ps_2_0", "Entry point not found"},
        {"too many registers for ps_1_1",
         "float4 c[9]; float4 main(float i : TEXCOORD0) : COLOR { return c[i]; }", "ps_1_1",
         "c: the profile has no 9"},
        {"explicit registers that overlap",
         "float4 a : register(c0); float4 b : register(c0); float4 main() : COLOR { return a + b; }",
         "ps_2_0", "b: register c0 is taken"},
        {"integer matrix constant", "int2x2 n; float4 main() : COLOR { return n[0].x; }", "ps_2_0",
         "Matrix types"},
        {"too many bool registers", "bool b[17]; float4 main(float i : TEXCOORD0) : COLOR { return b[i]; }",
         "ps_3_0", "b: the profile has no 17 free bool registers"},
        {"vertex input semantic", "float4 main(float4 p : WHATEVER) : POSITION { return p; }", "vs_2_0",
         "semantic WHATEVER0 is not supported"},
        {"input without a semantic", "float4 main(float4 c) : COLOR { return c; }", "ps_2_0",
         "pixel input c has no semantic"},
        {"return value without a semantic", "float4 main(float4 p : POSITION) { return p; }", "vs_2_0",
         "return value has no semantic"},
        {"sampler in vs_2_0",
         "sampler2D s; float4 main(float4 p : POSITION) : POSITION { return tex2Dlod(s, p); }", "vs_2_0",
         "s: sampler register s0 is beyond"},
        // The front end refused these without a word.
        {"overloads alike",
         "float4 main() : COLOR { return 1; }\nfloat4 main(float4 c : COLOR0) : COLOR { return c; }",
         "ps_2_0", "entry point main has 2 overloads and more than one of them takes 0 uniform arguments"},
        {"overloads none of which fits",
         "float4 main(uniform float k) : COLOR { return k; }\nfloat4 main(uniform float2 k) : COLOR { return "
         "k.x; }",
         "ps_2_0", "none of them takes 0 uniform arguments"},
        {"overloads compiled with different arguments",
         "float4 main(uniform float k) : COLOR { return k; }\nfloat4 main() : COLOR { return 1; }\n"
         "technique A { pass { PixelShader = compile ps_2_0 main(); } }\n"
         "technique B { pass { PixelShader = compile ps_2_0 main(1); } }",
         "ps_2_0", "compile statements give different numbers of arguments"},
        // Sources on which the HLSL front end itself crashes: a clean failure, and the next compile works.
        {"front end crash: bracket after a parameter type",
         "float4 main(float4[d : COLOR0) : COLOR { return 1; }", "ps_2_0",
         "the compiler stopped on this source"},
        {"front end crash: parameter without a name", "float4 main(float4 : COLOR0) : COLOR { return 1; }",
         "ps_2_0", "the compiler stopped on this source"},
    };
    for (const Case& c : cases)
    {
        HlslProgram program;
        std::string errors;
        EXPECT_FALSE(CompileHlsl(c.source, {}, nullptr, "main", c.profile, program, errors)) << c.what;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // such as "main (ps_2_0): ".
        EXPECT_EQ(errors.rfind(std::string("main (") + c.profile + "): ", 0), 0u) << c.what << ": " << errors;
        EXPECT_NE(errors.find(c.cause), std::string::npos) << c.what << ": " << errors;
    }
    // A crash in the front end must cost only the compile that caused it, so an ordinary source
    // has to work straight afterwards.
    Compile("float4 main(float4 c : COLOR0) : COLOR { return c; }", "ps_2_0");
}

// The original compiler predefines none of the GLSL and Vulkan names of glslang's preprocessor (nor expands
// __VERSION__): a source that tests one takes its path for Direct3D. A caller's macro of such a name counts.
TEST(HlslCompiler, NoGlslOrVulkanNameIsPredefined)
{
    // Each name is tried in both stages, because a preprocessor may predefine different names for
    // vertex and pixel sources. The #error makes a defined name fail the compile with that name in
    // the message.
    for (const char* name :
         {"VULKAN", "GL_core_profile", "GL_ARB_gpu_shader5", "GL_ARB_texture_rectangle",
          "GL_GOOGLE_include_directive", "GL_GOOGLE_cpp_style_line_directive", "GL_FRAGMENT_PRECISION_HIGH",
          "GL_SPIRV", "GL_EXT_multiview", "GL_KHR_shader_subgroup_basic", "GL_OVR_multiview", "__VERSION__"})
    {
        SCOPED_TRACE(name);
        const std::string test =
            std::string("#if defined(") + name + ")\n#error " + name + " is defined\n#endif\n";
        Compile(test + "float4 main(float4 p : POSITION) : POSITION { return p; }", "vs_2_0");
        Compile(test + "float4 main() : COLOR { return 1; }", "ps_2_0");
    }
    // The test with defined is not enough for __VERSION__, which could still be expanded to a
    // number. An unknown name counts as 0 in #if, so the condition is false only if no value is
    // put in.
    Compile(
        "#if __VERSION__ > 0\n#error __VERSION__ has a value\n#endif\nfloat4 main() : COLOR { return 1; }",
        "ps_2_0");
    // Whatever hides the built-in names must not hide the caller's. Both macros have to be defined
    // for #if and also expand in the body, which then reads 2 + 1.
    Compile("#if !defined(VULKAN) || !defined(__VERSION__)\n#error a macro given was lost\n#endif\n"
            "float4 main() : COLOR { return __VERSION__ + VULKAN; }",
            "ps_2_0", {{"VULKAN", "1"}, {"__VERSION__", "2"}});
}

// What the translator does not take it refuses by name: assembly blocks and sampler arrays; the pixel
// stage's position and face are ps_3_0's, as the original compiler has them.
TEST(HlslCompiler, RefusalsNameWhatIsNotTaken)
{
    // VPOS and VFACE are refused here only because of the profile:
    // ConstructsTheOriginalCompilerTakes reads both in ps_3_0. The string in named must occur in
    // the error, so that a user can tell which construct was not accepted.
    const struct
    {
        const char* source;
        const char* profile;
        const char* named;
    } cases[] = {
        {"float4 main() : COLOR { float4 r = 0; asm { mov r0, c0 }; return r; }", "ps_2_0", "asm blocks"},
        {"sampler2D S[2]; float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(S[0], uv) + tex2D(S[1], uv); }",
         "ps_3_0", "sampler arrays"},
        {"texture T; sampler2D S[2] = { sampler_state { Texture = <T>; }, sampler_state { Texture = <T>; } };\n"
         "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(S[1], uv); }",
         "ps_3_0", "sampler arrays"},
        {"float4 main(float2 p : VPOS) : COLOR { return p.xyxy; }", "ps_2_0", "VPOS"},
        {"float4 main(float f : VFACE) : COLOR { return f; }", "ps_2_b", "VFACE"},
        {"float4 main(float4 p : POSITION) : COLOR { return p; }", "ps_2_0", "POSITION"},
    };
    for (const auto& c : cases)
    {
        HlslProgram program;
        std::string errors;
        EXPECT_FALSE(CompileHlsl(c.source, {}, nullptr, "main", c.profile, program, errors)) << c.named;
        EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
    }
}

// The word texture is removed only where it begins a declaration. In a comment, as part of a
// longer name, as a parameter or as a macro name it has to stay. A sampler keeps its declaration,
// register and annotation and loses only the state block.
TEST(HlslCompiler, StripEffectSyntaxRemovesOnlyTextureDeclarationsAndSamplerStates)
{
    // What remains, with runs of blanks shown as one; lengths and line breaks stay as they were.
    const std::pair<std::string, std::string> cases[] = {
        {"texture T;\nfloat4 a;", " \nfloat4 a;"},
        {"Texture2D T <string n = \"x;y\";>;", " "},
        {"sampler2D S = sampler_state\n{ Texture = <T>; };", "sampler2D S \n ;"},
        {"// texture T;\nfloat4 texture_scale;", "// texture T;\nfloat4 texture_scale;"},
        {"float4 f(float4 texture) { return texture; }", "float4 f(float4 texture) { return texture; }"},
        {"#define texture T\nfloat x = 1;", "#define texture T\nfloat x = 1;"},
        {"sampler2D S : register(s1) { Texture = <T>; };", "sampler2D S : register(s1) ;"},
        {"sampler S < int n = 1; > { Texture = (T); };", "sampler S < int n = 1; > ;"},
    };
    for (const auto& [input, output] : cases)
    {
        const std::string stripped = StripEffectSyntax(input);
        // Removed text is replaced by blanks and not cut out, so positions in the stripped source
        // still match the user's source and errors can point at the right place.
        EXPECT_EQ(stripped.size(), input.size()) << input;
        std::string collapsed;
        // Folds only runs of spaces: the ten characters of "texture T;" become ten blanks and then
        // one. Line breaks are kept, so a lost one would show up in the comparison.
        for (char c : stripped)
        {
            if (c != ' ' || collapsed.empty() || collapsed.back() != ' ')
            {
                collapsed += c;
            }
        }
        EXPECT_EQ(collapsed, output) << input;
    }
}

// Each case compiles a program of its own and checks one constant of it. Together the cases cover
// how many registers a type takes, which register set it goes to, how explicit registers shift the
// others, and how default values are laid out.
TEST(HlslCompiler, ConstantTablesFollowTheOriginalRegisterRules)
{
    struct Case
    {
        const char* what;
        const char* profile;
        const char* source;
        const char* name;
        int set, index, count, elements, type;
        // Four floats for each register, padded with zeros, or empty when the declaration has no
        // initial value.
        std::vector<float> defaults;
    };
    // Matrices take a register per column unless row_major is given, so a float4x3 needs three
    // registers and its row_major form four. The pinned b holds c0, so a goes to c1 although it is
    // declared first. W is cut to three registers because X is pinned to c3. A loop count goes to
    // an integer register in vs_2_0, while a bool falls back to a float register in ps_2_0. The
    // column-major default {1, 2, 3, 4} has the columns (1, 3) and (2, 4), stored as 1, 3, 0, 0,
    // 2, 4, 0, 0.
    const Case cases[] = {
        {"float4x4: four registers", "vs_1_1", "float4x4 M; float4 main(float4 p : POSITION) : POSITION { return mul(p, M); }",
         "M", HlslRegisterFloat4, 0, 4, 1, HlslFloat, {}},
        {"float4x3 array: three registers an element", "vs_2_0",
         "float4x3 B[2]; float4 main(float4 p : POSITION, int4 i : BLENDINDICES) : POSITION { return float4(mul(p, B[i.x]), 1); }",
         "B", HlslRegisterFloat4, 0, 6, 2, HlslFloat, {}},
        {"explicit register, the others in the first free run", "ps_2_0",
         "float4 a; float4 b : register(c0); float4 main() : COLOR { return a + b; }", "a", HlslRegisterFloat4, 1,
         1, 1, HlslFloat, {}},
        {"row_major float4x3: a register a row", "vs_2_0",
         "row_major float4x3 R; float4 main(float4 p : POSITION) : POSITION { return float4(mul(p, R), 1); }", "R",
         HlslRegisterFloat4, 0, 4, 1, HlslFloat, {}},
        {"pack_matrix(row_major)", "vs_2_0",
         "#pragma pack_matrix(row_major)\nfloat3x4 P; float4 main(float4 p : POSITION) : POSITION { return float4(mul(P, p), 1); }",
         "P", HlslRegisterFloat4, 0, 3, 1, HlslFloat, {}},
        {"a matrix ends before the next explicit register", "vs_2_0",
         "float4x4 W : register(c0); float4 X : register(c3); float4 main(float4 p : POSITION) : POSITION { return mul(p, W) + X; }",
         "W", HlslRegisterFloat4, 0, 3, 1, HlslFloat, {}},
        {"register(ps, ...) in a pixel program", "ps_2_0",
         "float4 C : register(vs, c2) : register(ps, c9); float4 main() : COLOR { return C; }", "C",
         HlslRegisterFloat4, 9, 1, 1, HlslFloat, {}},
        {"register(vs, ...) in a vertex program", "vs_2_0",
         "float4 C : register(vs, c2) : register(ps, c9); float4 main(float4 p : POSITION) : POSITION { return p * C; }",
         "C", HlslRegisterFloat4, 2, 1, 1, HlslFloat, {}},
        {"loop over an int constant", "vs_2_0",
         "int N = 3; float4 main(float4 p : POSITION) : POSITION { float4 r = 0; for (int i = 0; i < N; i++) r += p; return r; }",
         "N", HlslRegisterInt4, 0, 1, 1, HlslInt, {3, 0, 0, 0}},
        {"explicit integer register", "vs_2_0",
         "int N : register(i2); float4 main(float4 p : POSITION) : POSITION { float4 r = 0; for (int i = 0; i < N; i++) r += p; return r; }",
         "N", HlslRegisterInt4, 2, 1, 1, HlslInt, {}},
        {"explicit bool register", "ps_3_0",
         "bool B : register(b3); float4 main() : COLOR { if (B) return 1; return 0; }", "B", HlslRegisterBool, 3,
         1, 1, HlslBool, {}},
        {"if over a bool constant", "ps_3_0",
         "bool Flag = true; float4 main() : COLOR { if (Flag) return 1; return 0; }", "Flag", HlslRegisterBool, 0, 1,
         1, HlslBool, {1, 0, 0, 0}},
        {"a bool in a profile without bool registers: a float register", "ps_2_0",
         "float4 A; bool Flag = true; float4 main() : COLOR { return Flag ? A : 0; }", "Flag", HlslRegisterFloat4, 1, 1,
         1, HlslBool, {1, 0, 0, 0}},
        {"an int array in vs_1_1: a float register an element", "vs_1_1",
         "int Pick[3]; float4 C[4]; float4 main(float4 p : POSITION, float i : TEXCOORD0) : POSITION { return C[Pick[i]]; }",
         "Pick", HlslRegisterFloat4, 0, 3, 3, HlslInt, {}},
        {"float4 default", "ps_2_0", "float4 Tint = {1, 0.5, 0.25, 1}; float4 main() : COLOR { return Tint; }",
         "Tint", HlslRegisterFloat4, 0, 1, 1, HlslFloat, {1, 0.5f, 0.25f, 1}},
        {"column-major matrix default: a register a column", "ps_2_0",
         "float2x2 D = {1, 2, 3, 4}; float4 main(float4 t : TEXCOORD0) : COLOR { return mul(t.xy, D).xyxy; }", "D",
         HlslRegisterFloat4, 0, 2, 1, HlslFloat, {1, 3, 0, 0, 2, 4, 0, 0}},
        {"array default from a scalar list", "ps_2_0",
         "float2 O[2] = {1, 2, 3, 4}; float4 main(float4 t : TEXCOORD0) : COLOR { return O[t.x].xyxy; }", "O",
         HlslRegisterFloat4, 0, 2, 2, HlslFloat, {1, 2, 0, 0, 3, 4, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const HlslProgram program = Compile(c.source, c.profile);
        const HlslConstant* found = Find(program, c.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->registerSet, c.set);
        EXPECT_EQ(found->registerIndex, c.index);
        EXPECT_EQ(found->registerCount, c.count);
        EXPECT_EQ(found->elements, c.elements);
        EXPECT_EQ(found->type, c.type);
        // Exact comparison works because every default used, such as 0.5 and 0.25, has an exact
        // float value.
        EXPECT_EQ(found->defaultValue, c.defaults);
    }
}

TEST(HlslCompiler, ErrorsNameTheLinesOfTheUsersSource)
{
    struct Includes : HlslIncludeHandler
    {
        bool Open(const std::string&, std::string& contents) override
        {
            contents = "float4 A;\nfloat4 B;\n";
            return true;
        }
    } includes;
    HlslProgram program;
    std::string errors;
    const char* source = "#include \"Common.h\"\n// two\nfloat4 main() : COLOR\n{\n    return Missing;\n}\n";
    EXPECT_FALSE(CompileHlsl(source, {{"X", "1"}}, &includes, "main", "ps_2_0", program, errors));
    EXPECT_NE(errors.find(":5:"), std::string::npos) << errors;
}

TEST(HlslCompiler, EffectFilesCompileTheirEntryPointsWithTheEffectBlocksIgnored)
{
    // One effect file holds both stages, as such files do. Unused returns an undeclared name and
    // must do no harm, because neither entry point calls it. The string, the technique and the
    // array of compiled shaders mean nothing to a single stage and must be ignored. VS writes to
    // the constant Bias, and PS casts a float4 to an array and reads an untyped sampler with
    // texCUBE.
    const char* source = R"(
texture Diffuse < string ResourceName = "a.dds"; >;
sampler Env = sampler_state { Texture = <Diffuse>; MinFilter = Linear; };
string Script = "Technique=Main;";
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
shared float4 Tint = float4(1, 1, 1, 1);
uniform const float Scale = 2;
float4 Bias;
static const float2 Offsets[2] = { 0.5, -0.5, 0.25, -0.25 };
void Unused() { return UndeclaredInThisStage; }
float4 VS(float4 p : POSITION) : POSITION
{
    Bias.x += 1;
    return mul(p, WorldViewProj) + Bias + float4(WorldViewProj._m02_m12_m22 - WorldViewProj._m30_m31_m32, 0);
}
float4 PS(float3 r : TEXCOORD0) : COLOR
{
    float a[4] = (float[4])Tint;
    return texCUBE(Env, r) * a[2] * Scale + Offsets[1].xyxy;
}
VertexShader Shaders[2] = { compile vs_1_1 VS(), compile vs_2_0 VS() };
technique Main < string Name = "x"; >
{
    pass P0 { VertexShader = (Shaders[0]); PixelShader = compile ps_2_0 PS(); ZEnable = true; }
}
)";
    HlslProgram program;
    std::string errors;
    ASSERT_TRUE(CompileHlsl(source, {}, nullptr, "VS", "vs_1_1", program, errors)) << errors;
    EXPECT_NE(Find(program, "Bias"), nullptr) << "written, so read through a private copy";
    // Compiles into the same object again, so the constants of VS have to be replaced and not
    // added to. Pointers from earlier calls to Find must not be used after this.
    ASSERT_TRUE(CompileHlsl(source, {}, nullptr, "PS", "ps_2_0", program, errors)) << errors;
    const HlslConstant* env = Find(program, "Env");
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->type, HlslSamplerCube) << "an untyped sampler read with texCUBE";
    EXPECT_NE(program.glsl.find("samplerCube"), std::string::npos);
    ASSERT_NE(Find(program, "Scale"), nullptr);
    // A scalar default still fills a whole register: 2 is stored as 2, 0, 0, 0.
    EXPECT_EQ(Find(program, "Scale")->defaultValue, (std::vector<float>{2, 0, 0, 0}));
    ASSERT_NE(Find(program, "Tint"), nullptr);
    EXPECT_EQ(Find(program, "Tint")->defaultValue, (std::vector<float>{1, 1, 1, 1}));
}

TEST(HlslCompiler, MatrixAndArrayInterpolantsTakeConsecutiveTexCoords)
{
    // The float3x3 from TEXCOORD1 takes slots 1 to 3, and the array from TEXCOORD4 takes 4 to 6.
    // They touch without overlapping, so a matrix counted with one slot too many would run into
    // the array.
    const HlslProgram vs = Compile(R"(
struct Out { float4 p : POSITION; float3x3 t : TEXCOORD1; float4 x[3] : TEXCOORD4; };
Out main(float4 p : POSITION, float3 n : NORMAL)
{
    Out o;
    o.p = p;
    o.t = float3x3(n, n * 2, n * 3);
    o.x[0] = p; o.x[1] = p * 2; o.x[2] = p * 3;
    return o;
}
)",
                                   "vs_3_0");
    const HlslProgram ps = Compile(R"(
float4 main(float3x3 t : TEXCOORD1, float4 x[3] : TEXCOORD4) : COLOR { return float4(t[2], 1) + x[2]; }
)",
                                   "ps_3_0");
    // The first and last slot of each value. The vertex program has to assign them, hence the
    // search for " ="; in the pixel program the name is enough. The pixel program uses only t[2]
    // and x[2], yet the first slots must appear there as well.
    for (const char* slot : {"vrv_TEXCOORD1", "vrv_TEXCOORD3", "vrv_TEXCOORD4", "vrv_TEXCOORD6"})
    {
        EXPECT_NE(vs.glsl.find(std::string(slot) + " ="), std::string::npos) << slot << vs.glsl;
        EXPECT_NE(ps.glsl.find(slot), std::string::npos) << slot << ps.glsl;
    }
    std::string log;
    EXPECT_TRUE(LinksAsGlsl(vs.glsl, ps.glsl, log)) << log;
}

// Constructs the original compiler takes: each compiles, and its two stages link as the device links them.
TEST(HlslCompiler, ConstructsTheOriginalCompilerTakes)
{
    // The partner for vertex cases. Some of them write no COLOR0, so it also covers an input that
    // the vertex stage leaves unwritten.
    const char* const kPassPixel = "float4 main(float4 c : COLOR0) : COLOR { return c; }";
    // Compiling alone would not show that the generated GLSL is valid, so each case is also linked
    // with a plain partner. When adding a case, name the entry point main and give it a vs or ps
    // profile, since the loop takes the stage from the profile's first letter.
    const struct
    {
        const char* what;
        const char* source;
        const char* profile;
    } cases[] = {
        {"a uniform const texture", R"(
uniform const texture T;
sampler2D S = sampler_state { Texture = <T>; };
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(S, uv); }
)",
         "ps_2_0"},
        {"a global array as an out argument", R"(
float4 Palette[4];
static float4 Work[2];
void Fill(out float4 a[2], inout float4 b[4]) { a[0] = b[1]; a[1] = b[2]; b[0] = a[1]; }
float4 main(float4 p : POSITION, out float4 c : COLOR0) : POSITION
{
    Fill(Work, Palette);
    c = Work[0] + Palette[0];
    return p;
}
)",
         "vs_2_0"},
        {"tweened positions and normals", R"(
float4 main(float4 p0 : POSITION0, float4 p1 : POSITION1, float4 p7 : POSITION7, float3 n0 : NORMAL0,
            float3 n1 : NORMAL1, float3 n2 : NORMAL2, out float4 c : COLOR0) : POSITION
{
    c = float4(n0 + n1 + n2, 1);
    return p0 + p1 + p7;
}
)",
         "vs_3_0"},
        {"a pixel inout of one semantic", R"(
void main(inout float4 c : COLOR0, float2 uv : TEXCOORD0) { c = c * uv.x; }
)",
         "ps_3_0"},
        {"a swizzle written on a float1", R"(
float4 main(float4 p : POSITION, out float4 c : COLOR0) : POSITION
{
    float1 f = p.x;
    f.x = 2.0;
    f.r *= 3.0;
    c = float4(f, f, f, 1);
    return p;
}
)",
         "vs_2_0"},
        {"a one-element interpolant array", R"(
void main(float4 p : POSITION, out float4 o : POSITION, out float4 t[1] : TEXCOORD4) { o = p; t[0] = p * 2; }
)",
         "vs_3_0"},
        {"swizzles written on float1 members, array elements and nested members", R"(
struct Inner { float1 depth; float4 v; };
struct Out { float4 p : POSITION; float1 fog : TEXCOORD3; float1 w[2] : TEXCOORD4; float4 c : COLOR0; };
struct Work { Inner inner; float1 list[3]; };
Out main(float4 p : POSITION)
{
    Out o;
    Work k;
    float1 a[2];
    o.p = p;
    o.fog.x = p.z;
    o.fog.r *= 0.5;
    o.w[0].x = p.x;
    o.w[1].r = o.w[0].x + 1.0;
    a[1].x = p.y;
    k.inner.depth.x = p.w;
    k.inner.v.x = 1.0;
    k.list[2].x = a[1].x;
    o.c = float4(o.fog.x, k.inner.depth.x, k.list[2].x, k.inner.v.x);
    return o;
}
)",
         "vs_3_0"},
        {"samplers with state blocks of their own", R"(
texture T;
sampler2D A : register(s2) { Texture = <T>; MinFilter = Linear; };
sampler B < string name = "b"; > { Texture = <T>; };
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(A, uv) + texCUBE(B, uv.xyx); }
)",
         "ps_2_0"},
        {"centroid outputs and a float4 VPOS", R"(
void main(float4 p : POSITION, out float4 o : POSITION, out float2 t : TEXCOORD2_centroid, out float4 c : COLOR0_centroid)
{
    o = p; t = p.xy; c = p;
}
)",
         "vs_3_0"},
        {"a float4 VPOS and VFACE in a struct", R"(
struct In { float4 p : VPOS; float f : VFACE; float4 c : COLOR0; };
float4 main(In i) : COLOR { return i.p * i.f + i.c; }
)",
         "ps_3_0"},
        {"constructors as out arguments in a declaration, a statement and a return", R"(
void Split(float4 v, out float2 a, out float2 b) { a = v.xy; b = v.zw; }
float Sum(float4 v, out float4 o) { o = v; return v.x + v.y; }
float4 main(float4 c : COLOR0) : COLOR
{
    float x, y, z, w;
    float r = Sum(c, float4(x, y, float2(z, w)));
    Split(c, float2(x, y), float2(w, z));
    return Sum(c.wzyx, float4(x, float2(y, z), w)) * float4(x, y, z, r);
}
)",
         "ps_3_0"},
        {"a struct constant written in a vertex program", R"(
struct Bone { float4x3 m; float w; };
Bone Bones[2];
float4 main(float4 p : POSITION, out float4 c : COLOR0) : POSITION
{
    Bones[0].w = p.w;
    c = float4(mul(p, Bones[1].m), Bones[0].w);
    return p;
}
)",
         "vs_2_0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        HlslProgram program;
        std::string errors;
        // Reports the error and moves on, so that one construct that fails does not hide the
        // results of those after it.
        if (!CompileHlsl(c.source, {}, nullptr, "main", c.profile, program, errors))
        {
            ADD_FAILURE() << errors;
            continue;
        }
        const bool pixel = c.profile[0] == 'p';
        HlslProgram other;
        // The partner is the opposite stage, in its 3_0 profile whatever profile the case uses. If
        // even this simple program fails, no case could be judged, so the test stops.
        ASSERT_TRUE(CompileHlsl(pixel ? "float4 main(float4 p : POSITION) : POSITION { return p; }" : kPassPixel,
                                {}, nullptr, "main", pixel ? "vs_3_0" : "ps_3_0", other, errors))
            << errors;
        std::string log;
        // LinksAsGlsl takes the vertex source first, so the two are swapped according to the stage
        // of the case.
        EXPECT_TRUE(LinksAsGlsl(pixel ? other.glsl : program.glsl, pixel ? program.glsl : other.glsl, log))
            << log << program.glsl;
    }
}
