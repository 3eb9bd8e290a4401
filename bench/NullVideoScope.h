#pragma once
// The engine's focused window, scripted input and the video opened at 800x600 on the recording null
// device, in place while it lives; all taken away when it goes.
#include <memory>
#include <vector>

#include "engine/render/D3D9Video.h"
#include "engine/runtime/Engine.h"
#include "platform/gfx/NullDevice.h"
#include "support/EngineDoubles.h"

class NullVideoScope
{
public:
    NullVideoScope()
    {
        auto focused = std::make_unique<FocusedWindow>();
        FocusedWindow* window = focused.get();
        gEngine->window = std::move(focused);
        gEngine->input = input.get();
        auto video = std::make_unique<D3D9Video>(gfx::CreateNullSystem());
        std::vector<kxTexture*> none;
        video->Open(window, kxVideoMode{800, 600}, none);
        gEngine->video = std::move(video);
    }
    ~NullVideoScope()
    {
        gEngine->video.reset();
        gEngine->input = nullptr;
        gEngine->window.reset();
    }
    NullVideoScope(const NullVideoScope&) = delete;
    NullVideoScope& operator=(const NullVideoScope&) = delete;

    std::unique_ptr<ScriptedInput> input = std::make_unique<ScriptedInput>();
};
