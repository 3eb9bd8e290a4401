#pragma once
// The fixture of the tests that draw through the engine's video on the GL backend: the video opened over a
// hidden window that the engine's window hook reads, files served from memory (RenderTestSupport.h) and,
// when asked, the effect files of the sample data (VR_DATA_DIR) as well.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/LightingDescription.h"
#include "engine/render/RenderTestSupport.h"
#include "platform/core/CodePage.h"
#include "support/HiddenWindow.h"

class GLVideoFixture : public ::testing::Test
{
protected:
    GLVideoFixture(int width, int height) : window(width, height), mode{width, height} {}

    // Opens the video; from SetUp, under ASSERT_NO_FATAL_FAILURE. With `sampleEffects` the effect files of
    // the sample data are found after the files in memory.
    void OpenVideo(bool sampleEffects)
    {
        ASSERT_NE(window.Get(), nullptr);
        hookedWindow = window.Get();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{hookedWindow, false, 0, 0}; };
        files = InstallMemorySource();
        withSampleEffects = sampleEffects;
        if (sampleEffects)
        {
            kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_DATA_DIR)));
            gShaderFactory->folders = {u"Shaders"};
            // The fixed-function values last sent belong to an earlier test's device.
            ResetTransformCache();
        }
        video = std::make_unique<D3D9Video>();
        std::vector<kxTexture*> none;
        ASSERT_TRUE(video->Open(reinterpret_cast<kxWindow*>(this), mode, none));
    }

    // Closes the video and gives back the window hook, the file system and the effect folders; from TearDown,
    // once the test's own resources are gone.
    void CloseVideo()
    {
        video.reset();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        kxFileSystem::RemoveAllSources();
        if (withSampleEffects)
        {
            gShaderFactory->folders.clear();
        }
    }

    HiddenWindow window;
    MemoryFileSource* files = nullptr;
    std::unique_ptr<D3D9Video> video;

private:
    // The window hook is a plain function: the window it reads is kept here.
    static inline SDL_Window* hookedWindow = nullptr;
    kxVideoMode mode;
    bool withSampleEffects = false;
};
