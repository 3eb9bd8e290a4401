#pragma once
// The stand-in for DirectSound 8 as the engine uses it: a device that opens the audio output, a primary
// buffer that sets the output format, and looping buffers with a play cursor that the output reads from.
// The output is an SDL audio device whose callback copies from every playing buffer at its cursor and
// advances the cursor; so the cursor moves in callback-sized steps (512 frames), not smoothly.
//
// When the default driver cannot open an output (a machine without sound), the device falls back to
// SDL's dummy driver: the cursor still moves in real time and the samples are thrown away.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{

// The fields of a PCM wave format, as the buffers take it.
struct WaveFormat
{
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSecond = 44100;
    std::uint32_t bytesPerSecond = 176400;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
};

class SoundDevice;

class SoundBuffer
{
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    std::uint32_t Size() const { return static_cast<std::uint32_t>(data.size()); }
    // Sets the output format (primary buffer only): opens the output with it.
    bool SetFormat(const WaveFormat& format);
    // Size in bytes of the buffer (primary buffer: of the ring the output is fed from).
    bool GetCaps(std::uint32_t* bufferBytes) const;
    // Hands out `bytes` starting at `offset`, wrapping at the end: the second region is empty unless the
    // range wraps. Fails for a range larger than the buffer or an offset outside it.
    bool Lock(std::uint32_t offset, std::uint32_t bytes, void** first, std::uint32_t* firstBytes, void** second,
              std::uint32_t* secondBytes);
    bool Unlock();
    bool GetCurrentPosition(std::uint32_t* playCursor) const;
    bool Play(bool looping);
    bool Stop();
    // Buffers here are never lost; kept for the engine's recovery path.
    bool Restore() { return true; }

private:
    friend class SoundDevice;
    SoundBuffer(SoundDevice* owner, bool isPrimary, const WaveFormat& bufferFormat, std::uint32_t bytes);

    SoundDevice* device;
    bool primary;
    WaveFormat format;
    std::vector<std::uint8_t> data;
    std::atomic<std::uint32_t> cursor{0};
    // Bumped by Unlock: what the writer put in before it is visible to the output that reads after.
    std::atomic<std::uint32_t> unlocks{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{false};
};

class SoundDevice
{
public:
    // Starts the audio subsystem; nullptr when no driver, not even the dummy one, is available.
    static std::unique_ptr<SoundDevice> Create();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Nothing to arrange with other programs here; always succeeds.
    bool SetCooperativeLevel(void* window, bool exclusive);
    // The primary buffer: its SetFormat opens the output. Its ring holds 32768 bytes.
    std::unique_ptr<SoundBuffer> CreatePrimaryBuffer();
    // A looping buffer of 16-bit PCM in the given format.
    std::unique_ptr<SoundBuffer> CreateSecondaryBuffer(const WaveFormat& format, std::uint32_t bytes);
    // The driver that produces the output ("dummy" after a fall-back); empty before the output opens.
    std::string DriverName() const;

private:
    friend class SoundBuffer;
    SoundDevice() = default;
    bool OpenOutput(const WaveFormat& format);
    void Attach(SoundBuffer* buffer);
    void Detach(SoundBuffer* buffer);
    static void Feed(void* self, std::uint8_t* stream, int length);

    bool subsystemStarted = false;
    bool driverStarted = false;
    std::uint32_t output = 0;
    std::mutex buffersLock;
    std::vector<SoundBuffer*> buffers;
};

} // namespace platform
