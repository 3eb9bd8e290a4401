/*
 * Drives the mixer with small hand-made buffers and compares the unclamped sums it accumulates
 * with values worked out by hand. Start attaches a buffer to a voice, marks the voice as playing
 * and adds it to the mixer under the lock; Mix then fills the accumulator and moves the voice's
 * position on. Mix takes a length in bytes, four to a 16-bit stereo frame, so most lengths are
 * written as frames times 4. The test keeps ownership of voices and buffers, and both have to live
 * for as long as they are mixed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/Mixer.h"

namespace
{

// A buffer of 16-bit frames: stereo pairs (l, r) or mono samples.
std::unique_ptr<kxPcmBuffer> MakeBuffer(const std::vector<std::int16_t>& samples, bool stereo, std::int32_t rate)
{
    auto buffer = std::make_unique<kxPcmBuffer>();
    buffer->stereo = stereo;
    buffer->sampleRate = rate;
    // The size is in bytes, two for a 16-bit sample: three stereo frames are 6 samples and 12
    // bytes.
    buffer->SetSize(static_cast<std::int32_t>(samples.size() * 2));
    buffer->data = samples;
    return buffer;
}

// Frames numbered 1..n on the left and -1..-n on the right, so every output frame names its source.
std::unique_ptr<kxPcmBuffer> Ramp(std::int32_t frames, std::int32_t rate = 44100)
{
    std::vector<std::int16_t> samples;
    for (std::int32_t i = 1; i <= frames; ++i)
    {
        // Source frame 0 reads 100, frame 1 reads 200 and so on, so a 0 in the output is silence
        // and not a frame. At most 327 frames fit, since 328 x 100 passes the 16-bit limit of
        // 32767.
        samples.push_back(static_cast<std::int16_t>(i * 100));
        samples.push_back(static_cast<std::int16_t>(-i * 100));
    }
    return MakeBuffer(samples, true, rate);
}

// A loop count of -1 repeats without end, and a positive one is the number of plays. Gain, pitch
// and priority can still be set after this call, because Mix runs later on the same thread.
void Start(kxMixer& mixer, kxVoice& voice, kxPcmBuffer* buffer, std::int32_t loops = 1)
{
    voice.Attach(buffer);
    voice.loopCount = loops;
    voice.playing = true;
    kxLockGuard guard(mixer.lock);
    mixer.AddVoice(&voice);
}

std::vector<std::int32_t> Lefts(const kxMixer& mixer)
{
    std::vector<std::int32_t> out;
    for (const kxStereoFrame& f : mixer.accumulator)
    {
        out.push_back(f.left);
    }
    return out;
}

// Pan lowers the side it moves away from and leaves the other alone. For gain 0.5 and pan 0.5 the
// integer gains are 16383 (a quarter) and 32767 (a half), so 20000 becomes 20000 x 16383 / 65535 =
// 4999 on the left and 9999 on the right.
TEST(Mixer, PanAndGainScaleEachSide)
{
    struct Case
    {
        float gain;
        float pan;
        std::int32_t left;
        std::int32_t right;
    };
    // 20000 x gain x 65535 / 65535, the integer gains truncated first.
    const Case cases[] = {
        {1.0f, 0.0f, 20000, 20000},  {1.0f, 1.0f, 0, 20000},     {1.0f, -1.0f, 20000, 0},
        {0.5f, 0.5f, 4999, 9999},    {0.5f, -0.5f, 9999, 4999},  {0.0f, 0.0f, 0, 0},
    };
    auto buffer = MakeBuffer({20000, 20000}, true, 44100);
    for (const Case& c : cases)
    {
        kxMixer mixer;
        kxVoice voice;
        Start(mixer, voice, buffer.get(), -1);
        voice.SetGainPan(c.gain, c.pan);
        mixer.Mix(4);
        EXPECT_EQ(mixer.accumulator[0].left, c.left) << c.gain << " " << c.pan;
        EXPECT_EQ(mixer.accumulator[0].right, c.right) << c.gain << " " << c.pan;
        voice.Release();
    }
}

TEST(Mixer, MonoFeedsBothSidesWithTheirGains)
{
    auto buffer = MakeBuffer({1000, -3000}, false, 44100);
    kxMixer mixer;
    kxVoice voice;
    Start(mixer, voice, buffer.get());
    voice.SetGainPan(1.0f, 0.5f);
    mixer.Mix(8);
    // The exact results are 499.99 and -1499.98; integer division truncates towards zero, so the
    // left side reads 499 and -1499.
    EXPECT_EQ(mixer.accumulator[0].left, 1000 * 32767 / 65535);
    EXPECT_EQ(mixer.accumulator[0].right, 1000);
    EXPECT_EQ(mixer.accumulator[1].left, -3000 * 32767 / 65535);
    EXPECT_EQ(mixer.accumulator[1].right, -3000);
}

TEST(Mixer, OnceEndsAndLeavesTheListLoopRepeatsUntilStopped)
{
    auto buffer = Ramp(3);
    kxMixer mixer;
    kxVoice once;
    Start(mixer, once, buffer.get(), 1);
    // Five output frames from three source frames: the last two stay silent, and the voice has
    // left the list by the end of this same call.
    mixer.Mix(5 * 4);
    EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 200, 300, 0, 0}));
    EXPECT_FALSE(once.playing);
    EXPECT_TRUE(mixer.ActiveVoices().empty());
    EXPECT_EQ(once.position, 0); // a later Play starts from the beginning

    kxVoice looped;
    Start(mixer, looped, buffer.get(), -1);
    mixer.Mix(7 * 4);
    EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 200, 300, 100, 200, 300, 100}));
    // Seven frames are two passes and one frame more, so the second chunk goes on at source frame
    // 1, which reads 200.
    mixer.Mix(7 * 4);
    EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{200, 300, 100, 200, 300, 100, 200}));
    EXPECT_TRUE(looped.playing);

    kxVoice twice;
    // The endless voice is still in the first mixer and would add to these sums, so this case
    // needs a mixer of its own.
    kxMixer other;
    Start(other, twice, buffer.get(), 2);
    other.Mix(8 * 4);
    EXPECT_EQ(Lefts(other), (std::vector<std::int32_t>{100, 200, 300, 100, 200, 300, 0, 0}));
    EXPECT_FALSE(twice.playing);
}

TEST(Mixer, PitchPicksSourceFramesWithoutInterpolation)
{
    // Pitch 2 on 22050 Hz reads at the output rate: one source frame per output frame.
    {
        auto buffer = Ramp(8, 22050);
        kxMixer mixer;
        kxVoice voice;
        Start(mixer, voice, buffer.get(), -1);
        // The step through the source is pitch x source rate / 44100, here 2 x 22050 / 44100 = 1.
        voice.pitch = 2.0f;
        mixer.Mix(4 * 4);
        EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 200, 300, 400}));
    }
    // Pitch 1 on 22050 Hz: each source frame twice, the position moving by half the chunk.
    {
        auto buffer = Ramp(8, 22050);
        kxMixer mixer;
        kxVoice voice;
        Start(mixer, voice, buffer.get(), -1);
        mixer.Mix(6 * 4);
        EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 100, 200, 200, 300, 300}));
        EXPECT_EQ(voice.position, 3);
    }
    // Pitch 1.5 at the output rate, across the end of a looping sound: the count restarts at the wrap.
    {
        auto buffer = Ramp(4);
        kxMixer mixer;
        kxVoice voice;
        Start(mixer, voice, buffer.get(), -1);
        voice.pitch = 1.5f;
        mixer.Mix(6 * 4);
        // f = 0, 1, 3, 4, 6, 7: g = 0, 1, 3, wrap at 4 -> 0, then 6 - 4 = 2, 3.
        EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 200, 400, 100, 300, 400}));
        // Six steps of 1.5 make 9, less the 4 frames of the finished pass. The position is left at
        // 5, past the end of the buffer: it is not wrapped when the chunk ends.
        EXPECT_EQ(voice.position, -4 + 9);
    }
    // A sound played once ends where the resampled read passes its end.
    {
        auto buffer = Ramp(4);
        kxMixer mixer;
        kxVoice voice;
        Start(mixer, voice, buffer.get(), 1);
        voice.pitch = 3.0f;
        mixer.Mix(4 * 4);
        // Steps of 3 read frames 0 and 3; the next would be frame 6, beyond the four, so silence
        // follows.
        EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 400, 0, 0}));
        EXPECT_FALSE(voice.playing);
    }
}

TEST(Mixer, TimeScaleSlowsVoicesUnlessIgnored)
{
    auto buffer = Ramp(8);
    kxMixer mixer;
    mixer.SetTimeScale(0.5f);
    kxVoice scaled;
    kxVoice ignoring;
    Start(mixer, scaled, buffer.get(), -1);
    Start(mixer, ignoring, buffer.get(), -1);
    ignoring.ignoreTimeScale = true;
    ignoring.SetGainPan(0.0f, 0.0f); // silent but still keeping time
    mixer.Mix(4 * 4);
    // At half speed the source frames are 0, 0, 1, 1. The other voice has zero gain, so it adds
    // nothing here and shows its full speed only through its position.
    EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{100, 100, 200, 200}));
    EXPECT_EQ(scaled.position, 2);
    EXPECT_EQ(ignoring.position, 4);
}

TEST(Mixer, SumsBeyondSixteenBitsAreClamped)
{
    auto loud = MakeBuffer({30000, -30000}, true, 44100);
    kxMixer mixer;
    kxVoice a;
    kxVoice b;
    Start(mixer, a, loud.get(), -1);
    Start(mixer, b, loud.get(), -1);
    mixer.Mix(4);
    // The accumulator keeps the full 60000, and only Write limits it to 16 bits, storing the low
    // byte first.
    EXPECT_EQ(mixer.accumulator[0].left, 60000);
    std::uint8_t out[4] = {};
    mixer.Write(out);
    EXPECT_EQ(static_cast<std::int16_t>(out[0] | (out[1] << 8)), 32767);
    EXPECT_EQ(static_cast<std::int16_t>(out[2] | (out[3] << 8)), -32768);
}

TEST(Mixer, VoicesBeyondTheLimitKeepTimeSilently)
{
    auto buffer = MakeBuffer({100, 100, 100, 100, 100, 100, 100, 100}, true, 44100);
    kxMixer mixer;
    // The mixer holds the addresses of the voices, so the vector gets its full size at once and
    // must not grow while they are listed.
    std::vector<kxVoice> voices(65);
    for (std::size_t i = 0; i < voices.size(); ++i)
    {
        Start(mixer, voices[i], buffer.get(), -1);
        // The quietest voice is started first: sorting must move it behind the others.
        voices[i].SetGainPan(i == 0 ? 0.5f : 1.0f, 0.0f);
    }
    mixer.Mix(3 * 4);
    // 64 voices are heard at 100 each; the half-gain voice would add another 49 if it were mixed
    // too.
    EXPECT_EQ(mixer.accumulator[0].left, 64 * 100);
    EXPECT_EQ(mixer.ActiveVoices().back(), &voices[0]);
    EXPECT_EQ(voices[0].position, 3);

    // A higher priority wins over gain.
    voices[0].priority = 1.0f;
    mixer.Mix(4);
    EXPECT_EQ(mixer.ActiveVoices().front(), &voices[0]);
    // The raised voice takes the place of one at full gain and adds 49, so the sum is 6300 + 49 =
    // 6349.
    EXPECT_EQ(mixer.accumulator[0].left, 63 * 100 + 100 * 32767 / 65535);
}

TEST(Mixer, SilentMixerAdvancesEveryVoiceAndResumesWhereTheyAre)
{
    auto buffer = Ramp(6);
    kxMixer mixer;
    kxVoice voice;
    Start(mixer, voice, buffer.get(), -1);
    mixer.silent = true;
    mixer.Mix(4 * 4);
    EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{0, 0, 0, 0}));
    mixer.silent = false;
    mixer.Mix(2 * 4);
    EXPECT_EQ(Lefts(mixer), (std::vector<std::int32_t>{500, 600}));

    // Silent voices also end: three passes of 6 frames at 4 frames per chunk.
    kxVoice thrice;
    Start(mixer, thrice, buffer.get(), 3);
    thrice.SetGainPan(0.0f, 0.0f);
    // Three passes are 18 frames: four chunks reach 16, and the fifth goes past the end.
    for (int i = 0; i < 4; ++i)
    {
        mixer.Mix(4 * 4);
    }
    EXPECT_TRUE(thrice.playing);
    mixer.Mix(4 * 4);
    EXPECT_FALSE(thrice.playing);
}

// A loop over zero frames could never fill a chunk, so such a voice has to be dropped whatever its
// loop count. One voice has gain and the other has none, which covers both mixing and silent
// time-keeping.
TEST(Mixer, VoicesWithoutSamplesEndAtOnceEvenWhenLooping)
{
    kxPcmBuffer empty;
    empty.sampleRate = 44100;
    empty.SetSize(0);
    kxMixer mixer;
    kxVoice loud;
    kxVoice quiet;
    Start(mixer, loud, &empty, -1);
    Start(mixer, quiet, &empty, -1);
    quiet.SetGainPan(0.0f, 0.0f);
    mixer.Mix(16);
    EXPECT_TRUE(mixer.ActiveVoices().empty());
}

} // namespace
