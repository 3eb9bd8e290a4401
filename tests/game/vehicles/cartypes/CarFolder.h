#pragma once
// Car files as the game finds them: written below a temporary folder that the file system reads, with the
// video over the recording null backend so that models, skins and effects load without a screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/TextureDecoder.h"
#include "engine/runtime/Engine.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/NullDevice.h"
#include "support/TempDir.h"
#include "tools/model/MeshWriter.h"

class CarFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxFileSystem::RemoveAllSources();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(dir.Path())));
        if (gTextureFactory->decoders.empty())
        {
            gTextureFactory->AddDecoder(std::make_unique<kxTextureFileDecoder>());
        }
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(nullptr, kxVideoMode{16, 16}, none);
        gEngine->video = std::move(video);
    }

    void TearDown() override
    {
        gEngine->video.reset();
        kxFileSystem::RemoveAllSources();
    }

    // The game folder's root, ending in a slash, for the tools' writers.
    std::u16string Root() const { return platform::Utf16FromUtf8(dir.Path()) + u"/"; }

    // Writes a file below the folder ("Vehicles/Coupe.KXC").
    void Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const
    {
        dir.Write(relative, std::string(bytes.begin(), bytes.end()));
    }

    TempDir dir;
};
