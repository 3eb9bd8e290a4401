#pragma once
// The video of the fuzz targets that load models: the recording null backend, opened once for the run on a
// stand-in window (the GL backend is never opened), so that readers make real vertex and index buffers.
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/render/D3D9Video.h"
#include "engine/window/Window.h"
#include "platform/gfx/NullDevice.h"

// A window that is never shown: all the null device needs is something to be opened for.
class NullVideoWindow final : public kxWindow
{
public:
    void Show() override {}
    void PumpMessages() override {}
    bool IsForeground() const override { return true; }
};

inline kxVideo& NullVideo()
{
    static NullVideoWindow window;
    static std::unique_ptr<D3D9Video> video = []
    {
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto made = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        // Buffers the readers make are what they are fuzzed for: a device that did not open fuzzes nothing.
        if (!made->Open(&window, kxVideoMode{16, 16}, none))
        {
            std::abort();
        }
        return made;
    }();
    return *video;
}
