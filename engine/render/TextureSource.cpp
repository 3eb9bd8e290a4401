#include "engine/render/TextureSource.h"

#include <cstdio>

#include "engine/kernel/Log.h"
#include "engine/kernel/OsPath.h"
#include "engine/kernel/Stream.h"
#include "engine/kernel/WideString.h"
#include "engine/render/TextureDecoder.h"

namespace
{

bool FileExists(const std::u16string& name)
{
    std::FILE* file = std::fopen(OsPathFromWide(name).c_str(), "rb");
    if (file)
    {
        std::fclose(file);
    }
    return file != nullptr;
}

// The folder tree under the current directory, searched like the texture factory.
class kxFolderTextureSource final : public kxTextureSource
{
public:
    std::u16string Find(const std::u16string& name) override
    {
        if (FileExists(name))
        {
            return name;
        }
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        {
            std::u16string candidate = FormatWide("%s\\%s", folder->c_str(), name.c_str());
            if (FileExists(candidate))
            {
                ToUpper(candidate);
                return candidate;
            }
        }
        LogMessage(gLog, "%s: %s ^1%s^7 not found!", u"TextureFactory", u"Texture", name.c_str());
        return {};
    }
    std::unique_ptr<kxStream> Open(const std::u16string& path) override
    {
        return std::make_unique<kxFileStream>(path);
    }
    std::vector<std::u16string> List(const std::u16string&) override { return {}; }

    std::vector<std::u16string> folders{u"Textures", u"Menu"};
};

std::unique_ptr<kxTextureSource>& Current()
{
    static std::unique_ptr<kxTextureSource> source = std::make_unique<kxFolderTextureSource>();
    return source;
}

} // namespace

kxTextureDecoder* kxTextureSource::FindDecoder(const std::u16string& path)
{
    if (decoders.empty())
    {
        return nullptr;
    }
    std::u16string upper = path;
    ToUpper(upper);
    for (const auto& decoder : decoders)
    {
        for (const std::u16string& extension : decoder->extensions)
        {
            if (EndsWith(upper, extension))
            {
                return decoder.get();
            }
        }
    }
    LogMessage(gLog, "%s: %s %s cannot be decoded!", u"TextureFactory", u"Texture", path.c_str());
    return nullptr;
}

void kxTextureSource::AddDecoder(std::unique_ptr<kxTextureDecoder> decoder)
{
    decoders.push_back(std::move(decoder));
}

kxTextureSource& TextureSource()
{
    return *Current();
}

void SetTextureSource(std::unique_ptr<kxTextureSource> source)
{
    source->decoders = std::move(Current()->decoders);
    Current() = std::move(source);
}
