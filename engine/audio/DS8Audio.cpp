/*
 * Mixes voices in software into a looping sound buffer and loads fire-and-forget sounds on loader
 * threads. The mixer thread started by Init keeps writing ahead of the play cursor. CreateChannel
 * takes a buffer from the cache or makes one on the caller's thread. The play calls instead fill
 * an idle LoaderSlot and wake its thread, which attaches the buffer, starts the channel and adds
 * it to the playing list. Update later retires sounds that have ended. Outside the destructor,
 * deviceLock guards the cache, channel and playing lists; where mixer.lock is needed too,
 * deviceLock is taken first.
 */
#include "engine/audio/DS8Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/DS8Channel.h"
#include "engine/audio/SoundData.h"
#include "engine/core/Log.h"
#include "platform/audio/SoundDevice.h"

namespace
{
// Highest source rate the mixer takes; anything above is a broken header, not a sound.
constexpr std::int32_t kMaxSampleRate = 384000;

// Accepts uncompressed PCM (tag 1) of 16 bits in mono or stereo, with a rate from 1 to
// kMaxSampleRate inclusive. MakeBuffer gives anything else an empty buffer.
bool Playable(const kxWaveFormat& format)
{
    return format.formatTag == 1 && format.bitsPerSample == 16 && (format.channels == 1 || format.channels == 2) &&
           format.samplesPerSecond >= 1 && format.samplesPerSecond <= kMaxSampleRate;
}

Matrix3 RotationOf(const Quaternion& q)
{
    Matrix4 full;
    full.SetRotation(q);
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
    {
        // Matrix3 has three rows of four columns here, so the fourth column is copied along with
        // the rotation.
        for (int column = 0; column < 4; ++column)
        {
            r.m[row][column] = full.m[row][column];
        }
    }
    return r;
}
} // namespace

std::unique_ptr<kxAudio> DS8Audio::Create()
{
    return std::make_unique<DS8Audio>();
}

DS8Audio::DS8Audio()
{
    // The device is its own listener: SetPosition, SetOrientation and SetVelocity store what
    // Update3D reads.
    listener = this;
    listenerOrientation = IdentityMatrix3;
    for (LoaderSlot& slot : loaders)
    {
        // The device and the event must be in place before the thread starts, since LoaderThread
        // waits on the event at once. The thread keeps the slot's address, so the slots must not
        // move.
        slot.device = this;
        slot.event = std::make_unique<kxEvent>(true);
        slot.thread = new kxThread(&DS8Audio::LoaderThread, &slot, 0.5f);
    }
}

DS8Audio::~DS8Audio()
{
    // The mixer goes first because it uses the buffers and voices released below. Without a
    // successful Init there may be no buffer or thread, hence the null checks.
    mixerRunning = false;
    if (mixingBuffer != nullptr)
    {
        mixingBuffer->Stop();
    }
    if (mixerThread != nullptr)
    {
        mixerThread->Close();
    }
    for (LoaderSlot& slot : loaders)
    {
        // Set before the event, so that the woken loader sees it and leaves its loop instead of
        // looking for a load.
        slot.quit = true;
        slot.event->Set();
        slot.thread->Close();
        // A load that never started.
        delete slot.channel;
        slot.data.reset();
    }
    // Cleared after the loaders are closed, because a load that was already under way still adds
    // its channel to this list.
    playing.clear();
    // Channels their owners did not destroy: their stream threads must end before the buffers go.
    for (DS8Channel* channel : channels)
    {
        delete channel;
    }
    channels.clear();
    // The buffers follow the channels that point into them, and the output goes after the buffers
    // created from it.
    cache.clear();
    secondary.reset();
    primary.reset();
    output.reset();
}

void DS8Audio::Init(kxWindow*)
{
    if (output)
    {
        return; // the mixer thread already runs on the open output
    }
    output = platform::SoundDevice::Create();
    if (!output)
    {
        LogMessage(gLog, "DS8Audio: Failed initing DirectSound");
        return;
    }
    LogTrace(gLog, "DS8Audio: DirectSound inited");
    // Neither level is required: if both calls fail, that is logged and the setup goes on.
    if (!output->SetCooperativeLevel(nullptr, true))
    {
        LogTrace(gLog, "DS8Audio: Failed setting exclusive cooperative level");
        if (!output->SetCooperativeLevel(nullptr, false))
        {
            LogTrace(gLog, "DS8Audio: Failed setting priority cooperative level");
        }
    }
    primary = output->CreatePrimaryBuffer();
    if (!primary)
    {
        LogMessage(gLog, "DS8Audio: Failed creating primary buffer");
        return;
    }
    LogTrace(gLog, "DS8Audio: Primary buffer created");
    platform::WaveFormat format;
    format.formatTag = 1;
    format.channels = 2;
    format.samplesPerSecond = static_cast<std::uint32_t>(mixer.outputRate);
    // Two channels of two bytes each make a frame of 4 bytes.
    format.blockAlign = 4;
    format.bytesPerSecond = static_cast<std::uint32_t>(mixer.bytesPerSecond);
    format.bitsPerSample = 16;
    if (!primary->SetFormat(format))
    {
        LogMessage(gLog, "DS8Audio: Failed configuring primary buffer");
    }
    else
    {
        LogTrace(gLog, "DS8Audio: Primary buffer configured");
    }
    std::uint32_t primaryBytes = 0;
    primary->GetCaps(&primaryBytes);
    LogTrace(gLog, "DS8Audio: BufferSize = %d", static_cast<int>(primaryBytes));
    secondary = output->CreateSecondaryBuffer(format, static_cast<std::uint32_t>(bufferSize));
    // Without a secondary buffer the mixer writes straight into the primary one.
    mixingBuffer = secondary ? secondary.get() : primary.get();

    void* first = nullptr;
    void* second = nullptr;
    std::uint32_t firstBytes = 0;
    std::uint32_t secondBytes = 0;
    // The ring is zeroed before it plays, so nothing left in its memory is heard before the first
    // mixed data reaches the cursor.
    if (mixingBuffer->Lock(0, static_cast<std::uint32_t>(bufferSize), &first, &firstBytes, &second, &secondBytes))
    {
        std::memset(first, 0, firstBytes);
        if (second != nullptr)
        {
            std::memset(second, 0, secondBytes);
        }
        mixingBuffer->Unlock();
    }
    // The flag and the marker are set before the thread exists, because its loop tests the flag
    // first and MixPass starts from the marker.
    mixerRunning = true;
    writeMarker = 0;
    mixerThread = new kxThread(&DS8Audio::MixerThread, this, 1.0f);
    mixingBuffer->Play(true);
}

// Writes the next 20 ms of output once the play cursor has passed writeMarker, and returns false
// if it is not yet time or the buffer cannot be locked. At 176400 bytes per second a chunk is 1764
// bytes: with the marker at 0, a cursor above 0 triggers a write at bytes 7056 to 10583 and moves
// the marker to 3528.
bool DS8Audio::MixPass()
{
    const std::int32_t chunk = mixer.bytesPerSecond / 100;
    const auto size = static_cast<std::uint32_t>(bufferSize);
    std::uint32_t cursor = 0;
    mixingBuffer->GetCurrentPosition(&cursor);
    const auto marker = static_cast<std::uint32_t>(writeMarker);
    // After the cursor wraps to the start of the ring it is smaller than a marker near the end,
    // though it has passed it. Cursor in the first half with the marker in the second half is
    // taken as that case.
    const bool wrapped = cursor < size / 2 && marker >= size / 2;
    if (!(cursor > marker || wrapped))
    {
        return false;
    }
    // Writing starts four chunks (40 ms) beyond the marker, which keeps the mixer clear of the
    // part being played.
    const std::uint32_t offset = (marker + 4 * static_cast<std::uint32_t>(chunk)) % size;
    void* regions[2] = {};
    std::uint32_t bytes[2] = {};
    if (!mixingBuffer->Lock(offset, 2 * static_cast<std::uint32_t>(chunk), &regions[0], &bytes[0], &regions[1],
                            &bytes[1]))
    {
        // One more attempt follows the restore. If that fails too, the marker stays where it is
        // and a later pass tries the same stretch again.
        primary->Restore();
        if (!mixingBuffer->Lock(offset, 2 * static_cast<std::uint32_t>(chunk), &regions[0], &bytes[0], &regions[1],
                                &bytes[1]))
        {
            SleepSeconds(0.01f);
            return false;
        }
    }
    // A lock that crosses the end of the ring comes back as two regions. Each is mixed and written
    // in turn, so the sound continues from the first into the second.
    for (int i = 0; i < 2; ++i)
    {
        if (regions[i] != nullptr && bytes[i] > 0)
        {
            mixer.Mix(static_cast<std::int32_t>(bytes[i]));
            mixer.Write(regions[i]);
        }
    }
    mixingBuffer->Unlock();
    writeMarker = static_cast<std::int32_t>((marker + 2 * static_cast<std::uint32_t>(chunk)) % size);
    return true;
}

std::uint32_t DS8Audio::MixerThread(kxThread*, void* parameter)
{
    auto* device = static_cast<DS8Audio*>(parameter);
    while (device->mixerRunning)
    {
        // A pass writes 20 ms but is followed by a sleep of only 10 ms, so a late mixer can catch
        // up. When nothing was due, it looks again after 2.5 ms.
        SleepSeconds(device->MixPass() ? 0.01f : 0.0025f);
    }
    return 0;
}

// Runs one load per wake-up. The slot counts as idle only while its thread is about to wait, so no
// new request is put into it during a load.
std::uint32_t DS8Audio::LoaderThread(kxThread*, void* parameter)
{
    auto* slot = static_cast<LoaderSlot*>(parameter);
    for (;;)
    {
        slot->idle = true;
        slot->event->Wait();
        if (slot->quit)
        {
            break;
        }
        slot->device->LoadAndStart(*slot);
    }
    return 0;
}

// Finds a fully decoded buffer by name, or gives null. Streamed entries are skipped, since each is
// the ring of one channel and holds no complete sound. The caller holds deviceLock.
kxPcmBuffer* DS8Audio::CachedBuffer(const std::u16string& name)
{
    const auto entry = std::find_if(cache.begin(), cache.end(),
                                    [&](const CacheEntry& e) { return !e.streamed && e.name == name; });
    return entry != cache.end() ? entry->buffer.get() : nullptr;
}

// Finishes on the loader thread what HandToLoader began: it finds or decodes the buffer, starts
// the channel and hands it to the playing list. The slot's channel and data are moved out first,
// so the destructor does not release them a second time.
void DS8Audio::LoadAndStart(LoaderSlot& slot)
{
    kxUniqueLock guard(deviceLock);
    DS8Channel* channel = slot.channel;
    std::unique_ptr<kxSoundData> data = std::move(slot.data);
    slot.channel = nullptr;
    if (channel == nullptr || !data)
    {
        delete channel;
        return;
    }
    // Copied because the data is released after decoding, while the name is still needed for the
    // cache.
    const std::u16string name = data->name;
    kxPcmBuffer* buffer = CachedBuffer(name);
    if (buffer == nullptr)
    {
        // Decoding takes long; the frame's update must not wait for it.
        guard.Unlock();
        std::unique_ptr<kxPcmBuffer> decoded = MakeBuffer(*data, false);
        data.reset();
        guard.Lock();
        // Another loader may have decoded the same sound meanwhile: theirs is kept, this one dropped.
        buffer = CachedBuffer(name);
        if (buffer == nullptr)
        {
            cache.push_back({name, std::move(decoded)});
            // The entry owns its buffer through a unique_ptr, so this pointer stays valid when the
            // cache grows.
            buffer = cache.back().buffer.get();
        }
    }
    data.reset();
    channel->AttachBuffer(buffer);
    channel->voice.SetGainPan(channel->effectiveVolume, channel->voice.pan);
    channel->Play(false);
    // The handle is read from the slot only now, under the lock, so a ForgetHandle call made
    // during decoding still takes effect.
    playing.push_back({std::unique_ptr<DS8Channel>(channel), slot.handle});
    slot.handle = nullptr;
}

// Makes either an empty one-second ring for a stream or a buffer with the whole decoded sound. It
// touches neither the cache nor the slots, which lets LoadAndStart call it without deviceLock.
std::unique_ptr<kxPcmBuffer> DS8Audio::MakeBuffer(kxSoundData& data, bool streamed)
{
    auto buffer = std::make_unique<kxPcmBuffer>();
    const kxWaveFormat& format = data.format;
    buffer->sampleRate = format.samplesPerSecond;
    buffer->sixteenBit = format.bitsPerSample == 16;
    buffer->stereo = format.channels == 2;
    if (!Playable(format))
    {
        // Refused (8-bit, more than two channels, a rate no sound has): the channel plays nothing.
        if (data.dataLength > 0)
        {
            LogMessage(gLog, "DS8Audio: %s is not 16-bit mono or stereo PCM", data.name.c_str());
        }
        buffer->SetSize(0);
        return buffer;
    }
    if (streamed)
    {
        // One second of the ring, from the format itself rather than the header's byte rate.
        buffer->SetSize(format.samplesPerSecond * format.channels * 2);
        return buffer;
    }
    // Read in pieces: a decoder may deliver less than asked per call, and a header may claim more than
    // the file holds, so nothing is allocated beyond what arrives.
    std::vector<std::uint8_t> bytes;
    std::int32_t total = 0;
    while (total < data.dataLength)
    {
        // A claimed length of 100000 bytes is asked for as 65536 and then 34464, if the decoder
        // delivers in full. After a short read the next piece starts where the data really ended.
        const std::int32_t piece = std::min<std::int32_t>(1 << 16, data.dataLength - total);
        bytes.resize(static_cast<std::size_t>(total) + piece);
        const std::int32_t got = data.Read(bytes.data() + total, piece);
        if (got <= 0)
        {
            break;
        }
        // A decoder that reports more than it was asked for must not push the total beyond the
        // bytes allocated.
        total += std::min(got, piece);
    }
    // Sized by what arrived, not by the length the header claimed; a sound that gave nothing
    // becomes an empty buffer.
    buffer->SetSize(total);
    if (total > 0)
    {
        std::memcpy(buffer->Bytes(), bytes.data(), static_cast<std::size_t>(total));
    }
    return buffer;
}

void DS8Audio::Update(float)
{
    kxLockGuard guard(deviceLock);
    {
        // Held so that the mixer does not run with half-updated gains and pans.
        kxLockGuard mixerGuard(mixer.lock);
        for (DS8Channel* channel : channels)
        {
            if (channel->IsPlaying() && channel->spatial)
            {
                Update3D(channel);
            }
        }
    }
    // At most one finished sound is retired per call; others that ended in the same frame wait for
    // the next updates.
    const auto done = std::find_if(playing.begin(), playing.end(),
                                   [](const PlayingSound& p) { return !p.channel->IsPlaying(); });
    if (done == playing.end())
    {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(done - playing.begin());
    if (kxSoundHandle* handle = playing[index].handle)
    {
        // The callback runs with deviceLock held and before the channel is destroyed, so the
        // handle can still look at its channel.
        handle->OnSoundFinished();
        handle->channel = nullptr;
    }
    // The channel goes before the sweep, which takes only a buffer that nothing refers to any
    // more.
    playing[index].channel.reset();
    ReleaseUnusedBuffer();
    playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<std::u16string> DS8Audio::CachedNames()
{
    kxLockGuard guard(deviceLock);
    std::vector<std::u16string> names;
    for (const CacheEntry& entry : cache)
    {
        names.push_back(entry.name);
    }
    return names;
}

// Sounds still being loaded are not counted, as they join the list only once started.
std::size_t DS8Audio::PlayingCount()
{
    kxLockGuard guard(deviceLock);
    return playing.size();
}

// An index outside the loader array throws std::out_of_range.
bool DS8Audio::LoaderIdle(std::size_t index)
{
    kxLockGuard guard(deviceLock);
    return loaders.at(index).idle;
}

void DS8Audio::SetMaxVoices(std::int32_t count)
{
    mixer.SetVoiceLimit(count);
}

kxAudioChannel* DS8Audio::CreateChannel(kxSoundRequest& request)
{
    // A request without data becomes silence, so the caller still gets a channel.
    if (!request.data)
    {
        request.data = std::make_unique<kxSilentSound>();
    }
    DS8Channel* channel;
    {
        kxLockGuard guard(deviceLock);
        // A stream never shares a buffer, even with another stream of the same name, because its
        // ring is overwritten as it plays.
        auto entry = request.streamed ? cache.end()
                                      : std::find_if(cache.begin(), cache.end(),
                                                     [&](const CacheEntry& e)
                                                     { return !e.streamed && e.name == request.name; });
        kxPcmBuffer* buffer;
        if (entry != cache.end())
        {
            buffer = entry->buffer.get();
        }
        else
        {
            cache.push_back({request.name, MakeBuffer(*request.data, request.streamed), request.streamed});
            buffer = cache.back().buffer.get();
        }
        channel = new DS8Channel(this);
        channel->AttachBuffer(buffer);
        channels.push_back(channel);
    }
    if (request.streamed)
    {
        // The stream takes over the sound data, as it goes on decoding during playback. Otherwise
        // the data stays with the request and is freed with it.
        channel->stream = std::make_unique<kxSoundStream>(channel, std::move(request.data));
        channel->stream->Start();
    }
    if (request.positional)
    {
        channel->Make3D();
    }
    return channel;
}

void DS8Audio::DestroyChannel(kxAudioChannel* channel)
{
    // The channel leaves the list under the same lock that Update holds while walking it, so
    // Update cannot meet a deleted channel.
    kxLockGuard guard(deviceLock);
    channels.erase(std::remove(channels.begin(), channels.end(), channel), channels.end());
    delete channel;
    ReleaseUnusedBuffer();
}

// Drops the first cache entry without references, at most one per call, which matches the callers:
// each has just released one channel. The caller holds deviceLock.
void DS8Audio::ReleaseUnusedBuffer()
{
    const auto unused =
        std::find_if(cache.begin(), cache.end(), [](const CacheEntry& e) { return e.buffer->references == 0; });
    if (unused != cache.end())
    {
        cache.erase(unused);
    }
}

// Common path of both play calls. If every loader is busy or the request has no data, the sound is
// dropped and the handle is left untouched. The setup runs before the hand-over, so the loader
// gets a fully configured channel.
template <class Setup>
void DS8Audio::PlayOnNewChannel(kxSoundRequest& request, float gain, kxSoundHandle* handle, Setup setup)
{
    kxLockGuard guard(deviceLock);
    LoaderSlot* slot = IdleLoader();
    if (slot == nullptr || !request.data)
    {
        return;
    }
    auto* channel = new DS8Channel(this);
    // Kept on the channel because there is no buffer yet; LoadAndStart passes it to the voice.
    channel->effectiveVolume = gain;
    setup(*channel);
    HandToLoader(*slot, channel, request, handle);
}

void DS8Audio::PlaySound(kxSoundRequest& request, float gain, kxSoundHandle* handle)
{
    PlayOnNewChannel(request, gain, handle, [](DS8Channel&) {});
}

void DS8Audio::PlaySound3D(kxSoundRequest& request, const Vec3& position, float minimum, float maximum, float gain,
                           kxSoundHandle* handle)
{
    PlayOnNewChannel(request, gain, handle,
                     [&](DS8Channel& channel)
                     {
                         channel.Make3D();
                         channel.SetPosition(position);
                         channel.SetDistances(minimum, maximum);
                     });
}

DS8Audio::LoaderSlot* DS8Audio::IdleLoader()
{
    for (LoaderSlot& slot : loaders)
    {
        if (slot.idle)
        {
            return &slot;
        }
    }
    return nullptr;
}

// Fills the slot and wakes its thread. The caller holds deviceLock, which LoadAndStart takes
// first, so the loader cannot see a half-filled slot. The handle gets its channel now, before the
// sound is loaded.
void DS8Audio::HandToLoader(LoaderSlot& slot, DS8Channel* channel, kxSoundRequest& request, kxSoundHandle* handle)
{
    slot.channel = channel;
    slot.data = std::move(request.data);
    slot.handle = handle;
    if (handle != nullptr)
    {
        handle->channel = channel;
    }
    // Cleared before the event is set; the other way round, a quick loader could mark itself idle
    // first and then be left marked busy.
    slot.idle = false;
    slot.event->Set();
}

// Update calls handles under the same lock, so once this returns on another thread no callback to
// the handle is still running.
void DS8Audio::ForgetHandle(kxSoundHandle* handle)
{
    kxLockGuard guard(deviceLock);
    for (PlayingSound& sound : playing)
    {
        if (sound.handle == handle)
        {
            sound.handle = nullptr;
        }
    }
    // A load still waiting for its thread would otherwise bring the handle back into the playing list.
    for (LoaderSlot& slot : loaders)
    {
        if (slot.handle == handle)
        {
            slot.handle = nullptr;
        }
    }
}

void DS8Audio::SetAudible(float audible)
{
    // Exactly 0 silences; even a tiny value counts as audible.
    mixer.silent = audible == 0.0f;
}

void DS8Audio::SetTimeScale(float scale)
{
    mixer.SetTimeScale(scale);
}

void DS8Audio::SetPosition(const Vec3& position)
{
    listenerPosition = position;
}

void DS8Audio::SetOrientation(const Quaternion& orientation)
{
    // Converted once here, so that Update3D need not do it for each channel.
    listenerOrientation = RotationOf(orientation);
}

void DS8Audio::SetVelocity(const Vec3& velocity)
{
    listenerVelocity = velocity;
}

// Sets a voice's gain, pan and pitch from its place relative to the listener. Gain falls in a
// straight line from full at the minimum distance to nothing at the maximum: with 2 and 10, a
// distance of 6 gives t = 0.5 and half the volume.
void DS8Audio::Update3D(DS8Channel* channel)
{
    const kxChannel3D* spatial = channel->spatial.get();
    if (spatial == nullptr)
    {
        return;
    }
    const Vec3 d = spatial->position.Subtract(listenerPosition);
    const float distanceSquared = d.LengthSquared();
    // Comparing squares settles the inaudible case without a square root.
    if (distanceSquared > spatial->maximumSquared)
    {
        channel->voice.SetGainPan(0.0f, 0.0f);
        return;
    }
    const float distance = std::sqrt(distanceSquared);
    const float t = std::clamp((distance - spatial->minimum) / (spatial->maximum - spatial->minimum), 0.0f, 1.0f);
    const float gain = (1.0f - t) * channel->effectiveVolume;
    const Matrix3& m = listenerOrientation;
    // The offset's share along the listener's first axis. Unrotated, an offset of (3, 0, 4) gives
    // x = 3 at distance 5, so the pan is 0.6.
    const float x = d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0];
    // A sound exactly at the listener has no direction and is centred, which also avoids dividing
    // by zero.
    const float pan = distance != 0.0f ? x / distance : 0.0f;
    channel->voice.SetGainPan(gain, pan);
    channel->voice.pitch = channel->pitch;
}
