/*
 * Builds two ready-made skies as plain data and turns lighting, fog and flare values into the
 * bytes of their files. Each sky starts from two lights and a fog, from which the dynamic lights
 * and the flare direction are derived, and then has its dome gradient painted using that fog's
 * colour. The encoders are a separate step: they take lights, fog or a direction from the caller
 * and share one header layout.
 */
#include "tools/sky/SkyWriter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/model/GeometryWriter.h"

namespace
{

void AppendColour(std::vector<std::uint8_t>& out, const Colour& c)
{
    AppendFloats(out, {c.r, c.g, c.b, c.a});
}

std::vector<std::uint8_t> Header(std::int32_t version)
{
    // Three characters with no terminator, so the version starts at offset 3.
    std::vector<std::uint8_t> out{'K', 'X', '2'};
    AppendInt32(out, version);
    return out;
}

Colour Rgb(int r, int g, int b)
{
    return Colour{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                  static_cast<float>(b) / 255.0f, 1.0f};
}

} // namespace

// The version alone decides the layout after the lights: 1 adds far distance, colour and
// intensity, 2 puts the near distance ahead of those, and any other value ends the file after the
// lights. No light count is written, so all three go out even when one has zero intensity.
std::vector<std::uint8_t> EncodeLightingFile(std::int32_t version, const SkyLightData lights[3],
                                             const SkyFogData& fog)
{
    std::vector<std::uint8_t> out = Header(version);
    for (int i = 0; i < 3; ++i)
    {
        const SkyLightData& light = lights[i];
        AppendFloats(
            out, {light.rotation.x, light.rotation.y, light.rotation.z, light.rotation.w, light.intensity});
        AppendColour(out, light.ambient);
        AppendColour(out, light.diffuse);
        AppendColour(out, light.specular);
    }
    if (version == 2)
    {
        AppendFloats(out, {fog.nearDistance});
    }
    if (version == 1 || version == 2)
    {
        AppendFloats(out, {fog.farDistance});
        AppendColour(out, fog.colour);
        AppendFloats(out, {fog.intensity});
    }
    return out;
}

std::vector<std::uint8_t> EncodeFlareFile(const Vec3& direction)
{
    std::vector<std::uint8_t> out = Header(0x10000000);
    AppendFloats(out, {direction.x, direction.y, direction.z});
    return out;
}

// Gives the rotation that turns +Z onto the direction, about the axis perpendicular to both. For
// (1, 0, 0) the cross product is (0, 1, 0) and the dot product 0, hence a quarter turn about +Y.
Quaternion ShiningAlong(const Vec3& direction)
{
    Vec3 to = direction;
    to.Normalize();
    const Vec3 from{0.0f, 0.0f, 1.0f};
    Vec3 axis = from.Cross(to);
    if (axis.Length() < 1e-6f)
    {
        // Parallel vectors leave no usable axis: the same way needs no turn, the opposite way a
        // half turn.
        return to.z > 0.0f ? Quaternion{0.0f, 0.0f, 0.0f, 1.0f} : Quaternion::FromAxisAngle(UpAxis, kPi);
    }
    axis.Normalize();
    // Rounding can push the dot product just past 1, where acos would return NaN.
    return Quaternion::FromAxisAngle(axis, std::acos(std::clamp(from.Dot(to), -1.0f, 1.0f)));
}

namespace
{

// Stops are listed with rising v, at least two of them, because blending divides by the gap
// between neighbours.
struct GradientStop
{
    float v;
    Colour colour;
};

// The dome's texture, 4 by 64, blended between the stops from the zenith (v 0) down.
void PaintGradient(SkyDefinition& sky, const std::vector<GradientStop>& stops)
{
    sky.gradientWidth = 4;
    sky.gradientHeight = 64;
    for (int y = 0; y < sky.gradientHeight; ++y)
    {
        // Sampled at the row's centre, so row 31 has v 31.5 / 64 = 0.492.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(sky.gradientHeight);
        std::size_t s = 0;
        // Halts at the last pair at the latest, so s + 1 stays a valid index. In the orange sky
        // row 31 settles on the stops 0.44 and 0.5, with t about 0.87.
        while (s + 2 < stops.size() && stops[s + 1].v < v)
        {
            ++s;
        }
        const float t = std::clamp((v - stops[s].v) / (stops[s + 1].v - stops[s].v), 0.0f, 1.0f);
        const Colour& a = stops[s].colour;
        const Colour& b = stops[s + 1].colour;
        const auto channel = [t](float from, float to)
        { return static_cast<std::uint8_t>(std::lround(255.0f * (from + (to - from) * t))); };
        for (int x = 0; x < sky.gradientWidth; ++x)
        {
            // Bytes go in blue, green, red, alpha order, unlike the colours in the lighting file.
            // They are appended, so the gradient must be empty beforehand.
            sky.gradient.insert(sky.gradient.end(), {channel(a.b, b.b), channel(a.g, b.g), channel(a.r, b.r), 255});
        }
    }
}

struct LightColours
{
    Colour ambient;
    Colour diffuse;
    Colour specular;
};

// A key light and a fill (the third light off), the same for the dynamic lights, the fog, and the flare
// facing the key light.
SkyDefinition TwoLightSky(const Vec3& keyAlong, const LightColours& key, const Vec3& fillAlong,
                          const LightColours& fill, const SkyFogData& fog)
{
    SkyDefinition sky;
    const std::pair<const Vec3*, const LightColours*> lights[2] = {{&keyAlong, &key}, {&fillAlong, &fill}};
    for (int i = 0; i < 2; ++i)
    {
        SkyLightData& light = sky.staticLights[i];
        light.rotation = ShiningAlong(*lights[i].first);
        light.ambient = lights[i].second->ambient;
        light.diffuse = lights[i].second->diffuse;
        light.specular = lights[i].second->specular;
    }
    // Must precede the copy below, or the third dynamic light would stay on.
    sky.staticLights[2].intensity = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        sky.dynamicLights[i] = sky.staticLights[i];
    }
    sky.fog = fog;
    // The key vector is the way the light travels; the flare needs the way back to its source.
    sky.flareDirection = keyAlong.Negate();
    sky.flareDirection.Normalize();
    return sky;
}

} // namespace

SkyDefinition OrangeSky()
{
    // A low sun behind the camera's left shoulder, a cool bounce from the other side, the third light off.
    SkyDefinition sky =
        TwoLightSky(Vec3{0.55f, -0.45f, 0.7f}, {Rgb(84, 62, 56), Rgb(255, 200, 135), Rgb(255, 230, 180)},
                    Vec3{-0.6f, -0.3f, -0.75f}, {Rgb(18, 16, 24), Rgb(64, 56, 84), Rgb(0, 0, 0)},
                    SkyFogData{150.0f, 2600.0f, Rgb(214, 152, 116), 1.0f});

    // Dusk blue at the zenith, rose, a bright orange band at the horizon, and below it the haze of the fog.
    PaintGradient(sky, {{0.0f, Rgb(58, 66, 128)},
                        {0.3f, Rgb(150, 104, 130)},
                        {0.44f, Rgb(236, 146, 98)},
                        {0.5f, Rgb(255, 186, 104)},
                        {0.53f, sky.fog.colour},
                        {1.0f, sky.fog.colour}});
    return sky;
}

// The last two stops share the fog colour, so every row below v 0.53 is flat haze; only rows 32
// and 33 blend into it.
SkyDefinition NightSky()
{
    // A high cold moon and a faint fill from behind.
    SkyDefinition sky = TwoLightSky(Vec3{-0.3f, -0.85f, 0.4f}, {Rgb(22, 26, 44), Rgb(96, 112, 160), Rgb(150, 170, 220)},
                                    Vec3{0.5f, -0.2f, -0.8f}, {Rgb(8, 8, 14), Rgb(24, 24, 40), Rgb(0, 0, 0)},
                                    SkyFogData{100.0f, 2000.0f, Rgb(20, 24, 40), 1.0f});
    // Near black overhead, deep blue towards the horizon, then the haze.
    PaintGradient(sky, {{0.0f, Rgb(4, 6, 16)},
                        {0.4f, Rgb(14, 20, 52)},
                        {0.5f, Rgb(40, 52, 96)},
                        {0.53f, sky.fog.colour},
                        {1.0f, sky.fog.colour}});
    return sky;
}
