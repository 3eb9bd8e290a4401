#pragma once
// How the stages of a program meet, shared by the HLSL translator and the fixed-function emulation: every
// value a vertex stage hands to the pixel stage travels as a vec4 named after its semantic at a location
// fixed by the semantic, so any vertex program links with any pixel program, as on the original device.
// Colour outputs of the pixel stage are gfxColor0 to gfxColor3 at locations 0 to 3.
#include <cstdint>
#include <string>

namespace gfx
{

enum VaryingSemantic : std::int32_t
{
    VaryingColor = 0,    // COLOR0 (diffuse) and COLOR1 (specular)
    VaryingTexCoord = 1, // TEXCOORD0 to TEXCOORD7
    VaryingFog = 2,      // FOG: the fog factor in x
};

constexpr std::int32_t kVaryingCount = 11;

// Location of a varying; -1 for an index the semantic does not have.
constexpr std::int32_t VaryingLocation(std::int32_t semantic, std::int32_t index)
{
    switch (semantic)
    {
    case VaryingColor:
        return index >= 0 && index < 2 ? index : -1;
    case VaryingTexCoord:
        return index >= 0 && index < 8 ? 2 + index : -1;
    case VaryingFog:
        return index == 0 ? 10 : -1;
    default:
        return -1;
    }
}

// GLSL names by location: "vrv_COLOR0" ... "vrv_TEXCOORD7", "vrv_FOG".
constexpr const char* VaryingName(std::int32_t location)
{
    constexpr const char* kNames[kVaryingCount] = {
        "vrv_COLOR0",    "vrv_COLOR1",    "vrv_TEXCOORD0", "vrv_TEXCOORD1", "vrv_TEXCOORD2", "vrv_TEXCOORD3",
        "vrv_TEXCOORD4", "vrv_TEXCOORD5", "vrv_TEXCOORD6", "vrv_TEXCOORD7", "vrv_FOG"};
    return location >= 0 && location < kVaryingCount ? kNames[location] : "";
}

// The value a pixel stage reads from a varying that the vertex stage did not write: white diffuse, black
// specular, texture coordinates (0, 0, 0, 1), no fog.
constexpr const char* VaryingDefault(std::int32_t location)
{
    return location == 0    ? "vec4(1.0)"
           : location == 1  ? "vec4(0.0)"
           : location == 10 ? "vec4(1.0, 0.0, 0.0, 1.0)"
                            : "vec4(0.0, 0.0, 0.0, 1.0)";
}

// A value of 1 to 3 components as the vec4 a varying travels in, the missing ones from (0, 0, 0, 1).
inline std::string WidenToVec4(const std::string& value, int components)
{
    switch (components)
    {
    case 1:
        return "vec4(" + value + ", 0.0, 0.0, 1.0)";
    case 2:
        return "vec4(" + value + ", 0.0, 1.0)";
    case 3:
        return "vec4(" + value + ", 1.0)";
    default:
        return value;
    }
}

} // namespace gfx
