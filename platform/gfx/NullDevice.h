#pragma once
// The recording null backend: devices whose resources live in memory and that record every call as a
// line of text ("SetRenderState 7 1"), with adapter answers a test can change (formats, capabilities,
// creation failures, query latency). No window or GL is needed.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"

namespace gfx
{

struct NullConfig
{
    AdapterIdentifier identifier{"null", "Recording null device", 0, 0};
    Caps caps;
    DisplayMode displayMode{800, 600, 60, FormatX8R8G8B8};
    std::vector<DisplayMode> modes{{640, 480, 60, FormatX8R8G8B8}, {800, 600, 60, FormatX8R8G8B8}};
    // Formats the adapter refuses for every usage and resource type.
    std::set<Format> unsupported{FormatP8};
    // Depth formats that do not match any render-target format.
    std::set<Format> unmatchedDepth;
    bool failCreateDevice = false;
    bool failReset = false;
    bool failResourceCreation = false;
    // Polls that answer False before a query's data arrives, and the sample count it then gives.
    std::uint32_t queryLatency = 0;
    std::uint32_t querySamples = 0;
};

class NullSystem : public System
{
public:
    AdapterIdentifier GetAdapterIdentifier() const override { return config.identifier; }
    Caps GetDeviceCaps() const override { return config.caps; }
    DisplayMode GetAdapterDisplayMode() const override { return config.displayMode; }
    std::vector<DisplayMode> EnumAdapterModes(Format format) const override;
    Result CheckDeviceFormat(Format adapterFormat, std::uint32_t usage, ResourceType type,
                             Format format) const override;
    Result CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                  Format depthFormat) const override;
    Result CreateDevice(void* window, std::uint32_t flags, PresentParameters& parameters,
                        std::unique_ptr<Device>& device) override;

    NullConfig config;
    // Every call of the devices made by this system, and the adapter questions asked.
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

    // Number of recorded calls that start with `prefix`.
    std::size_t Count(const std::string& prefix) const;
    void ClearCalls() { calls->clear(); }
};

std::unique_ptr<NullSystem> CreateNullSystem();

} // namespace gfx
