#pragma once
// The video device through which everything draws. This is a stand-in that draws nothing: it keeps the
// device's frame statistics and flags, paces frames like a display would, and has no pixels to give for a
// screenshot. The real device replaces this header and its source.
#include <cstdint>
#include <vector>

#include "engine/kernel/Maths.h"

class kxWindow;
class kxTexture;

struct kxVideoMode
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class kxVideo
{
public:
    virtual ~kxVideo() = default;

    // First call creates the device, later calls reset it to the mode.
    virtual bool Open(kxWindow* window, const kxVideoMode& mode, std::vector<kxTexture*>& backBuffers) = 0;
    virtual void BeginScene() = 0;
    // flags: 1 target, 2 depth, 4 stencil.
    virtual void Clear(std::int32_t flags, const Colour& colour, float z, std::int32_t stencil) = 0;
    virtual void EndScene() = 0;
    virtual void Present() = 0;
    // The visible contents, row-major from the top row, `width` by `height`; false when there are none.
    virtual bool Screenshot(std::vector<std::uint32_t>& pixels) = 0;

    std::int32_t width = 0;
    std::int32_t height = 0;
    // Cleared by BeginScene, in order: shader-constant uploads sent, unused, uploads skipped, draw calls,
    // primitives, vertices, texture changes.
    std::int32_t statistics[7] = {};
    // Bit 2: wireframe.
    std::int32_t deviceFlags = 0;
};

constexpr std::int32_t kVideoWireframe = 4;

// The program's device.
kxVideo* CreateVideo();
