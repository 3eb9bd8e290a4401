#pragma once
// The device layer: a rendering device shaped like the one the engine was designed for (render states,
// pools, lockable resources, a device that can be lost and reset), with an OpenGL 4.5 backend and a
// recording null backend for unit tests.
//
// Objects made by Create* belong to the caller (std::unique_ptr); surfaces handed out by textures and by
// the device (back buffer, automatic depth surface) belong to their owner. Destroy every resource before
// its device. The window is opaque here: an SDL_Window* created with SDL_WINDOW_OPENGL.
//
// Shaders are GLSL 4.50 sources. The device prepends its prelude after the #version line (the device
// state block: half-pixel offset, clip planes, alpha test) and wraps main: after the vertex shader's
// main it writes the clip distances, negates y and adds the half-pixel offset; after the pixel shader's
// main it applies the alpha test to `gfxColor0` when the shader declares that output. Constant registers
// set with Set*ShaderConstantF, I and B live in two uniform blocks that persist across shader changes:
//   layout(std140, binding = 0) uniform gfxVertexConstants { vec4 vc[256]; ivec4 vi[16]; ivec4 vb[16]; };
//   layout(std140, binding = 1) uniform gfxPixelConstants { vec4 pc[224]; ivec4 pi[16]; ivec4 pb[16]; };
// (a bool register holds 0 or 1 in x)
// (the member names differ because block members share one namespace across the linked stages).
// Samplers bind to texture unit = sampler number (vertex samplers 257.. to units 16..). Vertex inputs
// take the locations of AttributeLocation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Types.h"

namespace gfx
{

constexpr std::uint32_t kVertexConstantRegisters = 256;
constexpr std::uint32_t kPixelConstantRegisters = 224;
constexpr std::uint32_t kIntegerConstantRegisters = 16;
constexpr std::uint32_t kBoolConstantRegisters = 16;

// The 16-byte slot of a register in a stage's uniform block: the float registers, then the integer
// registers, then the bool registers.
constexpr std::uint32_t IntegerRegisterSlot(bool pixel, std::uint32_t index)
{
    return (pixel ? kPixelConstantRegisters : kVertexConstantRegisters) + index;
}
constexpr std::uint32_t BoolRegisterSlot(bool pixel, std::uint32_t index)
{
    return IntegerRegisterSlot(pixel, kIntegerConstantRegisters) + index;
}

class Surface
{
public:
    virtual ~Surface() = default;
    virtual SurfaceDesc GetDesc() const = 0;
    // rect null: the whole surface. Read-only locks of render targets read the rendered pixels.
    virtual Result LockRect(LockedRect& locked, const Rect* rect, std::uint32_t flags) = 0;
    virtual Result UnlockRect() = 0;
};

class BaseTexture
{
public:
    virtual ~BaseTexture() = default;
    virtual ResourceType GetType() const = 0;
    virtual std::uint32_t GetLevelCount() const = 0;
    virtual Format GetFormat() const = 0;
    virtual Pool GetPool() const = 0;
    // Makes the texture resident; a hint.
    virtual void PreLoad() {}
};

class Texture : public BaseTexture
{
public:
    ResourceType GetType() const override { return ResourceTexture; }
    virtual SurfaceDesc GetLevelDesc(std::uint32_t level) const = 0;
    // The surface of a level, owned by the texture; null for a level that does not exist.
    virtual Surface* GetSurfaceLevel(std::uint32_t level) = 0;
    Result LockRect(std::uint32_t level, LockedRect& locked, const Rect* rect, std::uint32_t flags);
    Result UnlockRect(std::uint32_t level);
};

enum CubeFace : std::uint32_t
{
    FacePositiveX = 0,
    FaceNegativeX = 1,
    FacePositiveY = 2,
    FaceNegativeY = 3,
    FacePositiveZ = 4,
    FaceNegativeZ = 5,
};

class CubeTexture : public BaseTexture
{
public:
    ResourceType GetType() const override { return ResourceCubeTexture; }
    virtual SurfaceDesc GetLevelDesc(std::uint32_t level) const = 0;
    virtual Surface* GetCubeMapSurface(std::uint32_t face, std::uint32_t level) = 0;
};

class VolumeTexture : public BaseTexture
{
public:
    ResourceType GetType() const override { return ResourceVolumeTexture; }
    // Row pitch and slice pitch of a locked level.
    virtual Result LockBox(std::uint32_t level, LockedRect& locked, std::int32_t& slicePitch) = 0;
    virtual Result UnlockBox(std::uint32_t level) = 0;
    virtual std::uint32_t GetDepth() const = 0;
};

class VertexBuffer
{
public:
    virtual ~VertexBuffer() = default;
    // size 0: to the end. Discard gives a fresh buffer; NoOverwrite promises not to touch data in use.
    virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
    virtual Result Unlock() = 0;
    virtual std::uint32_t GetSize() const = 0;
    virtual std::uint32_t GetUsage() const = 0;
    virtual Pool GetPool() const = 0;
};

class IndexBuffer
{
public:
    virtual ~IndexBuffer() = default;
    virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
    virtual Result Unlock() = 0;
    virtual std::uint32_t GetSize() const = 0;
    virtual Format GetFormat() const = 0;
    virtual std::uint32_t GetUsage() const = 0;
    virtual Pool GetPool() const = 0;
};

class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
    // The elements including the end marker.
    virtual const std::vector<VertexElement>& GetElements() const = 0;
};

class VertexShader
{
public:
    virtual ~VertexShader() = default;
};

class PixelShader
{
public:
    virtual ~PixelShader() = default;
};

enum QueryIssue : std::uint32_t
{
    IssueEnd = 1,
    IssueBegin = 2,
};

// An occlusion query: GetData gives the number of samples that passed between begin and end.
class Query
{
public:
    virtual ~Query() = default;
    virtual Result Issue(std::uint32_t flags) = 0;
    // False while the answer is not there yet; flush asks the device to finish the work.
    virtual Result GetData(std::uint32_t& samples, bool flush) = 0;
};

class Device
{
public:
    virtual ~Device() = default;

    // Ok, DeviceLost (cannot be reset yet) or DeviceNotReset (Reset may be called).
    virtual Result TestCooperativeLevel() = 0;
    // Resizes the back buffers. Fails while default-pool resources (other than the device's own) live.
    virtual Result Reset(PresentParameters& parameters) = 0;
    virtual Result Present() = 0;
    // Test hook: the device behaves as a lost device until Reset succeeds.
    virtual void SimulateDeviceLoss() = 0;

    virtual Surface* GetBackBuffer(std::uint32_t index) = 0;
    // The automatic depth-stencil surface (null when the parameters asked for none).
    virtual Surface* GetDepthStencilSurface() = 0;
    // The picture last shown, as 32-bit A8R8G8B8 pixels, top row first.
    virtual Result GetFrontBufferData(std::vector<std::uint32_t>& pixels, std::uint32_t& width,
                                      std::uint32_t& height) = 0;
    // The pixels of a render target in its own format, rows of `pitch` bytes, top row first.
    virtual Result GetRenderTargetData(Surface* renderTarget, std::vector<std::uint8_t>& bytes,
                                       std::int32_t& pitch) = 0;
    virtual void SetGammaRamp(const GammaRamp& ramp) = 0;
    virtual void GetGammaRamp(GammaRamp& ramp) const = 0;
    virtual void EvictManagedResources() = 0;
    virtual const Caps& GetDeviceCaps() const = 0;
    virtual Result ValidateDevice(std::uint32_t& passes) = 0;

    virtual Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                 std::uint32_t usage, Format format, Pool pool,
                                 std::unique_ptr<Texture>& texture) = 0;
    virtual Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                     Format format, Pool pool, std::unique_ptr<CubeTexture>& texture) = 0;
    virtual Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                       std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                                       std::unique_ptr<VolumeTexture>& texture) = 0;
    virtual Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format, bool lockable,
                                      std::unique_ptr<Surface>& surface) = 0;
    virtual Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                             bool discard, std::unique_ptr<Surface>& surface) = 0;
    virtual Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                                      std::unique_ptr<VertexBuffer>& buffer) = 0;
    virtual Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format format, Pool pool,
                                     std::unique_ptr<IndexBuffer>& buffer) = 0;
    // The list ends with kDeclEnd.
    virtual Result CreateVertexDeclaration(const std::vector<VertexElement>& elements,
                                           std::unique_ptr<VertexDeclaration>& declaration) = 0;
    // Compile errors come back in `log`.
    virtual Result CreateVertexShader(const std::string& glsl, std::unique_ptr<VertexShader>& shader,
                                      std::string* log = nullptr) = 0;
    virtual Result CreatePixelShader(const std::string& glsl, std::unique_ptr<PixelShader>& shader,
                                     std::string* log = nullptr) = 0;
    virtual Result CreateQuery(std::unique_ptr<Query>& query) = 0;
    // A query whose GetData gives the fragments the pixel stage ran for between begin and end, hidden
    // ones included: how many times over the picture was drawn. NotAvailable where the device cannot count
    // them.
    virtual Result CreateFragmentQuery(std::unique_ptr<Query>& query)
    {
        query.reset();
        return NotAvailable;
    }

    virtual void SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual std::uint32_t GetRenderState(std::uint32_t state) const = 0;
    virtual void SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value) = 0;
    virtual std::uint32_t GetSamplerState(std::uint32_t sampler, std::uint32_t state) const = 0;
    virtual void SetTextureStageState(std::uint32_t stage, std::uint32_t state, std::uint32_t value) = 0;
    virtual std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t state) const = 0;
    virtual void SetTexture(std::uint32_t sampler, BaseTexture* texture) = 0;
    virtual BaseTexture* GetTexture(std::uint32_t sampler) const = 0;

    virtual void SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                                 std::uint32_t stride) = 0;
    virtual void SetIndices(IndexBuffer* buffer) = 0;
    virtual void SetVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual void SetVertexShader(VertexShader* shader) = 0;
    virtual void SetPixelShader(PixelShader* shader) = 0;
    virtual void SetVertexShaderConstantF(std::uint32_t first, const float* data, std::uint32_t count) = 0;
    virtual void SetPixelShaderConstantF(std::uint32_t first, const float* data, std::uint32_t count) = 0;
    // `count` int4 registers.
    virtual void SetVertexShaderConstantI(std::uint32_t first, const std::int32_t* data, std::uint32_t count) = 0;
    virtual void SetPixelShaderConstantI(std::uint32_t first, const std::int32_t* data, std::uint32_t count) = 0;
    // `count` bool registers, one value each (non-zero is true).
    virtual void SetVertexShaderConstantB(std::uint32_t first, const std::int32_t* data, std::uint32_t count) = 0;
    virtual void SetPixelShaderConstantB(std::uint32_t first, const std::int32_t* data, std::uint32_t count) = 0;

    // Fixed-function state: stored for the generated fixed-function programs to read.
    virtual void SetTransform(std::uint32_t state, const Matrix& matrix) = 0;
    virtual const Matrix& GetTransform(std::uint32_t state) const = 0;
    virtual void SetMaterial(const Material& material) = 0;
    virtual const Material& GetMaterial() const = 0;
    virtual void SetLight(std::uint32_t index, const Light& light) = 0;
    virtual void LightEnable(std::uint32_t index, bool enable) = 0;
    virtual bool GetLight(std::uint32_t index, Light& light, bool& enabled) const = 0;
    // Planes in clip space, enabled by the bits of RsClipPlaneEnable.
    virtual void SetClipPlane(std::uint32_t index, const float plane[4]) = 0;

    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual const Viewport& GetViewport() const = 0;
    virtual void SetScissorRect(const Rect& rect) = 0;
    // Setting render target 0 resets the viewport to the whole target, as the original device does.
    virtual Result SetRenderTarget(std::uint32_t index, Surface* surface) = 0;
    virtual Surface* GetRenderTarget(std::uint32_t index) const = 0;
    virtual void SetDepthStencilSurface(Surface* surface) = 0;

    // Clears the viewport (within the scissor rectangle when scissoring is on).
    virtual Result Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) = 0;
    virtual Result BeginScene() = 0;
    virtual Result EndScene() = 0;
    // Hands what was drawn so far to the rasteriser without waiting for it, so that it works while the
    // caller goes on setting up the next draws.
    virtual void Flush() {}
    virtual Result DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitives) = 0;
    virtual Result DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t minIndex,
                                        std::uint32_t vertices, std::uint32_t startIndex,
                                        std::uint32_t primitives) = 0;
    // Draws from memory; stream 0 is unbound afterwards.
    virtual Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitives, const void* vertices,
                                   std::uint32_t stride) = 0;
};

// The object that answers adapter questions and makes devices.
class System
{
public:
    virtual ~System() = default;
    virtual AdapterIdentifier GetAdapterIdentifier() const = 0;
    virtual Caps GetDeviceCaps() const = 0;
    virtual DisplayMode GetAdapterDisplayMode() const = 0;
    virtual std::vector<DisplayMode> EnumAdapterModes(Format format) const = 0;
    virtual Result CheckDeviceFormat(Format adapterFormat, std::uint32_t usage, ResourceType type,
                                     Format format) const = 0;
    virtual Result CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                          Format depthFormat) const = 0;
    virtual Result CreateDevice(void* window, std::uint32_t flags, PresentParameters& parameters,
                                std::unique_ptr<Device>& device) = 0;
};

// The OpenGL system; devices need a window created with SDL_WINDOW_OPENGL.
std::unique_ptr<System> CreateGLSystem();

// Number of vertices a primitive count uses.
std::uint32_t VertexCount(std::uint32_t type, std::uint32_t primitives);

} // namespace gfx
