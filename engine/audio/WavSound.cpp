/*
 * Plays PCM straight from a wave file. ReadHeader walks the fixed header once and records where
 * the samples start and how long they are; valid is set only after every check has passed. Read
 * and Seek then keep readPosition, counted from the start of the samples, in step with the
 * stream's own position.
 */
#include "engine/audio/WavSound.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"

namespace
{
// A mismatch leaves the stream inside the tag, which does no harm because ReadHeader gives up at
// once.
bool ReadTag(kxStream& stream, const char* tag)
{
    // Byte by byte, stopping at the first that differs.
    for (int i = 0; i < 4; ++i)
    {
        if (stream.ReadByte() != static_cast<std::uint8_t>(tag[i]))
        {
            return false;
        }
    }
    return !stream.Failed();
}
} // namespace

kxWavSound::kxWavSound(const std::u16string& path) : kxWavSound(path, OpenSoundFile(path))
{
}

kxWavSound::kxWavSound(const std::u16string& path, std::unique_ptr<kxStream> stream) : file(std::move(stream))
{
    name = path;
    ReadHeader();
    if (!valid)
    {
        // The header may have been half read. With all fields at zero, Read delivers silence and
        // Tell and Length return 0 without dividing.
        format = kxWaveFormat{};
        dataLength = 0;
    }
}

kxWavSound::~kxWavSound() = default;

void kxWavSound::ReadHeader()
{
    kxStream& s = *file;
    if (!ReadTag(s, "RIFF"))
    {
        LogMessage(gLog, "%s is not an audiofile", name.c_str());
        return;
    }
    (void)s.ReadInt32();
    if (!ReadTag(s, "WAVE"))
    {
        LogMessage(gLog, "%s is not a wave file", name.c_str());
        return;
    }
    if (!ReadTag(s, "fmt "))
    {
        LogMessage(gLog, "%s has no header", name.c_str());
        return;
    }
    if (s.ReadInt32() != 16 || s.Failed())
    {
        LogMessage(gLog, "%s has an invalid header", name.c_str());
        return;
    }
    format.formatTag = s.ReadInt16();
    if (format.formatTag != 1 || s.Failed())
    {
        LogMessage(gLog, "%s doesn't have PCM encoding", name.c_str());
        return;
    }
    format.channels = s.ReadInt16();
    format.samplesPerSecond = s.ReadInt32();
    format.bytesPerSecond = s.ReadInt32();
    format.blockAlign = s.ReadInt16();
    format.bitsPerSample = s.ReadInt16();
    if (!ReadTag(s, "data"))
    {
        LogMessage(gLog, "%s has no data", name.c_str());
        return;
    }
    dataLength = s.ReadInt32();
    // Taken right after the length field, so this is the file offset of the first sample byte.
    dataOffset = s.Tell();
    // A length the file cannot hold (a cut-off download, a lying header) would make the mixer allocate
    // and play bytes that are not there.
    if (s.Failed() || dataLength < 0 || dataLength > s.Remaining())
    {
        LogMessage(gLog, "%s is truncated", name.c_str());
        return;
    }
    readPosition = 0;
    playCount = 1;
    valid = true;
}

std::int32_t kxWavSound::Read(void* buffer, std::int32_t count)
{
    if (count <= 0)
    {
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Clearing everything first leaves silence behind whatever the sound does not fill.
    std::memset(out, 0, static_cast<std::size_t>(count));
    // Also keeps the loop below finite: with no data, a play count of -1 would rewind for ever
    // without progress.
    if (dataLength <= 0)
    {
        return 0;
    }
    std::int32_t written = 0;
    for (;;)
    {
        const std::int32_t wanted = count - written;
        // The sum is 64-bit so that it cannot overflow. A read ending exactly at the end returns
        // here, and any restart waits for the next call.
        if (static_cast<std::int64_t>(readPosition) + wanted <= dataLength)
        {
            file->Read(out + written, wanted);
            readPosition += wanted;
            return count;
        }
        // With 1000 bytes of data, position 900 and a count of 300, this pass gives 100; if
        // another pass is left, the rewind supplies the other 200, otherwise 100 is returned.
        const std::int32_t rest = std::max(0, dataLength - readPosition);
        file->Read(out + written, rest);
        readPosition += rest;
        written += rest;
        if (playCount == -1 || playCount > 1)
        {
            if (playCount > 1)
            {
                --playCount;
            }
            Seek(0.0f);
            continue;
        }
        return written;
    }
}

void kxWavSound::Seek(float seconds)
{
    double bytes = static_cast<double>(seconds) * format.bytesPerSecond;
    // Written this way round so that NaN, like a negative time, goes to the start.
    if (!(bytes > 0.0))
    {
        bytes = 0.0;
    }
    // Compared before the cast, since a large time could exceed the integer range.
    std::int32_t position = bytes >= dataLength ? dataLength : static_cast<std::int32_t>(bytes);
    if (format.blockAlign > 0)
    {
        // Starting inside a frame would mix up channels or sample halves: with 4-byte frames, 1003
        // becomes 1000.
        position -= position % format.blockAlign;
    }
    readPosition = position;
    file->Seek(dataOffset + readPosition, 0);
}

float kxWavSound::Tell()
{
    return format.bytesPerSecond > 0 ? static_cast<float>(readPosition) / static_cast<float>(format.bytesPerSecond)
                                     : 0.0f;
}

float kxWavSound::Length()
{
    return format.bytesPerSecond > 0 ? static_cast<float>(dataLength) / static_cast<float>(format.bytesPerSecond)
                                     : 0.0f;
}

kxWavDecoder::kxWavDecoder()
{
    extensions.Assign(1, u".WAV");
}

// A file that fails its checks still yields an object, with no data.
std::unique_ptr<kxSoundData> kxWavDecoder::Create(const std::u16string& path)
{
    return std::make_unique<kxWavSound>(path);
}
