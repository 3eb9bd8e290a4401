/*
 * Turns a resource name into a readable file name and selects a decoder by the name's ending.
 * Lookup and decoder choice are separate steps sharing only the name and kind used in log lines.
 * The global factories each keep their own folders and decoders.
 */
#include "engine/files/ResourceFactory.h"

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"

ResourceFactory::ResourceFactory() : name(u"ResourceFactory"), kind(u"Resource") {}

ResourceFactory::ResourceFactory(std::u16string factoryName, std::u16string resourceKind)
    : name(std::move(factoryName)), kind(std::move(resourceKind))
{
}

std::u16string ResourceFactory::Find(const std::u16string& resourceName, bool report) const
{
    // The name as given beats every folder and comes back with its case unchanged, unlike a folder
    // hit.
    if (kxFileSystem::CanRead(resourceName))
    {
        return resourceName;
    }
    // Later folders win: with A then B, "x" is tried as B\x before A\x.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    {
        std::u16string candidate = *it + u"\\" + resourceName;
        if (kxFileSystem::CanRead(candidate))
        {
            ToUpper(candidate);
            return candidate;
        }
    }
    if (report)
    {
        LogMessage(gLog, "%s: %s ^1%s^7 not found!", name.c_str(), kind.c_str(), resourceName.c_str());
    }
    return {};
}

kxResourceDecoder* ResourceFactory::AddDecoder(std::unique_ptr<kxResourceDecoder> decoder)
{
    // Must not be null, since FindDecoder dereferences each element; the returned pointer is
    // non-owning.
    decoders.push_back(std::move(decoder));
    return decoders.back().get();
}

kxResourceDecoder* ResourceFactory::FindDecoder(const std::u16string& fileName) const
{
    // An empty list returns null without logging, unlike a failed match.
    if (decoders.empty())
    {
        return nullptr;
    }
    std::u16string upper = fileName;
    ToUpper(upper);
    // The first decoder added with a matching extension wins.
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
    LogMessage(gLog, "%s: %s %s cannot be decoded!", name.c_str(), kind.c_str(), fileName.c_str());
    return nullptr;
}

namespace
{
// Never destroyed: decoders stay valid for whatever runs during shutdown.
ResourceFactory* Make(const char16_t* name, const char16_t* kind)
{
    return new ResourceFactory(name, kind);
}
} // namespace

ResourceFactory* const gTextureFactory = Make(u"TextureFactory", u"Texture");
ResourceFactory* const gShaderFactory = Make(u"ShaderFactory", u"Shader");
ResourceFactory* const gSoundFactory = Make(u"SoundFactory", u"Sound");
// Shares its labels with the next factory, so their log lines look alike.
ResourceFactory* const gModelFactory = Make(u"ResourceFactory", u"Resource");
ResourceFactory* const gSkinnedModelFactory = Make(u"ResourceFactory", u"Resource");
