/*
 * Counts the four-component registers a constant's type takes and writes GLSL that rebuilds a
 * struct from a plain array of them. `Registers` and `Elements` walk a type recursively, setting
 * strides on the way, and structs also get offsets from `LayOutStd140`. `ReadStruct` lets `Build`
 * walk the same type again and redirects the program's reads to the function it makes. `Build`
 * must consume registers in the order and number that `Registers` counts, so the two change
 * together. The decorations live in the shared `compiler` and matter to the GLSL it writes
 * afterwards.
 */
#include "engine/render/hlsl/HlslRegisterLayout.h"

#include <cctype>

namespace
{

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t alignment)
{
    // Integer division drops the remainder: 20 rounded to 16 is (20 + 15) / 16 * 16 = 32, while 16
    // stays 16. `alignment` must not be zero.
    return (value + alignment - 1) / alignment * alignment;
}

// The components of a register a vector of `width` reads.
const char* RegisterSwizzle(std::uint32_t width)
{
    return width == 1 ? ".x" : width == 2 ? ".xy" : width == 3 ? ".xyz" : "";
}

} // namespace

void ReplaceIndexedUse(std::string& glsl, std::size_t at, std::size_t open, const std::string& function)
{
    // Counting brackets finds the partner of the '[' at `open` rather than the first ']':
    // `vrConstants.a[n[1] + 2]` with the function `f` becomes `f(int(n[1] + 2))`.
    int depth = 0;
    std::size_t close = open;
    for (; close < glsl.size(); ++close)
    {
        depth += glsl[close] == '[' ? 1 : glsl[close] == ']' ? -1 : 0;
        if (depth == 0)
        {
            break;
        }
    }
    const std::string index = glsl.substr(open + 1, close - open - 1);
    glsl.replace(at, close + 1 - at, function + "(int(" + index + "))");
}

// Arrays multiply their element's count, structs add up their members'. On failure `error` holds
// the reason and `registers` is not written.
bool RegisterLayout::Registers(std::uint32_t typeId, bool rowMajor, int& registers, std::string& error)
{
    const spirv_cross::SPIRType& type = compiler.get_type(typeId);
    if (!type.array.empty())
    {
        int element = 0;
        if (!Registers(type.parent_type, rowMajor, element, error))
        {
            return false;
        }
        // False here means the size is the id of a constant expression instead of a number, so
        // there is nothing to multiply by.
        if (!type.array_size_literal.back())
        {
            error = "array sizes must be constant";
            return false;
        }
        // A struct's stride is that of its std140 form, not of its registers: two floats take 2
        // registers but one 16-byte element.
        if (HoldsStruct(type.parent_type))
        {
            LayOutStd140(typeId, rowMajor);
        }
        else
        {
            // For three column-major float4x4 an element is 4 registers, so the stride is 64 bytes
            // and the total 12 registers.
            compiler.set_decoration(typeId, spv::DecorationArrayStride,
                                    static_cast<std::uint32_t>(element * 16));
        }
        registers = element * static_cast<int>(type.array.back());
        return true;
    }
    switch (type.basetype)
    {
    case spirv_cross::SPIRType::Struct:
    {
        // Members are not packed together: a float, a float3 and a column-major float4x4 take 1 +
        // 1 + 4 = 6 registers.
        int total = 0;
        for (std::uint32_t i = 0; i < type.member_types.size(); ++i)
        {
            int member = 0;
            const bool memberRowMajor = compiler.has_member_decoration(typeId, i, spv::DecorationRowMajor);
            if (!Registers(type.member_types[i], memberRowMajor, member, error))
            {
                return false;
            }
            total += member;
        }
        LayOutStd140(typeId, rowMajor);
        registers = total;
        return true;
    }
    case spirv_cross::SPIRType::Float:
        if (type.width != 32)
        {
            error = "only 32-bit float constants are supported";
            return false;
        }
        // A matrix of 4 columns with 3 components each takes 3 registers when row-major and 4
        // otherwise. A scalar or vector takes a whole register whatever its width.
        registers = type.columns > 1 ? static_cast<int>(rowMajor ? type.vecsize : type.columns) : 1;
        return true;
    default:
        error = "only float constants are supported";
        return false;
    }
}

// Nested dimensions multiply, so 2 arrays of 3 ints count 6. The vector width is not looked at.
int RegisterLayout::Elements(std::uint32_t typeId)
{
    const spirv_cross::SPIRType& type = compiler.get_type(typeId);
    if (type.array.empty())
    {
        return 1;
    }
    compiler.set_decoration(typeId, spv::DecorationArrayStride, 16);
    return Elements(type.parent_type) * static_cast<int>(type.array.back());
}

// The stride of a matrix is a decoration of the struct member, not of the matrix type, so array
// levels are peeled off to see whether a matrix lies beneath.
void RegisterLayout::SetMatrixStride(std::uint32_t structId, std::uint32_t member)
{
    const spirv_cross::SPIRType* type = &compiler.get_type(compiler.get_type(structId).member_types[member]);
    while (!type->array.empty())
    {
        type = &compiler.get_type(type->parent_type);
    }
    if (type->columns > 1)
    {
        compiler.set_member_decoration(structId, member, spv::DecorationMatrixStride, 16);
    }
}

bool RegisterLayout::HoldsStruct(std::uint32_t typeId)
{
    const spirv_cross::SPIRType* type = &compiler.get_type(typeId);
    while (!type->array.empty())
    {
        type = &compiler.get_type(type->parent_type);
    }
    return type->basetype == spirv_cross::SPIRType::Struct;
}

std::pair<std::uint32_t, std::uint32_t> RegisterLayout::LayOutStd140(std::uint32_t typeId, bool rowMajor)
{
    const spirv_cross::SPIRType& type = compiler.get_type(typeId);
    if (!type.array.empty())
    {
        // Even a 4-byte float takes a 16-byte slot in a std140 array, so three of them take 48
        // bytes.
        const std::uint32_t stride = RoundUp(LayOutStd140(type.parent_type, rowMajor).first, 16);
        compiler.set_decoration(typeId, spv::DecorationArrayStride, stride);
        return {stride * type.array.back(), 16};
    }
    if (type.basetype == spirv_cross::SPIRType::Struct)
    {
        // For a float, a float3 and a float the offsets are 0, 16 and 28: the float3 is aligned to
        // 16 but only 12 bytes long. The size is then 32.
        std::uint32_t offset = 0;
        for (std::uint32_t i = 0; i < type.member_types.size(); ++i)
        {
            const bool memberRowMajor = compiler.has_member_decoration(typeId, i, spv::DecorationRowMajor);
            const auto [size, alignment] = LayOutStd140(type.member_types[i], memberRowMajor);
            offset = RoundUp(offset, alignment);
            compiler.set_member_decoration(typeId, i, spv::DecorationOffset, offset);
            SetMatrixStride(typeId, i);
            offset += size;
        }
        return {RoundUp(offset, 16), 16};
    }
    if (type.columns > 1)
    {
        // A vec4-aligned vector a row (row-major) or a column.
        return {(rowMajor ? type.vecsize : type.columns) * 16, 16};
    }
    return {type.vecsize * 4, type.vecsize == 1 ? 4u : type.vecsize == 2 ? 8u : 16u};
}

// `next` is shared by the whole recursion, so each scalar, vector and matrix row or column takes
// the register after the one before it.
std::string RegisterLayout::Build(std::uint32_t typeId, bool rowMajor,
                                  const std::function<std::string(int)>& registers, int& next)
{
    const spirv_cross::SPIRType& type = compiler.get_type(typeId);
    std::string parts;
    if (!type.array.empty())
    {
        for (std::uint32_t k = 0; k < type.array.back(); ++k)
        {
            parts += (k == 0 ? "" : ", ") + Build(type.parent_type, rowMajor, registers, next);
        }
        // The last entry of `array` is the outermost dimension and the parent types hold the inner
        // ones, which is the order GLSL writes them in.
        std::string dimensions;
        const spirv_cross::SPIRType* element = &type;
        while (!element->array.empty())
        {
            dimensions += "[" + std::to_string(element->array.back()) + "]";
            element = &compiler.get_type(element->parent_type);
        }
        return compiler.TypeName(*element) + dimensions + "(" + parts + ")";
    }
    if (type.basetype == spirv_cross::SPIRType::Struct)
    {
        for (std::uint32_t i = 0; i < type.member_types.size(); ++i)
        {
            const bool memberRowMajor = compiler.has_member_decoration(typeId, i, spv::DecorationRowMajor);
            parts += (i == 0 ? "" : ", ") + Build(type.member_types[i], memberRowMajor, registers, next);
        }
        return compiler.TypeName(type) + "(" + parts + ")";
    }
    if (type.columns > 1)
    {
        // A register a column, or a row of a row-major matrix, which the rows-as-columns matrix transposes.
        const std::uint32_t count = rowMajor ? type.vecsize : type.columns;
        const std::uint32_t width = rowMajor ? type.columns : type.vecsize;
        for (std::uint32_t k = 0; k < count; ++k)
        {
            parts += (k == 0 ? "" : ", ") + registers(next++) + RegisterSwizzle(width);
        }
        if (!rowMajor)
        {
            return compiler.TypeName(type) + "(" + parts + ")";
        }
        // Three rows of four make a `mat3x4` with the rows as its columns, which `transpose` turns
        // into the `mat4x3` the program expects.
        return "transpose(mat" + std::to_string(count) + "x" + std::to_string(width) + "(" + parts + "))";
    }
    return registers(next++) + RegisterSwizzle(type.vecsize);
}

std::string RegisterLayout::ReadStruct(std::string& glsl, std::uint32_t typeId, int registers,
                                       const std::string& declaration, std::string& functions,
                                       std::string& error)
{
    const spirv_cross::SPIRType& type = compiler.get_type(typeId);
    std::uint32_t elementId = typeId;
    // Zero stands for a single struct from here on, so an array without a size must be refused.
    std::uint32_t count = 0;
    if (!type.array.empty())
    {
        elementId = type.parent_type;
        count = type.array.back();
        if (!compiler.get_type(elementId).array.empty() || count == 0)
        {
            error = "arrays of arrays of structs are not supported";
            return {};
        }
    }
    const std::size_t space = declaration.find(' ');
    const std::string name =
        declaration.substr(space + 1, declaration.find_first_of("[;", space) - space - 1);
    const int perElement = count == 0 ? registers : registers / static_cast<int>(count);
    const std::string array = "vrConstants.vrRegs_" + name;
    const std::string function = "vrStruct_" + name;
    int next = 0;
    // With 3 registers an element, register 1 of element i of `light` is
    // `vrConstants.vrRegs_light[i * 3 + 1]`. The `false` has no effect on matrices in the struct,
    // whose members bring their own majorness.
    const std::string value = Build(
        elementId, false,
        [&](int k)
        {
            return array + "[" + (count == 0 ? "" : "i * " + std::to_string(perElement) + " + ") +
                   std::to_string(k) + "]";
        },
        next);
    const std::string element = compiler.TypeName(compiler.get_type(elementId));
    functions +=
        element + " " + function + "(" + (count == 0 ? "" : "int i") + ") { return " + value + "; }\n";

    const std::string use = "vrConstants." + name;
    // The search resumes one character on, inside the new text, so that a use of the same constant
    // within an index is replaced too.
    for (std::size_t at = glsl.find(use); at != std::string::npos; at = glsl.find(use, at + 1))
    {
        const std::size_t after = at + use.size();
        // A longer name that merely starts with this one, such as `light2` for `light`, is another
        // constant.
        if (after < glsl.size() &&
            (std::isalnum(static_cast<unsigned char>(glsl[after])) != 0 || glsl[after] == '_'))
        {
            continue;
        }
        if (count == 0)
        {
            glsl.replace(at, use.size(), function + "()");
            continue;
        }
        if (after >= glsl.size() || glsl[after] != '[')
        {
            // The whole array, element by element.
            std::string elements;
            for (std::uint32_t k = 0; k < count; ++k)
            {
                elements += (k == 0 ? "" : ", ") + function + "(" + std::to_string(k) + ")";
            }
            glsl.replace(at, use.size(), element + "[" + std::to_string(count) + "](" + elements + ")");
            continue;
        }
        ReplaceIndexedUse(glsl, at, after, function);
    }
    return "vec4 vrRegs_" + name + "[" + std::to_string(registers) + "];";
}
