#pragma once
// What the benchmarks that draw through the engine's video share: a hidden 800x600 window that the video's
// window hook reads, and the sample data's effect files found through the file system, both given back
// when it goes; and the GL video opened on that window.
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/files/FileSystem.h"
#include "engine/files/ResourceFactory.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Video.h"
#include "platform/core/CodePage.h"
#include "support/HiddenWindow.h"

// The size the benchmarks draw at: 800x600, or 200x150 with VR_BENCH_DRAW_SMALL set, as in the tests' run of
// every benchmark, whose figures mean nothing and where the software rasteriser's pixels would be most of
// the time of those that draw many frames.
inline kxVideoMode BenchDrawSize()
{
    return std::getenv("VR_BENCH_DRAW_SMALL") != nullptr ? kxVideoMode{200, 150} : kxVideoMode{800, 600};
}

class BenchWindow
{
public:
    BenchWindow() : window(800, 600)
    {
        hooked = window.Get();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{hooked, false, 0, 0}; };
        kxFileSystem::RemoveAllSources();
        kxFileSystem::AddSource(std::make_unique<kxDiskSource>(platform::Utf16FromUtf8(VR_DATA_DIR)));
        gShaderFactory->folders = {u"Shaders"};
    }
    ~BenchWindow()
    {
        kxFileSystem::RemoveAllSources();
        gShaderFactory->folders.clear();
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    bool Exists() const { return window.Get() != nullptr; }
    // What the video is opened on: the hook above answers for it.
    kxWindow* Engine() { return reinterpret_cast<kxWindow*>(&window); }
    // The GL video opened on this window at BenchDrawSize(), shown scaled; null without a window or a device.
    // It must go before the window does.
    std::unique_ptr<D3D9Video> OpenVideo()
    {
        auto video = std::make_unique<D3D9Video>();
        std::vector<kxTexture*> none;
        if (!Exists() || !video->Open(Engine(), BenchDrawSize(), none))
        {
            return nullptr;
        }
        return video;
    }

private:
    static inline SDL_Window* hooked = nullptr;
    HiddenWindow window;
};
