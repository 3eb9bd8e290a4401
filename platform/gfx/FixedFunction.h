#pragma once
// The fixed-function pipeline of the original device, emulated by GLSL generated from the device state:
// transforms, lighting with the material and its colour sources, vertex fog, texture-coordinate
// generation and texture transforms in the vertex program; the texture-stage cascade, the specular sum and
// the fog blend in the pixel program. A draw without a vertex (or pixel) shader uses the program of the
// state's key; the values (matrices, material, lights, fog, factors) travel in one more uniform block:
//   layout(std140, binding = 3) uniform gfxFixedFunction { ... };
// and the values between the stages use the linkage of platform/gfx/ShaderLinkage.h, so a fixed-function
// stage combines with a shader stage as on the original device.
#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/StateBlock.h"
#include "platform/gfx/Types.h"

namespace gfx
{

// What the generated vertex program depends on. Compared by value; the device keeps a program per key.
struct FixedVertexKey
{
    // From the vertex declaration.
    bool positionT = false;
    bool normal = false;
    bool color0 = false;
    bool color1 = false;
    std::array<std::uint8_t, 8> texCoordSize{}; // components of each texture-coordinate set, 0 when absent
    // From the state.
    bool lighting = false;
    bool specular = false;
    bool localViewer = true;
    bool normalizeNormals = false;
    bool colorVertex = true;
    std::uint8_t diffuseSource = 1, specularSource = 2, ambientSource = 0, emissiveSource = 0;
    std::array<std::uint8_t, kLightCount> lightType{}; // 0 when the light is off
    bool fog = false;
    std::uint8_t fogMode = 0; // 1 exp, 2 exp2, 3 linear: the table mode when set, else the vertex mode
    bool rangeFog = false;
    std::array<std::uint32_t, kTextureStageCount> texCoordIndex{};
    std::array<std::uint32_t, kTextureStageCount> transformFlags{};

    auto operator<=>(const FixedVertexKey&) const = default;
};

// What the generated pixel program depends on.
struct FixedPixelKey
{
    struct Stage
    {
        std::uint32_t colorOp = 1, colorArg0 = 1, colorArg1 = 2, colorArg2 = 1;
        std::uint32_t alphaOp = 1, alphaArg0 = 1, alphaArg1 = 2, alphaArg2 = 1;
        std::uint32_t resultArg = 1;
        // ResourceTexture, ResourceCubeTexture or ResourceVolumeTexture; 0 without a texture.
        std::uint32_t texture = 0;
        std::uint32_t transformFlags = 0;

        auto operator<=>(const Stage&) const = default;
    };
    std::array<Stage, kTextureStageCount> stages{};
    bool specular = false;
    bool fog = false;

    auto operator<=>(const FixedPixelKey&) const = default;
};

// `elements` is the bound declaration (null: none); `textureTypes` the type of the texture bound on each
// stage, 0 for none.
FixedVertexKey MakeFixedVertexKey(const StateBlock& state, const std::vector<VertexElement>* elements);
FixedPixelKey MakeFixedPixelKey(const StateBlock& state,
                                const std::array<std::uint32_t, kTextureStageCount>& textureTypes);

// GLSL 4.50 sources for the device's CreateVertexShader and CreatePixelShader.
std::string FixedVertexProgram(const FixedVertexKey& key);
std::string FixedPixelProgram(const FixedPixelKey& key);

// False when the stages ask for an operation or argument the emulation does not have (bump mapping,
// premodulation, unknown numbers); the device reports such a state as invalid.
bool FixedPixelKeySupported(const FixedPixelKey& key);

// The values block, laid out as the programs declare it (std140).
struct FixedFunctionLight
{
    float diffuse[4], specular[4], ambient[4];
    float position[4];  // camera space
    float direction[4]; // camera space, normalised
    float range[4];     // range, falloff, attenuation 0, attenuation 1
    float spot[4];      // attenuation 2, cos(theta / 2), cos(phi / 2), 0
};

struct FixedFunctionBlock
{
    float worldView[16];
    float projection[16];
    float normalMatrix[16];
    float viewport[4]; // 2 / width, 2 / height, x, y: screen positions of pre-transformed vertices to clip
                       // space
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    float ambient[4];
    float fog[4]; // start, end, density, 0
    float fogColor[4];
    float textureFactor[4];
    float stageConstant[kTextureStageCount][4];
    FixedFunctionLight lights[kLightCount];
    float textureTransform[kTextureStageCount][16];
};

void FillFixedFunctionBlock(const StateBlock& state, const Viewport& viewport, FixedFunctionBlock& block);

} // namespace gfx
