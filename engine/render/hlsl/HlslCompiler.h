#pragma once
// The effect system's HLSL compiler: Direct3D 9 style HLSL (profiles vs_1_1 to vs_3_0 and ps_1_1 to ps_3_0)
// goes through glslang's HLSL front end to SPIR-V, is optimised, and comes out of SPIRV-Cross as GLSL 4.50
// for the device layer, together with a constant table in Direct3D 9's register layout:
// - every global constant starts on a float4 register of its own, a matrix takes one register per row of
//   the matrix as the application stores it, an explicit register(cN) is kept (a matrix reaching the next
//   explicit register ends before it) and the others take the first free registers in declaration order;
//   only constants the program uses get registers and enter the table; a struct of floats is one constant
//   whose members each start a register (all of them, read or not);
// - int constants take integer registers (i#) and bool constants bool registers (b#), one an element;
// - a global's initialiser is its default value;
// - the registers are the device's two register files (uniform blocks gfxVertexConstants, binding 0, and
//   gfxPixelConstants, binding 1), which keep their values across program changes;
// - a sampler binds to the texture unit of its register (register(sN) kept, others take free ones); a
//   sampler1D reads the 2D texture there, as the original device has no 1D textures;
// - vertex inputs take the device's attribute location of their semantic (POSITION1, NORMAL1 and the other
//   semantics without one take locations the program leaves free, platform/gfx/Types.h); values passed from
//   the vertex to the pixel stage meet by semantic (platform/gfx/ShaderLinkage.h), a `_centroid` semantic
//   interpolated at the centroid; POSITION, PSIZE and DEPTH outputs are the built-in position, point size and
//   depth; ps_3_0's VPOS (and POSITION there) is the pixel's whole coordinates from the top-left corner and
//   VFACE is +1 on a front (clockwise) and -1 on a back triangle;
// - every variable starts at 0, so lanes the program never writes read the same on every run.
// Effect files compile as they come: the source is rewritten first (engine/render/hlsl/HlslSource.h), with
// none of glslang's GLSL and Vulkan macros defined; intrinsics the front end translates otherwise than the
// original are replaced (engine/render/hlsl/HlslPrelude.h): fmod keeps HLSL's sign rule, pow, log, log2,
// rsqrt and sqrt take a negative argument's magnitude as the original device does, all, any and the vector
// functions take scalars. Macros, includes and the rewrite run in the calling process; the rest runs in a
// compiler process of its own, because the HLSL front end can crash on some sources: such a source is a
// failed compile. Its SPIR-V is validated before the translation to GLSL. Messages name the lines of the
// user's source, and a failure's message starts with the entry point and the profile.
#include <cstdint>
#include <string>
#include <vector>

struct HlslMacro
{
    std::string name;
    std::string value;
};

class HlslIncludeHandler
{
public:
    virtual ~HlslIncludeHandler() = default;
    // The contents of an included file; false when it cannot be had, which compiles as an empty include.
    virtual bool Open(const std::string& name, std::string& contents) = 0;
};

// Parameter types of the table, numbered as the original compiler numbers them.
enum HlslParameterType : std::int32_t
{
    HlslBool = 1,
    HlslInt = 2,
    HlslFloat = 3,
    HlslSampler1D = 11,
    HlslSampler2D = 12,
    HlslSampler3D = 13,
    HlslSamplerCube = 14,
};

enum HlslRegisterSet : std::int32_t
{
    HlslRegisterBool = 0,
    HlslRegisterInt4 = 1,
    HlslRegisterFloat4 = 2,
    HlslRegisterSampler = 3,
};

struct HlslConstant
{
    std::string name;
    std::int32_t registerSet = HlslRegisterFloat4;
    std::int32_t registerIndex = 0;
    // Registers of all elements together.
    std::int32_t registerCount = 0;
    // 1 for a constant that is not an array.
    std::int32_t elements = 1;
    std::int32_t type = HlslFloat;
    // The initialiser of a global, as register contents (4 values a register, integers and bools as their
    // int32 bits); empty without one.
    std::vector<float> defaultValue;
};

// Element `element` of an array constant described as a constant of its own (one element, its registers).
HlslConstant HlslConstantElement(const HlslConstant& constant, std::int32_t element);

struct HlslProgram
{
    bool pixel = false;
    std::string glsl;
    // In the order the source declares them.
    std::vector<HlslConstant> constants;
};

// Compiles `source` for `profile` with `entryPoint` as the program's main function. Macros are defined
// before the source in order. Includes are read through `includes` (none when it is null). On failure the
// messages are in `errors` and `program` is unspecified.
bool CompileHlsl(const std::string& source, const std::vector<HlslMacro>& macros,
                 HlslIncludeHandler* includes, const std::string& entryPoint, const std::string& profile,
                 HlslProgram& program, std::string& errors);

// Removes `texture X;` declarations and `= sampler_state {...}` initialisers, keeping comments, strings and
// line breaks so that messages still name the right lines.
std::string StripEffectSyntax(const std::string& source);
