/*
 * Makes the effects' pictures, meshes and sounds from formulas and seeds, keeping no state between
 * calls. Paint asks a shading function for the colour of each pixel, with value noise and radial
 * falloffs giving the irregular and round shapes. Meshes are gathered as vertex and index lists,
 * which go to TexturedMesh with a box worked out here. StereoSamples asks a level function for
 * each sample in time order, which lets the noise sounds carry filter state from one call to the
 * next. Each random source has its own seeded object, so no result depends on what was made before
 * it.
 */
#include "tools/effects/EffectsData.h"

#include <algorithm>
#include <cmath>

#include "tools/model/SampleModels.h"

namespace
{

constexpr float kTau = 6.2831853f;

// The runtime's generator, seeded: the data comes out the same on every machine.
class Seeded
{
public:
    explicit Seeded(std::uint32_t seed) : state(seed) {}
    // 0 to 1.
    float Next()
    {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on.
        state = state * 214013u + 2531011u;
        // Uses 15 of the upper bits, as the low bits of such a generator repeat quickly. Seed 1
        // gives 2745024, whose bits are 41, so about 0.00125. Both 0 and 1 can occur.
        return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    }

private:
    std::uint32_t state;
};

// Smooth noise from 0 to 1 over a grid of `cells` by `cells` random values, wrapping at the edges.
class ValueNoise
{
public:
    // `cells` must be above zero, because Cell takes remainders by it.
    ValueNoise(std::uint32_t seed, std::int32_t cells)
        : size(cells), values(static_cast<std::size_t>(cells * cells))
    {
        Seeded random(seed);
        for (float& v : values)
        {
            v = random.Next();
        }
    }
    // x and y from 0 to 1.
    float At(float x, float y) const
    {
        // With 4 cells, x = 0.3 becomes 1.2: column 1, a fifth of the way to column 2, which
        // Smooth turns into 0.104. x = 1 falls on column 4, which Cell wraps to column 0.
        const float fx = x * static_cast<float>(size);
        const float fy = y * static_cast<float>(size);
        // Rounds down rather than towards zero, so the fraction stays between 0 and 1 for negative
        // positions too.
        const auto x0 = static_cast<std::int32_t>(std::floor(fx));
        const auto y0 = static_cast<std::int32_t>(std::floor(fy));
        const float tx = Smooth(fx - static_cast<float>(x0));
        const float ty = Smooth(fy - static_cast<float>(y0));
        const float top = Lerp(Cell(x0, y0), Cell(x0 + 1, y0), tx);
        const float bottom = Lerp(Cell(x0, y0 + 1), Cell(x0 + 1, y0 + 1), tx);
        return Lerp(top, bottom, ty);
    }

private:
    // Flat at both 0 and 1, so no crease shows along the grid lines.
    static float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
    float Cell(std::int32_t x, std::int32_t y) const
    {
        // The remainder of a negative number is negative in C++, hence the second step: -1 in a
        // grid of 4 gives -1, then 3.
        const std::int32_t wx = ((x % size) + size) % size;
        const std::int32_t wy = ((y % size) + size) % size;
        return values[static_cast<std::size_t>(wy * size + wx)];
    }

    std::int32_t size;
    std::vector<float> values;
};

// Channels run from 0 to 1; Byte clamps what lies outside. Paint stores them in the order blue,
// green, red, alpha.
struct Rgba
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// Clamped before rounding, since a value past the range would wrap in a byte. 0.5 gives 128.
std::uint8_t Byte(float v)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// A picture from a function of the pixel's centre in 0..1.
template <class Shade>
EffectPicture Paint(std::string path, std::int32_t width, std::int32_t height, Shade shade)
{
    EffectPicture picture{std::move(path), width, height, {}};
    picture.bgra.reserve(static_cast<std::size_t>(width * height * 4));
    for (std::int32_t y = 0; y < height; ++y)
    {
        for (std::int32_t x = 0; x < width; ++x)
        {
            // Half a pixel is added to reach the centre: over 64 pixels u runs from 0.0078 to
            // 0.9922 and never touches 0 or 1.
            const Rgba c = shade((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                 (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
            picture.bgra.insert(picture.bgra.end(), {Byte(c.b), Byte(c.g), Byte(c.r), Byte(c.a)});
        }
    }
    return picture;
}

// Distance from the middle as a share of the half size.
float Radius(float u, float v)
{
    // 0 in the middle, 1 where the edges are nearest and about 1.41 in the corners.
    const float dx = 2.0f * u - 1.0f;
    const float dy = 2.0f * v - 1.0f;
    return std::sqrt(dx * dx + dy * dy);
}

// Fades smoothly from 1 in the middle to 0 at r = 1; r = 0.5 gives 0.5625. Without the limit at
// zero, the square would grow again in the corners.
float Falloff(float r)
{
    const float inside = std::max(1.0f - r * r, 0.0f);
    return inside * inside;
}

constexpr int kSampleRate = 44100;

// `seconds` of one signal at 44100 Hz written to both channels; value(fraction of the way, seconds in)
// gives each sample as a 16-bit level.
template <class Value> std::vector<std::int16_t> StereoSamples(float seconds, Value value)
{
    // A part of a frame at the end is dropped.
    const auto frames = static_cast<std::int32_t>(seconds * static_cast<float>(kSampleRate));
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(frames) * 2);
    for (std::int32_t i = 0; i < frames; ++i)
    {
        // Stops one step short of 1, so that in a loop the value for 1 is the first sample again.
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        // Called once a frame and then stored twice, so a function with a random source advances
        // once for both channels. Nothing is clamped here: the level must already fit 16 bits.
        const auto sample = static_cast<std::int16_t>(
            std::lround(value(t, static_cast<float>(i) / static_cast<float>(kSampleRate))));
        samples.push_back(sample);
        samples.push_back(sample);
    }
    return samples;
}

} // namespace

std::vector<EffectPicture> EffectPictures(std::uint32_t seed)
{
    const ValueNoise coarse(seed, 4);
    // Another seed as well as a finer grid, so the two patterns are unrelated.
    const ValueNoise fine(seed + 1, 8);
    std::vector<EffectPicture> pictures;
    // Along the ribbon u runs from the oldest point (0) to the head (1); v runs across it.
    pictures.push_back(
        Paint("Textures/Spark.KXT", 64, 16,
              [](float u, float v)
              {
                  // A bell curve across the ribbon: about a third is left 0.22 from the middle and
                  // under one hundredth at the edges.
                  const float across = std::exp(-std::pow((v - 0.5f) / 0.22f, 2.0f));
                  return Rgba{1.0f, 0.85f + 0.15f * u, 0.45f + 0.5f * u, across * std::pow(u, 1.5f)};
              }));
    pictures.push_back(
        Paint("Textures/Smoke.KXT", 64, 64,
              [&](float u, float v)
              {
                  const float billow = 0.55f + 0.45f * coarse.At(u, v);
                  const float grey = 0.32f + 0.18f * fine.At(u, v);
                  // The falloff takes alpha to zero before the corners, so the square outline of
                  // the picture does not show.
                  return Rgba{grey, grey, grey * 1.05f, 0.85f * Falloff(Radius(u, v)) * billow};
              }));
    pictures.push_back(Paint("Textures/Fire.KXT", 64, 64,
                             [&](float u, float v)
                             {
                                 // One value drives both colour and opacity: the hot middle is
                                 // yellowish and solid, the rim red and clear.
                                 const float heat = Falloff(Radius(u, v)) * (0.6f + 0.4f * fine.At(u, v));
                                 return Rgba{1.0f, 0.35f + 0.6f * heat, 0.1f + 0.4f * heat * heat, heat};
                             }));
    pictures.push_back(Paint("Textures/Blood.KXT", 32, 32,
                             [](float u, float v) {
                                 return Rgba{0.55f, 0.02f, 0.03f, Falloff(Radius(u, v))};
                             }));
    pictures.push_back(
        Paint("Textures/BloodSplat.KXT", 64, 64,
              [&](float u, float v)
              {
                  // A blot whose edge wanders with the angle, with a few drops around it.
                  const float angle = std::atan2(2.0f * v - 1.0f, 2.0f * u - 1.0f) / kTau + 0.5f;
                  // The noise wraps, so the outline closes where the angle jumps from 1 back to 0.
                  // The edge lies between 0.45 and 0.8 of the half size.
                  const float edge = 0.45f + 0.35f * coarse.At(angle, 0.5f);
                  const float r = Radius(u, v);
                  // The factor 12 makes a soft rim about 0.08 wide instead of a jagged one.
                  const float blot = std::clamp((edge - r) * 12.0f, 0.0f, 1.0f);
                  // Only the peaks of the noise become drops, and the limit of 0.95 keeps them off
                  // the border.
                  const float drops = fine.At(u * 2.0f, v * 2.0f) > 0.8f && r < 0.95f ? 1.0f : 0.0f;
                  return Rgba{0.45f + 0.15f * fine.At(u, v), 0.02f, 0.02f, std::max(blot, drops)};
              }));
    // Across the strip u runs from one edge to the other; the tread repeats along v.
    pictures.push_back(Paint("Textures/Skid.KXT", 32, 64,
                             [&](float u, float v)
                             {
                                 // Fades in over the outer sixth of each side; u = 1/12 gives one
                                 // half.
                                 const float edges = std::clamp(std::min(u, 1.0f - u) * 6.0f, 0.0f, 1.0f);
                                 // Four whole waves along v, so the tread joins up when the strip
                                 // repeats; the share of u slants it.
                                 const float tread = 0.75f + 0.25f * std::sin(v * kTau * 4.0f + u * 3.0f);
                                 const float shade = 0.12f + 0.1f * fine.At(u, v);
                                 return Rgba{shade, shade, shade, 0.7f * edges * tread};
                             }));
    // u is a band's age: bright while new, gone by the end.
    pictures.push_back(
        Paint("Textures/Trail.KXT", 64, 8,
              [](float u, float) {
                  return Rgba{0.75f + 0.25f * (1.0f - u), 0.85f + 0.15f * (1.0f - u), 1.0f, 1.0f - u};
              }));
    pictures.push_back(Paint("Textures/Shockwave.KXT", 64, 64,
                             [](float u, float v)
                             {
                                 // Brightest at 0.82 of the half size, which leaves room for the
                                 // glow to fade to about 0.04 at the border.
                                 const float ring = std::exp(-std::pow((Radius(u, v) - 0.82f) / 0.1f, 2.0f));
                                 return Rgba{1.0f, 0.9f, 0.7f, ring};
                             }));
    pictures.push_back(Paint("Textures/Debris.KXT", 32, 32,
                             [&](float u, float v)
                             {
                                 const float stone = 0.35f + 0.3f * fine.At(u, v) + 0.1f * coarse.At(u, v);
                                 return Rgba{stone, stone * 0.92f, stone * 0.85f, 1.0f};
                             }));
    // The projectiles: a scorched hole, a glowing tracer, and painted metal with a darker band.
    pictures.push_back(Paint("Textures/BulletHole.KXT", 32, 32,
                             [&](float u, float v)
                             {
                                 const float r = Radius(u, v);
                                 const float scorch = Falloff(r) * (0.7f + 0.3f * fine.At(u, v));
                                 // The hole itself is opaque with a hard edge; the scorch around
                                 // it reaches 0.8 at most and fades out by the rim.
                                 const float core = r < 0.3f ? 1.0f : 0.0f;
                                 return Rgba{0.1f, 0.09f, 0.08f, std::max(scorch * 0.8f, core)};
                             }));
    pictures.push_back(Paint("Textures/BulletTrail.KXT", 16, 64,
                             [](float u, float v)
                             {
                                 const float across = std::exp(-std::pow((u - 0.5f) / 0.25f, 2.0f));
                                 // Brightens with v, which TrailMesh runs from the tail to the
                                 // head.
                                 return Rgba{1.0f, 0.9f, 0.55f, across * v};
                             }));
    struct Metal
    {
        const char* path;
        Rgba paint;
    };
    for (const Metal& metal : {Metal{"Textures/Grenade.KXT", {0.25f, 0.32f, 0.18f, 1.0f}},
                               Metal{"Textures/Mine.KXT", {0.3f, 0.3f, 0.28f, 1.0f}},
                               Metal{"Textures/Missile.KXT", {0.85f, 0.85f, 0.8f, 1.0f}},
                               Metal{"Textures/Rocket.KXT", {0.7f, 0.2f, 0.15f, 1.0f}},
                               Metal{"Textures/Shell.KXT", {0.85f, 0.65f, 0.25f, 1.0f}}})
    {
        pictures.push_back(Paint(metal.path, 16, 16,
                                 [&](float u, float v)
                                 {
                                     // SpindleMesh puts v = 0.5 at its waist, so the band circles
                                     // the model there. On 16 rows it covers rows 6 to 9.
                                     const float band = std::fabs(v - 0.5f) < 0.1f ? 0.6f : 1.0f;
                                     const float grain = 0.9f + 0.1f * fine.At(u, v);
                                     return Rgba{metal.paint.r * band * grain, metal.paint.g * band * grain,
                                                 metal.paint.b * band * grain, 1.0f};
                                 }));
    }
    return pictures;
}

// The length runs along z. Each side adds two triangles with six corners of their own, so 8 sides
// make 48 vertices; fewer than 3 sides enclose no volume.
MeshData SpindleMesh(float radius, float halfLength, std::int32_t sides, const std::u16string& effect,
                     const std::u16string& texture)
{
    // Two cones meeting at their bases around the z axis; each side gets its own corners so that the
    // texture's band runs round the waist.
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    const Vec3 tips[2] = {{0.0f, 0.0f, -halfLength}, {0.0f, 0.0f, halfLength}};
    for (std::int32_t i = 0; i < sides; ++i)
    {
        const float a0 = kTau * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 = kTau * static_cast<float>(i + 1) / static_cast<float>(sides);
        const Vec3 w0{radius * std::cos(a0), radius * std::sin(a0), 0.0f};
        const Vec3 w1{radius * std::cos(a1), radius * std::sin(a1), 0.0f};
        const float u0 = static_cast<float>(i) / static_cast<float>(sides);
        // Reaches 1 on the last side instead of going back to 0, which would squeeze the whole
        // picture backwards into that side.
        const float u1 = static_cast<float>(i + 1) / static_cast<float>(sides);
        for (int end = 0; end < 2; ++end)
        {
            const auto first = static_cast<std::int32_t>(vertices.size());
            const float tipV = end == 0 ? 0.0f : 1.0f;
            // The tip takes the middle of its side's u range, so the picture narrows evenly
            // towards it.
            vertices.push_back({tips[end], {}, 0.5f * (u0 + u1), tipV});
            vertices.push_back({w0, {}, u0, 0.5f});
            vertices.push_back({w1, {}, u1, 0.5f});
            // Clockwise seen from outside at either end.
            if (end == 0)
            {
                indices.insert(indices.end(), {first, first + 1, first + 2});
            }
            else
            {
                indices.insert(indices.end(), {first, first + 2, first + 1});
            }
        }
    }
    // Uses the full radius, which the corners of a polygon may not reach on both axes: the box can
    // be roomy but not too small.
    const Box box{Vec3{}, Vec3{radius, radius, halfLength}};
    return TexturedMesh(vertices, indices, effect, texture, u"Body", box);
}

MeshData TrailMesh()
{
    constexpr float kLength = 60.0f;
    constexpr float kHalfWidth = 0.4f;
    // Two crossed ribbons behind the head at the origin, the texture's v growing toward the head.
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    // One ribbon lies flat and the other upright, so when one is seen edge-on the other still
    // shows.
    const Vec3 across[2] = {{kHalfWidth, 0.0f, 0.0f}, {0.0f, kHalfWidth, 0.0f}};
    for (const Vec3& side : across)
    {
        const auto first = static_cast<std::int32_t>(vertices.size());
        const Vec3 tail{0.0f, 0.0f, -kLength};
        vertices.push_back({tail - side, {}, 0.0f, 0.0f});
        vertices.push_back({tail + side, {}, 1.0f, 0.0f});
        vertices.push_back({side * -1.0f, {}, 0.0f, 1.0f});
        vertices.push_back({side, {}, 1.0f, 1.0f});
        indices.insert(indices.end(), {first, first + 1, first + 2, first + 1, first + 3, first + 2});
    }
    // The mesh lies wholly behind the origin, so the box is centred at z = -30 with a half length
    // of 30.
    const Box box{Vec3{0.0f, 0.0f, -kLength * 0.5f}, Vec3{kHalfWidth, kHalfWidth, kLength * 0.5f}};
    return TexturedMesh(vertices, indices, u"kxGlow.KXS", u"BulletTrail.KXT", u"Trail", box);
}

// The texture names carry no folder; they must match the pictures that EffectPictures puts under
// "Textures/". The first two numbers are radius and half length, so the mine is a flat disc 12
// across and 3 thick.
std::vector<ProjectileModel> ProjectileModels()
{
    return {
        {"Models/Bullet_Trail.KXM", TrailMesh()},
        {"Models/Grenade.KXM", SpindleMesh(4.0f, 5.0f, 8, u"kxModel.KXS", u"Grenade.KXT")},
        {"Models/Mine.KXM", SpindleMesh(6.0f, 1.5f, 10, u"kxModel.KXS", u"Mine.KXT")},
        {"Models/HMissile.KXM", SpindleMesh(2.5f, 14.0f, 8, u"kxFadedModel.KXS", u"Missile.KXT")},
        {"Models/Rocket.KXM", SpindleMesh(2.0f, 10.0f, 8, u"kxFadedModel.KXS", u"Rocket.KXT")},
        {"Models/Shell.KXM", SpindleMesh(0.4f, 1.2f, 6, u"kxModel.KXS", u"Shell.KXT")},
    };
}

std::vector<ProjectileModel> WeaponModels()
{
    MeshData chainGun = SpindleMesh(2.0f, 6.0f, 6, u"kxFadedModel.KXS", u"Shell.KXT");
    // Renames the mesh's first node, so TexturedMesh must have made at least one; this has to come
    // before the mesh is moved into the list.
    chainGun.nodes.front().name = u"vulcan_rotate";
    return {
        {"Models/Chaingun.KXM", std::move(chainGun)},
        {"Models/FireBlade.KXM", SpindleMesh(3.0f, 12.0f, 6, u"kxFadedModel.KXS", u"Fire.KXT")},
    };
}

std::vector<std::int16_t> ClinkSamples(float frequency, float seconds)
{
    return StereoSamples(seconds,
                         [&](float, float time)
                         {
                             // A struck metal part: the note and an inharmonic overtone, dying away fast.
                             const float ring = std::sin(kTau * frequency * time) +
                                                0.5f * std::sin(kTau * frequency * 2.76f * time);
                             // Note and overtone together reach at most 1.5, so the level stays
                             // within 21000 and needs no clamp.
                             return ring * std::exp(-time * 18.0f) * 14000.0f;
                         });
}

std::vector<std::int16_t> EngineLoopSamples(std::uint32_t seed, float seconds, float brightness)
{
    Seeded random(seed);
    // Lives outside the function below, which captures it by reference, so the filter carries on
    // from sample to sample.
    float low = 0.0f;
    return StereoSamples(seconds,
                         [&](float t, float)
                         {
                             // Brightness 0 follows 5 percent of each step and sounds dull;
                             // brightness 1 follows 45 percent and lets more hiss through.
                             low += (2.0f * random.Next() - 1.0f - low) * (0.05f + 0.4f * brightness);
                             // Ends meet: the level swells and falls back once over the loop.
                             const float level = 0.75f + 0.25f * std::sin(kTau * t);
                             // The factor makes up for the level that the filter takes away; the
                             // clamp catches peaks before the scaling to 16 bits.
                             return std::clamp(low * level * 2.5f, -1.0f, 1.0f) * 20000.0f;
                         });
}

std::vector<std::uint8_t> FireballFrame(std::uint32_t seed, std::int32_t frame, std::int32_t count,
                                        std::int32_t size)
{
    // The explosion's particle sits at this point of the picture (the explosion textures' centre offset, from
    // the middle, with v down the picture): the ball swells around it.
    constexpr float kCentreU = 0.5f - 0.078125f;
    constexpr float kCentreV = 0.5f - 0.1796875f;
    constexpr float kLargest = 0.3f;
    const ValueNoise billows(seed, 5);
    // A single frame counts as the start, which avoids dividing by zero. Five frames give 0, 0.25,
    // 0.5, 0.75 and 1.
    const float t = count > 1 ? static_cast<float>(frame) / static_cast<float>(count - 1) : 0.0f;
    // The square root makes the ball swell fast at first: a reach of 0.15 at the start, 0.225
    // after a quarter of the time and 0.3 at the end.
    const float reach = kLargest * (0.5f + 0.5f * std::sqrt(t));
    // Full opacity up to 0.6, then a straight fade: 0.5 at 0.8 and nothing in the last frame.
    const float thin = t < 0.6f ? 1.0f : 1.0f - (t - 0.6f) / 0.4f;
    // The path stays empty because only the pixels are returned.
    const EffectPicture picture = Paint("", size, size,
                                        [&](float u, float v)
                                        {
                                            // Sliding through the noise as t grows makes the
                                            // outline roll. The frames of one explosion need the
                                            // same seed, or the outline would jump between them.
                                            const float lumpy =
                                                reach * (0.8f + 0.3f * billows.At(u + t * 0.3f, v));
                                            const float du = u - kCentreU;
                                            const float dv = v - kCentreV;
                                            const float r = std::sqrt(du * du + dv * dv) / lumpy;
                                            const float body = std::clamp(1.0f - r * r, 0.0f, 1.0f);
                                            // White at the core, orange in the billows, smoky red as it
                                            // cools.
                                            const float heat = body * (1.0f - 0.8f * t);
                                            return Rgba{1.0f - 0.5f * t * (1.0f - body), 0.2f + 0.8f * heat,
                                                        0.05f + 0.8f * heat * heat, body * thin};
                                        });
    return picture.bgra;
}

MeshData DebrisMesh(std::uint32_t seed)
{
    // An octahedron whose six corners lie at seeded distances.
    Seeded random(seed);
    const Vec3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vec3 corners[6];
    // Starting far outside the possible corners lets the first one replace both limits.
    Vec3 low{1e9f, 1e9f, 1e9f};
    Vec3 high{-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 6; ++i)
    {
        // Between 1.2 and 2.5 along its own axis, so the middle stays inside and the fixed face
        // order holds for any seed.
        corners[i] = directions[i] * (1.2f + 1.3f * random.Next());
        low = {std::min(low.x, corners[i].x), std::min(low.y, corners[i].y), std::min(low.z, corners[i].z)};
        high = {std::max(high.x, corners[i].x), std::max(high.y, corners[i].y),
                std::max(high.z, corners[i].z)};
    }
    // Faces clockwise seen from outside.
    const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                             {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    const float uv[3][2] = {{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    for (const auto& face : faces)
    {
        for (int k = 0; k < 3; ++k)
        {
            // Taken before the vertex is added, so it is that vertex's own index. Corners are not
            // shared, as each face lays its own triangle of the picture over them: 24 in all.
            indices.push_back(static_cast<std::int32_t>(vertices.size()));
            vertices.push_back({corners[face[k]], {}, uv[k][0], uv[k][1]});
        }
    }
    // Opposite corners differ in distance, so the centre is seldom the origin: -1.5 to 2.5 gives
    // centre 0.5 and half size 2.
    const Box box{(low + high) * 0.5f, (high - low) * 0.5f};
    return TexturedMesh(vertices, indices, u"kxModel.KXS", u"Debris.KXT", u"Debris", box);
}

MeshData ShockwaveMesh()
{
    constexpr float kRadius = 7.07f;
    constexpr std::int32_t kSegments = 32;
    // Vertex 0 is the hub of the fan, at the middle of the picture; the rim follows from index 1.
    std::vector<ModelVertex> vertices{{Vec3{}, UpAxis, 0.5f, 0.5f}};
    std::vector<std::int32_t> indices;
    for (std::int32_t i = 0; i < kSegments; ++i)
    {
        const float angle = kTau * static_cast<float>(i) / static_cast<float>(kSegments);
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // The rim meets the circle that touches the picture's edges, so the bright ring at 0.82
        // lies about 5.8 units out.
        vertices.push_back({Vec3{kRadius * c, 0.0f, kRadius * s}, UpAxis, 0.5f + 0.5f * c, 0.5f + 0.5f * s});
        // The remainder closes the fan: the last segment uses 0, 32 and 1.
        indices.insert(indices.end(), {0, 1 + i, 1 + (i + 1) % kSegments});
    }
    const Box box{Vec3{}, Vec3{kRadius, 0.0f, kRadius}};
    return TexturedMesh(vertices, indices, u"kxShockwave.KXS", u"Shockwave.KXT", u"Shockwave", box);
}

std::vector<std::int16_t> ExplosionSamples(std::uint32_t seed, float seconds, float brightness)
{
    Seeded random(seed);
    // Both filters keep their state between the calls below, so the samples must be made in order.
    float low = 0.0f;
    float rumble = 0.0f;
    return StereoSamples(seconds,
                         [&](float t, float)
                         {
                             const float noise = 2.0f * random.Next() - 1.0f;
                             // Two low-pass stages: the sharp crack fades fast, the rumble lingers.
                             low += (noise - low) * (0.05f + 0.25f * brightness);
                             // Fed by the first filter rather than the raw noise, so it is far
                             // duller than the crack.
                             rumble += (low - rumble) * 0.02f;
                             // t is the share of the whole length, so a longer sound also fades
                             // more slowly. A quarter of the way in, this factor is 0.05 and the
                             // rumble's is 0.47.
                             const float crack = low * std::exp(-t * 12.0f);
                             // Fades in over the first 1/200 of the length; the factor 6 lifts
                             // what two filters have weakened.
                             const float body = rumble * 6.0f * std::exp(-t * 3.0f) * std::min(t * 200.0f, 1.0f);
                             return std::clamp((crack + body) * 0.6f, -1.0f, 1.0f) * 30000.0f;
                         });
}
