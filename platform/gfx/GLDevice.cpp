// The GL device itself: its lifetime, reset and present, the state it is given, the bookkeeping for
// resources that go, and the draws, which apply framebuffers, raster state, constants, streams,
// textures and samplers lazily. See GLInternal.h for the backend as a whole.
#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/core/PictureFit.h"
#include "platform/gfx/GLInternal.h"

namespace gfx::glbackend
{

namespace
{

// The state's number is the table index: 4 gives GL_LEQUAL. Numbers 0 and 8 both mean a test that
// passes, and a number past the table does the same, so a bad state value cannot read out of
// bounds.
GLenum CompareFunc(std::uint32_t c)
{
    static const GLenum table[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return c < 9 ? table[c] : GL_ALWAYS;
}

// Numbers without a case fall to GL_ONE. BlendBothSrcAlpha and BlendBothInvSrcAlpha have no case
// here because one such value sets the source and the destination factor together; ApplyRaster
// resolves them before it calls this.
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

// The names cross over: the saturating operations are GL's plain GL_INCR and GL_DECR, which clamp,
// while the plain ones need the _WRAP forms. Swapping them would only show once a count passes 0
// or the maximum.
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

// Direct3D 9 lets the driver queue up to three frames before Present waits.
constexpr std::size_t kFramesInFlight = 3;

// Without a display nothing holds a shown window to a refresh rate (the offscreen and dummy drivers).
bool ShownWithoutDisplay(SDL_Window* window)
{
    // The name is null while no video driver is initialised, and strcmp must not see that; the
    // answer is then false and presents are not paced.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
           (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

// The gfxDeviceState block of the shader prelude (GLShaders.cpp).
struct DeviceStateBlock
{
    // Each member is a whole number of 16-byte vectors, so the C++ layout equals std140 without
    // padding: 3 * 16 + 6 * 16 = 144 bytes. A lone float or a three-float array added here would
    // break that match. PrepareDraw fills the block.
    float halfPixel[4];
    float alphaReference[4];
    std::int32_t flags[4];
    float clipPlanes[6][4];
};

} // namespace

// Makes no GL calls; Init creates the GL objects and can report failure. The constant files hold
// four floats a register, and their length comes from the slot one past the last bool register, so
// the bools fit in the same array.
GLDevice::GLDevice(SDL_Window* w, SDL_GLContext c, const PresentParameters& p)
    : window(w), context(c), parameters(p)
{
    vertexConstants.assign(BoolRegisterSlot(false, kBoolConstantRegisters) * 4, 0.0f);
    pixelConstants.assign(BoolRegisterSlot(true, kBoolConstantRegisters) * 4, 0.0f);
    for (int i = 0; i < 256; ++i)
    {
        // The identity ramp: multiplying by 257 spreads 8 bits over 16, so 0 stays 0, 128 becomes
        // 32896 and 255 becomes 65535.
        gamma.red[i] = gamma.green[i] = gamma.blue[i] = static_cast<std::uint16_t>(i * 257);
    }
}

bool GLDevice::Init()
{
    // Clip-space depth runs from 0 to 1 as in Direct3D, not from GL's default of -1. Rendered
    // images keep the picture's top row in texture row 0, which GL regards as the bottom; the
    // viewport, the culling and the present all count on that.
    gl::ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    gl::FrontFace(GL_CCW);
    gl::Disable(GL_DITHER);
    // The scissor test stays on for the life of the device, and ApplyRaster expresses "no
    // scissoring" as a rectangle equal to the viewport. Code that draws or clears outside
    // ApplyRaster has to set its own rectangle.
    gl::Enable(GL_SCISSOR_TEST);
    // Buffers 0 to 3 hold the vertex constants, the pixel constants, the device state and the
    // fixed-function values, each bound at the uniform binding of the same number. Later updates
    // write into the same buffer objects, so the bindings need no renewal per draw.
    gl::CreateBuffers(4, constantBuffers);
    gl::NamedBufferData(constantBuffers[0], static_cast<GLsizeiptr>(vertexConstants.size() * 4),
                        vertexConstants.data(), GL_DYNAMIC_DRAW);
    gl::NamedBufferData(constantBuffers[1], static_cast<GLsizeiptr>(pixelConstants.size() * 4),
                        pixelConstants.data(), GL_DYNAMIC_DRAW);
    // Allocated without contents: CreateOwnSurfaces sets deviceStateDirty, so the first draw
    // prepared fills it.
    gl::NamedBufferData(constantBuffers[2], sizeof(DeviceStateBlock), nullptr, GL_DYNAMIC_DRAW);
    gl::NamedBufferData(constantBuffers[3], sizeof(FixedFunctionBlock), nullptr, GL_DYNAMIC_DRAW);
    for (GLuint i = 0; i < 4; ++i)
    {
        gl::BindBufferBase(GL_UNIFORM_BUFFER, i, constantBuffers[i]);
    }
    gl::CreateBuffers(1, &streamBuffer);
    // A core profile draws only with a vertex array bound, even when no attribute is read. This
    // one serves draws without a declaration, the next one the present, whose vertices come from
    // gl_VertexID alone.
    gl::CreateVertexArrays(1, &emptyVao);
    gl::CreateVertexArrays(1, &presentVao);

    // Present: the back buffer drawn flipped, each channel through the gamma ramp.
    const char* vs = "#version 450 core\nout vec2 uv;\nvoid main() {\n"
                     "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                     "  uv = vec2(p.x, 1.0 - p.y);\n  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
    // The sampled channel is turned back into a ramp index by scaling and rounding: 0.5 gives
    // int(127.5 + 0.5) = 128. The ramp sits at binding 4, just past the four blocks that the draws
    // use.
    const char* fs =
        "#version 450 core\nlayout(binding = 0) uniform sampler2D image;\n"
        "layout(std140, binding = 4) uniform gfxGamma { vec4 ramp[256]; };\nin vec2 uv;\nout vec4 color;\n"
        "void main() {\n  ivec3 c = ivec3(texture(image, uv).rgb * 255.0 + 0.5);\n"
        "  color = vec4(ramp[c.r].r, ramp[c.g].g, ramp[c.b].b, 1.0);\n}\n";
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
    // A shader attached to a program is only flagged for deletion, so the linked program keeps
    // working and the shaders go when it does.
    gl::DeleteShader(v);
    gl::DeleteShader(f);
    // Pixel for pixel at the back buffer's own size, filtered when scaled to another window size.
    for (GLuint* sampler : {&presentSampler, &scaledSampler})
    {
        const GLint filter = sampler == &presentSampler ? GL_NEAREST : GL_LINEAR;
        gl::CreateSamplers(1, sampler);
        gl::SamplerParameteri(*sampler, GL_TEXTURE_MIN_FILTER, filter);
        gl::SamplerParameteri(*sampler, GL_TEXTURE_MAG_FILTER, filter);
        // Clamping keeps the linear filter from blending the opposite edge of the picture into its
        // border when it is scaled.
        gl::SamplerParameteri(*sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::SamplerParameteri(*sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Creates the gamma buffer as well, so it has to come before the DrawPicture calls below;
    // these also need the back buffer that CreateOwnSurfaces makes.
    SetGammaRamp(gamma);
    states.SetDefaults(parameters.enableAutoDepthStencil);
    if (!CreateOwnSurfaces())
    {
        return false;
    }
    // Drivers that compile programs at their first draw (llvmpipe) would stall the first present, or a
    // later one (a reset, full screen): draw the present both ways once now. The next present covers it.
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    DrawPicture(h, 0, 0, 1, 1, false);
    DrawPicture(h, 0, 0, 1, 1, true);
    return true;
}

// The context goes last because each GL delete before it needs the context to be current. The
// present program and its two samplers are deleted by name, as they are kept outside the program
// and sampler caches.
GLDevice::~GLDevice()
{
    for (GLsync frame : framesInFlight)
    {
        gl::DeleteSync(frame);
    }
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
    gl::DeleteBuffers(1, &gammaBuffer);
    gl::DeleteSamplers(1, &presentSampler);
    gl::DeleteSamplers(1, &scaledSampler);
    SDL_GL_DeleteContext(context);
}

// Builds the back buffers, the optional depth surface and the front copy from `parameters`, then
// selects the first back buffer as the target. It appends to backBuffers, so the old surfaces must
// be gone first. After a failure the surfaces already made stay until DestroyOwnSurfaces.
bool GLDevice::CreateOwnSurfaces()
{
    const std::uint32_t w = parameters.backBufferWidth, h = parameters.backBufferHeight;
    // A count of 0 still makes one back buffer: Present, DrawPicture and the default render target
    // all read backBuffers[0].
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
    // Holds the picture last presented, for GetFrontBufferData, since the back buffer is drawn
    // over by the next frame.
    frontTexture = MakeTexture(GL_TEXTURE_2D, FormatA8R8G8B8, 1, w, h, 1);
    frontWidth = w;
    frontHeight = h;
    renderTarget = backBuffers[0].get();
    // Null without an automatic depth surface; ApplyRaster then turns the depth and stencil tests
    // off whatever the render states say.
    depthSurface = autoDepth.get();
    viewport = Viewport{0, 0, w, h, 0, 1};
    scissor = Rect{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    // What GL holds belongs to the previous surfaces, or to nothing at all on the first call, so
    // everything that depends on the target's size or identity is applied anew at the next draw.
    framebufferDirty = viewportDirty = rasterDirty = deviceStateDirty = true;
    return true;
}

void GLDevice::DestroyOwnSurfaces()
{
    // Both are plain pointers that may refer to the surfaces owned below, so they are cleared
    // before the owners destroy them.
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

// A call refused by the first check changes nothing. Past it the old surfaces are gone, so a
// failure leaves the device lost, and a success returns states and bindings to their defaults. The
// shader constants and the gamma ramp keep their values.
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
    // Clearing the pointers is not enough, as GL still has the old textures bound; the dirty flags
    // make the next draw release each unit.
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

// Copies the back buffer to the front copy, draws it to the window, swaps, then holds the caller
// back: first by the number of frames the GPU still has queued, then by the clock when there is no
// display. A lost device reports DeviceLost here, while draws and clears on it return Ok.
Result GLDevice::Present()
{
    if (lost)
    {
        return DeviceLost;
    }
    GLSurface* back = backBuffers[0].get();
    // A raw copy taken before the gamma ramp is applied, so GetFrontBufferData returns the picture
    // as rendered and not as the window shows it.
    gl::CopyImageSubData(back->texture, GL_TEXTURE_2D, 0, 0, 0, 0, frontTexture, GL_TEXTURE_2D, 0, 0, 0, 0,
                         static_cast<GLsizei>(frontWidth), static_cast<GLsizei>(frontHeight), 1);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // A window of another size (a desktop-sized full screen, a resized window) shows the whole picture as
    // large as fits, with black bars.
    const platform::PictureFit fit = platform::FitPicture(static_cast<std::int32_t>(frontWidth),
                                                          static_cast<std::int32_t>(frontHeight), w, h);
    // Compares the fit with the picture and not with the window. A 640x480 picture in a 1920x1080
    // window becomes 1440x1080: it is scaled, and as its width differs from the window's it also
    // gets bars.
    const bool scaled = fit.width != static_cast<std::int32_t>(frontWidth) ||
                        fit.height != static_cast<std::int32_t>(frontHeight);
    // The clear obeys the scissor and the colour mask, both left over from the last draw, so they
    // are opened to the whole window first; otherwise old pixels could stay in the bars.
    // DrawPicture then narrows the scissor to the picture and marks the cached state for renewal.
    if (fit.width != w || fit.height != h)
    {
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl::Scissor(0, 0, w, h);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl::ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl::Clear(GL_COLOR_BUFFER_BIT);
    }
    DrawPicture(h, fit.x, fit.y, fit.width, fit.height, scaled);
    SDL_GL_SwapWindow(window);
    // Frames queued without bound make memory grow and the context's deletion wait for them all.
    framesInFlight.push_back(gl::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    WaitForFrames(kFramesInFlight);
    PaceWithoutDisplay();
    return Ok;
}

// Draws the first back buffer into a rectangle of the window, with y counted from the top. It sets
// GL directly, past the lazy bookkeeping, so it must record each binding it makes and mark the
// rest dirty; a state added here without that would leak into the next draw.
void GLDevice::DrawPicture(int drawableHeight, int x, int y, int width, int height, bool scaled)
{
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFramebuffer = 0;
    framebufferDirty = true;
    // GL's window origin is the bottom left.
    const int bottom = drawableHeight - y - height;
    // The rectangle's lower edge counted from the bottom: with a drawable 100 high, y = 10 and a
    // height of 20, bottom is 70.
    gl::Viewport(x, bottom, width, height);
    gl::Scissor(x, bottom, width, height);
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
    gl::BindTextureUnit(0, backBuffers[0]->texture);
    gl::BindBufferBase(GL_UNIFORM_BUFFER, 4, gammaBuffer);
    const GLuint sampler = scaled ? scaledSampler : presentSampler;
    gl::BindSampler(0, sampler);
    // Recorded so that PrepareDraw recognises a present sampler on unit 0 and replaces it, even
    // though no sampler state has changed since. The texture of that unit was replaced too, hence
    // its dirty flag.
    boundSamplers[0] = sampler;
    textureDirty[0] = true;
    // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle that covers the
    // whole viewport and is cut to it. A single triangle has no diagonal seam where pixels would
    // be shaded twice.
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    // Without programDirty the next draw with unchanged shaders would run the present program, and
    // without streamsDirty it would use the empty vertex array.
    viewportDirty = rasterDirty = programDirty = streamsDirty = true;
}

// Blocks until at most `most` frames are unfinished, oldest first. With 3, the fourth present in a
// row waits for the first frame.
void GLDevice::WaitForFrames(std::size_t most)
{
    while (framesInFlight.size() > most)
    {
        GLsync oldest = framesInFlight.front();
        GLenum state = GL_TIMEOUT_EXPIRED;
        while (state == GL_TIMEOUT_EXPIRED)
        {
            // Waits a second at a time and tries again on a timeout; any other result, a failed
            // wait included, ends the loop. The flush bit makes sure that the fence has reached
            // the GPU, without which the wait might not end.
            state = gl::ClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
        }
        gl::DeleteSync(oldest);
        framesInFlight.pop_front();
    }
}

void GLDevice::PaceWithoutDisplay()
{
    // A display would hold a shown window to its refresh rate; without one the loop would spin as fast as
    // the driver takes frames. Hidden windows (tests, tools) are not held.
    if (!ShownWithoutDisplay(window))
    {
        // Back to the clock's epoch, so that a window shown later starts a new rhythm and does not
        // wait for an old deadline.
        nextPresent = {};
        return;
    }
    SDL_DisplayMode mode{};
    // SDL reports a refresh rate of 0 when it does not know it; both that and a failed query count
    // as 60, which makes the period 16666666 ns and keeps the division below from a zero divisor.
    const int rate =
        SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    const auto period = std::chrono::nanoseconds(1000000000 / rate);
    const auto now = std::chrono::steady_clock::now();
    if (now < nextPresent)
    {
        std::this_thread::sleep_until(nextPresent);
        // The next deadline counts from this one and not from the time of waking, so late wake-ups
        // do not add up and slow the rate.
        nextPresent += period;
    }
    else
    {
        // A late frame starts the rhythm again from now. Adding periods to the old deadline would
        // let a run of frames through unpaced until it had caught up.
        nextPresent = now + period;
    }
}

// Returns the copy made by the last Present, top row first, as 32-bit pixels. Bytes in the order
// blue, green, red, alpha read as 0xAARRGGBB on a little-endian machine.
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

// Reads a surface back in its own format. Null, unknown, compressed and depth surfaces are refused
// before the output arguments are touched; the null test comes first because the others read the
// description.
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
    // Rows are written without padding. With GL's default alignment of 4, a row of three 2-byte
    // pixels would take 8 bytes and not 6.
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    // A negative layer marks a surface that is not one layer of a larger texture; the read then
    // starts at depth 0.
    gl::GetTextureSubImage(s->texture, s->level, 0, 0, s->layer < 0 ? 0 : s->layer,
                           static_cast<GLsizei>(s->desc.width), static_cast<GLsizei>(s->desc.height), 1,
                           f.format, f.type, static_cast<GLsizei>(bytes.size()), bytes.data());
    return gl::GetError() == GL_NO_ERROR ? Ok : InvalidCall;
}

void GLDevice::SetGammaRamp(const GammaRamp& ramp)
{
    gamma = ramp;
    // Read by the present as constants: a texture lookup per channel costs the software rasteriser a
    // sampler walk on every pixel of the window.
    float values[256 * 4];
    for (int i = 0; i < 256; ++i)
    {
        // Each ramp step becomes one vec4, the 16-byte stride that std140 gives array elements. An
        // entry of 32896 turns into about 0.502; the fourth component is filler.
        values[i * 4] = static_cast<float>(ramp.red[i]) / 65535.0f;
        values[i * 4 + 1] = static_cast<float>(ramp.green[i]) / 65535.0f;
        values[i * 4 + 2] = static_cast<float>(ramp.blue[i]) / 65535.0f;
        values[i * 4 + 3] = 1.0f;
    }
    if (gammaBuffer == 0)
    {
        gl::CreateBuffers(1, &gammaBuffer);
    }
    gl::NamedBufferData(gammaBuffer, sizeof values, values, GL_DYNAMIC_DRAW);
}

// Nothing is sent to GL here: the change is only marked, and PrepareDraw applies it. When the
// state block returns false, nothing is marked.
void GLDevice::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    if (!states.SetRenderState(state, value))
    {
        return;
    }
    if (state == RsAlphaTestEnable || state == RsAlphaFunc || state == RsAlphaRef ||
        state == RsClipPlaneEnable)
    {
        // The core profile has no alpha test, so these values travel to the shaders in the
        // device-state block. The clip-plane mask is needed in both places: as a shader flag and
        // as GL enables in ApplyRaster.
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

// A sampler number without a unit gives a negative index and is ignored. Only the plain pointer is
// kept, so ForgetTexture has to be called before a bound texture goes.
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

namespace
{

// Grows a half-open range of registers, where an end of 0 means nothing is dirty. The result is
// one span that may cover untouched registers between two writes: 4 to 8 joined with 20 to 22
// gives 4 to 22.
void MarkDirty(std::pair<std::uint32_t, std::uint32_t>& dirty, std::uint32_t first, std::uint32_t end)
{
    dirty = dirty.second == 0 ? std::make_pair(first, end)
                              : std::make_pair(std::min(dirty.first, first), std::max(dirty.second, end));
}

} // namespace

// Stores registers in the CPU copy; PrepareDraw uploads the dirty span. `base` is the register in
// the file where this kind of constant begins, `registers` how many of the kind there are.
void GLDevice::SetConstants(std::vector<float>& file, std::pair<std::uint32_t, std::uint32_t>& dirty,
                            std::uint32_t base, std::uint32_t registers, std::uint32_t first, const void* data,
                            std::uint32_t count)
{
    if (first >= registers || !data)
    {
        return;
    }
    // Cuts a write that runs past the end: 10 registers from 250 of 256 become 6. The subtraction
    // cannot wrap, because `first` was checked above. The copy is bit for bit, so integers survive
    // in the float array.
    count = std::min(count, registers - first);
    std::memcpy(&file[(base + first) * 4], data, count * 16);
    MarkDirty(dirty, base + first, base + first + count);
}

void GLDevice::SetBools(std::vector<float>& file, std::pair<std::uint32_t, std::uint32_t>& dirty,
                        std::uint32_t base, std::uint32_t first, const std::int32_t* data, std::uint32_t count)
{
    if (first >= kBoolConstantRegisters || !data)
    {
        return;
    }
    count = std::min(count, kBoolConstantRegisters - first);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // A bool takes a whole register: the integer 1 or 0, then three zeros. Any non-zero input
        // becomes 1. memcpy keeps the integer's bits; assigning to the floats would store 1.0f, a
        // different pattern.
        const std::int32_t slot[4] = {data[i] != 0 ? 1 : 0, 0, 0, 0};
        std::memcpy(&file[(base + first + i) * 4], slot, sizeof slot);
    }
    MarkDirty(dirty, base + first, base + first + count);
}

// Only target 0 exists: a higher index accepts null, so callers may clear it, and refuses a
// surface. Changing the target also sets the viewport and the scissor to its full size, so a
// caller's own viewport has to be set afterwards.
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

// Drops each framebuffer that has the surface as its colour or its depth part, since one surface
// can be paired with several others. With the render target gone, ApplyFramebuffer fails and draws
// are refused until a new one is set.
void GLDevice::ForgetSurface(std::uint64_t serial)
{
    for (auto it = framebuffers.begin(); it != framebuffers.end();)
    {
        if (it->first.first == serial || it->first.second == serial)
        {
            if (boundFramebuffer == it->second)
            {
                // Unbinds before deleting and records it, because GL may hand out the same name
                // again and the new framebuffer would then pass for the one already bound.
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

// Goes through all units, as one texture can be bound to several at once.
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

// The declaration must not be null, as its vertex array is read. Clearing boundVao matters because
// GL may reuse the deleted name, and PrepareDraw would then skip binding the new array.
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

// Compares addresses only, so vertex and index buffers share this method. A stream is cleared
// whole, offset and stride included.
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

// Binds the framebuffer for the current pair of colour and depth surfaces, creating it on first
// use. False means there is no render target.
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
    // Serial 0 stands for no depth surface, so the same target with and without depth gets two
    // framebuffers.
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
            // D24S8 keeps stencil in the same texture, so it is attached at the combined point; at
            // the depth point alone its stencil could not be used.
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

// Applies the whole raster state whenever part of it is dirty. The viewport comes first since the
// scissor rectangle is derived from it, which is why a viewport change also sets rasterDirty.
void GLDevice::ApplyRaster()
{
    const auto& rs = states.renderStates;
    if (viewportDirty)
    {
        // y is passed on unflipped, because row 0 of a target is the top of the picture.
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
    // Rectangles that do not meet give a negative size, which GL rejects, leaving the old scissor
    // in force. A right edge of 100 and a left edge of 150 give -50, raised to 0, so nothing is
    // drawn.
    gl::Scissor(clip.left, clip.top, std::max(clip.right - clip.left, 0),
                std::max(clip.bottom - clip.top, 0));

    if (rs[RsCullMode] == CullNone)
    {
        gl::Disable(GL_CULL_FACE);
    }
    else
    {
        gl::Enable(GL_CULL_FACE);
        // GL sees the picture upside down, so triangles that are clockwise on the screen are
        // counter-clockwise to it, and therefore its front faces. Culling clockwise triangles thus
        // means culling GL_FRONT.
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
        // The depth mask can stay as it is: GL writes no depth while the test is disabled.
        gl::Disable(GL_DEPTH_TEST);
    }
    const float bias = FloatFromBits(rs[RsDepthBias]), slope = FloatFromBits(rs[RsSlopeScaleDepthBias]);
    if (bias != 0.0f || slope != 0.0f)
    {
        gl::Enable(GL_POLYGON_OFFSET_FILL);
        // The state holds a depth offset in the 0 to 1 range, GL wants steps of the depth buffer.
        // With 24 bits there are 2^24 = 16777216 steps, so a bias of 0.0001 becomes about 1678
        // units.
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
            // For these two values the source state decides both factors and the destination state
            // is ignored.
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
        // The alpha equation follows the colour one unless separate alpha blending is on, as do
        // the alpha factors below.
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
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha: a mask of 7 writes colour and keeps the
    // target's alpha.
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

// Returns a sampler object for the unit's current state. Units with equal states share one object,
// which lives until the device goes, so an object must not be altered after it enters the cache.
GLuint GLDevice::SamplerFor(int unit)
{
    const auto& s = states.samplerStates[unit];
    SamplerKey key;
    // Every state read below has to be part of the key, or two different states would share a
    // sampler. Small values are packed in pairs: a minification filter of 2 and a mip filter of 1
    // give 2 | 256 = 258.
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
    // The comparison also takes in the anisotropic filter, which is numbered above linear and
    // needs linear filtering as its base.
    const bool magLinear = s[SampMagFilter] >= FilterLinear;
    const bool minLinear = s[SampMinFilter] >= FilterLinear;
    gl::SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minFilter;
    switch (s[SampMipFilter])
    {
    // Without a mip filter GL gets a filter that does not use mipmaps, so the smaller levels are
    // not sampled.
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
        // GL rejects an anisotropy below 1, so a state of 0 is raised to 1.
        gl::SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY,
                              static_cast<float>(std::max(s[SampMaxAnisotropy], 1u)));
    }
    samplerCache[key] = sampler;
    return sampler;
}

// Brings GL in line with the device state before a draw. False means the draw must not happen;
// what was not reached keeps its dirty flags and is applied by a later draw.
bool GLDevice::PrepareDraw()
{
    if (lost || !ApplyFramebuffer())
    {
        return false;
    }
    ApplyRaster();
    VertexShader* vs = vertexShader;
    PixelShader* ps = pixelShader;
    // Works on local copies of the two shaders, so a stage supplied by the fixed function does not
    // replace the application's own setting.
    if ((!vs || !ps) && !PrepareFixedFunction(vs, ps))
    {
        return false;
    }
    // Fixed-function shaders follow the states, so the pair can change without a shader being set.
    // Comparing with the pair used last catches that.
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
        // Registers are 16 bytes: a dirty range of 4 to 22 uploads 288 bytes at offset 64.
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
        // Clip space is 2 wide, so half a pixel is 1 / width: 1/1024 for a viewport 1024 wide. An
        // empty viewport gives 0 and no division by zero.
        block.halfPixel[0] = viewport.width ? 1.0f / static_cast<float>(viewport.width) : 0.0f;
        block.halfPixel[1] = viewport.height ? 1.0f / static_cast<float>(viewport.height) : 0.0f;
        const auto& rs = states.renderStates;
        block.alphaReference[0] = static_cast<float>(rs[RsAlphaRef] & 255);
        // 0 tells the shader that the alpha test is off; otherwise it gets the number of the
        // comparison.
        block.flags[0] = rs[RsAlphaTestEnable] ? static_cast<std::int32_t>(rs[RsAlphaFunc]) : 0;
        block.flags[1] = static_cast<std::int32_t>(rs[RsClipPlaneEnable]);
        for (int i = 0; i < 6; ++i)
        {
            std::memcpy(block.clipPlanes[i], states.clipPlanes[i].data(), 16);
        }
        gl::NamedBufferSubData(constantBuffers[2], 0, sizeof block, &block);
        deviceStateDirty = false;
    }
    // Each declaration has its own vertex array, and GL keeps the buffers and the index buffer
    // inside it. After a change of declaration they must therefore be set again, even when the
    // streams are the same.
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
    // Runs for each draw with a declaration, outside the dirty checks, because what has to match
    // depends on the declaration and the bound program together. Programs without remaps pass an
    // empty list.
    if (auto* declaration = static_cast<GLDeclaration*>(currentDeclaration))
    {
        static const std::vector<AttributeRemap> kNone;
        const auto remaps = programRemaps.find(boundProgram);
        declaration->Match(remaps != programRemaps.end() ? remaps->second : kNone);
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
            // samplerDirty stays set here, so a sampler state changed while the unit was empty
            // takes effect once a texture arrives.
            continue;
        }
        // Besides a changed state, a unit needs its sampler back after a present used it or after
        // it had been empty.
        if (samplerDirty[i] || boundSamplers[i] == presentSampler || boundSamplers[i] == scaledSampler ||
            boundSamplers[i] == 0)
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

// Clears what the flags name, skipping depth or stencil when the target has none. On a lost device
// it does nothing and still returns Ok.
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
    // Needed for the scissor rectangle: GL's clear ignores the viewport but obeys the scissor, and
    // so stays within the viewport as on the original device.
    ApplyRaster();
    GLbitfield bits = 0;
    if (flags & ClearTarget)
    {
        // GL's clear obeys the write masks and Direct3D's does not, so each mask is opened before
        // its buffer is cleared. Setting rasterDirty at the end brings the masks of the render
        // states back.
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
        // A lost device swallows the draw, so the application learns of the loss from Present; any
        // other reason is reported.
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
    // The index buffer is checked here because its format is read below. The two unnamed
    // parameters are ignored, as this GL call has no use for them.
    if (mode == GL_NONE || count == 0 || !indices)
    {
        return InvalidCall;
    }
    if (!PrepareDraw())
    {
        return lost ? Ok : InvalidCall;
    }
    const bool wide = indices->GetFormat() == FormatIndex32;
    // GL takes the start as a byte offset into the bound index buffer, passed as a pointer: index
    // 6 is byte 12 with 16-bit indices and byte 24 with 32-bit ones.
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
    // As in Direct3D, a draw from memory leaves stream 0 unset, so the caller has to set its
    // buffer again. This happens before PrepareDraw, which would otherwise attach the old buffer.
    // Invalid arguments return earlier and leave the stream alone.
    streams[0] = Stream{};
    streamsDirty = true;
    if (!PrepareDraw())
    {
        return lost ? Ok : InvalidCall;
    }
    // A new store for each draw: GL keeps the old one alive for draws still queued, so their
    // vertices are not overwritten.
    gl::NamedBufferData(streamBuffer, count * stride, vertices, GL_STREAM_DRAW);
    if (boundVao != emptyVao)
    {
        gl::VertexArrayVertexBuffer(boundVao, 0, streamBuffer, 0, static_cast<GLsizei>(stride));
    }
    gl::DrawArrays(mode, 0, static_cast<GLsizei>(count));
    // Takes the shared buffer off again, so that the vertex array agrees with the empty stream 0
    // which PrepareDraw has already marked as applied.
    if (boundVao != emptyVao)
    {
        gl::VertexArrayVertexBuffer(boundVao, 0, 0, 0, static_cast<GLsizei>(stride));
    }
    return Ok;
}

} // namespace gfx::glbackend
