#pragma once
// What the drawing benchmarks stand on: the engine's video on the OpenGL device over a hidden 800x600
// window, files read from one folder (the effect files of the data sources, or the sample game folder),
// all taken down again at the end.
#include <memory>
#include <vector>

#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "platform/core/CodePage.h"
#include "support/HiddenWindow.h"

class BenchVideo
{
public:
    explicit BenchVideo(const char* folder) : window(800, 600)
    {
        hiddenWindow = window.Get();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{hiddenWindow, false, 0, 0}; };
        kxFileSystem::RemoveAllSources();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(folder)));
        gShaderFactory->folders = {u"Shaders"};
        video = std::make_unique<D3D9Video>();
        std::vector<kxTexture*> none;
        opened = window.Get() != nullptr && video->Open(reinterpret_cast<kxWindow*>(&window), kxVideoMode{800, 600}, none);
    }
    ~BenchVideo()
    {
        video.reset();
        kxFileSystem::RemoveAllSources();
        gShaderFactory->folders.clear();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    }
    BenchVideo(const BenchVideo&) = delete;
    BenchVideo& operator=(const BenchVideo&) = delete;

    HiddenWindow window;
    std::unique_ptr<D3D9Video> video;
    bool opened = false;

private:
    // The window hook is a plain function: the window it reads is kept here.
    static inline SDL_Window* hiddenWindow = nullptr;
};
