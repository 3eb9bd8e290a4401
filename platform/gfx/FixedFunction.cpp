#include "platform/gfx/FixedFunction.h"

#include <cmath>
#include <cstring>

#include "platform/gfx/ShaderLinkage.h"

namespace gfx
{

namespace
{

// Texture operations, arguments and coordinate generation of the original device.
enum : std::uint32_t
{
    OpDisable = 1,
    OpSelectArg1 = 2,
    OpSelectArg2 = 3,
    OpModulate = 4,
    OpModulate2x = 5,
    OpModulate4x = 6,
    OpAdd = 7,
    OpAddSigned = 8,
    OpAddSigned2x = 9,
    OpSubtract = 10,
    OpAddSmooth = 11,
    OpBlendDiffuseAlpha = 12,
    OpBlendTextureAlpha = 13,
    OpBlendFactorAlpha = 14,
    OpBlendTextureAlphaPm = 15,
    OpBlendCurrentAlpha = 16,
    OpModulateAlphaAddColor = 18,
    OpModulateColorAddAlpha = 19,
    OpModulateInvAlphaAddColor = 20,
    OpModulateInvColorAddAlpha = 21,
    OpDotProduct3 = 24,
    OpMultiplyAdd = 25,
    OpLerp = 26,

    ArgDiffuse = 0,
    ArgCurrent = 1,
    ArgTexture = 2,
    ArgFactor = 3,
    ArgSpecular = 4,
    ArgTemp = 5,
    ArgConstant = 6,
    ArgSelectMask = 0xF,
    ArgComplement = 0x10,
    ArgAlphaReplicate = 0x20,

    GenPassThrough = 0,
    GenCameraNormal = 1,
    GenCameraPosition = 2,
    GenCameraReflection = 3,
    GenSphereMap = 4,

    TransformProjected = 256,
};

const char* const kBlock = R"(layout(std140, binding = 3) uniform gfxFixedFunction
{
    mat4 ffWorldView;
    mat4 ffProjection;
    mat4 ffNormalMatrix;
    vec4 ffViewport;
    vec4 ffMaterialDiffuse;
    vec4 ffMaterialAmbient;
    vec4 ffMaterialSpecular;
    vec4 ffMaterialEmissive;
    vec4 ffMaterialPower;
    vec4 ffAmbient;
    vec4 ffFog;
    vec4 ffFogColor;
    vec4 ffTextureFactor;
    vec4 ffStageConstant[8];
    vec4 ffLights[8 * 7];
    mat4 ffTextureTransform[8];
};
)";

// Light j's vec4 k in the flat light array: diffuse, specular, ambient, position, direction, range, spot.
std::string LightField(int j, int k)
{
    return "ffLights[" + std::to_string(j * 7 + k) + "]";
}

bool HasElement(const std::vector<VertexElement>* elements, std::uint8_t usage, std::uint8_t index)
{
    if (elements == nullptr)
    {
        return false;
    }
    for (const VertexElement& e : *elements)
    {
        if (e.stream != 0xFF && e.usage == usage && e.usageIndex == index)
        {
            return true;
        }
    }
    return false;
}

std::uint8_t ComponentsOf(std::uint8_t type)
{
    switch (type)
    {
    case DeclFloat1:
        return 1;
    case DeclFloat2:
    case DeclShort2:
    case DeclShort2N:
    case DeclUShort2N:
    case DeclFloat16x2:
        return 2;
    case DeclFloat3:
    case DeclUDec3:
    case DeclDec3N:
        return 3;
    case DeclUnused:
        return 0;
    default:
        return 4;
    }
}

void Copy(const ColorValue& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            float s = 0;
            for (int k = 0; k < 4; ++k)
            {
                s += a.m[i][k] * b.m[k][j];
            }
            r.m[i][j] = s;
        }
    }
    return r;
}

// The inverse transpose of the upper 3x3, which carries normals; the identity for a singular matrix.
Matrix NormalMatrix(const Matrix& a)
{
    const auto& m = a.m;
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    Matrix r;
    if (det == 0.0f)
    {
        return r;
    }
    const float inv = 1.0f / det;
    // The cofactor matrix divided by the determinant is the inverse transpose.
    r.m[0][0] = c00 * inv;
    r.m[0][1] = c01 * inv;
    r.m[0][2] = c02 * inv;
    r.m[1][0] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    r.m[1][2] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    r.m[2][0] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    r.m[2][1] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    r.m[3][3] = 1.0f;
    return r;
}

std::string MaterialSource(const FixedVertexKey& key, std::uint8_t source, const char* material)
{
    if (key.colorVertex && source == 1 && key.color0)
    {
        return "ffColor0";
    }
    if (key.colorVertex && source == 2 && key.color1)
    {
        return "ffColor1";
    }
    return material;
}

// The vector a texture transform multiplies: the component after the last is 1, so the row after the last
// one used carries the translation (a 2-D set is transformed as (u, v, 1, 0)).
std::string TransformInput(const std::string& v, int components)
{
    switch (components)
    {
    case 1:
        return "vec4(" + v + ".x, 1.0, 0.0, 0.0)";
    case 2:
        return "vec4(" + v + ".xy, 1.0, 0.0)";
    case 3:
        return "vec4(" + v + ".xyz, 1.0)";
    default:
        return v;
    }
}

std::string Argument(std::uint32_t arg, int stage)
{
    std::string v;
    switch (arg & ArgSelectMask)
    {
    case ArgDiffuse:
        v = "diffuse";
        break;
    case ArgCurrent:
        v = "current";
        break;
    case ArgTexture:
        v = "texel";
        break;
    case ArgFactor:
        v = "ffTextureFactor";
        break;
    case ArgSpecular:
        v = "specular";
        break;
    case ArgTemp:
        v = "temp";
        break;
    case ArgConstant:
        v = "ffStageConstant[" + std::to_string(stage) + "]";
        break;
    default:
        v = "vec4(0.0)";
        break;
    }
    if ((arg & ArgAlphaReplicate) != 0)
    {
        v = "vec4(" + v + ".a)";
    }
    if ((arg & ArgComplement) != 0)
    {
        v = "(vec4(1.0) - " + v + ")";
    }
    return v;
}

// One operation on the colour (".rgb") or alpha (".a") part of the arguments.
std::string Operation(std::uint32_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                      const char* part)
{
    const std::string x0 = a0 + part;
    const std::string x1 = a1 + part;
    const std::string x2 = a2 + part;
    const bool colour = std::strcmp(part, ".rgb") == 0;
    switch (op)
    {
    case OpSelectArg2:
        return x2;
    case OpModulate:
        return x1 + " * " + x2;
    case OpModulate2x:
        return x1 + " * " + x2 + " * 2.0";
    case OpModulate4x:
        return x1 + " * " + x2 + " * 4.0";
    case OpAdd:
        return x1 + " + " + x2;
    case OpAddSigned:
        return x1 + " + " + x2 + " - 0.5";
    case OpAddSigned2x:
        return "(" + x1 + " + " + x2 + " - 0.5) * 2.0";
    case OpSubtract:
        return x1 + " - " + x2;
    case OpAddSmooth:
        return x1 + " + " + x2 + " - " + x1 + " * " + x2;
    case OpBlendDiffuseAlpha:
        return "mix(" + x2 + ", " + x1 + ", diffuse.a)";
    case OpBlendTextureAlpha:
        return "mix(" + x2 + ", " + x1 + ", texel.a)";
    case OpBlendFactorAlpha:
        return "mix(" + x2 + ", " + x1 + ", ffTextureFactor.a)";
    case OpBlendTextureAlphaPm:
        return x1 + " + " + x2 + " * (1.0 - texel.a)";
    case OpBlendCurrentAlpha:
        return "mix(" + x2 + ", " + x1 + ", current.a)";
    case OpModulateAlphaAddColor:
        return colour ? x1 + " + " + a1 + ".a * " + x2 : x1;
    case OpModulateColorAddAlpha:
        return colour ? x1 + " * " + x2 + " + " + a1 + ".a" : x1;
    case OpModulateInvAlphaAddColor:
        return colour ? "(1.0 - " + a1 + ".a) * " + x2 + " + " + x1 : x1;
    case OpModulateInvColorAddAlpha:
        return colour ? "(vec3(1.0) - " + x1 + ") * " + x2 + " + " + a1 + ".a" : x1;
    case OpDotProduct3:
    {
        const std::string dot = "4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5)";
        return colour ? "vec3(" + dot + ")" : dot;
    }
    case OpMultiplyAdd:
        return x0 + " + " + x1 + " * " + x2;
    case OpLerp:
        return "mix(" + x2 + ", " + x1 + ", " + x0 + ")";
    default: // select argument 1, and what the emulation does not have
        return x1;
    }
}

} // namespace

FixedVertexKey MakeFixedVertexKey(const StateBlock& state, const std::vector<VertexElement>* elements)
{
    const auto& rs = state.renderStates;
    FixedVertexKey key;
    key.positionT = HasElement(elements, UsagePositionT, 0);
    key.normal = HasElement(elements, UsageNormal, 0);
    key.color0 = HasElement(elements, UsageColor, 0);
    key.color1 = HasElement(elements, UsageColor, 1);
    if (elements != nullptr)
    {
        for (const VertexElement& e : *elements)
        {
            if (e.stream != 0xFF && e.usage == UsageTexCoord && e.usageIndex < 8)
            {
                key.texCoordSize[e.usageIndex] = ComponentsOf(e.type);
            }
        }
    }
    key.lighting = rs[RsLighting] != 0 && !key.positionT;
    key.specular = rs[RsSpecularEnable] != 0;
    key.localViewer = rs[RsLocalViewer] != 0;
    key.normalizeNormals = rs[RsNormalizeNormals] != 0;
    key.colorVertex = rs[RsColorVertex] != 0;
    key.diffuseSource = static_cast<std::uint8_t>(rs[RsDiffuseMaterialSource] & 3);
    key.specularSource = static_cast<std::uint8_t>(rs[RsSpecularMaterialSource] & 3);
    key.ambientSource = static_cast<std::uint8_t>(rs[RsAmbientMaterialSource] & 3);
    key.emissiveSource = static_cast<std::uint8_t>(rs[RsEmissiveMaterialSource] & 3);
    if (key.lighting)
    {
        for (std::uint32_t j = 0; j < kLightCount; ++j)
        {
            const std::uint32_t type = state.lights[j].type;
            key.lightType[j] = state.lightEnabled[j] && type >= LightPoint && type <= LightDirectional
                                   ? static_cast<std::uint8_t>(type)
                                   : 0;
        }
    }
    const std::uint32_t tableMode = rs[RsFogTableMode];
    const std::uint32_t vertexMode = rs[RsFogVertexMode];
    const std::uint32_t mode = tableMode != 0 ? tableMode : vertexMode;
    key.fog = rs[RsFogEnable] != 0 && mode >= 1 && mode <= 3 && !key.positionT;
    key.fogMode = key.fog ? static_cast<std::uint8_t>(mode) : 0;
    key.rangeFog = key.fog && rs[RsRangeFogEnable] != 0;
    for (std::uint32_t i = 0; i < kTextureStageCount; ++i)
    {
        key.texCoordIndex[i] = state.stageStates[i][TssTexCoordIndex];
        key.transformFlags[i] = state.stageStates[i][TssTextureTransformFlags];
    }
    return key;
}

FixedPixelKey MakeFixedPixelKey(const StateBlock& state,
                                const std::array<std::uint32_t, kTextureStageCount>& textureTypes)
{
    FixedPixelKey key;
    bool active = true;
    for (std::uint32_t i = 0; i < kTextureStageCount; ++i)
    {
        const auto& s = state.stageStates[i];
        FixedPixelKey::Stage& stage = key.stages[i];
        active = active && s[TssColorOp] != OpDisable;
        if (!active)
        {
            continue; // later stages do not count; the defaults keep their keys equal
        }
        stage.colorOp = s[TssColorOp];
        stage.colorArg0 = s[TssColorArg0];
        stage.colorArg1 = s[TssColorArg1];
        stage.colorArg2 = s[TssColorArg2];
        stage.alphaOp = s[TssAlphaOp];
        stage.alphaArg0 = s[TssAlphaArg0];
        stage.alphaArg1 = s[TssAlphaArg1];
        stage.alphaArg2 = s[TssAlphaArg2];
        stage.resultArg = s[TssResultArg];
        stage.texture = textureTypes[i];
        stage.transformFlags = s[TssTextureTransformFlags];
    }
    const auto& rs = state.renderStates;
    key.specular = rs[RsSpecularEnable] != 0;
    const std::uint32_t mode = rs[RsFogTableMode] != 0 ? rs[RsFogTableMode] : rs[RsFogVertexMode];
    key.fog = rs[RsFogEnable] != 0 && mode >= 1 && mode <= 3;
    return key;
}

bool FixedPixelKeySupported(const FixedPixelKey& key)
{
    const auto opKnown = [](std::uint32_t op)
    {
        return (op >= OpSelectArg1 && op <= OpBlendCurrentAlpha) ||
               (op >= OpModulateAlphaAddColor && op <= OpModulateInvColorAddAlpha) ||
               (op >= OpDotProduct3 && op <= OpLerp);
    };
    const auto argKnown = [](std::uint32_t arg)
    { return (arg & ~0x3Fu) == 0 && (arg & ArgSelectMask) <= ArgConstant; };
    for (const FixedPixelKey::Stage& s : key.stages)
    {
        if (s.colorOp == OpDisable)
        {
            break;
        }
        if (!opKnown(s.colorOp) || (s.alphaOp != OpDisable && !opKnown(s.alphaOp)))
        {
            return false;
        }
        for (std::uint32_t arg :
             {s.colorArg0, s.colorArg1, s.colorArg2, s.alphaArg0, s.alphaArg1, s.alphaArg2})
        {
            if (!argKnown(arg))
            {
                return false;
            }
        }
        if (s.resultArg != ArgCurrent && s.resultArg != ArgTemp)
        {
            return false;
        }
    }
    return true;
}

std::string FixedVertexProgram(const FixedVertexKey& key)
{
    std::string s = "#version 450 core\n";
    s += kBlock;
    s += "layout(location = 0) in vec4 ffPosition;\n";
    if (key.normal)
    {
        s += "layout(location = " + std::to_string(AttributeLocation(UsageNormal, 0)) +
             ") in vec3 ffNormal;\n";
    }
    if (key.color0)
    {
        s +=
            "layout(location = " + std::to_string(AttributeLocation(UsageColor, 0)) + ") in vec4 ffColor0;\n";
    }
    if (key.color1)
    {
        s +=
            "layout(location = " + std::to_string(AttributeLocation(UsageColor, 1)) + ") in vec4 ffColor1;\n";
    }
    for (int i = 0; i < 8; ++i)
    {
        if (key.texCoordSize[i] != 0)
        {
            const int n = key.texCoordSize[i];
            s += "layout(location = " + std::to_string(AttributeLocation(UsageTexCoord, i)) + ") in " +
                 (n == 1 ? std::string("float") : "vec" + std::to_string(n)) + " ffTexCoord" +
                 std::to_string(i) + ";\n";
        }
    }
    for (int location = 0; location < kVaryingCount; ++location)
    {
        s += "layout(location = " + std::to_string(location) + ") out vec4 " + VaryingName(location) + ";\n";
    }

    s += "void main()\n{\n    vec4 position = ffPosition;\n";
    if (key.positionT)
    {
        // Screen positions with a reciprocal w, as the rasteriser takes them.
        s +=
            "    float w = position.w != 0.0 ? 1.0 / position.w : 1.0;\n"
            "    gl_Position = vec4((position.x - ffViewport.z) * ffViewport.x - 1.0,\n"
            "                       1.0 - (position.y - ffViewport.w) * ffViewport.y, position.z, 1.0) * w;\n"
            "    vec3 eye = vec3(0.0);\n";
    }
    else
    {
        s += "    vec4 eye4 = ffWorldView * position;\n"
             "    vec3 eye = eye4.xyz;\n"
             "    gl_Position = ffProjection * eye4;\n";
    }
    s += std::string("    vec3 normal = ") +
         (key.normal ? "(ffNormalMatrix * vec4(ffNormal, 0.0)).xyz" : "vec3(0.0)") + ";\n";
    if (key.normal && key.normalizeNormals)
    {
        s += "    normal = length(normal) > 0.0 ? normalize(normal) : normal;\n";
    }
    s += std::string("    vec4 diffuse = ") + (key.color0 ? "ffColor0" : "vec4(1.0)") + ";\n";
    s += std::string("    vec4 specular = ") + (key.color1 ? "ffColor1" : "vec4(0.0)") + ";\n";

    if (key.lighting)
    {
        const std::string cd = MaterialSource(key, key.diffuseSource, "ffMaterialDiffuse");
        const std::string ca = MaterialSource(key, key.ambientSource, "ffMaterialAmbient");
        const std::string cs = MaterialSource(key, key.specularSource, "ffMaterialSpecular");
        const std::string ce = MaterialSource(key, key.emissiveSource, "ffMaterialEmissive");
        s += "    vec3 ambientSum = vec3(0.0);\n    vec3 diffuseSum = vec3(0.0);\n    vec3 specularSum = "
             "vec3(0.0);\n";
        s += std::string("    vec3 toViewer = ") +
             (key.localViewer ? "length(eye) > 0.0 ? -normalize(eye) : vec3(0.0, 0.0, -1.0)"
                              : "vec3(0.0, 0.0, 1.0)") +
             ";\n";
        for (int j = 0; j < static_cast<int>(kLightCount); ++j)
        {
            const int type = key.lightType[j];
            if (type == 0)
            {
                continue;
            }
            s += "    {\n        vec3 toLight;\n        float attenuation = 1.0;\n";
            if (type == LightDirectional)
            {
                s += "        toLight = -" + LightField(j, 4) + ".xyz;\n";
            }
            else
            {
                // Beyond its range a light gives nothing, its ambient part included.
                s += "        vec3 d = " + LightField(j, 3) +
                     ".xyz - eye;\n"
                     "        float distance = length(d);\n"
                     "        toLight = distance > 0.0 ? d / distance : vec3(0.0);\n"
                     "        float falloff = " +
                     LightField(j, 5) + ".z + " + LightField(j, 5) + ".w * distance + " + LightField(j, 6) +
                     ".x * distance * distance;\n"
                     "        attenuation = distance <= " +
                     LightField(j, 5) + ".x && falloff > 0.0 ? 1.0 / falloff : 0.0;\n";
            }
            if (type == LightSpot)
            {
                s += "        float rho = dot(-" + LightField(j, 4) +
                     ".xyz, toLight);\n"
                     "        float inner = " +
                     LightField(j, 6) +
                     ".y;\n"
                     "        float outer = " +
                     LightField(j, 6) +
                     ".z;\n"
                     "        attenuation *= rho > inner ? 1.0 : rho <= outer ? 0.0 : pow((rho - outer) / "
                     "(inner - outer), " +
                     LightField(j, 5) + ".y);\n";
            }
            s += "        ambientSum += attenuation * " + LightField(j, 2) +
                 ".rgb;\n"
                 "        float nDotL = dot(normal, toLight);\n"
                 "        if (nDotL > 0.0)\n        {\n"
                 "            diffuseSum += attenuation * nDotL * " +
                 LightField(j, 0) + ".rgb;\n";
            if (key.specular)
            {
                s += "            float nDotH = max(dot(normal, normalize(toViewer + toLight)), 0.0);\n"
                     "            specularSum += attenuation * (ffMaterialPower.x > 0.0 ? pow(nDotH, "
                     "ffMaterialPower.x) : 1.0) * " +
                     LightField(j, 1) + ".rgb;\n";
            }
            s += "        }\n    }\n";
        }
        s += "    vec4 materialDiffuse = " + cd + ";\n";
        s += "    diffuse = vec4(" + ce + ".rgb + " + ca +
             ".rgb * (ffAmbient.rgb + ambientSum) + materialDiffuse.rgb * diffuseSum, materialDiffuse.a);\n";
        s += key.specular ? "    specular = vec4(" + cs + ".rgb * specularSum, 0.0);\n"
                          : "    specular = vec4(0.0);\n";
    }
    s += std::string("    ") + VaryingName(0) + " = clamp(diffuse, 0.0, 1.0);\n";
    s += std::string("    ") + VaryingName(1) + " = clamp(specular, 0.0, 1.0);\n";

    if (key.fog)
    {
        s += std::string("    float fogDistance = ") + (key.rangeFog ? "length(eye)" : "eye.z") + ";\n";
        switch (key.fogMode)
        {
        case 1:
            s += "    float fog = exp(-ffFog.z * fogDistance);\n";
            break;
        case 2:
            s += "    float fog = exp(-(ffFog.z * fogDistance) * (ffFog.z * fogDistance));\n";
            break;
        default:
            s += "    float fog = ffFog.y != ffFog.x ? (ffFog.y - fogDistance) / (ffFog.y - ffFog.x)\n"
                 "                                   : (fogDistance < ffFog.y ? 1.0 : 0.0);\n";
            break;
        }
        s += std::string("    ") + VaryingName(10) + " = vec4(clamp(fog, 0.0, 1.0), 0.0, 0.0, 1.0);\n";
    }
    else
    {
        s += std::string("    ") + VaryingName(10) + " = vec4(1.0, 0.0, 0.0, 1.0);\n";
    }

    bool reflection = false;
    for (int i = 0; i < 8; ++i)
    {
        const std::uint32_t generation = key.texCoordIndex[i] >> 16;
        reflection = reflection || generation == GenCameraReflection || generation == GenSphereMap;
    }
    if (reflection)
    {
        s += std::string("    vec3 reflected = reflect(") +
             (key.localViewer ? "length(eye) > 0.0 ? normalize(eye) : vec3(0.0, 0.0, 1.0)"
                              : "vec3(0.0, 0.0, 1.0)") +
             ", normal);\n";
    }
    for (int i = 0; i < 8; ++i)
    {
        const std::uint32_t set = key.texCoordIndex[i] & 0xFFFF;
        const std::uint32_t generation = key.texCoordIndex[i] >> 16;
        std::string source;
        int components = 4;
        switch (generation)
        {
        case GenCameraNormal:
            source = "vec4(normal, 1.0)";
            components = 3;
            break;
        case GenCameraPosition:
            source = "vec4(eye, 1.0)";
            components = 3;
            break;
        case GenCameraReflection:
            source = "vec4(reflected, 1.0)";
            components = 3;
            break;
        case GenSphereMap:
            source =
                "vec4(reflected.x / (2.0 * sqrt(reflected.x * reflected.x + reflected.y * reflected.y + "
                "(reflected.z - 1.0) * (reflected.z - 1.0))) + 0.5, -reflected.y / (2.0 * sqrt(reflected.x * "
                "reflected.x + reflected.y * reflected.y + (reflected.z - 1.0) * (reflected.z - 1.0))) + "
                "0.5, 0.0, 1.0)";
            components = 2;
            break;
        default:
            if (set < 8 && key.texCoordSize[set] != 0)
            {
                components = key.texCoordSize[set];
                source = WidenToVec4("ffTexCoord" + std::to_string(set), components);
            }
            else
            {
                source = "vec4(0.0, 0.0, 0.0, 1.0)";
                components = 2;
            }
            break;
        }
        const std::uint32_t count = key.transformFlags[i] & 0xFF;
        if (count >= 1 && count <= 4)
        {
            source = "ffTextureTransform[" + std::to_string(i) + "] * " + TransformInput(source, components);
        }
        s += std::string("    ") + VaryingName(VaryingLocation(VaryingTexCoord, i)) + " = " + source + ";\n";
    }
    s += "}\n";
    return s;
}

std::string FixedPixelProgram(const FixedPixelKey& key)
{
    std::string s = "#version 450 core\n";
    s += kBlock;
    for (int location = 0; location < kVaryingCount; ++location)
    {
        s += "layout(location = " + std::to_string(location) + ") in vec4 " + VaryingName(location) + ";\n";
    }
    int active = 0;
    while (active < static_cast<int>(kTextureStageCount) && key.stages[active].colorOp != OpDisable)
    {
        ++active;
    }
    for (int i = 0; i < active; ++i)
    {
        const std::uint32_t texture = key.stages[i].texture;
        if (texture != 0)
        {
            const char* sampler = texture == ResourceCubeTexture     ? "samplerCube"
                                  : texture == ResourceVolumeTexture ? "sampler3D"
                                                                     : "sampler2D";
            s += "layout(binding = " + std::to_string(i) + ") uniform " + sampler + " ffTexture" +
                 std::to_string(i) + ";\n";
        }
    }
    s += "layout(location = 0) out vec4 gfxColor0;\n";
    s += "void main()\n{\n";
    s += std::string("    vec4 diffuse = ") + VaryingName(0) + ";\n";
    s += std::string("    vec4 specular = ") + VaryingName(1) + ";\n";
    s += "    vec4 current = diffuse;\n    vec4 temp = vec4(0.0);\n    vec4 texel;\n";
    for (int i = 0; i < active; ++i)
    {
        const FixedPixelKey::Stage& st = key.stages[i];
        const std::string coordinates = VaryingName(VaryingLocation(VaryingTexCoord, i));
        if (st.texture != 0)
        {
            std::string c = coordinates;
            if ((st.transformFlags & TransformProjected) != 0)
            {
                const std::uint32_t count = st.transformFlags & 0xFF;
                const char* last = count == 2 ? ".y" : count == 3 ? ".z" : ".w";
                c = "(" + coordinates + " / " + coordinates + last + ")";
            }
            c += st.texture == ResourceTexture ? ".xy" : ".xyz";
            s += "    texel = texture(ffTexture" + std::to_string(i) + ", " + c + ");\n";
        }
        else
        {
            s += "    texel = vec4(1.0);\n";
        }
        const std::string c0 = Argument(st.colorArg0, i), c1 = Argument(st.colorArg1, i),
                          c2 = Argument(st.colorArg2, i);
        const std::string a0 = Argument(st.alphaArg0, i), a1 = Argument(st.alphaArg1, i),
                          a2 = Argument(st.alphaArg2, i);
        s += "    {\n        vec3 colour = " + Operation(st.colorOp, c0, c1, c2, ".rgb") + ";\n";
        if (st.colorOp == OpDotProduct3)
        {
            // The dot product goes to every channel, alpha included.
            s += "        float alpha = colour.r;\n";
        }
        else if (st.alphaOp == OpDisable)
        {
            s += "        float alpha = current.a;\n";
        }
        else
        {
            s += "        float alpha = " + Operation(st.alphaOp, a0, a1, a2, ".a") + ";\n";
        }
        s += std::string("        ") + (st.resultArg == ArgTemp ? "temp" : "current") +
             " = clamp(vec4(colour, alpha), 0.0, 1.0);\n    }\n";
    }
    s += "    vec4 colour = current;\n";
    if (key.specular)
    {
        s += "    colour.rgb = min(colour.rgb + specular.rgb, vec3(1.0));\n";
    }
    if (key.fog)
    {
        s += std::string("    colour.rgb = mix(ffFogColor.rgb, colour.rgb, clamp(") + VaryingName(10) +
             ".x, 0.0, 1.0));\n";
    }
    s += "    gfxColor0 = colour;\n}\n";
    return s;
}

void FillFixedFunctionBlock(const StateBlock& state, const Viewport& viewport, FixedFunctionBlock& block)
{
    std::memset(&block, 0, sizeof block);
    const Matrix& world = state.transforms[TransformWorld];
    const Matrix& view = state.transforms[TransformView];
    const Matrix worldView = Multiply(world, view);
    std::memcpy(block.worldView, worldView.m, 64);
    std::memcpy(block.projection, state.transforms[TransformProjection].m, 64);
    std::memcpy(block.normalMatrix, NormalMatrix(worldView).m, 64);
    block.viewport[0] = viewport.width != 0 ? 2.0f / static_cast<float>(viewport.width) : 0.0f;
    block.viewport[1] = viewport.height != 0 ? 2.0f / static_cast<float>(viewport.height) : 0.0f;
    block.viewport[2] = static_cast<float>(viewport.x);
    block.viewport[3] = static_cast<float>(viewport.y);
    Copy(state.material.diffuse, block.materialDiffuse);
    Copy(state.material.ambient, block.materialAmbient);
    Copy(state.material.specular, block.materialSpecular);
    Copy(state.material.emissive, block.materialEmissive);
    block.materialPower[0] = state.material.power;
    const auto& rs = state.renderStates;
    UnpackArgb(rs[RsAmbient], block.ambient);
    block.fog[0] = FloatFromBits(rs[RsFogStart]);
    block.fog[1] = FloatFromBits(rs[RsFogEnd]);
    block.fog[2] = FloatFromBits(rs[RsFogDensity]);
    UnpackArgb(rs[RsFogColor], block.fogColor);
    UnpackArgb(rs[RsTextureFactor], block.textureFactor);
    for (std::uint32_t i = 0; i < kTextureStageCount; ++i)
    {
        UnpackArgb(state.stageStates[i][TssConstant], block.stageConstant[i]);
        std::memcpy(block.textureTransform[i], state.transforms[TransformTexture0 + i].m, 64);
    }
    for (std::uint32_t j = 0; j < kLightCount; ++j)
    {
        const Light& light = state.lights[j];
        FixedFunctionLight& out = block.lights[j];
        Copy(light.diffuse, out.diffuse);
        Copy(light.specular, out.specular);
        Copy(light.ambient, out.ambient);
        // Lights are placed in world space; the programs light in camera space.
        const Vector3& p = light.position;
        for (int c = 0; c < 3; ++c)
        {
            out.position[c] = p.x * view.m[0][c] + p.y * view.m[1][c] + p.z * view.m[2][c] + view.m[3][c];
        }
        const Vector3& d = light.direction;
        float direction[3];
        for (int c = 0; c < 3; ++c)
        {
            direction[c] = d.x * view.m[0][c] + d.y * view.m[1][c] + d.z * view.m[2][c];
        }
        const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                       direction[2] * direction[2]);
        for (int c = 0; c < 3; ++c)
        {
            out.direction[c] = length > 0.0f ? direction[c] / length : 0.0f;
        }
        out.range[0] = light.range;
        out.range[1] = light.falloff;
        out.range[2] = light.attenuation0;
        out.range[3] = light.attenuation1;
        out.spot[0] = light.attenuation2;
        out.spot[1] = std::cos(light.theta * 0.5f);
        out.spot[2] = std::cos(light.phi * 0.5f);
    }
}

} // namespace gfx
