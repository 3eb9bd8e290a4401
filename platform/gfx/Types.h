#pragma once
// The numbers and records of the device layer. They carry the values the engine's data and code use for
// render states, formats, pools and primitive types, so engine code can pass its numbers straight through.
#include <bit>
#include <cstdint>
#include <string>

namespace gfx
{

// Results of device calls; Ok and False are successes (False: "not yet" for query data).
enum Result : std::int32_t
{
    Ok = 0,
    False = 1,
    DeviceLost = -1,
    DeviceNotReset = -2,
    InvalidCall = -3,
    NotAvailable = -4,
    OutOfMemory = -5,
    WasStillDrawing = -6,
};

inline bool Succeeded(Result r)
{
    return r >= 0;
}

// Render and sampler states that hold a float (fog range, point size, depth bias, level-of-detail bias) carry
// its bit pattern.
constexpr std::uint32_t FloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

constexpr float FloatFromBits(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// A packed 0xAARRGGBB colour as red, green, blue and alpha from 0 to 1.
inline void UnpackArgb(std::uint32_t argb, float out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

enum Format : std::uint32_t
{
    FormatUnknown = 0,
    FormatR8G8B8 = 20,
    FormatA8R8G8B8 = 21,
    FormatX8R8G8B8 = 22,
    FormatR5G6B5 = 23,
    FormatX1R5G5B5 = 24,
    FormatA1R5G5B5 = 25,
    FormatA4R4G4B4 = 26,
    FormatA8 = 28,
    FormatP8 = 41,
    FormatL8 = 50,
    FormatD32 = 71,
    FormatD24S8 = 75,
    FormatD16 = 80,
    FormatL16 = 81,
    FormatIndex16 = 101,
    FormatIndex32 = 102,
    FormatR16F = 111,
    FormatA16B16G16R16F = 113,
    FormatR32F = 114,
    FormatA32B32G32R32F = 116,
    FormatDXT1 = FourCC('D', 'X', 'T', '1'),
    FormatDXT3 = FourCC('D', 'X', 'T', '3'),
    FormatDXT5 = FourCC('D', 'X', 'T', '5'),
};

enum Pool : std::uint32_t
{
    PoolDefault = 0,
    PoolManaged = 1,
    PoolSystemMem = 2,
};

enum Usage : std::uint32_t
{
    UsageRenderTarget = 0x1,
    UsageDepthStencil = 0x2,
    UsageWriteOnly = 0x8,
    UsageSoftwareProcessing = 0x10,
    UsageDynamic = 0x200,
    UsageAutoGenMipmap = 0x400,
};

enum LockFlags : std::uint32_t
{
    LockReadOnly = 0x10,
    LockNoOverwrite = 0x1000,
    LockDiscard = 0x2000,
};

enum ResourceType : std::uint32_t
{
    ResourceSurface = 1,
    ResourceVolume = 2,
    ResourceTexture = 3,
    ResourceVolumeTexture = 4,
    ResourceCubeTexture = 5,
    ResourceVertexBuffer = 6,
    ResourceIndexBuffer = 7,
};

enum PrimitiveType : std::int32_t
{
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

enum ClearFlags : std::uint32_t
{
    ClearTarget = 1,
    ClearZBuffer = 2,
    ClearStencil = 4,
};

// Render states: the ones the device applies itself are listed by name; every other number below
// kRenderStateCount is stored for the fixed-function emulation to read.
enum RenderState : std::uint32_t
{
    RsZEnable = 7,
    RsFillMode = 8,
    RsShadeMode = 9,
    RsZWriteEnable = 14,
    RsAlphaTestEnable = 15,
    RsLastPixel = 16,
    RsSrcBlend = 19,
    RsDestBlend = 20,
    RsCullMode = 22,
    RsZFunc = 23,
    RsAlphaRef = 24,
    RsAlphaFunc = 25,
    RsDitherEnable = 26,
    RsAlphaBlendEnable = 27,
    RsFogEnable = 28,
    RsSpecularEnable = 29,
    RsFogColor = 34,
    RsFogTableMode = 35,
    RsFogStart = 36,
    RsFogEnd = 37,
    RsFogDensity = 38,
    RsRangeFogEnable = 48,
    RsStencilEnable = 52,
    RsStencilFail = 53,
    RsStencilZFail = 54,
    RsStencilPass = 55,
    RsStencilFunc = 56,
    RsStencilRef = 57,
    RsStencilMask = 58,
    RsStencilWriteMask = 59,
    RsTextureFactor = 60,
    RsWrap0 = 128,
    RsClipping = 136,
    RsLighting = 137,
    RsAmbient = 139,
    RsFogVertexMode = 140,
    RsColorVertex = 141,
    RsLocalViewer = 142,
    RsNormalizeNormals = 143,
    RsDiffuseMaterialSource = 145,
    RsSpecularMaterialSource = 146,
    RsAmbientMaterialSource = 147,
    RsEmissiveMaterialSource = 148,
    RsVertexBlend = 151,
    RsClipPlaneEnable = 152,
    RsPointSize = 154,
    RsPointSizeMin = 155,
    RsPointSpriteEnable = 156,
    RsPointScaleEnable = 157,
    RsMultisampleAntialias = 161,
    RsMultisampleMask = 162,
    RsPointSizeMax = 166,
    RsIndexedVertexBlendEnable = 167,
    RsColorWriteEnable = 168,
    RsTweenFactor = 170,
    RsBlendOp = 171,
    RsScissorTestEnable = 174,
    RsSlopeScaleDepthBias = 175,
    RsColorWriteEnable1 = 190,
    RsColorWriteEnable2 = 191,
    RsColorWriteEnable3 = 192,
    RsBlendFactor = 193,
    RsSrgbWriteEnable = 194,
    RsDepthBias = 195,
    RsSeparateAlphaBlendEnable = 206,
    RsSrcBlendAlpha = 207,
    RsDestBlendAlpha = 208,
    RsBlendOpAlpha = 209,
};
constexpr std::uint32_t kRenderStateCount = 210;

enum FillMode : std::uint32_t
{
    FillPoint = 1,
    FillWireframe = 2,
    FillSolid = 3,
};

enum Cull : std::uint32_t
{
    CullNone = 1,
    CullCW = 2,
    CullCCW = 3,
};

enum Compare : std::uint32_t
{
    CmpNever = 1,
    CmpLess = 2,
    CmpEqual = 3,
    CmpLessEqual = 4,
    CmpGreater = 5,
    CmpNotEqual = 6,
    CmpGreaterEqual = 7,
    CmpAlways = 8,
};

enum Blend : std::uint32_t
{
    BlendZero = 1,
    BlendOne = 2,
    BlendSrcColor = 3,
    BlendInvSrcColor = 4,
    BlendSrcAlpha = 5,
    BlendInvSrcAlpha = 6,
    BlendDestAlpha = 7,
    BlendInvDestAlpha = 8,
    BlendDestColor = 9,
    BlendInvDestColor = 10,
    BlendSrcAlphaSat = 11,
    BlendBothSrcAlpha = 12,
    BlendBothInvSrcAlpha = 13,
    BlendBlendFactor = 14,
    BlendInvBlendFactor = 15,
};

enum BlendOp : std::uint32_t
{
    BlendOpAdd = 1,
    BlendOpSubtract = 2,
    BlendOpRevSubtract = 3,
    BlendOpMin = 4,
    BlendOpMax = 5,
};

enum StencilOp : std::uint32_t
{
    StencilKeep = 1,
    StencilZero = 2,
    StencilReplace = 3,
    StencilIncrSat = 4,
    StencilDecrSat = 5,
    StencilInvert = 6,
    StencilIncr = 7,
    StencilDecr = 8,
};

enum SamplerState : std::uint32_t
{
    SampAddressU = 1,
    SampAddressV = 2,
    SampAddressW = 3,
    SampBorderColor = 4,
    SampMagFilter = 5,
    SampMinFilter = 6,
    SampMipFilter = 7,
    SampMipMapLodBias = 8,
    SampMaxMipLevel = 9,
    SampMaxAnisotropy = 10,
    SampSrgbTexture = 11,
    SampElementIndex = 12,
    SampDMapOffset = 13,
};
constexpr std::uint32_t kSamplerStateCount = 14;
// Samplers 0..15 are the pixel stages; 16..19 are the vertex-texture samplers (numbered 257..260 by
// callers, which the device folds onto 16..19).
constexpr std::uint32_t kSamplerCount = 20;
constexpr std::uint32_t kVertexSamplerBase = 257;

enum TextureAddress : std::uint32_t
{
    AddressWrap = 1,
    AddressMirror = 2,
    AddressClamp = 3,
    AddressBorder = 4,
    AddressMirrorOnce = 5,
};

enum TextureFilter : std::uint32_t
{
    FilterNone = 0,
    FilterPoint = 1,
    FilterLinear = 2,
    FilterAnisotropic = 3,
};

// Texture-stage states are stored for the fixed-function emulation; 33 values per stage (1..32).
constexpr std::uint32_t kTextureStageStateCount = 33;
constexpr std::uint32_t kTextureStageCount = 8;
enum TextureStageState : std::uint32_t
{
    TssColorOp = 1,
    TssColorArg1 = 2,
    TssColorArg2 = 3,
    TssAlphaOp = 4,
    TssAlphaArg1 = 5,
    TssAlphaArg2 = 6,
    TssBumpEnvMat00 = 7,
    TssBumpEnvMat01 = 8,
    TssBumpEnvMat10 = 9,
    TssBumpEnvMat11 = 10,
    TssTexCoordIndex = 11,
    TssBumpEnvLScale = 22,
    TssBumpEnvLOffset = 23,
    TssTextureTransformFlags = 24,
    TssColorArg0 = 26,
    TssAlphaArg0 = 27,
    TssResultArg = 28,
    TssConstant = 32,
};

enum TransformState : std::uint32_t
{
    TransformView = 2,
    TransformProjection = 3,
    TransformTexture0 = 16,
    TransformWorld = 256,
};

// Vertex declaration element types and usages.
enum DeclType : std::uint8_t
{
    DeclFloat1 = 0,
    DeclFloat2 = 1,
    DeclFloat3 = 2,
    DeclFloat4 = 3,
    DeclColor = 4,
    DeclUByte4 = 5,
    DeclShort2 = 6,
    DeclShort4 = 7,
    DeclUByte4N = 8,
    DeclShort2N = 9,
    DeclShort4N = 10,
    DeclUShort2N = 11,
    DeclUShort4N = 12,
    DeclUDec3 = 13,
    DeclDec3N = 14,
    DeclFloat16x2 = 15,
    DeclFloat16x4 = 16,
    DeclUnused = 17,
};

enum DeclUsage : std::uint8_t
{
    UsagePosition = 0,
    UsageBlendWeight = 1,
    UsageBlendIndices = 2,
    UsageNormal = 3,
    UsagePSize = 4,
    UsageTexCoord = 5,
    UsageTangent = 6,
    UsageBinormal = 7,
    UsageTessFactor = 8,
    UsagePositionT = 9,
    UsageColor = 10,
    UsageFog = 11,
    UsageDepth = 12,
    UsageSample = 13,
};

struct VertexElement
{
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = DeclFloat3;
    std::uint8_t method = 0;
    std::uint8_t usage = UsagePosition;
    std::uint8_t usageIndex = 0;
};

// The end marker of an element list.
constexpr VertexElement kDeclEnd{0xFF, 0, DeclUnused, 0, 0, 0};

inline bool operator==(const VertexElement& a, const VertexElement& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.type == b.type && a.method == b.method &&
           a.usage == b.usage && a.usageIndex == b.usageIndex;
}

// Vertex inputs one program reads, as on the original device (and the fewest OpenGL offers).
constexpr std::uint32_t kVertexInputs = 16;

// The name of a vertex element's usage as a shader semantic ("POSITION", "NORMAL", ...); null for none.
constexpr const char* UsageName(int usage)
{
    constexpr const char* kNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",    "PSIZE",
                                      "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                      "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
    return usage >= 0 && usage < static_cast<int>(sizeof kNames / sizeof kNames[0]) ? kNames[usage] : nullptr;
}

// The GLSL input location of a vertex element, by semantic. Shader translators use the same mapping so
// that declarations and programs meet without reflection. -1: the semantic has no fixed location; a
// program's input of such a semantic (POSITION1 and up, NORMAL1 and up, ...) takes a location its other
// inputs leave free and is named "vrAttribute_" + UsageName + index, and the device binds the element of
// that semantic there while the program draws.
constexpr int AttributeLocation(int usage, int usageIndex)
{
    switch (usage)
    {
    case UsagePosition:
    case UsagePositionT:
        return usageIndex == 0 ? 0 : -1;
    case UsageBlendWeight:
        return usageIndex == 0 ? 1 : -1;
    case UsageBlendIndices:
        return usageIndex == 0 ? 2 : -1;
    case UsageNormal:
        return usageIndex == 0 ? 3 : -1;
    case UsageColor:
        return usageIndex < 2 ? 4 + usageIndex : -1;
    case UsageTangent:
        return usageIndex == 0 ? 6 : -1;
    case UsageBinormal:
        return usageIndex == 0 ? 7 : -1;
    case UsageTexCoord:
        return usageIndex < 8 ? 8 + usageIndex : -1;
    default:
        return -1;
    }
}

struct Matrix
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct ColorValue
{
    float r = 0, g = 0, b = 0, a = 0;
};

struct Vector3
{
    float x = 0, y = 0, z = 0;
};

struct Material
{
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
};

enum LightType : std::uint32_t
{
    LightPoint = 1,
    LightSpot = 2,
    LightDirectional = 3,
};

struct Light
{
    std::uint32_t type = LightDirectional;
    ColorValue diffuse{1, 1, 1, 0}, specular, ambient;
    Vector3 position, direction{0, 0, 1};
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};

struct Viewport
{
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

struct Rect
{
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct LockedRect
{
    std::int32_t pitch = 0;
    void* bits = nullptr;
};

struct SurfaceDesc
{
    Format format = FormatUnknown;
    ResourceType type = ResourceSurface;
    std::uint32_t usage = 0;
    Pool pool = PoolDefault;
    std::uint32_t width = 0, height = 0;
};

struct DisplayMode
{
    std::uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = FormatUnknown;
};

struct AdapterIdentifier
{
    std::string driver;
    std::string description;
    std::uint32_t vendorId = 0, deviceId = 0;
};

// The subset of the capability record the engine reads.
struct Caps
{
    std::uint32_t vertexShaderMajor = 3, vertexShaderMinor = 0;
    std::uint32_t pixelShaderMajor = 3, pixelShaderMinor = 0;
    std::uint32_t maxVertexShaderConst = 256;
    bool hardwareTransformAndLight = true;
    bool mipCubeMap = true;
    std::uint32_t maxTextureWidth = 8192, maxTextureHeight = 8192;
    std::uint32_t maxTextureBlendStages = 8;
    std::uint32_t maxSimultaneousTextures = 8;
    std::uint32_t maxUserClipPlanes = 6;
};

// Behaviour flags of device creation.
enum CreateFlags : std::uint32_t
{
    CreateFpuPreserve = 0x2,
    CreateSoftwareVertexProcessing = 0x20,
    CreateHardwareVertexProcessing = 0x40,
    CreateMixedVertexProcessing = 0x80,
};

struct PresentParameters
{
    std::uint32_t backBufferWidth = 0, backBufferHeight = 0;
    Format backBufferFormat = FormatA8R8G8B8;
    std::uint32_t backBufferCount = 1;
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    Format autoDepthStencilFormat = FormatD24S8;
    bool lockableBackBuffer = false;
    bool immediate = true;
};

struct GammaRamp
{
    std::uint16_t red[256], green[256], blue[256];
};

// Bytes of one pixel (0 for block-compressed formats), and for block formats the bytes of one 4x4 block.
std::uint32_t BytesPerPixel(Format format);
std::uint32_t BytesPerBlock(Format format);
bool IsCompressed(Format format);
bool IsDepthFormat(Format format);
// Bytes of one row of pixels (or of one row of 4x4 blocks) of the given width.
std::uint32_t RowPitch(Format format, std::uint32_t width);
// Rows of memory for a height (block rows for compressed formats).
std::uint32_t RowCount(Format format, std::uint32_t height);

} // namespace gfx
