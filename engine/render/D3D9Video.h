#pragma once
// D3D9Video: the video device. It creates the device for the engine window, survives device loss by
// releasing and re-creating every default-pool resource around a reset, filters redundant state changes
// through caches (render, sampler and texture-stage states, stage textures, streams, index buffer,
// declaration, shader constants), counts what each frame draws, and offers the effect system cached
// device operations beyond the interface. Its log lines begin "D3D9Video: ".
#include <array>
#include <memory>
#include <vector>

#include "engine/render/hlsl/HlslCompiler.h"
#include "engine/render/Video.h"
#include "platform/gfx/Device.h"

class kxDeviceResource;
class kxDFTexture;
struct kxParameterSlot;
class kxShaderInstance;
class kxSharedVertexFormat;
class kxTextureResource;
class D3D9IndexBuffer;
class D3D9VertexBuffer;

// The state caches start at this value, which no real state has, so the first set always reaches the
// device.
constexpr std::uint32_t kUnsetState = 0xFDFDFDFDu;

class D3D9Video : public kxVideo
{
public:
    // Without a system the OpenGL one is used; tests pass the recording null system.
    explicit D3D9Video(std::unique_ptr<gfx::System> system = nullptr);
    ~D3D9Video() override;

    bool Open(kxWindow* window, const kxVideoMode& mode, std::vector<kxTexture*>& backBuffers) override;
    void AddDeviceListener(kxDeviceListener* listener) override;
    void RemoveDeviceListener(kxDeviceListener* listener) override;
    void SetGamma(float black, float clip) override;
    kxTexture* CreateTexture(const kxTextureDesc& desc) override;
    kxTexture* CreateRenderSurface(const kxTextureDesc& desc) override;
    kxShader* CreateShader(const std::u16string& fileName) override;
    kxVertexBuffer* CreateVertexBuffer(std::int32_t stride, std::int32_t count, bool dynamic,
                                       bool hardware) override;
    kxIndexBuffer* CreateIndexBuffer(std::int32_t count, std::int32_t vertexCount, bool dynamic,
                                     bool hardware) override;
    kxVertexFormat* GetVertexFormat(const std::vector<gfx::VertexElement>& elements) override;
    kxDepthStencil* CreateDepthStencil(const kxVideoMode& size, std::int32_t format, bool discard,
                                       kxTexture* match) override;
    bool SetRenderTarget(kxTexture* texture) override;
    kxTexture* GetRenderTarget() override { return currentRenderTarget; }
    bool SetDepthStencil(kxDepthStencil* surface) override;
    kxDepthStencil* GetDepthStencil() override { return currentDepthStencil; }
    void SetViewport(kxParameterSet* parameters, const Rect& rect, float minZ, float maxZ) override;
    void SetVertexBuffer(std::int32_t stream, kxVertexBuffer* buffer) override;
    void SetIndexBuffer(kxIndexBuffer* buffer) override;
    // A vertex or index buffer is going: the stream and index caches forget it.
    void ForgetBuffer(const void* buffer);
    // A shared vertex format is going: the format cache forgets it.
    void ForgetVertexFormat(const kxSharedVertexFormat* format);
    // A texture object is going: the stages forget it as well.
    void ForgetTexture(kxTexture* texture) override;
    void SetVertexFormat(kxVertexFormat* format) override;
    void SetShader(kxShader* shader, std::int32_t passValue, std::int32_t styleKey) override;
    void SetDetail(std::int32_t level) override;
    void SetTextureDetail(std::int32_t level) override { textureDetail = level; }
    void BeginScene() override;
    void Clear(std::int32_t flags, const Colour& colour, float z, std::int32_t stencil) override;
    void EndScene() override;
    void Flush() override;
    void Present() override;
    bool Screenshot(std::vector<std::uint32_t>& pixels) override;
    bool ReadRenderTarget(kxTexture* texture, std::vector<std::uint32_t>& pixels) override;
    void AttachQuery(kxOcclusionQuery* query) override;
    void DetachQuery(kxOcclusionQuery* query) override;
    void BeginQuery(kxOcclusionQuery* query) override;
    void EndQuery(kxOcclusionQuery* query) override;
    void PollQueries(bool flush) override;
    void DrawIndexed(const kxRange& indices, const kxRange& vertices, std::int32_t type) override;
    void Draw(const kxRange& vertices, std::int32_t type) override;
    void DrawPoint(const Vec3& p, const Colour& colour) override;
    void DrawLine(const Vec3& a, const Vec3& b, const Colour& colour) override;
    void DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Colour& colour) override;

    // Cached device operations of the effect system.
    void SetRenderStateCached(std::uint32_t state, std::uint32_t value);
    void SetSamplerStateCached(std::uint32_t sampler, std::uint32_t state, std::uint32_t value);
    void SetTextureStageStateCached(std::uint32_t stage, std::uint32_t state, std::uint32_t value);
    void SetTexture(std::int32_t stage, kxTexture* texture);
    // `registerSet` is the constant table's (float registers unless said); the slot's value is converted to
    // what the registers hold.
    void SetVertexShaderConstants(const kxRange& registers, const kxParameterSlot* slot,
                                  std::int32_t registerSet = HlslRegisterFloat4);
    void SetPixelShaderConstants(const kxRange& registers, const kxParameterSlot* slot,
                                 std::int32_t registerSet = HlslRegisterFloat4);
    void UseSoftwareBuffers();
    gfx::Result CheckFormat(std::uint32_t usage, gfx::ResourceType type, gfx::Format format);
    gfx::Result CheckDepthMatch(gfx::Format renderTargetFormat, gfx::Format depthFormat);
    // The first candidate of the format's fallback chain that passes the format check; 0 when none does.
    gfx::Format ChooseFormat(gfx::Format format, std::uint32_t usage, gfx::ResourceType type);

    gfx::Device* Device() const { return device.get(); }
    gfx::System* System() const { return system.get(); }
    // Test hook: the device is lost until the next Present finds that it can be reset.
    void SimulateDeviceLoss();

    // Resource lists: each resource adds itself when made and removes itself when destroyed.
    std::vector<kxTextureResource*> textureResources;
    std::vector<D3D9VertexBuffer*> vertexBuffers;
    std::vector<D3D9IndexBuffer*> indexBuffers;
    std::vector<kxSharedVertexFormat*> vertexFormats;
    std::vector<kxShaderInstance*> shaderInstances;
    std::vector<kxDepthStencil*> depthStencilSurfaces;

    // Read after every Open; the back buffer's and the device's own depth surface (not counted).
    gfx::Surface* backBufferSurface = nullptr;
    gfx::Format backBufferFormat = gfx::FormatUnknown;
    gfx::Surface* defaultDepthSurface = nullptr;
    gfx::Format defaultDepthFormat = gfx::FormatUnknown;
    kxWindow* window = nullptr;
    kxVertexFormat* lineFormat = nullptr;
    kxShader* lineShader = nullptr;
    gfx::GammaRamp gammaRamp{};
    gfx::DisplayMode displayMode;
    gfx::Caps caps;
    std::int32_t textureDetail = 0;
    kxShader* currentShader = nullptr;
    std::int32_t passValue = 0;
    std::int32_t styleIndex = -2;
    std::u16string pixelShaderProfile;
    std::u16string vertexShaderProfile;
    bool open = false;
    std::vector<kxOcclusionQuery*> attachedQueries;
    std::vector<std::unique_ptr<gfx::Query>> freeQueries;
    std::vector<kxDeviceListener*> listeners;
    // The effect system keeps these.
    gfx::VertexShader* currentVertexShader = nullptr;
    gfx::PixelShader* currentPixelShader = nullptr;
    std::int32_t fixedFunctionValue = 0;
    // DF owners of the textures bound since the last SetShader.
    std::vector<kxDFTexture*> drawDFOwners;

private:
    struct StreamEntry
    {
        kxVertexBuffer* buffer = nullptr;
        std::int32_t offset = 0;
    };
    struct FormatCheck
    {
        std::uint32_t usage;
        gfx::ResourceType type;
        gfx::Format format;
        gfx::Result result;
    };
    struct ConstantOwner
    {
        const kxParameterSlot* slot = nullptr;
        std::int32_t changeCount = 0;
    };

    void ResetDevice(const kxVideoMode& mode, bool lockable, std::int32_t backBufferCount);
    // Calls `action` with every resource a reset takes down: the default-pool textures and buffers and all
    // depth surfaces.
    template <class Action> void ForEachResetResource(Action action);
    void CreateDevice(kxWindow* window, const kxVideoMode& mode, bool lockable, std::int32_t backBufferCount);
    void UnbindStageTextures();
    void UploadConstants(bool vertex, const kxRange& registers, const kxParameterSlot* slot,
                         std::int32_t registerSet);
    // Runs the draw once per fragment of the current pass (a template: a std::function allocates per draw).
    template <class DrawCall> void RunShader(const DrawCall& draw);
    void DFFeedback();
    void DebugDraw(std::int32_t type, const Vec3* points, std::int32_t count, const Colour& colour);
    // At the present: ends the frame's fragment count, reads the one before and starts the next.
    void CountFragments();
    void StopCountingFragments();

    std::unique_ptr<gfx::System> system;
    std::unique_ptr<gfx::Device> device;
    gfx::PresentParameters presentParameters;
    // Attached queries keep plain pointers to device queries owned here.
    std::vector<std::unique_ptr<gfx::Query>> attachedDeviceQueries;
    // The fragment counts take turns: one counts the frame being made while the other, ended a frame
    // earlier, is read without waiting.
    std::unique_ptr<gfx::Query> fragmentQueries[2];
    bool fragmentQueryEnded[2] = {};
    std::int32_t fragmentQueryRunning = -1;
    kxTexture* currentRenderTarget = nullptr;
    kxDepthStencil* currentDepthStencil = nullptr;
    std::vector<StreamEntry> streams;
    kxIndexBuffer* currentIndexBuffer = nullptr;
    kxSharedVertexFormat* currentVertexFormat = nullptr;
    std::vector<FormatCheck> formatChecks;
    std::vector<std::uint8_t> vertexConstants;
    std::vector<ConstantOwner> vertexOwners;
    std::vector<std::uint8_t> pixelConstants;
    std::vector<ConstantOwner> pixelOwners;
    // A slot's value converted to register contents.
    std::vector<std::uint8_t> convertedConstants;
    std::array<kxTexture*, 16> stageTextures{};
    std::array<std::uint32_t, 209> renderStateCache{};
    std::array<std::array<std::uint32_t, 13>, 16> samplerStateCache{};
    std::array<std::array<std::uint32_t, 32>, 8> stageStateCache{};
};

// Draws only inside a rectangle of the render target (in its pixels) while it lives; without a device it does
// nothing, and the draws meanwhile cover what they would anyway.
class kxScopedScissor
{
public:
    kxScopedScissor(kxVideo* target, const IntRect& rect);
    ~kxScopedScissor();
    kxScopedScissor(const kxScopedScissor&) = delete;
    kxScopedScissor& operator=(const kxScopedScissor&) = delete;

private:
    D3D9Video* video;
};
