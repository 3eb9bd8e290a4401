#pragma once
// Shared fixtures of the render tests: textures served from memory, a shader whose passes a test
// controls, and a video over the recording null device.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/Stream.h"
#include "engine/kernel/WideString.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Shader.h"
#include "engine/render/TextureDecoder.h"
#include "engine/render/TextureSource.h"
#include "platform/gfx/NullDevice.h"

// Files by upper-cased name; names are found as given or under "Textures".
class MemoryTextureSource : public kxTextureSource
{
public:
    std::u16string Find(const std::u16string& name) override
    {
        if (files.count(Upper(name)))
        {
            return name;
        }
        const std::u16string inFolder = u"TEXTURES\\" + Upper(name);
        if (files.count(inFolder))
        {
            return inFolder;
        }
        return {};
    }
    std::unique_ptr<kxStream> Open(const std::u16string& path) override
    {
        auto found = files.find(Upper(path));
        if (found == files.end())
        {
            return std::make_unique<kxEmptyStream>(path);
        }
        return std::make_unique<kxMemoryStream>(path, found->second);
    }
    std::vector<std::u16string> List(const std::u16string& pattern) override
    {
        const std::u16string prefix = Upper(pattern.substr(0, pattern.find(u'*')));
        std::vector<std::u16string> names;
        for (const auto& file : files)
        {
            if (file.first.compare(0, prefix.size(), prefix) == 0)
            {
                names.push_back(file.first);
            }
        }
        return names;
    }
    static std::u16string Upper(std::u16string text)
    {
        ToUpper(text);
        return text;
    }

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

inline MemoryTextureSource* InstallMemorySource()
{
    auto source = std::make_unique<MemoryTextureSource>();
    MemoryTextureSource* raw = source.get();
    SetTextureSource(std::move(source));
    if (TextureSource().decoders.empty())
    {
        TextureSource().AddDecoder(std::make_unique<kxTextureFileDecoder>());
    }
    return raw;
}
