#include "engine/render/hlsl/HlslCompiler.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv-tools/libspirv.hpp>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define VR_SANITIZED 1
#endif
#endif
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/core/Lock.h"
#include "engine/render/hlsl/HlslPrelude.h"
#include "engine/render/hlsl/HlslRegisterLayout.h"
#include "engine/render/hlsl/HlslSource.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/ShaderLinkage.h"
#include "platform/gfx/Types.h"


HlslConstant HlslConstantElement(const HlslConstant& constant, std::int32_t element)
{
    HlslConstant result = constant;
    const std::int32_t elements = std::max(constant.elements, 1);
    const std::int32_t perElement = constant.registerCount / elements;
    result.elements = 1;
    result.registerCount = perElement;
    result.registerIndex = constant.registerIndex + element * perElement;
    return result;
}

namespace
{

// ---- Profiles
// --------------------------------------------------------------------------------------------------

struct Profile
{
    bool pixel = false;
    int major = 0;
    int minor = 0;
};

bool ParseProfile(const std::string& text, Profile& profile)
{
    if (text.size() < 6 || text[2] != '_' || text[4] != '_' ||
        !std::isdigit(static_cast<unsigned char>(text[3])))
    {
        return false;
    }
    const std::string prefix = text.substr(0, 2);
    if (prefix != "vs" && prefix != "ps")
    {
        return false;
    }
    profile.pixel = prefix == "ps";
    profile.major = text[3] - '0';
    profile.minor = std::isdigit(static_cast<unsigned char>(text[5])) ? text[5] - '0' : 0;
    return profile.major >= 1 && profile.major <= 3;
}

// Profiles with static flow control have integer and bool registers.
bool HasIntegerRegisters(const Profile& p)
{
    return p.pixel ? p.major >= 3 : p.major >= 2;
}

// The float4 registers and samplers a profile offers.
int FloatRegisterLimit(const Profile& p)
{
    if (!p.pixel)
    {
        return static_cast<int>(gfx::kVertexConstantRegisters);
    }
    return p.major == 1 ? 8 : p.major == 2 ? 32 : static_cast<int>(gfx::kPixelConstantRegisters);
}

int SamplerLimit(const Profile& p)
{
    if (!p.pixel)
    {
        return p.major >= 3 ? 4 : 0;
    }
    return p.major >= 2 ? 16 : p.minor >= 4 ? 6 : 4;
}

// ---- glslang
// -------------------------------------------------------------------------------------------------

void InitialiseGlslang()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

class Includer : public glslang::TShader::Includer
{
public:
    explicit Includer(HlslIncludeHandler* handler) : handler(handler) {}

    IncludeResult* includeLocal(const char* headerName, const char*, size_t) override
    {
        return Include(headerName);
    }
    IncludeResult* includeSystem(const char* headerName, const char*, size_t) override
    {
        return Include(headerName);
    }
    void releaseInclude(IncludeResult* result) override
    {
        if (result != nullptr)
        {
            --depth;
            delete static_cast<std::string*>(result->userData);
            delete result;
        }
    }

private:
    // A file that includes itself, or a few that include each other, would be read until memory runs out:
    // past these the include fails, and with it the compile.
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxIncludes = 256;

    IncludeResult* Include(const char* name)
    {
        if (depth >= kMaxDepth || includes >= kMaxIncludes)
        {
            return nullptr;
        }
        ++depth;
        ++includes;
        auto* contents = new std::string;
        if (handler == nullptr || !handler->Open(name, *contents))
        {
            contents->clear();
        }
        HideGlslVersionMacro(*contents);
        // The contents start on a line of their own, whatever the file's last line lacked.
        contents->push_back('\n');
        return new IncludeResult(name, contents->data(), contents->size(), contents);
    }

    HlslIncludeHandler* handler;
    int depth = 0;
    int includes = 0;
};

// What the source itself says about registers: explicit register(cN) of global constants and register(sN)
// of samplers, and the samplers in declaration order.
struct SourceRegisters
{
    std::map<std::string, int> constantRegister;
    // register(iN) and register(bN), which the front end does not keep: from the source rewrite.
    std::map<std::string, int> integerRegister;
    std::map<std::string, int> boolRegister;
    std::map<std::string, int> samplerRegister;
    std::vector<std::string> samplerOrder;
};

SourceRegisters ReadSourceRegisters(glslang::TIntermediate* intermediate)
{
    SourceRegisters registers;
    glslang::TIntermAggregate* linker = intermediate != nullptr ? intermediate->findLinkerObjects() : nullptr;
    if (linker == nullptr)
    {
        return registers;
    }
    for (TIntermNode* node : linker->getSequence())
    {
        glslang::TIntermSymbol* symbol = node->getAsSymbolNode();
        if (symbol == nullptr)
        {
            continue;
        }
        const glslang::TType& type = symbol->getType();
        if (type.getBasicType() == glslang::EbtSampler)
        {
            const std::string name = symbol->getName().c_str();
            registers.samplerOrder.push_back(name);
            if (type.getQualifier().hasBinding())
            {
                registers.samplerRegister[name] = static_cast<int>(type.getQualifier().layoutBinding);
            }
        }
        else if (type.getBasicType() == glslang::EbtBlock && type.getTypeName() == "$Global")
        {
            for (const glslang::TTypeLoc& member : *type.getStruct())
            {
                if (member.type->getQualifier().hasOffset())
                {
                    registers.constantRegister[member.type->getFieldName().c_str()] =
                        member.type->getQualifier().layoutOffset / 16;
                }
            }
        }
    }
    return registers;
}

// ---- Semantics
// ---------------------------------------------------------------------------------------------

struct Semantic
{
    std::string name;
    int index = 0;
    // `TEXCOORD0_centroid`: interpolated at a point inside the primitive's covered samples.
    bool centroid = false;
};

Semantic ParseSemantic(std::string text)
{
    Semantic semantic;
    for (char& c : text)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string centroid = "_CENTROID";
    if (text.size() > centroid.size() && text.compare(text.size() - centroid.size(), centroid.size(), centroid) == 0)
    {
        text.resize(text.size() - centroid.size());
        semantic.centroid = true;
    }
    std::size_t digits = text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(text[digits - 1])))
    {
        --digits;
    }
    semantic.name = text.substr(0, digits);
    semantic.index = digits < text.size() ? std::atoi(text.c_str() + digits) : 0;
    // The system-value names the original compiler takes for its own.
    if (semantic.name == "SV_POSITION")
    {
        semantic.name = "POSITION";
    }
    else if (semantic.name == "SV_TARGET")
    {
        semantic.name = "COLOR";
    }
    else if (semantic.name == "SV_DEPTH")
    {
        semantic.name = "DEPTH";
    }
    return semantic;
}

// The usage of a vertex input's semantic; -1 for one a vertex element cannot have.
int VertexInputUsage(const Semantic& s)
{
    static const std::map<std::string, int> kUsage = {
        {"POSITION", gfx::UsagePosition},
        {"BLENDWEIGHT", gfx::UsageBlendWeight},
        {"BLENDINDICES", gfx::UsageBlendIndices},
        {"NORMAL", gfx::UsageNormal},
        {"PSIZE", gfx::UsagePSize},
        {"TEXCOORD", gfx::UsageTexCoord},
        {"TANGENT", gfx::UsageTangent},
        {"BINORMAL", gfx::UsageBinormal},
        {"POSITIONT", gfx::UsagePositionT},
        {"COLOR", gfx::UsageColor},
    };
    const auto found = kUsage.find(s.name);
    return found == kUsage.end() || s.index < 0 || s.index > 15 ? -1 : found->second;
}

int VaryingLocationOf(const Semantic& s)
{
    if (s.name == "COLOR")
    {
        return gfx::VaryingLocation(gfx::VaryingColor, s.index);
    }
    if (s.name == "TEXCOORD")
    {
        return gfx::VaryingLocation(gfx::VaryingTexCoord, s.index);
    }
    if (s.name == "FOG")
    {
        return gfx::VaryingLocation(gfx::VaryingFog, s.index);
    }
    return -1;
}

// A value passed between the stages; a matrix or an array takes a linkage slot per column or element, at
// consecutive semantic indices.
struct InterfaceVariable
{
    std::string name;
    std::vector<int> locations;
    // An array, even of one element, is read and written by element.
    bool array = false;
    bool centroid = false;
};

// Inputs of the pixel stage that the rasteriser gives: the pixel's position and the primitive's facing.
struct SystemInput
{
    std::string name;
    bool face = false;
};

// Replaces the declaration line of `name` ("layout(location = N) in vec2 name;", also "mat3 name;" and
// "vec4 name[3];") by a plain global of the same type, zero until the linkage copies are made; returns the
// component count of one slot, 0 when the line is not there or the type is not a vector, a matrix or an array
// of vectors.
int DemoteToGlobal(std::string& glsl, const std::string& name)
{
    const std::string head = " " + name;
    for (std::size_t at = glsl.find(head); at != std::string::npos; at = glsl.find(head, at + 1))
    {
        const char after = at + head.size() < glsl.size() ? glsl[at + head.size()] : '\0';
        if (after != ';' && after != '[')
        {
            continue;
        }
        const std::size_t lineStart = glsl.rfind('\n', at) + 1;
        const std::string line = glsl.substr(lineStart, at - lineStart);
        const std::size_t typeAt = line.rfind(' ');
        if (line.rfind("layout(", 0) != 0 || typeAt == std::string::npos)
        {
            continue;
        }
        const std::string type = line.substr(typeAt + 1);
        int components = type == "float" ? 1 : 0;
        if (type.rfind("vec", 0) == 0 && type.size() == 4)
        {
            components = type[3] - '0';
        }
        else if (type.rfind("mat", 0) == 0)
        {
            // matC or matCxR: a slot per column of R components.
            components = type.size() > 5 ? type[5] - '0' : type[3] - '0';
        }
        if (components < 1 || components > 4)
        {
            return 0;
        }
        const std::size_t end = glsl.find(';', at);
        const std::string dims = glsl.substr(at + head.size(), end - at - head.size());
        std::string zero = type + "(0.0)";
        if (!dims.empty())
        {
            const int count = std::atoi(dims.c_str() + 1);
            std::string elements;
            for (int k = 0; k < count; ++k)
            {
                elements += (k == 0 ? "" : ", ") + zero;
            }
            zero = type + dims + "(" + elements + ")";
        }
        glsl.insert(end, " = " + zero);
        glsl.replace(lineStart, at - lineStart, type);
        return components;
    }
    return 0;
}

const char* Swizzle(int components)
{
    return components == 1 ? ".x" : components == 2 ? ".xy" : components == 3 ? ".xyz" : "";
}

class Translator
{
public:
    Translator(const Profile& profile, const SourceRegisters& registers, std::vector<std::uint32_t> spirv)
        : profile(profile), registers(registers), compiler(std::move(spirv))
    {
    }

    bool Translate(HlslProgram& program, std::string& error)
    {
        program.pixel = profile.pixel;
        program.constants.clear();
        const spirv_cross::ShaderResources resources =
            compiler.get_shader_resources(compiler.get_active_interface_variables());
        if (!resources.separate_images.empty() || !resources.separate_samplers.empty() ||
            !resources.storage_buffers.empty() || !resources.storage_images.empty())
        {
            error = "only sampler1D, sampler2D, sampler3D and samplerCUBE objects are supported";
            return false;
        }
        if (!LayOutConstants(resources, program, error) || !BindSamplers(resources, program, error) ||
            !MapInterface(resources, error))
        {
            return false;
        }
        spirv_cross::CompilerGLSL::Options options;
        options.version = 450;
        options.es = false;
        options.vulkan_semantics = false;
        // The workaround cannot load arrays of row-major matrices (skinning palettes).
        options.enable_row_major_load_workaround = false;
        // Lanes the program never writes (an output's .w, a variable filled on some paths) read as 0 on every
        // run, where the driver could give anything.
        options.force_zero_initialized_variables = true;
        compiler.set_common_options(options);
        std::string glsl = compiler.compile();
        return PlaceBlockMembers(glsl, error) && Finish(glsl, program, error);
    }

private:
    // The register set a constant's type goes to: floats to the float registers; ints to the integer
    // registers and bools (unsigned in the front end's blocks) to the bool registers, one register an
    // element. -1 for a type the registers cannot hold.
    int RegisterSetOf(std::uint32_t typeId)
    {
        const spirv_cross::SPIRType* type = &compiler.get_type(typeId);
        while (!type->array.empty())
        {
            type = &compiler.get_type(type->parent_type);
        }
        switch (type->basetype)
        {
        case spirv_cross::SPIRType::Struct:
            // A struct of floats takes float registers, a member on a register of its own.
            for (const std::uint32_t member : type->member_types)
            {
                if (RegisterSetOf(member) != HlslRegisterFloat4)
                {
                    return -1;
                }
            }
            return HlslRegisterFloat4;
        case spirv_cross::SPIRType::Float:
            return HlslRegisterFloat4;
        case spirv_cross::SPIRType::Int:
            return type->columns == 1 ? HlslRegisterInt4 : -1;
        case spirv_cross::SPIRType::UInt:
            return type->columns == 1 && type->vecsize == 1 ? HlslRegisterBool : -1;
        default:
            return -1;
        }
    }

    bool LayOutConstants(const spirv_cross::ShaderResources& resources, HlslProgram& program,
                         std::string& error)
    {
        for (const spirv_cross::Resource& block : resources.uniform_buffers)
        {
            if (compiler.get_name(block.base_type_id) != "$Global")
            {
                error = "constant buffers are not supported";
                return false;
            }
            const std::uint32_t typeId = block.base_type_id;
            const spirv_cross::SPIRType& type = compiler.get_type(typeId);
            RegisterLayout layout(compiler);
            struct Member
            {
                int set = HlslRegisterFloat4;
                int count = 0;
                int first = -1;
                // The full register count of a matrix that got fewer registers; 0 otherwise.
                int trimmed = 0;
                int type = HlslFloat;
                // An integer or bool constant in float registers.
                bool inFloats = false;
                // A constant the program does not read, which takes no registers.
                bool unread = false;
            };
            std::vector<Member> members(type.member_types.size());
            std::set<std::uint32_t> read;
            for (const spirv_cross::BufferRange& range : compiler.get_active_buffer_ranges(block.id))
            {
                read.insert(range.index);
            }
            std::map<int, std::vector<bool>> used = {
                {HlslRegisterFloat4, std::vector<bool>(static_cast<std::size_t>(FloatRegisterLimit(profile)))},
                {HlslRegisterInt4, std::vector<bool>(gfx::kIntegerConstantRegisters)},
                {HlslRegisterBool, std::vector<bool>(gfx::kBoolConstantRegisters)}};
            const auto take = [&](const Member& m, int first)
            {
                std::vector<bool>& registersOfSet = used[m.set];
                if (first < 0 || first + m.count > static_cast<int>(registersOfSet.size()))
                {
                    return false;
                }
                for (int r = first; r < first + m.count; ++r)
                {
                    if (registersOfSet[static_cast<std::size_t>(r)])
                    {
                        return false;
                    }
                }
                std::fill_n(registersOfSet.begin() + first, m.count, true);
                return true;
            };
            // Sizes first, then the explicit registers, then the others in declaration order, each in the
            // first free run of its set.
            std::vector<std::pair<int, std::uint32_t>> explicitOrder;
            for (std::uint32_t i = 0; i < members.size(); ++i)
            {
                const std::string name = compiler.get_member_name(typeId, i);
                Member& m = members[i];
                if (read.count(i) == 0)
                {
                    m.unread = true;
                    continue;
                }
                m.set = RegisterSetOf(type.member_types[i]);
                if (m.set < 0)
                {
                    error = name + ": only float, int and bool constants and structs of floats are supported";
                    return false;
                }
                m.type = m.set == HlslRegisterFloat4 ? HlslFloat : m.set == HlslRegisterInt4 ? HlslInt : HlslBool;
                if (m.set != HlslRegisterFloat4 && !HasIntegerRegisters(profile))
                {
                    // The profile has no integer or bool registers: such a constant is held in float
                    // registers, one an element, and read back as its type.
                    m.set = HlslRegisterFloat4;
                    m.inFloats = true;
                    m.count = layout.Elements(type.member_types[i]);
                    const auto explicitRegister = registers.constantRegister.find(name);
                    if (explicitRegister != registers.constantRegister.end())
                    {
                        explicitOrder.emplace_back(explicitRegister->second, i);
                    }
                    continue;
                }
                if (m.set == HlslRegisterFloat4)
                {
                    const bool rowMajor = compiler.has_member_decoration(typeId, i, spv::DecorationRowMajor);
                    if (!layout.Registers(type.member_types[i], rowMajor, m.count, error))
                    {
                        error = name + ": " + error;
                        return false;
                    }
                    const auto explicitRegister = registers.constantRegister.find(name);
                    if (explicitRegister != registers.constantRegister.end())
                    {
                        explicitOrder.emplace_back(explicitRegister->second, i);
                    }
                }
                else
                {
                    m.count = layout.Elements(type.member_types[i]);
                    const std::map<std::string, int>& explicitOnes =
                        m.set == HlslRegisterInt4 ? registers.integerRegister : registers.boolRegister;
                    const auto found = explicitOnes.find(name);
                    if (found != explicitOnes.end())
                    {
                        if (!take(m, found->second))
                        {
                            error = name + ": register " + (m.set == HlslRegisterInt4 ? "i" : "b") +
                                    std::to_string(found->second) + " is taken or beyond what the profile offers";
                            return false;
                        }
                        m.first = found->second;
                    }
                }
            }
            // A matrix whose register run reaches the next explicit register ends before it, as the original
            // compiler gives a matrix only the registers the program reads.
            std::sort(explicitOrder.begin(), explicitOrder.end());
            for (std::size_t k = 0; k < explicitOrder.size(); ++k)
            {
                Member& m = members[explicitOrder[k].second];
                const int first = explicitOrder[k].first;
                const spirv_cross::SPIRType& memberType = compiler.get_type(type.member_types[explicitOrder[k].second]);
                if (k + 1 < explicitOrder.size() && first + m.count > explicitOrder[k + 1].first &&
                    explicitOrder[k + 1].first > first && memberType.array.empty() && memberType.columns > 1)
                {
                    m.trimmed = m.count;
                    m.count = explicitOrder[k + 1].first - first;
                }
                if (!take(m, first))
                {
                    error = compiler.get_member_name(typeId, explicitOrder[k].second) + ": register c" +
                            std::to_string(first) + " is taken or beyond what the profile offers";
                    return false;
                }
                m.first = first;
            }
            for (std::uint32_t i = 0; i < members.size(); ++i)
            {
                Member& m = members[i];
                if (m.unread)
                {
                    continue;
                }
                const int size = static_cast<int>(used[m.set].size());
                for (int first = 0; m.first < 0 && first + m.count <= size; ++first)
                {
                    m.first = take(m, first) ? first : -1;
                }
                if (m.first < 0)
                {
                    const char* kind = m.set == HlslRegisterFloat4 ? "float" : m.set == HlslRegisterInt4 ? "integer" : "bool";
                    error = compiler.get_member_name(typeId, i) + ": the profile has no " + std::to_string(m.count) +
                            " free " + kind + " registers for it";
                    return false;
                }
            }
            // Block members must ascend for the translation; the real offsets replace these in the text.
            int running = 0;
            blockOffsets.clear();
            trimmedRegisters.clear();
            heldInFloats.clear();
            structMembers.clear();
            for (std::uint32_t i = 0; i < members.size(); ++i)
            {
                const Member& m = members[i];
                if (m.unread)
                {
                    // Left out of the translated block; it only needs a layout the translation takes.
                    blockOffsets.push_back(-1);
                    trimmedRegisters.push_back(0);
                    heldInFloats.push_back(false);
                    structMembers.emplace_back(0u, 0);
                    compiler.set_member_decoration(typeId, i, spv::DecorationOffset,
                                                   static_cast<std::uint32_t>(running));
                    layout.SetMatrixStride(typeId, i);
                    const bool rowMajor = compiler.has_member_decoration(typeId, i, spv::DecorationRowMajor);
                    running +=
                        static_cast<int>(layout.LayOutStd140(type.member_types[i], rowMajor).first + 15) /
                        16 * 16;
                    continue;
                }
                const std::uint32_t first = static_cast<std::uint32_t>(m.first);
                const std::uint32_t slot = m.set == HlslRegisterFloat4 ? first
                                           : m.set == HlslRegisterInt4 ? gfx::IntegerRegisterSlot(profile.pixel, first)
                                                                       : gfx::BoolRegisterSlot(profile.pixel, first);
                blockOffsets.push_back(static_cast<int>(slot) * 16);
                trimmedRegisters.push_back(m.trimmed != 0 ? m.count : 0);
                heldInFloats.push_back(m.inFloats);
                structMembers.emplace_back(
                    layout.HoldsStruct(type.member_types[i]) ? std::uint32_t(type.member_types[i]) : 0u,
                    m.count);
                compiler.set_member_decoration(typeId, i, spv::DecorationOffset, static_cast<std::uint32_t>(running));
                layout.SetMatrixStride(typeId, i);
                running += std::max(m.trimmed != 0 ? m.trimmed : m.count, 1) * 16;

                const spirv_cross::SPIRType& memberType = compiler.get_type(type.member_types[i]);
                HlslConstant constant;
                constant.name = compiler.get_member_name(typeId, i);
                constant.registerSet = m.set;
                constant.registerIndex = m.first;
                constant.registerCount = m.count;
                constant.elements =
                    memberType.array.empty() ? 1 : static_cast<std::int32_t>(memberType.array.back());
                constant.type = m.type;
                program.constants.push_back(constant);
            }
            compiler.set_name(typeId, profile.pixel ? "gfxPixelConstants" : "gfxVertexConstants");
            compiler.set_name(block.id, "vrConstants");
            compiler.set_decoration(block.id, spv::DecorationDescriptorSet, 0);
            compiler.set_decoration(block.id, spv::DecorationBinding, profile.pixel ? 1 : 0);
        }
        return true;
    }

    // Gives the members of the register block their registers' offsets, in ascending order.
    bool PlaceBlockMembers(std::string& glsl, std::string& error)
    {
        const std::string opening = std::string("uniform ") + (profile.pixel ? "gfxPixelConstants" : "gfxVertexConstants") + "\n{\n";
        const std::size_t begin = glsl.find(opening);
        if (begin == std::string::npos)
        {
            return true;
        }
        const std::size_t first = begin + opening.size();
        const std::size_t last = glsl.find("\n} vrConstants;", first);
        std::vector<std::pair<int, std::string>> lines;
        std::size_t member = 0;
        std::string trimmed;
        std::istringstream body(glsl.substr(first, last == std::string::npos ? 0 : last - first));
        std::string line;
        while (std::getline(body, line))
        {
            std::string declaration = line.substr(line.find_first_not_of(' '));
            std::string qualifiers;
            if (declaration.rfind("layout(", 0) == 0)
            {
                const std::size_t close = declaration.find(')');
                std::istringstream list(declaration.substr(7, close - 7));
                std::string item;
                while (std::getline(list, item, ','))
                {
                    item.erase(0, item.find_first_not_of(' '));
                    if (item.rfind("offset", 0) != 0)
                    {
                        qualifiers += item + ", ";
                    }
                }
                declaration = declaration.substr(close + 2);
            }
            if (member >= blockOffsets.size())
            {
                error = "the translated constant block does not match its members";
                return false;
            }
            const std::size_t index = member++;
            const int offset = blockOffsets[index];
            if (offset < 0)
            {
                continue;
            }
            if (trimmedRegisters[index] != 0)
            {
                declaration = TrimMatrix(glsl, qualifiers, declaration, trimmedRegisters[index], trimmed);
                qualifiers.clear();
            }
            else if (heldInFloats[index])
            {
                declaration = ReadFromFloats(glsl, declaration, trimmed);
            }
            else if (structMembers[index].first != 0)
            {
                RegisterLayout layout(compiler);
                declaration = layout.ReadStruct(glsl, structMembers[index].first, structMembers[index].second,
                                                declaration, trimmed, error);
                if (declaration.empty())
                {
                    return false;
                }
                qualifiers.clear();
            }
            lines.emplace_back(offset, "    layout(" + qualifiers + "offset = " + std::to_string(offset) + ") " + declaration);
        }
        if (member != blockOffsets.size())
        {
            error = "the translated constant block does not match its members";
            return false;
        }
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string placed;
        for (const auto& l : lines)
        {
            placed += l.second + "\n";
        }
        placed.pop_back();
        glsl.replace(first, last - first, placed);
        if (!trimmed.empty())
        {
            const std::string end = "} vrConstants;\n";
            glsl.insert(glsl.find(end, first) + end.size(), trimmed);
        }
        return true;
    }

    // An integer or bool member declared as `type name;` or `type name[n];` held in float registers: the
    // member becomes float registers, a function named after it reads them as the type, and the program's
    // reads go through it. Returns the new declaration.
    static std::string ReadFromFloats(std::string& glsl, const std::string& declaration, std::string& functions)
    {
        const std::size_t space = declaration.find(' ');
        const std::string typeName = declaration.substr(0, space);
        const std::size_t bracket = declaration.find('[', space);
        const std::size_t end = std::min(bracket, declaration.find(';', space));
        const std::string name = declaration.substr(space + 1, end - space - 1);
        const std::string dims = bracket == std::string::npos ? "" : declaration.substr(bracket, declaration.find(';') - bracket);
        const char last = typeName.back();
        const int components = std::isdigit(static_cast<unsigned char>(last)) != 0 ? last - '0' : 1;
        const std::string registers = "vrConstants.vrFloats_" + name + (dims.empty() ? "" : "[i]");
        const std::string value = registers + std::string(".xyzw").substr(0, static_cast<std::size_t>(components) + 1);
        const bool isBool = typeName.front() == 'u' || typeName.front() == 'b';
        const std::string read = isBool ? typeName + "(notEqual(" + value + ", " + (components == 1 ? "0.0" : "vec" + std::to_string(components) + "(0.0)") + "))"
                                        : typeName + "(" + value + ")";
        functions += typeName + " vrRead_" + name + "(" + (dims.empty() ? "" : "int i") + ") { return " +
                     (isBool && components == 1 ? typeName + "(" + value + " != 0.0)" : read) + "; }\n";
        const std::string use = "vrConstants." + name;
        for (std::size_t at = glsl.find(use); at != std::string::npos; at = glsl.find(use, at + 1))
        {
            const std::size_t after = at + use.size();
            if (after < glsl.size() && (std::isalnum(static_cast<unsigned char>(glsl[after])) != 0 || glsl[after] == '_'))
            {
                continue;
            }
            if (dims.empty() || after >= glsl.size() || glsl[after] != '[')
            {
                glsl.replace(at, use.size(), "vrRead_" + name + "()");
                continue;
            }
            ReplaceIndexedUse(glsl, at, after, "vrRead_" + name);
        }
        return "vec4 vrFloats_" + name + dims + ";";
    }

    // A matrix member declared as `type name;` that keeps only `kept` registers becomes an array of those
    // registers; a function named after it builds the matrix with the rest zero, and the program's reads go
    // through it. Returns the new declaration.
    static std::string TrimMatrix(std::string& glsl, const std::string& qualifiers, const std::string& declaration,
                                  int kept, std::string& functions)
    {
        const std::size_t space = declaration.find(' ');
        const std::string typeName = declaration.substr(0, space);
        const std::string name = declaration.substr(space + 1, declaration.find(';') - space - 1);
        // matC or matCxR: C columns of R components.
        const int columns = typeName.size() > 3 ? typeName[3] - '0' : 4;
        const int rows = typeName.size() > 5 ? typeName[5] - '0' : columns;
        const bool rowMajor = qualifiers.find("row_major") != std::string::npos;
        const int registers = rowMajor ? rows : columns;
        const int width = rowMajor ? columns : rows;
        const std::string vector = "vec" + std::to_string(width);
        const std::string swizzle = std::string(".xyzw").substr(0, static_cast<std::size_t>(width) + 1);
        std::string parts;
        for (int r = 0; r < registers; ++r)
        {
            parts += (r == 0 ? "" : ", ") + (r < kept ? "vrConstants.vrTrim_" + name + "[" + std::to_string(r) + "]" +
                                                            (width == 4 ? "" : swizzle)
                                                      : vector + "(0.0)");
        }
        const std::string built = rowMajor ? "transpose(mat" + std::to_string(rows) + "x" + std::to_string(columns) +
                                                 "(" + parts + "))"
                                           : typeName + "(" + parts + ")";
        functions += typeName + " vrTrimmed_" + name + "() { return " + built + "; }\n";
        const std::string use = "vrConstants." + name;
        for (std::size_t at = glsl.find(use); at != std::string::npos; at = glsl.find(use, at + 1))
        {
            const std::size_t after = at + use.size();
            if (after < glsl.size() && (std::isalnum(static_cast<unsigned char>(glsl[after])) != 0 || glsl[after] == '_'))
            {
                continue;
            }
            glsl.replace(at, use.size(), "vrTrimmed_" + name + "()");
        }
        return "vec4 vrTrim_" + name + "[" + std::to_string(kept) + "];";
    }

    bool BindSamplers(const spirv_cross::ShaderResources& resources, HlslProgram& program, std::string& error)
    {
        // Declaration order first, then explicit registers, then the free registers in that order.
        std::vector<const spirv_cross::Resource*> samplers;
        for (const std::string& name : registers.samplerOrder)
        {
            for (const spirv_cross::Resource& r : resources.sampled_images)
            {
                if (compiler.get_name(r.id) == name)
                {
                    samplers.push_back(&r);
                }
            }
        }
        for (const spirv_cross::Resource& r : resources.sampled_images)
        {
            if (std::find(samplers.begin(), samplers.end(), &r) == samplers.end())
            {
                samplers.push_back(&r);
            }
        }
        std::set<int> used;
        std::vector<int> unit(samplers.size(), -1);
        for (std::size_t i = 0; i < samplers.size(); ++i)
        {
            const auto found = registers.samplerRegister.find(compiler.get_name(samplers[i]->id));
            if (found != registers.samplerRegister.end())
            {
                unit[i] = found->second;
                used.insert(unit[i]);
            }
        }
        const int limit = SamplerLimit(profile);
        for (std::size_t i = 0; i < samplers.size(); ++i)
        {
            const spirv_cross::SPIRType& type = compiler.get_type(samplers[i]->type_id);
            if (!type.array.empty())
            {
                error = compiler.get_name(samplers[i]->id) + ": sampler arrays are not supported";
                return false;
            }
            if (unit[i] < 0)
            {
                int free = 0;
                while (used.count(free) != 0)
                {
                    ++free;
                }
                unit[i] = free;
                used.insert(free);
            }
            if (unit[i] >= limit)
            {
                error = compiler.get_name(samplers[i]->id) + ": sampler register s" +
                        std::to_string(unit[i]) + " is beyond what the profile offers";
                return false;
            }
            compiler.set_decoration(samplers[i]->id, spv::DecorationDescriptorSet, 0);
            // Vertex samplers use the device's units after the 16 pixel ones.
            compiler.set_decoration(samplers[i]->id, spv::DecorationBinding,
                                    static_cast<std::uint32_t>(profile.pixel ? unit[i] : 16 + unit[i]));

            HlslConstant constant;
            constant.name = compiler.get_name(samplers[i]->id);
            constant.registerSet = HlslRegisterSampler;
            constant.registerIndex = unit[i];
            constant.registerCount = 1;
            switch (type.image.dim)
            {
            case spv::Dim1D:
                constant.type = HlslSampler1D;
                break;
            case spv::Dim3D:
                constant.type = HlslSampler3D;
                break;
            case spv::DimCube:
                constant.type = HlslSamplerCube;
                break;
            default:
                constant.type = HlslSampler2D;
                break;
            }
            program.constants.push_back(constant);
        }
        return true;
    }

    bool MapInterface(const spirv_cross::ShaderResources& resources, std::string& error)
    {
        // Vertex inputs of a semantic without a fixed location (POSITION1, NORMAL1, ...) take the locations
        // the others leave free; the device finds them by name (platform/gfx/Types.h).
        std::vector<std::pair<std::uint32_t, Semantic>> unfixed;
        std::uint32_t taken = 0;
        for (const spirv_cross::Resource& input : resources.stage_inputs)
        {
            const Semantic s =
                ParseSemantic(compiler.get_decoration_string(input.id, spv::DecorationHlslSemanticGOOGLE));
            if (s.name.empty())
            {
                error = std::string(profile.pixel ? "pixel" : "vertex") + " input " +
                        compiler.get_name(input.id) + " has no semantic";
                return false;
            }
            if (!profile.pixel)
            {
                const int usage = VertexInputUsage(s);
                if (usage < 0)
                {
                    error = "vertex input semantic " + s.name + std::to_string(s.index) + " is not supported";
                    return false;
                }
                compiler.set_name(input.id, "vrAttribute_" + s.name + std::to_string(s.index));
                const int location = gfx::AttributeLocation(usage, s.index);
                if (location < 0)
                {
                    unfixed.emplace_back(input.id, s);
                    continue;
                }
                taken |= 1u << location;
                compiler.set_decoration(input.id, spv::DecorationLocation,
                                        static_cast<std::uint32_t>(location));
                continue;
            }
            if (s.name == "VPOS" || s.name == "VFACE" || s.name == "POSITION")
            {
                // ps_3_0's position and face registers; POSITION names the position there.
                if (profile.major < 3 || s.index != 0 || !compiler.get_type(input.type_id).array.empty())
                {
                    error = "pixel input semantic " + s.name + std::to_string(s.index) + " needs ps_3_0 and one value";
                    return false;
                }
                const bool face = s.name == "VFACE";
                const std::string name = face ? "vrIn_VFACE" : "vrIn_VPOS";
                compiler.set_name(input.id, name + std::to_string(systemInputs.size()));
                compiler.set_decoration(input.id, spv::DecorationLocation,
                                        static_cast<std::uint32_t>(40 + systemInputs.size()));
                systemInputs.push_back({name + std::to_string(systemInputs.size()), face});
                continue;
            }
            if (!BindVarying(input, s, "vrIn_", "pixel input", error))
            {
                return false;
            }
        }
        for (const auto& [id, s] : unfixed)
        {
            std::uint32_t location = 0;
            while (location < gfx::kVertexInputs && (taken & (1u << location)) != 0)
            {
                ++location;
            }
            if (location == gfx::kVertexInputs)
            {
                error = "vertex input semantic " + s.name + std::to_string(s.index) + ": more than " +
                        std::to_string(gfx::kVertexInputs) + " vertex inputs";
                return false;
            }
            taken |= 1u << location;
            compiler.set_decoration(id, spv::DecorationLocation, location);
        }
        for (const spirv_cross::Resource& output : resources.stage_outputs)
        {
            const Semantic s =
                ParseSemantic(compiler.get_decoration_string(output.id, spv::DecorationHlslSemanticGOOGLE));
            if (s.name.empty())
            {
                const std::string name = compiler.get_name(output.id);
                error = (name.empty() || name[0] == '@'
                             ? std::string("the entry point's return value")
                             : std::string(profile.pixel ? "pixel" : "vertex") + " output " + name) +
                        " has no semantic";
                return false;
            }
            if (profile.pixel)
            {
                if (s.name == "COLOR" && s.index < 4)
                {
                    compiler.set_name(output.id, "gfxColor" + std::to_string(s.index));
                    compiler.set_decoration(output.id, spv::DecorationLocation,
                                            static_cast<std::uint32_t>(s.index));
                }
                else if (s.name == "DEPTH" && s.index == 0)
                {
                    MakeBuiltIn(output.id, spv::BuiltInFragDepth);
                }
                else
                {
                    error = "pixel output semantic " + s.name + std::to_string(s.index) + " is not supported";
                    return false;
                }
                continue;
            }
            if (s.name == "POSITION" && s.index == 0)
            {
                MakeBuiltIn(output.id, spv::BuiltInPosition);
                continue;
            }
            if (s.name == "PSIZE" && s.index == 0)
            {
                MakeBuiltIn(output.id, spv::BuiltInPointSize);
                continue;
            }
            if (!BindVarying(output, s, "vrOut_", "vertex output", error))
            {
                return false;
            }
        }
        return true;
    }

    // Names a varying after its linkage slot and places it there; false for a semantic the linkage lacks.
    bool BindVarying(const spirv_cross::Resource& variable, Semantic s, const char* prefix, const char* what,
                     std::string& error)
    {
        const std::uint32_t id = variable.id;
        // The front end splits an array in a struct into variables of one semantic: they take the next
        // indices in turn.
        s.index += semanticUses[s.name + std::to_string(s.index)]++;
        const spirv_cross::SPIRType& type = compiler.get_type(variable.type_id);
        const int slots = !type.array.empty() ? static_cast<int>(type.array.back())
                                              : static_cast<int>(std::max(type.columns, 1u));
        InterfaceVariable v;
        v.array = !type.array.empty();
        v.centroid = s.centroid || compiler.has_decoration(id, spv::DecorationCentroid);
        for (int k = 0; k < slots; ++k)
        {
            const int location = VaryingLocationOf({s.name, s.index + k});
            if (location < 0)
            {
                error = std::string(what) + " semantic " + s.name + std::to_string(s.index + k) + " is not supported";
                return false;
            }
            v.locations.push_back(location);
        }
        v.name = prefix + std::string(gfx::VaryingName(v.locations[0]) + 4);
        compiler.set_name(id, v.name);
        compiler.set_decoration(id, spv::DecorationLocation, static_cast<std::uint32_t>(20 + v.locations[0]));
        varyings.push_back(v);
        return true;
    }

    void MakeBuiltIn(std::uint32_t id, spv::BuiltIn builtIn)
    {
        compiler.unset_decoration(id, spv::DecorationLocation);
        compiler.set_decoration(id, spv::DecorationBuiltIn, static_cast<std::uint32_t>(builtIn));
    }

    // The stage's own main becomes vrMain; a new main moves the values between the vec4 varyings of the
    // linkage and the program's own typed variables.
    bool Finish(std::string& glsl, HlslProgram& program, std::string& error)
    {
        const std::size_t mainAt = glsl.find("\nvoid main()\n");
        if (mainAt == std::string::npos)
        {
            error = "no main function in the translated program";
            return false;
        }
        glsl.replace(mainAt, 12, "\nvoid vrMain()");
        std::string declarations;
        std::string before;
        std::string after;
        bool written[gfx::kVaryingCount] = {};
        for (const InterfaceVariable& v : varyings)
        {
            const int components = DemoteToGlobal(glsl, v.name);
            if (components == 0)
            {
                error = v.name + ": unsupported varying type";
                return false;
            }
            for (std::size_t k = 0; k < v.locations.size(); ++k)
            {
                const int location = v.locations[k];
                const std::string linked = gfx::VaryingName(location);
                const std::string value =
                    v.locations.size() == 1 && !v.array ? v.name : v.name + "[" + std::to_string(k) + "]";
                if (profile.pixel)
                {
                    before += "    " + value + " = " + linked + Swizzle(components) + ";\n";
                    declarations += "layout(location = " + std::to_string(location) + ") " +
                                    (v.centroid ? "centroid " : "") + "in vec4 " + linked + ";\n";
                }
                else
                {
                    const std::string widened = gfx::WidenToVec4(value, components);
                    // Colours leave the vertex stage saturated, as the original device's colour outputs do.
                    after += "    " + linked + " = " +
                             (location < 2 ? "clamp(" + widened + ", 0.0, 1.0)" : widened) + ";\n";
                    written[location] = true;
                }
            }
        }
        for (const SystemInput& input : systemInputs)
        {
            const int components = DemoteToGlobal(glsl, input.name);
            if (components == 0)
            {
                error = input.name + ": unsupported input type";
                return false;
            }
            // The position register holds the pixel's whole coordinates from the top-left corner, which is
            // where the device keeps row 0; only the sign of the face register means anything: positive on the
            // front (clockwise) side.
            const std::string value = input.face ? "(gl_FrontFacing ? 1.0 : -1.0)" : "(gl_FragCoord.xy - 0.5)";
            const std::string widened = components == 1 ? (input.face ? value : value + ".x")
                                        : input.face    ? "vec" + std::to_string(components) + "(" + value + ")"
                                        : components == 2 ? value
                                                          : "vec" + std::to_string(components) + "(" + value +
                                                                (components == 3 ? ", 0.0)" : ", 0.0, 0.0)");
            before += "    " + input.name + " = " + widened + ";\n";
        }
        if (!profile.pixel)
        {
            for (int location = 0; location < gfx::kVaryingCount; ++location)
            {
                declarations += "layout(location = " + std::to_string(location) + ") out vec4 " +
                                gfx::VaryingName(location) + ";\n";
                if (!written[location])
                {
                    after += std::string("    ") + gfx::VaryingName(location) + " = " +
                             gfx::VaryingDefault(location) + ";\n";
                }
            }
        }
        // The linkage goes after the #version line.
        const std::size_t versionEnd = glsl.find('\n') + 1;
        glsl.insert(versionEnd, declarations);
        glsl += "\nvoid main()\n{\n" + before + "    vrMain();\n" + after + "}\n";
        program.glsl = std::move(glsl);
        return true;
    }

    Profile profile;
    const SourceRegisters& registers;
    HlslGlslCompiler compiler;
    std::vector<InterfaceVariable> varyings;
    std::vector<SystemInput> systemInputs;
    std::map<std::string, int> semanticUses;
    // The real byte offset of each member of the register block, by member index, and the registers a
    // matrix keeps when it has fewer than its size (0 for the others).
    std::vector<int> blockOffsets;
    std::vector<int> trimmedRegisters;
    std::vector<bool> heldInFloats;
    // The type and the registers of a member holding structs, which is read from its registers by hand; 0 for
    // the others.
    std::vector<std::pair<std::uint32_t, int>> structMembers;
};

} // namespace

namespace
{

void SetUpShader(glslang::TShader& shader, EShLanguage stage, const std::string& entryPoint)
{
    shader.setEntryPoint(entryPoint.c_str());
    shader.setSourceEntryPoint(entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
}

const auto kMessages =
    static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);

// The front end sometimes fails a step with an empty log: a failure always says which step refused the
// source.
std::string LogOr(const std::string& log, const char* otherwise)
{
    return log.empty() ? otherwise : log;
}

// Everything after preprocessing: parse, SPIR-V, optimisation, GLSL and the constant table.
bool TranslatePreprocessed(const std::string& text, const std::string& explicitRegisters,
                           const std::string& entryPoint, const Profile& profile,
                           HlslProgram& program, std::string& errors)
{
    const EShLanguage stage = profile.pixel ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(stage);
    const char* source = text.c_str();
    const int length = static_cast<int>(text.size());
    const char* sourceName = "source";
    shader.setStringsWithLengthsAndNames(&source, &length, &sourceName, 1);
    // The text is preprocessed, but names glslang defines would still be replaced in it.
    shader.setPreamble(HlslUndefinitions().c_str());
    SetUpShader(shader, stage, entryPoint);
    Includer none(nullptr);
    if (!shader.parse(GetDefaultResources(), 100, false, kMessages, none))
    {
        errors = LogOr(shader.getInfoLog(), "the HLSL front end refused the source without saying why");
        return false;
    }
    SourceRegisters registers = ReadSourceRegisters(shader.getIntermediate());
    // Lines of "name set index", set i or b.
    std::istringstream lines(explicitRegisters);
    std::string name;
    char set = 0;
    int index = 0;
    while (lines >> name >> set >> index)
    {
        (set == 'i' ? registers.integerRegister : registers.boolRegister)[name] = index;
    }

    glslang::TProgram linked;
    linked.addShader(&shader);
    if (!linked.link(kMessages))
    {
        errors = LogOr(linked.getInfoLog(), "the HLSL front end could not link the entry point");
        return false;
    }
    if (!linked.mapIO())
    {
        errors = LogOr(linked.getInfoLog(), "the HLSL front end could not place the inputs and outputs");
        return false;
    }
    std::vector<std::uint32_t> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = false;
    glslang::GlslangToSpv(*linked.getIntermediate(stage), spirv, &logger, &options);
    // The front end translates some constructs it does not implement into nothing and says so.
    const std::string messages = logger.getAllMessages();
    if (spirv.empty() || messages.find("issing functionality") != std::string::npos)
    {
        errors = messages.empty() ? "no code" : messages;
        return false;
    }
    // What reaches the translation to GLSL must be valid: the translation trusts its input.
    spvtools::SpirvTools validator(SPV_ENV_VULKAN_1_0);
    std::string invalid;
    validator.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message)
                                 { invalid += std::string(message) + "\n"; });
    // The front end's block offsets are the source's registers, which may overlap; the layout is made anew.
    spvtools::ValidatorOptions validation;
    validation.SetSkipBlockLayout(true);
    if (!validator.Validate(spirv.data(), spirv.size(), validation))
    {
        errors = "invalid SPIR-V: " + invalid;
        return false;
    }

    try
    {
        Translator translator(profile, registers, std::move(spirv));
        return translator.Translate(program, errors);
    }
    catch (const std::exception& e)
    {
        errors = LogOr(e.what(), "the translation to GLSL failed without saying why");
        return false;
    }
}

// ---- Isolation
// ---------------------------------------------------------------------------------------------

void PutInt(std::string& out, std::int32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

void PutText(std::string& out, const std::string& text)
{
    PutInt(out, static_cast<std::int32_t>(text.size()));
    out += text;
}

class Reply
{
public:
    explicit Reply(const std::string& bytes) : bytes(bytes) {}

    bool Int(std::int32_t& value)
    {
        if (bytes.size() - at < 4)
        {
            return false;
        }
        std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return true;
    }
    bool Text(std::string& text)
    {
        std::int32_t n = 0;
        if (!Int(n) || n < 0 || static_cast<std::size_t>(n) > bytes.size() - at)
        {
            return false;
        }
        text.assign(bytes, at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return true;
    }

private:
    const std::string& bytes;
    std::size_t at = 0;
};

// Calls `transfer(done)` (a send or receive of the rest from offset `done`) until `size` bytes have gone
// through; false when the other end closes or fails.
template <class Transfer> bool TransferAll(std::size_t size, Transfer transfer)
{
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& bytes)
{
    return TransferAll(bytes.size(), [&](std::size_t done)
                       { return send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL); });
}

bool ReceiveAll(int fd, char* data, std::size_t size)
{
    return TransferAll(size, [&](std::size_t done) { return recv(fd, data + done, size - done, 0); });
}

// One message: its length, then its bytes.
bool SendMessage(int fd, const std::string& payload)
{
    std::string framed;
    PutText(framed, payload);
    return SendAll(fd, framed);
}

bool ReceiveMessage(int fd, std::string& payload)
{
    std::int32_t size = 0;
    if (!ReceiveAll(fd, reinterpret_cast<char*>(&size), 4) || size < 0)
    {
        return false;
    }
    payload.resize(static_cast<std::size_t>(size));
    return ReceiveAll(fd, payload.data(), payload.size());
}

// The HLSL front end has been seen to crash on some malformed sources, so a damaged data file must not take
// the program with it: translations run in a child process started at the first compile and answering over
// a socket; one that dies fails that compile and the next compile starts another. The child ends when this
// process closes its end.
class CompilerProcess
{
public:
    // The program's end closes the child's socket and waits for it: an orphan left to a parent that reaps
    // nothing (the first process of a container) would stay behind as a zombie.
    ~CompilerProcess()
    {
        if (child >= 0)
        {
            Stop();
        }
    }

    bool Translate(const std::string& text, const std::string& explicitRegisters, const std::string& entryPoint,
                   const Profile& profile, HlslProgram& program, std::string& errors)
    {
        if (child < 0 && !Start())
        {
            errors = "cannot start the compiler";
            return false;
        }
        std::string request;
        PutText(request, entryPoint);
        PutInt(request, profile.pixel ? 1 : 0);
        PutInt(request, profile.major);
        PutInt(request, profile.minor);
        PutText(request, text);
        PutText(request, explicitRegisters);
        std::string reply;
        if (!SendMessage(socket, request) || !ReceiveMessage(socket, reply))
        {
            Stop();
            errors = "the compiler stopped on this source";
            return false;
        }
        return Decode(reply, profile, program, errors);
    }

private:
    bool Start()
    {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        {
            return false;
        }
        const pid_t pid = fork();
        if (pid < 0)
        {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        if (pid == 0)
        {
            // The child never runs exec, so close-on-exec frees nothing: it drops every descriptor but the
            // standard ones and its end of the pair, or it would hold the game's sockets and files open.
            int end = ends[1];
            if (end != 3)
            {
                end = dup2(end, 3);
            }
            if (end != 3)
            {
                _exit(1);
            }
            close_range(4, ~0U, 0);
#ifdef VR_SANITIZED
            // A fuzzing parent's crash report: a source that kills the child is a failed compile, not a
            // finding of the parent.
            __sanitizer_set_death_callback(nullptr);
#endif
            // Nor may the parent's signal handlers (a fuzzer's among them, which writes its crash files)
            // run here: a child that faults or aborts simply dies, and the parent sees the compile fail.
            for (const int caught : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGALRM, SIGINT,
                                     SIGTERM, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2})
            {
                std::signal(caught, SIG_DFL);
            }
            Serve(end);
            _exit(0);
        }
        close(ends[1]);
        child = pid;
        socket = ends[0];
        return true;
    }

    void Stop()
    {
        close(socket);
        socket = -1;
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        child = -1;
    }

    static void Serve(int fd)
    {
        std::string request;
        while (ReceiveMessage(fd, request))
        {
            Reply in(request);
            std::string entryPoint;
            std::string text;
            std::string explicitRegisters;
            Profile profile;
            std::int32_t pixel = 0;
            if (!in.Text(entryPoint) || !in.Int(pixel) || !in.Int(profile.major) || !in.Int(profile.minor) ||
                !in.Text(text) || !in.Text(explicitRegisters))
            {
                return;
            }
            profile.pixel = pixel != 0;
            HlslProgram result;
            std::string messages;
            const bool ok = TranslatePreprocessed(text, explicitRegisters, entryPoint, profile, result, messages);
            std::string out;
            PutInt(out, ok ? 1 : 0);
            PutText(out, messages);
            PutText(out, result.glsl);
            PutInt(out, static_cast<std::int32_t>(result.constants.size()));
            for (const HlslConstant& c : result.constants)
            {
                PutText(out, c.name);
                for (std::int32_t v : {c.registerSet, c.registerIndex, c.registerCount, c.elements, c.type})
                {
                    PutInt(out, v);
                }
            }
            if (!SendMessage(fd, out))
            {
                return;
            }
        }
    }

    static bool Decode(const std::string& bytes, const Profile& profile, HlslProgram& program,
                       std::string& errors)
    {
        Reply reply(bytes);
        std::int32_t ok = 0;
        std::int32_t count = 0;
        program = HlslProgram{};
        program.pixel = profile.pixel;
        if (!reply.Int(ok) || !reply.Text(errors) || !reply.Text(program.glsl) || !reply.Int(count) ||
            count < 0)
        {
            errors = "the compiler's answer was cut short";
            return false;
        }
        for (std::int32_t i = 0; i < count; ++i)
        {
            HlslConstant c;
            if (!reply.Text(c.name) || !reply.Int(c.registerSet) || !reply.Int(c.registerIndex) ||
                !reply.Int(c.registerCount) || !reply.Int(c.elements) || !reply.Int(c.type))
            {
                errors = "the compiler's answer was cut short";
                return false;
            }
            program.constants.push_back(std::move(c));
        }
        return ok != 0;
    }

    pid_t child = -1;
    int socket = -1;
};

bool TranslateIsolated(const std::string& text, const std::string& explicitRegisters,
                       const std::string& entryPoint, const Profile& profile, HlslProgram& program,
                       std::string& errors)
{
    // Compiles come from the thread that drives the device; the lock keeps the socket's messages whole if
    // another thread ever compiles too.
    static kxMutex lock;
    static CompilerProcess process VR_GUARDED_BY(lock);
    kxMutexLock guard(lock);
    return process.Translate(text, explicitRegisters, entryPoint, profile, program, errors);
}

std::string ExplicitRegisterLines(const HlslSourceInfo& info)
{
    std::string lines;
    for (const auto& [name, index] : info.integerRegisters)
    {
        lines += name + " i " + std::to_string(index) + "\n";
    }
    for (const auto& [name, index] : info.boolRegisters)
    {
        lines += name + " b " + std::to_string(index) + "\n";
    }
    return lines;
}

} // namespace

namespace
{

bool CompileSource(const std::string& source, const std::vector<HlslMacro>& macros,
                   HlslIncludeHandler* includes, const std::string& entryPoint,
                   const std::string& profileName, HlslProgram& program, std::string& errors)
{
    Profile profile;
    if (!ParseProfile(profileName, profile))
    {
        errors = "unknown profile " + profileName;
        return false;
    }
    InitialiseGlslang();

    std::string preamble;
    for (const HlslMacro& macro : macros)
    {
        preamble += "#define " + macro.name + " " + macro.value + "\n";
    }
    HideGlslVersionMacro(preamble);
    preamble = HlslUndefinitions() + preamble;
    std::string text = source;
    HideGlslVersionMacro(text);

    // Macros and includes are resolved here, so includes are read (and missing ones reported) by this
    // process; the rest of the work is isolated.
    const EShLanguage stage = profile.pixel ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(stage);
    const char* start = text.c_str();
    const int length = static_cast<int>(text.size());
    const char* sourceName = "source";
    shader.setStringsWithLengthsAndNames(&start, &length, &sourceName, 1);
    shader.setPreamble(preamble.c_str());
    SetUpShader(shader, stage, entryPoint);
    Includer includer(includes);
    std::string preprocessed;
    if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, kMessages, &preprocessed,
                           includer))
    {
        errors = LogOr(shader.getInfoLog(), "the preprocessor refused the source without saying why");
        return false;
    }
    std::string rewritten;
    HlslSourceInfo info;
    if (!RewriteHlslSource(preprocessed, profile.pixel, entryPoint, rewritten, info, errors) ||
        !TranslateIsolated(HlslPrelude(info.replacedIntrinsics) + rewritten, ExplicitRegisterLines(info),
                           info.entryPoint, profile, program, errors))
    {
        return false;
    }
    for (HlslConstant& c : program.constants)
    {
        const auto found = info.defaults.find(c.name);
        if (found != info.defaults.end() && c.registerSet != HlslRegisterSampler &&
            found->second.registers.size() >= static_cast<std::size_t>(c.registerCount) * 4)
        {
            c.defaultValue.assign(found->second.registers.begin(),
                                  found->second.registers.begin() + c.registerCount * 4);
        }
        // The front end read them as 2D samplers, which is what the original device binds to them.
        if (c.registerSet == HlslRegisterSampler && info.oneDimensionalSamplers.count(c.name) != 0)
        {
            c.type = HlslSampler1D;
        }
    }
    return true;
}

} // namespace

bool CompileHlsl(const std::string& source, const std::vector<HlslMacro>& macros,
                 HlslIncludeHandler* includes, const std::string& entryPoint, const std::string& profileName,
                 HlslProgram& program, std::string& errors)
{
    errors.clear();
    if (CompileSource(source, macros, includes, entryPoint, profileName, program, errors))
    {
        return true;
    }
    // A failure names the entry point and the profile, and never goes without a cause.
    errors =
        entryPoint + " (" + profileName + "): " +
        (errors.empty() ? std::string("the HLSL front end refused the source without saying why") : errors);
    return false;
}
