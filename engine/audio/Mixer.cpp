/*
 * Mixes the active voices into one block of 16-bit stereo sound. Mix clears a 32-bit accumulator,
 * lets each voice add its scaled samples or just move on in silence, and drops the voices that
 * ended; Write then clamps the sums and stores them. Channels change gain, pitch and position
 * through atomics while a block is being mixed, so a routine loads its gains once per block and
 * stores position and loop count at its end. The list of active voices is guarded by the mixer
 * lock, which callers of AddVoice and RemoveVoice must already hold.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ByteOrder.h"

namespace
{
// Relaxed access keeps each value whole but gives no order between them: a block may see a new
// left gain with an old right one.
constexpr auto kRelaxed = std::memory_order_relaxed;

// The rate at which a voice reads its source, in frames per second. Kept well inside int32 so that the
// frame arithmetic below cannot overflow whatever pitch and time scale are set.
std::int32_t SourceRate(const kxVoice& voice, const kxPcmBuffer& buffer, float timeScale)
{
    const float pitch = voice.pitch.load(kRelaxed);
    const float rate = voice.ignoreTimeScale.load(kRelaxed) ? static_cast<float>(buffer.sampleRate) * pitch
                                                            : pitch * static_cast<float>(buffer.sampleRate) * timeScale;
    // Written as a negation so that NaN is caught along with zero and negative rates. A rate of 0,
    // as with a time scale of 0, holds the voice on its current frame.
    if (!(rate > 0.0f))
    {
        return 0;
    }
    // The limit is tested before the cast, because converting a float too large for int32 is
    // undefined.
    return rate >= 16777216.0f ? 16777216 : static_cast<std::int32_t>(rate);
}

// sample x gain / 65535 truncated toward zero, exactly, in 16-bit pieces the compiler can vectorise.
// |sample| and gain both fit 16 bits unsigned; with their product p = hi x 65536 + lo, the identity
// p / 65535 = (p + (p >> 16) + 1) >> 16 (true for every such p) becomes hi plus the carry of lo + hi + 1.
inline std::int32_t Scale(std::int32_t sample, std::int32_t gain)
{
    // The magnitude needs an unsigned type, since 32768 does not fit int16. For sample -32768 at
    // gain 65535, hi is 32767 and lo 32768; lo + hi + 1 is 65536, which carries 1, and the result
    // is -32768 again: full gain changes nothing.
    const auto magnitude = static_cast<std::uint16_t>(sample < 0 ? -sample : sample);
    const std::uint32_t p = static_cast<std::uint32_t>(magnitude) * static_cast<std::uint16_t>(gain);
    const auto hi = static_cast<std::uint16_t>(p >> 16);
    const auto lo = static_cast<std::uint16_t>(p);
    const auto q = static_cast<std::int32_t>(hi + ((static_cast<std::uint32_t>(lo) + hi + 1) >> 16));
    return sample < 0 ? -q : q;
}

// Adds n source frames to n accumulator frames.
template <bool Stereo>
[[gnu::always_inline]] inline void ScaleAddBody(kxStereoFrame* out, const std::int16_t* source, std::int32_t n,
                                                std::int32_t left, std::int32_t right)
{
    // The frames are walked as one flat run of int32, left then right, so kxStereoFrame must
    // remain two adjacent 32-bit fields without padding.
    std::int32_t* o = &out->left;
    for (std::int32_t k = 0; k < n; ++k)
    {
        const std::int32_t l = source[Stereo ? 2 * k : k];
        const std::int32_t r = source[Stereo ? 2 * k + 1 : k];
        o[2 * k] += Scale(l, left);
        o[2 * k + 1] += Scale(r, right);
    }
}

// This pass is most of the mixer's time: it is also built for AVX2, chosen when the program loads.
[[gnu::target_clones("avx2", "default")]] void ScaleAddStereo(kxStereoFrame* out, const std::int16_t* source,
                                                              std::int32_t n, std::int32_t left, std::int32_t right)
{
    // The body has to be inlined here to be compiled for each target; as a separate function it
    // would be built for the default one alone.
    ScaleAddBody<true>(out, source, n, left, right);
}

[[gnu::target_clones("avx2", "default")]] void ScaleAddMono(kxStereoFrame* out, const std::int16_t* source,
                                                            std::int32_t n, std::int32_t left, std::int32_t right)
{
    ScaleAddBody<false>(out, source, n, left, right);
}

template <bool Stereo>
void ScaleAdd(kxStereoFrame* out, const std::int16_t* source, std::int32_t n, std::int32_t left, std::int32_t right)
{
    if constexpr (Stereo)
    {
        ScaleAddStereo(out, source, n, left, right);
    }
    else
    {
        ScaleAddMono(out, source, n, left, right);
    }
}

// One chunk of a voice that reads one source frame per output frame. Returns false when the voice ended.
template <bool Stereo>
bool MixSameRate(kxVoice& voice, const kxPcmBuffer& buffer, kxStereoFrame* out, std::int32_t n)
{
    const std::int32_t frameCount = buffer.frameCount;
    const std::int16_t* samples = buffer.data.data();
    const std::int32_t left = voice.leftGain.load(kRelaxed);
    const std::int32_t right = voice.rightGain.load(kRelaxed);
    std::int32_t position = std::max(0, voice.position.load(kRelaxed));
    std::int32_t loops = voice.loopCount.load(kRelaxed);
    bool alive = true;
    std::int32_t i = 0;
    // Copies in runs that stop at the buffer's end. With 1000 frames, position 900, n 256 and 2
    // loops, the first run takes 100 frames, the wrap leaves 1 loop, and the second run takes 156.
    // The buffer must not be empty, or a run would be 0 frames long and the loop would not end;
    // RunVoice sees to that.
    while (i < n)
    {
        if (position >= frameCount)
        {
            position = 0;
            // A count of 1 means the pass just finished was the last. The position is already 0,
            // so a later Play starts from the beginning.
            if (loops == 1)
            {
                alive = false;
                break;
            }
            if (loops != -1)
            {
                --loops;
            }
        }
        const std::int32_t run = std::min(n - i, frameCount - position);
        ScaleAdd<Stereo>(out + i, samples + (Stereo ? 2 : 1) * position, run, left, right);
        i += run;
        position += run;
    }
    voice.position.store(position, kRelaxed);
    voice.loopCount.store(loops, kRelaxed);
    return alive;
}

// One chunk of a voice read at another rate: output frame i takes source frame position + (ratio x i),
// truncated. A wrap restarts the count from the wrapping frame. The picked frames are gathered into a
// small block first so that the scaling runs as one vectorised pass.
template <bool Stereo>
bool MixResampled(kxVoice& voice, const kxPcmBuffer& buffer, kxStereoFrame* out, std::int32_t n, float ratio)
{
    constexpr std::int32_t kBlock = 256;
    constexpr std::int32_t kChannels = Stereo ? 2 : 1;
    std::int16_t picked[kBlock * kChannels];
    std::int32_t offsets[kBlock];
    const std::int32_t frameCount = buffer.frameCount;
    const std::int16_t* samples = buffer.data.data();
    const std::int32_t left = voice.leftGain.load(kRelaxed);
    const std::int32_t right = voice.rightGain.load(kRelaxed);
    std::int32_t position = std::max(0, voice.position.load(kRelaxed));
    std::int32_t loops = voice.loopCount.load(kRelaxed);
    for (std::int32_t base = 0; base < n; base += kBlock)
    {
        const std::int32_t count = std::min(kBlock, n - base);
        for (std::int32_t k = 0; k < count; ++k)
        {
            // Worked out from the index within the whole chunk and not by adding up steps, so
            // rounding errors do not pile up. A ratio of 1.5 gives offsets 0, 1, 3, 4.
            offsets[k] = static_cast<std::int32_t>(ratio * static_cast<float>(base + k));
        }
        std::int32_t taken = 0;
        bool alive = true;
        for (; taken < count; ++taken)
        {
            const std::int32_t f = offsets[taken];
            std::int32_t g = position + f;
            if (g >= frameCount)
            {
                if (loops == 1)
                {
                    alive = false;
                    break;
                }
                // Makes the next sum count from zero: after a wrap at offset 1000, offset 1002
                // reads frame 2. Offsets do not fall, so the sum stays at zero or above although
                // the position itself is negative.
                position = -f;
                // One step can be longer than a very short buffer, so the remainder and not a
                // single subtraction keeps the index inside the samples.
                g %= frameCount;
                if (loops != -1)
                {
                    --loops;
                }
            }
            for (std::int32_t c = 0; c < kChannels; ++c)
            {
                picked[taken * kChannels + c] = samples[g * kChannels + c];
            }
        }
        // When the voice ended inside this block, only the frames picked before its end are added.
        ScaleAdd<Stereo>(out + base, picked, taken, left, right);
        if (!alive)
        {
            voice.position.store(0, kRelaxed);
            voice.loopCount.store(loops, kRelaxed);
            return false;
        }
    }
    // The full advance is at least as large as any offset used above, so a position made negative
    // by a wrap comes back to zero or more. It may lie past the end; the next chunk wraps it at
    // its first frame.
    position += static_cast<std::int32_t>(ratio * static_cast<float>(n));
    voice.position.store(position, kRelaxed);
    voice.loopCount.store(loops, kRelaxed);
    return true;
}

// Moves the position as mixing would, without adding anything.
bool AdvanceSilent(kxVoice& voice, const kxPcmBuffer& buffer, std::int32_t n, std::int32_t r, std::int32_t R)
{
    const std::int32_t frameCount = buffer.frameCount;
    std::int32_t position = std::max(0, voice.position.load(kRelaxed));
    std::int32_t loops = voice.loopCount.load(kRelaxed);
    // The same truncated product as in MixResampled, so a voice moves equally far whether it is
    // heard or not.
    position += r == R ? n : static_cast<std::int32_t>(static_cast<float>(r) / static_cast<float>(R) * static_cast<float>(n));
    bool alive = true;
    if (position >= frameCount)
    {
        // With 1000 frames, a position of 3300 is 3 passes. Out of 5 loops that leaves position
        // 300 and 2 loops; out of 3 the voice has ended. A voice landing exactly on the end
        // finishes in this chunk, while the mixing routines notice it in the next.
        const std::int32_t passes = position / frameCount;
        if (loops == -1)
        {
            position -= passes * frameCount;
        }
        else if (loops > passes)
        {
            position -= passes * frameCount;
            loops -= passes;
        }
        else
        {
            position = 0;
            alive = false;
        }
    }
    voice.position.store(position, kRelaxed);
    voice.loopCount.store(loops, kRelaxed);
    return alive;
}

bool RunVoice(kxVoice& voice, kxMixRoutine routine, kxStereoFrame* out, std::int32_t n, float timeScale,
              std::int32_t outputRate)
{
    const kxPcmBuffer* buffer = voice.buffer;
    // A voice without samples (no buffer, a sound that failed to load) has nothing to play, even in a loop.
    if (buffer == nullptr || buffer->frameCount <= 0)
    {
        voice.position.store(0, kRelaxed);
        return false;
    }
    const std::int32_t r = SourceRate(voice, *buffer, timeScale);
    const std::int32_t R = outputRate;
    switch (routine)
    {
    case kxMixRoutine::MixStereo16:
        // Equal rates take the cheaper path without offsets; a 22050 source at an output rate of
        // 44100 is resampled with ratio 0.5.
        return r == R ? MixSameRate<true>(voice, *buffer, out, n)
                      : MixResampled<true>(voice, *buffer, out, n, static_cast<float>(r) / static_cast<float>(R));
    case kxMixRoutine::MixMono16:
        return r == R ? MixSameRate<false>(voice, *buffer, out, n)
                      : MixResampled<false>(voice, *buffer, out, n, static_cast<float>(r) / static_cast<float>(R));
    default:
        return AdvanceSilent(voice, *buffer, n, r, R);
    }
}
} // namespace

void kxPcmBuffer::SetSize(std::int32_t bytes)
{
    size = std::max(0, bytes);
    // An odd byte count is rounded up to a whole sample, and the zeros are silence. The assignment
    // may move the samples, so a buffer must not be resized while a voice plays it.
    data.assign((static_cast<std::size_t>(size) + 1) / 2, 0);
    // An incomplete last frame is left out: 4098 bytes of 4-byte frames make 1024 frames.
    frameCount = size / BytesPerFrame();
}

void kxVoice::Attach(kxPcmBuffer* newBuffer)
{
    // The pointer must be set before SetGainPan, which picks the mix routine from the buffer's
    // format. A reference held before is not given back here; that is Release's work.
    buffer = newBuffer;
    if (buffer != nullptr)
    {
        buffer->references.fetch_add(1);
    }
    priority = 0.0f;
    SetGainPan(1.0f, 0.0f);
    pitch = 1.0f;
    position = 0;
}

void kxVoice::Release()
{
    // Clearing the pointer makes a second Release do nothing, and RunVoice ends a voice whose
    // pointer is null.
    if (buffer != nullptr)
    {
        buffer->references.fetch_sub(1);
        buffer = nullptr;
    }
}

void kxVoice::SetGainPan(float newGain, float newPan)
{
    // Stored as given, before any early return, because a channel changing only its volume or only
    // its pan reads the other value back from here.
    gain.store(newGain, kRelaxed);
    pan.store(newPan, kRelaxed);
    // Also catches NaN. The voice still moves on, so once it is turned up again it is heard where
    // it would have been.
    if (!(newGain > 0.0f))
    {
        routine.store(kxMixRoutine::AdvanceSilent, kRelaxed);
        return;
    }
    float l = newGain;
    float r = newGain;
    // Pan lowers the side it moves away from and leaves the other: gain 1 with pan 0.5 gives 0.5
    // left and 1 right, stored as 32767 and 65535.
    if (newPan > 0.0f)
    {
        l = newGain * (1.0f - newPan);
    }
    else
    {
        r = newGain * (1.0f + newPan);
    }
    // 8-bit data is refused when the buffer is made, so only 16-bit sources reach the mix routines.
    if (buffer == nullptr || !buffer->sixteenBit)
    {
        routine.store(kxMixRoutine::AdvanceSilent, kRelaxed);
        return;
    }
    // The clamp keeps both gains within the 16 bits that Scale relies on.
    leftGain.store(static_cast<std::int32_t>(std::clamp(l, 0.0f, 1.0f) * 65535.0f), kRelaxed);
    rightGain.store(static_cast<std::int32_t>(std::clamp(r, 0.0f, 1.0f) * 65535.0f), kRelaxed);
    routine.store(buffer->stereo ? kxMixRoutine::MixStereo16 : kxMixRoutine::MixMono16, kRelaxed);
}

void kxMixer::SortVoices()
{
    // A bubble sort by falling priority, then falling gain. Equal voices are not swapped, so they
    // keep their order from block to block, and a list already in order costs a single pass.
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (std::size_t i = 0; i + 1 < active.size(); ++i)
        {
            kxVoice* a = active[i];
            kxVoice* b = active[i + 1];
            const float pa = a->priority.load(kRelaxed);
            const float pb = b->priority.load(kRelaxed);
            if (pb > pa || (pb == pa && b->gain.load(kRelaxed) > a->gain.load(kRelaxed)))
            {
                active[i] = b;
                active[i + 1] = a;
                swapped = true;
            }
        }
    }
}

std::int32_t kxMixer::Mix(std::int32_t bytes)
{
    kxLockGuard guard(lock);
    const auto limit = static_cast<std::size_t>(std::max(0, voiceLimit));
    // Order matters only when some voices must go unheard: with 40 active and a limit of 32, the
    // first 32 are mixed and the other 8 advance silently.
    if (active.size() > limit)
    {
        SortVoices();
    }
    // An output frame is two 16-bit samples, so 4096 bytes are 1024 frames.
    frames = std::max(0, bytes / 4);
    // The sums are 32 bits wide, so loud voices can add up well past the 16-bit range without
    // overflowing; Write brings them back.
    accumulator.assign(static_cast<std::size_t>(frames), kxStereoFrame{0, 0});
    const std::size_t heard = silent.load(kRelaxed) ? 0 : std::min(active.size(), limit);
    finished.clear();
    for (std::size_t i = 0; i < active.size(); ++i)
    {
        kxVoice* voice = active[i];
        const kxMixRoutine routine = i < heard ? voice->routine.load(kRelaxed) : kxMixRoutine::AdvanceSilent;
        // Counted for unheard voices too, which keeps GetHeardTime running while a sound is muted.
        voice->outputFrames.fetch_add(frames, kRelaxed);
        if (!RunVoice(*voice, routine, accumulator.data(), frames, timeScale, outputRate))
        {
            // Collected and removed afterwards, because erasing here would shift the list under
            // the index and skip a voice.
            finished.push_back(voice);
        }
    }
    for (kxVoice* voice : finished)
    {
        // Once this is false, Play can add the voice again.
        voice->playing.store(false, kRelaxed);
        active.erase(std::find(active.begin(), active.end(), voice));
    }
    return frames;
}

// Takes no lock and uses what the last Mix left, so it must not run beside another Mix. The
// destination needs 4 bytes for each frame Mix returned. A sum of 40000 is written as 32767.
void kxMixer::Write(void* destination) const
{
    auto* out = static_cast<std::uint8_t*>(destination);
    for (const kxStereoFrame& frame : accumulator)
    {
        const auto l = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(frame.left, -32768, 32767)));
        const auto r = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(frame.right, -32768, 32767)));
        StoreLE16(out, l);
        StoreLE16(out + 2, r);
        out += 4;
    }
}

void kxMixer::SetVoiceLimit(std::int32_t count)
{
    kxLockGuard guard(lock);
    voiceLimit = count;
}

void kxMixer::SetTimeScale(float scale)
{
    kxLockGuard guard(lock);
    timeScale = scale;
}

void kxMixer::AddVoice(kxVoice* voice)
{
    // The count starts over each time a voice joins, so heard time is measured from the latest
    // Play. The caller must make sure the voice is not in the list yet, or it would be mixed
    // twice.
    voice->outputFrames.store(0, kRelaxed);
    active.push_back(voice);
}

void kxMixer::RemoveVoice(kxVoice* voice)
{
    // A voice that is not in the list is no error; its flag is cleared all the same. After the
    // caller lets go of the lock, the mixer no longer reaches the voice and its channel may be
    // freed.
    active.erase(std::remove(active.begin(), active.end(), voice), active.end());
    voice->playing = false;
}

std::vector<kxVoice*> kxMixer::ActiveVoices()
{
    kxLockGuard guard(lock);
    // The list is copied under the lock but the voices are not: a pointer in it is valid only as
    // long as its channel lives.
    return active;
}
