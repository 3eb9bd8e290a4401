#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "engine/audio/DS8Audio.h"
#include "engine/audio/DS8Channel.h"
#include "engine/audio/OggSound.h"
#include "engine/audio/WavSound.h"
#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "platform/audio/SoundDevice.h"
#include "platform/core/CodePage.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tools/audio/SoundWriter.h"

namespace
{

// Waits for something another thread does; the limit, far past any machine's pace, is only for a thread that
// never does it.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > limit)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Stereo frames whose left sample is the frame number + 1 (mod 30000) and right sample its negation.
std::vector<std::int16_t> Numbered(std::int32_t frames)
{
    std::vector<std::int16_t> out;
    for (std::int32_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<std::int16_t>(i % 30000 + 1);
        out.push_back(v);
        out.push_back(static_cast<std::int16_t>(-v));
    }
    return out;
}

std::unique_ptr<kxSoundData> Wav(const std::u16string& name, const std::vector<std::int16_t>& stereo,
                                 std::int32_t rate = 44100)
{
    return std::make_unique<kxWavSound>(name, std::make_unique<kxMemoryStream>(name, MakeWav(PcmFormat(2, rate), stereo)));
}

void Fill(kxSoundRequest& request, const std::u16string& name, std::int32_t frames, bool streamed = false,
          bool positional = false)
{
    request.name = name;
    request.streamed = streamed;
    request.positional = positional;
    request.data = Wav(name, Numbered(frames));
}

// Where reads of gated sounds wait until the test opens it, so that the test can act while a thread is inside
// a read. It also notes any other call on such a sound made during a read.
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
    std::atomic<bool> reading{false};
    std::atomic<bool> overlapped{false};
};

// Silent 16-bit stereo at 44100 Hz whose reads wait at a gate.
class GatedSound final : public kxSoundData
{
public:
    GatedSound(const std::u16string& soundName, Gate& readGate, std::int32_t frames) : gate(readGate)
    {
        name = soundName;
        format = {1, 2, 44100, 176400, 4, 16};
        dataLength = frames * 4;
    }
    std::int32_t Read(void* buffer, std::int32_t count) override
    {
        Check();
        gate.reading = true;
        ++gate.entered;
        WaitUntil([&] { return gate.open.load(); });
        const std::int32_t n = std::clamp(dataLength - delivered, 0, count);
        std::memset(buffer, 0, static_cast<std::size_t>(count));
        delivered += n;
        gate.reading = false;
        return n;
    }
    void SetLoops(std::int32_t) override { Check(); }
    void Seek(float) override { Check(); }
    float Tell() override { return Check(), 0.0f; }
    float Length() override { return Check(), 0.0f; }

private:
    void Check()
    {
        if (gate.reading)
        {
            gate.overlapped = true;
        }
    }

    Gate& gate;
    std::int32_t delivered = 0;
};

// The sound factory as the engine sets it up ("Audio" and the two decoders) over a folder of the test's own.
class SoundFiles
{
public:
    SoundFiles()
    {
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
        gSoundFactory->AddFolder(u"Audio");
        gSoundFactory->AddDecoder(std::make_unique<kxWavDecoder>());
        gSoundFactory->AddDecoder(std::make_unique<kxOggDecoder>());
    }
    ~SoundFiles()
    {
        kxFileSystem::RemoveAllSources();
        gSoundFactory->folders.clear();
        gSoundFactory->decoders.clear();
    }

    TempDir dir;
};

class Handle : public kxSoundHandle
{
public:
    void OnSoundFinished() override { ++finished; }
    int finished = 0;
};

class AudioDevice : public ::testing::Test
{
protected:
    bool LoadersIdle()
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            if (!audio.LoaderIdle(i))
            {
                return false;
            }
        }
        return true;
    }
    std::size_t Playing() { return audio.PlayingCount(); }

    DS8Audio audio;
};

TEST_F(AudioDevice, VolumeGroupsMultiplyDownTheTree)
{
    kxSoundRequest request;
    Fill(request, u"a", 10);
    auto* channel = static_cast<DS8Channel*>(audio.CreateChannel(request));
    kxVolumeGroup root;
    kxVolumeGroup music;
    root.SetGain(0.8f);
    root.AddChild(&music);
    music.SetGain(0.5f);
    channel->SetVolume(0.5f);
    music.AddChild(channel);
    EXPECT_FLOAT_EQ(channel->effectiveVolume, 0.2f);
    EXPECT_FLOAT_EQ(channel->voice.gain, 0.2f);
    root.SetGain(1.0f);
    EXPECT_FLOAT_EQ(channel->effectiveVolume, 0.25f);
    EXPECT_FLOAT_EQ(music.GetEffectiveGain(), 0.5f);

    music.RemoveChild(channel);
    EXPECT_FLOAT_EQ(channel->effectiveVolume, 0.5f);
    EXPECT_EQ(channel->parent, nullptr);

    // Volume is clamped; a channel destroyed while in a group leaves it.
    channel->SetVolume(3.0f);
    EXPECT_FLOAT_EQ(channel->GetVolume(), 1.0f);
    music.AddChild(channel);
    audio.DestroyChannel(channel);
    EXPECT_TRUE(music.children.empty());
}

TEST_F(AudioDevice, PositionalChannelsFadeWithDistanceAndPanByDirection)
{
    kxSoundRequest request;
    Fill(request, u"p", 10, false, true);
    auto* channel = static_cast<DS8Channel*>(audio.CreateChannel(request));
    ASSERT_TRUE(channel->spatial);
    channel->SetVolume(0.8f);
    channel->SetDistances(10.0f, 110.0f);
    channel->SetPitch(1.5f);
    struct Case
    {
        Vec3 position;
        float gain;
        float pan;
    };
    const Case cases[] = {
        {{0, 0, 5}, 0.8f, 0.0f},    // nearer than the minimum: full volume
        {{60, 0, 0}, 0.4f, 1.0f},   // half way, to the right
        {{-60, 0, 0}, 0.4f, -1.0f}, // to the left
        {{0, 0, 110}, 0.0f, 0.0f},  // exactly at the maximum
        {{0, 0, 120}, 0.0f, 0.0f},  // beyond: silent, centred
        {{0, 0, 0}, 0.8f, 0.0f},    // on the listener
    };
    for (const Case& c : cases)
    {
        channel->SetPosition(c.position);
        audio.Update3D(channel);
        EXPECT_NEAR(channel->voice.gain, c.gain, 1e-5f) << c.position.x << " " << c.position.z;
        EXPECT_NEAR(channel->voice.pan, c.pan, 1e-5f) << c.position.x << " " << c.position.z;
    }
    EXPECT_FLOAT_EQ(channel->voice.pitch, 1.5f);

    // The listener's orientation turns directions: a quarter turn about y moves "right" to "ahead".
    audio.listener->SetOrientation(Quaternion{0.0f, 0.70710678f, 0.0f, 0.70710678f});
    channel->SetPosition({0, 0, 60});
    audio.Update3D(channel);
    EXPECT_NEAR(std::abs(channel->voice.pan), 1.0f, 1e-5f);

    // Pan and 3-D operations: a 3-D channel ignores SetPan; a 2-D one ignores positions.
    channel->SetPan(-1.0f);
    EXPECT_NE(channel->voice.pan, -1.0f);
    channel->Make2D();
    channel->SetPan(-2.0f);
    EXPECT_FLOAT_EQ(channel->voice.pan, -1.0f);
    float minimum = -7.0f;
    float maximum = -7.0f;
    channel->GetDistances(minimum, maximum);
    EXPECT_FLOAT_EQ(minimum, -7.0f);
    audio.DestroyChannel(channel);
}

TEST_F(AudioDevice, ChannelsShareOneBufferPerNameUntilTheLastGoes)
{
    kxSoundRequest a;
    kxSoundRequest b;
    Fill(a, u"same", 100);
    Fill(b, u"same", 100);
    kxAudioChannel* first = audio.CreateChannel(a);
    kxAudioChannel* second = audio.CreateChannel(b);
    ASSERT_EQ(audio.CachedNames().size(), 1u);
    EXPECT_EQ(static_cast<DS8Channel*>(first)->voice.buffer, static_cast<DS8Channel*>(second)->voice.buffer);
    EXPECT_TRUE(a.data) << "a channel that is not streamed leaves the sound data to the request";
    audio.DestroyChannel(first);
    EXPECT_EQ(audio.CachedNames().size(), 1u);
    audio.DestroyChannel(second);
    EXPECT_TRUE(audio.CachedNames().empty());

    // Streamed channels each get their own ring.
    kxSoundRequest s1;
    kxSoundRequest s2;
    Fill(s1, u"music", 1000, true);
    Fill(s2, u"music", 1000, true);
    kxAudioChannel* m1 = audio.CreateChannel(s1);
    kxAudioChannel* m2 = audio.CreateChannel(s2);
    EXPECT_EQ(audio.CachedNames().size(), 2u);
    EXPECT_FALSE(s1.data);
    audio.DestroyChannel(m1);
    audio.DestroyChannel(m2);
    EXPECT_TRUE(audio.CachedNames().empty());
}

TEST_F(AudioDevice, PlaysOfAStreamedNameNeverGetItsRing)
{
    kxSoundRequest music;
    Fill(music, u"music", 1000, true);
    auto* streamed = static_cast<DS8Channel*>(audio.CreateChannel(music));
    kxSoundRequest once;
    Fill(once, u"music", 1000);
    auto* plain = static_cast<DS8Channel*>(audio.CreateChannel(once));
    EXPECT_NE(plain->voice.buffer, streamed->voice.buffer);
    EXPECT_EQ(plain->voice.buffer->frameCount, 1000);

    ASSERT_TRUE(WaitUntil([&] { return LoadersIdle(); }));
    Handle handle;
    kxSoundRequest shot;
    Fill(shot, u"music", 1000);
    audio.PlaySound(shot, 1.0f, &handle);
    ASSERT_TRUE(WaitUntil([&] { return Playing() == 1; }));
    EXPECT_EQ(static_cast<DS8Channel*>(handle.channel)->voice.buffer, plain->voice.buffer);
    audio.DestroyChannel(streamed);
    audio.DestroyChannel(plain);
}

TEST_F(AudioDevice, FireAndForgetIsReportedOnceAndDeleted)
{
    ASSERT_TRUE(WaitUntil([&] { return LoadersIdle(); }));
    Handle reported;
    Handle forgotten;
    kxSoundRequest r1;
    kxSoundRequest r2;
    Fill(r1, u"shot", 100);
    Fill(r2, u"shot", 100);
    audio.PlaySound(r1, 1.0f, &reported);
    audio.PlaySound3D(r2, Vec3{3, 0, 4}, 1.0f, 10.0f, 0.5f, &forgotten);
    EXPECT_FALSE(r1.data);
    ASSERT_NE(reported.channel, nullptr);
    ASSERT_NE(forgotten.channel, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Playing() == 2; }));
    EXPECT_EQ(audio.CachedNames().size(), 1u);
    // The positional one was attenuated once when it started: 5 units into a range of 1 to 10.
    EXPECT_NEAR(static_cast<DS8Channel*>(forgotten.channel)->voice.gain, 0.5f * (1.0f - 4.0f / 9.0f), 1e-5f);

    audio.ForgetHandle(&forgotten);
    audio.mixer.Mix(200 * 4);
    audio.Update(0.01f); // one finished sound per frame
    audio.Update(0.01f);
    audio.Update(0.01f);
    EXPECT_EQ(reported.finished, 1);
    EXPECT_EQ(reported.channel, nullptr);
    EXPECT_EQ(forgotten.finished, 0);
    EXPECT_EQ(Playing(), 0u);
    EXPECT_TRUE(audio.CachedNames().empty());
}

TEST_F(AudioDevice, PlayRequestsBeyondTheFourLoadersAreDropped)
{
    ASSERT_TRUE(WaitUntil([&] { return LoadersIdle(); }));
    Handle handles[5];
    kxSoundRequest requests[5];
    {
        // Holding the device lock keeps the loaders from finishing: all four slots stay busy.
        kxLockGuard guard(audio.deviceLock);
        for (int i = 0; i < 5; ++i)
        {
            Fill(requests[i], u"s" + FormatWide("%d", i), 10);
            audio.PlaySound(requests[i], 1.0f, &handles[i]);
        }
    }
    EXPECT_NE(handles[3].channel, nullptr);
    EXPECT_EQ(handles[4].channel, nullptr);
    EXPECT_TRUE(requests[4].data) << "the dropped request keeps (and later frees) its sound";
    ASSERT_TRUE(WaitUntil([&] { return Playing() == 4; }));
}

TEST_F(AudioDevice, LoadersDecodeWithoutHoldingTheDevice)
{
    ASSERT_TRUE(WaitUntil([&] { return LoadersIdle(); }));
    Gate gate;
    Handle handles[2];
    kxSoundRequest requests[2];
    for (int i = 0; i < 2; ++i)
    {
        requests[i].name = u"shot";
        requests[i].data = std::make_unique<GatedSound>(u"shot", gate, 100);
        audio.PlaySound(requests[i], 1.0f, &handles[i]);
    }
    // Both loaders decode the same sound at once while the frame's update goes on.
    EXPECT_TRUE(WaitUntil([&] { return gate.entered == 2; }));
    std::atomic<bool> updated{false};
    std::thread frame(
        [&]
        {
            audio.Update(0.01f);
            updated = true;
        });
    EXPECT_TRUE(WaitUntil([&] { return updated.load(); }));
    gate.open = true;
    frame.join();
    ASSERT_TRUE(WaitUntil([&] { return Playing() == 2; }));
    // The later of the two plays the earlier one's buffer.
    kxLockGuard guard(audio.deviceLock);
    EXPECT_EQ(audio.CachedNames().size(), 1u);
    EXPECT_EQ(static_cast<DS8Channel*>(handles[0].channel)->voice.buffer,
              static_cast<DS8Channel*>(handles[1].channel)->voice.buffer);
}

TEST_F(AudioDevice, SetAudibleSilencesWhileVoicesAdvance)
{
    kxSoundRequest request;
    Fill(request, u"tone", 100);
    auto* channel = static_cast<DS8Channel*>(audio.CreateChannel(request));
    channel->Play(true);
    audio.SetAudible(0.0f);
    audio.mixer.Mix(10 * 4);
    EXPECT_EQ(audio.mixer.accumulator[9].left, 0);
    audio.SetAudible(1.0f);
    audio.mixer.Mix(4);
    EXPECT_EQ(audio.mixer.accumulator[0].left, 11);
    EXPECT_NEAR(channel->GetTime(), 11.0f / 44100.0f, 1e-7f);
    EXPECT_NEAR(channel->GetLength(), 100.0f / 44100.0f, 1e-7f);
    channel->StopAndRewind();
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_EQ(channel->voice.position, 0);
    audio.DestroyChannel(channel);
}

TEST_F(AudioDevice, SetTimePastTheEndFinishesThePass)
{
    kxSoundRequest request;
    Fill(request, u"tone", 100);
    auto* channel = static_cast<DS8Channel*>(audio.CreateChannel(request));
    channel->Play(false);
    channel->SetVolume(0.0f); // a silent voice only advances
    channel->SetTime(1.0e6f);
    EXPECT_FLOAT_EQ(channel->GetTime(), channel->GetLength());
    audio.mixer.Mix(10 * 4);
    EXPECT_FALSE(channel->IsPlaying());
    audio.DestroyChannel(channel);
}

TEST_F(AudioDevice, SoundsByNameThroughTheFactory)
{
    SoundFiles files;
    files.dir.Write("Audio/Engine.OGG", [] {
        const auto ogg = MakeOgg(2, 22050, Numbered(22050));
        return std::string(ogg.begin(), ogg.end());
    }());
    files.dir.Write("Audio/readme.txt", "not a sound");

    // A bare name is found in "Audio" and decoded by its extension; streamed, it plays from its own ring.
    kxAudioChannel* music = audio.CreateChannel(u"engine.ogg", false, true);
    ASSERT_EQ(audio.CachedNames().size(), 1u);
    EXPECT_EQ(audio.CachedNames()[0], u"AUDIO\\ENGINE.OGG");
    EXPECT_NEAR(music->GetLength(), 1.0f, 1e-3f);
    audio.DestroyChannel(music);

    // Missing or undecodable names play one second of silence, with the factory's message only.
    for (const char16_t* name : {u"No Such Sound.WAV", u"readme.txt"})
    {
        LogCapture log;
        kxAudioChannel* channel = audio.CreateChannel(name, true, false);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_FLOAT_EQ(channel->GetLength(), 1.0f);
        ASSERT_EQ(audio.CachedNames().size(), 1u);
        EXPECT_EQ(audio.CachedNames()[0], u"Default");
        EXPECT_TRUE(static_cast<DS8Channel*>(channel)->spatial);
        channel->Play(false);
        audio.mixer.Mix(100 * 4);
        EXPECT_EQ(audio.mixer.accumulator[50].left, 0);
        audio.DestroyChannel(channel);
    }

    // Gain 0 does nothing at all: no lookup (no message), no loader.
    ASSERT_TRUE(WaitUntil([&] { return LoadersIdle(); }));
    Handle handle;
    LogCapture log;
    audio.PlaySound(u"No Such Sound.WAV", 0.0f, &handle);
    audio.PlaySound3D(u"No Such Sound.WAV", Vec3{}, 1.0f, 2.0f, -1.0f, &handle);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(LoadersIdle());
    EXPECT_EQ(handle.channel, nullptr);
    audio.PlaySound(u"No Such Sound.WAV", 1.0f, &handle);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(handle.channel, nullptr);
}

TEST_F(AudioDevice, StreamedChannelPlaysItsDecoderThroughTheRing)
{
    // The stream is refilled by hand between mixes, as its thread would between passes.
    const std::int32_t frames = 2 * 44100 + 777;
    auto channel = std::make_unique<DS8Channel>(&audio);
    auto data = Wav(u"long", Numbered(frames));
    std::unique_ptr<kxPcmBuffer> ring = audio.MakeBuffer(*data, true);
    ASSERT_EQ(ring->frameCount, 44100);
    channel->AttachBuffer(ring.get());
    channel->stream = std::make_unique<kxSoundStream>(channel.get(), std::move(data));
    channel->stream->Refill();
    channel->Play(false);

    std::vector<std::int32_t> lefts;
    while (lefts.size() < static_cast<std::size_t>(3 * 44100))
    {
        audio.mixer.Mix(1764);
        for (const kxStereoFrame& f : audio.mixer.accumulator)
        {
            lefts.push_back(f.left);
        }
        channel->stream->Refill();
    }
    // A quarter of a second of lead-in, the whole sound in order, then silence.
    const std::size_t lead = 44100 / 4;
    for (std::size_t i = 0; i < lefts.size(); ++i)
    {
        const std::int32_t expected =
            i < lead || i >= lead + static_cast<std::size_t>(frames) ? 0 : static_cast<std::int32_t>((i - lead) % 30000 + 1);
        ASSERT_EQ(lefts[i], expected) << "frame " << i;
    }
    EXPECT_TRUE(channel->IsPlaying()) << "a stream never stops its channel by itself";
    channel.reset();
}

TEST_F(AudioDevice, StreamedChannelWaitsForTheReadInProgress)
{
    Gate gate;
    auto data = std::make_unique<GatedSound>(u"music", gate, 3 * 44100);
    std::unique_ptr<kxPcmBuffer> ring = audio.MakeBuffer(*data, true);
    auto channel = std::make_unique<DS8Channel>(&audio);
    channel->AttachBuffer(ring.get());
    channel->stream = std::make_unique<kxSoundStream>(channel.get(), std::move(data));
    std::thread reader([&] { channel->stream->Refill(); });
    EXPECT_TRUE(WaitUntil([&] { return gate.entered > 0; }));
    // What the main thread does with music while the stream thread is decoding.
    std::thread caller(
        [&]
        {
            channel->Play(true);
            channel->SetTime(1.0f);
            channel->GetTime();
            channel->GetLength();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.open = true;
    reader.join();
    caller.join();
    EXPECT_FALSE(gate.overlapped);
    channel.reset();
}

TEST_F(AudioDevice, DeviceFreesChannelsItsCallersForgot)
{
    kxSoundRequest request;
    Fill(request, u"music", 50000, true);
    audio.CreateChannel(request)->Play(true);
    // The device's destructor must stop the stream thread before it frees the ring.
}

// Whether the raw 16-bit file holds `samples` in a row, starting where their first value first appears.
bool ContainsInOrder(const std::string& path, const std::vector<std::int16_t>& samples)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(raw.size() / 2);
    std::memcpy(out.data(), raw.data(), out.size() * 2);
    const auto start = std::find(out.begin(), out.end(), samples.front());
    return out.end() - start >= static_cast<std::ptrdiff_t>(samples.size()) &&
           std::equal(samples.begin(), samples.end(), start);
}

// The whole path to the speakers: a sound file played by name, mixed by the mixer thread into the
// device's buffer and written by SDL's disk driver into a file, where its samples must appear in order.
TEST(AudioOutput, PlaysASoundByNameThroughTheDevice)
{
    SoundFiles files;
    const std::string captured = files.dir.File("output.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", captured.c_str(), 1);
    const std::int32_t frames = 11025;
    kxMemoryOutputStream wav;
    const auto samples = Numbered(frames);
    WriteWav(wav, PcmFormat(2, 44100), samples.data(), frames * 4);
    files.dir.Write("Audio/Beep.WAV", std::string(wav.Bytes().begin(), wav.Bytes().end()));
    {
        std::unique_ptr<kxAudio> device = DS8Audio::Create();
        device->Init(nullptr);
        auto* ds8 = static_cast<DS8Audio*>(device.get());
        ASSERT_NE(ds8->mixingBuffer, nullptr);
        // Loader threads that have not reached their first wait yet would drop the request.
        ASSERT_TRUE(WaitUntil([&] { return ds8->LoaderIdle(0); }));
        Handle handle;
        device->PlaySound(u"beep.wav", 1.0f, &handle);
        ASSERT_NE(handle.channel, nullptr);
        ASSERT_TRUE(WaitUntil([&] {
            device->Update(0.01f);
            return handle.finished == 1;
        }));
        // The output lags what the mixer wrote ahead of it: wait until the whole sound has arrived.
        EXPECT_TRUE(WaitUntil([&] { return ContainsInOrder(captured, samples); }))
            << "the sound's samples never appeared in order in the captured output";
    }
}

// Without a usable output the device keeps time on a silent one: sounds still play out and end.
TEST(AudioOutput, FallsBackToSilenceWithoutASoundDevice)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    DS8Audio audio;
    audio.Init(nullptr);
    ASSERT_TRUE(audio.output);
    EXPECT_EQ(audio.output->DriverName(), "dummy");
    ASSERT_TRUE(WaitUntil([&] { return audio.LoaderIdle(0); }));
    Handle handle;
    kxSoundRequest request;
    Fill(request, u"click", 2205);
    audio.PlaySound(request, 1.0f, &handle);
    EXPECT_TRUE(WaitUntil([&] {
        audio.Update(0.01f);
        return handle.finished == 1;
    }));
}

} // namespace
