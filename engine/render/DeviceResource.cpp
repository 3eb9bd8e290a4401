#include "engine/render/DeviceResource.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Stream.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/Texture.h"
#include "platform/gfx/SurfaceConvert.h"

namespace
{

std::uint32_t LockFlags(std::int32_t flags)
{
    if (flags & 1)
    {
        return gfx::LockDiscard;
    }
    return (flags & 2) ? static_cast<std::uint32_t>(gfx::LockNoOverwrite) : 0u;
}

// The device memory of `range` in elements of `elementSize` bytes (a count of 0: to the end), or null.
template <class Buffer>
void* LockElements(Buffer* buffer, const kxRange& range, std::int32_t elementSize, std::int32_t flags)
{
    void* data = nullptr;
    if (buffer && range.first >= 0 && range.count >= 0 &&
        gfx::Succeeded(buffer->Lock(static_cast<std::uint32_t>(range.first * elementSize),
                                    static_cast<std::uint32_t>(range.count * elementSize), &data,
                                    LockFlags(flags))))
    {
        return data;
    }
    return nullptr;
}

// Copies as much of `from` as `to` holds, both locked whole; a buffer that will not lock is left as it is.
template <class Buffer> void CopyContents(Buffer& from, Buffer& to)
{
    void* source = nullptr;
    void* target = nullptr;
    if (gfx::Succeeded(from.Lock(0, 0, &source, 0)))
    {
        if (gfx::Succeeded(to.Lock(0, 0, &target, 0)))
        {
            std::memcpy(target, source, std::min(from.GetSize(), to.GetSize()));
            to.Unlock();
        }
        from.Unlock();
    }
}

} // namespace

// ---- Texture resources
// -------------------------------------------------------------------------------------

kxTextureResource::kxTextureResource(D3D9Video* v, gfx::Format f, std::uint32_t u, gfx::Pool p,
                                     std::int32_t l)
    : video(v), format(f), usage(u), pool(p), levels(l)
{
    video->textureResources.push_back(this);
}

kxTextureResource::~kxTextureResource()
{
    std::erase(video->textureResources, this);
}

kxTexture2DResource::kxTexture2DResource(D3D9Video* v, gfx::Format f, std::uint32_t u, gfx::Pool p,
                                         std::int32_t iw, std::int32_t ih, std::int32_t w, std::int32_t h,
                                         std::int32_t l)
    : kxTextureResource(v, f, u, p, l), imageWidth(iw), imageHeight(ih), width(w), height(h)
{
}

bool kxTexture2DResource::Create()
{
    gfx::Device* device = video->Device();
    texture.reset();
    if (device)
    {
        if (pool == gfx::PoolDefault)
        {
            device->EvictManagedResources();
        }
        device->CreateTexture(static_cast<std::uint32_t>(std::max(width, 0)),
                              static_cast<std::uint32_t>(std::max(height, 0)),
                              static_cast<std::uint32_t>(std::max(levels, 0)), usage, format, pool, texture);
    }
    if (!texture)
    {
        LogWarning(gLog, "D3D9Video: Failed creating texture");
        return false;
    }
    LogTrace(gLog, "D3D9Video: Texture created");
    return true;
}

void kxTexture2DResource::Restore()
{
    Create();
}

bool kxTexture2DResource::LockLevel(gfx::LockedRect& locked, const gfx::Rect& rect, std::int32_t level)
{
    return texture && level >= 0 &&
           gfx::Succeeded(texture->LockRect(static_cast<std::uint32_t>(level), locked, &rect, 0));
}

void kxTexture2DResource::UnlockLevel(std::int32_t level)
{
    if (texture && level >= 0)
    {
        texture->UnlockRect(static_cast<std::uint32_t>(level));
    }
}

bool kxTexture2DResource::UploadLevel(const gfx::Rect& source, std::int32_t level, const void* bits,
                                      std::int32_t pitch, std::int32_t sourceFormat)
{
    if (!texture || level < 0)
    {
        return false;
    }
    return gfx::Succeeded(
        gfx::LoadSurfaceFromMemory(texture->GetSurfaceLevel(static_cast<std::uint32_t>(level)), bits,
                                   DeviceFormat(sourceFormat), pitch, source));
}

bool kxTexture2DResource::SaveLevel0(const std::u16string& fileName)
{
    std::vector<std::uint8_t> file;
    if (!texture ||
        !gfx::EncodeBmp(texture->GetSurfaceLevel(0), gfx::Rect{0, 0, imageWidth, imageHeight}, file))
    {
        return false;
    }
    kxOutputStream output(fileName);
    return output.IsOpen() && output.Write(file.data(), file.size()) == file.size();
}

kxCubeResource::kxCubeResource(D3D9Video* v, gfx::Format f, std::uint32_t u, gfx::Pool p, std::int32_t e,
                               std::int32_t l)
    : kxTextureResource(v, f, u, p, l), edge(e)
{
    for (std::int32_t i = 0; i < 6; ++i)
    {
        faces[static_cast<std::size_t>(i)] = std::make_unique<kxCubeFace>(this, i);
    }
}

kxCubeResource::~kxCubeResource() = default;

bool kxCubeResource::Create()
{
    gfx::Device* device = video->Device();
    texture.reset();
    if (device)
    {
        device->CreateCubeTexture(static_cast<std::uint32_t>(std::max(edge, 0)),
                                  static_cast<std::uint32_t>(std::max(levels, 0)), usage, format, pool,
                                  texture);
    }
    if (!texture)
    {
        LogWarning(gLog, "D3D9Video: Failed creating cube texture");
        return false;
    }
    LogTrace(gLog, "D3D9Video: Cube texture created");
    return true;
}

void kxCubeResource::Restore()
{
    Create();
}

kxVolumeResource::kxVolumeResource(D3D9Video* v, gfx::Format f, std::uint32_t u, gfx::Pool p, std::int32_t w,
                                   std::int32_t h, std::int32_t d, std::int32_t l)
    : kxTextureResource(v, f, u, p, l), width(w), height(h), depth(d)
{
    for (std::int32_t i = 0; i < std::max(depth, 0); ++i)
    {
        slices.push_back(std::make_unique<kxVolumeSlice>(this, i));
    }
}

kxVolumeResource::~kxVolumeResource() = default;

bool kxVolumeResource::Create()
{
    gfx::Device* device = video->Device();
    texture.reset();
    if (device)
    {
        device->CreateVolumeTexture(
            static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0)),
            static_cast<std::uint32_t>(std::max(depth, 0)), static_cast<std::uint32_t>(std::max(levels, 0)),
            usage, format, pool, texture);
    }
    if (!texture)
    {
        LogWarning(gLog, "D3D9Video: Failed creating volume texture");
        return false;
    }
    LogTrace(gLog, "D3D9Video: Volume texture created");
    return true;
}

void kxVolumeResource::Restore()
{
    Create();
}

// ---- Depth-stencil surfaces
// --------------------------------------------------------------------------------

kxDepthStencil::kxDepthStencil(D3D9Video* v, std::int32_t w, std::int32_t h, gfx::Format f, bool d)
    : width(w), height(h), format(f), discard(d), video(v)
{
    video->depthStencilSurfaces.push_back(this);
}

kxDepthStencil::~kxDepthStencil()
{
    std::erase(video->depthStencilSurfaces, this);
}

bool kxDepthStencil::Create()
{
    surface.reset();
    if (video->Device())
    {
        video->Device()->CreateDepthStencilSurface(static_cast<std::uint32_t>(std::max(width, 0)),
                                                   static_cast<std::uint32_t>(std::max(height, 0)), format,
                                                   discard, surface);
    }
    if (!surface)
    {
        LogWarning(gLog, "D3D9Video: Failed creating DepthStencil surface");
        LogWarning(gLog, "D3D9Video: Size = %d, %d", width, height);
        LogWarning(gLog, "D3D9Video: Format = %d", static_cast<int>(format));
        LogWarning(gLog, "D3D9Video: AutoDiscard = %d", discard ? 1 : 0);
        return false;
    }
    LogTrace(gLog, "D3D9Video: DepthStencil surface created");
    return true;
}

// ---- Vertex buffers
// ----------------------------------------------------------------------------------------

D3D9VertexBuffer::D3D9VertexBuffer(D3D9Video* v, std::int32_t s, std::int32_t c, std::uint32_t u, gfx::Pool p)
    : video(v), usage(u), pool(p)
{
    stride = s;
    count = c;
    video->vertexBuffers.push_back(this);
    Restore();
}

D3D9VertexBuffer::~D3D9VertexBuffer()
{
    std::erase(video->vertexBuffers, this);
    video->ForgetBuffer(this);
}

void* D3D9VertexBuffer::Lock(const kxRange& range, std::int32_t flags)
{
    if (!locked)
    {
        locked = static_cast<std::uint8_t*>(LockElements(buffer.get(), range, stride, flags));
    }
    return locked;
}

void* D3D9VertexBuffer::Element(std::int32_t index)
{
    return locked ? locked + static_cast<std::ptrdiff_t>(index) * stride : nullptr;
}

void D3D9VertexBuffer::Unlock()
{
    if (buffer && locked)
    {
        buffer->Unlock();
    }
    locked = nullptr;
}

void D3D9VertexBuffer::Release()
{
    Unlock();
    buffer.reset();
}

void D3D9VertexBuffer::Restore()
{
    buffer.reset();
    base = 0;
    locked = nullptr;
    if (video->Device() && stride > 0 && count > 0)
    {
        video->Device()->CreateVertexBuffer(static_cast<std::uint32_t>(stride * count), usage, pool, buffer);
    }
}

void D3D9VertexBuffer::MakeSoftware()
{
    std::unique_ptr<gfx::VertexBuffer> fresh;
    if (!buffer || !video->Device() ||
        !gfx::Succeeded(video->Device()->CreateVertexBuffer(buffer->GetSize(), usage, pool, fresh)))
    {
        return;
    }
    CopyContents(*buffer, *fresh);
    buffer = std::move(fresh);
}

// ---- Index buffers
// -----------------------------------------------------------------------------------------

D3D9IndexBuffer::D3D9IndexBuffer(D3D9Video* v, std::int32_t c, std::uint32_t u, gfx::Pool p)
    : video(v), usage(u), pool(p)
{
    count = c;
    video->indexBuffers.push_back(this);
}

D3D9IndexBuffer::~D3D9IndexBuffer()
{
    std::erase(video->indexBuffers, this);
    video->ForgetBuffer(this);
}

void D3D9IndexBuffer::Release()
{
    Unlock();
    buffer.reset();
}

void D3D9IndexBuffer::Recreate(std::int32_t elementSize, gfx::Format format)
{
    buffer.reset();
    base = 0;
    if (video->Device() && count > 0)
    {
        video->Device()->CreateIndexBuffer(static_cast<std::uint32_t>(count * elementSize), usage, format,
                                           pool, buffer);
    }
}

void D3D9IndexBuffer::MoveToNewBuffer(std::uint32_t bytes, gfx::Format format)
{
    std::unique_ptr<gfx::IndexBuffer> fresh;
    if (!buffer || !video->Device() ||
        !gfx::Succeeded(video->Device()->CreateIndexBuffer(bytes, usage, format, pool, fresh)))
    {
        return;
    }
    CopyContents(*buffer, *fresh);
    buffer = std::move(fresh);
}

D3D9IndexBuffer16::D3D9IndexBuffer16(D3D9Video* v, std::int32_t c, std::uint32_t u, gfx::Pool p)
    : D3D9IndexBuffer(v, c, u, p)
{
    Restore();
}

void* D3D9IndexBuffer16::Lock(const kxRange& range, std::int32_t flags)
{
    if (!locked)
    {
        locked = static_cast<std::uint16_t*>(LockElements(buffer.get(), range, 2, flags));
        if (locked)
        {
            lockedCount = range.count ? range.count : count - range.first;
            lockFlags = flags;
            stagedIndex = -1;
        }
    }
    return locked;
}

void D3D9IndexBuffer16::WriteBack()
{
    // Only indices inside the locked range are written.
    if (locked && stagedIndex >= 0 && stagedIndex < lockedCount)
    {
        locked[stagedIndex] = static_cast<std::uint16_t>(staged);
    }
    stagedIndex = -1;
}

std::uint32_t* D3D9IndexBuffer16::Element(std::int32_t index)
{
    WriteBack();
    stagedIndex = index;
    if ((lockFlags & 4) && locked && index >= 0 && index < lockedCount)
    {
        staged = locked[index];
    }
    return &staged;
}

void D3D9IndexBuffer16::Unlock()
{
    WriteBack();
    if (buffer && locked)
    {
        buffer->Unlock();
    }
    locked = nullptr;
}

void D3D9IndexBuffer16::Restore()
{
    locked = nullptr;
    stagedIndex = -1;
    Recreate(2, gfx::FormatIndex16);
}

void D3D9IndexBuffer16::MakeSoftware()
{
    MoveToNewBuffer(buffer ? buffer->GetSize() : 0, gfx::FormatIndex16);
}

D3D9IndexBuffer32::D3D9IndexBuffer32(D3D9Video* v, std::int32_t c, std::uint32_t u, gfx::Pool p)
    : D3D9IndexBuffer(v, c, u, p)
{
    Restore();
}

void* D3D9IndexBuffer32::Lock(const kxRange& range, std::int32_t flags)
{
    if (!locked)
    {
        locked = static_cast<std::uint32_t*>(LockElements(buffer.get(), range, 4, flags));
    }
    return locked;
}

std::uint32_t* D3D9IndexBuffer32::Element(std::int32_t index)
{
    return locked ? locked + index : nullptr;
}

void D3D9IndexBuffer32::Unlock()
{
    if (buffer && locked)
    {
        buffer->Unlock();
    }
    locked = nullptr;
}

void D3D9IndexBuffer32::Restore()
{
    locked = nullptr;
    Recreate(4, gfx::FormatIndex32);
}

void D3D9IndexBuffer32::MakeSoftware()
{
    // Sized from the count, not from the old buffer.
    MoveToNewBuffer(static_cast<std::uint32_t>(count * 4), gfx::FormatIndex32);
}

// ---- Vertex formats
// ----------------------------------------------------------------------------------------

kxVertexFormat::kxVertexFormat(kxSharedVertexFormat* s) : shared(s)
{
    ++shared->useCount;
}

kxVertexFormat::~kxVertexFormat()
{
    if (--shared->useCount == 0)
    {
        std::erase(shared->video->vertexFormats, shared);
        shared->video->ForgetVertexFormat(shared);
        delete shared;
    }
}
