// Shaders on the GL backend: the GLSL of a stage wrapped in the device's prelude and epilogue (the
// rasterisation fix-up, clip planes, alpha test), compiled; programs linked per vertex and pixel pair and
// cached; the generated fixed-function programs standing in for stages without a shader.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/GLInternal.h"

namespace gfx::glbackend
{

namespace
{

// Goes in front of the shader's own code. The define renames the shader's main to gfxUserMain, so
// the epilogue can supply the real main and call it. The block is std140: four-component members
// at 16-byte steps, clip planes from byte 48, 144 bytes in total, and the buffer bound at 2 has to
// match that.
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

// Clip distances are taken from the position before it is changed, so the planes apply to what the
// shader wrote. gfxFlags.y is a bit mask: 5 enables planes 0 and 2. Then y is negated, and the
// half-pixel shift is multiplied by w so that it stays constant after the perspective divide.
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

// Alpha is compared as an 8-bit integer: 0.5 becomes int(128.0) = 128, so against a reference of
// 128 function 7 passes and function 5 discards. Function 0 skips the test, and values above 7
// pass.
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

// Puts the parts in the order GLSL demands: the version line first, then the defines and the
// prelude, the body, and the epilogue that undoes the rename of main.
std::string WrapSource(const std::string& source, bool vertex)
{
    std::string body = source;
    std::string version = "#version 450 core\n";
    const std::size_t at = body.find("#version");
    if (at != std::string::npos)
    {
        const std::size_t end = body.find('\n', at);
        // The newline goes along with the line: in "#version 450\n" it sits at index 12, so 13
        // characters move. If the text ends without a newline, the rest of it is taken.
        version = body.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        body.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
    }
    std::string result = version;
    // The epilogue's alpha test names gfxColor0 and would not compile in a shader that lacks it.
    // This is a plain text search, so a mention in a comment counts as well.
    if (!vertex && body.find("gfxColor0") != std::string::npos)
    {
        result += "#define GFX_ALPHA_OUTPUT 1\n";
    }
    result += kPrelude;
    // Compile errors then count lines from the start of the body, leaving out the prelude; the
    // version line taken out above is not counted.
    result += "#line 1\n";
    result += body;
    result += vertex ? kVertexEpilogue : kPixelEpilogue;
    return result;
}

} // namespace

// Returns 0 on failure, with the compiler's text in log if the caller passed one. On success log
// is left alone and the caller owns the shader.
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
            // The length GL reports includes the closing null and may be 0; at least one character
            // keeps the string valid to write to.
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

// A shader can be part of several linked programs, so the whole cache is searched: the first half
// of the key is the vertex shader's serial, the second the pixel shader's.
void GLDevice::ForgetShader(std::uint64_t serial, bool vertex)
{
    for (auto it = programs.begin(); it != programs.end();)
    {
        if ((vertex ? it->first.first : it->first.second) == serial)
        {
            // GL keeps a program alive while it is in use, so it is unbound before being deleted.
            // Resetting boundProgram also keeps a later program with the same name from passing as
            // already bound.
            if (boundProgram == it->second)
            {
                gl::UseProgram(0);
                boundProgram = 0;
            }
            // The remaps are filed under the program's name, which GL may reuse, so they have to
            // go along with it.
            programRemaps.erase(it->second);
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

namespace
{

// The inputs "vrAttribute_<usage name><index>" of a semantic without a fixed location, where the program
// reads them.
std::vector<AttributeRemap> ReadRemaps(GLuint program)
{
    std::vector<AttributeRemap> remaps;
    GLint count = 0;
    gl::GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[64] = {};
        GLint size = 0;
        GLenum type = 0;
        gl::GetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        const std::string text = name;
        const std::string prefix = "vrAttribute_";
        // Finds where the trailing digits start: in "vrAttribute_foo12" that is 15, so the
        // semantic is "foo" and the index 12.
        const std::size_t digits = text.find_last_not_of("0123456789") + 1;
        // Built-in inputs such as gl_VertexID can be listed as active too; the prefix check drops
        // them. Names with no index or with more than two digits are skipped.
        if (text.rfind(prefix, 0) != 0 || digits == text.size() || text.size() - digits > 2)
        {
            continue;
        }
        const std::string semantic = text.substr(prefix.size(), digits - prefix.size());
        const int index = std::atoi(text.c_str() + digits);
        // The index in the list of active attributes is not the location, so that is asked for by
        // name.
        const GLint location = gl::GetAttribLocation(program, name);
        for (int usage = 0; UsageName(usage) != nullptr; ++usage)
        {
            // Semantics with a fixed location are left out, because GLDeclaration binds those when
            // it is built.
            if (semantic == UsageName(usage) && AttributeLocation(usage, index) < 0 && location >= 0)
            {
                remaps.push_back({static_cast<GLuint>(location), static_cast<std::uint8_t>(usage),
                                  static_cast<std::uint8_t>(index)});
            }
        }
    }
    return remaps;
}

} // namespace

// Links a pair on first use and answers from the cache afterwards. Returns 0 when a shader is
// missing or the link failed, so callers have to check for it.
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
    // Once linked, the program no longer needs the shader objects; left attached, they would stay
    // alive after being deleted.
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
    else if (std::vector<AttributeRemap> remaps = ReadRemaps(program); !remaps.empty())
    {
        programRemaps[program] = std::move(remaps);
    }
    // A failed link is stored as 0, so the pair is not linked and logged again at the next
    // request.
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
    // The condition groups as (pixelShader || supported): a bound pixel shader is enough, and
    // otherwise the current texture stage states have to be ones the generated program can
    // express.
    return pixelShader || FixedPixelKeySupported(CurrentFixedPixelKey()) ? Ok : InvalidCall;
}

FixedPixelKey GLDevice::CurrentFixedPixelKey() const
{
    std::array<std::uint32_t, kTextureStageCount> types{};
    for (std::uint32_t i = 0; i < kTextureStageCount; ++i)
    {
        // A stage without a texture counts as type 0, so binding or removing a texture can change
        // the key and with it the program.
        types[i] = textures[i] ? static_cast<std::uint32_t>(textures[i]->GetType()) : 0u;
    }
    return MakeFixedPixelKey(states, types);
}

// Fills in just the shader the caller left null, so a real shader can be paired with a generated
// one. The pointers it sets belong to the caches and must not be freed by the caller.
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
            // Stored only after it compiled; after a failure the next call with the same key tries
            // again.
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
    // The upload is skipped while the block equals the last one sent. The flag covers the first
    // call, when fixedBlock does not yet mirror the buffer.
    if (!fixedBlockUploaded || std::memcmp(&block, &fixedBlock, sizeof block) != 0)
    {
        fixedBlock = block;
        gl::NamedBufferSubData(constantBuffers[3], 0, sizeof block, &block);
        fixedBlockUploaded = true;
    }
    return true;
}

} // namespace gfx::glbackend
