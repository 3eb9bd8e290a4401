#pragma once
// How the HLSL translator's float constants sit in Direct3D 9's registers (engine/render/hlsl only): the
// registers a constant's type takes (each struct member starting a register of its own), the SPIR-V layout
// decorations the translation to GLSL needs, and the GLSL that reads a struct constant from its registers.
#include <spirv_cross/spirv_glsl.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The translation to GLSL, which also names its types in GLSL.
class HlslGlslCompiler : public spirv_cross::CompilerGLSL
{
public:
    using spirv_cross::CompilerGLSL::CompilerGLSL;

    std::string TypeName(const spirv_cross::SPIRType& type) { return type_to_glsl(type); }
};

// Replaces the indexed use of a constant that starts at `at`, its '[' at `open`, with `function(int(index))`
// (a read through the constant's function); the index may hold brackets of its own.
void ReplaceIndexedUse(std::string& glsl, std::size_t at, std::size_t open, const std::string& function);

class RegisterLayout
{
public:
    explicit RegisterLayout(HlslGlslCompiler& compiler) : compiler(compiler) {}

    // Registers one value of the type takes, with the member's majorness for matrices; fixes array strides
    // and gives structs a layout GLSL can declare on the way (their registers are read by ReadStruct).
    bool Registers(std::uint32_t typeId, bool rowMajor, int& registers, std::string& error);

    // Elements of an integer or bool constant, one register each; sets the arrays' strides.
    int Elements(std::uint32_t typeId);

    void SetMatrixStride(std::uint32_t structId, std::uint32_t member);

    // Whether the type is a struct or an array of them.
    bool HoldsStruct(std::uint32_t typeId);

    // A struct member of the register block, `typeId` its type, `registers` its registers and `declaration`
    // its line in the translated block ("W name;" or "W name[2];"): the member becomes an array of vec4
    // registers, a function named after it builds the struct (an array's element) from them, and the
    // program's reads in `glsl` go through it. Returns the new declaration; empty, with `error` set, for a
    // type it cannot read.
    std::string ReadStruct(std::string& glsl, std::uint32_t typeId, int registers,
                           const std::string& declaration, std::string& functions, std::string& error);

    // The std140 size and alignment of the type, setting the offsets and strides that say so on the way: the
    // register layout of a struct cannot be declared in GLSL, so a struct gets this one and is read by hand.
    std::pair<std::uint32_t, std::uint32_t> LayOutStd140(std::uint32_t typeId, bool rowMajor);

private:
    // The GLSL value of the type read from register `next` on (`registers(k)` names register k), which it
    // moves past the registers read.
    std::string Build(std::uint32_t typeId, bool rowMajor, const std::function<std::string(int)>& registers,
                      int& next);

    HlslGlslCompiler& compiler;
};
