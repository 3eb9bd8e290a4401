/*
 * Sets up fixed-function vertex processing from named parameters, sending the device only what
 * differs from the values it was last given. Apply resolves each parameter to a slot through the
 * caller's binding cells, and CopyChanged compares that slot with a remembered copy in one
 * SharedState used by all descriptions. A changed copy is converted to the device's form and sent;
 * render and texture stage states go through the video's cached setters instead. The copies are
 * right only while they match the device, so ResetTransformCache has to follow a device reset.
 */
#include "engine/render/LightingDescription.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/D3D9Video.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"

namespace
{

// Where a value copied from a parameter came from: the slot and its change count at the time.
struct Source
{
    const kxParameterSlot* slot = nullptr;
    std::int32_t changeCount = -1;
};

// Copies the slot's value (at most `bytes`) into `copy` when the slot or its change count differ from the
// remembered ones and the bytes differ; true when it copied.
bool CopyChanged(const kxParameterSlot* slot, Source& source, void* copy, std::size_t bytes)
{
    // A null slot leaves the old copy in place, so a parameter that disappears keeps its last
    // value unless the caller handles null itself, as the transforms do.
    if (slot == nullptr || (slot == source.slot && slot->changeCount == source.changeCount))
    {
        return false;
    }
    // The source is remembered even when the bytes turn out equal, so a parameter rewritten with
    // the same value is compared once and then skipped by its count.
    source.slot = slot;
    source.changeCount = slot->changeCount;
    const void* data = slot->Data();
    // A slot smaller than the copy overwrites only the front; the remaining bytes keep their
    // earlier values.
    const std::size_t n = std::min<std::size_t>(bytes, slot->Size());
    if (data == nullptr || n == 0 || std::memcmp(copy, data, n) == 0)
    {
        return false;
    }
    std::memcpy(copy, data, n);
    return true;
}

// The arrays hold the raw parameter bytes for comparison, while `light` holds the converted values
// the device gets (specular doubled, direction negated). Sources are in the order ambient,
// diffuse, specular, direction.
struct LightCopy
{
    gfx::Light light{};
    float ambient[4] = {};
    float diffuse[4] = {};
    float specular[4] = {};
    float direction[4] = {};
    Source sources[4];
};

// The device-side values every lighting description shares.
struct SharedState
{
    SharedState()
    {
        for (LightCopy& l : lights)
        {
            l.light = Zeroed();
        }
    }

    // Every field 0: the descriptions set only type, colours and direction.
    static gfx::Light Zeroed()
    {
        gfx::Light light;
        light.type = 0;
        light.diffuse = {0, 0, 0, 0};
        light.direction = {0, 0, 0};
        return light;
    }

    bool registered = false;
    // Parameter ids, -1 until the first Apply looks them up; -1 resolves to no slot.
    std::int32_t world = -1, view = -1, projection = -1;
    std::int32_t emissive = -1, ambient = -1, diffuse = -1, specular = -1, shininess = -1, fogColor = -1;

    // The matrices last set, in the transposed form the parameters hold.
    gfx::Matrix transforms[3];
    Source transformSources[3];

    // False forces a send even when no parameter differs from its copy. All-zero parameters match
    // the initial copies, yet they still make a material with diffuse 1, 1, 1.
    bool materialSent = false;
    gfx::Material material{};
    float emissiveCopy[4] = {};
    float diffuseCopy[4] = {};
    float shininessCopy = 0.0f;
    Source materialSources[3];

    float fog[4] = {};
    Source fogSource;

    // Indexed by the light's position, so light 0 of every description shares one entry and is
    // sent again only where the two differ.
    LightCopy lights[gfx::kLightCount];
};

// Created on first use and never deleted, so no destructor runs at exit while something might
// still use it.
SharedState& Shared()
{
    static auto* state = new SharedState;
    return *state;
}

// Compares bytes, so a matrix holding -0.0 does not count as identity; in Apply that costs one
// extra SetTransform and nothing else.
bool IsIdentity(const gfx::Matrix& m)
{
    const gfx::Matrix identity;
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

std::uint32_t PackColour(const float c[4])
{
    return Colour{c[0], c[1], c[2], c[3]}.ToArgb();
}

} // namespace

void ResetTransformCache()
{
    SharedState& s = Shared();
    for (int i = 0; i < 3; ++i)
    {
        // Identity matches the device's transforms after a reset. The count of -1 makes the next
        // Apply compare the slot again although the slot itself is unchanged.
        s.transforms[i] = gfx::Matrix{};
        s.transformSources[i].changeCount = -1;
    }
    // A reset also gives the device its default material and lights back, so those are sent again too.
    s.materialSent = false;
    for (Source& source : s.materialSources)
    {
        source.changeCount = -1;
    }
    for (LightCopy& light : s.lights)
    {
        light = LightCopy{};
        // LightCopy{} brings back gfx::Light's own defaults, so the fields are zeroed again, as in
        // the SharedState constructor.
        light.light = SharedState::Zeroed();
    }
}

kxLightingDescription::kxLightingDescription(D3D9Video* v, const std::u16string& path) : video(v)
{
    name = path;
    std::string bytes;
    // A file that cannot be read is not parsed. In either failure construction still completes,
    // and Apply works with whatever `data` then holds.
    if (!ReadWholeFile(path, bytes) || !ReadLightingFile(bytes.data(), bytes.size(), data))
    {
        LogWarning(gLog, "%s contains errors", path.c_str());
    }
}

void kxLightingDescription::Apply(kxParameterSet* parameters, kxBindingArray& bindings)
{
    gfx::Device* device = video->Device();
    SharedState& s = Shared();
    if (video->currentVertexShader != nullptr)
    {
        device->SetVertexShader(nullptr);
        // Keeps the video's record in step with the device, which now has no vertex shader.
        video->currentVertexShader = nullptr;
    }
    if ((video->deviceFlags & kVideoHardwareTransform) == 0)
    {
        video->UseSoftwareBuffers();
    }

    if (!s.registered)
    {
        s.world = ParameterId(u"World");
        s.view = ParameterId(u"View");
        s.projection = ParameterId(u"Proj");
        s.emissive = ParameterId(u"MatEmissive");
        s.ambient = ParameterId(u"MatAmbient");
        s.diffuse = ParameterId(u"MatDiffuse");
        s.specular = ParameterId(u"MatSpecular");
        s.shininess = ParameterId(u"MatShininess");
        s.fogColor = ParameterId(u"FogColor");
        s.registered = true;
    }
    const std::int32_t lightCount = static_cast<std::int32_t>(data.lights.size());
    // Cells 0-2 are the transforms, 3-7 the material and 8 the fog colour; light j has the four
    // from 12 + 4 * j, so light 2 uses 20-23. Each cell must keep its parameter, since bindings
    // are resolved by cell.
    GrowBindings(bindings, 12 + 4 * lightCount);
    const auto resolve = [&](std::int32_t cell, std::int32_t id) -> const kxParameterSlot*
    {
        return parameters != nullptr && id != -1 ? ResolveBinding(bindings, cell, parameters, id, nullptr)
                                                 : nullptr;
    };

    // Transforms: the parameters hold them transposed for shaders.
    const std::int32_t transformIds[3] = {s.world, s.view, s.projection};
    const std::uint32_t transformStates[3] = {gfx::TransformWorld, gfx::TransformView,
                                              gfx::TransformProjection};
    for (int i = 0; i < 3; ++i)
    {
        const kxParameterSlot* slot = resolve(i, transformIds[i]);
        if (slot == nullptr)
        {
            if (!IsIdentity(s.transforms[i]))
            {
                // Identity is its own transpose, so it can go to the device without conversion.
                s.transforms[i] = gfx::Matrix{};
                device->SetTransform(transformStates[i], s.transforms[i]);
            }
            // Forgetting the source matters when the parameter returns: with the same slot and
            // count remembered, CopyChanged would skip it and the identity would stay on the
            // device.
            s.transformSources[i] = Source{};
        }
        else if (CopyChanged(slot, s.transformSources[i], s.transforms[i].m, 64))
        {
            // The transposed copy stays in the cache for the next comparison. A translation held
            // in m[0][3], m[1][3], m[2][3] reaches the device in m[3][0], m[3][1], m[3][2].
            gfx::Matrix m;
            for (int r = 0; r < 4; ++r)
            {
                for (int c = 0; c < 4; ++c)
                {
                    m.m[r][c] = s.transforms[i].m[c][r];
                }
            }
            device->SetTransform(transformStates[i], m);
        }
    }

    for (std::size_t i = 0; i < data.texCoordSources.size() && i < 8; ++i)
    {
        video->SetTextureStageStateCached(static_cast<std::uint32_t>(i), gfx::TssTexCoordIndex,
                                          static_cast<std::uint32_t>(data.texCoordSources[i]));
    }

    // Material: the ambient colour is "MatEmissive", the diffuse colour its complement with the alpha of
    // "MatDiffuse"; no emission, a white specular colour and a power of 16 x "MatShininess".
    bool materialChanged = !s.materialSent;
    // |= does not short-circuit, so every copy is refreshed even when the material is already
    // known to need sending.
    materialChanged |= CopyChanged(resolve(3, s.emissive), s.materialSources[0], s.emissiveCopy, 16);
    resolve(4, s.emissive);
    materialChanged |= CopyChanged(resolve(5, s.diffuse), s.materialSources[1], s.diffuseCopy, 16);
    resolve(6, s.specular);
    materialChanged |= CopyChanged(resolve(7, s.shininess), s.materialSources[2], &s.shininessCopy, 4);
    if (materialChanged)
    {
        gfx::Material& m = s.material;
        m.emissive = {0, 0, 0, 0};
        m.ambient = {s.emissiveCopy[0], s.emissiveCopy[1], s.emissiveCopy[2], s.emissiveCopy[3]};
        // For example, an emissive red of 0.3 gives ambient 0.3 and diffuse 0.7, and a shininess
        // of 0.5 gives a power of 8.
        m.diffuse = {1 - s.emissiveCopy[0], 1 - s.emissiveCopy[1], 1 - s.emissiveCopy[2], s.diffuseCopy[3]};
        m.specular = {1, 1, 1, 0};
        m.power = 16.0f * s.shininessCopy;
        device->SetMaterial(m);
        s.materialSent = true;
    }

    // The result is not needed, because the cached setter below takes the packed colour on every
    // call. The copy is updated with fog off too.
    CopyChanged(resolve(8, s.fogColor), s.fogSource, s.fog, 16);
    if (data.fogging)
    {
        video->SetRenderStateCached(gfx::RsFogEnable, 1);
        video->SetRenderStateCached(gfx::RsFogVertexMode, 3);
        // Render states are 32-bit integers, so the distances are passed as the bit patterns of
        // floats.
        video->SetRenderStateCached(gfx::RsFogStart, gfx::FloatBits(1.0f));
        video->SetRenderStateCached(gfx::RsFogEnd, gfx::FloatBits(10000.0f));
        video->SetRenderStateCached(gfx::RsFogColor, PackColour(s.fog));
    }
    else
    {
        video->SetRenderStateCached(gfx::RsFogEnable, 0);
    }

    if (!data.lighting)
    {
        video->SetRenderStateCached(gfx::RsLighting, 0);
        // The light copies stay untouched, and so do the device's lights, so they still agree when
        // a lit description is applied next.
        return;
    }
    video->SetRenderStateCached(gfx::RsLighting, 1);
    video->SetRenderStateCached(gfx::RsSpecularEnable, data.specular ? 1 : 0);
    for (std::int32_t j = 0; j < lightCount && j < static_cast<std::int32_t>(gfx::kLightCount); ++j)
    {
        const kxFixedLightRecord& record = data.lights[static_cast<std::size_t>(j)];
        LightCopy& copy = s.lights[j];
        // The type comes from the file rather than a parameter, so it is compared directly. After
        // a reset the copy's type is 0, and any other type causes a send.
        bool changed = copy.light.type != static_cast<std::uint32_t>(record.type);
        copy.light.type = static_cast<std::uint32_t>(record.type);
        if (CopyChanged(resolve(12 + 4 * j, record.ambient), copy.sources[0], copy.ambient, 16))
        {
            copy.light.ambient = {copy.ambient[0], copy.ambient[1], copy.ambient[2], copy.ambient[3]};
            changed = true;
        }
        if (CopyChanged(resolve(13 + 4 * j, record.diffuse), copy.sources[1], copy.diffuse, 16))
        {
            copy.light.diffuse = {copy.diffuse[0], copy.diffuse[1], copy.diffuse[2], copy.diffuse[3]};
            changed = true;
        }
        // Only light 0 gets a specular colour, at twice the parameter: 0.4 becomes 0.8.
        // CopyChanged stands before the index test, so the other lights' copies are still updated.
        if (CopyChanged(resolve(14 + 4 * j, record.specular), copy.sources[2], copy.specular, 16) && j == 0)
        {
            copy.light.specular = {2 * copy.specular[0], 2 * copy.specular[1], 2 * copy.specular[2],
                                   2 * copy.specular[3]};
            changed = true;
        }
        // Only three floats are compared and copied. The sign flips for the device: (0, 1, 0) is
        // sent as (0, -1, 0).
        if (CopyChanged(resolve(15 + 4 * j, record.direction), copy.sources[3], copy.direction, 12))
        {
            copy.light.direction = {-copy.direction[0], -copy.direction[1], -copy.direction[2]};
            changed = true;
        }
        if (changed)
        {
            device->SetLight(static_cast<std::uint32_t>(j), copy.light);
            device->LightEnable(static_cast<std::uint32_t>(j), true);
        }
    }
}
