/*
 * Forwards texture calls to shared resources that hold the device objects, and feeds streamed
 * pictures into ordinary textures. Two-dimensional, cube and volume objects add themselves to
 * their resource's use count when built and leave it when destroyed, while faces and slices point
 * at a resource without being counted. Animations own no pixels themselves and answer size and
 * format queries through their current frame. For a DF texture the order is Init, then Report
 * after it was drawn, then Refresh, which uploads a new picture only if a report came since the
 * last refresh. The texture Init returns owns its kxDFTexture, so destroying that texture also
 * ends the stream.
 */
#include "engine/render/Texture.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/files/FileSystem.h"
#include "engine/render/D3D9Video.h"
#include "engine/render/DeviceResource.h"
#include "platform/gfx/SurfaceConvert.h"


namespace
{

gfx::Rect DeviceRect(const Rect& rect)
{
    return gfx::Rect{static_cast<std::int32_t>(rect.left), static_cast<std::int32_t>(rect.top),
                     static_cast<std::int32_t>(rect.right), static_cast<std::int32_t>(rect.bottom)};
}

// Shared by cube faces and render surfaces. A null surface or a failed lock gives null bits and
// pitch 0, so callers must test bits before touching pixels.
kxLockedLevel LockSurface(gfx::Surface* surface, const Rect& rect, std::uint32_t flags)
{
    gfx::LockedRect locked;
    const gfx::Rect r = DeviceRect(rect);
    if (!surface || !gfx::Succeeded(surface->LockRect(locked, &r, flags)))
    {
        return {};
    }
    return kxLockedLevel{locked.bits, locked.pitch};
}

} // namespace

kxTexture::~kxTexture()
{
    // The base destructor runs last, after a derived texture has already let go of its resource.
    // The DF owner's destructor therefore must not use its texture pointer; it only leaves the
    // list and closes the source. For ordinary textures the pointer is null and the delete does
    // nothing.
    delete dfOwner;
}

Rect kxTexture::GetFullRect()
{
    // The virtual size call lets each kind supply its own picture size; for an animation this is
    // the size of the frame showing now.
    const Vec2 size = GetImageSize();
    return Rect{0.0f, 0.0f, size.x, size.y};
}

// ---- Two-dimensional
// ---------------------------------------------------------------------------------------

kxTexture2DObject::kxTexture2DObject(kxTexture2DResource* r) : kxSampledTexture(kxTexture2D), resource(r)
{
    ++resource->useCount;
}

kxTexture2DObject::~kxTexture2DObject()
{
    // Must come before the count drops, because the video is reached through the resource, which
    // may be deleted just below.
    resource->video->ForgetTexture(this);
    if (--resource->useCount == 0)
    {
        delete resource;
    }
}

float kxTexture2DObject::GetWidth()
{
    return static_cast<float>(resource->width);
}
// The resource keeps the texture's size apart from the size of the picture in it; the GetImage
// pair reports the latter.
float kxTexture2DObject::GetHeight()
{
    return static_cast<float>(resource->height);
}
float kxTexture2DObject::GetImageWidth()
{
    return static_cast<float>(resource->imageWidth);
}
float kxTexture2DObject::GetImageHeight()
{
    return static_cast<float>(resource->imageHeight);
}
std::int32_t kxTexture2DObject::GetLevelCount()
{
    return resource->levels;
}

void kxTexture2DObject::PreLoad()
{
    // The resource can exist without a device texture, which is also what IsValid reports, so the
    // pointer is tested first.
    if (resource->texture)
    {
        resource->texture->PreLoad();
    }
}

std::int32_t kxTexture2DObject::GetFormat()
{
    return EngineFormat(resource->format);
}

kxLockedLevel kxTexture2DObject::LockLevel(const Rect& rect, std::int32_t level)
{
    gfx::LockedRect locked;
    // A failed lock comes back as null bits, the same convention as LockSurface.
    if (!resource->LockLevel(locked, DeviceRect(rect), level))
    {
        return {};
    }
    return kxLockedLevel{locked.bits, locked.pitch};
}

void kxTexture2DObject::UnlockLevel(std::int32_t level)
{
    resource->UnlockLevel(level);
}

void kxTexture2DObject::UploadLevel(const Rect& source, std::int32_t level, const kxLockedLevel& bits,
                                    std::int32_t format)
{
    resource->UploadLevel(DeviceRect(source), level, bits.bits, bits.pitch, format);
}

kxTexture* kxTexture2DObject::Clone()
{
    // The constructor raises the use count, so the clone keeps the resource alive independently of
    // this object. Only the name is copied: sampler settings start at their defaults, and dfOwner
    // stays null so that two textures never delete the same owner.
    auto* clone = new kxTexture2DObject(resource);
    clone->name = name;
    return clone;
}

bool kxTexture2DObject::IsValid()
{
    return resource->texture != nullptr;
}

bool kxTexture2DObject::SaveToFile(const std::u16string& fileName)
{
    return resource->SaveLevel0(fileName);
}

gfx::BaseTexture* kxTexture2DObject::DeviceTexture()
{
    return resource->texture.get();
}

// ---- Cube and volume
// ---------------------------------------------------------------------------------------

kxCubeTextureObject::kxCubeTextureObject(kxCubeResource* r) : kxSampledTexture(kxTextureCube), resource(r)
{
    ++resource->useCount;
}

// The resource stays until the device goes.
kxCubeTextureObject::~kxCubeTextureObject()
{
    --resource->useCount;
}

Vec2 kxCubeTextureObject::GetImageSize()
{
    return {static_cast<float>(resource->edge), static_cast<float>(resource->edge)};
}

std::int32_t kxCubeTextureObject::GetLevelCount()
{
    return resource->levels;
}

void kxCubeTextureObject::PreLoad()
{
    if (resource->texture)
    {
        resource->texture->PreLoad();
    }
}

std::int32_t kxCubeTextureObject::GetFormat()
{
    return EngineFormat(resource->format);
}

kxTexture* kxCubeTextureObject::GetFace(std::int32_t index)
{
    // Valid indices are 0 to 5; others give null. The face remains the resource's property, so the
    // caller must not delete it.
    return index >= 0 && index < 6 ? resource->faces[static_cast<std::size_t>(index)].get() : nullptr;
}

gfx::BaseTexture* kxCubeTextureObject::DeviceTexture()
{
    return resource->texture.get();
}

kxVolumeTextureObject::kxVolumeTextureObject(kxVolumeResource* r)
    : kxSampledTexture(kxTextureVolume), resource(r)
{
    ++resource->useCount;
}

kxVolumeTextureObject::~kxVolumeTextureObject()
{
    // Only the count falls here; unlike the two-dimensional case, reaching zero deletes nothing.
    --resource->useCount;
}

float kxVolumeTextureObject::GetImageWidth()
{
    return static_cast<float>(resource->width);
}
float kxVolumeTextureObject::GetImageHeight()
{
    return static_cast<float>(resource->height);
}

void kxVolumeTextureObject::PreLoad()
{
    if (resource->texture)
    {
        resource->texture->PreLoad();
    }
}

std::int32_t kxVolumeTextureObject::GetFormat()
{
    return EngineFormat(resource->format);
}
std::int32_t kxVolumeTextureObject::GetDepth()
{
    return resource->depth;
}

kxTexture* kxVolumeTextureObject::GetSlice(std::int32_t index)
{
    // The size is cast to signed so that a negative index fails the range test instead of being
    // compared as a huge unsigned number. The slice stays owned by the resource.
    return index >= 0 && index < static_cast<std::int32_t>(resource->slices.size())
               ? resource->slices[static_cast<std::size_t>(index)].get()
               : nullptr;
}

gfx::BaseTexture* kxVolumeTextureObject::DeviceTexture()
{
    return resource->texture.get();
}

float kxCubeFace::GetImageWidth()
{
    return static_cast<float>(resource->edge);
}
float kxCubeFace::GetImageHeight()
{
    return static_cast<float>(resource->edge);
}
std::int32_t kxCubeFace::GetFormat()
{
    return EngineFormat(resource->format);
}

gfx::Surface* kxCubeFace::Surface(std::int32_t level)
{
    // Negative levels are refused before the cast, which would turn -1 into 4294967295. An upper
    // bound is not tested here; the level goes on to the device texture.
    return resource->texture && level >= 0
               ? resource->texture->GetCubeMapSurface(static_cast<std::uint32_t>(face),
                                                      static_cast<std::uint32_t>(level))
               : nullptr;
}

kxLockedLevel kxCubeFace::LockLevel(const Rect& rect, std::int32_t level)
{
    return LockSurface(Surface(level), rect, 0);
}

void kxCubeFace::UnlockLevel(std::int32_t level)
{
    // The surface is looked up again rather than remembered from the lock, so the level must be
    // the one passed to LockLevel.
    if (gfx::Surface* surface = Surface(level))
    {
        surface->UnlockRect();
    }
}

void kxCubeFace::UploadLevel(const Rect& source, std::int32_t level, const kxLockedLevel& bits,
                             std::int32_t format)
{
    gfx::LoadSurfaceFromMemory(Surface(level), bits.bits, DeviceFormat(format), bits.pitch,
                               DeviceRect(source));
}

float kxVolumeSlice::GetImageWidth()
{
    return static_cast<float>(resource->width);
}
float kxVolumeSlice::GetImageHeight()
{
    return static_cast<float>(resource->height);
}
std::int32_t kxVolumeSlice::GetFormat()
{
    return EngineFormat(resource->format);
}

// ---- Render surfaces
// ---------------------------------------------------------------------------------------

kxRenderSurface::kxRenderSurface(gfx::Surface* deviceSurface, std::unique_ptr<gfx::Surface> owned)
    : kxTexture(kxTextureRenderSurface), surface(deviceSurface), ownedSurface(std::move(owned))
{
}

// Defined here rather than in the header, where gfx::Surface is only declared: the owning pointer
// needs the complete type to destroy it.
kxRenderSurface::~kxRenderSurface() = default;

float kxRenderSurface::GetImageWidth()
{
    return surface ? static_cast<float>(surface->GetDesc().width) : 0.0f;
}
float kxRenderSurface::GetImageHeight()
{
    return surface ? static_cast<float>(surface->GetDesc().height) : 0.0f;
}

kxLockedLevel kxRenderSurface::LockLevel(const Rect& rect, std::int32_t)
{
    // The level is ignored because a render surface is a single surface. The lock is read-only, so
    // the bits are for reading back, not for drawing into.
    return LockSurface(surface, rect, gfx::LockReadOnly);
}

void kxRenderSurface::UnlockLevel(std::int32_t)
{
    if (surface)
    {
        surface->UnlockRect();
    }
}

// ---- Animated textures
// -------------------------------------------------------------------------------------

kxTexture* kxAnimatedTexture::GetFrame()
{
    // Null when there are no frames or the index is out of range, including the -1 that Advance
    // stores for an empty animation. The size queries then answer 0 and the format query answers
    // unknown.
    return currentFrame >= 0 && currentFrame < static_cast<std::int32_t>(frames.size())
               ? frames[static_cast<std::size_t>(currentFrame)]
               : nullptr;
}

float kxAnimatedTexture::GetWidth()
{
    kxTexture* frame = GetFrame();
    return frame ? frame->GetWidth() : 0.0f;
}

float kxAnimatedTexture::GetHeight()
{
    kxTexture* frame = GetFrame();
    return frame ? frame->GetHeight() : 0.0f;
}

float kxAnimatedTexture::GetImageWidth()
{
    kxTexture* frame = GetFrame();
    return frame ? frame->GetImageWidth() : 0.0f;
}

float kxAnimatedTexture::GetImageHeight()
{
    kxTexture* frame = GetFrame();
    return frame ? frame->GetImageHeight() : 0.0f;
}

std::int32_t kxAnimatedTexture::GetFormat()
{
    kxTexture* frame = GetFrame();
    return frame ? frame->GetFormat() : kxFormatUnknown;
}

kxFolderAnimatedTexture::kxFolderAnimatedTexture(kxVideo* video, const std::u16string& pattern)
{
    ownedFrames = std::make_shared<std::vector<std::unique_ptr<kxTexture>>>();
    std::vector<std::u16string> files;
    kxFileSystem::FindFiles(files, pattern, true, true);
    for (const std::u16string& file : files)
    {
        // Files that give no texture are skipped, so the frame count and the duration cover only
        // what was loaded.
        if (kxTexture* frame = video->GetTexture(file))
        {
            // The shared list takes ownership, while the frames vector holds plain pointers to the
            // same textures for indexing.
            ownedFrames->emplace_back(frame);
            frames.push_back(frame);
        }
    }
    frameRate = 20.0f;
    // At 20 frames per second, 40 loaded frames last 2 seconds.
    duration = static_cast<float>(frames.size()) / 20.0f;
}

// The unused null argument keeps this from being a copy constructor, so the non-copyable base is
// built afresh. Time, current frame and the finished flag are not taken over: a clone plays from
// the start while sharing the pictures.
kxFolderAnimatedTexture::kxFolderAnimatedTexture(const kxFolderAnimatedTexture& other, std::nullptr_t)
{
    ownedFrames = other.ownedFrames;
    frames = other.frames;
    frameRate = other.frameRate;
    duration = other.duration;
    name = other.name;
}

void kxFolderAnimatedTexture::Advance(float seconds)
{
    time += seconds;
    const std::int32_t count = static_cast<std::int32_t>(frames.size());
    // Truncation holds each picture for a full frame period: 1.27 s at 20 per second gives 25.4,
    // so frame 25.
    std::int32_t frame = static_cast<std::int32_t>(time * frameRate);
    if (frame >= count)
    {
        // The last picture stays up once time runs out, but finished is set only when the index
        // passes the count. With 40 frames, index 40 shows frame 39 unfinished; index 41 sets the
        // flag.
        if (frame > count)
        {
            finished = true;
        }
        frame = count - 1;
    }
    currentFrame = frame;
}

kxTexture* kxFolderAnimatedTexture::Clone()
{
    return new kxFolderAnimatedTexture(*this, nullptr);
}

// ---- DF textures
// -------------------------------------------------------------------------------------------

kxDFTexture::kxDFTexture()
{
    debugColour =
        Colour{RandomFloat(0.0f, 1.0f), RandomFloat(0.0f, 1.0f), RandomFloat(0.0f, 1.0f), 128.0f / 255.0f};
}

kxDFTexture::~kxDFTexture()
{
    Release();
}

kxTexture* kxDFTexture::Init(const std::u16string& fullName, kxDFSource* dfSource, kxVideo* video,
                             bool dynamic)
{
    name = fullName;
    source = dfSource;
    // A DF texture of the same name that already has a texture is reused by cloning, so both show
    // the same resource and no second one is created or filled. The owner is set on the clone
    // separately because Clone does not carry it over.
    for (kxDFTexture* other : DFTextures)
    {
        if (other != this && other->name == name && other->texture)
        {
            format = other->format;
            texture = other->texture->Clone();
            texture->dfOwner = this;
            return texture;
        }
    }
    kxDFFrameInfo frame;
    if (source)
    {
        source->GetFrame(&frame);
    }
    // Source formats 0 and 2 are taken as three bytes per pixel, 1 and 3 as four; Upload relies on
    // this choice for its pitch.
    if (frame.format == 0 || frame.format == 2)
    {
        format = kxFormatR8G8B8;
    }
    else if (frame.format == 1 || frame.format == 3)
    {
        format = kxFormatA8R8G8B8;
    }
    else
    {
        LogMessage(gLog, "Unknown DF format %d", frame.format);
        // On this path no texture owns this object, so its lifetime stays with the caller.
        return nullptr;
    }
    kxTextureDesc desc;
    desc.format = format;
    desc.kind = kxTexture2D;
    desc.imageWidth = desc.width = frame.width;
    desc.imageHeight = desc.height = frame.height;
    desc.levels = 1;
    desc.dynamic = dynamic;
    texture = video->CreateTexture(desc);
    if (!texture)
    {
        return nullptr;
    }
    texture->dfOwner = this;
    Upload(frame);
    return texture;
}

void kxDFTexture::Upload(const kxDFFrameInfo& frame)
{
    const std::int32_t w = static_cast<std::int32_t>(texture->GetImageWidth());
    const std::int32_t h = static_cast<std::int32_t>(texture->GetImageHeight());
    // A frame smaller than the texture (the source changed size) would be read past its end.
    if (!frame.pixels || frame.width < w || frame.height < h || w <= 0 || h <= 0)
    {
        return;
    }
    // Rows are stepped by the frame's own width, not the texture's, so a wider frame is cropped to
    // its top-left part instead of skewed. A 640-pixel row is 1920 bytes in the three-byte format
    // and 2560 in the other.
    const std::int32_t pitch = frame.width * (format == kxFormatR8G8B8 ? 3 : 4);
    texture->UploadLevel(Rect{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)}, 0,
                         kxLockedLevel{const_cast<std::uint8_t*>(frame.pixels), pitch}, format);
}

void kxDFTexture::Refresh(bool hold)
{
    // Holding leaves the request pending, so a later call without hold still serves it.
    if (hold || !refreshWanted)
    {
        return;
    }
    kxDFFrameInfo frame;
    if (source)
    {
        source->GetFrame(&frame);
    }
    if (frame.newFrame && texture)
    {
        Upload(frame);
    }
    // Cleared even if the source had no new picture; the next Report must ask again.
    refreshWanted = false;
}

void kxDFTexture::Report(const kxDFReport& report, std::int32_t frame)
{
    frameStamp = frame;
    if (source)
    {
        source->ReportVisibility(0, &report);
    }
    refreshWanted = true;
}

void kxDFTexture::Release()
{
    // Leaving the list first keeps Init from cloning through an object that is going away.
    // Removing an absent entry changes nothing.
    DFTextures.erase(std::remove(DFTextures.begin(), DFTextures.end(), this), DFTextures.end());
    if (source && DFProvider)
    {
        DFProvider->Close(source);
    }
    // Nulling the source keeps a second call, such as the destructor's after an explicit Release,
    // from closing it twice.
    source = nullptr;
}
