/*
 * Controls one playing sound: a channel passes volume, pitch, pan and time on to its mixer voice,
 * and a streamed channel adds a thread that copies decoded sound into the voice's ring. The mixer
 * reads that ring at the voice's position while the stream writes at a position of its own.
 * Joining and leaving the mixer happen under the mixer lock and decoder calls under the stream's
 * lock; Play takes the two one after the other. The ring must be attached before the stream is
 * built, because the stream takes its starting point from it.
 */
#include "engine/audio/DS8Channel.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/DS8Audio.h"
#include "engine/audio/SoundData.h"
#include "engine/core/Lock.h"

kxSoundStream::kxSoundStream(DS8Channel* owner, std::unique_ptr<kxSoundData> source)
    : channel(owner), decoder(std::move(source)), wake(std::make_unique<kxEvent>(true))
{
    // Writing starts a quarter of the ring ahead of the voice, which gives the first read time to
    // finish: with 44100 frames the voice begins at 0 and the decoder writes from 11025.
    const kxPcmBuffer* ring = channel->voice.buffer;
    writePosition = ring != nullptr ? ring->frameCount / 4 : 0;
}

kxSoundStream::~kxSoundStream()
{
    // The flag must fall before the wake-up, or the thread could test it too early and wait again.
    // The thread still uses the decoder and the event, so it has to end before the members go.
    running = false;
    if (thread != nullptr)
    {
        wake->Set();
        thread->Close();
    }
}

void kxSoundStream::Start()
{
    if (thread == nullptr)
    {
        thread = new kxThread(&kxSoundStream::Run, this, 0.75f);
    }
}

std::uint32_t kxSoundStream::Run(kxThread*, void* parameter)
{
    auto* stream = static_cast<kxSoundStream*>(parameter);
    while (stream->running)
    {
        stream->Refill();
        // Woken early when the channel goes away.
        stream->wake->WaitFor(stream->channel->voice.playing ? 1 : 100);
    }
    return 0;
}

void kxSoundStream::Refill()
{
    kxPcmBuffer* ring = channel->voice.buffer;
    if (ring == nullptr || ring->frameCount <= 0 || !decoder)
    {
        return;
    }
    const std::int32_t frames = ring->frameCount;
    const std::int32_t frameBytes = ring->BytesPerFrame();
    // The free part of the ring can lie in two pieces, from the write position to the end and from
    // the start up to the voice; a round fills one of them. The lock is let go between rounds, so
    // Seek or Tell need not wait for all four.
    for (int round = 0; round < 4 && running; ++round)
    {
        // A voice at or past the ring's end is about to wrap to its start; taken as it stands, it would
        // make the whole unplayed ring look free.
        const std::int32_t p = std::max(0, channel->voice.position.load()) % frames;
        kxLockGuard guard(lock);
        const std::int32_t w = writePosition;
        std::int32_t span;
        if (p < w)
        {
            // With 44100 frames, the voice at 5000 and writing at 11025, this round asks for 33075
            // frames and a full read wraps writing to 0; the next round then finds 5000 free
            // frames before the voice.
            span = frames - w;
        }
        else
        {
            span = p - w;
            // Equal positions count as a full ring. Gaps of up to 2048 frames are left to grow,
            // which spares the decoder many tiny reads.
            if (span <= 2048)
            {
                break;
            }
        }
        const std::int32_t got = decoder->Read(ring->Bytes() + static_cast<std::size_t>(w) * frameBytes,
                                               span * frameBytes);
        // A negative result counts as nothing read, and a short read moves on by the whole frames
        // it gave, so the next round continues from there.
        writePosition = (w + std::max(0, got) / frameBytes) % frames;
    }
}

void kxSoundStream::SetLoops(std::int32_t count)
{
    kxLockGuard guard(lock);
    decoder->SetLoops(count);
}

void kxSoundStream::Seek(float seconds)
{
    kxLockGuard guard(lock);
    decoder->Seek(seconds);
    kxVoice& voice = channel->voice;
    // While the voice plays, sound already in the ring is heard before the new place is reached. A
    // voice that is not playing can go back to the start, with the same quarter lead as in the
    // constructor.
    if (!voice.playing)
    {
        voice.position = 0;
        writePosition = voice.buffer != nullptr ? voice.buffer->frameCount / 4 : 0;
    }
}

float kxSoundStream::Tell()
{
    kxLockGuard guard(lock);
    return decoder->Tell();
}

float kxSoundStream::Length()
{
    kxLockGuard guard(lock);
    return decoder->Length();
}

DS8Channel::DS8Channel(DS8Audio* owner) : device(owner)
{
}

DS8Channel::~DS8Channel()
{
    {
        // The voice leaves the mixer first, so that no pass reads it while it is taken apart. The
        // stream thread writes through voice.buffer and must have ended before Release clears that
        // pointer.
        kxLockGuard guard(device->mixer.lock);
        device->mixer.RemoveVoice(&voice);
    }
    stream.reset();
    spatial.reset();
    voice.Release();
}

void DS8Channel::AttachBuffer(kxPcmBuffer* buffer)
{
    voice.Attach(buffer);
}

void DS8Channel::SetVolume(float volume)
{
    gain = std::clamp(volume, 0.0f, 1.0f);
    // A volume of 0.5 in a group at 0.5 gives 0.25. For a 3-D channel only the number is kept
    // here; the voice's gain is left to Update3D.
    effectiveVolume = parent != nullptr ? gain * parent->GetEffectiveGain() : gain;
    if (!spatial)
    {
        voice.SetGainPan(effectiveVolume, voice.pan);
    }
}

kxAudioChannel* DS8Channel::Clone()
{
    auto* copy = new DS8Channel(device);
    // The copy shares the samples through a reference of its own and starts with the voice
    // settings Attach gives. Being 3-D carries over, but position and distances do not.
    copy->AttachBuffer(voice.buffer);
    if (spatial)
    {
        copy->Make3D();
    }
    return copy;
}

void DS8Channel::Play(bool loop)
{
    const std::int32_t count = loop ? -1 : 1;
    if (stream)
    {
        // Outside the mixer lock: the stream's lock waits for a read in progress.
        stream->SetLoops(count);
    }
    kxLockGuard guard(device->mixer.lock);
    // A streamed ring repeats; its decoder decides when the sound ends.
    voice.loopCount = stream ? -1 : count;
    // The flag keeps a voice from entering the mixer's list twice, so Play on a playing channel
    // merely changes the loop count. The position is not touched: a stopped sound goes on from
    // where it was.
    if (!voice.playing && voice.buffer != nullptr)
    {
        voice.playing = true;
        device->Update3D(this);
        device->mixer.AddVoice(&voice);
    }
}

void DS8Channel::Stop()
{
    kxLockGuard guard(device->mixer.lock);
    device->mixer.RemoveVoice(&voice);
}

void DS8Channel::Rewind()
{
    voice.position = 0;
}

void DS8Channel::StopAndRewind()
{
    Stop();
    Rewind();
}

void DS8Channel::SetPitch(float value)
{
    pitch = std::clamp(value, 0.1f, 10.0f);
    if (!spatial)
    {
        voice.pitch = pitch;
    }
}

void DS8Channel::SetIgnoreTimeScale(bool ignore)
{
    voice.ignoreTimeScale = ignore;
}

void DS8Channel::SetPriority(float value)
{
    voice.priority = value;
}

void DS8Channel::SetTime(float seconds)
{
    if (stream)
    {
        stream->Seek(seconds);
        return;
    }
    const kxPcmBuffer* buffer = voice.buffer;
    // Computed in double because float holds whole numbers exactly only up to 16777216, while 600
    // seconds at 44100 is frame 26460000. Without a buffer the frame is 0, so the null pointer is
    // not followed below.
    const double frame = buffer != nullptr ? static_cast<double>(buffer->sampleRate) * seconds : 0.0;
    // A time before the start or past the end must not point the voice outside its samples; the end itself
    // is where a pass is over, and the mixer can advance from there without overflowing.
    voice.position =
        frame > 0.0 ? static_cast<std::int32_t>(std::min(frame, static_cast<double>(buffer->frameCount))) : 0;
}

float DS8Channel::GetHeardTime()
{
    const kxPcmBuffer* buffer = voice.buffer;
    if (buffer == nullptr || buffer->sampleRate <= 0 || device->mixer.outputRate <= 0)
    {
        return 0.0f;
    }
    // Counts output frames since the voice last joined the mixer, whatever its pitch: 48000 frames
    // at an output rate of 48000 are 1.0 second, or 0.75 for a stream after its quarter-second
    // lead.
    const double heard = static_cast<double>(voice.outputFrames.load()) / device->mixer.outputRate;
    // A stream's ring starts a quarter ahead of the voice: that much silence comes before the data.
    const double lead = stream ? static_cast<double>(buffer->frameCount / 4) / buffer->sampleRate : 0.0;
    return static_cast<float>(std::max(0.0, heard - lead));
}

float DS8Channel::GetTime()
{
    if (stream)
    {
        return stream->Tell();
    }
    const kxPcmBuffer* buffer = voice.buffer;
    return buffer != nullptr && buffer->sampleRate > 0
               ? static_cast<float>(voice.position) / static_cast<float>(buffer->sampleRate)
               : 0.0f;
}

float DS8Channel::GetLength()
{
    if (stream)
    {
        return stream->Length();
    }
    const kxPcmBuffer* buffer = voice.buffer;
    return buffer != nullptr && buffer->sampleRate > 0
               ? static_cast<float>(buffer->size) / (static_cast<float>(buffer->sampleRate) * buffer->BytesPerFrame())
               : 0.0f;
}

bool DS8Channel::IsPlaying()
{
    return voice.playing;
}

void DS8Channel::Make2D()
{
    // The voice keeps the gain and pan it last had until SetVolume or SetPan is called.
    spatial.reset();
}

void DS8Channel::Make3D()
{
    if (!spatial)
    {
        spatial = std::make_unique<kxChannel3D>();
    }
}

void DS8Channel::SetPan(float value)
{
    if (!spatial)
    {
        voice.SetGainPan(voice.gain, std::clamp(value, -1.0f, 1.0f));
    }
}

void DS8Channel::SetDistances(float minimum, float maximum)
{
    if (spatial)
    {
        spatial->minimum = minimum;
        spatial->maximum = maximum;
        // Must change together with the maximum, since it is stored and not worked out on use.
        spatial->maximumSquared = maximum * maximum;
    }
}

void DS8Channel::GetDistances(float& minimum, float& maximum)
{
    // A 2-D channel leaves both arguments as they were, so the caller should set them beforehand.
    if (spatial)
    {
        minimum = spatial->minimum;
        maximum = spatial->maximum;
    }
}

void DS8Channel::SetPosition(const Vec3& position)
{
    if (spatial)
    {
        spatial->position = position;
    }
}

void DS8Channel::SetVelocity(const Vec3& velocity)
{
    if (spatial)
    {
        spatial->velocity = velocity;
    }
}
