#pragma once
// The video of the fuzz targets that load models: the recording null backend, opened once for the run
// (the GL backend is never opened).
#include <memory>
#include <vector>

#include "engine/render/D3D9Video.h"
#include "platform/gfx/NullDevice.h"

inline kxVideo& NullVideo()
{
    static std::unique_ptr<D3D9Video> video = []
    {
        ReadWindowInfo = [](kxWindow*) { return kxWindowInfo{}; };
        auto made = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        made->Open(nullptr, kxVideoMode{16, 16}, none);
        return made;
    }();
    return *video;
}
