#pragma once
// Resource factories turn the bare file name a data file gives for a resource (a texture, shader, sound or
// model) into the path of an existing file: the name itself first, then each search folder, the most
// recently added first. A factory also keeps the decoders of its kind of resource and picks one by the
// file name's extension. It neither creates nor keeps resources; their own caches do.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Array.h"

// Base of the decoders a factory keeps (texture decoders, sound decoders): each knows its extensions
// (".KXT", ".WAV"), in upper case with the dot.
class kxResourceDecoder
{
public:
    virtual ~kxResourceDecoder() = default;

    kxArray<std::u16string> extensions;
};

class ResourceFactory
{
public:
    // "ResourceFactory", kind "Resource".
    ResourceFactory();
    ResourceFactory(std::u16string name, std::u16string kind);
    ResourceFactory(const ResourceFactory&) = delete;
    ResourceFactory& operator=(const ResourceFactory&) = delete;

    void AddFolder(const std::u16string& folder) { folders.push_back(folder); }
    // The name unchanged when the file system has it; otherwise the first "folder\name" that exists,
    // trying the newest folder first, upper-cased. Empty when none exists; with `report` that is logged.
    std::u16string Find(const std::u16string& resourceName, bool report) const;

    // The factory owns its decoders; they are asked in the order they were added.
    kxResourceDecoder* AddDecoder(std::unique_ptr<kxResourceDecoder> decoder);
    // The first decoder with an extension the upper-cased name ends with; null (logged) when none has.
    kxResourceDecoder* FindDecoder(const std::u16string& fileName) const;

    std::u16string name;
    std::u16string kind;
    std::vector<std::u16string> folders;
    std::vector<std::unique_ptr<kxResourceDecoder>> decoders;
};

// The program's factories, alive for the whole run. The engine's setup gives them their folders:
// textures "Textures" then "Menu", shaders "Shaders", sounds "Audio", models "Models".
extern ResourceFactory* const gTextureFactory;
extern ResourceFactory* const gShaderFactory;
extern ResourceFactory* const gSoundFactory;
extern ResourceFactory* const gModelFactory;
extern ResourceFactory* const gSkinnedModelFactory;
