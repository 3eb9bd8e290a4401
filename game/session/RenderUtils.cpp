/*
 * Computes the lookup textures on the CPU when a kxRenderUtils is constructed and publishes them
 * as local shader parameters. The constructor tries a half-float cube first and falls back to 8
 * bits; the outcome, kept in signedCube, decides the encoding, the parameter name and the shader
 * define together, since shaders rely on all three agreeing. FillCube and RampByte supply the
 * contents. The object owns both textures, while the pair from CreateSquareTarget belongs to its
 * caller.
 */
#include "game/session/RenderUtils.h"

#include <cmath>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/formats/ParameterSet.h"
#include "engine/runtime/Engine.h"

namespace
{

constexpr std::int32_t kTextureKind = 4;
constexpr std::int32_t kClamp = 3;

// The centre of texel (row, column) of a face of edge n, as the device's cube faces lie.
Vec3 TexelDirection(std::int32_t face, std::int32_t row, std::int32_t column, std::int32_t n)
{
    // The face is treated as a plane at distance h, with s and t measured from its centre to texel
    // centres. For n = 256, h is 128 and s runs from -127.5 in column 0 to 127.5 in column 255.
    const float h = static_cast<float>(n) * 0.5f;
    const float s = static_cast<float>(column) + 0.5f - h;
    const float t = static_cast<float>(row) + 0.5f - h;
    Vec3 d;
    switch (face)
    {
    case 0: d = {h, -t, -s}; break;
    case 1: d = {-h, -t, s}; break;
    case 2: d = {s, h, t}; break;
    case 3: d = {s, -h, -t}; break;
    case 4: d = {s, -t, h}; break;
    default: d = {-s, -t, -h}; break;
    }
    // One component is always h or -h, so the length is at least 0.5 for any edge of 1 or more.
    const float length = d.Length();
    return length > 1e-6f ? d.Scale(1.0f / length) : d;
}

// Returns null when the device refuses the format, which the constructor uses to choose its
// fallback.
kxTexture* CreateCube(kxVideo& video, std::int32_t format)
{
    kxTextureDesc desc;
    desc.kind = kxTextureCube;
    desc.format = format;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = kxRenderUtils::kCubeEdge;
    desc.levels = kxRenderUtils::kCubeLevels;
    return video.CreateTexture(desc);
}

// Every level and face as four floats a texel, {x, y, z, 0}, signed or as v * 0.5 + 0.5; the device
// converts them to the cube's format.
void FillCube(kxTexture& cube, bool encodeUnsigned)
{
    auto& faces = static_cast<kxCubeTextureObject&>(cube);
    const std::int32_t levels = cube.GetLevelCount();
    std::vector<float> texels;
    // Each level is computed from its own directions, with edges 256, 128 and 64 for three levels;
    // averaging the level above would shorten the vectors.
    for (std::int32_t level = 0, n = kxRenderUtils::kCubeEdge; level < levels && n > 0; ++level, n /= 2)
    {
        // Zeroing here supplies the fourth component, which the loops below never write.
        texels.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * 4, 0.0f);
        for (std::int32_t face = 0; face < 6; ++face)
        {
            float* out = texels.data();
            for (std::int32_t row = 0; row < n; ++row)
            {
                for (std::int32_t column = 0; column < n; ++column, out += 4)
                {
                    Vec3 d = TexelDirection(face, row, column, n);
                    if (encodeUnsigned)
                    {
                        d = d.Scale(0.5f) + Vec3{0.5f, 0.5f, 0.5f};
                    }
                    out[0] = d.x;
                    out[1] = d.y;
                    out[2] = d.z;
                }
            }
            const float edge = static_cast<float>(n);
            // A row is n texels of four 4-byte floats, hence n * 16 bytes: 4096 at the top level.
            faces.GetFace(face)->UploadLevel(Rect{0.0f, 0.0f, edge, edge}, level,
                                             kxLockedLevel{texels.data(), n * 16}, kxFormatA32B32G32R32F);
        }
    }
    // Clamping keeps filtering at a face's border from blending in texels of its opposite edge.
    cube.SetAddressU(kClamp);
    cube.SetAddressV(kClamp);
    cube.SetAddressW(kClamp);
}

std::uint8_t RampByte(std::int32_t i)
{
    // k is 1/2047 rounded down to single precision, the product and root are wider: the last byte is 254.
    const float k = 1.0f / 2047.0f;
    // The cast truncates: i = 512 gives a root of about 0.5001, times 255 about 127.5, stored as
    // 127. The index must not be negative.
    const double root = std::sqrt(static_cast<double>(i) * static_cast<double>(k));
    return static_cast<std::uint8_t>(root * 255.0);
}

} // namespace

kxSquareTarget CreateSquareTarget(std::int32_t kind, std::int32_t format, std::int32_t edge)
{
    kxSquareTarget target;
    kxVideo* video = gEngine->video.get();
    if (video == nullptr)
    {
        return target;
    }
    kxTextureDesc desc;
    desc.kind = kind;
    desc.format = format;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = edge;
    desc.levels = 1;
    desc.renderTarget = true;
    target.texture = video->CreateTexture(desc);
    // The depth surface has the same edge as the texture so that both can be bound together. It is
    // requested even if the texture was refused, so callers must test each pointer.
    target.depth = video->CreateDepthStencil(kxVideoMode{edge, edge}, kxFormatD24S8, true, nullptr);
    return target;
}

void AddLocalTexture(kxParameterSet* parameters, const char16_t* name, kxTexture* texture)
{
    if (parameters != nullptr)
    {
        // A null texture still adds the name, so the parameter exists even when creation failed.
        parameters->SetTexture(parameters->AddParameter(name, kTextureKind, true), texture);
    }
}

kxRenderUtils::kxRenderUtils(kxParameterSet* parameters)
{
    kxVideo* video = gEngine->video.get();
    const char16_t* define = u"UNSIGNED_CUBEMAP";
    if (video != nullptr)
    {
        normalizeCube = CreateCube(*video, kxFormatA16B16G16R16F);
        // This must be settled before the fallback below, or an 8-bit cube would count as signed.
        signedCube = normalizeCube != nullptr;
        if (normalizeCube == nullptr)
        {
            normalizeCube = CreateCube(*video, kxFormatR8G8B8);
        }
        // Both formats may have been refused; the unsigned name and define are then still
        // registered, with a null texture.
        if (normalizeCube != nullptr)
        {
            FillCube(*normalizeCube, !signedCube);
        }
    }
    if (signedCube)
    {
        define = u"SIGNED_CUBEMAP";
    }
    AddLocalTexture(parameters, signedCube ? u"NormalizeMap" : u"NormalizeMapSigned", normalizeCube);
    AddShaderDefine(define, u"1");

    if (video != nullptr)
    {
        kxTextureDesc desc;
        desc.format = kxFormatA8;
        desc.imageWidth = desc.width = kRampSize;
        desc.imageHeight = desc.height = 1;
        desc.levels = 1;
        sqrtTexture = video->CreateTexture(desc);
    }
    if (sqrtTexture != nullptr)
    {
        const Rect all = sqrtTexture->GetFullRect();
        const kxLockedLevel locked = sqrtTexture->LockLevel(all, 0);
        // A failed lock leaves the contents unwritten and needs no unlock. The ramp is one row of
        // one-byte texels, so the row pitch plays no part in the writes.
        if (locked.bits != nullptr)
        {
            auto* bytes = static_cast<std::uint8_t*>(locked.bits);
            for (std::int32_t i = 0; i < kRampSize; ++i)
            {
                bytes[i] = RampByte(i);
            }
            sqrtTexture->UnlockLevel(0);
        }
        // With wrapping, a filtered lookup near x = 1 would mix in the dark texel at x = 0.
        sqrtTexture->SetAddressU(kClamp);
        sqrtTexture->SetAddressV(kClamp);
    }
    AddLocalTexture(parameters, u"SqrtTex", sqrtTexture);
}

kxRenderUtils::~kxRenderUtils()
{
    // Either pointer may be null here, and deleting null does nothing.
    delete sqrtTexture;
    delete normalizeCube;
}
