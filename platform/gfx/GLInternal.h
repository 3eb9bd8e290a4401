#pragma once
// The OpenGL 4.5 backend. Pictures match the original device's rasterisation: clip control lower-left
// with depth 0..1, y negated and a half-pixel offset added after every vertex shader, so window
// coordinates equal the original screen coordinates; every target (the back buffer too) is an FBO whose
// memory row 0 is the top, and Present draws the back buffer flipped through the gamma ramp.
// State is applied lazily at draw time; FBOs, samplers, programs and VAOs are cached. The picture is
// presented scaled to the window with its aspect kept (bars around it), at most a few frames are queued
// ahead of the driver, and a shown window without a display presents at the display's rate.
//
// What the backend's files share; internal to platform/gfx. The files, by concern:
//   GLFormats.cpp    the original device's formats in GL terms
//   GLResources.cpp  surfaces, textures, buffers, vertex declarations, queries and the device's factories
//   GLShaders.cpp    shader wrapping and compiling, the program cache, the fixed-function programs
//   GLDevice.cpp     the device itself: lifetime, present, state, framebuffers, samplers, draws
//   GLSystem.cpp     the GL entry points, the system object and device creation
#include <SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GLFunctions.h"
#include "platform/gfx/StateBlock.h"

namespace gfx::glbackend
{

// Serials name surfaces and shaders in the device's framebuffer and program caches.
inline std::atomic<std::uint64_t> nextSerial{1};

struct GLFormat
{
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
};

// GLFormats.cpp
bool GetGLFormat(Format format, GLFormat& f);
std::uint32_t FullLevelCount(std::uint32_t w, std::uint32_t h, std::uint32_t d = 1);

// GLResources.cpp: a texture with immutable storage for `levels` levels; 0 when GL refuses it.
GLuint MakeTexture(GLenum target, Format format, std::uint32_t levels, std::uint32_t w, std::uint32_t h,
                   std::uint32_t d);

// A program input whose semantic has no fixed location: where the program reads it (Types.h).
struct AttributeRemap
{
    GLuint location = 0;
    std::uint8_t usage = 0;
    std::uint8_t usageIndex = 0;
    bool operator==(const AttributeRemap&) const = default;
};

class GLDevice;

// A rendering or sampling location: a level (and layer) of a texture.
struct GLSurfaceTarget
{
    GLuint texture = 0;
    GLint level = 0;
    GLint layer = -1;
    std::uint64_t serial = 0;
};

// Keeps a default-pool resource in the device's live count while it exists: a reset waits for them all to go.
class DefaultPoolCount
{
public:
    DefaultPoolCount(int& live, bool counts) : live(counts ? &live : nullptr)
    {
        if (this->live)
        {
            ++*this->live;
        }
    }
    ~DefaultPoolCount()
    {
        if (live)
        {
            --*live;
        }
    }
    DefaultPoolCount(const DefaultPoolCount&) = delete;
    DefaultPoolCount& operator=(const DefaultPoolCount&) = delete;

private:
    int* live;
};

class GLSurface final : public Surface
{
public:
    GLSurface(GLDevice* d, GLuint tex, GLint lvl, GLint lay, SurfaceDesc desc, bool owns, bool countsDefault);
    ~GLSurface() override;
    SurfaceDesc GetDesc() const override { return desc; }
    Result LockRect(LockedRect& locked, const Rect* rect, std::uint32_t flags) override;
    Result UnlockRect() override;
    GLSurfaceTarget Target() const { return {texture, level, layer, serial}; }
    // Called by the texture after an upload to level 0 with automatic mips.
    void SetAfterUpload(void (*hook)(void*), void* context)
    {
        afterUpload = hook;
        afterUploadContext = context;
    }

    GLDevice* device;
    GLuint texture;
    GLint level;
    GLint layer;
    SurfaceDesc desc;
    bool owns;
    DefaultPoolCount counted;
    std::uint64_t serial = nextSerial++;

private:
    std::vector<std::uint8_t> staging;
    Rect lockedRect;
    std::uint32_t lockFlags = 0;
    bool isLocked = false;
    void (*afterUpload)(void*) = nullptr;
    void* afterUploadContext = nullptr;
};

class GLDevice final : public Device
{
public:
    GLDevice(SDL_Window* w, SDL_GLContext c, const PresentParameters& p);
    ~GLDevice() override;
    bool Init();

    Result TestCooperativeLevel() override { return lost ? DeviceNotReset : Ok; }
    Result Reset(PresentParameters& parameters) override;
    Result Present() override;
    void SimulateDeviceLoss() override { lost = true; }
    Surface* GetBackBuffer(std::uint32_t index) override
    {
        return index < backBuffers.size() ? backBuffers[index].get() : nullptr;
    }
    Surface* GetDepthStencilSurface() override { return autoDepth.get(); }
    Result GetFrontBufferData(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                              std::uint32_t& height) override;
    Result GetRenderTargetData(Surface* surface, std::vector<std::uint8_t>& bytes,
                               std::int32_t& pitch) override;
    void SetGammaRamp(const GammaRamp& ramp) override;
    void GetGammaRamp(GammaRamp& ramp) const override { ramp = gamma; }
    void EvictManagedResources() override {}
    const Caps& GetDeviceCaps() const override { return caps; }
    Result ValidateDevice(std::uint32_t& passes) override;

    Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                         Format format, Pool pool, std::unique_ptr<Texture>& texture) override;
    Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                             Pool pool, std::unique_ptr<CubeTexture>& texture) override;
    Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                               std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                               std::unique_ptr<VolumeTexture>& texture) override;
    Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, bool lockable,
                              std::unique_ptr<Surface>& surface) override;
    Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format, bool discard,
                                     std::unique_ptr<Surface>& surface) override;
    Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                              std::unique_ptr<VertexBuffer>& buffer) override;
    Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format format, Pool pool,
                             std::unique_ptr<IndexBuffer>& buffer) override;
    Result CreateVertexDeclaration(const std::vector<VertexElement>& elements,
                                   std::unique_ptr<VertexDeclaration>& declaration) override;
    Result CreateVertexShader(const std::string& glsl, std::unique_ptr<VertexShader>& shader,
                              std::string* log) override;
    Result CreatePixelShader(const std::string& glsl, std::unique_ptr<PixelShader>& shader,
                             std::string* log) override;
    Result CreateQuery(std::unique_ptr<Query>& query) override;
    Result CreateFragmentQuery(std::unique_ptr<Query>& query) override;

    void SetRenderState(std::uint32_t state, std::uint32_t value) override;
    std::uint32_t GetRenderState(std::uint32_t state) const override { return states.GetRenderState(state); }
    void SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value) override;
    std::uint32_t GetSamplerState(std::uint32_t sampler, std::uint32_t state) const override
    {
        return states.GetSamplerState(sampler, state);
    }
    void SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value) override
    {
        states.SetTextureStageState(stage, state, value);
    }
    std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t state) const override
    {
        return states.GetTextureStageState(stage, state);
    }
    void SetTexture(std::uint32_t sampler, BaseTexture* texture) override;
    BaseTexture* GetTexture(std::uint32_t sampler) const override
    {
        const int i = SamplerIndex(sampler);
        return i >= 0 ? textures[i] : nullptr;
    }
    void SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                         std::uint32_t stride) override;
    void SetIndices(IndexBuffer* buffer) override
    {
        indices = buffer;
        streamsDirty = true;
    }
    void SetVertexDeclaration(VertexDeclaration* declaration) override
    {
        if (declaration != currentDeclaration)
        {
            currentDeclaration = declaration;
            streamsDirty = true;
        }
    }
    void SetVertexShader(VertexShader* shader) override
    {
        vertexShader = shader;
        programDirty = true;
    }
    void SetPixelShader(PixelShader* shader) override
    {
        pixelShader = shader;
        programDirty = true;
    }
    void SetVertexShaderConstantF(std::uint32_t first, const float* data, std::uint32_t count) override
    {
        SetConstants(vertexConstants, vertexDirty, 0, kVertexConstantRegisters, first, data, count);
    }
    void SetPixelShaderConstantF(std::uint32_t first, const float* data, std::uint32_t count) override
    {
        SetConstants(pixelConstants, pixelDirty, 0, kPixelConstantRegisters, first, data, count);
    }
    void SetVertexShaderConstantI(std::uint32_t first, const std::int32_t* data, std::uint32_t count) override
    {
        SetConstants(vertexConstants, vertexDirty, IntegerRegisterSlot(false, 0), kIntegerConstantRegisters, first,
                     data, count);
    }
    void SetPixelShaderConstantI(std::uint32_t first, const std::int32_t* data, std::uint32_t count) override
    {
        SetConstants(pixelConstants, pixelDirty, IntegerRegisterSlot(true, 0), kIntegerConstantRegisters, first,
                     data, count);
    }
    void SetVertexShaderConstantB(std::uint32_t first, const std::int32_t* data, std::uint32_t count) override
    {
        SetBools(vertexConstants, vertexDirty, BoolRegisterSlot(false, 0), first, data, count);
    }
    void SetPixelShaderConstantB(std::uint32_t first, const std::int32_t* data, std::uint32_t count) override
    {
        SetBools(pixelConstants, pixelDirty, BoolRegisterSlot(true, 0), first, data, count);
    }
    void SetTransform(std::uint32_t state, const Matrix& matrix) override
    {
        states.SetTransform(state, matrix);
    }
    const Matrix& GetTransform(std::uint32_t state) const override { return states.GetTransform(state); }
    void SetMaterial(const Material& material) override { states.material = material; }
    const Material& GetMaterial() const override { return states.material; }
    void SetLight(std::uint32_t index, const Light& light) override { states.SetLight(index, light); }
    void LightEnable(std::uint32_t index, bool enable) override { states.LightEnable(index, enable); }
    bool GetLight(std::uint32_t index, Light& light, bool& enabled) const override
    {
        return states.GetLight(index, light, enabled);
    }
    void SetClipPlane(std::uint32_t index, const float plane[4]) override
    {
        if (states.SetClipPlane(index, plane))
        {
            deviceStateDirty = true;
        }
    }
    void SetViewport(const Viewport& v) override
    {
        viewport = v;
        viewportDirty = true;
        deviceStateDirty = true;
    }
    const Viewport& GetViewport() const override { return viewport; }
    void SetScissorRect(const Rect& rect) override
    {
        scissor = rect;
        rasterDirty = true;
    }
    Result SetRenderTarget(std::uint32_t index, Surface* surface) override;
    Surface* GetRenderTarget(std::uint32_t index) const override
    {
        return index == 0 ? renderTarget : nullptr;
    }
    void SetDepthStencilSurface(Surface* surface) override
    {
        depthSurface = static_cast<GLSurface*>(surface);
        framebufferDirty = true;
    }
    Result Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override;
    Result BeginScene() override { return Ok; }
    Result EndScene() override { return Ok; }
    void Flush() override { gl::Flush(); }
    Result DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitives) override;
    Result DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                std::uint32_t vertices, std::uint32_t startIndex,
                                std::uint32_t primitives) override;
    Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitives, const void* vertices,
                           std::uint32_t stride) override;

    // Bookkeeping called by resources.
    void ForgetSurface(std::uint64_t serial);
    void ForgetTexture(BaseTexture* texture);
    void ForgetShader(std::uint64_t serial, bool vertex);
    void ForgetDeclaration(VertexDeclaration* declaration);
    void ForgetBuffer(const void* buffer);
    int liveDefault = 0;

private:
    struct SamplerKey
    {
        std::array<std::uint32_t, 8> values{};
        bool operator<(const SamplerKey& o) const { return values < o.values; }
    };
    struct Stream
    {
        VertexBuffer* buffer = nullptr;
        std::uint32_t offset = 0, stride = 0;
    };

    bool CreateOwnSurfaces();
    void DestroyOwnSurfaces();
    // Draws the back buffer through the gamma ramp into `fit` of the window's framebuffer.
    void DrawPicture(int drawableHeight, int x, int y, int width, int height, bool scaled);
    // Waits until no more than `most` presented frames are unfinished.
    void WaitForFrames(std::size_t most);
    void PaceWithoutDisplay();
    // Registers `first` to `first + count` of a set whose 16-byte slots start at `base` in the stage's file.
    void SetConstants(std::vector<float>& file, std::pair<std::uint32_t, std::uint32_t>& dirty, std::uint32_t base,
                      std::uint32_t registers, std::uint32_t first, const void* data, std::uint32_t count);
    void SetBools(std::vector<float>& file, std::pair<std::uint32_t, std::uint32_t>& dirty, std::uint32_t base,
                  std::uint32_t first, const std::int32_t* data, std::uint32_t count);
    bool ApplyFramebuffer();
    void ApplyRaster();
    bool PrepareDraw();
    GLuint SamplerFor(int unit);
    GLuint ProgramFor(VertexShader* vs, PixelShader* ps);
    // Stands the generated fixed-function programs in for the stages without a shader and uploads their
    // values; false when a program cannot be made.
    bool PrepareFixedFunction(VertexShader*& vs, PixelShader*& ps);
    FixedPixelKey CurrentFixedPixelKey() const;
    GLuint CompileStage(GLenum stage, const std::string& source, std::string* log);

    SDL_Window* window;
    SDL_GLContext context;
    PresentParameters parameters;
    Caps caps;
    StateBlock states;
    GammaRamp gamma{};
    bool lost = false;

    std::vector<std::unique_ptr<GLSurface>> backBuffers;
    std::unique_ptr<GLSurface> autoDepth;
    GLuint frontTexture = 0;
    std::uint32_t frontWidth = 0, frontHeight = 0;
    GLSurface* renderTarget = nullptr;
    GLSurface* depthSurface = nullptr;
    Viewport viewport;
    Rect scissor;

    std::array<BaseTexture*, kSamplerCount> textures{};
    std::array<bool, kSamplerCount> textureDirty{};
    std::array<bool, kSamplerCount> samplerDirty{};
    std::array<GLuint, kSamplerCount> boundSamplers{};
    std::map<SamplerKey, GLuint> samplerCache;
    std::array<Stream, 16> streams{};
    IndexBuffer* indices = nullptr;
    VertexDeclaration* currentDeclaration = nullptr;
    VertexShader* vertexShader = nullptr;
    PixelShader* pixelShader = nullptr;
    std::map<std::pair<std::uint64_t, std::uint64_t>, GLuint> programs;
    // The inputs of each linked program that have no fixed location.
    std::map<GLuint, std::vector<AttributeRemap>> programRemaps;
    std::map<std::pair<std::uint64_t, std::uint64_t>, GLuint> framebuffers;

    std::vector<float> vertexConstants, pixelConstants;
    std::pair<std::uint32_t, std::uint32_t> vertexDirty{0, 0}, pixelDirty{0, 0};
    GLuint constantBuffers[4] = {0, 0, 0, 0};
    std::map<FixedVertexKey, std::unique_ptr<VertexShader>> fixedVertexShaders;
    std::map<FixedPixelKey, std::unique_ptr<PixelShader>> fixedPixelShaders;
    VertexShader* usedVertexShader = nullptr;
    PixelShader* usedPixelShader = nullptr;
    FixedFunctionBlock fixedBlock{};
    bool fixedBlockUploaded = false;
    GLuint streamBuffer = 0;
    GLuint emptyVao = 0;
    GLuint presentProgram = 0, presentVao = 0, gammaBuffer = 0, presentSampler = 0, scaledSampler = 0;
    // One fence per presented frame the driver may still be working on, oldest first.
    std::deque<GLsync> framesInFlight;
    std::chrono::steady_clock::time_point nextPresent{};

    bool framebufferDirty = true, viewportDirty = true, rasterDirty = true, programDirty = true;
    bool streamsDirty = true, deviceStateDirty = true;
    GLuint boundFramebuffer = 0;
    GLuint boundProgram = 0;
    GLuint boundVao = 0;
};

// ---- Resources the device reads when it draws (GLResources.cpp; GLShader here, being a template)
// ---------------------------------------------------------------------------------------------

// Interface for looking up the GL name of any texture kind when binding.
class GLTextureName
{
public:
    virtual ~GLTextureName() = default;
    virtual GLuint Name() const = 0;
};

// The GL name of any texture kind; 0 for none.
GLuint NameOf(BaseTexture* texture);

// Vertex and index buffers share their storage logic.
class GLBufferStore
{
public:
    GLBufferStore(GLDevice* d, std::uint32_t bytes, std::uint32_t u, Pool p);
    ~GLBufferStore();
    Result Lock(std::uint32_t offset, std::uint32_t bytes, void** data, std::uint32_t flags);
    Result Unlock();

    GLDevice* device;
    GLuint id = 0;
    std::uint32_t size;
    std::uint32_t usage;
    Pool pool;
    bool mapped = false;
    DefaultPoolCount counted;
};

class GLVertexBuffer final : public VertexBuffer
{
public:
    GLVertexBuffer(GLDevice* d, std::uint32_t bytes, std::uint32_t usage, Pool pool)
        : store(d, bytes, usage, pool)
    {
    }
    ~GLVertexBuffer() override { store.device->ForgetBuffer(this); }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override
    {
        return store.Lock(offset, size, data, flags);
    }
    Result Unlock() override { return store.Unlock(); }
    std::uint32_t GetSize() const override { return store.size; }
    std::uint32_t GetUsage() const override { return store.usage; }
    Pool GetPool() const override { return store.pool; }
    GLBufferStore store;
};

class GLIndexBuffer final : public IndexBuffer
{
public:
    GLIndexBuffer(GLDevice* d, std::uint32_t bytes, std::uint32_t usage, Format f, Pool pool)
        : store(d, bytes, usage, pool), format(f)
    {
    }
    ~GLIndexBuffer() override { store.device->ForgetBuffer(this); }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override
    {
        return store.Lock(offset, size, data, flags);
    }
    Result Unlock() override { return store.Unlock(); }
    std::uint32_t GetSize() const override { return store.size; }
    Format GetFormat() const override { return format; }
    std::uint32_t GetUsage() const override { return store.usage; }
    Pool GetPool() const override { return store.pool; }
    GLBufferStore store;
    Format format;
};

class GLDeclaration final : public VertexDeclaration
{
public:
    GLDeclaration(GLDevice* d, std::vector<VertexElement> e);
    ~GLDeclaration() override;
    const std::vector<VertexElement>& GetElements() const override { return elements; }
    // Binds the elements the program reads at locations of its own there, and gives the locations the
    // previous program took back to their own elements.
    void Match(const std::vector<AttributeRemap>& remaps);

    GLDevice* device;
    std::vector<VertexElement> elements;
    GLuint vao = 0;
    std::uint32_t usedStreams = 0;
    std::vector<AttributeRemap> applied;
};

// A compiled stage; programs are linked per vertex and pixel pair and forgotten with either stage.
template <class Stage, bool Vertex> class GLShader final : public Stage
{
public:
    GLShader(GLDevice* d, GLuint s) : device(d), shader(s) {}
    ~GLShader() override
    {
        device->ForgetShader(serial, Vertex);
        gl::DeleteShader(shader);
    }
    GLDevice* device;
    GLuint shader;
    std::uint64_t serial = nextSerial++;
};

using GLVertexShader = GLShader<VertexShader, true>;
using GLPixelShader = GLShader<PixelShader, false>;

} // namespace gfx::glbackend
