/*
 * Decodes Ogg Vorbis to 16-bit PCM by giving vorbisfile four callbacks that work on the sound's
 * own stream. The constructor opens the stream, checks its figures, fills in the format and stores
 * the decoder last, so a null decoder marks a sound that failed to open; the methods that need the
 * decoder test for that. Read takes one decoding step per call and rewinds while passes are left.
 */
#include "engine/audio/OggSound.h"

#include <algorithm>
#include <climits>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"

namespace
{
// vorbisfile reads, seeks and asks the position through these; the file stays the sound's.
std::size_t ReadCallback(void* destination, std::size_t size, std::size_t count, void* source)
{
    auto* sound = static_cast<kxOggSound*>(source);
    if (size == 0)
    {
        return 0;
    }
    // The request is cut to what the file still holds: with 300 bytes left, a request for 8500
    // reads 300.
    const std::int64_t left = std::max<std::int64_t>(0, sound->file->Size() - sound->readPosition);
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size * count), left));
    // A negative result counts as 0 bytes, so readPosition cannot move backwards.
    const std::int32_t got = n > 0 ? std::max(0, sound->file->Read(destination, n)) : 0;
    sound->readPosition += got;
    return static_cast<std::size_t>(got) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin)
{
    auto* sound = static_cast<kxOggSound*>(source);
    // The stream seeks with 32-bit offsets; refusing a larger one keeps the cast below from
    // landing somewhere else.
    if (offset < INT32_MIN || offset > INT32_MAX)
    {
        return -1;
    }
    sound->file->Seek(static_cast<std::int32_t>(offset), origin);
    // The offset may be relative to the current position or the end, so the new position is asked
    // of the stream.
    sound->readPosition = sound->file->Tell();
    return 0;
}

// ov_clear calls this, but the stream belongs to the sound's unique_ptr and is freed with it.
int CloseCallback(void*)
{
    return 0;
}

long TellCallback(void* source)
{
    return static_cast<kxOggSound*>(source)->readPosition;
}
} // namespace

kxOggSound::kxOggSound(const std::u16string& path) : kxOggSound(path, OpenSoundFile(path))
{
}

kxOggSound::kxOggSound(const std::u16string& path, std::unique_ptr<kxStream> stream) : file(std::move(stream))
{
    name = path;
    readPosition = 0;
    auto vf = std::make_unique<OggVorbis_File>();
    const ov_callbacks callbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
    if (ov_open_callbacks(this, vf.get(), nullptr, 0, callbacks) != 0)
    {
        LogMessage(gLog, "OGGLOADER: %s is not a valid OGG file", name.c_str());
        return;
    }
    const vorbis_info* info = ov_info(vf.get(), -1);
    // Negative when vorbisfile cannot tell the length; the check below is written as !(seconds >=
    // 0.0) so that it refuses NaN as well.
    const double seconds = ov_time_total(vf.get(), -1);
    // Computed in 64 bits so that the range check sees the true product; 44100 Hz stereo gives 2 *
    // 44100 * 2 = 176400.
    const std::int64_t bytesPerSecond = info != nullptr ? std::int64_t{info->channels} * info->rate * 2 : 0;
    // A stream whose pages claim more than the engine's 32-bit lengths can hold is refused like any other
    // file vorbisfile cannot make sense of.
    if (info == nullptr || info->channels < 1 || info->channels > 255 || info->rate < 1 || bytesPerSecond > INT32_MAX ||
        !(seconds >= 0.0) || seconds * static_cast<double>(bytesPerSecond) > INT32_MAX)
    {
        LogMessage(gLog, "OGGLOADER: %s is not a valid OGG file", name.c_str());
        // The open succeeded, so vorbisfile holds memory of its own that freeing the struct alone
        // would leak.
        ov_clear(vf.get());
        return;
    }
    format.formatTag = 1;
    format.channels = static_cast<std::int16_t>(info->channels);
    format.samplesPerSecond = static_cast<std::int32_t>(info->rate);
    format.bytesPerSecond = static_cast<std::int32_t>(bytesPerSecond);
    format.blockAlign = static_cast<std::int16_t>(info->channels * 2);
    format.bitsPerSample = 16;
    // One pass in bytes: 2.5 seconds at 176400 bytes per second are 441000.
    dataLength = static_cast<std::int32_t>(seconds * static_cast<double>(bytesPerSecond));
    playCount = 1;
    decoder = std::move(vf);
}

kxOggSound::~kxOggSound()
{
    // Runs before the members are destroyed, while the stream behind the callbacks still exists.
    if (decoder)
    {
        ov_clear(decoder.get());
    }
}

std::int32_t kxOggSound::Read(void* buffer, std::int32_t count)
{
    if (count <= 0)
    {
        return 0;
    }
    if (!decoder)
    {
        std::memset(buffer, 0, static_cast<std::size_t>(count));
        return 0;
    }
    int section = 0;
    // The arguments ask for little-endian, 2-byte, signed samples, matching the format set in the
    // constructor.
    long n = ov_read(decoder.get(), static_cast<char*>(buffer), count, 0, 2, 1, &section);
    // A decoding error is handled like the end of the data.
    if (n < 0)
    {
        n = 0;
    }
    if (n == 0)
    {
        // A count of 3 drops to 2 and then 1, giving three passes; -1 is left alone and repeats
        // for ever.
        if (playCount == -1 || playCount > 1)
        {
            if (playCount > 1)
            {
                --playCount;
            }
            ov_time_seek(decoder.get(), 0.0);
            // Read once more without looping, so a stream that yields nothing even after the
            // rewind returns 0 instead of spinning.
            n = std::max(0L, ov_read(decoder.get(), static_cast<char*>(buffer), count, 0, 2, 1, &section));
            return static_cast<std::int32_t>(n);
        }
        std::memset(buffer, 0, static_cast<std::size_t>(count));
        return 0;
    }
    return static_cast<std::int32_t>(n);
}

void kxOggSound::SetLoops(std::int32_t count)
{
    playCount = count;
}

void kxOggSound::Seek(float seconds)
{
    if (decoder)
    {
        ov_time_seek(decoder.get(), seconds);
    }
}

float kxOggSound::Tell()
{
    return decoder ? static_cast<float>(ov_time_tell(decoder.get())) : 0.0f;
}

// The length of a single pass, whatever the play count.
float kxOggSound::Length()
{
    return decoder ? static_cast<float>(ov_time_total(decoder.get(), -1)) : 0.0f;
}

kxOggDecoder::kxOggDecoder()
{
    extensions.Assign(1, u".OGG");
}

// A file that fails to open as Ogg still yields an object, one without a decoder that reads as
// silence.
std::unique_ptr<kxSoundData> kxOggDecoder::Create(const std::u16string& path)
{
    return std::make_unique<kxOggSound>(path);
}
