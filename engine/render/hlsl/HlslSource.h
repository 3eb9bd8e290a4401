#pragma once
// The source side of the HLSL translator: preprocessed Direct3D 9 HLSL, as effect files carry it, rewritten
// into what glslang's HLSL front end takes and compiles the same way, and what the source says that the
// front end drops (the initialisers of global constants). Every rewrite keeps the line breaks, so messages
// still name the user's lines.
//
// - Effect-framework syntax is removed: technique blocks, texture, shader, string and state-block
//   variables, `= sampler_state {...}` initialisers and a sampler's own state block (`sampler2D S {...};`).
//   `asm` blocks are refused by name.
// - `register(vs, c1)` / `register(ps, c1)` keep the register for their own stage only.
// - An untyped `sampler` takes its kind from the texture functions that read it (texCUBE*, tex3D*, tex1D*),
//   through function parameters too.
// - A swizzle of several matrix elements (`m._m02_m12_m22`) becomes a vector of single elements.
// - Scalar lists initialising arrays of vectors or matrices are grouped into constructors, and an array
//   cast of a vector `(float[4])v` in an initialiser becomes the list of its components.
// - A global constant, numeric or struct, that a function writes, by assignment or as an out or inout
//   argument of a function or an intrinsic, is read through a private copy made at the start of the entry
//   point, as the original compiler does; so is a uniform parameter of the entry point that it writes.
// - A constructor of variables and components written to (`float4(a, b) = t;`, or as an out argument) is
//   written through a temporary whose components go to the variables in turn.
// - A pixel entry point's inout parameter becomes an input and an output of the same semantic.
// - A one-component vector type (`float1`) is its scalar type, so that its swizzles can be written.
// - The entry point is the overload whose uniform parameters take the arguments of the technique's `compile`
//   statements for the stage (none when there is none), as the effect compiler picks it; arguments that every
//   such statement gives alike are bound to the entry point's uniform parameters.
// - A helper function's uniform parameter is an ordinary one: the argument is converted to its type.
// - One-dimensional samplers are 2D samplers (the prelude's tex1D functions read their first row).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct HlslGlobalDefault
{
    // The register contents, four values a register (integers and bools as their numeric value).
    std::vector<float> registers;
};

struct HlslSourceInfo
{
    // Global constants with an initialiser the rewrite could evaluate, by name (a struct's members each from a
    // register of their own).
    std::map<std::string, HlslGlobalDefault> defaults;
    // register(iN) and register(bN) of global constants, by name (taken out of the source).
    std::map<std::string, int> integerRegisters;
    std::map<std::string, int> boolRegisters;
    // The entry point's name in the rewritten text: an overloaded one's chosen overload is renamed.
    std::string entryPoint;
    // Global samplers declared one-dimensional, which the rewritten text declares as 2D samplers.
    std::set<std::string> oneDimensionalSamplers;
    // The intrinsics whose calls go to the prelude's replacements.
    std::set<std::string> replacedIntrinsics;
};

// Rewrites preprocessed source for the stage; false with a message for source it cannot take.
bool RewriteHlslSource(const std::string& text, bool pixel, const std::string& entryPoint, std::string& out,
                       HlslSourceInfo& info, std::string& error);

// Removes `texture X;` declarations and `= sampler_state {...}` initialisers (the first of the rewrites),
// keeping comments, strings and line breaks.
std::string StripEffectSyntax(const std::string& source);
