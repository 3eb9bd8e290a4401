#include "engine/render/TextureDecoder.h"

#include <cstring>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/files/FileSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/Video.h"
#include "engine/render/formats/PixelFormat.h"
#include "engine/render/formats/TextureFile.h"

namespace
{

bool IsPowerOfTwo(std::int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

} // namespace

kxTexture* kxTextureFileDecoder::Decode(const std::u16string& fileName, kxVideo* video)
{
    std::unique_ptr<kxStream> stream = kxFileSystem::OpenRead(fileName);
    kxTextureFile file;
    if (!stream || ReadTextureFile(*stream, fileName, file) != kxTextureFileStatus::Ok)
    {
        return nullptr;
    }
    stream.reset();

    kxTextureDesc desc;
    desc.format = file.format;
    desc.kind = kxTexture2D;
    desc.imageWidth = file.imageWidth;
    desc.imageHeight = file.imageHeight;
    desc.width = file.width;
    desc.height = file.height;
    desc.levels = static_cast<std::int32_t>(file.levels.size());
    kxTexture* texture = video->CreateTexture(desc);
    if (!texture)
    {
        return nullptr;
    }
    texture->name = fileName;
    texture->SetLODBias(file.lodBias);
    if (!IsPowerOfTwo(file.width) || !IsPowerOfTwo(file.height))
    {
        texture->SetAddressU(3);
        texture->SetAddressV(3);
        texture->SetMipFilter(false);
    }
    const bool direct = texture->GetFormat() == file.format;
    for (std::size_t i = 0; i < file.levels.size(); ++i)
    {
        const kxTextureFileLevel& level = file.levels[i];
        const Rect rect{0.0f, 0.0f, static_cast<float>(level.width), static_cast<float>(level.height)};
        const std::int32_t levelIndex = static_cast<std::int32_t>(i);
        const std::int64_t expected = TextureLevelBytes(file.format, level.width, level.height);
        if (direct)
        {
            // The stored bytes go into the locked level as they are; a texture whose device texture
            // failed (the lock fails) is refused rather than written.
            const kxLockedLevel locked = texture->LockLevel(rect, levelIndex);
            if (!locked.bits)
            {
                LogMessage(gLog, "%s is not a valid texture", fileName.c_str());
                delete texture;
                return nullptr;
            }
            std::memcpy(locked.bits, level.bytes.data(), level.bytes.size());
            texture->UnlockLevel(levelIndex);
        }
        else
        {
            // The device chose a fallback format: convert on upload. Short levels are padded with zeros
            // so the conversion never reads past the data.
            std::vector<std::uint8_t> bytes(level.bytes);
            bytes.resize(static_cast<std::size_t>(expected), 0);
            const std::int32_t pitch = level.width * PitchBits(file.format) / 8;
            texture->UploadLevel(rect, levelIndex, kxLockedLevel{bytes.data(), pitch}, file.format);
        }
    }
    return texture;
}

kxTexture* kxCheckerDecoder::Decode(const std::u16string&, kxVideo* video)
{
    kxTextureDesc desc;
    desc.format = kxFormatR8G8B8;
    desc.kind = kxTexture2D;
    desc.imageWidth = desc.imageHeight = desc.width = desc.height = 64;
    desc.levels = 1;
    kxTexture* texture = video->CreateTexture(desc);
    if (!texture)
    {
        return nullptr;
    }
    std::vector<std::uint8_t> pixels(64 * 64 * 3);
    for (int i = 0; i < 64; ++i)
    {
        for (int j = 0; j < 64; ++j)
        {
            const std::uint8_t v = ((i + j) & 1) ? 255 : 0;
            std::memset(&pixels[(i * 64 + j) * 3], v, 3);
        }
    }
    texture->UploadLevel(Rect{0, 0, 64, 64}, 0, kxLockedLevel{pixels.data(), 192}, kxFormatR8G8B8);
    return texture;
}
