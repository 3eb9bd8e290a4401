// The GL backend's entry points and its system object: adapter and format queries, and device creation
// (a 4.5 core context on the window, the entry points loaded through SDL, then the device).
#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <utility>

#include "platform/gfx/GLInternal.h"

namespace gfx::gl
{
#define GFX_GL_DEFINE(type, name) type name = nullptr;
GFX_GL_FUNCTIONS(GFX_GL_DEFINE)
#undef GFX_GL_DEFINE

bool Load(void* (*getProcAddress)(const char*))
{
    bool ok = true;
#define GFX_GL_LOAD(type, name)                                                                              \
    name = reinterpret_cast<type>(getProcAddress("gl" #name));                                               \
    ok = ok && name != nullptr;
    GFX_GL_FUNCTIONS(GFX_GL_LOAD)
#undef GFX_GL_LOAD
    return ok;
}
} // namespace gfx::gl

namespace gfx
{

namespace glbackend
{
namespace
{

class GLSystem final : public System
{
public:
    AdapterIdentifier GetAdapterIdentifier() const override
    {
        return AdapterIdentifier{"OpenGL", "OpenGL 4.5 core", 0, 0};
    }
    Caps GetDeviceCaps() const override { return Caps{}; }
    DisplayMode GetAdapterDisplayMode() const override
    {
        SDL_DisplayMode mode{};
        DisplayMode result{800, 600, 60, FormatX8R8G8B8};
        if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 &&
            mode.h > 0)
        {
            result.width = static_cast<std::uint32_t>(mode.w);
            result.height = static_cast<std::uint32_t>(mode.h);
            result.refreshRate = static_cast<std::uint32_t>(mode.refresh_rate);
        }
        return result;
    }
    std::vector<DisplayMode> EnumAdapterModes(Format format) const override
    {
        std::vector<DisplayMode> modes;
        if (format != FormatX8R8G8B8 || !SDL_WasInit(SDL_INIT_VIDEO))
        {
            return modes;
        }
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i)
        {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
            {
                modes.push_back(DisplayMode{static_cast<std::uint32_t>(mode.w),
                                            static_cast<std::uint32_t>(mode.h),
                                            static_cast<std::uint32_t>(mode.refresh_rate), FormatX8R8G8B8});
            }
        }
        // Any size can be drawn and shown scaled, as an adapter offers its standard modes: the common ones that
        // fit the desktop are listed too when the display does not list them (an off-screen display lists
        // none).
        const DisplayMode desktop = GetAdapterDisplayMode();
        if (modes.empty())
        {
            modes.push_back(desktop);
        }
        for (const std::pair<std::uint32_t, std::uint32_t>& size : {std::pair{1024u, 768u}, std::pair{800u, 600u},
                                                                   std::pair{640u, 480u}})
        {
            const bool listed = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
                return m.width == size.first && m.height == size.second;
            });
            if (!listed && size.first <= desktop.width && size.second <= desktop.height)
            {
                modes.push_back(DisplayMode{size.first, size.second, desktop.refreshRate, FormatX8R8G8B8});
            }
        }
        return modes;
    }
    Result CheckDeviceFormat(Format, std::uint32_t usage, ResourceType type, Format format) const override
    {
        GLFormat f;
        if (!GetGLFormat(format, f))
        {
            return NotAvailable;
        }
        if ((usage & UsageDepthStencil) != 0 && !IsDepthFormat(format))
        {
            return NotAvailable;
        }
        if ((usage & UsageRenderTarget) && (f.compressed || IsDepthFormat(format)))
        {
            return NotAvailable;
        }
        if (IsDepthFormat(format) && type != ResourceSurface && type != ResourceTexture)
        {
            return NotAvailable;
        }
        return Ok;
    }
    Result CheckDepthStencilMatch(Format, Format, Format depthFormat) const override
    {
        return IsDepthFormat(depthFormat) ? Ok : NotAvailable;
    }
    Result CreateDevice(void* windowHandle, std::uint32_t, PresentParameters& parameters,
                        std::unique_ptr<Device>& device) override
    {
        auto* window = static_cast<SDL_Window*>(windowHandle);
        if (!window || parameters.backBufferWidth == 0 || parameters.backBufferHeight == 0)
        {
            return InvalidCall;
        }
        // llvmpipe builds each frame's scene in fresh heap blocks; when the C library hands them back to the
        // system every frame, re-faulting the pages costs more than the drawing. Keep freed memory.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_TOP_PAD, 64 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context)
        {
            return NotAvailable;
        }
        SDL_GL_MakeCurrent(window, context);
        if (!gl::Load(SDL_GL_GetProcAddress))
        {
            SDL_GL_DeleteContext(context);
            return NotAvailable;
        }
        SDL_GL_SetSwapInterval(parameters.immediate ? 0 : 1);
        auto made = std::make_unique<GLDevice>(window, context, parameters);
        if (!made->Init())
        {
            return NotAvailable;
        }
        device = std::move(made);
        return Ok;
    }
};

} // namespace
} // namespace glbackend

std::unique_ptr<System> CreateGLSystem()
{
    return std::make_unique<glbackend::GLSystem>();
}

} // namespace gfx
