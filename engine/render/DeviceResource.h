#pragma once
// The objects through which the video device holds device memory: texture resources behind texture
// objects, depth-stencil surfaces, vertex and index buffers, shared vertex formats, and the engine pixel
// formats with the fallbacks used when the device lacks one. Every default-pool resource can be released
// before a device reset and made again after it; the device keeps a list per family for that.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/Video.h"
#include "engine/render/formats/PixelFormat.h"
#include "platform/gfx/Device.h"

class D3D9Video;
class kxTexture;
class kxCubeFace;
class kxVolumeSlice;

class kxDeviceResource
{
public:
    virtual ~kxDeviceResource() = default;
    // Frees the device object.
    virtual void Release() = 0;
    // Makes it again with the same parameters.
    virtual void Restore() = 0;

    // The texture objects sharing a texture resource.
    std::int32_t useCount = 0;
};

class kxTextureResource : public kxDeviceResource
{
public:
    kxTextureResource(D3D9Video* video, gfx::Format format, std::uint32_t usage, gfx::Pool pool,
                      std::int32_t levels);
    // Leaves the device's list.
    ~kxTextureResource() override;

    virtual gfx::BaseTexture* DeviceTexture() const = 0;
    // Release and restore before and after a reset affect default-pool resources only.
    bool InDefaultPool() const { return pool == gfx::PoolDefault; }

    D3D9Video* video;
    gfx::Format format;
    std::uint32_t usage;
    gfx::Pool pool;
    std::int32_t levels;
};

class kxTexture2DResource final : public kxTextureResource
{
public:
    kxTexture2DResource(D3D9Video* video, gfx::Format format, std::uint32_t usage, gfx::Pool pool,
                        std::int32_t imageWidth, std::int32_t imageHeight, std::int32_t width,
                        std::int32_t height, std::int32_t levels);
    void Release() override { texture.reset(); }
    void Restore() override;
    gfx::BaseTexture* DeviceTexture() const override { return texture.get(); }
    // Creates the device texture and logs the outcome.
    bool Create();

    // Lock of a level's rectangle (no flags); false when the level or the device texture is missing.
    bool LockLevel(gfx::LockedRect& locked, const gfx::Rect& rect, std::int32_t level);
    void UnlockLevel(std::int32_t level);
    // Loads a picture in memory into the whole level, converting from the engine source format.
    bool UploadLevel(const gfx::Rect& source, std::int32_t level, const void* bits, std::int32_t pitch,
                     std::int32_t sourceFormat);
    // Level 0's image rectangle as a BMP file.
    bool SaveLevel0(const std::u16string& fileName);

    std::unique_ptr<gfx::Texture> texture;
    std::int32_t imageWidth, imageHeight, width, height;
};

class kxCubeResource final : public kxTextureResource
{
public:
    kxCubeResource(D3D9Video* video, gfx::Format format, std::uint32_t usage, gfx::Pool pool,
                   std::int32_t edge, std::int32_t levels);
    ~kxCubeResource() override;
    void Release() override { texture.reset(); }
    void Restore() override;
    gfx::BaseTexture* DeviceTexture() const override { return texture.get(); }
    bool Create();

    std::unique_ptr<gfx::CubeTexture> texture;
    std::array<std::unique_ptr<kxCubeFace>, 6> faces;
    std::int32_t edge;
};

class kxVolumeResource final : public kxTextureResource
{
public:
    kxVolumeResource(D3D9Video* video, gfx::Format format, std::uint32_t usage, gfx::Pool pool,
                     std::int32_t width, std::int32_t height, std::int32_t depth, std::int32_t levels);
    ~kxVolumeResource() override;
    void Release() override { texture.reset(); }
    void Restore() override;
    gfx::BaseTexture* DeviceTexture() const override { return texture.get(); }
    bool Create();

    std::unique_ptr<gfx::VolumeTexture> texture;
    std::vector<std::unique_ptr<kxVolumeSlice>> slices;
    std::int32_t width, height, depth;
};

class kxDepthStencil final : public kxDeviceResource
{
public:
    kxDepthStencil(D3D9Video* video, std::int32_t width, std::int32_t height, gfx::Format format,
                   bool discard);
    ~kxDepthStencil() override;
    // Depth surfaces are always released and restored around a reset.
    void Release() override { surface.reset(); }
    void Restore() override { Create(); }
    bool Create();

    std::unique_ptr<gfx::Surface> surface;
    std::int32_t width, height;
    gfx::Format format;
    bool discard;
    D3D9Video* video;
};

class kxVertexBuffer
{
public:
    virtual ~kxVertexBuffer() = default;
    virtual bool IsLocked() = 0;
    // Lock flags: bit 0 discard, else bit 1 no-overwrite.
    virtual void* Lock(const kxRange& range, std::int32_t flags) = 0;
    // Element i of the locked range.
    virtual void* Element(std::int32_t index) = 0;
    virtual void Unlock() = 0;
    // The element draws start from.
    virtual void SetBase(std::int32_t element) = 0;

    std::int32_t stride = 0;
    std::int32_t count = 0;
    std::int32_t base = 0;
};

class kxIndexBuffer
{
public:
    virtual ~kxIndexBuffer() = default;
    virtual bool IsLocked() = 0;
    virtual void* Lock(const kxRange& range, std::int32_t flags) = 0;
    // A 32-bit view of index i of the locked range.
    virtual std::uint32_t* Element(std::int32_t index) = 0;
    virtual void Unlock() = 0;
    virtual void SetBase(std::int32_t index) = 0;
    virtual bool Is16Bit() = 0;
    virtual void Release() = 0;
    virtual void Restore() = 0;
    virtual void MakeSoftware() = 0;

    std::int32_t count = 0;
    std::int32_t base = 0;
};

// The vertex buffer of the device.
class D3D9VertexBuffer final : public kxVertexBuffer
{
public:
    D3D9VertexBuffer(D3D9Video* video, std::int32_t stride, std::int32_t count, std::uint32_t usage,
                     gfx::Pool pool);
    ~D3D9VertexBuffer() override;
    bool IsLocked() override { return locked != nullptr; }
    void* Lock(const kxRange& range, std::int32_t flags) override;
    void* Element(std::int32_t index) override;
    void Unlock() override;
    void SetBase(std::int32_t element) override { base = element; }
    void Release();
    void Restore();
    // Moves the contents into a new buffer made with the current usage and pool.
    void MakeSoftware();

    std::unique_ptr<gfx::VertexBuffer> buffer;
    std::uint8_t* locked = nullptr;
    D3D9Video* video;
    std::uint32_t usage;
    gfx::Pool pool;
};

// What both index buffers of the device share: the device buffer, its usage and pool, and a place in the
// device's list.
class D3D9IndexBuffer : public kxIndexBuffer
{
public:
    D3D9IndexBuffer(D3D9Video* video, std::int32_t count, std::uint32_t usage, gfx::Pool pool);
    // Leaves the device's list.
    ~D3D9IndexBuffer() override;
    void SetBase(std::int32_t index) override { base = index; }
    void Release() override;

    std::unique_ptr<gfx::IndexBuffer> buffer;
    D3D9Video* video;
    std::uint32_t usage;
    gfx::Pool pool;

protected:
    // Drops the device buffer and makes one for `count` indices of `elementSize` bytes.
    void Recreate(std::int32_t elementSize, gfx::Format format);
    // Moves the contents into a new device buffer of `bytes` made with the current usage and pool.
    void MoveToNewBuffer(std::uint32_t bytes, gfx::Format format);
};

// 16-bit indices, written through 32-bit staged values.
class D3D9IndexBuffer16 final : public D3D9IndexBuffer
{
public:
    D3D9IndexBuffer16(D3D9Video* video, std::int32_t count, std::uint32_t usage, gfx::Pool pool);
    bool IsLocked() override { return locked != nullptr; }
    void* Lock(const kxRange& range, std::int32_t flags) override;
    std::uint32_t* Element(std::int32_t index) override;
    void Unlock() override;
    bool Is16Bit() override { return true; }
    void Restore() override;
    void MakeSoftware() override;

    std::uint16_t* locked = nullptr;
    std::int32_t lockedCount = 0;
    std::uint32_t staged = 0;
    std::int32_t stagedIndex = -1;
    std::int32_t lockFlags = 0;

private:
    void WriteBack();
};

class D3D9IndexBuffer32 final : public D3D9IndexBuffer
{
public:
    D3D9IndexBuffer32(D3D9Video* video, std::int32_t count, std::uint32_t usage, gfx::Pool pool);
    bool IsLocked() override { return locked != nullptr; }
    void* Lock(const kxRange& range, std::int32_t flags) override;
    std::uint32_t* Element(std::int32_t index) override;
    void Unlock() override;
    bool Is16Bit() override { return false; }
    void Restore() override;
    void MakeSoftware() override;

    std::uint32_t* locked = nullptr;
};

// A vertex declaration shared by every handle with the same element list.
class kxSharedVertexFormat
{
public:
    D3D9Video* video = nullptr;
    std::vector<gfx::VertexElement> elements; // with the end marker
    std::unique_ptr<gfx::VertexDeclaration> declaration;
    std::int32_t useCount = 0;
};

// What users hold: deleting the handle drops one use of the shared format, which goes at zero.
class kxVertexFormat
{
public:
    explicit kxVertexFormat(kxSharedVertexFormat* shared);
    ~kxVertexFormat();
    kxVertexFormat(const kxVertexFormat&) = delete;
    kxVertexFormat& operator=(const kxVertexFormat&) = delete;

    kxSharedVertexFormat* shared;
};
