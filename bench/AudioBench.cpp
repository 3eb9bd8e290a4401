// The software mixer at full load: 64 voices mixed into 10 seconds of 44.1 kHz stereo in the passes the
// device's mixer thread makes (two 10 ms chunks each). A quarter of the voices are positional (gain and
// pan as the listener would give them), a quarter pitched, a quarter streamed from pre-filled one-second
// rings (no stream threads), the rest plain; sources are mono and stereo at 22050 and 44100 Hz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/Mixer.h"

namespace
{

std::unique_ptr<kxPcmBuffer> Tone(std::int32_t rate, bool stereo, float seconds, float hz)
{
    auto buffer = std::make_unique<kxPcmBuffer>();
    buffer->sampleRate = rate;
    buffer->stereo = stereo;
    const auto frames = static_cast<std::int32_t>(rate * seconds);
    buffer->SetSize(frames * (stereo ? 4 : 2));
    for (std::size_t i = 0; i < buffer->data.size(); ++i)
    {
        buffer->data[i] = static_cast<std::int16_t>(9000.0 * std::sin(0.001 * hz * static_cast<double>(i)));
    }
    return buffer;
}

void BM_Mix64Voices(benchmark::State& state)
{
    std::vector<std::unique_ptr<kxPcmBuffer>> sounds;
    sounds.push_back(Tone(44100, true, 2.5f, 440.0f));
    sounds.push_back(Tone(22050, false, 1.7f, 300.0f));
    sounds.push_back(Tone(44100, false, 0.9f, 520.0f));
    sounds.push_back(Tone(22050, true, 3.1f, 610.0f));
    std::vector<std::unique_ptr<kxPcmBuffer>> rings;
    for (int i = 0; i < 16; ++i)
    {
        rings.push_back(Tone(44100, true, 1.0f, 200.0f + 10.0f * i));
    }

    const std::int32_t passBytes = 2 * (176400 / 100);
    const std::int32_t passes = 10 * 100 / 2;
    std::vector<std::uint8_t> output(static_cast<std::size_t>(passBytes));
    for (auto _ : state)
    {
        kxMixer mixer;
        std::vector<kxVoice> voices(64);
        for (std::size_t i = 0; i < voices.size(); ++i)
        {
            kxVoice& v = voices[i];
            const auto kind = i % 4;
            v.Attach(kind == 2 ? rings[i / 4].get() : sounds[i % sounds.size()].get());
            v.loopCount = -1;
            switch (kind)
            {
            case 0: // positional: attenuated and panned
                v.SetGainPan(0.2f + 0.01f * static_cast<float>(i), std::sin(static_cast<float>(i)));
                break;
            case 1: // pitched
                v.pitch = 0.75f + 0.02f * static_cast<float>(i);
                v.SetGainPan(0.7f, -0.3f);
                break;
            default:
                v.SetGainPan(0.5f, 0.1f);
                break;
            }
            v.playing = true;
            kxLockGuard guard(mixer.lock);
            mixer.AddVoice(&v);
        }
        for (std::int32_t pass = 0; pass < passes; ++pass)
        {
            mixer.Mix(passBytes);
            mixer.Write(output.data());
        }
        benchmark::DoNotOptimize(output.data());
        for (kxVoice& v : voices)
        {
            v.Release();
        }
    }
    // Seconds of sound mixed per second of work.
    state.counters["realtime_x"] =
        benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix64Voices)->Unit(benchmark::kMillisecond);

} // namespace
