// The OpenGL 4.5 backend. Pictures match the original device's rasterisation: clip control lower-left
// with depth 0..1, y negated and a half-pixel offset added after every vertex shader, so window
// coordinates equal the original screen coordinates; every target (the back buffer too) is an FBO whose
// memory row 0 is the top, and Present draws the back buffer flipped through the gamma ramp.
// State is applied lazily at draw time; FBOs, samplers, programs and VAOs are cached.
#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "platform/gfx/Device.h"
#include "platform/gfx/FixedFunction.h"
#include "platform/gfx/GLFunctions.h"
#include "platform/gfx/StateBlock.h"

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

namespace
{

constexpr GLenum kCompressedDxt1 = 0x83F1;
constexpr GLenum kCompressedDxt3 = 0x83F2;
constexpr GLenum kCompressedDxt5 = 0x83F3;

std::atomic<std::uint64_t> nextSerial{1};

struct GLFormat
{
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
};

bool GetGLFormat(Format format, GLFormat& f)
{
    f = GLFormat{};
    switch (format)
    {
    case FormatA8R8G8B8:
        f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        return true;
    case FormatX8R8G8B8:
        f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        return true;
    case FormatR8G8B8:
        f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        return true;
    case FormatR5G6B5:
        f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case FormatX1R5G5B5:
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        return true;
    case FormatA1R5G5B5:
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case FormatA4R4G4B4:
        f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case FormatA8:
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}};
        return true;
    case FormatL8:
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    case FormatL16:
        f = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, {GL_RED, GL_RED, GL_RED, GL_ONE}};
        return true;
    case FormatR16F:
        f = {GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        return true;
    case FormatR32F:
        f = {GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        return true;
    case FormatA16B16G16R16F:
        f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        return true;
    case FormatA32B32G32R32F:
        f = {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        return true;
    case FormatDXT1:
        f = {kCompressedDxt1, 0, 0};
        f.compressed = true;
        return true;
    case FormatDXT3:
        f = {kCompressedDxt3, 0, 0};
        f.compressed = true;
        return true;
    case FormatDXT5:
        f = {kCompressedDxt5, 0, 0};
        f.compressed = true;
        return true;
    case FormatD16:
        f = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        return true;
    case FormatD24S8:
        f = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        return true;
    case FormatD32:
        f = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        return true;
    default:
        return false;
    }
}

std::uint32_t FullLevelCount(std::uint32_t w, std::uint32_t h, std::uint32_t d = 1)
{
    std::uint32_t n = 1;
    while ((w >> n) || (h >> n) || (d >> n))
    {
        ++n;
    }
    return n;
}

GLenum CompareFunc(std::uint32_t c)
{
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c < 9 ? table[c] : GL_ALWAYS;
}

GLenum BlendFactor(std::uint32_t b)
{
    switch (b)
    {
    case BlendZero:
        return GL_ZERO;
    case BlendOne:
        return GL_ONE;
    case BlendSrcColor:
        return GL_SRC_COLOR;
    case BlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendSrcAlpha:
        return GL_SRC_ALPHA;
    case BlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestAlpha:
        return GL_DST_ALPHA;
    case BlendInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case BlendDestColor:
        return GL_DST_COLOR;
    case BlendInvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendSrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    case BlendBlendFactor:
        return GL_CONSTANT_COLOR;
    case BlendInvBlendFactor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum BlendEquation(std::uint32_t op)
{
    switch (op)
    {
    case BlendOpSubtract:
        return GL_FUNC_SUBTRACT;
    case BlendOpRevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOpMin:
        return GL_MIN;
    case BlendOpMax:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum StencilOperation(std::uint32_t op)
{
    switch (op)
    {
    case StencilZero:
        return GL_ZERO;
    case StencilReplace:
        return GL_REPLACE;
    case StencilIncrSat:
        return GL_INCR;
    case StencilDecrSat:
        return GL_DECR;
    case StencilInvert:
        return GL_INVERT;
    case StencilIncr:
        return GL_INCR_WRAP;
    case StencilDecr:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum AddressMode(std::uint32_t a)
{
    switch (a)
    {
    case AddressMirror:
        return GL_MIRRORED_REPEAT;
    case AddressClamp:
        return GL_CLAMP_TO_EDGE;
    case AddressBorder:
        return GL_CLAMP_TO_BORDER;
    case AddressMirrorOnce:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

GLenum PrimitiveMode(std::uint32_t type)
{
    switch (type)
    {
    case PointList:
        return GL_POINTS;
    case LineList:
        return GL_LINES;
    case LineStrip:
        return GL_LINE_STRIP;
    case TriangleList:
        return GL_TRIANGLES;
    case TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_NONE;
    }
}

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
        SetConstants(vertexConstants, vertexDirty, kVertexConstantRegisters, first, data, count);
    }
    void SetPixelShaderConstantF(std::uint32_t first, const float* data, std::uint32_t count) override
    {
        SetConstants(pixelConstants, pixelDirty, kPixelConstantRegisters, first, data, count);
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
    void SetConstants(std::vector<float>& file, std::pair<std::uint32_t, std::uint32_t>& dirty,
                      std::uint32_t registers, std::uint32_t first, const float* data, std::uint32_t count);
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
    GLuint presentProgram = 0, presentVao = 0, gammaTexture = 0, presentSampler = 0;

    bool framebufferDirty = true, viewportDirty = true, rasterDirty = true, programDirty = true;
    bool streamsDirty = true, deviceStateDirty = true;
    GLuint boundFramebuffer = 0;
    GLuint boundProgram = 0;
    GLuint boundVao = 0;
};

// ---- Resources
// ---------------------------------------------------------------------------------------------

GLSurface::GLSurface(GLDevice* d, GLuint tex, GLint lvl, GLint lay, SurfaceDesc sd, bool own, bool counts)
    : device(d), texture(tex), level(lvl), layer(lay), desc(sd), owns(own), counted(d->liveDefault, counts)
{
}

GLSurface::~GLSurface()
{
    device->ForgetSurface(serial);
    if (owns)
    {
        gl::DeleteTextures(1, &texture);
    }
}

Result GLSurface::LockRect(LockedRect& locked, const Rect* rect, std::uint32_t flags)
{
    if (isLocked)
    {
        return InvalidCall;
    }
    Rect r{0, 0, static_cast<std::int32_t>(desc.width), static_cast<std::int32_t>(desc.height)};
    if (rect)
    {
        r = *rect;
        if (r.left < 0 || r.top < 0 || r.right > static_cast<std::int32_t>(desc.width) ||
            r.bottom > static_cast<std::int32_t>(desc.height) || r.left >= r.right || r.top >= r.bottom)
        {
            return InvalidCall;
        }
    }
    GLFormat f;
    if (!GetGLFormat(desc.format, f) || IsDepthFormat(desc.format))
    {
        return InvalidCall;
    }
    const bool compressed = IsCompressed(desc.format);
    if (compressed && ((r.left | r.top) & 3))
    {
        return InvalidCall;
    }
    const std::uint32_t w = static_cast<std::uint32_t>(r.right - r.left);
    const std::uint32_t h = static_cast<std::uint32_t>(r.bottom - r.top);
    const std::uint32_t pitch = RowPitch(desc.format, w);
    staging.assign(static_cast<std::size_t>(pitch) * RowCount(desc.format, h), 0);
    if (!(flags & LockDiscard))
    {
        // Keep what the level holds, as a lock of the original device does.
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        const GLint z = layer < 0 ? 0 : layer;
        if (compressed)
        {
            // Compressed reads must cover whole blocks; the staging rows are whole blocks.
            const GLsizei bw =
                static_cast<GLsizei>(std::min<std::uint32_t>((w + 3) & ~3u, desc.width - r.left));
            const GLsizei bh =
                static_cast<GLsizei>(std::min<std::uint32_t>((h + 3) & ~3u, desc.height - r.top));
            gl::GetCompressedTextureSubImage(texture, level, r.left, r.top, z, bw, bh, 1,
                                             static_cast<GLsizei>(staging.size()), staging.data());
        }
        else
        {
            gl::GetTextureSubImage(texture, level, r.left, r.top, z, static_cast<GLsizei>(w),
                                   static_cast<GLsizei>(h), 1, f.format, f.type,
                                   static_cast<GLsizei>(staging.size()), staging.data());
        }
    }
    lockedRect = r;
    lockFlags = flags;
    isLocked = true;
    locked.bits = staging.data();
    locked.pitch = static_cast<std::int32_t>(pitch);
    return Ok;
}

Result GLSurface::UnlockRect()
{
    if (!isLocked)
    {
        return InvalidCall;
    }
    isLocked = false;
    if (lockFlags & LockReadOnly)
    {
        return Ok;
    }
    GLFormat f;
    GetGLFormat(desc.format, f);
    const GLsizei w = lockedRect.right - lockedRect.left, h = lockedRect.bottom - lockedRect.top;
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (f.compressed)
    {
        if (layer < 0)
        {
            gl::CompressedTextureSubImage2D(texture, level, lockedRect.left, lockedRect.top, w, h, f.internal,
                                            static_cast<GLsizei>(staging.size()), staging.data());
        }
        else
        {
            gl::CompressedTextureSubImage3D(texture, level, lockedRect.left, lockedRect.top, layer, w, h, 1,
                                            f.internal, static_cast<GLsizei>(staging.size()), staging.data());
        }
    }
    else if (layer < 0)
    {
        gl::TextureSubImage2D(texture, level, lockedRect.left, lockedRect.top, w, h, f.format, f.type,
                              staging.data());
    }
    else
    {
        gl::TextureSubImage3D(texture, level, lockedRect.left, lockedRect.top, layer, w, h, 1, f.format,
                              f.type, staging.data());
    }
    if (afterUpload)
    {
        afterUpload(afterUploadContext);
    }
    std::vector<std::uint8_t>().swap(staging);
    return Ok;
}

GLuint MakeTexture(GLenum target, Format format, std::uint32_t levels, std::uint32_t w, std::uint32_t h,
                   std::uint32_t d)
{
    GLFormat f;
    if (!GetGLFormat(format, f))
    {
        return 0;
    }
    while (gl::GetError() != GL_NO_ERROR)
    {
    }
    GLuint id = 0;
    gl::CreateTextures(target, 1, &id);
    if (target == GL_TEXTURE_3D)
    {
        gl::TextureStorage3D(id, static_cast<GLsizei>(levels), f.internal, w, h, d);
    }
    else if (target == GL_TEXTURE_CUBE_MAP)
    {
        gl::TextureStorage2D(id, static_cast<GLsizei>(levels), f.internal, w, w);
    }
    else
    {
        gl::TextureStorage2D(id, static_cast<GLsizei>(levels), f.internal, w, h);
    }
    if (f.swizzle[0] != GL_RED || f.swizzle[1] != GL_GREEN || f.swizzle[2] != GL_BLUE ||
        f.swizzle[3] != GL_ALPHA)
    {
        gl::TextureParameteriv(id, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    }
    if (gl::GetError() != GL_NO_ERROR)
    {
        gl::DeleteTextures(1, &id);
        return 0;
    }
    return id;
}

// Interface for looking up the GL name of any texture kind when binding.
class GLTextureName
{
public:
    virtual ~GLTextureName() = default;
    virtual GLuint Name() const = 0;
};

class GLTexture2D final : public Texture, public GLTextureName
{
public:
    GLTexture2D(GLDevice* d, GLuint tex, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                std::uint32_t usage, Format f, Pool p)
        : device(d), id(tex), format(f), pool(p), usage(usage), counted(d->liveDefault, p == PoolDefault)
    {
        for (std::uint32_t i = 0; i < levels; ++i)
        {
            surfaces.push_back(std::make_unique<GLSurface>(
                d, tex, static_cast<GLint>(i), -1,
                SurfaceDesc{f, ResourceSurface, usage, p, std::max(w >> i, 1u), std::max(h >> i, 1u)}, false,
                false));
        }
        if (usage & UsageAutoGenMipmap)
        {
            surfaces[0]->SetAfterUpload(
                [](void* t) { gl::GenerateTextureMipmap(static_cast<GLTexture2D*>(t)->id); }, this);
        }
    }
    ~GLTexture2D() override
    {
        device->ForgetTexture(this);
        surfaces.clear();
        gl::DeleteTextures(1, &id);
    }
    GLuint Name() const override { return id; }
    std::uint32_t GetLevelCount() const override
    {
        return (usage & UsageAutoGenMipmap) ? 1 : static_cast<std::uint32_t>(surfaces.size());
    }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    SurfaceDesc GetLevelDesc(std::uint32_t level) const override
    {
        return level < surfaces.size() ? surfaces[level]->desc : SurfaceDesc{};
    }
    Surface* GetSurfaceLevel(std::uint32_t level) override
    {
        return level < surfaces.size() ? surfaces[level].get() : nullptr;
    }

private:
    GLDevice* device;
    GLuint id;
    Format format;
    Pool pool;
    std::uint32_t usage;
    std::vector<std::unique_ptr<GLSurface>> surfaces;
    DefaultPoolCount counted;
};

class GLCubeTexture final : public CubeTexture, public GLTextureName
{
public:
    GLCubeTexture(GLDevice* d, GLuint tex, std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                  Format f, Pool p)
        : device(d), id(tex), format(f), pool(p), levelCount(levels),
          counted(d->liveDefault, p == PoolDefault)
    {
        for (std::uint32_t face = 0; face < 6; ++face)
        {
            for (std::uint32_t i = 0; i < levels; ++i)
            {
                const std::uint32_t e = std::max(edge >> i, 1u);
                surfaces.push_back(std::make_unique<GLSurface>(
                    d, tex, static_cast<GLint>(i), static_cast<GLint>(face),
                    SurfaceDesc{f, ResourceSurface, usage, p, e, e}, false, false));
            }
        }
    }
    ~GLCubeTexture() override
    {
        device->ForgetTexture(this);
        surfaces.clear();
        gl::DeleteTextures(1, &id);
    }
    GLuint Name() const override { return id; }
    std::uint32_t GetLevelCount() const override { return levelCount; }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    SurfaceDesc GetLevelDesc(std::uint32_t level) const override
    {
        return level < levelCount ? surfaces[level]->desc : SurfaceDesc{};
    }
    Surface* GetCubeMapSurface(std::uint32_t face, std::uint32_t level) override
    {
        return face < 6 && level < levelCount ? surfaces[face * levelCount + level].get() : nullptr;
    }

private:
    GLDevice* device;
    GLuint id;
    Format format;
    Pool pool;
    std::uint32_t levelCount;
    std::vector<std::unique_ptr<GLSurface>> surfaces;
    DefaultPoolCount counted;
};

class GLVolumeTexture final : public VolumeTexture, public GLTextureName
{
public:
    GLVolumeTexture(GLDevice* d, GLuint tex, std::uint32_t w, std::uint32_t h, std::uint32_t dp,
                    std::uint32_t levels, Format f, Pool p)
        : device(d), id(tex), format(f), pool(p), width(w), height(h), depth(dp), levelCount(levels),
          counted(d->liveDefault, p == PoolDefault)
    {
    }
    ~GLVolumeTexture() override
    {
        device->ForgetTexture(this);
        gl::DeleteTextures(1, &id);
    }
    GLuint Name() const override { return id; }
    std::uint32_t GetLevelCount() const override { return levelCount; }
    Format GetFormat() const override { return format; }
    Pool GetPool() const override { return pool; }
    std::uint32_t GetDepth() const override { return depth; }
    Result LockBox(std::uint32_t level, LockedRect& locked, std::int32_t& slicePitch) override
    {
        if (level >= levelCount || lockedLevel >= 0 || IsCompressed(format))
        {
            return InvalidCall;
        }
        const std::uint32_t lw = std::max(width >> level, 1u), lh = std::max(height >> level, 1u);
        const std::uint32_t ld = std::max(depth >> level, 1u);
        locked.pitch = static_cast<std::int32_t>(RowPitch(format, lw));
        slicePitch = locked.pitch * static_cast<std::int32_t>(lh);
        staging.assign(static_cast<std::size_t>(slicePitch) * ld, 0);
        locked.bits = staging.data();
        lockedLevel = static_cast<int>(level);
        return Ok;
    }
    Result UnlockBox(std::uint32_t level) override
    {
        if (lockedLevel != static_cast<int>(level))
        {
            return InvalidCall;
        }
        GLFormat f;
        GetGLFormat(format, f);
        gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl::TextureSubImage3D(
            id, static_cast<GLint>(level), 0, 0, 0, static_cast<GLsizei>(std::max(width >> level, 1u)),
            static_cast<GLsizei>(std::max(height >> level, 1u)),
            static_cast<GLsizei>(std::max(depth >> level, 1u)), f.format, f.type, staging.data());
        lockedLevel = -1;
        std::vector<std::uint8_t>().swap(staging);
        return Ok;
    }

private:
    GLDevice* device;
    GLuint id;
    Format format;
    Pool pool;
    std::uint32_t width, height, depth, levelCount;
    std::vector<std::uint8_t> staging;
    int lockedLevel = -1;
    DefaultPoolCount counted;
};

// Vertex and index buffers share their storage logic.
class GLBufferStore
{
public:
    GLBufferStore(GLDevice* d, std::uint32_t bytes, std::uint32_t u, Pool p)
        : device(d), size(bytes), usage(u), pool(p), counted(d->liveDefault, p == PoolDefault)
    {
        gl::CreateBuffers(1, &id);
        gl::NamedBufferData(id, bytes, nullptr, (u & UsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }
    ~GLBufferStore()
    {
        if (mapped)
        {
            gl::UnmapNamedBuffer(id);
        }
        gl::DeleteBuffers(1, &id);
    }
    Result Lock(std::uint32_t offset, std::uint32_t bytes, void** data, std::uint32_t flags)
    {
        *data = nullptr;
        if (mapped || offset > size)
        {
            return InvalidCall;
        }
        if (bytes == 0)
        {
            bytes = size - offset;
        }
        if (bytes == 0 || offset + bytes > size)
        {
            return InvalidCall;
        }
        GLbitfield access = GL_MAP_WRITE_BIT;
        if (flags & LockDiscard)
        {
            // Orphaning: the draws still reading the old storage keep it.
            access |= GL_MAP_INVALIDATE_BUFFER_BIT;
        }
        else if (flags & LockNoOverwrite)
        {
            access |= GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else
        {
            // Plain locks may read back, as moving a buffer to software processing does.
            access |= GL_MAP_READ_BIT;
        }
        *data = gl::MapNamedBufferRange(id, offset, bytes, access);
        mapped = *data != nullptr;
        return mapped ? Ok : InvalidCall;
    }
    Result Unlock()
    {
        if (!mapped)
        {
            return InvalidCall;
        }
        mapped = false;
        gl::UnmapNamedBuffer(id);
        return Ok;
    }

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
    GLDeclaration(GLDevice* d, std::vector<VertexElement> e) : device(d), elements(std::move(e))
    {
        gl::CreateVertexArrays(1, &vao);
        for (const VertexElement& element : elements)
        {
            if (element.stream == 0xFF)
            {
                break;
            }
            const int location = AttributeLocation(element.usage, element.usageIndex);
            if (location < 0 || element.stream >= 16)
            {
                continue;
            }
            const GLuint loc = static_cast<GLuint>(location);
            GLint size = 4;
            GLenum type = GL_FLOAT;
            GLboolean normalized = GL_FALSE;
            switch (element.type)
            {
            case DeclFloat1:
                size = 1;
                break;
            case DeclFloat2:
                size = 2;
                break;
            case DeclFloat3:
                size = 3;
                break;
            case DeclFloat4:
                size = 4;
                break;
            case DeclColor:
                size = GL_BGRA;
                type = GL_UNSIGNED_BYTE;
                normalized = GL_TRUE;
                break;
            case DeclUByte4:
                type = GL_UNSIGNED_BYTE;
                break;
            case DeclShort2:
                size = 2;
                type = GL_SHORT;
                break;
            case DeclShort4:
                type = GL_SHORT;
                break;
            case DeclUByte4N:
                type = GL_UNSIGNED_BYTE;
                normalized = GL_TRUE;
                break;
            case DeclShort2N:
                size = 2;
                type = GL_SHORT;
                normalized = GL_TRUE;
                break;
            case DeclShort4N:
                type = GL_SHORT;
                normalized = GL_TRUE;
                break;
            case DeclUShort2N:
                size = 2;
                type = GL_UNSIGNED_SHORT;
                normalized = GL_TRUE;
                break;
            case DeclUShort4N:
                type = GL_UNSIGNED_SHORT;
                normalized = GL_TRUE;
                break;
            case DeclUDec3:
                type = GL_UNSIGNED_INT_2_10_10_10_REV;
                break;
            case DeclDec3N:
                type = GL_INT_2_10_10_10_REV;
                normalized = GL_TRUE;
                break;
            case DeclFloat16x2:
                size = 2;
                type = GL_HALF_FLOAT;
                break;
            case DeclFloat16x4:
                type = GL_HALF_FLOAT;
                break;
            default:
                continue;
            }
            gl::EnableVertexArrayAttrib(vao, loc);
            gl::VertexArrayAttribFormat(vao, loc, size, type, normalized, element.offset);
            gl::VertexArrayAttribBinding(vao, loc, element.stream);
            usedStreams |= 1u << element.stream;
        }
    }
    ~GLDeclaration() override
    {
        device->ForgetDeclaration(this);
        gl::DeleteVertexArrays(1, &vao);
    }
    const std::vector<VertexElement>& GetElements() const override { return elements; }

    GLDevice* device;
    std::vector<VertexElement> elements;
    GLuint vao = 0;
    std::uint32_t usedStreams = 0;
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

class GLQuery final : public Query
{
public:
    GLQuery() { gl::CreateQueries(GL_SAMPLES_PASSED, 1, &id); }
    ~GLQuery() override { gl::DeleteQueries(1, &id); }
    Result Issue(std::uint32_t flags) override
    {
        if (flags & IssueBegin)
        {
            if (active)
            {
                gl::EndQuery(GL_SAMPLES_PASSED);
            }
            gl::BeginQuery(GL_SAMPLES_PASSED, id);
            active = true;
            issued = false;
        }
        else if (flags & IssueEnd)
        {
            if (!active)
            {
                return InvalidCall;
            }
            gl::EndQuery(GL_SAMPLES_PASSED);
            active = false;
            issued = true;
        }
        return Ok;
    }
    Result GetData(std::uint32_t& samples, bool flush) override
    {
        if (!issued)
        {
            return InvalidCall;
        }
        if (flush)
        {
            gl::Flush();
        }
        GLuint available = 0;
        gl::GetQueryObjectuiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
        {
            return False;
        }
        GLuint result = 0;
        gl::GetQueryObjectuiv(id, GL_QUERY_RESULT, &result);
        samples = result;
        return Ok;
    }

private:
    GLuint id = 0;
    bool active = false;
    bool issued = false;
};

GLuint NameOf(BaseTexture* texture)
{
    auto* named = dynamic_cast<GLTextureName*>(texture);
    return named ? named->Name() : 0;
}

const char* const kPrelude = R"(
layout(std140, binding = 2) uniform gfxDeviceState
{
    vec4 gfxHalfPixel;
    vec4 gfxAlphaReference;
    ivec4 gfxFlags;
    vec4 gfxClipPlanes[6];
};
#define main gfxUserMain
)";

const char* const kVertexEpilogue = R"(
#undef main
out float gl_ClipDistance[6];
void main()
{
    gfxUserMain();
    vec4 p = gl_Position;
    for (int i = 0; i < 6; ++i)
    {
        // Disabled planes get a positive distance too: llvmpipe keeps clipping after the enable is cleared.
        gl_ClipDistance[i] = ((gfxFlags.y >> i) & 1) != 0 ? dot(p, gfxClipPlanes[i]) : 1.0;
    }
    gl_Position = vec4(p.x + gfxHalfPixel.x * p.w, gfxHalfPixel.y * p.w - p.y, p.z, p.w);
}
)";

const char* const kPixelEpilogue = R"(
#undef main
void main()
{
    gfxUserMain();
#ifdef GFX_ALPHA_OUTPUT
    int func = gfxFlags.x;
    if (func != 0)
    {
        int a = int(clamp(gfxColor0.a, 0.0, 1.0) * 255.0 + 0.5);
        int r = int(gfxAlphaReference.x);
        bool pass = func == 1 ? false : func == 2 ? a < r : func == 3 ? a == r : func == 4 ? a <= r
                  : func == 5 ? a > r : func == 6 ? a != r : func == 7 ? a >= r : true;
        if (!pass)
        {
            discard;
        }
    }
#endif
}
)";

std::string WrapSource(const std::string& source, bool vertex)
{
    std::string body = source;
    std::string version = "#version 450 core\n";
    const std::size_t at = body.find("#version");
    if (at != std::string::npos)
    {
        const std::size_t end = body.find('\n', at);
        version = body.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        body.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    std::string result = version;
    if (!vertex && body.find("gfxColor0") != std::string::npos)
    {
        result += "#define GFX_ALPHA_OUTPUT 1\n";
    }
    result += kPrelude;
    result += "#line 1\n";
    result += body;
    result += vertex ? kVertexEpilogue : kPixelEpilogue;
    return result;
}

struct DeviceStateBlock
{
    float halfPixel[4];
    float alphaReference[4];
    std::int32_t flags[4];
    float clipPlanes[6][4];
};

// ---- Device
// ------------------------------------------------------------------------------------------------

GLDevice::GLDevice(SDL_Window* w, SDL_GLContext c, const PresentParameters& p)
    : window(w), context(c), parameters(p)
{
    vertexConstants.assign(kVertexConstantRegisters * 4, 0.0f);
    pixelConstants.assign(kPixelConstantRegisters * 4, 0.0f);
    for (int i = 0; i < 256; ++i)
    {
        gamma.red[i] = gamma.green[i] = gamma.blue[i] = static_cast<std::uint16_t>(i * 257);
    }
}

bool GLDevice::Init()
{
    gl::ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    gl::FrontFace(GL_CCW);
    gl::Disable(GL_DITHER);
    gl::Enable(GL_SCISSOR_TEST);
    gl::CreateBuffers(4, constantBuffers);
    gl::NamedBufferData(constantBuffers[0], kVertexConstantRegisters * 16, vertexConstants.data(),
                        GL_DYNAMIC_DRAW);
    gl::NamedBufferData(constantBuffers[1], kPixelConstantRegisters * 16, pixelConstants.data(),
                        GL_DYNAMIC_DRAW);
    gl::NamedBufferData(constantBuffers[2], sizeof(DeviceStateBlock), nullptr, GL_DYNAMIC_DRAW);
    gl::NamedBufferData(constantBuffers[3], sizeof(FixedFunctionBlock), nullptr, GL_DYNAMIC_DRAW);
    for (GLuint i = 0; i < 4; ++i)
    {
        gl::BindBufferBase(GL_UNIFORM_BUFFER, i, constantBuffers[i]);
    }
    gl::CreateBuffers(1, &streamBuffer);
    gl::CreateVertexArrays(1, &emptyVao);
    gl::CreateVertexArrays(1, &presentVao);

    // Present: the back buffer drawn flipped, each channel through the gamma ramp.
    const char* vs = "#version 450 core\nout vec2 uv;\nvoid main() {\n"
                     "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                     "  uv = vec2(p.x, 1.0 - p.y);\n  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
    const char* fs =
        "#version 450 core\nlayout(binding = 0) uniform sampler2D image;\n"
        "layout(binding = 1) uniform sampler2D ramp;\nin vec2 uv;\nout vec4 color;\nvoid main() {\n"
        "  ivec3 c = ivec3(texture(image, uv).rgb * 255.0 + 0.5);\n"
        "  color = vec4(texelFetch(ramp, ivec2(c.r, 0), 0).r, texelFetch(ramp, ivec2(c.g, 0), 0).g,\n"
        "               texelFetch(ramp, ivec2(c.b, 0), 0).b, 1.0);\n}\n";
    const GLuint v = CompileStage(GL_VERTEX_SHADER, vs, nullptr);
    const GLuint f = CompileStage(GL_FRAGMENT_SHADER, fs, nullptr);
    if (!v || !f)
    {
        return false;
    }
    presentProgram = gl::CreateProgram();
    gl::AttachShader(presentProgram, v);
    gl::AttachShader(presentProgram, f);
    gl::LinkProgram(presentProgram);
    gl::DeleteShader(v);
    gl::DeleteShader(f);
    gl::CreateTextures(GL_TEXTURE_2D, 1, &gammaTexture);
    gl::TextureStorage2D(gammaTexture, 1, GL_RGBA16, 256, 1);
    gl::CreateSamplers(1, &presentSampler);
    gl::SamplerParameteri(presentSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::SamplerParameteri(presentSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl::SamplerParameteri(presentSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::SamplerParameteri(presentSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    SetGammaRamp(gamma);
    states.SetDefaults(parameters.enableAutoDepthStencil);
    return CreateOwnSurfaces();
}

GLDevice::~GLDevice()
{
    fixedVertexShaders.clear();
    fixedPixelShaders.clear();
    DestroyOwnSurfaces();
    for (auto& entry : programs)
    {
        gl::DeleteProgram(entry.second);
    }
    for (auto& entry : framebuffers)
    {
        gl::DeleteFramebuffers(1, &entry.second);
    }
    for (auto& entry : samplerCache)
    {
        gl::DeleteSamplers(1, &entry.second);
    }
    gl::DeleteBuffers(4, constantBuffers);
    gl::DeleteBuffers(1, &streamBuffer);
    gl::DeleteVertexArrays(1, &emptyVao);
    gl::DeleteVertexArrays(1, &presentVao);
    gl::DeleteProgram(presentProgram);
    gl::DeleteTextures(1, &gammaTexture);
    gl::DeleteSamplers(1, &presentSampler);
    SDL_GL_DeleteContext(context);
}

bool GLDevice::CreateOwnSurfaces()
{
    const std::uint32_t w = parameters.backBufferWidth, h = parameters.backBufferHeight;
    const std::uint32_t count = std::max(parameters.backBufferCount, 1u);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const GLuint tex = MakeTexture(GL_TEXTURE_2D, parameters.backBufferFormat, 1, w, h, 1);
        if (!tex)
        {
            return false;
        }
        backBuffers.push_back(std::make_unique<GLSurface>(
            this, tex, 0, -1,
            SurfaceDesc{parameters.backBufferFormat, ResourceSurface, UsageRenderTarget, PoolDefault, w, h},
            true, false));
    }
    if (parameters.enableAutoDepthStencil)
    {
        const GLuint tex = MakeTexture(GL_TEXTURE_2D, parameters.autoDepthStencilFormat, 1, w, h, 1);
        if (!tex)
        {
            return false;
        }
        autoDepth =
            std::make_unique<GLSurface>(this, tex, 0, -1,
                                        SurfaceDesc{parameters.autoDepthStencilFormat, ResourceSurface,
                                                    UsageDepthStencil, PoolDefault, w, h},
                                        true, false);
    }
    frontTexture = MakeTexture(GL_TEXTURE_2D, FormatA8R8G8B8, 1, w, h, 1);
    frontWidth = w;
    frontHeight = h;
    renderTarget = backBuffers[0].get();
    depthSurface = autoDepth.get();
    viewport = Viewport{0, 0, w, h, 0, 1};
    scissor = Rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    framebufferDirty = viewportDirty = rasterDirty = deviceStateDirty = true;
    return true;
}

void GLDevice::DestroyOwnSurfaces()
{
    renderTarget = nullptr;
    depthSurface = nullptr;
    backBuffers.clear();
    autoDepth.reset();
    if (frontTexture)
    {
        gl::DeleteTextures(1, &frontTexture);
        frontTexture = 0;
    }
}

Result GLDevice::Reset(PresentParameters& p)
{
    if (liveDefault != 0 || p.backBufferWidth == 0 || p.backBufferHeight == 0)
    {
        return InvalidCall;
    }
    DestroyOwnSurfaces();
    parameters = p;
    if (!CreateOwnSurfaces())
    {
        // No back buffer now: the device stays lost until a reset succeeds.
        lost = true;
        return InvalidCall;
    }
    states.SetDefaults(parameters.enableAutoDepthStencil);
    textures.fill(nullptr);
    textureDirty.fill(true);
    samplerDirty.fill(true);
    streams.fill(Stream{});
    indices = nullptr;
    currentDeclaration = nullptr;
    vertexShader = nullptr;
    pixelShader = nullptr;
    programDirty = streamsDirty = true;
    lost = false;
    return Ok;
}

Result GLDevice::Present()
{
    if (lost)
    {
        return DeviceLost;
    }
    GLSurface* back = backBuffers[0].get();
    gl::CopyImageSubData(back->texture, GL_TEXTURE_2D, 0, 0, 0, 0, frontTexture, GL_TEXTURE_2D, 0, 0, 0, 0,
                         static_cast<GLsizei>(frontWidth), static_cast<GLsizei>(frontHeight), 1);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFramebuffer = 0;
    framebufferDirty = true;
    gl::Viewport(0, 0, w, h);
    gl::Scissor(0, 0, w, h);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_STENCIL_TEST);
    gl::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::UseProgram(presentProgram);
    boundProgram = presentProgram;
    gl::BindVertexArray(presentVao);
    boundVao = presentVao;
    gl::BindTextureUnit(0, back->texture);
    gl::BindTextureUnit(1, gammaTexture);
    gl::BindSampler(0, presentSampler);
    gl::BindSampler(1, presentSampler);
    boundSamplers[0] = boundSamplers[1] = presentSampler;
    textureDirty[0] = textureDirty[1] = true;
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(window);
    viewportDirty = rasterDirty = programDirty = streamsDirty = true;
    return Ok;
}

Result GLDevice::GetFrontBufferData(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                                    std::uint32_t& height)
{
    width = frontWidth;
    height = frontHeight;
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::GetTextureSubImage(frontTexture, 0, 0, 0, 0, static_cast<GLsizei>(width),
                           static_cast<GLsizei>(height), 1, GL_BGRA, GL_UNSIGNED_BYTE,
                           static_cast<GLsizei>(pixels.size() * 4), pixels.data());
    return Ok;
}

Result GLDevice::GetRenderTargetData(Surface* surface, std::vector<std::uint8_t>& bytes, std::int32_t& pitch)
{
    auto* s = static_cast<GLSurface*>(surface);
    GLFormat f;
    if (!s || !GetGLFormat(s->desc.format, f) || f.compressed || IsDepthFormat(s->desc.format))
    {
        return InvalidCall;
    }
    pitch = static_cast<std::int32_t>(RowPitch(s->desc.format, s->desc.width));
    bytes.assign(static_cast<std::size_t>(pitch) * s->desc.height, 0);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::GetTextureSubImage(s->texture, s->level, 0, 0, s->layer < 0 ? 0 : s->layer,
                           static_cast<GLsizei>(s->desc.width), static_cast<GLsizei>(s->desc.height), 1,
                           f.format, f.type, static_cast<GLsizei>(bytes.size()), bytes.data());
    return gl::GetError() == GL_NO_ERROR ? Ok : InvalidCall;
}

void GLDevice::SetGammaRamp(const GammaRamp& ramp)
{
    gamma = ramp;
    std::uint16_t texels[256 * 4];
    for (int i = 0; i < 256; ++i)
    {
        texels[i * 4] = ramp.red[i];
        texels[i * 4 + 1] = ramp.green[i];
        texels[i * 4 + 2] = ramp.blue[i];
        texels[i * 4 + 3] = 65535;
    }
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TextureSubImage2D(gammaTexture, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_SHORT, texels);
}

Result GLDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                               std::uint32_t usage, Format format, Pool pool,
                               std::unique_ptr<Texture>& texture)
{
    if (width == 0 || height == 0 || width > caps.maxTextureWidth || height > caps.maxTextureHeight)
    {
        return InvalidCall;
    }
    const std::uint32_t full = FullLevelCount(width, height);
    const std::uint32_t n = (levels == 0 || (usage & UsageAutoGenMipmap)) ? full : std::min(levels, full);
    const GLuint tex = MakeTexture(GL_TEXTURE_2D, format, n, width, height, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    texture = std::make_unique<GLTexture2D>(this, tex, width, height, n, usage, format, pool);
    return Ok;
}

Result GLDevice::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                   Format format, Pool pool, std::unique_ptr<CubeTexture>& texture)
{
    if (edge == 0 || edge > caps.maxTextureWidth)
    {
        return InvalidCall;
    }
    const std::uint32_t full = FullLevelCount(edge, edge);
    const std::uint32_t n = levels == 0 ? full : std::min(levels, full);
    const GLuint tex = MakeTexture(GL_TEXTURE_CUBE_MAP, format, n, edge, edge, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    texture = std::make_unique<GLCubeTexture>(this, tex, edge, n, usage, format, pool);
    return Ok;
}

Result GLDevice::CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                     std::uint32_t levels, std::uint32_t, Format format, Pool pool,
                                     std::unique_ptr<VolumeTexture>& texture)
{
    if (width == 0 || height == 0 || depth == 0 || width > 2048 || height > 2048 || depth > 2048)
    {
        return InvalidCall;
    }
    const std::uint32_t full = FullLevelCount(width, height, depth);
    const std::uint32_t n = levels == 0 ? full : std::min(levels, full);
    const GLuint tex = MakeTexture(GL_TEXTURE_3D, format, n, width, height, depth);
    if (!tex)
    {
        return InvalidCall;
    }
    texture = std::make_unique<GLVolumeTexture>(this, tex, width, height, depth, n, format, pool);
    return Ok;
}

Result GLDevice::CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, bool,
                                    std::unique_ptr<Surface>& surface)
{
    if (width == 0 || height == 0 || IsCompressed(format) || IsDepthFormat(format))
    {
        return InvalidCall;
    }
    const GLuint tex = MakeTexture(GL_TEXTURE_2D, format, 1, width, height, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    surface = std::make_unique<GLSurface>(
        this, tex, 0, -1, SurfaceDesc{format, ResourceSurface, UsageRenderTarget, PoolDefault, width, height},
        true, true);
    return Ok;
}

Result GLDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format, bool,
                                           std::unique_ptr<Surface>& surface)
{
    if (width == 0 || height == 0 || !IsDepthFormat(format))
    {
        return InvalidCall;
    }
    const GLuint tex = MakeTexture(GL_TEXTURE_2D, format, 1, width, height, 1);
    if (!tex)
    {
        return InvalidCall;
    }
    surface = std::make_unique<GLSurface>(
        this, tex, 0, -1, SurfaceDesc{format, ResourceSurface, UsageDepthStencil, PoolDefault, width, height},
        true, true);
    return Ok;
}

Result GLDevice::CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                                    std::unique_ptr<VertexBuffer>& buffer)
{
    if (bytes == 0)
    {
        return InvalidCall;
    }
    buffer = std::make_unique<GLVertexBuffer>(this, bytes, usage, pool);
    return Ok;
}

Result GLDevice::CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format format, Pool pool,
                                   std::unique_ptr<IndexBuffer>& buffer)
{
    if (bytes == 0 || (format != FormatIndex16 && format != FormatIndex32))
    {
        return InvalidCall;
    }
    buffer = std::make_unique<GLIndexBuffer>(this, bytes, usage, format, pool);
    return Ok;
}

Result GLDevice::CreateVertexDeclaration(const std::vector<VertexElement>& elements,
                                         std::unique_ptr<VertexDeclaration>& declaration)
{
    declaration = std::make_unique<GLDeclaration>(this, elements);
    return Ok;
}

GLuint GLDevice::CompileStage(GLenum stage, const std::string& source, std::string* log)
{
    const GLuint shader = gl::CreateShader(stage);
    const char* text = source.c_str();
    gl::ShaderSource(shader, 1, &text, nullptr);
    gl::CompileShader(shader);
    GLint ok = 0;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        if (log)
        {
            GLint length = 0;
            gl::GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            log->assign(static_cast<std::size_t>(std::max(length, 1)), '\0');
            gl::GetShaderInfoLog(shader, length, nullptr, log->data());
        }
        gl::DeleteShader(shader);
        return 0;
    }
    return shader;
}

Result GLDevice::CreateVertexShader(const std::string& glsl, std::unique_ptr<VertexShader>& shader,
                                    std::string* log)
{
    const GLuint s = CompileStage(GL_VERTEX_SHADER, WrapSource(glsl, true), log);
    if (!s)
    {
        return InvalidCall;
    }
    shader = std::make_unique<GLVertexShader>(this, s);
    return Ok;
}

Result GLDevice::CreatePixelShader(const std::string& glsl, std::unique_ptr<PixelShader>& shader,
                                   std::string* log)
{
    const GLuint s = CompileStage(GL_FRAGMENT_SHADER, WrapSource(glsl, false), log);
    if (!s)
    {
        return InvalidCall;
    }
    shader = std::make_unique<GLPixelShader>(this, s);
    return Ok;
}

Result GLDevice::CreateQuery(std::unique_ptr<Query>& query)
{
    query = std::make_unique<GLQuery>();
    return Ok;
}

void GLDevice::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    if (!states.SetRenderState(state, value))
    {
        return;
    }
    if (state == RsAlphaTestEnable || state == RsAlphaFunc || state == RsAlphaRef ||
        state == RsClipPlaneEnable)
    {
        deviceStateDirty = true;
    }
    rasterDirty = true;
}

void GLDevice::SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value)
{
    if (states.SetSamplerState(sampler, state, value))
    {
        samplerDirty[SamplerIndex(sampler)] = true;
    }
}

void GLDevice::SetTexture(std::uint32_t sampler, BaseTexture* texture)
{
    const int i = SamplerIndex(sampler);
    if (i >= 0 && textures[i] != texture)
    {
        textures[i] = texture;
        textureDirty[i] = true;
    }
}

void GLDevice::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                               std::uint32_t stride)
{
    if (stream < streams.size())
    {
        streams[stream] = Stream{buffer, offset, stride};
        streamsDirty = true;
    }
}

void GLDevice::SetConstants(std::vector<float>& file, std::pair<std::uint32_t, std::uint32_t>& dirty,
                            std::uint32_t registers, std::uint32_t first, const float* data,
                            std::uint32_t count)
{
    if (first >= registers || !data)
    {
        return;
    }
    count = std::min(count, registers - first);
    std::memcpy(&file[first * 4], data, count * 16);
    if (dirty.second == 0)
    {
        dirty = {first, first + count};
    }
    else
    {
        dirty = {std::min(dirty.first, first), std::max(dirty.second, first + count)};
    }
}

Result GLDevice::SetRenderTarget(std::uint32_t index, Surface* surface)
{
    if (index != 0)
    {
        return surface ? NotAvailable : Ok;
    }
    if (!surface)
    {
        return InvalidCall;
    }
    renderTarget = static_cast<GLSurface*>(surface);
    SetViewport(Viewport{0, 0, renderTarget->desc.width, renderTarget->desc.height, 0, 1});
    scissor = Rect{0, 0, static_cast<std::int32_t>(renderTarget->desc.width),
                   static_cast<std::int32_t>(renderTarget->desc.height)};
    framebufferDirty = rasterDirty = true;
    return Ok;
}

void GLDevice::ForgetSurface(std::uint64_t serial)
{
    for (auto it = framebuffers.begin(); it != framebuffers.end();)
    {
        if (it->first.first == serial || it->first.second == serial)
        {
            if (boundFramebuffer == it->second)
            {
                gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
                boundFramebuffer = 0;
                framebufferDirty = true;
            }
            gl::DeleteFramebuffers(1, &it->second);
            it = framebuffers.erase(it);
        }
        else
        {
            ++it;
        }
    }
    if (renderTarget && renderTarget->serial == serial)
    {
        renderTarget = nullptr;
    }
    if (depthSurface && depthSurface->serial == serial)
    {
        depthSurface = nullptr;
    }
}

void GLDevice::ForgetTexture(BaseTexture* texture)
{
    for (std::size_t i = 0; i < textures.size(); ++i)
    {
        if (textures[i] == texture)
        {
            textures[i] = nullptr;
            textureDirty[i] = true;
        }
    }
}

void GLDevice::ForgetShader(std::uint64_t serial, bool vertex)
{
    for (auto it = programs.begin(); it != programs.end();)
    {
        if ((vertex ? it->first.first : it->first.second) == serial)
        {
            if (boundProgram == it->second)
            {
                gl::UseProgram(0);
                boundProgram = 0;
            }
            gl::DeleteProgram(it->second);
            it = programs.erase(it);
        }
        else
        {
            ++it;
        }
    }
    programDirty = true;
}

void GLDevice::ForgetDeclaration(VertexDeclaration* declaration)
{
    if (currentDeclaration == declaration)
    {
        currentDeclaration = nullptr;
    }
    if (boundVao == static_cast<GLDeclaration*>(declaration)->vao)
    {
        gl::BindVertexArray(0);
        boundVao = 0;
    }
    streamsDirty = true;
}

void GLDevice::ForgetBuffer(const void* buffer)
{
    for (Stream& stream : streams)
    {
        if (stream.buffer == buffer)
        {
            stream = Stream{};
        }
    }
    if (indices == buffer)
    {
        indices = nullptr;
    }
    streamsDirty = true;
}

bool GLDevice::ApplyFramebuffer()
{
    if (!framebufferDirty)
    {
        return renderTarget != nullptr;
    }
    if (!renderTarget)
    {
        return false;
    }
    const std::uint64_t depthSerial = depthSurface ? depthSurface->serial : 0;
    const auto key = std::make_pair(renderTarget->serial, depthSerial);
    GLuint fbo = 0;
    auto found = framebuffers.find(key);
    if (found != framebuffers.end())
    {
        fbo = found->second;
    }
    else
    {
        gl::CreateFramebuffers(1, &fbo);
        auto attach = [&](GLenum point, GLSurface* s)
        {
            if (s->layer < 0)
            {
                gl::NamedFramebufferTexture(fbo, point, s->texture, s->level);
            }
            else
            {
                gl::NamedFramebufferTextureLayer(fbo, point, s->texture, s->level, s->layer);
            }
        };
        attach(GL_COLOR_ATTACHMENT0, renderTarget);
        if (depthSurface)
        {
            attach(depthSurface->desc.format == FormatD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT
                                                            : GL_DEPTH_ATTACHMENT,
                   depthSurface);
        }
        gl::NamedFramebufferDrawBuffer(fbo, GL_COLOR_ATTACHMENT0);
        gl::NamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
        framebuffers[key] = fbo;
    }
    if (boundFramebuffer != fbo)
    {
        gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        boundFramebuffer = fbo;
    }
    framebufferDirty = false;
    return true;
}

void GLDevice::ApplyRaster()
{
    const auto& rs = states.renderStates;
    if (viewportDirty)
    {
        gl::Viewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                     static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
        gl::DepthRangef(viewport.minZ, viewport.maxZ);
        viewportDirty = false;
        rasterDirty = true;
    }
    if (!rasterDirty)
    {
        return;
    }
    rasterDirty = false;
    // The viewport limits drawing as the original device's does; scissoring narrows it further.
    Rect clip{static_cast<std::int32_t>(viewport.x), static_cast<std::int32_t>(viewport.y),
              static_cast<std::int32_t>(viewport.x + viewport.width),
              static_cast<std::int32_t>(viewport.y + viewport.height)};
    if (rs[RsScissorTestEnable])
    {
        clip.left = std::max(clip.left, scissor.left);
        clip.top = std::max(clip.top, scissor.top);
        clip.right = std::min(clip.right, scissor.right);
        clip.bottom = std::min(clip.bottom, scissor.bottom);
    }
    gl::Scissor(clip.left, clip.top, std::max(clip.right - clip.left, 0),
                std::max(clip.bottom - clip.top, 0));

    if (rs[RsCullMode] == CullNone)
    {
        gl::Disable(GL_CULL_FACE);
    }
    else
    {
        gl::Enable(GL_CULL_FACE);
        gl::CullFace(rs[RsCullMode] == CullCW ? GL_FRONT : GL_BACK);
    }
    gl::PolygonMode(GL_FRONT_AND_BACK, rs[RsFillMode] == FillWireframe ? GL_LINE
                                       : rs[RsFillMode] == FillPoint   ? GL_POINT
                                                                       : GL_FILL);
    if (rs[RsZEnable] && depthSurface)
    {
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(CompareFunc(rs[RsZFunc]));
        gl::DepthMask(rs[RsZWriteEnable] ? GL_TRUE : GL_FALSE);
    }
    else
    {
        gl::Disable(GL_DEPTH_TEST);
    }
    const float bias = FloatFromBits(rs[RsDepthBias]), slope = FloatFromBits(rs[RsSlopeScaleDepthBias]);
    if (bias != 0.0f || slope != 0.0f)
    {
        gl::Enable(GL_POLYGON_OFFSET_FILL);
        gl::PolygonOffset(slope, bias * 16777216.0f);
    }
    else
    {
        gl::Disable(GL_POLYGON_OFFSET_FILL);
    }
    if (rs[RsStencilEnable] && depthSurface && depthSurface->desc.format == FormatD24S8)
    {
        gl::Enable(GL_STENCIL_TEST);
        gl::StencilFunc(CompareFunc(rs[RsStencilFunc]), static_cast<GLint>(rs[RsStencilRef]),
                        rs[RsStencilMask]);
        gl::StencilOp(StencilOperation(rs[RsStencilFail]), StencilOperation(rs[RsStencilZFail]),
                      StencilOperation(rs[RsStencilPass]));
        gl::StencilMask(rs[RsStencilWriteMask]);
    }
    else
    {
        gl::Disable(GL_STENCIL_TEST);
    }
    if (rs[RsAlphaBlendEnable])
    {
        gl::Enable(GL_BLEND);
        auto factors = [](std::uint32_t src, std::uint32_t dst, GLenum& s, GLenum& d)
        {
            if (src == BlendBothSrcAlpha)
            {
                s = GL_SRC_ALPHA;
                d = GL_ONE_MINUS_SRC_ALPHA;
            }
            else if (src == BlendBothInvSrcAlpha)
            {
                s = GL_ONE_MINUS_SRC_ALPHA;
                d = GL_SRC_ALPHA;
            }
            else
            {
                s = BlendFactor(src);
                d = BlendFactor(dst);
            }
        };
        GLenum s, d, sa, da;
        factors(rs[RsSrcBlend], rs[RsDestBlend], s, d);
        GLenum op = BlendEquation(rs[RsBlendOp]), opAlpha = op;
        if (rs[RsSeparateAlphaBlendEnable])
        {
            factors(rs[RsSrcBlendAlpha], rs[RsDestBlendAlpha], sa, da);
            opAlpha = BlendEquation(rs[RsBlendOpAlpha]);
        }
        else
        {
            sa = s;
            da = d;
        }
        gl::BlendFuncSeparate(s, d, sa, da);
        gl::BlendEquationSeparate(op, opAlpha);
        float factor[4];
        UnpackArgb(rs[RsBlendFactor], factor);
        gl::BlendColor(factor[0], factor[1], factor[2], factor[3]);
    }
    else
    {
        gl::Disable(GL_BLEND);
    }
    const std::uint32_t mask = rs[RsColorWriteEnable];
    gl::ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    const std::uint32_t planes = rs[RsClipPlaneEnable];
    for (std::uint32_t i = 0; i < 6; ++i)
    {
        if (planes & (1u << i))
        {
            gl::Enable(GL_CLIP_DISTANCE0 + i);
        }
        else
        {
            gl::Disable(GL_CLIP_DISTANCE0 + i);
        }
    }
}

GLuint GLDevice::SamplerFor(int unit)
{
    const auto& s = states.samplerStates[unit];
    SamplerKey key;
    key.values = {s[SampAddressU],      s[SampAddressV],
                  s[SampAddressW],      s[SampBorderColor],
                  s[SampMagFilter],     s[SampMinFilter] | (s[SampMipFilter] << 8),
                  s[SampMipMapLodBias], s[SampMaxMipLevel] | (s[SampMaxAnisotropy] << 16)};
    auto found = samplerCache.find(key);
    if (found != samplerCache.end())
    {
        return found->second;
    }
    GLuint sampler = 0;
    gl::CreateSamplers(1, &sampler);
    gl::SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(s[SampAddressU])));
    gl::SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(s[SampAddressV])));
    gl::SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(s[SampAddressW])));
    float border[4];
    UnpackArgb(s[SampBorderColor], border);
    gl::SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    const bool magLinear = s[SampMagFilter] >= FilterLinear;
    const bool minLinear = s[SampMinFilter] >= FilterLinear;
    gl::SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter;
    switch (s[SampMipFilter])
    {
    case FilterNone:
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        break;
    case FilterPoint:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        break;
    default:
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        break;
    }
    gl::SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    gl::SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatFromBits(s[SampMipMapLodBias]));
    // The most detailed level a sampler may use.
    gl::SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[SampMaxMipLevel]));
    if (s[SampMinFilter] == FilterAnisotropic || s[SampMagFilter] == FilterAnisotropic)
    {
        gl::SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                              static_cast<float>(std::max(s[SampMaxAnisotropy], 1u)));
    }
    samplerCache[key] = sampler;
    return sampler;
}

GLuint GLDevice::ProgramFor(VertexShader* vertex, PixelShader* pixel)
{
    auto* vs = static_cast<GLVertexShader*>(vertex);
    auto* ps = static_cast<GLPixelShader*>(pixel);
    if (!vs || !ps)
    {
        return 0;
    }
    const auto key = std::make_pair(vs->serial, ps->serial);
    auto found = programs.find(key);
    if (found != programs.end())
    {
        return found->second;
    }
    GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vs->shader);
    gl::AttachShader(program, ps->shader);
    gl::LinkProgram(program);
    gl::DetachShader(program, vs->shader);
    gl::DetachShader(program, ps->shader);
    GLint ok = 0;
    gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        char text[1024] = {};
        gl::GetProgramInfoLog(program, sizeof text, nullptr, text);
        SDL_Log("gfx: program link failed: %s", text);
        gl::DeleteProgram(program);
        program = 0;
    }
    programs[key] = program;
    return program;
}

Result GLDevice::ValidateDevice(std::uint32_t& passes)
{
    passes = 1;
    if (lost)
    {
        return DeviceLost;
    }
    return pixelShader || FixedPixelKeySupported(CurrentFixedPixelKey()) ? Ok : InvalidCall;
}

FixedPixelKey GLDevice::CurrentFixedPixelKey() const
{
    std::array<std::uint32_t, kTextureStageCount> types{};
    for (std::uint32_t i = 0; i < kTextureStageCount; ++i)
    {
        types[i] = textures[i] ? static_cast<std::uint32_t>(textures[i]->GetType()) : 0u;
    }
    return MakeFixedPixelKey(states, types);
}

bool GLDevice::PrepareFixedFunction(VertexShader*& vs, PixelShader*& ps)
{
    std::string log;
    if (!vs)
    {
        const VertexDeclaration* declaration = currentDeclaration;
        const FixedVertexKey key =
            MakeFixedVertexKey(states, declaration ? &declaration->GetElements() : nullptr);
        auto found = fixedVertexShaders.find(key);
        if (found == fixedVertexShaders.end())
        {
            std::unique_ptr<VertexShader> shader;
            if (CreateVertexShader(FixedVertexProgram(key), shader, &log) != Ok)
            {
                SDL_Log("gfx: fixed-function vertex program failed: %s", log.c_str());
                return false;
            }
            found = fixedVertexShaders.emplace(key, std::move(shader)).first;
        }
        vs = found->second.get();
    }
    if (!ps)
    {
        const FixedPixelKey key = CurrentFixedPixelKey();
        auto found = fixedPixelShaders.find(key);
        if (found == fixedPixelShaders.end())
        {
            std::unique_ptr<PixelShader> shader;
            if (CreatePixelShader(FixedPixelProgram(key), shader, &log) != Ok)
            {
                SDL_Log("gfx: fixed-function pixel program failed: %s", log.c_str());
                return false;
            }
            found = fixedPixelShaders.emplace(key, std::move(shader)).first;
        }
        ps = found->second.get();
    }
    FixedFunctionBlock block;
    FillFixedFunctionBlock(states, viewport, block);
    if (!fixedBlockUploaded || std::memcmp(&block, &fixedBlock, sizeof block) != 0)
    {
        fixedBlock = block;
        gl::NamedBufferSubData(constantBuffers[3], 0, sizeof block, &block);
        fixedBlockUploaded = true;
    }
    return true;
}

bool GLDevice::PrepareDraw()
{
    if (lost || !ApplyFramebuffer())
    {
        return false;
    }
    ApplyRaster();
    VertexShader* vs = vertexShader;
    PixelShader* ps = pixelShader;
    if ((!vs || !ps) && !PrepareFixedFunction(vs, ps))
    {
        return false;
    }
    if (vs != usedVertexShader || ps != usedPixelShader)
    {
        usedVertexShader = vs;
        usedPixelShader = ps;
        programDirty = true;
    }
    if (programDirty)
    {
        const GLuint program = ProgramFor(vs, ps);
        if (!program)
        {
            return false;
        }
        if (program != boundProgram)
        {
            gl::UseProgram(program);
            boundProgram = program;
        }
        programDirty = false;
    }
    if (!boundProgram)
    {
        return false;
    }
    if (vertexDirty.second)
    {
        gl::NamedBufferSubData(constantBuffers[0], vertexDirty.first * 16,
                               (vertexDirty.second - vertexDirty.first) * 16,
                               &vertexConstants[vertexDirty.first * 4]);
        vertexDirty = {0, 0};
    }
    if (pixelDirty.second)
    {
        gl::NamedBufferSubData(constantBuffers[1], pixelDirty.first * 16,
                               (pixelDirty.second - pixelDirty.first) * 16,
                               &pixelConstants[pixelDirty.first * 4]);
        pixelDirty = {0, 0};
    }
    if (deviceStateDirty)
    {
        DeviceStateBlock block{};
        block.halfPixel[0] = viewport.width ? 1.0f / static_cast<float>(viewport.width) : 0.0f;
        block.halfPixel[1] = viewport.height ? 1.0f / static_cast<float>(viewport.height) : 0.0f;
        const auto& rs = states.renderStates;
        block.alphaReference[0] = static_cast<float>(rs[RsAlphaRef] & 255);
        block.flags[0] = rs[RsAlphaTestEnable] ? static_cast<std::int32_t>(rs[RsAlphaFunc]) : 0;
        block.flags[1] = static_cast<std::int32_t>(rs[RsClipPlaneEnable]);
        for (int i = 0; i < 6; ++i)
        {
            std::memcpy(block.clipPlanes[i], states.clipPlanes[i].data(), 16);
        }
        gl::NamedBufferSubData(constantBuffers[2], 0, sizeof block, &block);
        deviceStateDirty = false;
    }
    if (streamsDirty)
    {
        auto* declaration = static_cast<GLDeclaration*>(currentDeclaration);
        const GLuint vao = declaration ? declaration->vao : emptyVao;
        if (vao != boundVao)
        {
            gl::BindVertexArray(vao);
            boundVao = vao;
        }
        if (declaration)
        {
            for (std::uint32_t i = 0; i < streams.size(); ++i)
            {
                if (declaration->usedStreams & (1u << i))
                {
                    auto* buffer = static_cast<GLVertexBuffer*>(streams[i].buffer);
                    gl::VertexArrayVertexBuffer(vao, i, buffer ? buffer->store.id : 0, streams[i].offset,
                                                static_cast<GLsizei>(streams[i].stride));
                }
            }
            auto* ib = static_cast<GLIndexBuffer*>(indices);
            gl::VertexArrayElementBuffer(vao, ib ? ib->store.id : 0);
        }
        streamsDirty = false;
    }
    for (std::size_t i = 0; i < kSamplerCount; ++i)
    {
        if (textureDirty[i])
        {
            gl::BindTextureUnit(static_cast<GLuint>(i), textures[i] ? NameOf(textures[i]) : 0);
            textureDirty[i] = false;
        }
        // Units without a texture keep no sampler: llvmpipe copies the state of every bound sampler
        // into each draw that changes fragment state.
        if (!textures[i])
        {
            if (boundSamplers[i])
            {
                gl::BindSampler(static_cast<GLuint>(i), 0);
                boundSamplers[i] = 0;
            }
            continue;
        }
        if (samplerDirty[i] || boundSamplers[i] == presentSampler || boundSamplers[i] == 0)
        {
            const GLuint sampler = SamplerFor(static_cast<int>(i));
            if (sampler != boundSamplers[i])
            {
                gl::BindSampler(static_cast<GLuint>(i), sampler);
                boundSamplers[i] = sampler;
            }
            samplerDirty[i] = false;
        }
    }
    return true;
}

Result GLDevice::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil)
{
    if (lost)
    {
        return Ok;
    }
    if (!ApplyFramebuffer())
    {
        return InvalidCall;
    }
    ApplyRaster();
    GLbitfield bits = 0;
    if (flags & ClearTarget)
    {
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        float clear[4];
        UnpackArgb(color, clear);
        gl::ClearColor(clear[0], clear[1], clear[2], clear[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & ClearZBuffer) && depthSurface)
    {
        gl::DepthMask(GL_TRUE);
        gl::ClearDepthf(z);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & ClearStencil) && depthSurface && depthSurface->desc.format == FormatD24S8)
    {
        gl::StencilMask(0xFF);
        gl::ClearStencil(static_cast<GLint>(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits)
    {
        gl::Clear(bits);
    }
    rasterDirty = true;
    return Ok;
}

Result GLDevice::DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitives)
{
    const GLenum mode = PrimitiveMode(type);
    const std::uint32_t count = VertexCount(type, primitives);
    if (mode == GL_NONE || count == 0)
    {
        return InvalidCall;
    }
    if (!PrepareDraw())
    {
        return lost ? Ok : InvalidCall;
    }
    gl::DrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
    return Ok;
}

Result GLDevice::DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t,
                                      std::uint32_t, std::uint32_t startIndex, std::uint32_t primitives)
{
    const GLenum mode = PrimitiveMode(type);
    const std::uint32_t count = VertexCount(type, primitives);
    if (mode == GL_NONE || count == 0 || !indices)
    {
        return InvalidCall;
    }
    if (!PrepareDraw())
    {
        return lost ? Ok : InvalidCall;
    }
    const bool wide = indices->GetFormat() == FormatIndex32;
    const std::uintptr_t offset = static_cast<std::uintptr_t>(startIndex) * (wide ? 4 : 2);
    gl::DrawElementsBaseVertex(mode, static_cast<GLsizei>(count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(offset), baseVertex);
    return Ok;
}

Result GLDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitives, const void* vertices,
                                 std::uint32_t stride)
{
    const GLenum mode = PrimitiveMode(type);
    const std::uint32_t count = VertexCount(type, primitives);
    if (mode == GL_NONE || count == 0 || !vertices || stride == 0)
    {
        return InvalidCall;
    }
    streams[0] = Stream{};
    streamsDirty = true;
    if (!PrepareDraw())
    {
        return lost ? Ok : InvalidCall;
    }
    gl::NamedBufferData(streamBuffer, count * stride, vertices, GL_STREAM_DRAW);
    if (boundVao != emptyVao)
    {
        gl::VertexArrayVertexBuffer(boundVao, 0, streamBuffer, 0, static_cast<GLsizei>(stride));
    }
    gl::DrawArrays(mode, 0, static_cast<GLsizei>(count));
    if (boundVao != emptyVao)
    {
        gl::VertexArrayVertexBuffer(boundVao, 0, 0, 0, static_cast<GLsizei>(stride));
    }
    return Ok;
}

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
        if (modes.empty())
        {
            modes.push_back(GetAdapterDisplayMode());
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

std::unique_ptr<System> CreateGLSystem()
{
    return std::make_unique<GLSystem>();
}

} // namespace gfx
