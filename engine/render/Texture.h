#pragma once
// kxTexture: the texture objects users hold. Objects over device resources carry their own sampler
// settings and share the resource with their clones; cube faces, volume slices and render surfaces reach
// parts of resources; the animated textures show one of several textures by time; a DF texture takes its
// pictures from a source of the DF engine and is refreshed only after it was seen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/DORivodu.h"
#include "engine/render/Video.h"
#include "platform/gfx/Types.h"

class D3D9Video;
class kxDFTexture;
class kxTexture2DResource;
class kxCubeResource;
class kxVolumeResource;

namespace gfx
{
class BaseTexture;
class Surface;
} // namespace gfx

struct kxLockedLevel
{
    void* bits = nullptr;
    std::int32_t pitch = 0;
};

class kxTexture
{
public:
    explicit kxTexture(std::int32_t textureKind) : kind(textureKind) {}
    // Destroys the DF owner, if any.
    virtual ~kxTexture();
    kxTexture(const kxTexture&) = delete;
    kxTexture& operator=(const kxTexture&) = delete;

    // The object to bind: itself, or an animation's current frame.
    virtual kxTexture* GetFrame() { return this; }
    virtual float GetWidth() { return 0.0f; }
    virtual float GetHeight() { return 0.0f; }
    virtual Vec2 GetSize() { return {GetWidth(), GetHeight()}; }
    virtual float GetImageWidth() { return 0.0f; }
    virtual float GetImageHeight() { return 0.0f; }
    virtual Vec2 GetImageSize() { return {GetImageWidth(), GetImageHeight()}; }
    virtual std::int32_t GetLevelCount() { return 1; }
    virtual void SetAddressU(std::int32_t) {}
    virtual void SetAddressV(std::int32_t) {}
    virtual void SetAddressW(std::int32_t) {}
    virtual void SetMipFilter(bool) {}
    virtual void SetLODBias(float) {}
    virtual void PreLoad() {}
    virtual void SetFiltering(bool) {}
    virtual std::int32_t GetFormat() = 0;
    virtual kxLockedLevel LockLevel(const Rect&, std::int32_t) { return {}; }
    virtual void UnlockLevel(std::int32_t) {}
    virtual void UploadLevel(const Rect&, std::int32_t, const kxLockedLevel&, std::int32_t) {}
    virtual kxTexture* Clone() { return this; }
    virtual bool IsValid() { return true; }

    // {0, 0, image width, image height}: the whole picture.
    Rect GetFullRect();

    std::int32_t kind;
    std::u16string name;
    kxDFTexture* dfOwner = nullptr;
};

// Sampler settings of the textures over device resources; the video applies them on every bind.
class kxSampledTexture : public kxTexture
{
public:
    using kxTexture::kxTexture;
    void SetAddressU(std::int32_t mode) override { addressU = mode; }
    void SetAddressV(std::int32_t mode) override { addressV = mode; }
    void SetAddressW(std::int32_t mode) override { addressW = mode; }
    void SetMipFilter(bool on) override { mipFilter = on ? 2 : 0; }
    // The stored bias is x - 1.5, so the default -1.5 is what SetLODBias(0) gives.
    void SetLODBias(float bias) override { lodBias = bias - 1.5f; }
    void SetFiltering(bool on) override { minFilter = magFilter = on ? 2 : 1; }
    virtual gfx::BaseTexture* DeviceTexture() = 0;

    std::int32_t addressU = 1, addressV = 1, addressW = 1;
    std::int32_t minFilter = 2, magFilter = 2, mipFilter = 2;
    float lodBias = -1.5f;
    std::int32_t maxAnisotropy = 1;
};

class kxTexture2DObject final : public kxSampledTexture
{
public:
    explicit kxTexture2DObject(kxTexture2DResource* resource);
    // Leaves the video's texture cache; the last user destroys the resource.
    ~kxTexture2DObject() override;
    float GetWidth() override;
    float GetHeight() override;
    float GetImageWidth() override;
    float GetImageHeight() override;
    std::int32_t GetLevelCount() override;
    void PreLoad() override;
    std::int32_t GetFormat() override;
    kxLockedLevel LockLevel(const Rect& rect, std::int32_t level) override;
    void UnlockLevel(std::int32_t level) override;
    void UploadLevel(const Rect& source, std::int32_t level, const kxLockedLevel& bits,
                     std::int32_t format) override;
    kxTexture* Clone() override;
    bool IsValid() override;
    bool SaveToFile(const std::u16string& fileName);
    gfx::BaseTexture* DeviceTexture() override;

    kxTexture2DResource* resource;
};

class kxCubeTextureObject final : public kxSampledTexture
{
public:
    explicit kxCubeTextureObject(kxCubeResource* resource);
    ~kxCubeTextureObject() override;
    Vec2 GetImageSize() override;
    std::int32_t GetLevelCount() override;
    void PreLoad() override;
    std::int32_t GetFormat() override;
    kxTexture* GetFace(std::int32_t index);
    gfx::BaseTexture* DeviceTexture() override;

    kxCubeResource* resource;
};

class kxVolumeTextureObject final : public kxSampledTexture
{
public:
    explicit kxVolumeTextureObject(kxVolumeResource* resource);
    ~kxVolumeTextureObject() override;
    float GetImageWidth() override;
    float GetImageHeight() override;
    void PreLoad() override;
    std::int32_t GetFormat() override;
    std::int32_t GetDepth();
    kxTexture* GetSlice(std::int32_t index);
    gfx::BaseTexture* DeviceTexture() override;

    kxVolumeResource* resource;
};

class kxCubeFace final : public kxTexture
{
public:
    kxCubeFace(kxCubeResource* cube, std::int32_t faceIndex)
        : kxTexture(kxTextureCubeFace), resource(cube), face(faceIndex)
    {
    }
    float GetImageWidth() override;
    float GetImageHeight() override;
    std::int32_t GetFormat() override;
    kxLockedLevel LockLevel(const Rect& rect, std::int32_t level) override;
    void UnlockLevel(std::int32_t level) override;
    void UploadLevel(const Rect& source, std::int32_t level, const kxLockedLevel& bits,
                     std::int32_t format) override;
    gfx::Surface* Surface(std::int32_t level);

    kxCubeResource* resource;
    std::int32_t face;
};

class kxVolumeSlice final : public kxTexture
{
public:
    kxVolumeSlice(kxVolumeResource* volume, std::int32_t sliceIndex)
        : kxTexture(kxTextureVolumeSlice), resource(volume), slice(sliceIndex)
    {
    }
    float GetImageWidth() override;
    float GetImageHeight() override;
    std::int32_t GetFormat() override;

    kxVolumeResource* resource;
    std::int32_t slice;
};

// Owns one device surface (a back buffer's or one from CreateRenderTarget); in no list, not restored.
class kxRenderSurface final : public kxTexture
{
public:
    kxRenderSurface(gfx::Surface* deviceSurface, std::unique_ptr<gfx::Surface> owned);
    ~kxRenderSurface() override;
    float GetImageWidth() override;
    float GetImageHeight() override;
    std::int32_t GetFormat() override { return 0; }
    // A read-only lock of the given rectangle.
    kxLockedLevel LockLevel(const Rect& rect, std::int32_t level) override;
    void UnlockLevel(std::int32_t level) override;

    gfx::Surface* surface;
    std::unique_ptr<gfx::Surface> ownedSurface;
};

class kxAnimatedTexture : public kxTexture
{
public:
    kxAnimatedTexture() : kxTexture(kxTexture2D) {}
    kxTexture* GetFrame() override;
    float GetWidth() override;
    float GetHeight() override;
    float GetImageWidth() override;
    float GetImageHeight() override;
    std::int32_t GetFormat() override;
    virtual void Advance(float seconds) = 0;

    std::vector<kxTexture*> frames;
    std::int32_t currentFrame = 0;
    float time = 0.0f;
    float frameRate = 30.0f;
};

// Frames from the files that match a pattern, 20 frames per second, played once.
class kxFolderAnimatedTexture : public kxAnimatedTexture
{
public:
    kxFolderAnimatedTexture(kxVideo* video, const std::u16string& pattern);
    // The clone shares the frames.
    kxFolderAnimatedTexture(const kxFolderAnimatedTexture& other, std::nullptr_t);
    void Advance(float seconds) override;
    kxTexture* Clone() override;

    float duration = 0.0f;
    bool finished = false;
    // The frames belong to the animation and its clones together.
    std::shared_ptr<std::vector<std::unique_ptr<kxTexture>>> ownedFrames;
};

class kxDFTexture
{
public:
    kxDFTexture();
    // Leaves the global list and closes the source.
    ~kxDFTexture();
    kxDFTexture(const kxDFTexture&) = delete;
    kxDFTexture& operator=(const kxDFTexture&) = delete;

    // The texture to hand out, or null for a source format the texture cannot take.
    kxTexture* Init(const std::u16string& fullName, kxDFSource* dfSource, kxVideo* video, bool dynamic);
    void Refresh(bool hold);
    void Release();
    // Sends the visibility report after a draw and asks for a refresh.
    void Report(const kxDFReport& report, std::int32_t frame);

    std::int32_t format = kxFormatR8G8B8;
    Colour debugColour;
    std::u16string name;
    kxTexture* texture = nullptr;
    kxDFSource* source = nullptr;
    bool refreshWanted = false;
    std::int32_t frameStamp = -1;

private:
    void Upload(const kxDFFrameInfo& frame);
};
