#include "engine/audio/SoundData.h"

#include <cstring>

#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"

kxSilentSound::kxSilentSound()
{
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSecond = 22050;
    format.bytesPerSecond = 44100;
    format.blockAlign = 2;
    format.bitsPerSample = 16;
    dataLength = 44100;
}

std::int32_t kxSilentSound::Read(void* buffer, std::int32_t count)
{
    if (count <= 0)
    {
        return 0;
    }
    std::memset(buffer, 0, static_cast<std::size_t>(count));
    return count;
}

float kxSilentSound::Length()
{
    // 44100 / 44100 gives one second.
    return static_cast<float>(dataLength) / static_cast<float>(format.bytesPerSecond);
}

std::unique_ptr<kxStream> OpenSoundFile(const std::u16string& path)
{
    return kxFileSystem::OpenRead(path);
}
