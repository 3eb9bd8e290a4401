#pragma once
// Shared fixtures of the render tests: textures served from memory, a shader whose passes a test
// controls, and a video over the recording null device.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/core/WideString.h"
#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Shader.h"
#include "engine/render/TextureDecoder.h"
#include "platform/gfx/NullDevice.h"

// Files in memory by upper-cased name, as a file source of the file system.
class MemoryFileSource : public kxFileSource
{
public:
    bool Exists(const std::u16string& name) const override { return files.count(Upper(name)) != 0; }
    bool CanRead(const std::u16string& name) const override { return Exists(name); }
    bool CanCreate(const std::u16string&) const override { return false; }
    std::unique_ptr<kxStream> Open(const std::u16string& name) const override
    {
        auto found = files.find(Upper(name));
        return found == files.end() ? nullptr : std::make_unique<kxMemoryStream>(name, found->second);
    }
    // Patterns of the form "FOLDER\PREFIX*SUFFIX"; names come with their folders.
    bool FindFiles(std::vector<std::u16string>& output, const std::u16string& pattern, bool,
                   bool sort) const override
    {
        const std::u16string upper = Upper(pattern);
        const std::size_t star = upper.find(u'*');
        const std::u16string prefix = upper.substr(0, star);
        const std::u16string suffix = star == std::u16string::npos ? u"" : upper.substr(star + 1);
        const std::size_t before = output.size();
        for (const auto& file : files)
        {
            if (file.first.size() >= prefix.size() + suffix.size() &&
                file.first.compare(0, prefix.size(), prefix) == 0 &&
                file.first.compare(file.first.size() - suffix.size(), suffix.size(), suffix) == 0)
            {
                output.push_back(file.first);
            }
        }
        if (sort)
        {
            std::sort(output.begin(), output.end());
        }
        return output.size() > before;
    }
    static std::u16string Upper(std::u16string_view text) { return ToUpperCopy(text); }

    std::map<std::u16string, std::vector<std::uint8_t>> files;
};

// A shader with a fixed number of fragments per pass; each applied fragment runs `apply`.
class TestShader : public kxShader
{
public:
    kxShader* Clone() override { return new TestShader; }
    std::u16string GetName() override { return u"test"; }
    bool SelectStyle(const std::u16string&) override { return true; }
    bool SelectStyleIndex(std::int32_t) override { return true; }
    bool SelectStyleById(std::int32_t) override { return true; }
    void SetDetail(std::int32_t) override {}
    std::int32_t IsValidated(std::int32_t, std::int32_t) override { return 1; }
    void BindPasses() override {}
    std::int32_t GetPassMask(std::int32_t) override { return 1; }
    std::int32_t Validate() override { return 0; }
    std::int32_t FindStyle(std::int32_t key) override { return key == 0 ? -2 : 0; }
    bool ValidatePass(std::int32_t, std::int32_t) override { return true; }
    std::int32_t FragmentCount(std::int32_t, std::int32_t) override { return fragments; }
    bool ApplyFragment(std::int32_t, std::int32_t fragment, std::int32_t) override
    {
        if (apply)
        {
            apply(fragment);
        }
        return true;
    }

    std::int32_t fragments = 1;
    std::function<void(std::int32_t)> apply;
};

// Makes a memory source the file system's only one and gives the texture factory its folder and the
// texture-file decoder.
inline MemoryFileSource* InstallMemorySource()
{
    kxFileSystem::RemoveAllSources();
    auto source = std::make_unique<MemoryFileSource>();
    MemoryFileSource* raw = source.get();
    kxFileSystem::AddSource(std::move(source));
    gTextureFactory->folders = {u"Textures"};
    if (gTextureFactory->decoders.empty())
    {
        gTextureFactory->AddDecoder(std::make_unique<kxTextureFileDecoder>());
    }
    return raw;
}
