#pragma once
// kxVideo: the video device every other part of the program draws through. The interface keeps what is
// the same for any device: the render-target and depth-stencil stacks, the cache of named textures (with
// the "DFS_"/"DFD_" route to the DF engine), frame statistics, the adapter's identity and display modes,
// and the camera and object bounds that tell DF sources how large they appear. D3D9Video is the one
// implementation; CreateVideo makes it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/maths/Maths.h"
#include "engine/render/formats/PixelFormat.h"
#include "platform/gfx/Types.h"

class kxCamera;
class kxDepthStencil;
class kxDFTexture;
class kxIndexBuffer;
class kxParameterSet;
class kxShader;
class kxTexture;
class kxVertexBuffer;
class kxVertexFormat;
class kxVideo;
class kxWindow;

struct kxVideoMode
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Vertex ranges and index ranges.
struct kxRange
{
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// Texture kinds.
enum kxTextureKind : std::int32_t
{
    kxTexture2D = 0,
    kxTextureCube = 1,
    kxTextureVolume = 2,
    kxTextureCubeFace = 3,
    kxTextureVolumeSlice = 4,
    kxTextureRenderSurface = 5,
};

// What CreateTexture and CreateRenderSurface are given.
struct kxTextureDesc
{
    std::int32_t format = kxFormatA8R8G8B8;
    std::int32_t kind = kxTexture2D;
    // The picture's size; the edge of a cube is the image width; a volume's width and height.
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    // The size allocated (the image sits in its top-left corner); for a volume `width` is its depth.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t levels = 1;
    // Lockable every frame (dynamic usage, default pool); for CreateRenderSurface: a lockable surface.
    bool dynamic = false;
    bool renderTarget = false;
    bool autoMips = false;
};

// Told by the video around a reset of the device.
class kxDeviceListener
{
public:
    virtual ~kxDeviceListener() = default;
    virtual void OnDeviceLost(kxVideo* video) = 0;
    virtual void OnDeviceReset(kxVideo* video) = 0;
};

namespace gfx
{
class Query;
}

// A user's occlusion query: attach it, bracket draws with BeginQuery/EndQuery, and PollQueries delivers
// OnResult(no pixel passed).
class kxOcclusionQuery
{
public:
    virtual ~kxOcclusionQuery() = default;
    virtual void OnResult(bool noPixelPassed) = 0;

    kxVideo* video = nullptr;
    gfx::Query* deviceQuery = nullptr;
    bool pending = false;
    // Decremented by each poll, never below 0; users set it.
    std::int32_t frameCountdown = 0;
};

// A dynamic vertex or index buffer with a write cursor (in elements). Writers lock n elements at the
// cursor with no-overwrite, or wrap to 0 with a discard lock when the buffer would fill; after writing they
// unlock, set the buffer's base to where they wrote (so the next draw starts there) and advance.
struct kxDynamicBuffer
{
    kxDynamicBuffer();
    ~kxDynamicBuffer();
    kxDynamicBuffer(const kxDynamicBuffer&) = delete;
    kxDynamicBuffer& operator=(const kxDynamicBuffer&) = delete;

    // Locks n elements by the wrap rule; null when the buffer cannot take them.
    void* Lock(std::int32_t n);
    // Unlocks, sets the base to the locked range and advances the cursor by n.
    void Unlock(std::int32_t n);

    std::unique_ptr<kxVertexBuffer> vertices;
    std::unique_ptr<kxIndexBuffer> indices;
    std::int32_t cursor = 0;
};

// One entry of the texture cache: the resolved path (empty for a missing file, the full name for a DF
// texture) and every texture object handed out for it; the first is the one the others are cloned from.
struct kxTextureCacheEntry
{
    std::u16string name;
    std::vector<kxTexture*> handles;
};

struct kxDisplayMode
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
};

// Device flags.
constexpr std::int32_t kVideoHardwareShaders = 1;
constexpr std::int32_t kVideoHardwareTransform = 2;
constexpr std::int32_t kVideoWireframe = 4;

// Statistics, cleared by BeginScene.
enum kxVideoStatistic : std::int32_t
{
    kxStatConstantsSent = 0,
    kxStatUnused = 1,
    kxStatConstantsSkipped = 2,
    kxStatDrawCalls = 3,
    kxStatPrimitives = 4,
    kxStatVertices = 5,
    kxStatTextureChanges = 6,
};

class kxVideo
{
public:
    kxVideo();
    // Frees the stacks and the cache; the textures are their users'.
    virtual ~kxVideo();
    kxVideo(const kxVideo&) = delete;
    kxVideo& operator=(const kxVideo&) = delete;

    // The first call creates the device, later calls reset it. The list's length asks for that many back
    // buffers and receives them as render surfaces.
    virtual bool Open(kxWindow* window, const kxVideoMode& mode, std::vector<kxTexture*>& backBuffers) = 0;
    virtual void AddDeviceListener(kxDeviceListener* listener) = 0;
    virtual void RemoveDeviceListener(kxDeviceListener* listener) = 0;
    virtual void SetGamma(float black, float clip) = 0;
    virtual kxTexture* CreateTexture(const kxTextureDesc& desc) = 0;
    virtual kxTexture* CreateRenderSurface(const kxTextureDesc& desc) = 0;
    virtual kxShader* CreateShader(const std::u16string& fileName) = 0;
    virtual kxVertexBuffer* CreateVertexBuffer(std::int32_t stride, std::int32_t count, bool dynamic,
                                               bool hardware) = 0;
    // 16-bit indices when vertexCount is at most 65536, else 32-bit.
    virtual kxIndexBuffer* CreateIndexBuffer(std::int32_t count, std::int32_t vertexCount, bool dynamic,
                                             bool hardware) = 0;
    // Elements without the end marker; a new handle to a shared format.
    virtual kxVertexFormat* GetVertexFormat(const std::vector<gfx::VertexElement>& elements) = 0;
    virtual kxDepthStencil* CreateDepthStencil(const kxVideoMode& size, std::int32_t format, bool discard,
                                               kxTexture* match) = 0;
    virtual bool SetRenderTarget(kxTexture* texture) = 0;
    virtual kxTexture* GetRenderTarget() = 0;
    virtual bool SetDepthStencil(kxDepthStencil* surface) = 0;
    virtual kxDepthStencil* GetDepthStencil() = 0;
    // rect: left, top, right, bottom.
    virtual void SetViewport(kxParameterSet* parameters, const Rect& rect, float minZ, float maxZ) = 0;
    virtual void Reserved17(std::int32_t) {}
    virtual void Reserved18(std::int32_t) {}
    // Null unbinds this stream and every higher one.
    virtual void SetVertexBuffer(std::int32_t stream, kxVertexBuffer* buffer) = 0;
    virtual void SetIndexBuffer(kxIndexBuffer* buffer) = 0;
    virtual void SetVertexFormat(kxVertexFormat* format) = 0;
    // Style key 0: the instance's current style.
    virtual void SetShader(kxShader* shader, std::int32_t passValue, std::int32_t styleKey) = 0;
    virtual void SetDetail(std::int32_t level) = 0;
    virtual void SetTextureDetail(std::int32_t level) = 0;
    virtual void BeginScene() = 0;
    // flags: 1 target, 2 depth, 4 stencil.
    virtual void Clear(std::int32_t flags, const Colour& colour, float z, std::int32_t stencil) = 0;
    virtual void EndScene() = 0;
    // Starts the device on what was drawn so far; drawing goes on at once.
    virtual void Flush() {}
    // The interface's part refreshes the DF textures; devices call it at the end of their own Present.
    virtual void Present();
    // The visible window contents, 32-bit pixels row by row; true when filled.
    virtual bool Screenshot(std::vector<std::uint32_t>& pixels) = 0;
    // Level 0 of a render-target texture or of a face of a render-target cube, as 0xAARRGGBB values; true
    // when filled.
    virtual bool ReadRenderTarget(kxTexture* texture, std::vector<std::uint32_t>& pixels) = 0;
    virtual void AttachQuery(kxOcclusionQuery* query) = 0;
    virtual void DetachQuery(kxOcclusionQuery* query) = 0;
    virtual void BeginQuery(kxOcclusionQuery* query) = 0;
    virtual void EndQuery(kxOcclusionQuery* query) = 0;
    virtual void PollQueries(bool flush) = 0;
    // Primitive types: 1 point list, 2 line list, 3 line strip, 4 triangle list, 5 strip, 6 fan.
    virtual void DrawIndexed(const kxRange& indices, const kxRange& vertices, std::int32_t type) = 0;
    virtual void Draw(const kxRange& vertices, std::int32_t type) = 0;
    virtual void DrawPoint(const Vec3& p, const Colour& colour) = 0;
    virtual void DrawLine(const Vec3& a, const Vec3& b, const Colour& colour) = 0;
    virtual void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Colour& colour) = 0;

    std::unique_ptr<kxDynamicBuffer> CreateDynamicVertexBuffer(std::int32_t stride, std::int32_t count,
                                                               bool hardware);
    std::unique_ptr<kxDynamicBuffer> CreateDynamicIndexBuffer(std::int32_t count, std::int32_t vertexCount,
                                                              bool hardware);
    bool PushRenderTarget(kxTexture* texture);
    kxTexture* PopRenderTarget();
    bool PushDepthStencil(kxDepthStencil* surface);
    kxDepthStencil* PopDepthStencil();
    // Always a drawable texture for a plain name: a missing or undecodable file gives a checkerboard.
    // Virtual so that kernel code (the console, menus) loads pictures without linking the renderer.
    virtual kxTexture* GetTexture(const std::u16string& name);
    // Drops a texture object from the cache (its destructor calls this); an entry left empty goes.
    virtual void ForgetTexture(kxTexture* texture);
    // `release` runs once as the device closes, newest first and before the device's own resources go.
    void AtClose(std::function<void()> release);

    std::vector<kxTexture*> renderTargets;
    std::vector<kxDepthStencil*> depthStencils;
    std::vector<kxTextureCacheEntry> textureCache;
    std::u16string adapterDriver;
    std::u16string adapterDescription;
    std::vector<kxDisplayMode> displayModes;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Rect viewport;
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    std::int32_t statistics[7] = {};
    // Set to have the device count the fragments it shades in each frame, from one present to the next,
    // where it can: `frameFragments` is the last counted frame's count (a frame or two late), -1 while
    // there is none.
    bool countFragments = false;
    std::int64_t frameFragments = -1;
    std::int32_t deviceFlags = 0;
    std::int32_t pixelShaderVersion = 0;
    std::int32_t vertexShaderVersion = 0;
    std::int32_t vendorId = 0;
    std::int32_t deviceId = 0;
    // Set by the world and car renderers before they draw; the camera projects them for DF sources.
    Box objectBounds;
    kxCamera* camera = nullptr;
    // The engine's frame number, for the frame stamps of DF reports (installed by the engine).
    std::function<std::int32_t()> frameNumber;
    // Fills a rectangle on the overlay in a colour with the alpha sprite shader, for "SHOWDF" (installed
    // by the owner of the overlay).
    std::function<void(const Rect&, const Colour&)> fillOverlayRect;

protected:
    // What AtClose was given; the device's destructor runs it first.
    void RunAtClose();

private:
    std::vector<std::function<void()>> atClose;
};

// The program's video device: the newest one made and not yet destroyed. Meshes load into it.
extern kxVideo* gVideo;

// For an object made with the current video device that a global keeps past any one owner (a model every
// projectile of a kind draws): the device deletes it as it closes and clears the global, so that a later
// device makes its own. Without a device the object stays with the global.
template <class T> void ReleaseWithVideo(T*& global)
{
    if (gVideo != nullptr && global != nullptr)
    {
        gVideo->AtClose([&global, made = global] {
            if (global == made)
            {
                delete global;
                global = nullptr;
            }
        });
    }
}

// The live DF textures, in creation order; Present refreshes them.
extern std::vector<kxDFTexture*> DFTextures;
// The debug switch of the console command "SHOWDF".
extern bool ShowDFTextures;

// What the video needs of the engine window: its native handle (an SDL_Window* made with
// SDL_WINDOW_OPENGL), whether it is full screen, its client position. Read from the kxWindow by default;
// tests that have no engine window put their own reader in.
struct kxWindowInfo
{
    void* handle = nullptr;
    bool fullScreen = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};
extern kxWindowInfo (*ReadWindowInfo)(kxWindow* window);

// Appends the texture-file decoder to the texture factory's decoders and makes the device.
std::unique_ptr<kxVideo> CreateVideo();
