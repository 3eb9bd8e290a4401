#include "engine/render/D3D9Video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/WideString.h"
#include "engine/maths/Camera.h"
#include "engine/render/DeviceResource.h"
#include "engine/render/LightingDescription.h"
#include "engine/render/ShaderDescription.h"
#include "engine/render/ShaderInstance.h"
#include "engine/render/Texture.h"
#include "engine/render/formats/ParameterSet.h"
#include "platform/gfx/SurfaceConvert.h"

namespace
{

// Usage and pool of a vertex or index buffer: write-only; dynamic ones are lockable every frame; software
// buffers live in system memory.
void BufferPlacement(bool dynamic, bool hardware, std::uint32_t& usage, gfx::Pool& pool)
{
    usage = gfx::UsageWriteOnly;
    if (hardware)
    {
        usage |= dynamic ? gfx::UsageDynamic : 0u;
        pool = dynamic ? gfx::PoolDefault : gfx::PoolManaged;
    }
    else
    {
        usage |= gfx::UsageSoftwareProcessing | (dynamic ? gfx::UsageDynamic : 0u);
        pool = gfx::PoolSystemMem;
    }
}

std::int32_t PrimitiveCount(std::int32_t type, std::int32_t n)
{
    switch (type)
    {
    case gfx::PointList:
        return n;
    case gfx::LineList:
        return n / 2;
    case gfx::LineStrip:
        return n - 1;
    case gfx::TriangleList:
        return n / 3;
    case gfx::TriangleStrip:
    case gfx::TriangleFan:
        return n - 2;
    default:
        return 0;
    }
}

struct LineVertex
{
    float x, y, z;
    std::uint32_t colour;
};

} // namespace

D3D9Video::D3D9Video(std::unique_ptr<gfx::System> s) : system(s ? std::move(s) : gfx::CreateGLSystem())
{
    for (int i = 0; i < 256; ++i)
    {
        gammaRamp.red[i] = gammaRamp.green[i] = gammaRamp.blue[i] = static_cast<std::uint16_t>(i * 256);
    }
}

D3D9Video::~D3D9Video()
{
    RunAtClose();
    if (device)
    {
        UnbindStageTextures();
        SetVertexBuffer(0, nullptr);
        SetIndexBuffer(nullptr);
        SetVertexFormat(nullptr);
    }
    delete lineFormat;
    lineFormat = nullptr;
    lineShader = nullptr;
    while (!textureResources.empty())
    {
        delete textureResources.back();
    }
    while (!vertexBuffers.empty())
    {
        delete vertexBuffers.back();
    }
    while (!indexBuffers.empty())
    {
        delete indexBuffers.back();
    }
    while (!vertexFormats.empty())
    {
        kxSharedVertexFormat* shared = vertexFormats.back();
        vertexFormats.pop_back();
        delete shared;
    }
    while (!shaderInstances.empty())
    {
        delete shaderInstances.back();
    }
    while (!depthStencilSurfaces.empty())
    {
        delete depthStencilSurfaces.back();
    }
    for (kxOcclusionQuery* query : attachedQueries)
    {
        query->deviceQuery = nullptr;
        query->video = nullptr;
    }
    attachedDeviceQueries.clear();
    freeQueries.clear();
    StopCountingFragments();
    device.reset();
    system.reset();
}

// ---- Creation, reset and presentation
// ----------------------------------------------------------------------

bool D3D9Video::Open(kxWindow* newWindow, const kxVideoMode& mode, std::vector<kxTexture*>& backBuffers)
{
    if (newWindow)
    {
        window = newWindow;
    }
    else if (!window)
    {
        return false;
    }
    const bool lockable = !backBuffers.empty();
    const std::int32_t count = std::max<std::int32_t>(static_cast<std::int32_t>(backBuffers.size()), 1);
    if (open)
    {
        if (mode.width == 0 || mode.height == 0 || !device ||
            device->TestCooperativeLevel() == gfx::DeviceLost)
        {
            return false;
        }
        ResetDevice(mode, lockable, count);
    }
    else
    {
        CreateDevice(window, mode, lockable, count);
    }
    if (!device)
    {
        return false;
    }
    for (std::size_t i = 0; i < backBuffers.size(); ++i)
    {
        backBuffers[i] = new kxRenderSurface(device->GetBackBuffer(static_cast<std::uint32_t>(i)), nullptr);
    }
    open = true;
    SetViewport(nullptr, Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0.0f, 1.0f);
    backBufferSurface = device->GetBackBuffer(0);
    backBufferFormat = backBufferSurface ? backBufferSurface->GetDesc().format : gfx::FormatUnknown;
    defaultDepthSurface = device->GetDepthStencilSurface();
    defaultDepthFormat = defaultDepthSurface ? defaultDepthSurface->GetDesc().format : gfx::FormatUnknown;
    displayMode = system->GetAdapterDisplayMode();
    std::fill(vertexConstants.begin(), vertexConstants.end(), 0);
    std::fill(pixelConstants.begin(), pixelConstants.end(), 0);
    std::fill(vertexOwners.begin(), vertexOwners.end(), ConstantOwner{});
    std::fill(pixelOwners.begin(), pixelOwners.end(), ConstantOwner{});
    currentRenderTarget = nullptr;
    currentDepthStencil = nullptr;
    renderStateCache.fill(kUnsetState);
    for (auto& sampler : samplerStateCache)
    {
        sampler.fill(kUnsetState);
    }
    for (auto& stage : stageStateCache)
    {
        stage.fill(kUnsetState);
    }
    fixedFunctionValue = static_cast<std::int32_t>(kUnsetState);
    displayModes.clear();
    for (const gfx::DisplayMode& m : system->EnumAdapterModes(gfx::FormatX8R8G8B8))
    {
        std::int32_t bits = 4;
        switch (m.format)
        {
        case gfx::FormatR8G8B8:
            bits = 24;
            break;
        case gfx::FormatX8R8G8B8:
            bits = 32;
            break;
        case gfx::FormatR5G6B5:
            bits = 16;
            break;
        case gfx::FormatX1R5G5B5:
            bits = 15;
            break;
        case gfx::FormatP8:
            bits = 8;
            break;
        default:
            break;
        }
        displayModes.push_back(
            kxDisplayMode{static_cast<std::int32_t>(m.width), static_cast<std::int32_t>(m.height), bits});
    }
    return true;
}

void D3D9Video::CreateDevice(kxWindow* target, const kxVideoMode& mode, bool lockable,
                             std::int32_t backBufferCount)
{
    const kxWindowInfo info = ReadWindowInfo(target);
    presentParameters = gfx::PresentParameters{};
    presentParameters.backBufferWidth = static_cast<std::uint32_t>(std::max(mode.width, 0));
    presentParameters.backBufferHeight = static_cast<std::uint32_t>(std::max(mode.height, 0));
    presentParameters.backBufferFormat = gfx::FormatA8R8G8B8;
    presentParameters.backBufferCount = static_cast<std::uint32_t>(backBufferCount);
    presentParameters.windowed = !info.fullScreen;
    presentParameters.enableAutoDepthStencil = true;
    presentParameters.autoDepthStencilFormat = gfx::FormatD24S8;
    presentParameters.lockableBackBuffer = lockable;
    presentParameters.immediate = true;

    caps = system->GetDeviceCaps();
    const gfx::AdapterIdentifier identifier = system->GetAdapterIdentifier();
    adapterDriver = AnsiToWide(identifier.driver.c_str());
    adapterDescription = AnsiToWide(identifier.description.c_str());
    vendorId = static_cast<std::int32_t>(identifier.vendorId);
    deviceId = static_cast<std::int32_t>(identifier.deviceId);
    // Two adapters report vertex shaders they cannot run in hardware.
    const bool blacklisted =
        (vendorId == 0x1002 && deviceId == 0x5157) || (vendorId == 0x10DE && deviceId == 0x0187);
    std::uint32_t flags;
    std::uint32_t vertexConstantCount;
    if (caps.vertexShaderMajor > 0 && !blacklisted)
    {
        flags = gfx::CreateHardwareVertexProcessing;
        deviceFlags |= kVideoHardwareShaders | kVideoHardwareTransform;
        vertexConstantCount = caps.maxVertexShaderConst;
    }
    else
    {
        vertexConstantCount = 8192;
        if (caps.hardwareTransformAndLight)
        {
            flags = gfx::CreateMixedVertexProcessing;
            deviceFlags = (deviceFlags & ~kVideoHardwareShaders) | kVideoHardwareTransform;
        }
        else
        {
            flags = gfx::CreateSoftwareVertexProcessing;
            deviceFlags &= ~(kVideoHardwareShaders | kVideoHardwareTransform);
        }
    }
    if (!gfx::Succeeded(
            system->CreateDevice(info.handle, flags | gfx::CreateFpuPreserve, presentParameters, device)))
    {
        device.reset();
        LogWarning(gLog, "D3D9Video: Cannot create renderer.");
        return;
    }
    LogTrace(gLog, "D3D9Video: Created renderer.");
    caps = device->GetDeviceCaps();
    // The float registers, then the integer and the bool registers.
    const std::size_t extra = gfx::kIntegerConstantRegisters + gfx::kBoolConstantRegisters;
    vertexConstants.assign((static_cast<std::size_t>(vertexConstantCount) + extra) * 16, 0);
    vertexOwners.assign(static_cast<std::size_t>(vertexConstantCount) + extra, ConstantOwner{});
    pixelConstants.assign((128 + extra) * 16, 0);
    pixelOwners.assign(128 + extra, ConstantOwner{});
    pixelShaderProfile = FormatWide("ps_%d_%d", static_cast<int>(std::min(caps.pixelShaderMajor, 2u)),
                                    static_cast<int>(caps.pixelShaderMinor));
    vertexShaderProfile = FormatWide("vs_%d_%d", static_cast<int>(std::min(caps.vertexShaderMajor, 2u)),
                                     static_cast<int>(caps.vertexShaderMinor));
    pixelShaderVersion = static_cast<std::int32_t>(caps.pixelShaderMinor + caps.pixelShaderMajor * 10);
    vertexShaderVersion = static_cast<std::int32_t>(caps.vertexShaderMinor + caps.vertexShaderMajor * 10);
    LogTrace(gLog, "D3D9Video: PixelShaderVersion = %s", pixelShaderProfile.c_str());
    LogTrace(gLog, "D3D9Video: VertexShaderVersion = %s", vertexShaderProfile.c_str());
    width = mode.width;
    height = mode.height;
    lineFormat = GetVertexFormat(
        {{0, 0, gfx::DeclFloat3, 0, gfx::UsagePosition, 0}, {0, 12, gfx::DeclColor, 0, gfx::UsageColor, 0}});
    lineShader = CreateShader(u"kxLine.KXS");
    textureDetail = 0;
}

template <class Action> void D3D9Video::ForEachResetResource(Action action)
{
    for (kxTextureResource* resource : textureResources)
    {
        if (resource->InDefaultPool())
        {
            action(resource);
        }
    }
    for (D3D9VertexBuffer* buffer : vertexBuffers)
    {
        if (buffer->pool == gfx::PoolDefault)
        {
            action(buffer);
        }
    }
    for (D3D9IndexBuffer* buffer : indexBuffers)
    {
        if (buffer->pool == gfx::PoolDefault)
        {
            action(buffer);
        }
    }
    for (kxDepthStencil* surface : depthStencilSurfaces)
    {
        action(surface);
    }
}

void D3D9Video::ResetDevice(const kxVideoMode& mode, bool lockable, std::int32_t backBufferCount)
{
    for (kxDeviceListener* listener : std::vector<kxDeviceListener*>(listeners))
    {
        listener->OnDeviceLost(this);
    }
    UnbindStageTextures();
    SetVertexBuffer(0, nullptr);
    SetIndexBuffer(nullptr);
    SetVertexFormat(nullptr);
    SetShader(nullptr, 0, 0);
    if (currentVertexShader)
    {
        device->SetVertexShader(nullptr);
        currentVertexShader = nullptr;
    }
    if (currentPixelShader)
    {
        device->SetPixelShader(nullptr);
        currentPixelShader = nullptr;
    }
    ResetTransformCache();
    ForEachResetResource([](auto* resource) { resource->Release(); });
    std::vector<kxOcclusionQuery*> hadQuery;
    for (kxOcclusionQuery* query : attachedQueries)
    {
        if (query->deviceQuery)
        {
            hadQuery.push_back(query);
            query->deviceQuery = nullptr;
        }
    }
    attachedDeviceQueries.clear();
    freeQueries.clear();
    StopCountingFragments();

    presentParameters.backBufferWidth = static_cast<std::uint32_t>(mode.width);
    presentParameters.backBufferHeight = static_cast<std::uint32_t>(mode.height);
    presentParameters.backBufferCount = static_cast<std::uint32_t>(backBufferCount);
    presentParameters.lockableBackBuffer = lockable;
    if (!gfx::Succeeded(device->Reset(presentParameters)))
    {
        LogWarning(gLog, "D3D9Video: Reset failed!");
    }
    for (kxOcclusionQuery* query : hadQuery)
    {
        std::unique_ptr<gfx::Query> fresh;
        if (gfx::Succeeded(device->CreateQuery(fresh)))
        {
            query->deviceQuery = fresh.get();
            attachedDeviceQueries.push_back(std::move(fresh));
        }
    }
    width = mode.width;
    height = mode.height;
    ForEachResetResource([](auto* resource) { resource->Restore(); });
    // The driver applies a ramp only when it changes, so set a different one first.
    gfx::GammaRamp changed = gammaRamp;
    changed.red[0] = static_cast<std::uint16_t>(255 - changed.red[0]);
    device->SetGammaRamp(changed);
    device->SetGammaRamp(gammaRamp);
    for (kxDeviceListener* listener : std::vector<kxDeviceListener*>(listeners))
    {
        listener->OnDeviceReset(this);
    }
}

void D3D9Video::Present()
{
    if (device)
    {
        const gfx::Result level = device->TestCooperativeLevel();
        if (level == gfx::Ok)
        {
            device->Present();
            PollQueries(false);
            CountFragments();
        }
        else if (level == gfx::DeviceNotReset)
        {
            std::vector<kxTexture*> none;
            Open(nullptr, kxVideoMode{width, height}, none);
        }
        else
        {
            LogTrace(gLog, "D3D9Video: Device is lost");
        }
    }
    kxVideo::Present();
}

void D3D9Video::CountFragments()
{
    if (!countFragments)
    {
        StopCountingFragments();
        return;
    }
    if (!fragmentQueries[0])
    {
        if (!gfx::Succeeded(device->CreateFragmentQuery(fragmentQueries[0])) ||
            !gfx::Succeeded(device->CreateFragmentQuery(fragmentQueries[1])))
        {
            LogMessage(gLog, "D3D9Video: the device cannot count fragments");
            StopCountingFragments();
            countFragments = false;
            return;
        }
    }
    if (fragmentQueryRunning >= 0)
    {
        fragmentQueries[fragmentQueryRunning]->Issue(gfx::IssueEnd);
        fragmentQueryEnded[fragmentQueryRunning] = true;
    }
    const std::int32_t next = fragmentQueryRunning < 0 ? 0 : 1 - fragmentQueryRunning;
    std::uint32_t fragments = 0;
    if (fragmentQueryEnded[next] && fragmentQueries[next]->GetData(fragments, false) == gfx::Ok)
    {
        frameFragments = fragments;
    }
    fragmentQueries[next]->Issue(gfx::IssueBegin);
    fragmentQueryEnded[next] = false;
    fragmentQueryRunning = next;
}

void D3D9Video::StopCountingFragments()
{
    if (fragmentQueryRunning >= 0 && fragmentQueries[fragmentQueryRunning])
    {
        fragmentQueries[fragmentQueryRunning]->Issue(gfx::IssueEnd);
    }
    fragmentQueryRunning = -1;
    fragmentQueryEnded[0] = fragmentQueryEnded[1] = false;
    fragmentQueries[0].reset();
    fragmentQueries[1].reset();
    frameFragments = -1;
}

void D3D9Video::SimulateDeviceLoss()
{
    if (device)
    {
        device->SimulateDeviceLoss();
    }
}

void D3D9Video::AddDeviceListener(kxDeviceListener* listener)
{
    listeners.push_back(listener);
}

void D3D9Video::RemoveDeviceListener(kxDeviceListener* listener)
{
    std::erase(listeners, listener);
}

void D3D9Video::SetGamma(float black, float clip)
{
    const std::int32_t n = static_cast<std::int32_t>(clip * 256.0f);
    const std::int32_t c = static_cast<std::int32_t>(black * 65535.0f);
    const std::int32_t middle = 256 - 2 * n;
    for (std::int32_t i = 0; i < 256; ++i)
    {
        std::int32_t value;
        if (i < n)
        {
            value = c;
        }
        else if (i < n + middle)
        {
            value = c + ((i - n) * 65536) / middle;
        }
        else
        {
            value = 65535;
        }
        value = std::clamp(value, 0, 65535);
        gammaRamp.red[i] = gammaRamp.green[i] = gammaRamp.blue[i] = static_cast<std::uint16_t>(value);
    }
    if (device)
    {
        device->SetGammaRamp(gammaRamp);
    }
}

// ---- Resources
// ---------------------------------------------------------------------------------------------

gfx::Result D3D9Video::CheckFormat(std::uint32_t usage, gfx::ResourceType type, gfx::Format format)
{
    if ((format == gfx::FormatD32 || format == gfx::FormatD24S8 || format == gfx::FormatD16) &&
        (usage & gfx::UsageRenderTarget))
    {
        usage = (usage & ~gfx::UsageRenderTarget) | gfx::UsageDepthStencil;
    }
    for (const FormatCheck& check : formatChecks)
    {
        if (check.usage == usage && check.type == type && check.format == format)
        {
            return check.result;
        }
    }
    const gfx::Result result = system->CheckDeviceFormat(displayMode.format, usage, type, format);
    formatChecks.push_back(FormatCheck{usage, type, format, result});
    return result;
}

gfx::Result D3D9Video::CheckDepthMatch(gfx::Format renderTargetFormat, gfx::Format depthFormat)
{
    return system->CheckDepthStencilMatch(displayMode.format, renderTargetFormat, depthFormat);
}

gfx::Format D3D9Video::ChooseFormat(gfx::Format format, std::uint32_t usage, gfx::ResourceType type)
{
    for (gfx::Format candidate : FormatFallbacks(format))
    {
        if (gfx::Succeeded(CheckFormat(usage, type, candidate)))
        {
            return candidate;
        }
    }
    return gfx::FormatUnknown;
}

kxTexture* D3D9Video::CreateTexture(const kxTextureDesc& desc)
{
    const gfx::Format requested = DeviceFormat(desc.format);
    std::uint32_t usage = 0;
    if (desc.dynamic)
    {
        usage |= gfx::UsageDynamic;
    }
    if (desc.renderTarget)
    {
        usage |= gfx::UsageRenderTarget;
    }
    if (desc.autoMips)
    {
        usage |= gfx::UsageAutoGenMipmap;
    }
    const gfx::Pool pool = (desc.renderTarget || desc.dynamic) ? gfx::PoolDefault : gfx::PoolManaged;
    if (desc.kind == kxTextureCube)
    {
        const gfx::Format format = ChooseFormat(requested, usage, gfx::ResourceCubeTexture);
        if (format == gfx::FormatUnknown)
        {
            return nullptr;
        }
        auto* resource =
            new kxCubeResource(this, format, usage, pool, desc.imageWidth, caps.mipCubeMap ? desc.levels : 1);
        resource->Create();
        return new kxCubeTextureObject(resource);
    }
    if (desc.kind == kxTextureVolume)
    {
        // A volume is attempted with whatever the chain gave.
        const gfx::Format format = ChooseFormat(requested, usage, gfx::ResourceVolumeTexture);
        auto* resource = new kxVolumeResource(this, format, usage, pool, desc.imageWidth, desc.imageHeight,
                                              desc.width, desc.levels);
        resource->Create();
        return new kxVolumeTextureObject(resource);
    }
    const gfx::Format format = ChooseFormat(requested, usage, gfx::ResourceTexture);
    if (format == gfx::FormatUnknown)
    {
        return nullptr;
    }
    auto* resource = new kxTexture2DResource(this, format, usage, pool, desc.imageWidth, desc.imageHeight,
                                             desc.width, desc.height, desc.levels);
    resource->Create();
    return new kxTexture2DObject(resource);
}

kxTexture* D3D9Video::CreateRenderSurface(const kxTextureDesc& desc)
{
    std::unique_ptr<gfx::Surface> surface;
    if (device)
    {
        device->CreateRenderTarget(static_cast<std::uint32_t>(std::max(desc.imageWidth, 0)),
                                   static_cast<std::uint32_t>(std::max(desc.imageHeight, 0)),
                                   DeviceFormat(desc.format), desc.dynamic, surface);
    }
    gfx::Surface* raw = surface.get();
    return new kxRenderSurface(raw, std::move(surface));
}

kxShader* D3D9Video::CreateShader(const std::u16string& fileName)
{
    return new kxShaderInstance(this, fileName);
}

kxVertexBuffer* D3D9Video::CreateVertexBuffer(std::int32_t stride, std::int32_t count, bool dynamic,
                                              bool hardware)
{
    std::uint32_t usage;
    gfx::Pool pool;
    BufferPlacement(dynamic, hardware, usage, pool);
    return new D3D9VertexBuffer(this, stride, count, usage, pool);
}

kxIndexBuffer* D3D9Video::CreateIndexBuffer(std::int32_t count, std::int32_t vertexCount, bool dynamic,
                                            bool hardware)
{
    std::uint32_t usage;
    gfx::Pool pool;
    BufferPlacement(dynamic, hardware, usage, pool);
    if (vertexCount <= 65536)
    {
        return new D3D9IndexBuffer16(this, count, usage, pool);
    }
    return new D3D9IndexBuffer32(this, count, usage, pool);
}

kxVertexFormat* D3D9Video::GetVertexFormat(const std::vector<gfx::VertexElement>& elements)
{
    for (kxSharedVertexFormat* shared : vertexFormats)
    {
        if (shared->elements.size() == elements.size() + 1 &&
            std::equal(elements.begin(), elements.end(), shared->elements.begin()))
        {
            return new kxVertexFormat(shared);
        }
    }
    auto* shared = new kxSharedVertexFormat();
    shared->video = this;
    shared->elements = elements;
    shared->elements.push_back(gfx::kDeclEnd);
    if (device && gfx::Succeeded(device->CreateVertexDeclaration(shared->elements, shared->declaration)))
    {
        LogTrace(gLog, "D3D9Video: VertexFormat created");
    }
    else
    {
        LogTrace(gLog, "D3D9Video: Failed creating vertexformat");
    }
    vertexFormats.push_back(shared);
    return new kxVertexFormat(shared);
}

kxDepthStencil* D3D9Video::CreateDepthStencil(const kxVideoMode& size, std::int32_t engineFormat,
                                              bool discard, kxTexture* match)
{
    gfx::Format renderTargetFormat = backBufferFormat;
    if (match)
    {
        if (auto* sampled = dynamic_cast<kxTexture2DObject*>(match))
        {
            renderTargetFormat = sampled->resource->format;
        }
        else if (auto* surface = dynamic_cast<kxRenderSurface*>(match); surface && surface->surface)
        {
            renderTargetFormat = surface->surface->GetDesc().format;
        }
    }
    if (device)
    {
        device->EvictManagedResources();
    }
    auto passes = [&](gfx::Format f)
    {
        return gfx::Succeeded(CheckFormat(gfx::UsageDepthStencil, gfx::ResourceSurface, f)) &&
               gfx::Succeeded(CheckDepthMatch(renderTargetFormat, f));
    };
    const gfx::Format requested = DeviceFormat(engineFormat);
    gfx::Format format = gfx::FormatUnknown;
    if (requested == gfx::FormatD32 || requested == gfx::FormatD24S8)
    {
        const gfx::Format other = requested == gfx::FormatD32 ? gfx::FormatD24S8 : gfx::FormatD32;
        format = passes(requested)        ? requested
                 : passes(other)          ? other
                 : passes(gfx::FormatD16) ? gfx::FormatD16
                                          : gfx::FormatUnknown;
    }
    else if (requested == gfx::FormatD16)
    {
        for (gfx::Format candidate : {gfx::FormatD16, gfx::FormatD24S8, gfx::FormatD32})
        {
            if (passes(candidate))
            {
                format = candidate;
                break;
            }
        }
    }
    auto* surface = new kxDepthStencil(this, size.width, size.height, format, discard);
    surface->Create();
    return surface;
}

// ---- Targets, viewport and bindings
// ------------------------------------------------------------------------

void D3D9Video::UnbindStageTextures()
{
    for (std::int32_t stage = 0; stage < 16; ++stage)
    {
        if (stageTextures[static_cast<std::size_t>(stage)])
        {
            SetTexture(stage, nullptr);
        }
    }
}

bool D3D9Video::SetRenderTarget(kxTexture* texture)
{
    UnbindStageTextures();
    renderTargets.back() = texture;
    gfx::Surface* surface = nullptr;
    bool setSurface = true;
    if (!texture)
    {
        surface = backBufferSurface;
    }
    else if (texture->kind == kxTexture2D)
    {
        auto* object = dynamic_cast<kxTexture2DObject*>(texture);
        surface =
            object && object->resource->texture ? object->resource->texture->GetSurfaceLevel(0) : nullptr;
    }
    else if (texture->kind == kxTextureCubeFace)
    {
        surface = static_cast<kxCubeFace*>(texture)->Surface(0);
    }
    else if (texture->kind == kxTextureRenderSurface)
    {
        surface = static_cast<kxRenderSurface*>(texture)->surface;
    }
    else
    {
        setSurface = false;
    }
    bool result = true;
    if (setSurface && device)
    {
        result = gfx::Succeeded(device->SetRenderTarget(0, surface));
    }
    const Vec2 size =
        texture ? texture->GetImageSize() : Vec2{static_cast<float>(width), static_cast<float>(height)};
    SetViewport(nullptr, Rect{0.0f, 0.0f, size.x, size.y}, 0.0f, 1.0f);
    currentRenderTarget = texture;
    return result;
}

bool D3D9Video::SetDepthStencil(kxDepthStencil* surface)
{
    depthStencils.back() = surface;
    gfx::Surface* deviceSurface = surface ? surface->surface.get() : defaultDepthSurface;
    if (deviceSurface && device)
    {
        device->SetDepthStencilSurface(deviceSurface);
    }
    currentDepthStencil = surface;
    return true;
}

void D3D9Video::SetViewport(kxParameterSet* parameters, const Rect& rect, float minZ, float maxZ)
{
    if (parameters && lineShader)
    {
        lineShader->SetParent(parameters);
    }
    const std::int32_t left = static_cast<std::int32_t>(rect.left), top = static_cast<std::int32_t>(rect.top);
    const std::int32_t w = static_cast<std::int32_t>(rect.right - rect.left);
    const std::int32_t h = static_cast<std::int32_t>(rect.bottom - rect.top);
    if (device)
    {
        device->SetViewport(gfx::Viewport{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                                          static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), minZ,
                                          maxZ});
    }
    viewport = rect;
    viewportWidth = w;
    viewportHeight = h;
}

void D3D9Video::SetVertexBuffer(std::int32_t stream, kxVertexBuffer* buffer)
{
    if (stream < 0 || stream >= 16)
    {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(stream);
    if (buffer)
    {
        if (streams.size() < index + 1)
        {
            streams.resize(index + 1);
        }
        if (streams[index].buffer != buffer || streams[index].offset != 0)
        {
            auto* d3d = static_cast<D3D9VertexBuffer*>(buffer);
            if (device)
            {
                device->SetStreamSource(static_cast<std::uint32_t>(stream), d3d->buffer.get(), 0,
                                        static_cast<std::uint32_t>(d3d->stride));
            }
        }
        streams[index] = StreamEntry{buffer, 0};
        return;
    }
    for (std::size_t i = index; i < streams.size(); ++i)
    {
        if (streams[i].buffer && device)
        {
            device->SetStreamSource(static_cast<std::uint32_t>(i), nullptr, 0, 0);
        }
    }
    if (streams.size() > index)
    {
        streams.resize(index);
    }
}

void D3D9Video::ForgetBuffer(const void* buffer)
{
    // A buffer made later at the same address must still be bound, so the state caches drop this one.
    for (StreamEntry& entry : streams)
    {
        if (entry.buffer == buffer)
        {
            entry = StreamEntry{};
        }
    }
    if (currentIndexBuffer == buffer)
    {
        currentIndexBuffer = nullptr;
    }
}

void D3D9Video::ForgetTexture(kxTexture* texture)
{
    // A texture made later at the same address must still be bound.
    for (kxTexture*& stage : stageTextures)
    {
        if (stage == texture)
        {
            stage = nullptr;
        }
    }
    kxVideo::ForgetTexture(texture);
}

void D3D9Video::ForgetVertexFormat(const kxSharedVertexFormat* format)
{
    // A format made later at the same address must still be set.
    if (currentVertexFormat == format)
    {
        currentVertexFormat = nullptr;
    }
}

void D3D9Video::SetIndexBuffer(kxIndexBuffer* buffer)
{
    if (buffer == currentIndexBuffer)
    {
        return;
    }
    currentIndexBuffer = buffer;
    if (!device)
    {
        return;
    }
    if (!buffer)
    {
        device->SetIndices(nullptr);
    }
    else
    {
        device->SetIndices(static_cast<D3D9IndexBuffer*>(buffer)->buffer.get());
    }
}

void D3D9Video::SetVertexFormat(kxVertexFormat* format)
{
    kxSharedVertexFormat* shared = format ? format->shared : nullptr;
    if (shared == currentVertexFormat)
    {
        return;
    }
    currentVertexFormat = shared;
    if (device)
    {
        device->SetVertexDeclaration(shared ? shared->declaration.get() : nullptr);
    }
}

void D3D9Video::SetShader(kxShader* shader, std::int32_t value, std::int32_t styleKey)
{
    currentShader = shader;
    passValue = value;
    styleIndex = shader ? shader->FindStyle(styleKey) : -2;
    drawDFOwners.clear();
}

void D3D9Video::SetDetail(std::int32_t level)
{
    SetShaderDetail(level);
}

// ---- Cached states
// -----------------------------------------------------------------------------------------

void D3D9Video::SetRenderStateCached(std::uint32_t state, std::uint32_t value)
{
    if (state < renderStateCache.size())
    {
        if (renderStateCache[state] == value)
        {
            return;
        }
        renderStateCache[state] = value;
    }
    if (device)
    {
        device->SetRenderState(state, value);
    }
}

void D3D9Video::SetSamplerStateCached(std::uint32_t sampler, std::uint32_t state, std::uint32_t value)
{
    if (sampler < 16 && state >= 1 && state <= 13)
    {
        std::uint32_t& cached = samplerStateCache[sampler][state - 1];
        if (cached == value)
        {
            return;
        }
        cached = value;
    }
    if (device)
    {
        device->SetSamplerState(sampler, state, value);
    }
}

void D3D9Video::SetTextureStageStateCached(std::uint32_t stage, std::uint32_t state, std::uint32_t value)
{
    if (stage < 8 && state < 32)
    {
        std::uint32_t& cached = stageStateCache[stage][state];
        if (cached == value)
        {
            return;
        }
        cached = value;
    }
    if (device)
    {
        device->SetTextureStageState(stage, state, value);
    }
}

void D3D9Video::SetTexture(std::int32_t stage, kxTexture* texture)
{
    if (stage < 0 || stage >= 16)
    {
        return;
    }
    if (texture && texture->dfOwner &&
        std::find(drawDFOwners.begin(), drawDFOwners.end(), texture->dfOwner) == drawDFOwners.end())
    {
        drawDFOwners.push_back(texture->dfOwner);
    }
    kxTexture*& cached = stageTextures[static_cast<std::size_t>(stage)];
    if (texture == cached)
    {
        return;
    }
    ++statistics[kxStatTextureChanges];
    const std::uint32_t sampler = static_cast<std::uint32_t>(stage);
    kxTexture* frame = texture ? texture->GetFrame() : nullptr;
    auto* sampled = dynamic_cast<kxSampledTexture*>(frame);
    if (!texture || !frame)
    {
        cached = nullptr;
        if (device)
        {
            device->SetTexture(sampler, nullptr);
        }
        return;
    }
    cached = frame;
    if (!sampled)
    {
        return;
    }
    if (device)
    {
        device->SetTexture(sampler, sampled->DeviceTexture());
    }
    SetSamplerStateCached(sampler, gfx::SampAddressU, static_cast<std::uint32_t>(sampled->addressU));
    SetSamplerStateCached(sampler, gfx::SampAddressV, static_cast<std::uint32_t>(sampled->addressV));
    SetSamplerStateCached(sampler, gfx::SampAddressW, static_cast<std::uint32_t>(sampled->addressW));
    SetSamplerStateCached(sampler, gfx::SampMinFilter, static_cast<std::uint32_t>(sampled->minFilter));
    SetSamplerStateCached(sampler, gfx::SampMagFilter, static_cast<std::uint32_t>(sampled->magFilter));
    SetSamplerStateCached(sampler, gfx::SampMipFilter, static_cast<std::uint32_t>(sampled->mipFilter));
    SetSamplerStateCached(sampler, gfx::SampMipMapLodBias, gfx::FloatBits(sampled->lodBias));
    SetSamplerStateCached(sampler, gfx::SampMaxAnisotropy,
                          static_cast<std::uint32_t>(sampled->maxAnisotropy));
    SetSamplerStateCached(sampler, gfx::SampMaxMipLevel, static_cast<std::uint32_t>(textureDetail));
}

namespace
{

// A slot's value as the contents of `count` registers of a set: floats or integers, four a register; bools
// one a register (in its first four bytes). Only the values the slot holds are written.
void ToRegisters(const kxParameterSlot& slot, std::int32_t registerSet, std::int32_t count,
                 std::vector<std::uint8_t>& out)
{
    const auto* bytes = static_cast<const std::uint8_t*>(slot.Data());
    const std::size_t values = slot.Size() / 4;
    const auto number = [&](std::size_t i)
    {
        float f = 0.0f;
        std::int32_t n = 0;
        std::memcpy(slot.valueKind == kxValueKind::Float ? static_cast<void*>(&f) : static_cast<void*>(&n),
                    bytes + i * 4, 4);
        return slot.valueKind == kxValueKind::Float ? static_cast<double>(f) : static_cast<double>(n);
    };
    const bool bools = registerSet == HlslRegisterBool;
    const std::size_t n = std::min(values, static_cast<std::size_t>(count) * (bools ? 1 : 4));
    out.assign(bools ? n * 16 : n * 4, 0);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double v = number(i);
        if (registerSet == HlslRegisterFloat4)
        {
            const float f = static_cast<float>(v);
            std::memcpy(&out[i * 4], &f, 4);
        }
        else
        {
            const std::int32_t k = bools ? (v != 0.0 ? 1 : 0) : static_cast<std::int32_t>(std::lround(v));
            std::memcpy(&out[i * (bools ? 16 : 4)], &k, 4);
        }
    }
}

} // namespace

void D3D9Video::UploadConstants(bool vertex, const kxRange& registers, const kxParameterSlot* slot,
                                std::int32_t registerSet)
{
    std::vector<std::uint8_t>& cache = vertex ? vertexConstants : pixelConstants;
    std::vector<ConstantOwner>& owners = vertex ? vertexOwners : pixelOwners;
    const std::int32_t floatRegisters = static_cast<std::int32_t>(owners.size()) -
                                        static_cast<std::int32_t>(gfx::kIntegerConstantRegisters + gfx::kBoolConstantRegisters);
    const std::int32_t base = registerSet == HlslRegisterInt4   ? floatRegisters
                              : registerSet == HlslRegisterBool ? floatRegisters + static_cast<std::int32_t>(gfx::kIntegerConstantRegisters)
                                                                : 0;
    const std::int32_t limit = registerSet == HlslRegisterFloat4 ? floatRegisters : static_cast<std::int32_t>(gfx::kBoolConstantRegisters);
    const std::int32_t first = registers.first, count = registers.count;
    if (!slot || count <= 0 || first < 0 || first + count > limit || floatRegisters < 0)
    {
        return;
    }
    const void* data = slot->Data();
    if (!data)
    {
        return;
    }
    std::size_t length = std::min<std::size_t>(slot->Size(), static_cast<std::size_t>(count) * 16);
    if (registerSet != HlslRegisterFloat4 || slot->valueKind != kxValueKind::Float)
    {
        ToRegisters(*slot, registerSet, count, convertedConstants);
        data = convertedConstants.data();
        length = convertedConstants.size();
    }
    const std::size_t at = static_cast<std::size_t>(base + first);
    const std::size_t last = at + static_cast<std::size_t>(count - 1);
    if (owners[at].slot == slot && owners[last].slot == slot && owners[at].changeCount == slot->changeCount)
    {
        return;
    }
    owners[at] = ConstantOwner{slot, slot->changeCount};
    for (std::size_t i = at + 1; i < last; ++i)
    {
        owners[i] = ConstantOwner{};
    }
    owners[last] = ConstantOwner{slot, slot->changeCount};
    std::uint8_t* cached = cache.data() + at * 16;
    if (std::memcmp(cached, data, length) == 0)
    {
        ++statistics[kxStatConstantsSkipped];
        return;
    }
    std::memcpy(cached, data, length);
    ++statistics[kxStatConstantsSent];
    if (!device)
    {
        return;
    }
    const auto registerCount = static_cast<std::uint32_t>(count);
    const auto firstRegister = static_cast<std::uint32_t>(first);
    if (registerSet == HlslRegisterFloat4)
    {
        const float* values = reinterpret_cast<const float*>(cached);
        vertex ? device->SetVertexShaderConstantF(firstRegister, values, registerCount)
               : device->SetPixelShaderConstantF(firstRegister, values, registerCount);
    }
    else if (registerSet == HlslRegisterInt4)
    {
        const auto* values = reinterpret_cast<const std::int32_t*>(cached);
        vertex ? device->SetVertexShaderConstantI(firstRegister, values, registerCount)
               : device->SetPixelShaderConstantI(firstRegister, values, registerCount);
    }
    else
    {
        std::int32_t values[gfx::kBoolConstantRegisters] = {};
        for (std::int32_t r = 0; r < count; ++r)
        {
            std::memcpy(&values[r], cached + static_cast<std::size_t>(r) * 16, 4);
        }
        vertex ? device->SetVertexShaderConstantB(firstRegister, values, registerCount)
               : device->SetPixelShaderConstantB(firstRegister, values, registerCount);
    }
}

void D3D9Video::SetVertexShaderConstants(const kxRange& registers, const kxParameterSlot* slot,
                                         std::int32_t registerSet)
{
    UploadConstants(true, registers, slot, registerSet);
}

void D3D9Video::SetPixelShaderConstants(const kxRange& registers, const kxParameterSlot* slot,
                                        std::int32_t registerSet)
{
    UploadConstants(false, registers, slot, registerSet);
}

void D3D9Video::UseSoftwareBuffers()
{
    for (std::size_t i = 0; i < streams.size(); ++i)
    {
        auto* buffer = static_cast<D3D9VertexBuffer*>(streams[i].buffer);
        if (buffer && !(buffer->usage & gfx::UsageSoftwareProcessing))
        {
            buffer->pool = gfx::PoolSystemMem;
            buffer->usage |= gfx::UsageSoftwareProcessing;
            buffer->MakeSoftware();
            if (device)
            {
                device->SetStreamSource(static_cast<std::uint32_t>(i), buffer->buffer.get(), 0,
                                        static_cast<std::uint32_t>(buffer->stride));
            }
        }
    }
    if (auto* indices = dynamic_cast<D3D9IndexBuffer*>(currentIndexBuffer);
        indices && !(indices->usage & gfx::UsageSoftwareProcessing))
    {
        indices->pool = gfx::PoolSystemMem;
        indices->usage |= gfx::UsageSoftwareProcessing;
        indices->MakeSoftware();
        if (device)
        {
            device->SetIndices(indices->buffer.get());
        }
    }
}

// ---- Frames and drawing
// ------------------------------------------------------------------------------------

void D3D9Video::BeginScene()
{
    SetRenderStateCached(gfx::RsCullMode, gfx::CullNone);
    if (device)
    {
        device->BeginScene();
    }
    std::fill(std::begin(statistics), std::end(statistics), 0);
    SetRenderStateCached(gfx::RsFillMode,
                         (deviceFlags & kVideoWireframe) ? gfx::FillWireframe : gfx::FillSolid);
}

void D3D9Video::Clear(std::int32_t flags, const Colour& colour, float z, std::int32_t stencil)
{
    if (device)
    {
        device->Clear(static_cast<std::uint32_t>(flags & 7), colour.ToArgb(), z,
                      static_cast<std::uint32_t>(stencil));
    }
}

void D3D9Video::Flush()
{
    if (device)
    {
        device->Flush();
    }
}

void D3D9Video::EndScene()
{
    if (device)
    {
        device->EndScene();
    }
}

template <class DrawCall> void D3D9Video::RunShader(const DrawCall& draw)
{
    if (currentShader && currentShader->ValidatePass(passValue, styleIndex))
    {
        const std::int32_t fragments = currentShader->FragmentCount(passValue, styleIndex);
        for (std::int32_t f = 0; f < fragments; ++f)
        {
            if (currentShader->ApplyFragment(passValue, f, styleIndex))
            {
                draw();
                ++statistics[kxStatDrawCalls];
            }
        }
    }
    if (styleIndex < 0)
    {
        DFFeedback();
    }
}

void D3D9Video::Draw(const kxRange& vertices, std::int32_t type)
{
    const std::int32_t primitives = PrimitiveCount(type, vertices.count);
    if (type < 1 || type > 6 || primitives <= 0)
    {
        return;
    }
    statistics[kxStatVertices] += vertices.count;
    statistics[kxStatPrimitives] += primitives;
    const std::int32_t base = !streams.empty() && streams[0].buffer ? streams[0].buffer->base : 0;
    RunShader(
        [&]()
        {
            if (device)
            {
                device->DrawPrimitive(static_cast<std::uint32_t>(type),
                                      static_cast<std::uint32_t>(base + vertices.first),
                                      static_cast<std::uint32_t>(primitives));
            }
        });
}

void D3D9Video::DrawIndexed(const kxRange& indices, const kxRange& vertices, std::int32_t type)
{
    const std::int32_t primitives = PrimitiveCount(type, indices.count);
    if (type < 1 || type > 6 || primitives <= 0)
    {
        return;
    }
    statistics[kxStatVertices] += vertices.count;
    statistics[kxStatPrimitives] += primitives;
    const std::int32_t baseVertex = !streams.empty() && streams[0].buffer ? streams[0].buffer->base : 0;
    const std::int32_t startIndex = (currentIndexBuffer ? currentIndexBuffer->base : 0) + indices.first;
    RunShader(
        [&]()
        {
            if (device)
            {
                device->DrawIndexedPrimitive(
                    static_cast<std::uint32_t>(type), baseVertex, static_cast<std::uint32_t>(vertices.first),
                    static_cast<std::uint32_t>(vertices.count), static_cast<std::uint32_t>(startIndex),
                    static_cast<std::uint32_t>(primitives));
            }
        });
}

void D3D9Video::DFFeedback()
{
    if (drawDFOwners.empty())
    {
        return;
    }
    const std::int32_t frame = frameNumber ? frameNumber() : 0;
    if (camera)
    {
        const Rect rect = camera->ProjectBoxRect(objectBounds);
        const float area = std::min(rect.right - rect.left, static_cast<float>(viewportWidth)) *
                           std::min(rect.bottom - rect.top, static_cast<float>(viewportHeight));
        const float screen = static_cast<float>(viewportWidth) * static_cast<float>(viewportHeight);
        if (screen <= 0.0f || area / screen <= 0.001f)
        {
            return;
        }
        for (kxDFTexture* owner : drawDFOwners)
        {
            if (owner->frameStamp != frame)
            {
                owner->Report(
                    kxDFReport{static_cast<std::int32_t>(area), rect.left, rect.top, rect.right, rect.bottom},
                    frame);
                if (ShowDFTextures && fillOverlayRect)
                {
                    fillOverlayRect(rect, owner->debugColour);
                }
            }
        }
        return;
    }
    for (kxDFTexture* owner : drawDFOwners)
    {
        if (owner->frameStamp != frame)
        {
            owner->Report(kxDFReport{}, frame);
        }
    }
}

void D3D9Video::DebugDraw(std::int32_t type, const Vec3* points, std::int32_t count, const Colour& colour)
{
    LineVertex vertices[3];
    const std::uint32_t packed = colour.ToArgb();
    for (std::int32_t i = 0; i < count; ++i)
    {
        vertices[i] = LineVertex{points[i].x, points[i].y, points[i].z, packed};
    }
    SetVertexBuffer(0, nullptr);
    SetVertexFormat(lineFormat);
    SetShader(lineShader, 0, 0);
    if (!currentShader || !currentShader->ValidatePass(passValue, styleIndex))
    {
        return;
    }
    const std::int32_t fragments = currentShader->FragmentCount(passValue, styleIndex);
    for (std::int32_t f = 0; f < fragments; ++f)
    {
        if (currentShader->ApplyFragment(passValue, f, styleIndex) && device)
        {
            device->DrawPrimitiveUP(static_cast<std::uint32_t>(type), 1, vertices, sizeof(LineVertex));
        }
    }
}

void D3D9Video::DrawPoint(const Vec3& p, const Colour& colour)
{
    DebugDraw(gfx::PointList, &p, 1, colour);
}

void D3D9Video::DrawLine(const Vec3& a, const Vec3& b, const Colour& colour)
{
    const Vec3 points[2] = {a, b};
    DebugDraw(gfx::LineList, points, 2, colour);
}

void D3D9Video::DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Colour& colour)
{
    const Vec3 points[3] = {a, b, c};
    DebugDraw(gfx::TriangleList, points, 3, colour);
}

// ---- Read-backs
// --------------------------------------------------------------------------------------------

bool D3D9Video::Screenshot(std::vector<std::uint32_t>& pixels)
{
    std::vector<std::uint32_t> front;
    std::uint32_t frontWidth = 0, frontHeight = 0;
    if (!device || !gfx::Succeeded(device->GetFrontBufferData(front, frontWidth, frontHeight)))
    {
        return false;
    }
    // The picture here is the window's own, so the client area starts at its first pixel.
    const std::int32_t w = std::min<std::int32_t>(viewportWidth, static_cast<std::int32_t>(frontWidth));
    const std::int32_t h = std::min<std::int32_t>(viewportHeight, static_cast<std::int32_t>(frontHeight));
    pixels.clear();
    if (w <= 0 || h <= 0)
    {
        return true;
    }
    pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::int32_t y = 0; y < h; ++y)
    {
        const std::uint32_t* row = front.data() + static_cast<std::size_t>(y) * frontWidth;
        pixels.insert(pixels.end(), row, row + w);
    }
    return true;
}

bool D3D9Video::ReadRenderTarget(kxTexture* texture, std::vector<std::uint32_t>& pixels)
{
    gfx::Surface* surface = nullptr;
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (auto* object = dynamic_cast<kxTexture2DObject*>(texture))
    {
        if (object->resource->texture && (object->resource->usage & gfx::UsageRenderTarget))
        {
            surface = object->resource->texture->GetSurfaceLevel(0);
            w = object->resource->imageWidth;
            h = object->resource->imageHeight;
        }
    }
    else if (auto* face = dynamic_cast<kxCubeFace*>(texture))
    {
        if (face->resource->usage & gfx::UsageRenderTarget)
        {
            surface = face->Surface(0);
            w = h = face->resource->edge;
        }
    }
    std::vector<std::uint8_t> bytes;
    std::int32_t pitch = 0;
    if (!device || surface == nullptr || !gfx::Succeeded(device->GetRenderTargetData(surface, bytes, pitch)))
    {
        return false;
    }
    const gfx::SurfaceDesc desc = surface->GetDesc();
    w = std::min<std::int32_t>(w, static_cast<std::int32_t>(desc.width));
    h = std::min<std::int32_t>(h, static_cast<std::int32_t>(desc.height));
    std::vector<std::uint8_t> bgra;
    if (w < 0 || h < 0 || static_cast<std::int64_t>(pitch) * h > static_cast<std::int64_t>(bytes.size()) ||
        !gfx::DecodeToBgra(desc.format, bytes.data(), pitch, static_cast<std::uint32_t>(w),
                           static_cast<std::uint32_t>(h), bgra))
    {
        return false;
    }
    // B, G, R, A bytes read little-endian are the 0xAARRGGBB values.
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    std::memcpy(pixels.data(), bgra.data(), pixels.size() * 4);
    return true;
}

// ---- Queries
// -----------------------------------------------------------------------------------------------

void D3D9Video::AttachQuery(kxOcclusionQuery* query)
{
    query->video = this;
    std::unique_ptr<gfx::Query> deviceQuery;
    if (!freeQueries.empty())
    {
        deviceQuery = std::move(freeQueries.back());
        freeQueries.pop_back();
    }
    else if (device)
    {
        device->CreateQuery(deviceQuery);
    }
    query->deviceQuery = deviceQuery.get();
    if (deviceQuery)
    {
        attachedDeviceQueries.push_back(std::move(deviceQuery));
    }
    attachedQueries.push_back(query);
}

void D3D9Video::DetachQuery(kxOcclusionQuery* query)
{
    for (auto it = attachedDeviceQueries.begin(); it != attachedDeviceQueries.end(); ++it)
    {
        if (it->get() == query->deviceQuery)
        {
            freeQueries.push_back(std::move(*it));
            attachedDeviceQueries.erase(it);
            break;
        }
    }
    query->deviceQuery = nullptr;
    query->video = nullptr;
    std::erase(attachedQueries, query);
}

void D3D9Video::BeginQuery(kxOcclusionQuery* query)
{
    if (query->deviceQuery)
    {
        query->deviceQuery->Issue(gfx::IssueBegin);
    }
}

void D3D9Video::EndQuery(kxOcclusionQuery* query)
{
    if (query->deviceQuery)
    {
        query->pending = true;
        query->deviceQuery->Issue(gfx::IssueEnd);
    }
}

void D3D9Video::PollQueries(bool flush)
{
    for (kxOcclusionQuery* query : std::vector<kxOcclusionQuery*>(attachedQueries))
    {
        query->frameCountdown = std::max(query->frameCountdown - 1, 0);
        if (query->pending && query->deviceQuery)
        {
            std::uint32_t samples = 0;
            if (query->deviceQuery->GetData(samples, flush) == gfx::Ok)
            {
                query->pending = false;
                query->OnResult(samples == 0);
            }
        }
    }
}

kxScopedScissor::kxScopedScissor(kxVideo* target, const IntRect& rect) : video(dynamic_cast<D3D9Video*>(target))
{
    if (video != nullptr && video->Device() != nullptr)
    {
        video->Device()->SetScissorRect(gfx::Rect{rect.left, rect.top, rect.right, rect.bottom});
        video->SetRenderStateCached(gfx::RsScissorTestEnable, 1);
    }
}

kxScopedScissor::~kxScopedScissor()
{
    if (video != nullptr && video->Device() != nullptr)
    {
        video->SetRenderStateCached(gfx::RsScissorTestEnable, 0);
    }
}
