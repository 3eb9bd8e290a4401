/*
 * Builds WAV and OGG files in memory, loads them through the sound classes and checks the format,
 * the length, the bytes that Read delivers and the messages logged on refusal. MakeWav and MakeOgg
 * turn samples into file bytes, Memory wraps those in a stream, and the sound takes over the
 * stream when it is constructed. A refused sound is still an object that can be called, but it
 * delivers no data. Read returns the count of real sound bytes, with zeros after them where the
 * data ran out, and playCount decides whether the end starts another pass. The last test hands
 * loaded sounds to MakeBuffer, which turns them into buffers for the mixer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/audio/DS8Audio.h"
#include "engine/audio/OggSound.h"
#include "engine/audio/WavSound.h"
#include "engine/core/Stream.h"
#include "support/LogCapture.h"
#include "tools/audio/SoundWriter.h"

namespace
{

// The stream's own name does not appear in the expected log lines; those carry the name given to
// the sound.
std::unique_ptr<kxStream> Memory(const std::vector<std::uint8_t>& bytes)
{
    return std::make_unique<kxMemoryStream>(u"mem", bytes);
}

// Channels are interleaved, and those after the first carry the inverted wave, so swapped or
// merged channels would fail the correlation. The peak of 12000 stays well inside 16 bits.
std::vector<std::int16_t> Sine(std::int32_t frames, std::int32_t channels, std::int32_t rate, float hz)
{
    std::vector<std::int16_t> out;
    for (std::int32_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<std::int16_t>(12000.0 * std::sin(2.0 * 3.14159265358979 * hz * i / rate));
        for (std::int32_t c = 0; c < channels; ++c)
        {
            out.push_back(c == 0 ? v : static_cast<std::int16_t>(-v));
        }
    }
    return out;
}

// Overwrites four bytes in place, low byte first as RIFF files store numbers; the vector must
// already reach at + 4.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Apart from the empty file, the cases damage copies of one good file with a 44-byte header and 8
// bytes of samples. The offsets are fixed: WAVE at 8, the format chunk at 12 with its size at 16
// and its encoding at 20, the data tag at 36 and the data length at 40.
TEST(WavSound, RefusesFilesThatFailAHeaderCheck)
{
    const std::vector<std::uint8_t> good = MakeWav(PcmFormat(1, 22050), {1, 2, 3, 4});
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char16_t* message;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, u"w.wav is not an audiofile"});
    auto riff = good;
    riff[3] = 'X';
    cases.push_back({"not RIFF", riff, u"w.wav is not an audiofile"});
    auto wave = good;
    wave[8] = 'A';
    cases.push_back({"not WAVE", wave, u"w.wav is not a wave file"});
    auto fmt = good;
    std::memcpy(fmt.data() + 12, "LIST", 4);
    cases.push_back({"no fmt", fmt, u"w.wav has no header"});
    // An 18-byte format chunk (with its extension size) is refused, not skipped.
    auto ext = good;
    Put32(ext, 16, 18);
    // The two extra bytes make the chunk really 18 bytes long, so the data tag still follows
    // directly after it.
    ext.insert(ext.begin() + 36, {0, 0});
    cases.push_back({"18-byte fmt", ext, u"w.wav has an invalid header"});
    auto tag = good;
    tag[20] = 3;
    cases.push_back({"float samples", tag, u"w.wav doesn't have PCM encoding"});
    // Any chunk between "fmt " and "data" is refused.
    auto list = good;
    const std::uint8_t listChunk[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    list.insert(list.begin() + 36, std::begin(listChunk), std::end(listChunk));
    cases.push_back({"LIST chunk", list, u"w.wav has no data"});
    auto cut = good;
    // The header still promises 8 bytes, but only 6 are left.
    cut.resize(cut.size() - 2);
    cases.push_back({"cut short", cut, u"w.wav is truncated"});
    auto lying = good;
    // This is 15 below the signed 32-bit limit, so adding the 44 header bytes to it would
    // overflow.
    Put32(lying, 40, 0x7FFFFFF0u);
    cases.push_back({"lying length", lying, u"w.wav is truncated"});
    auto negative = good;
    // Read as a signed number this is -16, which a mere check for being larger than the file would
    // let through.
    Put32(negative, 40, 0xFFFFFFF0u);
    cases.push_back({"negative length", negative, u"w.wav is truncated"});
    // 38 bytes end after the first two letters of the data tag.
    auto headerOnly = std::vector<std::uint8_t>(good.begin(), good.begin() + 38);
    cases.push_back({"header cut in data tag", headerOnly, u"w.wav has no data"});

    for (const Case& c : cases)
    {
        // The capture has to exist before the sound, because loading is what logs. Exactly one
        // line is expected, so the first failed check must end the loading.
        LogCapture log;
        kxWavSound sound(u"w.wav", Memory(c.bytes));
        EXPECT_FALSE(sound.IsValid()) << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        EXPECT_EQ(log.Lines()[0], c.message) << c.what;
        EXPECT_EQ(sound.dataLength, 0) << c.what;
        std::uint8_t buffer[8];
        sound.SetLoops(-1);
        EXPECT_EQ(sound.Read(buffer, 8), 0) << c.what; // no data even when looping for ever
        EXPECT_EQ(sound.Length(), 0.0f) << c.what;
    }
}

TEST(WavSound, FormatLengthAndSeeking)
{
    const std::vector<std::int16_t> samples(4 * 22050, 7); // one second of 22050 Hz stereo
    kxWavSound sound(u"s.wav", Memory(MakeWav(PcmFormat(2, 22050), samples)));
    ASSERT_TRUE(sound.IsValid());
    EXPECT_EQ(sound.format.channels, 2);
    EXPECT_EQ(sound.format.bytesPerSecond, 88200);
    EXPECT_EQ(sound.dataLength, 176400);
    // 88200 samples of 2 bytes are 176400 bytes, which last 2 seconds at 88200 bytes per second.
    EXPECT_FLOAT_EQ(sound.Length(), 2.0f);
    EXPECT_EQ(sound.dataOffset, 44);
    EXPECT_EQ(sound.playCount, 1);

    // A time between frames lands on the frame before it; times outside the data stay inside.
    sound.Seek(1.0f / 88200.0f * 6.0f);
    // Byte 6 lies inside the second 4-byte stereo frame and is rounded down to 4. The position
    // counts from the start of the samples, not of the file.
    EXPECT_EQ(sound.readPosition, 4);
    sound.Seek(-3.0f);
    EXPECT_EQ(sound.readPosition, 0);
    sound.Seek(100.0f);
    EXPECT_EQ(sound.readPosition, 176400);
    EXPECT_FLOAT_EQ(sound.Tell(), 2.0f);
}

TEST(WavSound, ReadAcrossTheEndLoopsOrPadsWithSilence)
{
    const std::vector<std::int16_t> samples = {0x0101, 0x0202, 0x0303, 0x0404};
    const auto wav = MakeWav(PcmFormat(1, 8000), samples);
    {
        kxWavSound sound(u"a.wav", Memory(wav));
        // Two plays of 8 bytes give 16, read as 6, 6 and 4. The second read crosses the end, which
        // uses up one play and lowers playCount to 1.
        sound.SetLoops(2);
        std::uint8_t b[6];
        EXPECT_EQ(sound.Read(b, 6), 6);
        EXPECT_EQ(sound.Read(b, 6), 6);
        const std::uint8_t expected[] = {4, 4, 1, 1, 2, 2};
        EXPECT_EQ(std::memcmp(b, expected, 6), 0);
        EXPECT_EQ(sound.playCount, 1);
        EXPECT_EQ(sound.Read(b, 6), 4); // the last play ends: four bytes and silence
        const std::uint8_t last[] = {3, 3, 4, 4, 0, 0};
        EXPECT_EQ(std::memcmp(b, last, 6), 0);
    }
    {
        kxWavSound sound(u"b.wav", Memory(wav));
        std::uint8_t b[12];
        // The filler proves that Read itself writes the zeros behind the 8 bytes of sound.
        std::memset(b, 0xEE, sizeof b);
        EXPECT_EQ(sound.Read(b, 12), 8);
        const std::uint8_t expected[] = {1, 1, 2, 2, 3, 3, 4, 4, 0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(b, expected, 12), 0);
        EXPECT_EQ(sound.Read(b, 4), 0);
    }
    {
        // For ever: a request many times the data's size comes back whole.
        kxWavSound sound(u"c.wav", Memory(wav));
        sound.SetLoops(-1);
        std::uint8_t b[20];
        EXPECT_EQ(sound.Read(b, 20), 20);
        // Two passes of 8 bytes end at 16, so the third begins here with the first sample.
        EXPECT_EQ(b[16], 1);
        EXPECT_EQ(b[19], 2);
    }
}

// Gives 1 for the same wave shape at whatever loudness, and -1 for the inverted one. The encoding
// is lossy, so decoded samples cannot be compared for equality. The tiny added term keeps silent
// input from dividing zero by zero.
double Correlation(const std::int16_t* a, const std::int16_t* b, std::size_t n)
{
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb + 1e-9);
}

// Reads until the sound reports its end, as a stream thread would.
std::vector<std::int16_t> ReadAll(kxSoundData& sound, std::size_t limit)
{
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> piece(2048);
    // The limit, in samples, stops a sound that loops for ever and may be passed by up to one
    // piece. A short read does not end the loop, only a result of 0 or less. Read counts bytes,
    // hence the halving below.
    while (out.size() < limit)
    {
        const std::int32_t got = sound.Read(piece.data(), 4096);
        if (got <= 0)
        {
            break;
        }
        out.insert(out.end(), piece.begin(), piece.begin() + got / 2);
    }
    return out;
}

TEST(OggSound, DecodesTheEncodedSound)
{
    const auto pcm = Sine(11025, 2, 22050, 440.0f);
    kxOggSound sound(u"m.ogg", Memory(MakeOgg(2, 22050, pcm)));
    ASSERT_TRUE(sound.IsValid());
    EXPECT_EQ(sound.format.formatTag, 1);
    EXPECT_EQ(sound.format.channels, 2);
    EXPECT_EQ(sound.format.samplesPerSecond, 22050);
    EXPECT_EQ(sound.format.bytesPerSecond, 88200);
    EXPECT_EQ(sound.format.blockAlign, 4);
    // 11025 frames of 4 bytes: the size of the decoded samples, not of the file.
    EXPECT_EQ(sound.dataLength, 44100);
    EXPECT_NEAR(sound.Length(), 0.5f, 1e-4f);

    const auto decoded = ReadAll(sound, 1 << 20);
    ASSERT_EQ(decoded.size(), pcm.size());
    EXPECT_GT(Correlation(decoded.data(), pcm.data(), pcm.size()), 0.99);

    // At the end of the last play: 0 and a buffer of zeros.
    std::vector<std::int16_t> tail(64, 99);
    EXPECT_EQ(sound.Read(tail.data(), 128), 0);
    EXPECT_EQ(tail, std::vector<std::int16_t>(64, 0));

    // With plays left the end starts over from the beginning.
    sound.SetLoops(2);
    // The sound stands at its end, so this call has to use up one play and go back to the start.
    // 128 bytes are about 1.5 milliseconds, which keeps Tell close to 0.
    const std::int32_t got = sound.Read(tail.data(), 128);
    EXPECT_GT(got, 0);
    EXPECT_EQ(sound.playCount, 1);
    EXPECT_NEAR(sound.Tell(), 0.0f, 0.05f);
}

TEST(OggSound, BadFilesAreRefusedOrEndEarlyWithoutHarm)
{
    const auto ogg = MakeOgg(1, 22050, Sine(22050, 1, 22050, 300.0f));
    {
        LogCapture log;
        // The bytes open with the mark of an OGG page and then break off, so a check of the first
        // four alone would accept them.
        kxOggSound sound(u"junk.ogg", Memory({'O', 'g', 'g', 'S', 1, 2, 3}));
        EXPECT_FALSE(sound.IsValid());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0], u"OGGLOADER: junk.ogg is not a valid OGG file");
        std::uint8_t b[16];
        sound.SetLoops(-1);
        EXPECT_EQ(sound.Read(b, 16), 0);
        EXPECT_EQ(sound.dataLength, 0);
    }
    {
        // Cut in the middle: whatever opens decodes up to the cut and then ends.
        std::vector<std::uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() / 2));
        kxOggSound sound(u"cut.ogg", Memory(cut));
        const auto decoded = ReadAll(sound, 1 << 20);
        // How much decodes depends on where the cut falls, so only the upper bound is checked.
        EXPECT_LT(decoded.size(), 22050u);
    }
}

TEST(SoundBuffer, ReadsWholeSoundsAndRefusesWhatTheMixerCannotPlay)
{
    DS8Audio audio;
    // An OGG sound arrives in small pieces; the buffer still holds all of it.
    kxOggSound ogg(u"m.ogg", Memory(MakeOgg(1, 22050, Sine(22050, 1, 22050, 300.0f))));
    const auto buffer = audio.MakeBuffer(ogg, false);
    EXPECT_EQ(buffer->size, 44100);
    EXPECT_EQ(buffer->frameCount, 22050);
    EXPECT_FALSE(buffer->stereo);
    EXPECT_EQ(buffer->sampleRate, 22050);

    // A streamed sound gets one second of ring, from its rate and channels.
    const auto ring = audio.MakeBuffer(ogg, true);
    // This equals the size of the whole sound only because that sound lasts exactly one second.
    EXPECT_EQ(ring->size, 44100);

    struct Case
    {
        std::int16_t channels;
        std::int32_t rate;
        std::int16_t bits;
    };
    const Case refused[] = {{2, 22050, 8}, {4, 22050, 16}, {2, 0, 16}, {2, 10000000, 16}};
    for (const Case& c : refused)
    {
        LogCapture log;
        kxWavSound wav(u"odd.wav", Memory(MakeWav(PcmFormat(c.channels, c.rate, c.bits), {1, 2, 3, 4, 5, 6, 7, 8})));
        const auto odd = audio.MakeBuffer(wav, false);
        // A refusal still returns a buffer, but one without frames; the mixer ends a voice playing
        // such a buffer at once.
        EXPECT_EQ(odd->frameCount, 0) << c.channels << " " << c.rate << " " << c.bits;
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}

} // namespace
