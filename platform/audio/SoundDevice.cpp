/*
 * Playback runs on two threads: callers create, fill and start buffers, while SDL's audio thread
 * calls Feed to mix whatever is attached. The primary buffer's SetFormat must succeed before
 * anything is heard, because only that opens the output. Play attaches a buffer to the device's
 * list, and Stop or destruction detaches it. A mutex guards that list, while the cursor and the
 * playing and looping flags are atomics shared by both sides. Buffers hold a plain pointer to
 * their device, so the device must outlive them.
 */
#include "platform/audio/SoundDevice.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace platform
{

namespace
{
constexpr std::uint32_t kPrimaryBytes = 32768;
// Frames per output callback: small against the engine's 32768-byte ring, so the cursor stays well
// behind the region the mixer writes.
constexpr Uint16 kCallbackFrames = 512;

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library tells standard error line by line that a machine has no sound card while SDL looks for an
// output; SDL then falls back to silence and says so itself, so those lines only clutter a server's error
// stream. The library stays loaded: SDL opens the same copy.
void SilenceAlsa()
{
    static const bool silenced = []
    {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        // A missing library or symbol leaves the pointer null, and ALSA's messages then simply
        // stay on.
        auto* set = alsa != nullptr ? reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
        return set != nullptr && set(&IgnoreAlsaError) == 0;
    }();
    (void)silenced;
}
} // namespace

SoundBuffer::SoundBuffer(SoundDevice* owner, bool isPrimary, const WaveFormat& bufferFormat, std::uint32_t bytes)
    : device(owner), primary(isPrimary), format(bufferFormat), data(bytes, 0)
{
}

SoundBuffer::~SoundBuffer()
{
    // Detach takes the list's lock, so a running callback finishes with this buffer's data before
    // the data is freed. For a buffer that was never attached it does nothing.
    device->Detach(this);
}

bool SoundBuffer::SetFormat(const WaveFormat& newFormat)
{
    if (!primary || newFormat.formatTag != 1 || newFormat.bitsPerSample != 16 || newFormat.channels < 1 ||
        newFormat.channels > 2 || newFormat.samplesPerSecond == 0)
    {
        return false;
    }
    if (!device->OpenOutput(newFormat))
    {
        return false;
    }
    format = newFormat;
    return true;
}

bool SoundBuffer::GetCaps(std::uint32_t* bufferBytes) const
{
    *bufferBytes = Size();
    return true;
}

bool SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void** first, std::uint32_t* firstBytes,
                       void** second, std::uint32_t* secondBytes)
{
    const std::uint32_t size = Size();
    if (offset >= size || bytes > size)
    {
        return false;
    }
    // The first region stops at the buffer's end and the rest continues from its start. With a
    // size of 32768, offset 32000 and 1000 bytes, the first region gets 768 bytes and the second
    // 232.
    const std::uint32_t head = std::min(bytes, size - offset);
    *first = data.data() + offset;
    *firstBytes = head;
    *second = head < bytes ? data.data() : nullptr;
    *secondBytes = bytes - head;
    return true;
}

bool SoundBuffer::Unlock()
{
    // The release pairs with the acquire load in Feed; the ordering matters here, not the count.
    unlocks.fetch_add(1, std::memory_order_release);
    return true;
}

bool SoundBuffer::GetCurrentPosition(std::uint32_t* playCursor) const
{
    *playCursor = cursor.load(std::memory_order_acquire);
    return true;
}

bool SoundBuffer::Play(bool loop)
{
    looping = loop;
    // Only the change from stopped to playing attaches the buffer; a repeated Play just updates
    // the loop flag. The cursor is left alone, so playback resumes where Stop left it.
    if (!playing.exchange(true))
    {
        device->Attach(this);
    }
    return true;
}

bool SoundBuffer::Stop()
{
    if (playing.exchange(false))
    {
        device->Detach(this);
    }
    return true;
}

std::unique_ptr<SoundDevice> SoundDevice::Create()
{
    std::unique_ptr<SoundDevice> device(new SoundDevice());
    // Must come before SDL starts, since SDL probes ALSA while it looks for a driver.
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
    {
        device->subsystemStarted = true;
    }
    else if (SDL_AudioInit("dummy") == 0)
    {
        device->driverStarted = true;
    }
    else
    {
        return nullptr;
    }
    return device;
}

SoundDevice::~SoundDevice()
{
    if (output != 0)
    {
        // Closing the output first ends the callbacks, which use this object's list and lock.
        SDL_CloseAudioDevice(output);
    }
    if (subsystemStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    else if (driverStarted)
    {
        SDL_AudioQuit();
    }
}

bool SoundDevice::SetCooperativeLevel(void*, bool)
{
    return true;
}

std::unique_ptr<SoundBuffer> SoundDevice::CreatePrimaryBuffer()
{
    return std::unique_ptr<SoundBuffer>(new SoundBuffer(this, true, WaveFormat{}, kPrimaryBytes));
}

std::unique_ptr<SoundBuffer> SoundDevice::CreateSecondaryBuffer(const WaveFormat& format, std::uint32_t bytes)
{
    // Whole multiples of 4 bytes keep 16-bit stereo frames intact where the cursor wraps.
    if (format.formatTag != 1 || format.bitsPerSample != 16 || bytes == 0 || bytes % 4 != 0)
    {
        return nullptr;
    }
    return std::unique_ptr<SoundBuffer>(new SoundBuffer(this, false, format, bytes));
}

std::string SoundDevice::DriverName() const
{
    const char* name = output != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

bool SoundDevice::OpenOutput(const WaveFormat& format)
{
    if (output != 0)
    {
        SDL_CloseAudioDevice(output);
        output = 0;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSecond);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = kCallbackFrames;
    want.callback = &SoundDevice::Feed;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The final 0 allows no format changes: SDL converts if the hardware differs, so Feed can rely
    // on 16-bit samples in the requested layout.
    output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output == 0)
    {
        // No usable output on this machine: keep time with the dummy driver.
        const char* current = SDL_GetCurrentAudioDriver();
        // If the dummy driver is already the current one, there is nothing further to fall back
        // to.
        if (current != nullptr && std::strcmp(current, "dummy") == 0)
        {
            return false;
        }
        if (SDL_AudioInit("dummy") != 0)
        {
            return false;
        }
        output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (output == 0)
        {
            return false;
        }
    }
    // SDL opens a device paused; without this call Feed would never run.
    SDL_PauseAudioDevice(output, 0);
    return true;
}

void SoundDevice::Attach(SoundBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(buffersLock);
    // A buffer may still be listed if Play restarts it just as Feed reaches its end; a second
    // entry would mix it twice and advance its cursor at double speed.
    if (std::find(buffers.begin(), buffers.end(), buffer) == buffers.end())
    {
        buffers.push_back(buffer);
    }
}

void SoundDevice::Detach(SoundBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(buffersLock);
    buffers.erase(std::remove(buffers.begin(), buffers.end(), buffer), buffers.end());
}

void SoundDevice::Feed(void* self, std::uint8_t* stream, int length)
{
    auto* device = static_cast<SoundDevice*>(self);
    // SDL does not clear the stream, so silence is written first for the bytes no buffer fills.
    std::memset(stream, 0, static_cast<std::size_t>(length));
    std::lock_guard<std::mutex> guard(device->buffersLock);
    bool first = true;
    for (SoundBuffer* buffer : device->buffers)
    {
        (void)buffer->unlocks.load(std::memory_order_acquire);
        const std::uint32_t size = buffer->Size();
        std::uint32_t cursor = buffer->cursor.load(std::memory_order_relaxed);
        std::uint32_t done = 0;
        const auto want = static_cast<std::uint32_t>(length);
        while (done < want && buffer->playing.load(std::memory_order_relaxed))
        {
            // Each pass copies up to the buffer's end at most. For a 2048-byte request on a
            // 5000-byte looping buffer with the cursor at 4096, the first pass takes 904 bytes and
            // the second 1144 from the start.
            const std::uint32_t n = std::min(want - done, size - cursor);
            if (first)
            {
                std::memcpy(stream + done, buffer->data.data() + cursor, n);
            }
            else
            {
                // A second playing buffer is added in, saturating like a hardware mixer.
                auto* out = reinterpret_cast<std::int16_t*>(stream + done);
                const auto* in = reinterpret_cast<const std::int16_t*>(buffer->data.data() + cursor);
                for (std::uint32_t i = 0; i < n / 2; ++i)
                {
                    // The sum is computed as int, so it cannot wrap before the clamp: 30000 +
                    // 10000 gives 32767.
                    out[i] = static_cast<std::int16_t>(std::clamp(out[i] + in[i], -32768, 32767));
                }
            }
            done += n;
            cursor += n;
            if (cursor >= size)
            {
                cursor = 0;
                if (!buffer->looping.load(std::memory_order_relaxed))
                {
                    // Clearing the flag ends the copy loop and leaves the rest of the stream as it
                    // was. The cursor is already back at 0, so the next Play starts from the
                    // beginning.
                    buffer->playing.store(false, std::memory_order_relaxed);
                }
            }
        }
        buffer->cursor.store(cursor, std::memory_order_release);
        first = false;
    }
    // Buffers that played to their end leave the output.
    device->buffers.erase(std::remove_if(device->buffers.begin(), device->buffers.end(),
                                         [](SoundBuffer* b) { return !b->playing.load(std::memory_order_relaxed); }),
                          device->buffers.end());
}

} // namespace platform
