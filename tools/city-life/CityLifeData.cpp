/*
 * Synthesises the city's sounds and builds its blimp from code alone. CityLifeSounds seeds the
 * platform's shared generator once, then makes the impacts, the traffic hum and the water in a
 * fixed order as mono floats, which Stereo scales to 16 bits. As all their noise comes from that
 * one generator, a changed length, file count or table order alters the random part of the sounds
 * made after it. The blimp's mesh uses no random numbers, and its picture takes a seed of its own.
 */
#include "tools/city-life/CityLifeData.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Rand.h"
#include "tools/model/SampleModels.h"

namespace
{

// The tool's main states the same rate in the WAV format; if the two differed, pitch and length
// would shift.
constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;

// 0 to 1 from the runtime's generator.
float Uniform()
{
    return static_cast<float>(platform::Rand()) / static_cast<float>(platform::kRandMax);
}

// Both channels alike, the loudest sample at `peak` of full scale.
std::vector<std::int16_t> Stereo(const std::vector<float>& mono, float peak)
{
    // Starting just above zero keeps a silent input from dividing by zero; it comes out as zeros.
    float loudest = 1e-6f;
    for (const float v : mono)
    {
        loudest = std::max(loudest, std::fabs(v));
    }
    std::vector<std::int16_t> samples;
    samples.reserve(mono.size() * 2);
    for (const float v : mono)
    {
        // With a peak of 0.7 the loudest sample becomes 22937. A peak above 1 would not fit 16
        // bits.
        const auto sample = static_cast<std::int16_t>(std::lround(v / loudest * peak * 32767.0f));
        samples.push_back(sample);
        samples.push_back(sample);
    }
    return samples;
}

// What a set's objects sound like when hit: ringing partials (0 for none) over a short noise crack.
struct Material
{
    const char* set;
    int files;
    float partials[3];
    // Per second, of the lowest partial; higher ones die faster.
    float decay;
    // Level of the opening noise burst; Impact does not read it for a rustle.
    float crack;
    float seconds;
    // A rustle of filtered noise instead of a crack (leaves).
    bool rustle;
};

const Material kMaterials[] = {
    {"Hit_Wood", 2, {170.0f, 410.0f, 0.0f}, 14.0f, 0.6f, 0.4f, false},
    {"Hit_Phone", 1, {740.0f, 1850.0f, 3100.0f}, 5.0f, 0.3f, 0.9f, false},
    {"Hit_Light", 2, {420.0f, 1130.0f, 2260.0f}, 3.0f, 0.2f, 1.2f, false},
    {"Hit_Park", 1, {980.0f, 2470.0f, 0.0f}, 7.0f, 0.3f, 0.6f, false},
    {"Hit_Metal", 3, {260.0f, 690.0f, 1520.0f}, 4.0f, 0.3f, 1.0f, false},
    {"Hit_Traffic", 2, {330.0f, 880.0f, 1790.0f}, 3.5f, 0.3f, 1.1f, false},
    {"Hit_Leafs", 2, {0.0f, 0.0f, 0.0f}, 4.0f, 1.0f, 0.7f, true},
    {"Hit_Cone", 1, {210.0f, 520.0f, 0.0f}, 16.0f, 0.5f, 0.3f, false},
};

std::vector<float> Impact(const Material& material)
{
    // One factor for all partials, so the files of a set differ in pitch but keep their intervals:
    // 170 Hz lands between 153 and 187.
    const float detune = 0.9f + 0.2f * Uniform();
    const auto count = static_cast<std::size_t>(material.seconds * static_cast<float>(kRate));
    std::vector<float> mono(count);
    float low = 0.0f;
    const float smoothing = material.rustle ? 0.08f : 0.3f;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        // A low-pass filter: each step covers only a share of the way to the new noise value, so
        // the smaller share of a rustle sounds duller.
        low += (2.0f * Uniform() - 1.0f - low) * smoothing;
        // Rises from 0 to 1 in the first half millisecond, so the sound does not start with a
        // click.
        const double attack = std::min(1.0, t * 2000.0);
        double v = material.rustle
                       ? low * std::exp(-t * material.decay) * (0.6 + 0.4 * std::sin(kTau * 7.0 * t))
                       : material.crack * low * std::exp(-t * 40.0);
        for (int k = 0; k < 3; ++k)
        {
            if (material.partials[k] > 0.0f)
            {
                // The second partial has half the strength and twice the decay of the first, the
                // third a third and three times.
                v += std::sin(kTau * material.partials[k] * detune * t) *
                     std::exp(-t * material.decay * (1 + k)) / (1 + k);
            }
        }
        mono[i] = static_cast<float>(v * attack);
    }
    return mono;
}

// A steady hum over a low rumble, swelling once over its length; it loops without a seam.
std::vector<float> TrafficHum()
{
    const auto count = static_cast<std::size_t>(kRate) * kTrafficHumMilliseconds / 1000;
    const std::size_t fade = kRate / 10;
    // The extra tenth of a second past the end is what the head is mixed with below.
    std::vector<float> rumble(count + fade);
    float low = 0.0f;
    for (float& r : rumble)
    {
        low += (2.0f * Uniform() - 1.0f - low) * 0.01f;
        r = low * 2.0f;
    }
    std::vector<float> mono(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const double swell = 1.0 + 0.1 * std::sin(kTau * t * 1000.0 / kTrafficHumMilliseconds);
        // 220 Hz over 2 seconds is 440 whole periods, and the overtones fit as well; changing
        // either constant must keep this a whole number.
        const double hum = 0.6 * std::sin(kTau * kTrafficHumHz * t) +
                           0.12 * std::sin(2.0 * kTau * kTrafficHumHz * t) +
                           0.05 * std::sin(3.0 * kTau * kTrafficHumHz * t);
        // The head of the rumble fades into what follows its end.
        const float share = i < fade ? static_cast<float>(i) / static_cast<float>(fade) : 1.0f;
        // Sample 0 is purely rumble[count], the direct successor of the loop's last sample; by
        // `fade` the head is purely its own.
        const float noise = rumble[i] * share + (i < fade ? rumble[count + i] * (1.0f - share) : 0.0f);
        mono[i] = static_cast<float>(hum * swell) + noise * 0.15f;
    }
    return mono;
}

// Water lapping at the canal's wall: a washing noise and a falling gurgle.
std::vector<float> Water()
{
    const float seconds = 0.8f + 0.6f * Uniform();
    const float from = 420.0f + 160.0f * Uniform();
    const auto count = static_cast<std::size_t>(seconds * static_cast<float>(kRate));
    std::vector<float> mono(count);
    float low = 0.0f;
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        low += (2.0f * Uniform() - 1.0f - low) * 0.15f;
        // The pitch falls all the time, so the phase is summed step by step; from 500 Hz it is
        // down to about 112 Hz after one second.
        phase += kTau * from * std::exp(-t * 1.5) / kRate;
        // Half a sine wave over the length: the wash starts and ends at silence.
        const double wash = low * std::sin(std::min(1.0, t / seconds) * kTau * 0.5);
        mono[i] = static_cast<float>(wash + 0.3 * std::sin(phase) * std::exp(-t * 5.0));
    }
    return mono;
}

} // namespace

std::vector<CityLifeSound> CityLifeSounds(std::uint32_t seed)
{
    platform::SeedRand(seed);
    std::vector<CityLifeSound> sounds;
    for (const Material& material : kMaterials)
    {
        for (int file = 1; file <= material.files; ++file)
        {
            sounds.push_back({std::string("Audio/") + material.set + std::to_string(file) + ".WAV",
                              Stereo(Impact(material), 0.7f)});
        }
    }
    sounds.push_back({"Audio/Ambient/TRAFFIC1.WAV", Stereo(TrafficHum(), 0.5f)});
    for (int file = 1; file <= 3; ++file)
    {
        sounds.push_back({"Audio/Ambient/WATER" + std::to_string(file) + ".WAV", Stereo(Water(), 0.5f)});
    }
    return sounds;
}

MeshData BlimpMesh()
{
    std::vector<ModelVertex> vertices;
    std::vector<std::int32_t> indices;
    AddEllipsoid(vertices, indices, Vec3{}, Vec3{35.0f, 35.0f, 120.0f}, 12, 16);
    // Fins at the tail, a gondola under the middle.
    AddBox(vertices, indices, Vec3{-1.5f, 0.0f, 80.0f}, Vec3{1.5f, 45.0f, 122.0f});
    AddBox(vertices, indices, Vec3{-45.0f, -1.5f, 80.0f}, Vec3{45.0f, 1.5f, 122.0f});
    // The top at -33 reaches into the hull, whose belly is at -35, so the two overlap.
    AddBox(vertices, indices, Vec3{-8.0f, -45.0f, -25.0f}, Vec3{8.0f, -33.0f, 25.0f});
    // The box follows the fins and the gondola, which reach further out than the hull's 35 and
    // 120.
    return TexturedMesh(vertices, indices, u"kxModel.KXS", u"Blimp.KXT", u"Blimp",
                        Box{Vec3{}, Vec3{45.0f, 45.0f, 122.0f}});
}

std::vector<std::uint8_t> BlimpPicture(std::uint32_t seed)
{
    return SamplePicture(seed, 0xC8CCD2, 0xB02830);
}
